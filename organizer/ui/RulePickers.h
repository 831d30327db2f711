// The pickers the rule editors open: the folder picker of a Store rule's
// "Select Folder" and the tone chooser of a Tone rule's "Select Tone". Each
// runs modally and leaves the chosen path in SelectedPath. A picker that is
// not there leaves its button disabled (the field is typed instead).
#pragma once

#include <functional>

class QWidget;
class OrganizerApp;

struct RulePickers {
    // Returns true when the user chose (OK), false on Cancel.
    std::function<bool(QWidget* owner, OrganizerApp& app)> selectFolder;
    std::function<bool(QWidget* owner, OrganizerApp& app)> selectTone;
};

// The pickers of this build.
RulePickers StandardPickers();

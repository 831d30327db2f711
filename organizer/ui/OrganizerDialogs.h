// The dialogs the main window's commands open, gathered in one place so the
// window does not depend on each of them. A dialog that is not there leaves
// its command disabled in the menus (never faked).
#pragma once

#include <functional>
#include <optional>

#include "platform/base/WinTypes.h"

class QWidget;
class OrganizerApp;

struct OrganizerDialogs {
    // Each runs its dialog modally, owned by `owner`, over the program's objects.
    std::function<void(QWidget* owner, OrganizerApp& app)> organizeProfiles;
    std::function<void(QWidget* owner, OrganizerApp& app)> organizeRules;
    std::function<void(QWidget* owner, OrganizerApp& app)> settings;
    // The message selection dialog for SelectionOperation: returns how many
    // messages it handled, none when the user cancelled it.
    std::function<std::optional<DWORD>(QWidget* owner, OrganizerApp& app)> messageSelection;
};

// The dialogs of this build.
OrganizerDialogs StandardDialogs();

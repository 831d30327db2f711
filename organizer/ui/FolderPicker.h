// The Store rule editor's "Select Folder": every store (the "Hided" one
// too) with its folders; OK leaves the chosen folder's path ("SMS/Inbox")
// in SelectedPath.
#pragma once

#include "organizer/ui/StoreTreeDialog.h"

class FolderPicker : public StoreTreeDialog {
    Q_OBJECT
public:
    // Shows `tree` (not owned), as xTreeSelect filled it in mode 0.
    FolderPicker(QWidget* owner, SelectionTree& tree);

    // Whether OK found a chosen folder.
    bool Chosen() const { return chosen_; }

protected:
    void OnOk() override;

private:
    bool chosen_ = false;
};

// Opens the folder picker over `owner`, its tree read behind the busy
// indicator. True when OK closed it with a folder chosen (SelectedPath then
// holds its path); false otherwise, SelectedPath unchanged.
bool RunFolderPicker(QWidget* owner);

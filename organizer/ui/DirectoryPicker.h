// The settings dialog's "Select Folder": every directory of the device as a
// tree (those whose names begin with "." left out). OK leaves the chosen
// directory's full path ("\My Documents\Quillmoor") in SelectedPath.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>

#include "organizer/SelectionTree.h"
#include "organizer/ui/SelectionTreeModel.h"
#include "organizer/ui/SelectionTreeView.h"

class DirectoryPicker : public QDialog {
    Q_OBJECT
public:
    // Shows `tree` (not owned), as FillDirectoryTree filled it.
    DirectoryPicker(QWidget* owner, SelectionTree& tree);

    SelectionTreeView& View() { return *view_; }
    SelectionTreeModel& Model() { return *model_; }
    QPushButton* OkButton() const { return buttons_->button(QDialogButtonBox::Ok); }
    // Whether OK found a chosen directory.
    bool Chosen() const { return chosen_; }

    void accept() override;

private:
    SelectionTree& tree_;
    SelectionTreeView* view_;
    SelectionTreeModel* model_;
    QDialogButtonBox* buttons_;
    bool chosen_ = false;
};

// Opens the directory picker over `owner`, the file system read behind the
// busy indicator. True when OK closed it with a directory chosen
// (SelectedPath then holds its path); false otherwise, SelectedPath unchanged.
bool RunDirectoryPicker(QWidget* owner);

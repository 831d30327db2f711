// The first step of the File menu's "Export Messages...": the stores the
// export covers and their folders, each with a check box
// (ExportFolderChoice.h holds the rule of the taps and what OK exports).
// OK, enabled once a folder is checked, accepts; Cancel, Escape and the
// window's close reject, and nothing is exported.
//
// Keys alone reach everything: the tree has the focus with its first item
// current, the arrows move, Space taps the check box, Return presses OK and
// Tab goes on to the buttons.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>

#include "organizer/ExportFolderChoice.h"
#include "organizer/ui/SelectionTreeModel.h"
#include "organizer/ui/SelectionTreeView.h"

class ExportFolderDialog : public QDialog {
    Q_OBJECT
public:
    // Shows the tree of `choice` (not owned), which ReadFolders has filled.
    ExportFolderDialog(QWidget* owner, ExportFolderChoice& choice);

    SelectionTreeView& View() { return *view_; }
    SelectionTreeModel& Model() { return *model_; }
    QPushButton* OkButton() const { return buttons_->button(QDialogButtonBox::Ok); }

private:
    // Every item below `parent` that has children shows as expanded.
    void ShowExpanded(const QModelIndex& parent);

    ExportFolderChoice& choice_;
    SelectionTreeView* view_;
    SelectionTreeModel* model_;
    QDialogButtonBox* buttons_;
};

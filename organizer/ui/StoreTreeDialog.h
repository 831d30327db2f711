// What the folder picker and the message selection share: a full-window
// dialog with the tree of the message stores, OK as its only button, and
// "Create Folder" in the context menu (right click, or press and hold).
//
// OK waits while a new folder's name is being typed. The window's own close
// (Escape, the window manager's button) rejects the dialog: its opener then
// applies nothing and keeps what it had.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <memory>

#include "organizer/NewFolderEdit.h"
#include "organizer/SelectionTree.h"
#include "organizer/ui/SelectionTreeModel.h"
#include "organizer/ui/SelectionTreeView.h"

class StoreTreeDialog : public QDialog {
    Q_OBJECT
public:
    // Shows `tree` (not owned); `messageSelection` gives check boxes and
    // counted labels.
    StoreTreeDialog(QWidget* owner, SelectionTree& tree, bool messageSelection, const QString& title);

    SelectionTree& Tree() { return tree_; }
    SelectionTreeView& View() { return *view_; }
    SelectionTreeModel& Model() { return *model_; }
    NewFolderEdit& Folders() { return folders_; }
    QPushButton* OkButton() const;

    // "Create Folder" under the current item: the new item's label edit starts.
    void CreateFolder();
    // The context menu at `position` of the view's viewport: the item there
    // becomes the current one, then the menu with "Create Folder" shows.
    void ShowContextMenu(const QPoint& position);

    void accept() override;

protected:
    // What OK does before the dialog closes.
    virtual void OnOk() {}

private:
    SelectionTree& tree_;
    NewFolderEdit folders_;
    SelectionTreeView* view_;
    SelectionTreeModel* model_;
    QDialogButtonBox* buttons_;
};

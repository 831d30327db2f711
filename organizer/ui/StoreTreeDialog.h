// What the folder picker and the message selection share: a full-window
// dialog with the tree of the message stores, OK as its only button, and
// "Create Folder" in the context menu (right click, press and hold, or the
// menu key: ViewContextMenu). The pointer's menu is for the item it points
// at (none beside the items), the keyboard's for the current item.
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

class QMenu;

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

    QMenu& ContextMenu() { return *menu_; }

    // "Create Folder" under the current item: the new item's label edit starts.
    void CreateFolder();

    void accept() override;

protected:
    // What OK does before the dialog closes.
    virtual void OnOk() {}

private:
    // Makes the item at `position` (viewport coordinates) the current one;
    // none beside the items.
    void MakeCurrentAt(QPoint position);

    SelectionTree& tree_;
    NewFolderEdit folders_;
    SelectionTreeView* view_;
    SelectionTreeModel* model_;
    QDialogButtonBox* buttons_;
    QMenu* menu_;
};

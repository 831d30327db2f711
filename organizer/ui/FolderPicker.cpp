/*
 * Reads the stores and their folders into a local tree behind the busy indicator, then shows it in
 * a modal dialog. OK puts the path of the current item in SelectedPath.
 */
#include "organizer/ui/FolderPicker.h"

#include "organizer/OrganizerState.h"
#include "organizer/xTreeSelect.h"
#include "organizer/ui/BusyWork.h"

FolderPicker::FolderPicker(QWidget* owner, SelectionTree& tree)
    : StoreTreeDialog(owner, tree, false, QStringLiteral("Select Folder")) {
    setObjectName(QStringLiteral("folderPicker"));
}

void FolderPicker::OnOk() {
    TreeItem item = Model().ItemOf(View().currentIndex());
    // chosen_ stays false here, so RunFolderPicker returns false even if the dialog was accepted.
    if (item == NO_TREE_ITEM) return;
    SelectedPath = Tree().BuildTreePath(item, u"/");
    chosen_ = true;
}

bool RunFolderPicker(QWidget* owner) {
    SelectionTree tree;
    RunBusy(owner, QStringLiteral("Reading folders..."), [&tree] {
        xTreeSelect select(tree, 0, u"");
        select.GetStores();
    });
    FolderPicker picker(owner, tree);
    return picker.exec() == QDialog::Accepted && picker.Chosen();
}

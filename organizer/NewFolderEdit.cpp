/*
 * Takes a new folder from placeholder item to folder in the message store. CreateFolder sets
 * pending_, BeginLabelEdit lets only that item be edited, and EndLabelEdit clears it and either
 * deletes the item or relabels it and calls EnsureFolder.
 */
#include "organizer/NewFolderEdit.h"

#include "organizer/CountSuffix.h"
#include "platform/base/Utf.h"
#include "store/Session.h"

NewFolderEdit::NewFolderEdit(SelectionTree& tree, bool countedLabels) : tree_(tree), countedLabels_(countedLabels) {}

TreeItem NewFolderEdit::CreateFolder(TreeItem selected) {
    pending_ = tree_.InsertTreeItem(NEW_FOLDER_LABEL, 0, selected, false);
    return pending_;
}

bool NewFolderEdit::BeginLabelEdit(TreeItem item) {
    if (pending_ == NO_TREE_ITEM || item != pending_) return false;
    labelEditActive_ = true;
    return true;
}

bool NewFolderEdit::NameTaken(TreeItem parent, std::u16string_view typed) const {
    std::u16string wanted = platform::FoldCase(typed);
    // The pending item is among the children and still has its default label, so typing "new
    // folder" is refused too.
    for (TreeItem sibling : tree_.Children(parent)) {
        const std::u16string& label = tree_.GetItemLabel(sibling);
        std::u16string name = countedLabels_ ? StripCountSuffix(label) : label;
        if (platform::FoldCase(name) == wanted) return true;
    }
    return false;
}

bool NewFolderEdit::Accepts(const std::optional<std::u16string>& typed) const {
    return pending_ != NO_TREE_ITEM && typed && !typed->empty() && !NameTaken(tree_.Parent(pending_), *typed);
}

NewFolderEdit::Outcome NewFolderEdit::EndLabelEdit(const std::optional<std::u16string>& typed) {
    if (pending_ == NO_TREE_ITEM) return Outcome::NotPending;
    // Decided before pending_ is cleared, because Accepts needs it to find the parent.
    bool accepted = Accepts(typed);
    TreeItem item = pending_;
    pending_ = NO_TREE_ITEM;
    labelEditActive_ = false;
    if (!accepted) {
        tree_.DeleteItem(item);
        return Outcome::Deleted;
    }
    // The label is set first because the path is built from the labels; the " (0)" added here is
    // stripped from the path again.
    tree_.SetItemLabel(item, countedLabels_ ? *typed + u" (0)" : *typed);
    std::u16string path = tree_.BuildTreePath(item, u"/");
    if (countedLabels_) path = StripCountSuffixes(path);
    createdPath_ = path;
    EnsureFolder(path);
    return Outcome::Created;
}

// Creating a folder in place in the folder picker or the message selection:
// "Create Folder" puts an item "New Folder" under the selected item, the
// user types its name, and the end of that edit either creates the folder
// in the message store or takes the item away again.
//
// The two flags of the dialogs: a new folder is pending from "Create
// Folder" to the end of its edit, and only its label may be edited; the
// edit is active from its start to its end, and the dialog's OK waits while
// it is.
//
// Plain C++ over a SelectionTree, used on the view's thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "organizer/SelectionTree.h"

// The default label of a new folder.
inline constexpr char16_t NEW_FOLDER_LABEL[] = u"New Folder";

class NewFolderEdit {
public:
    // `countedLabels`: the tree is the message selection's, whose store and
    // folder labels carry a count (a new folder is labelled "%s (0)").
    NewFolderEdit(SelectionTree& tree, bool countedLabels);

    // "Create Folder": inserts the item "New Folder" under `selected` (the
    // top level for NO_TREE_ITEM), marks it pending and returns it.
    TreeItem CreateFolder(TreeItem selected);

    // The start of a label edit of `item`: true (the edit becomes active)
    // only for the pending new folder; any other label stays as it is.
    bool BeginLabelEdit(TreeItem item);

    // What the end of the edit did.
    enum class Outcome {
        NotPending,  // no new folder was pending: nothing happened
        Deleted,     // the name was missing, empty or taken: the item is gone
        Created,     // the item was relabelled and the folder made
    };

    // The end of the pending folder's edit with the typed text (none when
    // the edit was cancelled). Clears both flags. A missing or empty text,
    // or one equal (ignoring letter case; in the message selection ignoring
    // the count suffix) to the label of any item under the same parent, the
    // new one included, deletes the new item. Otherwise the item is
    // relabelled (with " (0)" in the message selection) and the folder of
    // its path (without counts) is made with EnsureFolder, which reports
    // failures as it does.
    Outcome EndLabelEdit(const std::optional<std::u16string>& typed);

    // Whether EndLabelEdit(typed) would keep the pending folder (and make
    // it); false when none is pending.
    bool Accepts(const std::optional<std::u16string>& typed) const;

    bool NewFolderPending() const { return pending_ != NO_TREE_ITEM; }
    bool LabelEditActive() const { return labelEditActive_; }
    TreeItem PendingItem() const { return pending_; }
    // The folder path of the last folder made ("" before any).
    const std::u16string& CreatedPath() const { return createdPath_; }

private:
    bool NameTaken(TreeItem parent, std::u16string_view typed) const;

    SelectionTree& tree_;
    bool countedLabels_;
    TreeItem pending_ = NO_TREE_ITEM;
    bool labelEditActive_ = false;
    std::u16string createdPath_;
};

/*
 * Keeps the check boxes of a store and folder tree consistent after each tap and turns them into
 * folder paths. Tap writes the new state down through the subtree and then adjusts the items
 * above; the queries read everything back from the tree, which holds all the state. ReadFolders
 * has to fill the tree before the rest is of use.
 */
#include "organizer/ExportFolderChoice.h"

#include "organizer/xTreeSelect.h"

namespace {

// The bitwise OR of the states of every item below `item`: 0 where there
// is none, CHECK_PARTLY for a mixture.
DWORD StatesBelow(const SelectionTree& tree, TreeItem item) {
    DWORD states = 0;
    std::vector<TreeItem> pending(tree.Children(item).begin(), tree.Children(item).end());
    while (!pending.empty()) {
        TreeItem next = pending.back();
        pending.pop_back();
        states |= tree.GetCheckState(next);
        pending.insert(pending.end(), tree.Children(next).begin(), tree.Children(next).end());
    }
    return states;
}

bool IsStore(const SelectionTree& tree, TreeItem item) { return tree.Parent(item) == NO_TREE_ITEM; }

// Calls `visit` for every item below `parent`, depth first in the tree's order.
template <typename Visit>
void EachBelow(const SelectionTree& tree, TreeItem parent, const Visit& visit) {
    for (TreeItem child : tree.Children(parent)) {
        visit(child);
        EachBelow(tree, child, visit);
    }
}

}  // namespace

void ExportFolderChoice::ReadFolders() {
    xTreeSelect select(tree_, 0, EXPORT_MESSAGES);
    select.GetStores();
}

DWORD ExportFolderChoice::Tap(TreeItem item) {
    DWORD state = tree_.GetCheckState(item) == CHECK_UNCHECKED ? CHECK_CHECKED : CHECK_UNCHECKED;
    tree_.SetCheckState(item, state);
    tree_.SetSubtreeCheck(item, state);
    // Goes from the nearest parent outwards, because StatesBelow also reads the levels in between,
    // which must have their new state by then.
    for (TreeItem above = tree_.Parent(item); above != NO_TREE_ITEM; above = tree_.Parent(above)) {
        DWORD below = StatesBelow(tree_, above);
        if (IsStore(tree_, above)) {
            tree_.SetCheckState(above, below);
        } else if (tree_.GetCheckState(above) != CHECK_CHECKED) {
            // CHECK_CHECKED's bit is in CHECK_PARTLY too: some folder below is checked.
            tree_.SetCheckState(above, (below & CHECK_CHECKED) != 0 ? CHECK_PARTLY : CHECK_UNCHECKED);
        }
    }
    return state;
}

bool ExportFolderChoice::AnyChosen() const {
    bool any = false;
    EachBelow(tree_, NO_TREE_ITEM, [&](TreeItem item) {
        // A store without folders can be checked by a tap and still leaves this false, as it has
        // nothing to export.
        any = any || (!IsStore(tree_, item) && tree_.GetCheckState(item) == CHECK_CHECKED);
    });
    return any;
}

// Stores count here too, so one unchecked store without folders makes this false. An empty tree
// gives true.
bool ExportFolderChoice::EverythingChecked() const {
    bool every = true;
    EachBelow(tree_, NO_TREE_ITEM, [&](TreeItem item) { every = every && tree_.GetCheckState(item) == CHECK_CHECKED; });
    return every;
}

std::vector<std::u16string> ExportFolderChoice::FoldersToExport() const {
    std::vector<std::u16string> folders;
    if (EverythingChecked()) return folders;
    EachBelow(tree_, NO_TREE_ITEM, [&](TreeItem item) {
        // A checked folder and its checked subfolder are both listed, since a path stands only for
        // the folder's own messages.
        if (!IsStore(tree_, item) && tree_.GetCheckState(item) == CHECK_CHECKED) {
            folders.push_back(tree_.BuildTreePath(item, u"/"));
        }
    });
    return folders;
}

/*
 * Stores the tree as one growing vector of items that refer to each other by index, with
 * `topLevel_` standing in as the child list of NO_TREE_ITEM. Each item also remembers its row in
 * its parent's list, so insertions and deletions renumber the siblings behind the change. Walks
 * down the tree use a list of pending items instead of recursion, and walks up follow the parent
 * links. A tap sets the item, then everything below it, then its ancestors.
 */
#include "organizer/SelectionTree.h"

#include <algorithm>
#include <stdexcept>

#include "platform/base/Utf.h"

namespace {

bool LabelBefore(std::u16string_view left, std::u16string_view right) {
    return platform::FoldCase(left) < platform::FoldCase(right);
}

}  // namespace

const std::vector<TreeItem>& SelectionTree::Children(TreeItem item) const {
    return item == NO_TREE_ITEM ? topLevel_ : items_.at(item).children;
}

std::vector<TreeItem>& SelectionTree::ChildrenOf(TreeItem item) {
    return item == NO_TREE_ITEM ? topLevel_ : items_.at(item).children;
}

void SelectionTree::RenumberFrom(std::vector<TreeItem>& siblings, std::size_t first) {
    for (std::size_t row = first; row < siblings.size(); ++row) items_[siblings[row]].row = row;
}

// With children "Drafts", "Sent" and a message, a folder "inbox" gets row 1 and a folder "Work"
// row 2, just ahead of the message. A folder whose label equals an existing one goes after it,
// because LabelBefore is strict.
std::size_t SelectionTree::InsertPosition(std::u16string_view label, TreeItem parent, bool isMessage) const {
    const std::vector<TreeItem>& siblings = Children(parent);
    if (isMessage) return siblings.size();
    // Folders keep their labels' order ahead of the messages.
    auto place = std::find_if(siblings.begin(), siblings.end(), [&](TreeItem sibling) {
        return items_[sibling].isMessage || LabelBefore(label, items_[sibling].label);
    });
    return static_cast<std::size_t>(place - siblings.begin());
}

TreeItem SelectionTree::InsertTreeItem(std::u16string_view label, DWORD data, TreeItem parent, bool isMessage) {
    // Checked before anything is stored, so a bad parent leaves the tree unchanged.
    if (parent != NO_TREE_ITEM && parent >= items_.size()) throw std::out_of_range("SelectionTree parent");
    TreeItem item = items_.size();
    Item added;
    added.label = label;
    added.data = data;
    added.parent = parent;
    added.isMessage = isMessage;
    items_.push_back(std::move(added));
    std::size_t position = InsertPosition(label, parent, isMessage);
    // Taken only after the push_back above, which can move all items and would leave an earlier
    // reference to a child list dangling.
    std::vector<TreeItem>& siblings = ChildrenOf(parent);
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(position), item);
    RenumberFrom(siblings, position);
    return item;
}

void SelectionTree::DeleteItem(TreeItem item) {
    Item& deleted = items_.at(item);
    // A deleted item's row is stale, so erasing by it again would unlink some other sibling.
    if (deleted.deleted) return;
    std::vector<TreeItem>& siblings = ChildrenOf(deleted.parent);
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(deleted.row));
    RenumberFrom(siblings, deleted.row);
    std::vector<TreeItem> pending{item};
    while (!pending.empty()) {
        TreeItem next = pending.back();
        pending.pop_back();
        // The child lists below the deleted item are kept; its descendants are just marked, so
        // their labels and parents can still be read.
        items_[next].deleted = true;
        pending.insert(pending.end(), items_[next].children.begin(), items_[next].children.end());
    }
}

void SelectionTree::SetSubtreeCheck(TreeItem item, DWORD state) {
    std::vector<TreeItem> pending(Children(item).begin(), Children(item).end());
    while (!pending.empty()) {
        TreeItem next = pending.back();
        pending.pop_back();
        SetCheckState(next, state);
        pending.insert(pending.end(), items_[next].children.begin(), items_[next].children.end());
    }
}

// The state values combine as bits: 0x1000 | 0x2000 is 0x3000, partly checked. No further state
// can change that, so the walk stops there. With nothing below `item` the result is 0.
DWORD SelectionTree::SubtreeStates(TreeItem item) const {
    DWORD states = 0;
    std::vector<TreeItem> pending(Children(item).begin(), Children(item).end());
    while (!pending.empty() && states != CHECK_PARTLY) {
        TreeItem next = pending.back();
        pending.pop_back();
        states |= items_[next].state;
        pending.insert(pending.end(), items_[next].children.begin(), items_[next].children.end());
    }
    return states;
}

void SelectionTree::UpdateAncestorChecks(TreeItem item) {
    for (TreeItem ancestor = Parent(item); ancestor != NO_TREE_ITEM; ancestor = Parent(ancestor)) {
        // Must run from the bottom up: SubtreeStates also reads the folders in between, so a stale
        // state there would spread to the ancestors above.
        SetCheckState(ancestor, SubtreeStates(ancestor));
    }
}

DWORD SelectionTree::TapCheckBox(TreeItem item) {
    DWORD state = GetCheckState(item) == CHECK_UNCHECKED ? CHECK_CHECKED : CHECK_UNCHECKED;
    SetCheckState(item, state);
    SetSubtreeCheck(item, state);
    UpdateAncestorChecks(item);
    return state;
}

std::u16string SelectionTree::BuildTreePath(TreeItem item, std::u16string_view separator) const {
    std::u16string path = GetItemLabel(item);
    for (TreeItem parent = Parent(item); parent != NO_TREE_ITEM; parent = Parent(parent)) {
        std::u16string outer = GetItemLabel(parent);
        outer += separator;
        path.insert(0, outer);
    }
    return path;
}

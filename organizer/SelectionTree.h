// The tree of the selection dialogs: stores, folders and messages (the
// message selection and the folder picker) or directories (the directory
// picker), each item with a label, its data, a check state and its children.
// Plain data that the tree builders fill and the views show; the check-box
// rules of the message selection live here so that tests drive them without
// a window.
//
// Items are numbered in the order they were inserted; a number stays valid
// (and names the same item) for the life of the tree, also after the item
// has been deleted, which only unlinks it from its parent.
//
// Not thread-safe: one thread fills it, then one thread (the view's) uses it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"

using TreeItem = std::size_t;
// No item: the top level as a parent, or "nothing selected".
inline constexpr TreeItem NO_TREE_ITEM = static_cast<TreeItem>(-1);

// The check states, as the state bits of a tree item hold them.
inline constexpr DWORD CHECK_STATE_MASK = 0xF000;
inline constexpr DWORD CHECK_UNCHECKED = 0x1000;
inline constexpr DWORD CHECK_CHECKED = 0x2000;
inline constexpr DWORD CHECK_PARTLY = 0x3000;

class SelectionTree {
public:
    SelectionTree() = default;

    // Inserts an item with `label` and `data` under `parent` (NO_TREE_ITEM:
    // the top level), unchecked, and returns it. A message goes after every
    // other child; any other item among the folders of its parent in the
    // order of their labels (ignoring letter case), before the messages.
    TreeItem InsertTreeItem(std::u16string_view label, DWORD data, TreeItem parent, bool isMessage);

    // The row among the children of `parent` that InsertTreeItem would give
    // such an item now.
    std::size_t InsertPosition(std::u16string_view label, TreeItem parent, bool isMessage) const;

    // Unlinks `item` and everything below it from the tree.
    void DeleteItem(TreeItem item);

    const std::u16string& GetItemLabel(TreeItem item) const { return items_.at(item).label; }
    void SetItemLabel(TreeItem item, std::u16string_view label) { items_.at(item).label = label; }
    DWORD ItemData(TreeItem item) const { return items_.at(item).data; }
    bool IsMessage(TreeItem item) const { return items_.at(item).isMessage; }
    TreeItem Parent(TreeItem item) const { return items_.at(item).parent; }
    // The children of `item` in order (NO_TREE_ITEM: the top-level items).
    const std::vector<TreeItem>& Children(TreeItem item) const;
    // The position of `item` among its parent's children.
    std::size_t Row(TreeItem item) const { return items_.at(item).row; }
    bool IsDeleted(TreeItem item) const { return items_.at(item).deleted; }

    // Every item number ever given out (deleted ones included).
    std::size_t ItemCount() const { return items_.size(); }

    // The state bits (CHECK_*) of `item`.
    DWORD GetCheckState(TreeItem item) const { return items_.at(item).state; }
    void SetCheckState(TreeItem item, DWORD state) { items_.at(item).state = state & CHECK_STATE_MASK; }
    // Sets every item below `item` (not `item` itself) to `state`.
    void SetSubtreeCheck(TreeItem item, DWORD state);
    // Sets each ancestor of `item`, from its parent up to the top, to the
    // bitwise OR of the states of every item below that ancestor: all
    // unchecked or all checked give that state, a mixture partly checked.
    void UpdateAncestorChecks(TreeItem item);
    // A tap on the check box of `item`: unchecked becomes checked; checked
    // and partly checked become unchecked. Everything below takes the new
    // state and the ancestors are brought up to date. Returns the new state.
    DWORD TapCheckBox(TreeItem item);

    // The labels from the top-level ancestor of `item` down to `item`
    // itself, joined by `separator`.
    std::u16string BuildTreePath(TreeItem item, std::u16string_view separator) const;

private:
    struct Item {
        std::u16string label;
        DWORD data = 0;
        TreeItem parent = NO_TREE_ITEM;
        bool isMessage = false;
        bool deleted = false;
        DWORD state = CHECK_UNCHECKED;
        std::size_t row = 0;
        std::vector<TreeItem> children;
    };
    std::vector<TreeItem>& ChildrenOf(TreeItem item);
    DWORD SubtreeStates(TreeItem item) const;
    void RenumberFrom(std::vector<TreeItem>& siblings, std::size_t first);

    std::vector<Item> items_;
    std::vector<TreeItem> topLevel_;
};

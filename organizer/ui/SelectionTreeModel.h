// A tree model over a SelectionTree: the view of the message selection, the
// folder picker and the directory picker.
//
// With check boxes (the message selection) a change of an item's check
// state, by mouse or keyboard, is a tap: whatever state Qt asks for, the
// tree's tap rule decides (checked and partly checked become unchecked,
// unchecked becomes checked), or the rule given to SetTapRule, and
// everything below and above the item shows its new state. A new folder's
// label is the only one that can be edited; the typed name is kept until
// the edit ends (FinishNewFolder).
//
// The tree and the folder creation are not owned and must outlive the model.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "organizer/NewFolderEdit.h"
#include "organizer/SelectionTree.h"

class SelectionTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    SelectionTreeModel(SelectionTree& tree, NewFolderEdit* folders, bool checkBoxes, QObject* parent = nullptr);

    // The rule a tap on a check box follows instead of the tree's own
    // (SelectionTree::TapCheckBox); it may change the states of the item,
    // of everything below it and of its ancestors.
    void SetTapRule(std::function<void(TreeItem)> tap) { tap_ = std::move(tap); }

    TreeItem ItemOf(const QModelIndex& index) const;
    QModelIndex IndexOf(TreeItem item) const;

    // "Create Folder" under `selected` (invalid: the top level); returns the
    // new item's index, ready for its label edit. Needs a NewFolderEdit.
    QModelIndex CreateFolder(const QModelIndex& selected);
    // The end of the new folder's label edit: keeps and makes it with the
    // name typed (committed through setData), or takes it away.
    void FinishNewFolder();

    // Store and folder items show an open folder while expanded.
    void SetExpanded(const QModelIndex& index, bool expanded);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void ChangedBelow(const QModelIndex& index);
    void ChangedAbove(const QModelIndex& index);

    SelectionTree& tree_;
    NewFolderEdit* folders_;
    bool checkBoxes_;
    std::function<void(TreeItem)> tap_;
    std::set<TreeItem> expanded_;
    std::optional<std::u16string> typedName_;
    QIcon closedFolder_;
    QIcon openFolder_;
    QIcon message_;
};

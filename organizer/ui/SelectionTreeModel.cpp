/*
 * Presents a SelectionTree to Qt's views by putting each TreeItem into the internal id of its
 * index, so items and indexes convert both ways without a lookup table. Structure, labels and
 * check states are read from the tree on demand; the model itself remembers which items are
 * expanded and the name typed for a new folder. CreateFolder adds a pending folder, setData stores
 * its name, and FinishNewFolder keeps or removes it.
 */
#include "organizer/ui/SelectionTreeModel.h"

#include <QApplication>
#include <QStyle>

#include "organizer/ui/QtText.h"

namespace {

Qt::CheckState QtCheckState(DWORD state) {
    if (state == CHECK_CHECKED) return Qt::Checked;
    if (state == CHECK_PARTLY) return Qt::PartiallyChecked;
    return Qt::Unchecked;
}

}  // namespace

// The icons come from the application's style, so a QApplication must exist before a model is
// made; they are fetched once rather than at each data() call. With a null `folders` no folder can
// be created and no label edited.
SelectionTreeModel::SelectionTreeModel(SelectionTree& tree, NewFolderEdit* folders, bool checkBoxes,
                                       QObject* parent)
    : QAbstractItemModel(parent),
      tree_(tree),
      folders_(folders),
      checkBoxes_(checkBoxes),
      closedFolder_(QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon)),
      openFolder_(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon)),
      message_(QApplication::style()->standardIcon(QStyle::SP_FileIcon)) {}

// An invalid index stands for the invisible root, NO_TREE_ITEM, so index() and rowCount() ask
// Children() for the top level in the same way as for any other parent.
TreeItem SelectionTreeModel::ItemOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TreeItem>(index.internalId()) : NO_TREE_ITEM;
}

// A deleted item gives an invalid index, just as the root does. The row is asked from the tree
// each time, since inserts and removals shift it.
QModelIndex SelectionTreeModel::IndexOf(TreeItem item) const {
    if (item == NO_TREE_ITEM || tree_.IsDeleted(item)) return {};
    return createIndex(static_cast<int>(tree_.Row(item)), 0, static_cast<quintptr>(item));
}

QModelIndex SelectionTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0) return {};
    const std::vector<TreeItem>& children = tree_.Children(ItemOf(parent));
    if (static_cast<std::size_t>(row) >= children.size()) return {};
    return createIndex(row, 0, static_cast<quintptr>(children[static_cast<std::size_t>(row)]));
}

QModelIndex SelectionTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    return IndexOf(tree_.Parent(ItemOf(child)));
}

int SelectionTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) return 0;
    return static_cast<int>(tree_.Children(ItemOf(parent)).size());
}

int SelectionTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant SelectionTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    TreeItem item = ItemOf(index);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return ToQString(tree_.GetItemLabel(item));
        case Qt::DecorationRole:
            if (tree_.IsMessage(item)) return message_;
            return expanded_.contains(item) ? openFolder_ : closedFolder_;
        case Qt::CheckStateRole:
            if (!checkBoxes_) return {};
            return QtCheckState(tree_.GetCheckState(item));
        default: return {};
    }
}

Qt::ItemFlags SelectionTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (checkBoxes_) flags |= Qt::ItemIsUserCheckable;
    if (folders_ != nullptr && folders_->PendingItem() == ItemOf(index)) flags |= Qt::ItemIsEditable;
    return flags;
}

bool SelectionTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) return false;
    TreeItem item = ItemOf(index);
    if (role == Qt::CheckStateRole && checkBoxes_) {
        if (tap_) {
            tap_(item);
        } else {
            tree_.TapCheckBox(item);
        }
        ChangedBelow(index);
        ChangedAbove(index);
        return true;
    }
    if (role == Qt::EditRole && folders_ != nullptr && folders_->PendingItem() == item) {
        // The name is only stored here: data() goes on showing the tree's label until
        // FinishNewFolder hands the name to EndLabelEdit.
        typedName_ = FromQString(value.toString());
        return true;
    }
    return false;
}

void SelectionTreeModel::ChangedBelow(const QModelIndex& index) {
    const QList<int> roles{Qt::CheckStateRole};
    emit dataChanged(index, index, roles);
    // One signal per parent: a store of thousands of messages is told in a
    // few signals, not one per message.
    std::vector<TreeItem> pending{ItemOf(index)};
    while (!pending.empty()) {
        TreeItem item = pending.back();
        pending.pop_back();
        const std::vector<TreeItem>& children = tree_.Children(item);
        if (children.empty()) continue;
        emit dataChanged(IndexOf(children.front()), IndexOf(children.back()), roles);
        for (TreeItem child : children) {
            // The range signalled above already covers every child, so only those with children of
            // their own go on the stack. A store with two folders of 500 messages each takes four
            // signals for 1003 items: the store, the pair of folders, and one for each folder's
            // messages.
            if (!tree_.Children(child).empty()) pending.push_back(child);
        }
    }
}

void SelectionTreeModel::ChangedAbove(const QModelIndex& index) {
    // Starts at the parent, since ChangedBelow has already announced the item itself.
    for (QModelIndex ancestor = index.parent(); ancestor.isValid(); ancestor = ancestor.parent()) {
        emit dataChanged(ancestor, ancestor, {Qt::CheckStateRole});
    }
}

QModelIndex SelectionTreeModel::CreateFolder(const QModelIndex& selected) {
    if (folders_ == nullptr) return {};
    // A new folder while one is still being named would leave that one
    // unfinished.
    if (folders_->NewFolderPending()) FinishNewFolder();
    TreeItem parent = ItemOf(selected);
    // Qt must be told the row before the tree changes, so the position is asked for first. It has
    // to be the row CreateFolder then uses, or the view's rows would no longer match the tree.
    int row = static_cast<int>(tree_.InsertPosition(NEW_FOLDER_LABEL, parent, false));
    beginInsertRows(selected, row, row);
    TreeItem item = folders_->CreateFolder(parent);
    endInsertRows();
    typedName_.reset();
    return IndexOf(item);
}

void SelectionTreeModel::FinishNewFolder() {
    if (folders_ == nullptr || !folders_->NewFolderPending()) return;
    // Takes the name out so that it cannot pass to a later folder; it is empty when setData never
    // committed one.
    std::optional<std::u16string> typed = std::exchange(typedName_, std::nullopt);
    QModelIndex index = IndexOf(folders_->PendingItem());
    // The outcome is asked for before EndLabelEdit acts on it, because a removal has to be
    // announced with beginRemoveRows while the item is still in the tree.
    if (folders_->Accepts(typed)) {
        folders_->EndLabelEdit(typed);
        emit dataChanged(index, index);
        return;
    }
    beginRemoveRows(index.parent(), index.row(), index.row());
    folders_->EndLabelEdit(typed);
    endRemoveRows();
}

void SelectionTreeModel::SetExpanded(const QModelIndex& index, bool expanded) {
    TreeItem item = ItemOf(index);
    if (item == NO_TREE_ITEM) return;
    if (expanded) {
        expanded_.insert(item);
    } else {
        expanded_.erase(item);
    }
    emit dataChanged(index, index, {Qt::DecorationRole});
}

/*
 * Presents one page of an xMenu as a flat list: entries_ holds the page's entry numbers, and texts
 * and icons are asked of the menu on demand. A row is a position in entries_, so it loses its
 * meaning when ShowPage replaces them.
 */
#include "organizer/ui/IconMenuModel.h"

#include "organizer/ui/QtText.h"

IconMenuModel::IconMenuModel(const xMenu& menu, CommandAvailable available, QObject* parent)
    : QAbstractListModel(parent), menu_(menu), available_(std::move(available)) {
    entries_ = menu_.EntriesOfPage(page_);
}

void IconMenuModel::ShowPage(DWORD page) {
    // The reset makes views drop their indexes and current row, so the caller has to set a current
    // row afterwards.
    beginResetModel();
    page_ = page;
    entries_ = menu_.EntriesOfPage(page);
    endResetModel();
}

int IconMenuModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant IconMenuModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    DWORD entry = EntryAt(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return ToQString(menu_.Caption(entry));
        case Qt::ToolTipRole:
        case Qt::AccessibleDescriptionRole:
        case DescriptionRole: return ToQString(menu_.Description(entry));
        case IconSlotRole: return static_cast<int>(menu_.Icon(entry));
        case EntryRole: return static_cast<int>(entry);
        default: return {};
    }
}

Qt::ItemFlags IconMenuModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount()) return Qt::NoItemFlags;
    DWORD command = menu_.Command(EntryAt(index.row()));
    // Entries that change the page stay enabled whatever available_ says; without a predicate the
    // others are enabled too.
    bool enabled = command == MENU_OPENS_PAGE || command == MENU_BACK || !available_ || available_(command);
    return enabled ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                   : Qt::ItemNeverHasChildren;
}

/*
 * Reads the organizer's rows directly and keeps no copy, so code that alters them must do so
 * inside Change for the views to follow.
 */
#include "organizer/ui/ProfileRowsModel.h"

#include "organizer/ProfileOrganizer.h"
#include "organizer/ui/QtText.h"

ProfileRowsModel::ProfileRowsModel(ProfileOrganizer& organizer, QObject* parent)
    : QAbstractListModel(parent), organizer_(organizer) {}

int ProfileRowsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(organizer_.Rows().size());
}

QVariant ProfileRowsModel::data(const QModelIndex& index, int role) const {
    // Also checks the row against rowCount, which keeps the subscript below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    // EditRole gives the same text, so an editor opens with the current name in it.
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    return ToQString(organizer_.Rows()[static_cast<std::size_t>(index.row())].name);
}

QVariant ProfileRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) return QStringLiteral("Profile");
    return QAbstractListModel::headerData(section, orientation, role);
}

Qt::ItemFlags ProfileRowsModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (index.isValid()) flags |= Qt::ItemIsEditable;
    return flags;
}

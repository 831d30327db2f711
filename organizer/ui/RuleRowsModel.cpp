/*
 * Turns the organizer's rule list into table cells without a copy of its own: data() reads the row
 * straight from the list at each call. The constructor hooks a RowObserver into the list, so the
 * list's before and after callbacks become Qt's paired begin and end calls around a change. Check
 * clicks go the other way, through setData to ToggleCheck.
 */
#include "organizer/ui/RuleRowsModel.h"

#include "organizer/RuleOrganizer.h"
#include "organizer/ui/QtText.h"

RuleRowsModel::RuleRowsModel(RuleOrganizer& organizer, QObject* parent)
    : QAbstractTableModel(parent), organizer_(organizer) {
    RowObserver observer;
    // beginInsertRows must run while rowCount() still gives the old count, and endInsertRows after
    // the list has grown; views and persistent indexes would otherwise lose track of the rows.
    observer.beforeInsert = [this](std::size_t row) {
        beginInsertRows({}, static_cast<int>(row), static_cast<int>(row));
    };
    observer.afterInsert = [this](std::size_t) {
        endInsertRows();
        emit rowsChanged();
    };
    observer.beforeRemove = [this](std::size_t row) {
        beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
    };
    observer.afterRemove = [this](std::size_t) {
        endRemoveRows();
        emit rowsChanged();
    };
    observer.changed = [this](std::size_t row) {
        emit dataChanged(index(static_cast<int>(row), 0), index(static_cast<int>(row), RULE_COLUMNS - 1));
        emit rowsChanged();
    };
    observer.beforeReset = [this] { beginResetModel(); };
    observer.afterReset = [this] {
        endResetModel();
        emit rowsChanged();
    };
    organizer_.List().SetObserver(std::move(observer));
}

// The callbacks capture this, so they are taken out before the model goes; a later change of the
// list would otherwise call into a destroyed object.
RuleRowsModel::~RuleRowsModel() { organizer_.List().SetObserver({}); }

int RuleRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(organizer_.List().Rows().size());
}

int RuleRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(RULE_COLUMNS); }

QVariant RuleRowsModel::data(const QModelIndex& index, int role) const {
    // checkIndex also turns away an index of another model or one outside the current rows and
    // columns, which the plain [] below would not catch.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const RuleRow& row = organizer_.List().Rows()[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        return ToQString(row.columns[static_cast<std::size_t>(index.column())]);
    }
    if (role == Qt::CheckStateRole && index.column() == 0) return row.checked ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::UserRole) return static_cast<uint>(row.id);
    return {};
}

QVariant RuleRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const kHeaders[RULE_COLUMNS] = {"Rule", "On", "Details1", "Details2", "Details3"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= static_cast<int>(RULE_COLUMNS)) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return QString::fromLatin1(kHeaders[section]);
}

Qt::ItemFlags RuleRowsModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == 0) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool RuleRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::CheckStateRole || index.column() != 0) {
        return false;
    }
    const bool checked = value.toInt() == Qt::Checked;
    const auto row = static_cast<std::size_t>(index.row());
    // ToggleCheck takes no target state, so it runs only where the row differs: asking for Checked
    // on a checked row switches nothing, yet checkToggled is still emitted.
    if (organizer_.List().Rows()[row].checked != checked) organizer_.ToggleCheck(row);
    emit checkToggled(index.row());
    return true;
}

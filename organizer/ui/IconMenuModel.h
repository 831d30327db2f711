// The rows of the icon menu's current page: a list model over xMenu.
#pragma once

#include <QAbstractListModel>
#include <functional>
#include <vector>

#include "organizer/xMenu.h"

class IconMenuModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        DescriptionRole = Qt::UserRole + 1,  // the second line
        IconSlotRole,                        // the picture's slot (int)
        EntryRole,                           // the entry number (int)
    };

    // Whether a command can be carried out now; entries whose command cannot
    // are shown disabled.
    using CommandAvailable = std::function<bool(DWORD command)>;

    IconMenuModel(const xMenu& menu, CommandAvailable available, QObject* parent = nullptr);

    // Shows the entries of `page` (reverse entry-number order).
    void ShowPage(DWORD page);
    DWORD CurrentPage() const { return page_; }
    // The entry shown in `row`.
    DWORD EntryAt(int row) const { return entries_[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const xMenu& menu_;
    CommandAvailable available_;
    DWORD page_ = 0;
    std::vector<DWORD> entries_;
};

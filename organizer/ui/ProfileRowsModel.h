// The profile organizer's rows as a Qt list with the header "Profile". The
// names are edited in place; the ProfileOrganizer takes the edited text when
// the editor closes, so the model itself refuses setData.
#pragma once

#include <QAbstractListModel>

class ProfileOrganizer;

class ProfileRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    // `organizer` must outlive the model.
    ProfileRowsModel(ProfileOrganizer& organizer, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Runs `change` on the organizer's rows and shows the result.
    template <typename Function>
    void Change(Function&& change) {
        beginResetModel();
        change();
        endResetModel();
    }

private:
    ProfileOrganizer& organizer_;
};

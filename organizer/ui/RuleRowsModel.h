// The rule organizer's rows as a Qt table: five columns ("Rule", "On",
// "Details1" to "Details3"), the check box in the first. A click on the
// check box (setData of its state) switches the rule through the
// RuleOrganizer; every other change comes from the RuleList's observer.
#pragma once

#include <QAbstractTableModel>

class RuleOrganizer;

class RuleRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `organizer` must outlive the model; the model observes its list.
    RuleRowsModel(RuleOrganizer& organizer, QObject* parent);
    ~RuleRowsModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // The check box of `row` was switched by the user (before clicked()).
    void checkToggled(int row);
    // Rows came, went or changed: the columns are fitted again.
    void rowsChanged();

private:
    RuleOrganizer& organizer_;
};

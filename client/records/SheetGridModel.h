#pragma once
// The rows of a multi-record set on a sheet page, as a table over the page's
// record set: one column per item shown, coded items showing their code
// text. Changes go into the record set (put into edit or standing on the
// edited row first), so a grid row is saved through the same save pipeline
// as a card.

#include <QAbstractTableModel>
#include <QList>

#include <functional>

class TDBField;
class TRecordSet;

class TSheetGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TSheetGridModel(TRecordSet* record, QList<const TDBField*> items, QObject* parent = nullptr);

    const TDBField* Item(int column) const { return m_items.value(column); }
    int ColumnOf(const QString& item) const; // -1 when not shown
    // The row a view shows for the record set's current record (the row
    // being inserted stands last).
    int CurrentRow() const;
    // Called after the record set changed rows or state.
    void Reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Asked before a row is put into edit; false refuses the change (the
    // sheet inserts the first row of an empty set, or runs the host's hooks).
    std::function<bool(int row)> BeginEdit;

private:
    QVariant value(int row, const QString& item) const;

    TRecordSet* m_record;
    QList<const TDBField*> m_items;
};

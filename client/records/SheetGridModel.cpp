/*
 * Shows a TRecordSet as a Qt table with one column per given item. The model keeps no copy of the
 * data and asks the record set on every call. In insert it adds one row after the stored rows for
 * the new record. The row being edited shows the record's edited values, and every other row shows
 * stored ones. Coded items are shown through their lookup source. Edits go through the BeginEdit
 * callback before they are written into the record.
 */
#include "client/records/SheetGridModel.h"

#include "client/records/CodeFieldRules.h"
#include "client/records/RecordSet.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/LookupSourceCache.h"

TSheetGridModel::TSheetGridModel(TRecordSet* record, QList<const TDBField*> items, QObject* parent)
    : QAbstractTableModel(parent), m_record(record), m_items(std::move(items))
{ }

int TSheetGridModel::ColumnOf(const QString& item) const
{
    for (int c = 0; c < m_items.size(); ++c)
        if (m_items.at(c)->FieldName.compare(item, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int TSheetGridModel::CurrentRow() const
{
    // The new record is not among the stored rows, so it takes the index just past them. With 3
    // rows that index is 3, the row that rowCount adds.
    if (m_record->State() == TDataSetState::dsInsert)
        return m_record->RecordCount();
    return m_record->RecNo();
}

void TSheetGridModel::Reload()
{
    // The reset pair is empty because the model holds no data of its own. Views simply ask for
    // everything again.
    beginResetModel();
    endResetModel();
}

int TSheetGridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || m_record->State() == TDataSetState::dsInactive)
        return 0;
    return m_record->RecordCount() + (m_record->State() == TDataSetState::dsInsert ? 1 : 0);
}

int TSheetGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QVariant TSheetGridModel::value(int row, const QString& item) const
{
    // Only the current row in edit or insert reads the edited values. Other rows read stored ones
    // even while an edit is in progress.
    if (m_record->IsEditing() && row == CurrentRow())
        return m_record->Value(item);
    return m_record->ValueAt(row, item);
}

QVariant TSheetGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const TDBField* item = m_items.at(index.column());
    const QVariant v = value(index.row(), item->FieldName);
    // The edit role gets the raw code so that an editor works on codes, not on display text.
    if (role == Qt::EditRole || !item->Lookup || v.isNull())
        return v;
    // A code the table does not hold is shown as it is.
    try {
        const auto source = GetLookupSource(item->Lookup->FromTable, item->FieldName);
        // The trimmed text is matched against the source's key field. An unknown code gives -1 and
        // is shown as it is.
        const int row = source ? source->FindRow(source->Info().KeyField, v.toString().trimmed()) : -1;
        return row >= 0 ? source->Display(row) : v;
    } catch (const std::exception&) {
        return v;
    }
}

QVariant TSheetGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Row headers count from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    const TDBField* item = m_items.value(section);
    if (!item)
        return {};
    // Coded columns are marked: their cells take a code from a list.
    return item->Lookup ? item->Caption + QStringLiteral(" ▼") : item->Caption;
}

Qt::ItemFlags TSheetGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const TDBField* item = m_items.value(index.column());
    // Tree-placing items are shown but cannot be edited in the grid.
    if (item && item->Table && IsTreePlacingItem(item->Table->Name, item->FieldName))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool TSheetGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // BeginEdit may refuse the row, or move to it and start the edit. If the record still is not
    // editing afterwards, the value is dropped.
    if (BeginEdit && !BeginEdit(index.row()))
        return false;
    if (!m_record->IsEditing())
        return false;
    const TDBField* item = m_items.at(index.column());
    const QString text = value.toString();
    if (item->FieldType == dbftInt || item->FieldType == dbftDouble)
        m_record->SetValue(item->FieldName, text.trimmed().isEmpty() ? QVariant() : QVariant(text.trimmed()));
    else
        m_record->SetValue(item->FieldName, text);
    // The whole row is reported changed, not just the edited cell.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

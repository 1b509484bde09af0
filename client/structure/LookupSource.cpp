/*
 * Holds the rows of one lookup source in memory and serves them both by column name and as a
 * read-only Qt table model. Open runs the descriptor's statement, takes the column names from the
 * result record and copies each row as trimmed text. The constructor then upper-cases the names,
 * so ColumnIndex, which trims and upper-cases its argument, matches without regard to case. The
 * name overload of Value, FindRow and data all end in the one bounds-checked Value.
 */
#include "client/structure/LookupSource.h"

#include "common/database/SqlExec.h"

#include <QSqlQuery>
#include <QSqlRecord>

TLookupSource::TLookupSource(TLookupSourceInfo info, QStringList columns, QVector<QStringList> rows)
    : m_info(std::move(info)), m_columns(std::move(columns)), m_rows(std::move(rows))
{
    // Done in the constructor, so every source keeps upper-case names whether or not it came from
    // Open; ColumnIndex depends on this.
    for (QString& column : m_columns)
        column = column.toUpper();
}

std::shared_ptr<TLookupSource> TLookupSource::Open(const QSqlDatabase& db, const TLookupSourceInfo& info)
{
    QSqlQuery q = ExecSql(db, info.SQL, info.Binds);
    const QSqlRecord record = q.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    QVector<QStringList> rows;
    while (q.next()) {
        QStringList row;
        row.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            row << q.value(i).toString().trimmed();
        rows.push_back(std::move(row));
    }
    return std::make_shared<TLookupSource>(info, columns, std::move(rows));
}

int TLookupSource::ColumnIndex(const QString& name) const { return m_columns.indexOf(name.trimmed().toUpper()); }

QString TLookupSource::Value(int row, const QString& column) const { return Value(row, ColumnIndex(column)); }

QString TLookupSource::Value(int row, int column) const
{
    // An out-of-range index, including the -1 that ColumnIndex gives for an unknown name, yields
    // an empty string.
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size())
        return {};
    return m_rows.at(row).at(column);
}

int TLookupSource::FindRow(const QString& column, const QString& value) const
{
    const int c = ColumnIndex(column);
    if (c < 0)
        return -1;
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows.at(r).at(c) == value)
            return r;
    return -1;
}

// A flat table: only the invalid root index has rows or columns.
int TLookupSource::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int TLookupSource::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant TLookupSource::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return Value(index.row(), index.column());
}

QVariant TLookupSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

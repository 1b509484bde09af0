#pragma once
// The rows of one lookup source, read completely when it is opened (the
// lists are small, and a code table is read once per session). A table
// model, so drop-down lists and pickers show it directly. Column names are
// kept upper-case and looked up without regard to case.

#include "client/structure/LookupSourceInfo.h"

#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QStringList>
#include <QVector>

#include <memory>

class TLookupSource : public QAbstractTableModel {
    Q_OBJECT
public:
    TLookupSource(TLookupSourceInfo info, QStringList columns, QVector<QStringList> rows);

    // Runs the descriptor's statement; database errors are EDatabaseError.
    static std::shared_ptr<TLookupSource> Open(const QSqlDatabase& db, const TLookupSourceInfo& info);

    const TLookupSourceInfo& Info() const { return m_info; }
    const QStringList& Columns() const { return m_columns; }
    int ColumnIndex(const QString& name) const;
    int RowCount() const { return int(m_rows.size()); }
    // The text of a row's column; empty for an unknown column.
    QString Value(int row, const QString& column) const;
    QString Value(int row, int column) const;
    // The first row whose column holds the value, or -1.
    int FindRow(const QString& column, const QString& value) const;

    QString Key(int row) const { return Value(row, m_info.KeyField); }
    QString Display(int row) const { return Value(row, m_info.DisplayField); }
    QString Parent(int row) const { return m_info.ParentField.isEmpty() ? QString() : Value(row, m_info.ParentField); }
    // What decides whether the row may be chosen (CODE_LEAF, D0121), or "".
    QString Kind(int row) const { return m_info.SelectField.isEmpty() ? QString() : Value(row, m_info.SelectField); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TLookupSourceInfo m_info;
    QStringList m_columns;
    QVector<QStringList> m_rows;
};

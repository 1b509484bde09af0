#pragma once
#include "common/package/Rowset.h"

#include <QSqlDatabase>
#include <QVariantList>

#include <functional>

// Moving rows between database tables and the rowset data files of packages.
// The hidden local row identity (ROW_ID) is never exported and never
// imported: it only addresses rows inside one installation.

// The rows of a statement as a rowset, column types taken from the result.
TRowset QueryToRowset(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});

// Appends every row of the rowset to the table, each value copied as text
// into the column of the same name (ignoring case); NULL stays NULL. Columns
// the table does not have are left out. The table name is checked; the
// caller runs this inside its transaction. Returns the number of rows;
// progress (when given) is called after each row.
int AppendRowsetToTable(const QSqlDatabase& db, const QString& table, const TRowset& rowset,
                        const std::function<void(int done)>& progress = {});

// The same for rows read one by one: nextRow fills the next row's values
// (in the order of columns) and returns false at the end. Nothing but the
// current row is held.
int AppendRowsToTable(const QSqlDatabase& db, const QString& table, const QVector<TRowsetColumn>& columns,
                      const std::function<bool(QVector<QVariant>& row)>& nextRow,
                      const std::function<void(int done)>& progress = {});

// The columns of a table as the database has them, upper-cased, in order.
QStringList TableColumns(const QSqlDatabase& db, const QString& table);

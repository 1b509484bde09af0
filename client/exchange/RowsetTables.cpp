/*
 * Converts between SQL query results, the in-memory rowset of typed columns plus rows, and table
 * inserts. QueryToRowset turns a query into a rowset, taking column types from the driver's field
 * types. AppendRowsToTable inserts rows pulled one at a time from a callback, using only the
 * rowset columns the target table has and binding every value as text. AppendRowsetToTable feeds
 * it a stored rowset. A column named ROW_ID is left out in both directions.
 */
#include "client/exchange/RowsetTables.h"

#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QSqlField>
#include <QSqlRecord>

namespace {

const QString kRowId = QStringLiteral("ROW_ID");

TRowsetColumn columnOf(const QSqlField& f)
{
    TRowsetColumn c;
    // Names are uppercased so they match the uppercase names TableColumns returns on import.
    c.name = f.name().toUpper();
    // Only a field the driver reports as Required is marked non-nullable; an unknown status counts
    // as nullable.
    c.nullable = f.requiredStatus() != QSqlField::Required;
    switch (f.metaType().id()) {
    case QMetaType::Int: c.type = TRowsetType::Int32; break;
    case QMetaType::Short: c.type = TRowsetType::Int16; break;
    case QMetaType::LongLong: c.type = TRowsetType::Int64; break;
    case QMetaType::Double: c.type = TRowsetType::Float; break;
    case QMetaType::Bool: c.type = TRowsetType::Boolean; break;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime: c.type = TRowsetType::DateTime; break;
    case QMetaType::QByteArray: c.type = TRowsetType::Binary; break;
    default:
        c.type = TRowsetType::String;
        // Only string columns carry a maximum length, and a driver length of zero or below is
        // stored as 0.
        c.maxLength = f.length() > 0 ? f.length() : 0;
        break;
    }
    return c;
}

QVariant valueOf(const QVariant& v, TRowsetType type)
{
    // A null stays an invalid QVariant whatever the column type.
    if (v.isNull())
        return QVariant();
    switch (type) {
    case TRowsetType::Int16:
    case TRowsetType::Int32:
    // All integer widths are widened to qlonglong, so an Int16 column still holds a 64-bit value.
    case TRowsetType::Int64: return v.toLongLong();
    case TRowsetType::Float: return v.toDouble();
    case TRowsetType::Boolean: return v.toBool();
    case TRowsetType::DateTime: return v.toDateTime();
    case TRowsetType::Binary: return v.toByteArray();
    default: return v.toString();
    }
}

QVariant asText(const QVariant& v)
{
    // Nulls come back as a null QString-typed variant, so the bound parameter is a typed null.
    if (!v.isValid() || v.isNull())
        return QVariant(QMetaType::fromType<QString>());
    if (v.metaType().id() == QMetaType::QByteArray)
        return v;
    // Date-times are bound as ISO 8601 text and byte arrays unchanged; every other value goes
    // through toString.
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(Qt::ISODate);
    return v.toString();
}

} // namespace

QStringList TableColumns(const QSqlDatabase& db, const QString& table)
{
    // table_name is compared with lower(?) so the table is found by its lowercase catalog name;
    // the result is empty when the current schema has no such table.
    QSqlQuery q = ExecSql(
        db,
        QStringLiteral("SELECT upper(column_name) FROM information_schema.columns "
                       "WHERE table_schema = current_schema() AND table_name = lower(?) ORDER BY ordinal_position"),
        {CheckedIdentifier(table)});
    QStringList columns;
    while (q.next())
        columns << q.value(0).toString();
    return columns;
}

TRowset QueryToRowset(const QSqlDatabase& db, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q = ExecSql(db, sql, binds);
    q.setForwardOnly(true);
    const QSqlRecord record = q.record();
    TRowset rowset;
    // source[c] holds the record index of rowset column c, skipping ROW_ID; for example, fields
    // ROW_ID, D0107, D0101 give source 1, 2.
    QList<int> source;
    for (int i = 0; i < record.count(); ++i) {
        if (record.fieldName(i).compare(kRowId, Qt::CaseInsensitive) == 0)
            continue;
        rowset.columns << columnOf(record.field(i));
        source << i;
    }
    while (q.next()) {
        QVector<QVariant> row;
        row.reserve(source.size());
        for (int c = 0; c < source.size(); ++c)
            row << valueOf(q.value(source[c]), rowset.columns[c].type);
        rowset.rows << row;
    }
    return rowset;
}

int AppendRowsetToTable(const QSqlDatabase& db, const QString& table, const TRowset& rowset,
                        const std::function<void(int)>& progress)
{
    // next walks the stored rows in order; the callback returns false past the last one.
    qsizetype next = 0;
    return AppendRowsToTable(
        db, table, rowset.columns,
        [&](QVector<QVariant>& row) {
            if (next >= rowset.rows.size())
                return false;
            row = rowset.rows[next++];
            return true;
        },
        progress);
}

int AppendRowsToTable(const QSqlDatabase& db, const QString& table, const QVector<TRowsetColumn>& rowsetColumns,
                      const std::function<bool(QVector<QVariant>&)>& nextRow, const std::function<void(int)>& progress)
{
    // The table name passes CheckedIdentifier before it is built into the INSERT text.
    const QString name = CheckedIdentifier(table);
    const QStringList tableColumns = TableColumns(db, name);
    if (tableColumns.isEmpty())
        throw EDatabaseError(QStringLiteral("数据库中没有表 %1。").arg(name));
    QStringList columns;
    QList<int> source;
    // A rowset column is used only if the table has it, it is not ROW_ID, and it has not appeared
    // before. For example, columns ROW_ID, D0107, X, d0107 against a table that has only D0107
    // give columns D0107 and source 1.
    for (int i = 0; i < rowsetColumns.size(); ++i) {
        const QString c = rowsetColumns[i].name.toUpper();
        if (c == kRowId || !tableColumns.contains(c) || columns.contains(c))
            continue;
        columns << CheckedIdentifier(c);
        source << i;
    }
    if (columns.isEmpty())
        throw EDatabaseError(QStringLiteral("数据文件与表 %1 没有相同的列。").arg(name));
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // Prepared once and executed per row with positional parameters.
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(name, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))))
        throw DatabaseErrorFrom(insert.lastError());
    int done = 0;
    QVector<QVariant> row;
    while (nextRow(row)) {
        for (int i = 0; i < source.size(); ++i)
            insert.bindValue(i, asText(source[i] < row.size() ? row[source[i]] : QVariant()));
        if (!insert.exec())
            throw DatabaseErrorFrom(insert.lastError());
        ++done;
        // progress receives the number of rows inserted so far after each insert; rows inserted
        // before a later failure remain in the caller's transaction.
        if (progress)
            progress(done);
    }
    return done;
}

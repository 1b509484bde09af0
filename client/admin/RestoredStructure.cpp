/*
 * Creates in a restored database the tables and columns that OS_TABLE and OS_FIELD describe but
 * the database lacks. The first pass goes over the sets: a missing table is created either from
 * the code-table layout or with a single key column, and an existing multi-record set gets ROW_ID
 * if it lacks it. The second pass adds one column per stored item, caching each table's columns.
 * Every code goes through checkedName before it is spliced into SQL, and catalog lookups use
 * schema-qualified names and operators.
 */
#include "client/admin/RestoredStructure.h"

#include "client/structure/CodeTableLayout.h"
#include "client/structure/StructureTypes.h"
#include "common/database/PgConnection.h"
#include "common/errors/VarnelError.h"

#include <QRegularExpression>
#include <QSet>

#include <libpq-fe.h>

namespace {

// libpq returns an empty string for a NULL cell, so NULL reads as "".
QString cell(const TPgResult& res, int row, int column)
{
    return QString::fromUtf8(PQgetvalue(res.get(), row, column));
}

// A set or item code: a plain name, which the server folds to lower case
// as the structure editor's unquoted statements do.
QString checkedName(const QString& code)
{
    // A name must be a letter followed by at most 62 letters, digits or underscores, so at most 63
    // characters in all; "2A" or "A-B" are refused. The result is lower-cased ("D01" becomes
    // "d01") because the tables are later addressed through quotedIdentifier.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,62}$"));
    if (!plain.match(code).hasMatch())
        throw EVarnelError(QStringLiteral("备份中的信息结构有无效的名称“%1”，不能恢复。").arg(code));
    return code.toLower();
}

QSet<QString> columnsOf(TPgConnection& conn, const QString& table)
{
    // For a missing table, to_regclass yields NULL, so no rows come back and the set is empty.
    // attnum > 0 leaves out system columns, and attisdropped leaves out dropped ones.
    const TPgResult res = conn.execResult(
        QStringLiteral("SELECT a.attname FROM pg_catalog.pg_attribute a WHERE a.attrelid OPERATOR(pg_catalog.=) "
                       "pg_catalog.to_regclass(%1) AND a.attnum OPERATOR(pg_catalog.>) 0 AND NOT a.attisdropped")
            .arg(conn.quotedLiteral(QStringLiteral("public.") + conn.quotedIdentifier(table))));
    QSet<QString> columns;
    for (int i = 0; i < PQntuples(res.get()); ++i)
        columns.insert(cell(res, i, 0));
    return columns;
}

bool tableExists(TPgConnection& conn, const QString& table)
{
    // The boolean comes back as the text "t" or "f".
    return conn.queryValue(QStringLiteral("SELECT pg_catalog.to_regclass($1) IS NOT NULL"),
                           {QStringLiteral("public.") + conn.quotedIdentifier(table)})
        == QLatin1String("t");
}

} // namespace

void BuildRestoredSets(TPgConnection& conn)
{
    // The sets, with whether their business is a group of code tables.
    const TPgResult sets = conn.execResult(
        QStringLiteral("SELECT t.name, t.businesstype, coalesce(t.issinglerecord, 0) OPERATOR(pg_catalog.<>) 0, "
                       "coalesce(b.iscodegroup, 0) OPERATOR(pg_catalog.<>) 0 "
                       "FROM public.os_table t LEFT JOIN public.os_business b "
                       "ON b.businesstype OPERATOR(pg_catalog.=) t.businesstype ORDER BY t.name"));
    // Code tables are remembered so the item pass skips them; their columns come only from
    // kCodeTableLayout.
    QSet<QString> codeTables;
    for (int i = 0; i < PQntuples(sets.get()); ++i) {
        const QString name = checkedName(cell(sets, i, 0).trimmed());
        const bool single = cell(sets, i, 2) == QLatin1String("t");
        const bool codeGroup = cell(sets, i, 3) == QLatin1String("t");
        if (codeGroup)
            codeTables.insert(name);
        const QString table = QStringLiteral("public.") + conn.quotedIdentifier(name);
        if (!tableExists(conn, name)) {
            if (codeGroup) {
                conn.execScript(QStringLiteral("CREATE TABLE %1").arg(table) + QLatin1String(kCodeTableLayout));
                continue;
            }
            // The key of an organization set or of a person set.
            const bool organization = cell(sets, i, 1).trimmed().compare(QLatin1String("D"), Qt::CaseInsensitive) == 0;
            conn.execScript(QStringLiteral("CREATE TABLE %1 (%2 CHARACTER VARYING(%3)%4)")
                                .arg(table, organization ? QStringLiteral("d0107") : QStringLiteral("a0000"),
                                     organization ? QStringLiteral("70") : QStringLiteral("50"),
                                     single ? QString() : QStringLiteral(", ROW_ID BIGSERIAL")));
        } else if (!single && !codeGroup && !columnsOf(conn, name).contains(QStringLiteral("row_id"))) {
            // A set that keeps several records per subject has its row identity.
            conn.execScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN ROW_ID BIGSERIAL").arg(table));
        }
    }

    // The stored items of the sets: computed items have no column.
    const TPgResult items = conn.execResult(
        QStringLiteral("SELECT f.tablename, f.fieldname, f.fieldtype, coalesce(f.fieldsize, 0), "
                       "coalesce(f.iskey, 0) OPERATOR(pg_catalog.<>) 0 FROM public.os_field f "
                       "WHERE coalesce(f.computesql, '') OPERATOR(pg_catalog.=) '' ORDER BY f.tablename, f.ordernum"));
    // The columns of each table are read once and then extended as columns are added, so an item
    // listed twice is added only once. A key column that the first pass already created is skipped
    // in the same way.
    QHash<QString, QSet<QString>> present;
    for (int i = 0; i < PQntuples(items.get()); ++i) {
        const QString set = checkedName(cell(items, i, 0).trimmed());
        if (codeTables.contains(set) || !tableExists(conn, set))
            continue;
        if (!present.contains(set))
            present.insert(set, columnsOf(conn, set));
        const QString item = checkedName(cell(items, i, 1).trimmed());
        if (present[set].contains(item))
            continue;
        // Errors from ColumnTypeFor are thrown again with the set and item named, and the loop
        // stops there.
        const TDBFieldType type = FieldTypeFromName(cell(items, i, 2));
        QString columnType;
        try {
            columnType = ColumnTypeFor(type, cell(items, i, 3).toInt());
        } catch (const EVarnelError& e) {
            throw EVarnelError(QStringLiteral("备份中的信息项“%1.%2”不能建立：%3").arg(set, item, e.message()));
        }
        // Columns are appended in OS_FIELD's ordernum within each set. An item flagged as a key
        // becomes the PRIMARY KEY.
        conn.execScript(QStringLiteral("ALTER TABLE public.%1 ADD %2 %3%4")
                            .arg(conn.quotedIdentifier(set), conn.quotedIdentifier(item), columnType,
                                 cell(items, i, 4) == QLatin1String("t") ? QStringLiteral(" PRIMARY KEY") : QString()));
        present[set].insert(item);
    }
}

/*
 * Keeps at least one row per record in a fixed set of multi-row sets. A table names each set's key
 * item, the items written as empty text, and whether SORTID is set. InsertBlankRowIfEmpty writes
 * that row only when the key has no row left in the set. Set names are trimmed and upper-cased
 * before the look-up, so "d30 " finds D30.
 */
#include "client/records/BlankRows.h"

#include "common/database/SqlExec.h"

#include <QHash>
#include <QStringList>

namespace {

struct TBlankRow {
    QString keyItem;
    QStringList emptyItems; // written as ''
    bool sortId = false; // SORTID = 1
};

const QHash<QString, TBlankRow>& blankRows()
{
    static const QHash<QString, TBlankRow> rows{
        {"A02", {"A0000", {"A0215", "A0243"}}}, {"A06", {"A0000", {"A0624", "A0631"}}},
        {"A08", {"A0000", {"A0804"}}},          {"A14", {"A0000", {"A1404", "A1407", "A1407A"}}},
        {"A98", {"A0000", {"A9801"}}},          {"C06", {"A0000", {"C0601"}}},
        {"D05", {"D0107", {"D0501", "D0507"}}}, {"D30", {"D0107", {"D3004"}, true}},
    };
    return rows;
}

} // namespace

bool KeepsBlankRow(const QString& set) { return blankRows().contains(set.trimmed().toUpper()); }

bool InsertBlankRowIfEmpty(const QSqlDatabase& db, const QString& set, const QString& key)
{
    const QString name = set.trimmed().toUpper();
    const auto it = blankRows().constFind(name);
    if (it == blankRows().constEnd())
        return false;
    const TBlankRow& row = *it;
    // The set name reaches the SQL text only after it was found in the fixed table. A key that
    // still has any row in the set returns false and nothing is written.
    if (QueryHasRows(db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(name, row.keyItem), {key}))
        return false;
    QStringList items{row.keyItem};
    QVariantList values{key};
    for (const QString& item : row.emptyItems) {
        items << item;
        values << QStringLiteral("");
    }
    // Example: for D30 and key K the statement is INSERT INTO D30 (D0107,D3004,SORTID) VALUES
    // (?,?,?), bound to K, '' and 1.
    if (row.sortId) {
        items << QStringLiteral("SORTID");
        values << 1;
    }
    QStringList marks;
    for (int i = 0; i < items.size(); ++i)
        marks << QStringLiteral("?");
    ExecSql(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(name, items.join(u','), marks.join(u',')),
            values);
    return true;
}

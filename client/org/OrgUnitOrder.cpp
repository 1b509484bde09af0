/*
 * Keeps the hand-arranged order of an organization's D16 and D30 rows in their SORTID column.
 * OrderedRows reads the row identities in stored order, and renumber writes 1..n back over such a
 * list. RenumberRows and MoveRow each read and rewrite inside one transaction, so after either
 * call the organization's rows carry the numbers 1..n. The set name is checked before it is
 * spliced into any SQL text.
 */
#include "client/org/OrgUnitOrder.h"

#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

namespace {

// Only the two hand-ordered sets of an organization.
QString OrderedSet(const QString& set)
{
    // The set name goes into the SQL text rather than being bound, so only D16 and D30 ever reach
    // a query.
    const QString name = CheckedIdentifier(set);
    if (name != QLatin1String("D16") && name != QLatin1String("D30"))
        throw EDatabaseError(QStringLiteral("“%1”不是可排序的信息集").arg(name));
    return name;
}

// Each row is addressed by the organization as well as its identity, so
// nothing outside the organization is ever renumbered.
void renumber(const QSqlDatabase& db, const QString& set, const QString& orgCode, const QVector<qint64>& rows)
{
    const QString sql = QStringLiteral("UPDATE %1 SET SORTID = ? WHERE ROW_ID = ? AND D0107 = ?").arg(set);
    // Example: rows {7, 3, 9} get SORTID 1, 2 and 3 in that order.
    for (int i = 0; i < rows.size(); ++i)
        ExecSql(db, sql, {i + 1, rows.at(i), orgCode});
}

} // namespace

QVector<qint64> OrderedRows(const QSqlDatabase& db, const QString& set, const QString& orgCode)
{
    // NULLS LAST puts rows that were never numbered after the numbered ones, and ROW_ID breaks
    // ties so rows with equal SORTID keep a fixed order.
    QSqlQuery q = ExecSql(
        db,
        QStringLiteral("SELECT ROW_ID FROM %1 WHERE D0107 = ? ORDER BY SORTID NULLS LAST, ROW_ID").arg(OrderedSet(set)),
        {orgCode});
    QVector<qint64> rows;
    while (q.next())
        rows << q.value(0).toLongLong();
    return rows;
}

void RenumberRows(const QSqlDatabase& db, const QString& set, const QString& orgCode)
{
    TTransaction tx(db);
    renumber(db, OrderedSet(set), orgCode, OrderedRows(db, set, orgCode));
    tx.commit();
}

bool MoveRow(const QSqlDatabase& db, const QString& set, const QString& orgCode, qint64 rowId, bool up)
{
    TTransaction tx(db);
    QVector<qint64> rows = OrderedRows(db, set, orgCode);
    const int at = int(rows.indexOf(rowId));
    // Example: for rows [5, 8, 2], moving 8 up gives at = 1 and to = 0, so the result is [8, 5,
    // 2]. Moving 5 up gives to = -1, and a missing row gives at = -1; neither swaps, but both are
    // still renumbered.
    const int to = up ? at - 1 : at + 1;
    const bool moved = at >= 0 && to >= 0 && to < rows.size();
    if (moved)
        rows.swapItemsAt(at, to);
    renumber(db, OrderedSet(set), orgCode, rows);
    tx.commit();
    return moved;
}

/*
 * Reads and writes one D16 unit row. UnitInfoItems fixes both the column lists and the order of
 * the bound values. parameters turns the dialog's texts into bind values. InsertUnit and
 * UpdateUnit each open a TLoggedAction, refuse a name another unit of the organization already
 * has, note a log entry built from the old and new values, run their SQL and commit. An update
 * that renames a unit also rewrites the organization's A01 rows that name it.
 */
#include "client/org/UnitInfoStore.h"

#include "client/check/RecordValues.h"
#include "client/org/UnitInfoChecks.h"
#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "common/database/SqlExec.h"

#include <QSqlRecord>

namespace {

const QString kName = QStringLiteral("D1601A");

bool isCount(const QString& item)
{
    return item == QLatin1String("D1691") || item == QLatin1String("D1692") || item == QLatin1String("D1694")
        || item == QLatin1String("D1697");
}

// Empty texts are stored as NULL (a count must not become 0).
QVariant stored(const QString& item, const QVariant& value)
{
    // Example: " 12 " for D1692 is stored as the integer 12. An empty text becomes a null QString
    // variant rather than 0.
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return QVariant(QString());
    return isCount(item) ? QVariant(text.toLongLong()) : QVariant(text);
}

QList<QPair<QString, QVariant>> parameters(const QVariantMap& values)
{
    QList<QPair<QString, QVariant>> out;
    for (const QString& item : UnitInfoItems())
        out.append({item, stored(item, values.value(item))});
    return out;
}

bool nameTaken(const QSqlDatabase& db, const QString& orgCode, const QString& name, qint64 exceptRowId)
{
    // exceptRowId keeps the unit being edited from matching itself. InsertUnit passes 0, the value
    // TStoredUnit uses for "no row".
    return QueryValue(
               db, QStringLiteral("SELECT count(*) AS number FROM D16 WHERE D0107 = ? AND D1601A = ? AND ROW_ID <> ?"),
               {orgCode, name, exceptRowId})
               .toInt()
        > 0;
}

} // namespace

const QStringList& UnitInfoItems()
{
    // D1601A must stay first, because InsertUnit and UpdateUnit read the name from params.first().
    static const QStringList items = {QStringLiteral("D1601A"), QStringLiteral("D1624"), QStringLiteral("D1631"),
                                      QStringLiteral("D1634"),  QStringLiteral("D1660"), QStringLiteral("D1661"),
                                      QStringLiteral("D1664"),  QStringLiteral("D1671"), QStringLiteral("D1674"),
                                      QStringLiteral("D1677"),  QStringLiteral("D1681"), QStringLiteral("D1689"),
                                      QStringLiteral("D1691"),  QStringLiteral("D1692"), QStringLiteral("D1694"),
                                      QStringLiteral("D1697"),  QStringLiteral("D1699")};
    return items;
}

TStoredUnit LoadUnit(const QSqlDatabase& db, const QString& orgCode, const QString& unitName)
{
    QSqlQuery q =
        ExecSql(db,
                QStringLiteral("SELECT ROW_ID, %1 FROM D16 WHERE D1601A = ? AND D0107 = ? ORDER BY ROW_ID LIMIT 1")
                    .arg(UnitInfoItems().join(u',')),
                {unitName, orgCode});
    TStoredUnit unit;
    // With no matching row, RowId stays 0 and Values stays empty, which callers treat as "no such
    // unit".
    if (!q.next())
        return unit;
    unit.RowId = q.value(0).toLongLong();
    for (int i = 0; i < UnitInfoItems().size(); ++i)
        unit.Values.insert(UnitInfoItems().at(i), q.value(i + 1).isNull() ? QVariant() : q.value(i + 1));
    return unit;
}

QString InsertUnit(const QSqlDatabase& db, const QString& orgCode, const QVariantMap& values, qint64* rowId)
{
    const QList<QPair<QString, QVariant>> params = parameters(values);
    const QString name = params.first().second.toString();
    TLoggedAction action(db);
    // This return comes before action.commit(), so nothing is written.
    if (nameTaken(db, orgCode, name, 0))
        return UnitInfoMessages::Exists;
    const int units =
        QueryValue(db, QStringLiteral("SELECT count(*) AS num FROM D16 WHERE D0107 = ?"), {orgCode}).toInt();
    QVariantList binds{orgCode};
    QStringList marks{QStringLiteral("?")};
    for (const auto& p : params) {
        binds.append(p.second);
        marks.append(QStringLiteral("?"));
    }
    // The new row goes last. Example: with 4 units, SORTID = 5. The binds follow the column list
    // D0107, the items, then SORTID.
    binds.append(units + 1);
    marks.append(QStringLiteral("?"));
    action.note(UnitChangeEntry(db, TMapRecordValues(), params, 1, orgCode));
    const QVariant id = QueryValue(db,
                                   QStringLiteral("INSERT INTO D16 (D0107,%1,SORTID) VALUES (%2) RETURNING ROW_ID")
                                       .arg(UnitInfoItems().join(u','), marks.join(u',')),
                                   binds);
    action.commit();
    if (rowId)
        *rowId = id.toLongLong();
    return {};
}

QString UpdateUnit(const QSqlDatabase& db, const QString& orgCode, const TStoredUnit& old, const QVariantMap& values)
{
    const QList<QPair<QString, QVariant>> params = parameters(values);
    const QString name = params.first().second.toString();
    const QString oldName = old.Values.value(kName).toString();
    TLoggedAction action(db);
    // The duplicate check runs only when the name changed, and it excludes this unit's own row.
    if (name != oldName && nameTaken(db, orgCode, name, old.RowId))
        return UnitInfoMessages::Exists;
    QStringList sets;
    QVariantList binds;
    for (const auto& p : params) {
        sets.append(p.first + QStringLiteral("=?"));
        binds.append(p.second);
    }
    // ROW_ID and D0107 follow the SET values, matching the order of the placeholders in the WHERE
    // clause.
    binds << old.RowId << orgCode;
    action.note(UnitChangeEntry(db, TMapRecordValues(old.Values), params, 2, orgCode));
    ExecSql(db, QStringLiteral("UPDATE D16 SET %1 WHERE ROW_ID = ? AND D0107 = ?").arg(sets.join(u',')), binds);
    if (name != oldName)
        ExecSql(db, QStringLiteral("UPDATE A01 SET A0162 = ? WHERE A0162 = ? AND A0160 = ?"), {name, oldName, orgCode});
    action.commit();
    return {};
}

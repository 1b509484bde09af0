/*
 * Lists the unit names (D1601A) that D16 records for an organization code, ordered by SORTID and
 * then by name, skipping names that are blank after trimming. If the organization has none, and
 * its D01 row has D0121 equal to 711 and a non-empty D0127, the units of the code in D0127 are
 * listed instead; that second lookup does not fall back again. A blank code gives an empty list
 * without any query.
 */
#include "client/person/PersonUnits.h"

#include "common/database/SqlExec.h"

namespace {

QStringList unitsOf(const QSqlDatabase& db, const QString& code)
{
    QStringList names;
    QSqlQuery q = ExecSql(
        db, QStringLiteral("SELECT D1601A FROM D16 WHERE D0107 = ? AND D1601A IS NOT NULL ORDER BY SORTID, D1601A"),
        {code});
    while (q.next())
        if (const QString name = q.value(0).toString().trimmed(); !name.isEmpty())
            names << name;
    return names;
}

} // namespace

QStringList PersonUnitNames(const QSqlDatabase& db, const QString& orgCode)
{
    const QString code = orgCode.trimmed();
    if (code.isEmpty())
        return {};
    QStringList names = unitsOf(db, code);
    if (!names.isEmpty())
        return names;
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT trim(D0121), trim(D0127) FROM D01 WHERE D0107 = ?"), {code});
    if (q.next() && q.value(0).toString() == QLatin1String("711") && !q.value(1).toString().isEmpty())
        names = unitsOf(db, q.value(1).toString());
    return names;
}

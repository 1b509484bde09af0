/*
 * Runs VACUUM and ANALYZE over the tables listed in OS_TABLE, and decides from load counts whether
 * such a run is due.
 */
#include "common/database/TidyDatabase.h"

#include "common/database/SqlExec.h"

int TidyDatabase(const QSqlDatabase& db, bool fullTidy)
{
    QStringList names;
    QSqlQuery q =
        ExecSql(db,
                QStringLiteral(
                    " SELECT NAME  FROM OS_TABLE, SYS_CATALOG.SYS_CLASS   WHERE trim(BUSINESSTYPE) IN ('A', 'C', 'D')"
                    "        AND upper(NAME) = RELNAME      AND RELKIND = 'r'  ORDER BY BUSINESSTYPE, NAME "));
    while (q.next())
        names << CheckedIdentifier(q.value(0).toString().trimmed());
    if (fullTidy) {
        for (const QString& name : names)
            ExecSql(db, QStringLiteral(" vacuum ") + name);
    }
    for (const QString& name : names)
        ExecSql(db, QStringLiteral(" analyse ") + name);
    return 1;
}

bool TidyUpNeeded(qint64 c, qint64 n, qint64 d, qint64 degree)
{
    // With count 1000, initRecordCount 400 and degree 10, 100 changes qualify and 99 do not.
    return (c >= d && degree * n >= c) || (d >= c && degree * n >= d);
}

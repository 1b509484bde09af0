/*
 * Queries the transfer reminders and organization categories for the member manager, each by the
 * trimmed organization code. GROUP BY gives each flag once, in flag order.
 */
#include "client/member/TransferNotices.h"

#include "common/database/SqlExec.h"

QStringList PendingTransferFlags(const QSqlDatabase& db, const QString& orgCode)
{
    const QString code = orgCode.trimmed();
    // The same code is bound twice: as sender for the listed flags and as receiver for flag 1.
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT flag FROM sys_partymember_transfer "
                                         "WHERE (comeoutorgname = ? AND flag IN ('0', '2', '3', '4', '6', '9')) "
                                         "OR (receiveorgname = ? AND flag = '1') "
                                         "GROUP BY flag ORDER BY flag"),
                          {code, code});
    QStringList flags;
    while (q.next())
        flags << q.value(0).toString().trimmed();
    return flags;
}

QString OrgCategoryOf(const QSqlDatabase& db, const QString& orgCode)
{
    // A missing organization yields a null value, which becomes an empty string.
    return QueryValue(db, QStringLiteral("SELECT trim(D0121) FROM D01 WHERE D0107 = ?"), {orgCode.trimmed()})
        .toString();
}

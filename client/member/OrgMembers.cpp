/*
 * Lists the key and name of the persons in categories 4 and 5 whose A0160 equals the trimmed code,
 * ordered by name and then key, with both values trimmed.
 */
#include "client/member/OrgMembers.h"

#include "common/database/SqlExec.h"

QList<QPair<QString, QString>> MembersOfOrganization(const QSqlDatabase& db, const QString& orgCode)
{
    QList<QPair<QString, QString>> members;
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT A0000, A0101 FROM A01 WHERE A0160 = ? AND A0159 IN ('4', '5') "
                                         "ORDER BY A0101, A0000"),
                          {orgCode.trimmed()});
    while (q.next())
        members.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed()});
    return members;
}

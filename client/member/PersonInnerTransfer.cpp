/*
 * Moves persons of one kind between organizations. kindText chooses the per-kind message, list
 * filter or sort order. PersonInnerTransferRefusal runs its checks in a fixed order and returns
 * the first failure. MovePersons is meant to run only after that refusal came back empty: it
 * computes the destination unit once, then updates each person's unit, kind-specific relation row
 * and organization inside one TTransaction.
 */
#include "client/member/PersonInnerTransfer.h"

#include "client/person/PersonUnits.h"
#include "client/records/RowScope.h"
#include "common/database/SqlExec.h"

namespace {

// The fallback after the switch gives the members text for any value outside the three
// enumerators.
QString kindText(TTransferredPersons kind, const QString& applicants, const QString& members,
                 const QString& formerMembers)
{
    switch (kind) {
    case TTransferredPersons::Applicants: return applicants;
    case TTransferredPersons::Members: return members;
    case TTransferredPersons::FormerMembers: return formerMembers;
    }
    return members;
}

// coalesce turns a null category into '', which fails the holding check in
// PersonInnerTransferRefusal.
QString category(const QSqlDatabase& db, const QString& code)
{
    return QueryValue(db, QStringLiteral("SELECT coalesce(trim(D0121), '') FROM D01 WHERE D0107 = ?"), {code})
        .toString();
}

} // namespace

namespace PersonInnerTransferMessages {
QString NoPerson(TTransferredPersons kind)
{
    return kindText(kind, QStringLiteral("请先选择要调转的人员！"), QStringLiteral("请先选择要调转的党员！"),
                    QStringLiteral("请先选择要调转的历史党员！"));
}
QString Done(TTransferredPersons kind)
{
    return kindText(kind, QStringLiteral("人员转出成功！"), QStringLiteral("党员转出成功！"),
                    QStringLiteral("历史党员转出成功！"));
}
QString Failed(TTransferredPersons kind)
{
    return kindText(kind, QStringLiteral("人员转出失败！"), QStringLiteral("党员转出失败！"),
                    QStringLiteral("历史党员转出失败！"));
}
} // namespace PersonInnerTransferMessages

QList<QPair<QString, QString>> TransferablePersons(const QSqlDatabase& db, TTransferredPersons kind,
                                                   const QString& orgCode)
{
    // Each filter carries its own ORDER BY after the AND. Applicants are sorted by name only;
    // members and former members by SORTID, then name.
    const QString filter = kindText(kind, QStringLiteral("A0159 IN ('1','2','3') ORDER BY A0101"),
                                    QStringLiteral("A0159 IN ('4','5') ORDER BY SORTID, A0101"),
                                    QStringLiteral("A0159 IN ('6') ORDER BY SORTID, A0101"));
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT A0000, A0101 FROM A01 WHERE A0160 = ? AND ") + filter, {orgCode});
    QList<QPair<QString, QString>> persons;
    while (q.next())
        persons.append({q.value(0).toString(), q.value(1).toString()});
    return persons;
}

QString PersonInnerTransferRefusal(const QSqlDatabase& db, TTransferredPersons kind, const QString& source,
                                   const QString& destination, const QStringList& keys)
{
    using namespace PersonInnerTransferMessages;
    // Order matters: with both codes empty the answer is NoSource, and an equal source and
    // destination is reported before an empty destination.
    if (source.isEmpty())
        return NoSource;
    if (source == destination)
        return Same;
    if (destination.isEmpty())
        return NoDestination;
    if (keys.isEmpty())
        return NoPerson(kind);
    // These are the same four categories that HoldsMembers accepts. The check comes last because
    // it is the only one that queries.
    static const QStringList holding{QStringLiteral("631"), QStringLiteral("632"), QStringLiteral("799"),
                                     QStringLiteral("711")};
    if (!holding.contains(category(db, destination)))
        return Category;
    return {};
}

QString TransferUnit(const QSqlDatabase& db, const QString& destination)
{
    // value(0) gives an empty string when the organization has no unit names.
    return PersonUnitNames(db, destination).value(0);
}

void MovePersons(const QSqlDatabase& db, TTransferredPersons kind, const QStringList& keys, const QString& destination)
{
    // An exception from any statement skips commit(), so no person is left half moved.
    TTransaction transaction(db);
    const QString unit = TransferUnit(db, destination);
    for (const QString& key : keys) {
        // The person's own row last: a user logged in as his own role no
        // longer reaches a person who left his subtree.
        ExecSql(db, QStringLiteral("UPDATE A01 SET A0162 = ? WHERE A0000 = ?"), {unit, key});
        // Members change C03.C0301, former members change C0301 and C0323 together, and applicants
        // change C01.C0104.
        switch (kind) {
        case TTransferredPersons::Members:
            ExecSql(db, QStringLiteral("UPDATE C03 SET C0301 = ? WHERE A0000 = ?"), {destination, key});
            break;
        case TTransferredPersons::FormerMembers:
            ExecSql(db, QStringLiteral("UPDATE C03 SET C0301 = ?, C0323 = ? WHERE A0000 = ?"),
                    {destination, destination, key});
            break;
        case TTransferredPersons::Applicants:
            ExecSql(db, QStringLiteral("UPDATE C01 SET C0104 = ? WHERE A0000 = ?"), {destination, key});
            break;
        }
        MovePersonToOrganization(db, key, destination);
    }
    transaction.commit();
}

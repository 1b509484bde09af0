/*
 * Deletes one organization. OrgDeleteRefusal runs its checks in a fixed order against D01, A01 and
 * SYS_OPERATE, and DeleteOrganization runs them inside a TLoggedAction together with the deletion
 * and its log entry. After the action has closed, a user whose own organization was deleted is
 * moved to the first top organization by code, and his name and parent fields are read anew.
 */
#include "client/org/OrgDeletion.h"

#include "client/org/OrgCodeChecks.h"
#include "client/org/OrgReCode.h"
#include "client/org/OrgScope.h"
#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "client/records/RecordProcedures.h"
#include "common/database/SqlExec.h"

QString OrgPersonsRefusal(int personKinds)
{
    // Values of 7 and above, and negative values, fall to the default message, which names all
    // three kinds.
    switch (personKinds) {
    case 0: return {};
    case 1: return QStringLiteral("该组织下有申请人，不允许删除！");
    case 2: return QStringLiteral("该组织下有党员，不允许删除！");
    case 3: return QStringLiteral("该组织下有申请人和党员，不允许删除！");
    case 4: return QStringLiteral("该组织下有历史党员，不允许删除！");
    case 5: return QStringLiteral("该组织下有申请人和历史党员，不允许删除！");
    case 6: return QStringLiteral("该组织下有党员和历史党员，不允许删除！");
    default: return QStringLiteral("该组织下有申请人、党员和历史党员，不允许删除！");
    }
}

QString OrgDeleteRefusal(const QSqlDatabase& db, const TUser& user, const QString& code)
{
    if (!TOrgScope(user).contains(code))
        return OrgCodeCheckMessages::OutOfScope;
    if (!QueryHasRows(db, QStringLiteral("SELECT 1 FROM D01 WHERE D0107 = ?"), {code}))
        return OrgCodeCheckMessages::Missing;

    // Children by their parent code and, should a parent code be wrong, by
    // their own code.
    const TSqlCondition below = OrgSubtreeCondition(QStringLiteral("D0107"), code);
    // The binds follow the placeholders: the code for the parent test, the subtree condition's two
    // values, then the code again to leave out the organization itself.
    if (QueryHasRows(db,
                     QStringLiteral("SELECT 1 FROM D01 WHERE trim(D0127) = ? OR (") + below.sql
                         + QStringLiteral(" AND D0107 <> ?) LIMIT 1"),
                     QVariantList{code} + below.binds + QVariantList{code}))
        return OrgDeleteMessages::HasChildren;

    const TSqlCondition persons = OrgSubtreeCondition(QStringLiteral("A0160"), code);
    // SUM(DISTINCT ...) adds each kind only once, however many persons share it: three members and
    // one applicant give 2 + 1 = 3.
    const int kinds =
        QueryValue(db,
                   QStringLiteral("SELECT coalesce(SUM(DISTINCT CASE WHEN A0159 IN ('1', '2', '3') THEN 1 "
                                  "WHEN A0159 IN ('4', '5', '7') THEN 2 ELSE 4 END), 0) FROM A01 WHERE ")
                       + persons.sql,
                   persons.binds)
            .toInt();
    if (const QString refusal = OrgPersonsRefusal(kinds); !refusal.isEmpty())
        return refusal;

    const TSqlCondition users = OrgSubtreeCondition(QStringLiteral("PARTYORGID"), code);
    if (QueryHasRows(db, QStringLiteral("SELECT 1 FROM SYS_OPERATE WHERE ") + users.sql, users.binds))
        return OrgDeleteMessages::HasUsers;
    return {};
}

QString DeleteOrganization(const QSqlDatabase& db, TUser& user, const QString& code)
{
    const QString key = code.trimmed();
    {
        // The deletion and its log entry are one action: a failing log write
        // undoes the deletion.
        TLoggedAction action(db);
        if (const QString refusal = OrgDeleteRefusal(db, user, key); !refusal.isEmpty())
            return refusal;
        action.note(DeleteAllEntry(db, QStringLiteral("PartyOrg"), key));
        DeleteRecordInfo(db, key, QStringLiteral("PartyOrg"));
        action.commit();
    }
    // This runs after the action's block has closed, so the user's fields change only after the
    // deletion has been committed.
    if (user.OrgCode == key) {
        user.OrgCode =
            QueryValue(
                db, QStringLiteral("SELECT D0107 FROM D01 WHERE coalesce(trim(D0127), '') = '' ORDER BY D0107 LIMIT 1"))
                .toString()
                .trimmed();
        RefreshUserOrganization(db, user);
    }
    return {};
}

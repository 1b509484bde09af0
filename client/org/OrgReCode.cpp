/*
 * Runs OrgReCodeRefusal, the parent update, the log entry and PRO_MODIFYORGCODE inside one
 * TLoggedAction. Only after that action has closed are the user's organization fields updated
 * through RefreshUserOrganization.
 */
#include "client/org/OrgReCode.h"

#include "client/org/OrgCode.h"
#include "client/org/OrgCodeChecks.h"
#include "client/org/OrgProcedures.h"
#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "common/database/SqlExec.h"

QString ReCodeOrganization(const QSqlDatabase& db, TUser& user, const QString& oldCode, const QString& newCode,
                           const QString& name)
{
    const QString from = oldCode.trimmed();
    const QString to = newCode.trimmed();
    {
        TLoggedAction action(db);
        if (const QString refusal = OrgReCodeRefusal(db, user, from, to); !refusal.isEmpty())
            return refusal;
        if (from == to)
            return {};
        const QString oldParent =
            QueryValue(db, QStringLiteral("SELECT coalesce(trim(D0127), '') FROM D01 WHERE D0107 = ?"), {from})
                .toString();
        // This must run before ModifyOrgCode because it finds the row by the old code, which the
        // procedure changes; top organizations keep their empty parent.
        if (!oldParent.isEmpty() && OrgParentCode(to) != oldParent)
            ExecSql(db, QStringLiteral("UPDATE D01 SET D0127 = ? WHERE D0107 = ?"), {OrgParentCode(to), from});
        action.note(OrgCodeChangeEntry(db, from, to));
        ModifyOrgCode(db, from, to, name);
        action.commit();
    }
    if (IsInOrgSubtree(user.OrgCode, from)) {
        // A code inside the subtree keeps its tail: "001.002.003", re-coded from "001.002" to
        // "005.001", becomes "005.001.003".
        user.OrgCode = ReCodedOrgCode(user.OrgCode, from, to);
        RefreshUserOrganization(db, user);
    }
    return {};
}

void RefreshUserOrganization(const QSqlDatabase& db, TUser& user)
{
    QSqlQuery q =
        ExecSql(db, QStringLiteral("SELECT D0101, coalesce(D0127, '') FROM D01 WHERE D0107 = ?"), {user.OrgCode});
    if (q.next()) {
        user.OrgName = q.value(0).toString().trimmed();
        user.OrgParentCode = q.value(1).toString().trimmed();
    } else if (user.OrgCode.isEmpty()) {
        user.OrgName.clear();
        user.OrgParentCode.clear();
    } else {
        user.OrgName = QStringLiteral("NoOrg");
        user.OrgParentCode.clear();
    }
}

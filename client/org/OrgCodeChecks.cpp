/*
 * Database checks that run before an organization code is written. NewOrgCodeRefusal tests what
 * was typed below a parent, and OrgReCodeRefusal tests a whole new code for an existing
 * organization. Each first runs the text checks of OrgCode, then the user's TOrgScope, then looks
 * up the D01 rows for the parent and for the new code's subtree. Each returns the first refusal it
 * finds, or an empty text.
 */
#include "client/org/OrgCodeChecks.h"

#include "client/org/OrgCode.h"
#include "client/org/OrgScope.h"
#include "common/database/SqlExec.h"

#include <optional>

namespace {

bool OrgExists(const QSqlDatabase& db, const QString& code)
{
    return QueryHasRows(db, QStringLiteral("SELECT 1 FROM D01 WHERE D0107 = ?"), {code});
}

// The parent code of an existing organization; nothing when it is missing.
std::optional<QString> StoredParent(const QSqlDatabase& db, const QString& code)
{
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT coalesce(trim(D0127), '') FROM D01 WHERE D0107 = ?"), {code});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

} // namespace

bool OrgSubtreeTaken(const QSqlDatabase& db, const QString& code)
{
    const TSqlCondition c = OrgSubtreeCondition(QStringLiteral("D0107"), code);
    return QueryHasRows(db, QStringLiteral("SELECT 1 FROM D01 WHERE ") + c.sql + QStringLiteral(" LIMIT 1"), c.binds);
}

QString NewOrgCodeRefusal(const QSqlDatabase& db, const TUser& user, const QString& parentCode, const QString& entry)
{
    const QString parent = parentCode.trimmed();
    if (const QString refusal = OrgCodeEntryRefusalBelow(entry, parent); !refusal.isEmpty())
        return refusal;
    if (parent.isEmpty()) {
        if (!user.IsSystemUser)
            return OrgCodeCheckMessages::OutOfScope;
    } else {
        if (!TOrgScope(user).contains(parent))
            return OrgCodeCheckMessages::OutOfScope;
        if (!OrgExists(db, parent))
            return OrgCodeCheckMessages::NoParent;
    }
    // The composed code must be free together with its whole subtree: parent "001" and entry "002"
    // give "001.002", which is refused when "001.002" or "001.002.003" exists.
    if (OrgSubtreeTaken(db, ComposeOrgCode(parent, entry)))
        return OrgCodeMessages::Taken;
    return {};
}

QString OrgReCodeRefusal(const QSqlDatabase& db, const TUser& user, const QString& oldCode, const QString& newCode)
{
    const TOrgScope scope(user);
    if (!scope.contains(oldCode))
        return OrgCodeCheckMessages::OutOfScope;
    const std::optional<QString> oldParent = StoredParent(db, oldCode);
    if (!oldParent)
        return OrgCodeCheckMessages::Missing;
    if (!IsWellFormedOrgCode(newCode))
        return OrgCodeMessages::Shape;
    if (newCode == oldCode)
        return {};
    if (IsInOrgSubtree(newCode, oldCode))
        return OrgCodeCheckMessages::BelowItself;
    if (OrgSubtreeTaken(db, newCode))
        return OrgCodeMessages::Taken;
    if (oldParent->isEmpty()) {
        // A top organization stays one; its code keeps the top code's length.
        if (newCode.size() <= 6)
            return OrgCodeMessages::TooShort;
        return {};
    }
    // A one-section new code has an empty parent, so moving "001.002" (parent "001") to "005" is
    // refused as NoParent and a child never becomes a top organization here.
    const QString newParent = OrgParentCode(newCode);
    if (newParent != *oldParent) {
        if (newParent.isEmpty() || !OrgExists(db, newParent))
            return OrgCodeCheckMessages::NoParent;
        if (!scope.contains(newParent))
            return OrgCodeCheckMessages::OutOfScope;
    }
    return {};
}

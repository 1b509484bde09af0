#pragma once
// The database checks of a code about to be given to an organization: a new
// one, or a changed one. Each returns the refusal to show, or empty. No
// organization is exempt from the duplicate check, the user's own included.

#include "client/shell/User.h"

#include <QSqlDatabase>
#include <QString>

namespace OrgCodeCheckMessages {
inline const QString OutOfScope = QStringLiteral("该党组织不在您的管理范围内！");
inline const QString Missing = QStringLiteral("该党组织不存在！");
inline const QString NoParent = QStringLiteral("上级党组织不存在！");
inline const QString BelowItself = QStringLiteral("目的组织不能是被转移党组织的下级！");
} // namespace OrgCodeCheckMessages

// Whether the code, or any code below it, belongs to an organization.
bool OrgSubtreeTaken(const QSqlDatabase& db, const QString& code);

// A new organization below parentCode (empty: a top organization, which only
// a system user may create) with what was typed in the code field: the
// entry's refusal (OrgCodeEntryRefusal), a parent out of the user's scope
// or missing, a code that is taken.
QString NewOrgCodeRefusal(const QSqlDatabase& db, const TUser& user, const QString& parentCode, const QString& entry);

// Changing oldCode to newCode (whole codes): a missing organization, one
// out of the user's scope, a badly formed new code, a new code below the old
// one or taken (with its subtree), a child moved below a parent that does not
// exist or lies out of the user's scope. Empty also when the codes are equal.
QString OrgReCodeRefusal(const QSqlDatabase& db, const TUser& user, const QString& oldCode, const QString& newCode);

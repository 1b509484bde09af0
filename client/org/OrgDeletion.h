#pragma once
// Deleting an organization with all its information. An organization that
// still has sub-organizations, persons or users bound to it is not deleted.

#include "client/shell/User.h"

#include <QSqlDatabase>
#include <QString>

namespace OrgDeleteMessages {
inline const QString HasChildren = QStringLiteral("该组织下有下级组织,不允许删除!");
inline const QString HasUsers = QStringLiteral("该组织下有用户,不允许删除!");
} // namespace OrgDeleteMessages

// The refusal for the kinds of persons that still belong to the
// organization: the sum of 1 (applicants, A0159 1-3), 2 (members, 4, 5, 7)
// and 4 (former members, any other category) picks the refusal message;
// empty for 0.
QString OrgPersonsRefusal(int personKinds);

// Why the organization may not be deleted, or empty: out of the user's
// scope or missing (OrgCodeCheckMessages), sub-organizations, persons,
// bound users - tested in this order.
QString OrgDeleteRefusal(const QSqlDatabase& db, const TUser& user, const QString& code);

// Deletes the organization (Pro_DelInfo, "PARTYORG") after the refusals,
// together with its operation-log entry, in one transaction. When it was the user's own organization (only a system
// user's can be), the user's organization becomes the first top
// organization left. Returns the refusal, or empty when deleted; throws
// EDatabaseError when the database fails, leaving everything as it was.
[[nodiscard]] QString DeleteOrganization(const QSqlDatabase& db, TUser& user, const QString& code);

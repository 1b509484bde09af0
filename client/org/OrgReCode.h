#pragma once
// Changing an organization's code. The organization's whole subtree and
// every item that holds one of its codes (persons' A0160, parents' D0127,
// the users bound to them, ...) change with it, in one transaction through
// the database procedure PRO_MODIFYORGCODE, with its operation-log entry;
// nothing changes when any part fails.

#include "client/shell/User.h"

#include <QSqlDatabase>
#include <QString>

// Re-codes oldCode to newCode (whole codes) after OrgReCodeRefusal. A child
// moved below another parent gets that parent in D0127 in the same
// transaction. Afterwards the user's organization fields follow when his
// organization was in the re-coded subtree. Returns the refusal, or empty
// when done (also when the codes are equal); throws EDatabaseError when the
// database fails, leaving everything as it was.
[[nodiscard]] QString ReCodeOrganization(const QSqlDatabase& db, TUser& user, const QString& oldCode,
                                         const QString& newCode, const QString& name);

// Reads the user's organization name and parent code anew for his code
// ("NoOrg" and an empty parent when it no longer exists; both empty for an
// empty code).
void RefreshUserOrganization(const QSqlDatabase& db, TUser& user);

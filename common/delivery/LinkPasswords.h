#pragma once
// The archive password of each link between a superior and a subordinate
// (SYS_LINK_PASSWORD): both installations enter the same password for the
// subordinate organization's code, and every package about that
// organization is packed and unpacked with it. An organization without one
// uses the installation's archive password (ArchivePassword()), so peers
// that agreed on nothing keep the written default.

#include <QSqlDatabase>
#include <QString>

namespace LinkPasswords {

// The password for packages of the organization; the installation's
// archive password when none was agreed.
QString ForOrganization(const QSqlDatabase& db, const QString& orgCode);
// The same for the package at path, by the organization its info document
// names. Throws EPackageError when the info document cannot be read.
QString ForPackage(const QSqlDatabase& db, const QString& packagePath);
// Stores the agreed password (scrambled); an empty one removes it.
void Set(const QSqlDatabase& db, const QString& orgCode, const QString& password);
// Whether the organization has a password of its own.
bool Agreed(const QSqlDatabase& db, const QString& orgCode);

} // namespace LinkPasswords

#pragma once
#include <QSqlDatabase>
#include <QString>

class TPackageInfo;

// The received packages table and the transfer settings, as the receiver
// uses them.
namespace ReceivedPackages {

// OrgName + "_" + OrgCode + "_" + DataType + "_" + SendDate.
QString FullName(const TPackageInfo& info);

// Enters a received package with the status "未入库", replacing the row of a
// package with the same full name (and rows without one), in one
// transaction. Throws EDatabaseError.
void Enter(const QSqlDatabase& db, const TPackageInfo& info);

// The send date of the newest package of the same organization and kind
// already in the list when it is later than the package's; otherwise empty.
QString NewerReceived(const QSqlDatabase& db, const TPackageInfo& info);

// The port the receiver listens on: ClientPort of TransSet; 9898 when there
// is no row or it is empty. Throws EConfigError for a value that is no port.
quint16 ListenPort(const QSqlDatabase& db);

} // namespace ReceivedPackages

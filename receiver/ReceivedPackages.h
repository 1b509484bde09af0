#pragma once
#include <QSqlDatabase>
#include <QString>

// The transfer settings, as the receiver uses them (the received packages
// are kept by ReceivedList).
namespace ReceivedPackages {

// The port the receiver listens on: ClientPort of TransSet; 9898 when there
// is no row or it is empty. Throws EConfigError for a value that is no port.
quint16 ListenPort(const QSqlDatabase& db);

} // namespace ReceivedPackages

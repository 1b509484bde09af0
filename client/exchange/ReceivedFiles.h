#pragma once
// The transfer settings (TransSet) and the list of packages the receiver
// took in (their rows kept by ReceivedList), as the sending and receiving
// windows use them.

#include "common/delivery/ReceivedList.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace ReceivedFileMessages {
inline const QString EmptyList = QStringLiteral("当前列表为空,无法接收");
inline const QString AlreadyImported = ReceivedList::AlreadyImportedText;
inline const QString ReportData = QStringLiteral("所选文件类型为报表数据类型,请到报表管理模块中进行接收!");
inline const QString InvalidKind = QStringLiteral("数据包无效!");
inline const QString Missing = QStringLiteral("文件不存在!");
} // namespace ReceivedFileMessages

// Where this installation sends to; defaults "127.0.0.1" and 9898.
struct TSendTarget {
    QString address = QStringLiteral("127.0.0.1");
    QString port = QStringLiteral("9898");
};
TSendTarget ReadSendTarget(const QSqlDatabase& db);
// Keeps the other settings of the row. Throws EVarnelError for a port that
// is not 1..65535.
void SaveSendTarget(const QSqlDatabase& db, const TSendTarget& target);
// The port this installation's receiver listens on ("9898" when unset).
QString ReadReceiverPort(const QSqlDatabase& db);
void SaveReceiverPort(const QSqlDatabase& db, const QString& port);

using TReceivedFilter = ReceivedList::TFilter;
using TReceivedFile = ReceivedList::TRow;

// The stored package of a row: the received folder, its full name and
// ".rar". The name is a plain file name or the row is refused.
QString ReceivedFilePath(const TReceivedFile& row);
// Why a row cannot be imported, or empty.
QString ReceivedFileRefusal(const TReceivedFile& row);
// Removes the row and its stored package.
void ClearReceivedFile(const QSqlDatabase& db, const TReceivedFile& row);

// Sends the information package and/or the report package over one
// connection, information first. Returns one line per file: empty when it
// was taken, otherwise why not. Throws ETransferError when no connection
// can be made.
QStringList SendPackages(const QString& host, quint16 port, const QString& infoPackage, const QString& reportPackage,
                         const std::function<void(const QString& file)>& starting = {});

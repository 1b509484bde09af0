#pragma once
// The transfer settings (TransSet) and the list of packages the receiver
// took in, as the sending and receiving windows use them.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace ReceivedFileMessages {
inline const QString EmptyList = QStringLiteral("当前列表为空,无法接收");
inline const QString AlreadyImported = QStringLiteral("数据已经接收,不可重复接收!");
inline const QString ReportData = QStringLiteral("所选文件类型为报表数据类型,请到报表管理模块中进行接收!");
inline const QString InvalidKind = QStringLiteral("数据包无效!");
inline const QString Missing = QStringLiteral("文件不存在!");
inline const QString NotImported = QStringLiteral("未入库");
inline const QString Imported = QStringLiteral("已入库");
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

enum class TReceivedFilter { All, NotImported, Imported };

struct TReceivedFile {
    qint64 id = 0;
    QString fullName;
    QString status;
    QString dataType;
    QString orgCode;
    QString sendDate;
};
QList<TReceivedFile> ReceivedFileRows(const QSqlDatabase& db, TReceivedFilter filter);

// The stored package of a row: the received folder, its full name and
// ".rar". The name is a plain file name or the row is refused.
QString ReceivedFilePath(const TReceivedFile& row);
// Why a row cannot be imported, or empty.
QString ReceivedFileRefusal(const TReceivedFile& row);
// The row's package was imported.
void MarkReceivedFileImported(const QSqlDatabase& db, qint64 id);
// Removes the row and its stored package.
void ClearReceivedFile(const QSqlDatabase& db, const TReceivedFile& row);

// The packages of one organization in the order they arrived, oldest
// first (received and imported ones).
QList<TReceivedFile> ReceivedHistory(const QSqlDatabase& db, const QString& orgCode);
// The id of the newest imported row of the list, 0 when none: it is never
// removed from the history.
qint64 NewestImportedId(const QList<TReceivedFile>& rows);

// Sends the information package and/or the report package over one
// connection, information first. Returns one line per file: empty when it
// was taken, otherwise why not. Throws ETransferError when no connection
// can be made.
QStringList SendPackages(const QString& host, quint16 port, const QString& infoPackage, const QString& reportPackage,
                         const std::function<void(const QString& file)>& starting = {});

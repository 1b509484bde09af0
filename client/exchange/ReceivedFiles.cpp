/*
 * Reads and writes the transfer settings in TRANSSET, maps received-package rows to their stored
 * files, judges whether a row can be imported, and sends packages to a receiver. The save
 * functions check the port first, then update the existing settings or insert a row, stamping
 * today's date each time. SendPackages opens one connection for both packages and reports each
 * file's outcome separately.
 */
#include "client/exchange/ReceivedFiles.h"

#include "common/config/ProgramDir.h"
#include "common/database/SqlExec.h"
#include "common/delivery/DataSender.h"
#include "common/delivery/ExchangeProtocol.h"
#include "common/delivery/TransferError.h"
#include "common/errors/VarnelError.h"
#include "common/package/FileNames.h"
#include "common/package/PackageKinds.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Allows surrounding spaces and returns the port in plain decimal form, so " 0080 " is stored as
// "80"; zero, negatives, values above 65535 and non-numbers throw.
QString checkedPort(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        throw EVarnelError(QStringLiteral("端口号“%1”无效，应为1到65535之间的数字。").arg(text));
    return QString::number(port);
}

QString today() { return QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")); }

} // namespace

TSendTarget ReadSendTarget(const QSqlDatabase& db)
{
    TSendTarget t;
    // Only the first row is read; a blank or missing field keeps the TSendTarget default.
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT SERVIP, SERVPORT FROM TRANSSET LIMIT 1"));
    if (q.next()) {
        if (!q.value(0).toString().trimmed().isEmpty())
            t.address = q.value(0).toString().trimmed();
        if (!q.value(1).toString().trimmed().isEmpty())
            t.port = q.value(1).toString().trimmed();
    }
    return t;
}

void SaveSendTarget(const QSqlDatabase& db, const TSendTarget& target)
{
    // The port is checked before the transaction opens, so a bad port changes nothing.
    const QString port = checkedPort(target.port);
    TTransaction transaction(db);
    // The UPDATE has no WHERE clause, so every settings row gets the new values; the INSERT runs
    // only when the table is empty.
    if (QueryHasRows(db, QStringLiteral("SELECT 1 FROM TRANSSET")))
        ExecSql(db, QStringLiteral("UPDATE TRANSSET SET DATE = ?, SERVIP = ?, SERVPORT = ?"),
                {today(), target.address.trimmed(), port});
    else
        ExecSql(db, QStringLiteral("INSERT INTO TRANSSET (DATE, SERVIP, SERVPORT) VALUES (?, ?, ?)"),
                {today(), target.address.trimmed(), port});
    transaction.commit();
}

QString ReadReceiverPort(const QSqlDatabase& db)
{
    const QString port = QueryValue(db, QStringLiteral("SELECT CLIENTPORT FROM TRANSSET LIMIT 1")).toString().trimmed();
    // A blank or missing value falls back to Exchange::kDefaultPort.
    return port.isEmpty() ? QString::number(Exchange::kDefaultPort) : port;
}

void SaveReceiverPort(const QSqlDatabase& db, const QString& portText)
{
    const QString port = checkedPort(portText);
    TTransaction transaction(db);
    if (QueryHasRows(db, QStringLiteral("SELECT 1 FROM TRANSSET")))
        ExecSql(db, QStringLiteral("UPDATE TRANSSET SET DATE = ?, CLIENTPORT = ?"), {today(), port});
    else
        ExecSql(db, QStringLiteral("INSERT INTO TRANSSET (DATE, CLIENTPORT) VALUES (?, ?)"), {today(), port});
    transaction.commit();
}

QString ReceivedFilePath(const TReceivedFile& row)
{
    const QString name = row.fullName + kPackageExtension;
    // An empty name, or one IsPlainFileName rejects, yields an empty path, which
    // ReceivedFileRefusal reports as a missing file.
    if (row.fullName.isEmpty() || !IsPlainFileName(name))
        return {};
    return QDir(ProgramDir()).filePath(PackageFolder::Received + QLatin1Char('/') + name);
}

QString ReceivedFileRefusal(const TReceivedFile& row)
{
    // The tests run in this order, so a row already imported reports that even when its file is
    // gone.
    if (row.status != ReceivedList::NotImported)
        return ReceivedFileMessages::AlreadyImported;
    if (row.dataType == PackageKind::ReportData)
        return ReceivedFileMessages::ReportData;
    if (row.dataType != PackageKind::Report)
        return ReceivedFileMessages::InvalidKind;
    const QString path = ReceivedFilePath(row);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return ReceivedFileMessages::Missing;
    return {};
}

void ClearReceivedFile(const QSqlDatabase& db, const TReceivedFile& row)
{
    // The row is removed before the file. A file that is already absent is not an error, but a
    // failed delete throws after the row is gone.
    ReceivedList::Remove(db, row.id);
    const QString path = ReceivedFilePath(row);
    if (!path.isEmpty() && QFileInfo(path).isFile() && !QFile::remove(path))
        throw EVarnelError(QStringLiteral("无法删除文件“%1”。").arg(path));
}

QStringList SendPackages(const QString& host, quint16 port, const QString& infoPackage, const QString& reportPackage,
                         const std::function<void(const QString&)>& starting)
{
    // The connection is made once, before the loop; failing to connect throws out of SendPackages.
    TDataSender sender(host, port);
    sender.connectToReceiver();
    QStringList outcome;
    const QList<QPair<QString, QString>> files{{infoPackage, Exchange::kKindInformation},
                                               {reportPackage, Exchange::kKindReport}};
    for (const auto& [path, kind] : files) {
        // An empty path is skipped and adds no outcome line, so the list holds one entry per
        // non-empty path, the information package first.
        if (path.isEmpty())
            continue;
        if (starting)
            starting(QFileInfo(path).fileName());
        try {
            sender.sendFile(path, kind);
            outcome << QString();
        } catch (const ETransferError& e) {
            outcome << e.message();
        }
    }
    sender.disconnectFromReceiver();
    return outcome;
}

#include "client/exchange/ReceivedFiles.h"

#include "common/config/ProgramDir.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"
#include "common/package/FileNames.h"
#include "common/package/PackageKinds.h"
#include "common/transfer/DataSender.h"
#include "common/transfer/ExchangeProtocol.h"
#include "common/transfer/TransferError.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString checkedPort(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        throw EVarnelError(QStringLiteral("端口号“%1”无效，应为1到65535之间的数字。").arg(text));
    return QString::number(port);
}

QString today() { return QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")); }

TReceivedFile rowOf(const QSqlQuery& q)
{
    TReceivedFile r;
    r.id = q.value(0).toLongLong();
    r.fullName = q.value(1).toString();
    r.status = q.value(2).toString();
    r.dataType = q.value(3).toString();
    r.orgCode = q.value(4).toString();
    r.sendDate = q.value(5).toString();
    return r;
}

const QString kColumns = QStringLiteral("SELECT ID, FULLNAME, PACKAGESTATUS, DATATYPE, ORGCODE, SENDDATE FROM "
                                        "SYS_DATARECEIVE_INFO ");

} // namespace

TSendTarget ReadSendTarget(const QSqlDatabase& db)
{
    TSendTarget t;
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
    const QString port = checkedPort(target.port);
    TTransaction transaction(db);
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

QList<TReceivedFile> ReceivedFileRows(const QSqlDatabase& db, TReceivedFilter filter)
{
    QString sql = kColumns + QStringLiteral("WHERE FLAG = '0'");
    QVariantList binds;
    if (filter != TReceivedFilter::All) {
        sql += QStringLiteral(" AND PACKAGESTATUS = ?");
        binds << (filter == TReceivedFilter::Imported ? ReceivedFileMessages::Imported
                                                      : ReceivedFileMessages::NotImported);
    }
    QSqlQuery q = ExecSql(db, sql + QStringLiteral(" ORDER BY ID"), binds);
    QList<TReceivedFile> rows;
    while (q.next())
        rows << rowOf(q);
    return rows;
}

QString ReceivedFilePath(const TReceivedFile& row)
{
    const QString name = row.fullName + kPackageExtension;
    if (row.fullName.isEmpty() || !IsPlainFileName(name))
        return {};
    return QDir(ProgramDir()).filePath(PackageFolder::Received + QLatin1Char('/') + name);
}

QString ReceivedFileRefusal(const TReceivedFile& row)
{
    if (row.status != ReceivedFileMessages::NotImported)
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

void MarkReceivedFileImported(const QSqlDatabase& db, qint64 id)
{
    ExecSql(db, QStringLiteral("UPDATE SYS_DATARECEIVE_INFO SET PACKAGESTATUS = ?, RECEIVEDATE = ? WHERE ID = ?"),
            {ReceivedFileMessages::Imported, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")), id});
}

void ClearReceivedFile(const QSqlDatabase& db, const TReceivedFile& row)
{
    ExecSql(db, QStringLiteral("DELETE FROM SYS_DATARECEIVE_INFO WHERE ID = ?"), {row.id});
    const QString path = ReceivedFilePath(row);
    if (!path.isEmpty() && QFileInfo(path).isFile() && !QFile::remove(path))
        throw EVarnelError(QStringLiteral("无法删除文件“%1”。").arg(path));
}

QList<TReceivedFile> ReceivedHistory(const QSqlDatabase& db, const QString& orgCode)
{
    QSqlQuery q = ExecSql(db, kColumns + QStringLiteral("WHERE ORGCODE = ? AND FLAG = '0' ORDER BY ID"), {orgCode});
    QList<TReceivedFile> rows;
    while (q.next())
        rows << rowOf(q);
    return rows;
}

qint64 NewestImportedId(const QList<TReceivedFile>& rows)
{
    qint64 id = 0;
    for (const TReceivedFile& r : rows)
        if (r.status == ReceivedFileMessages::Imported && r.id > id)
            id = r.id;
    return id;
}

QStringList SendPackages(const QString& host, quint16 port, const QString& infoPackage, const QString& reportPackage,
                         const std::function<void(const QString&)>& starting)
{
    TDataSender sender(host, port);
    sender.connectToReceiver();
    QStringList outcome;
    const QList<QPair<QString, QString>> files{{infoPackage, Exchange::kKindInformation},
                                               {reportPackage, Exchange::kKindReport}};
    for (const auto& [path, kind] : files) {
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

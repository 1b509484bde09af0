#include "receiver/ReceivedPackages.h"

#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageInfo.h"
#include "common/transfer/ExchangeProtocol.h"

#include <QSqlRecord>

namespace ReceivedPackages {

QString FullName(const TPackageInfo& info)
{
    return info.OrgName + u'_' + info.OrgCode + u'_' + info.DataType + u'_' + info.SendDate;
}

void Enter(const QSqlDatabase& db, const TPackageInfo& info)
{
    const QString fullName = FullName(info);
    TTransaction transaction(db);
    ExecSql(db, QStringLiteral(" delete from sys_datareceive_info where fullname  = ? OR FULLNAME IS NULL "),
            {fullName});
    ExecSql(db,
            QStringLiteral("insert into sys_dataReceive_info (orgname,orgcode,datatype,senddate,reportperiod,"
                           "packagestatus,fullname) values (?,?,?,?,?,?,?)"),
            {info.OrgName, info.OrgCode, info.DataType, info.SendDate, info.ReportPeriod, QStringLiteral("未入库"),
             fullName});
    transaction.commit();
}

QString NewerReceived(const QSqlDatabase& db, const TPackageInfo& info)
{
    const QString newest = QueryValue(db,
                                      QStringLiteral("SELECT max(SENDDATE) FROM SYS_DATARECEIVE_INFO WHERE ORGCODE = ? "
                                                     "AND DATATYPE = ?"),
                                      {info.OrgCode, info.DataType})
                               .toString();
    return newest > info.SendDate.trimmed() ? newest : QString();
}

quint16 ListenPort(const QSqlDatabase& db)
{
    QSqlQuery q = ExecSql(db, QStringLiteral("Select * from TransSet"));
    if (!q.next())
        return Exchange::kDefaultPort;
    const QString text = q.value(q.record().indexOf(QStringLiteral("clientport"))).toString().trimmed();
    if (text.isEmpty())
        return Exchange::kDefaultPort;
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        throw EConfigError(QStringLiteral("传输设置中的端口号“%1”不是有效的端口号。").arg(text));
    return quint16(port);
}

} // namespace ReceivedPackages

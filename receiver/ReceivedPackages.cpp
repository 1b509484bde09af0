/*
 * Reads the receiver's listening port from the first row of the TransSet table. It falls back to
 * the exchange protocol's default port when the table has no row or the clientport value is blank.
 */
#include "receiver/ReceivedPackages.h"

#include "common/database/SqlExec.h"
#include "common/delivery/ExchangeProtocol.h"
#include "common/errors/VarnelError.h"

#include <QSqlRecord>

namespace ReceivedPackages {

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
    // A non-blank value that is not a number from 1 to 65535, such as "0", "70000" or "abc",
    // throws instead of falling back to the default.
    if (!ok || port <= 0 || port > 65535)
        throw EConfigError(QStringLiteral("传输设置中的端口号“%1”不是有效的端口号。").arg(text));
    return quint16(port);
}

} // namespace ReceivedPackages

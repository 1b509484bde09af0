/*
 * Opens, describes and closes named Qt SQL connections to PostgreSQL. OpenQtConnection reuses or
 * registers the named QPSQL connection and sets its parameters and options before opening.
 * PgParamsOf reads those parameters back for a second connection. CloseQtConnection closes a
 * connection, then unregisters it.
 */
#include "common/database/QtConnection.h"

#include "common/database/SessionName.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QSqlError>

QSqlDatabase OpenQtConnection(const QString& connectionName, const TPgParams& params)
{
    // Fetched without opening, since the parameters are set below before open().
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
        ? QSqlDatabase::database(connectionName, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!db.isValid())
        throw EDatabaseError(QStringLiteral("PostgreSQL 数据库驱动（QPSQL）未安装。"));
    // Closed first so that the new parameters take effect when it opens again.
    if (db.isOpen())
        db.close();
    db.setHostName(params.host);
    db.setPort(params.port);
    db.setDatabaseName(params.database);
    db.setUserName(params.user);
    db.setPassword(params.password);
    db.setConnectOptions(QStringLiteral("connect_timeout=5;application_name=%1;options='%2'")
                             .arg(OwnSessionName(), QLatin1String(kConnectionOptions)));
    if (!db.open())
        throw DatabaseErrorFrom(db.lastError());
    return db;
}

TPgParams PgParamsOf(const QSqlDatabase& db)
{
    TPgParams params;
    params.host = db.hostName();
    // An unset port, which Qt reports as -1, keeps the default 5432.
    params.port = db.port() > 0 ? db.port() : params.port;
    params.database = db.databaseName();
    params.user = db.userName();
    params.password = db.password();
    return params;
}

void CloseQtConnection(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        // Scoped so that this handle is gone before removeDatabase, which warns while any
        // QSqlDatabase still refers to the connection.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

/*
 * Runs stored procedures through the libpq session behind a Qt PostgreSQL connection. PgHandle
 * takes the PGconn out of the driver's handle variant. CallProcedure builds a CALL with numbered
 * placeholders and sends the arguments as bound text parameters on that session. A failure becomes
 * EDatabaseError with the server's primary message and SQLSTATE.
 */
#include "common/database/ProcedureCall.h"

#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QSqlDriver>

#include <libpq-fe.h>
#include <memory>
#include <vector>

PGconn* PgHandle(const QSqlDatabase& db)
{
    if (!db.isOpen())
        throw EDatabaseError(QStringLiteral("数据库连接未打开。"), QStringLiteral("08003"));
    const QVariant handle = db.driver()->handle();
    // The driver's handle is a PGconn*, named after the struct behind the
    // typedef.
    const char* type = handle.isValid() ? handle.typeName() : "";
    // Either spelling names the same pointer type; any other type means the connection uses
    // another driver.
    if (qstrcmp(type, "pg_conn*") != 0 && qstrcmp(type, "PGconn*") != 0)
        throw EDatabaseError(QStringLiteral("只能在 PostgreSQL 连接上执行。"));
    // The variant stores the pointer itself, so its data is read as a PGconn* value.
    PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
    if (!conn)
        throw EDatabaseError(QStringLiteral("数据库连接未打开。"), QStringLiteral("08003"));
    return conn;
}

void CallProcedure(const QSqlDatabase& db, const QString& name, const QStringList& args)
{
    const QString procedure = CheckedIdentifier(name);
    QStringList placeholders;
    // For three arguments the statement is "CALL name($1, $2, $3)"; with none it is "CALL name()".
    for (qsizetype i = 1; i <= args.size(); ++i)
        placeholders << QStringLiteral("$%1").arg(i);
    const QByteArray sql =
        QStringLiteral("CALL %1(%2)").arg(procedure, placeholders.join(QStringLiteral(", "))).toUtf8();

    std::vector<QByteArray> utf8;
    // Reserved so push_back never reallocates while values collects pointers into these elements.
    utf8.reserve(size_t(args.size()));
    std::vector<const char*> values;
    for (const QString& a : args) {
        utf8.push_back(a.toUtf8());
        values.push_back(a.isNull() ? nullptr : utf8.back().constData());
    }

    PGconn* conn = PgHandle(db);
    std::unique_ptr<PGresult, decltype(&PQclear)> res(
        PQexecParams(conn, sql.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0), &PQclear);
    // A null result, when libpq could not send or allocate, counts as a fatal error.
    const ExecStatusType status = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return;
    QString message = res ? QString::fromUtf8(PQresultErrorField(res.get(), PG_DIAG_MESSAGE_PRIMARY)) : QString();
    // Without a result or a primary message, the connection's last error is used, with its
    // trailing newline trimmed.
    if (message.isEmpty())
        message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    const QString sqlState = res ? QString::fromLatin1(PQresultErrorField(res.get(), PG_DIAG_SQLSTATE)) : QString();
    throw EDatabaseError(message, sqlState);
}

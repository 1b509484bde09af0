/*
 * Wraps libpq for the programs. The constructor and PgPing build the same keyword list from
 * TPgParams. The exec methods turn any failed status into an EDatabaseError carrying the server's
 * message and SQLSTATE. copyIn streams rows that were already escaped through COPY. The quoting
 * and password helpers let libpq escape and hash for this connection's encoding and server. Raw
 * results are cleared before each return or throw, while a TPgResult belongs to the caller and is
 * freed by TPgResultFree.
 */
#include "common/database/PgConnection.h"

#include "common/database/QtConnection.h"
#include "common/database/SessionName.h"
#include "common/errors/VarnelError.h"

#include <libpq-fe.h>
#include <vector>

namespace {

// storage owns the UTF-8 bytes that values points into; keys and values stay parallel and end in a
// nullptr pair, as PQconnectdbParams and PQpingParams require.
struct Keywords {
    std::vector<QByteArray> storage;
    std::vector<const char*> keys;
    std::vector<const char*> values;

    explicit Keywords(const TPgParams& p)
    {
        add("host", p.host);
        add("port", QString::number(p.port));
        add("dbname", p.database);
        add("user", p.user);
        add("password", p.password);
        add("connect_timeout", QStringLiteral("5"));
        add("client_encoding", QStringLiteral("UTF8"));
        add("application_name", OwnSessionName());
        // With readOnly set and searchPath "a,b", the options end in " -c
        // default_transaction_read_only=on -c search_path=a,b".
        QString options = QString::fromLatin1(kConnectionOptions);
        if (p.readOnly)
            options += QStringLiteral(" -c default_transaction_read_only=on");
        if (!p.searchPath.isEmpty())
            options += QStringLiteral(" -c search_path=") + p.searchPath;
        add("options", options);
        keys.push_back(nullptr);
        values.push_back(nullptr);
    }
    void add(const char* key, const QString& value)
    {
        // An empty value is left out altogether, so libpq falls back to its own default for that
        // keyword instead of receiving an empty string.
        if (value.isEmpty())
            return;
        storage.push_back(value.toUtf8());
        keys.push_back(key);
        values.push_back(storage.back().constData());
    }
};

// Prefers the failed result's message and SQLSTATE; a null result gets the connection's message
// and an empty state.
EDatabaseError resultError(PGconn* conn, PGresult* res)
{
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    QString message = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn)).trimmed();
    if (message.isEmpty())
        message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    return EDatabaseError(message, state ? QString::fromLatin1(state) : QString());
}

} // namespace

TPgConnection::TPgConnection(const TPgParams& params)
{
    Keywords k(params);
    // expand_dbname is 0, so dbname is taken literally and never parsed as a connection string.
    m_conn = PQconnectdbParams(k.keys.data(), k.values.data(), 0);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString message = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        PQfinish(m_conn);
        m_conn = nullptr;
        // 08001 is the standard SQLSTATE for a client unable to establish a connection; the
        // message is read before PQfinish frees the connection.
        throw EDatabaseError(message, QStringLiteral("08001"));
    }
}

TPgConnection::~TPgConnection()
{
    if (m_conn)
        PQfinish(m_conn);
}

void TPgConnection::execScript(const QString& sql)
{
    // PQexec runs every statement of the text and stops at the first error; only the last result
    // comes back.
    PGresult* res = PQexec(m_conn, sql.toUtf8().constData());
    const ExecStatusType st = PQresultStatus(res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        EDatabaseError e = resultError(m_conn, res);
        PQclear(res);
        throw e;
    }
    PQclear(res);
}

void TPgResultFree::operator()(PGresult* result) const { PQclear(result); }

TPgResult TPgConnection::execResult(const QString& sql)
{
    TPgResult res(PQexec(m_conn, sql.toUtf8().constData()));
    const ExecStatusType st = PQresultStatus(res.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw resultError(m_conn, res.get());
    return res;
}

TPgResult TPgConnection::execOne(const QString& sql)
{
    // Even with no parameters, PQexecParams uses the extended protocol, so the server refuses a
    // text of several statements.
    TPgResult res(PQexecParams(m_conn, sql.toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    const ExecStatusType st = PQresultStatus(res.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        throw resultError(m_conn, res.get());
    return res;
}

QString TPgConnection::queryValue(const QString& sql, const QStringList& params)
{
    std::vector<QByteArray> storage;
    std::vector<const char*> values;
    for (const QString& p : params) {
        storage.push_back(p.toUtf8());
    }
    for (std::size_t i = 0; i < storage.size(); ++i)
        values.push_back(params[int(i)].isNull() ? nullptr : storage[i].constData());
    PGresult* res =
        PQexecParams(m_conn, sql.toUtf8().constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType st = PQresultStatus(res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        EDatabaseError e = resultError(m_conn, res);
        PQclear(res);
        throw e;
    }
    QString value;
    // No rows and a NULL first value both give a null QString.
    if (PQntuples(res) > 0 && PQnfields(res) > 0 && !PQgetisnull(res, 0, 0))
        value = QString::fromUtf8(PQgetvalue(res, 0, 0));
    PQclear(res);
    return value;
}

void TPgConnection::copyIn(const QString& copyStatement, const QByteArray& data)
{
    PGresult* res = PQexec(m_conn, copyStatement.toUtf8().constData());
    // The statement must put the connection into COPY IN state; anything else, including a
    // successful non-COPY command, is an error.
    if (PQresultStatus(res) != PGRES_COPY_IN) {
        EDatabaseError e = resultError(m_conn, res);
        PQclear(res);
        throw e;
    }
    PQclear(res);
    // The whole buffer goes in one chunk, and the copy is then ended without an error message.
    if (PQputCopyData(m_conn, data.constData(), int(data.size())) != 1 || PQputCopyEnd(m_conn, nullptr) != 1)
        throw EDatabaseError(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    while ((res = PQgetResult(m_conn)) != nullptr) {
        if (PQresultStatus(res) != PGRES_COMMAND_OK) {
            EDatabaseError e = resultError(m_conn, res);
            PQclear(res);
            // Any remaining results are drained so the connection can take the next command after
            // the throw.
            while ((res = PQgetResult(m_conn)) != nullptr)
                PQclear(res);
            throw e;
        }
        PQclear(res);
    }
}

QByteArray TPgConnection::copyEscape(const QString& value, bool isNull)
{
    if (isNull)
        return QByteArrayLiteral("\\N");
    QByteArray out;
    const QByteArray utf8 = value.toUtf8();
    out.reserve(utf8.size());
    // Bytes of multi-byte UTF-8 characters never equal these ASCII bytes, so they pass through
    // unchanged; for example, a, TAB, b becomes a, backslash, t, b.
    for (char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

QString TPgConnection::quotedIdentifier(const QString& name) const
{
    const QByteArray utf8 = name.toUtf8();
    // PQescapeIdentifier returns the name wrapped in double quotes, with inner quotes doubled; the
    // copy is freed with PQfreemem.
    char* quoted = PQescapeIdentifier(m_conn, utf8.constData(), size_t(utf8.size()));
    if (!quoted)
        throw EDatabaseError(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    const QString result = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return result;
}

QString TPgConnection::quotedLiteral(const QString& text) const
{
    const QByteArray utf8 = text.toUtf8();
    char* quoted = PQescapeLiteral(m_conn, utf8.constData(), size_t(utf8.size()));
    if (!quoted)
        throw EDatabaseError(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    const QString result = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return result;
}

QString TPgConnection::encryptedPassword(const QString& role, const QString& password) const
{
    // A null verifier means libpq could not compute it, for example when out of memory.
    char* verifier =
        PQencryptPasswordConn(m_conn, password.toUtf8().constData(), role.toUtf8().constData(), "scram-sha-256");
    if (!verifier)
        throw EDatabaseError(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    const QString result = QString::fromUtf8(verifier);
    PQfreemem(verifier);
    return result;
}

int PgPing(const TPgParams& params)
{
    Keywords k(params);
    return static_cast<int>(PQpingParams(k.keys.data(), k.values.data(), 0));
}

#pragma once
#include "common/database/PgParams.h"

#include <QStringList>

#include <memory>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

struct TPgResultFree {
    void operator()(PGresult* result) const;
};
using TPgResult = std::unique_ptr<PGresult, TPgResultFree>;

// A direct libpq connection, for what Qt SQL cannot do well: COPY, scripts of
// many statements, and pings. Closed when it goes out of scope. Like every
// connection of the programs it runs with standard_conforming_strings on,
// whatever the server, database or role sets: a backslash in a quoted text
// is a plain character.
class TPgConnection {
public:
    explicit TPgConnection(const TPgParams& params); // throws EDatabaseError
    ~TPgConnection();
    TPgConnection(const TPgConnection&) = delete;
    TPgConnection& operator=(const TPgConnection&) = delete;

    PGconn* handle() const { return m_conn; }

    // Runs a script of one or more statements (simple query protocol).
    // Throws EDatabaseError with the server's message and SQLSTATE.
    void execScript(const QString& sql);
    // Runs one statement with bound text parameters; returns the first
    // column of the first row, or a null string.
    QString queryValue(const QString& sql, const QStringList& params = {});
    // Runs one statement (simple query protocol) and hands over its result
    // for reading with libpq. Throws EDatabaseError like execScript().
    TPgResult execResult(const QString& sql);
    // Runs exactly one statement (extended protocol, no parameters): a text
    // of several statements is refused by the server before any of it runs.
    // For statements the programs did not write themselves.
    TPgResult execOne(const QString& sql);
    // COPY table (columns) FROM STDIN in text format; rows are tab-separated
    // lines already escaped with copyEscape().
    void copyIn(const QString& copyStatement, const QByteArray& data);
    static QByteArray copyEscape(const QString& value, bool isNull);

    // For the few statements that take no parameters (CREATE ROLE,
    // CREATE DATABASE): a name or a text quoted by libpq for this server.
    QString quotedIdentifier(const QString& name) const;
    QString quotedLiteral(const QString& text) const;
    // The SCRAM verifier of a role's password, computed here, so the
    // password itself never reaches the server or its log.
    QString encryptedPassword(const QString& role, const QString& password) const;

private:
    PGconn* m_conn = nullptr;
};

// 0 when the server answers (ready to accept connections), otherwise the
// libpq ping code (1 rejecting, 2 no response, 3 bad parameters).
int PgPing(const TPgParams& params);

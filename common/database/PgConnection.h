#pragma once
#include "common/database/PgParams.h"

#include <QStringList>

typedef struct pg_conn PGconn;

// A direct libpq connection, for what Qt SQL cannot do well: COPY, scripts of
// many statements, and pings. Closed when it goes out of scope.
class TPgConnection {
public:
    explicit TPgConnection(const TPgParams& params);  // throws EDatabaseError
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
    // COPY table (columns) FROM STDIN in text format; rows are tab-separated
    // lines already escaped with copyEscape().
    void copyIn(const QString& copyStatement, const QByteArray& data);
    static QByteArray copyEscape(const QString& value, bool isNull);

private:
    PGconn* m_conn = nullptr;
};

// 0 when the server answers (ready to accept connections), otherwise the
// libpq ping code (1 rejecting, 2 no response, 3 bad parameters).
int PgPing(const TPgParams& params);

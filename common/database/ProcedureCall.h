#pragma once
// Calling a stored procedure with CALL on a Qt SQL connection. Qt's
// PostgreSQL driver prepares statements with SQL PREPARE, which does not
// accept CALL, so the call goes through the connection's own libpq session
// with bound text parameters: it runs inside whatever transaction the Qt
// connection has open.

#include <QSqlDatabase>
#include <QStringList>

typedef struct pg_conn PGconn;

// Runs "CALL name($1, ...)" with the arguments as text parameters (a null
// QString is SQL NULL). The name is checked with CheckedIdentifier. Throws
// EDatabaseError with the server's message and SQLSTATE.
void CallProcedure(const QSqlDatabase& db, const QString& name, const QStringList& args = {});

// The libpq session behind an open Qt PostgreSQL connection, for what Qt SQL
// cannot do (CALL, COPY); whatever runs on it joins the connection's
// transaction. Throws EDatabaseError for a closed or non-PostgreSQL one.
PGconn* PgHandle(const QSqlDatabase& db);

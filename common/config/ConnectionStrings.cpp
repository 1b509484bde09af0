/*
 * Builds the configuration's connection texts: an OLE DB form for the SQL Server provider, an ODBC
 * form for any other provider, and a space-separated control string for the local database.
 * ConnectionStringFor picks between the first two by the provider text and passes the effective
 * server, so a stand-alone installation names LOCALHOST whatever ServerName says. Values are
 * joined in as they are, with no quoting or escaping.
 */
#include "common/config/ConnectionStrings.h"

bool IsSqlServerProvider(const QString& provider) { return provider == QLatin1String(kSqlServerProvider); }

QString SqlServerConnectionString(const QString& provider, const QString& password, const QString& login,
                                  const QString& database, const QString& server)
{
    // The server name is written twice, as Data Source and as Workstation ID; every other key
    // after the catalog has a fixed value.
    return QStringLiteral("Provider=") + provider + QStringLiteral(";Password=") + password
        + QStringLiteral(";Persist Security Info=True;") + QStringLiteral(";User ID=") + login
        + QStringLiteral(";Initial Catalog=") + database + QStringLiteral(";Data Source=") + server
        + QStringLiteral(";Use Procedure for Prepare=1") + QStringLiteral(";Auto Translate=True")
        + QStringLiteral(";Packet Size=4096") + QStringLiteral(";Workstation ID=") + server
        + QStringLiteral(";Use Encryption for Data=False")
        + QStringLiteral(";Tag with column collation when possible=False");
}

QString OdbcConnectionString(const QString& provider, const QString& driver, const QString& password,
                             const QString& login, const QString& database, const QString& server, const QString& port)
{
    // Provider, driver, password, login, database, server and port land under Provider, DRIVER,
    // PWD, UID, DATABASE, SERVER and PORT, in that order of the text.
    return QStringLiteral("Provider=") + provider + QStringLiteral(";DRIVER=") + driver
        + QStringLiteral(";Extended Properties=''") + QStringLiteral(";PWD=") + password
        + QStringLiteral(";Persist Security Info=True") + QStringLiteral(";UID=") + login
        + QStringLiteral(";MaxVarcharSize=8000 ") + QStringLiteral(";DATABASE=") + database + QStringLiteral(";SERVER=")
        + server + QStringLiteral(";PORT= ") + port;
}

QString ConnectionStringFor(const TDatabaseConfig& c)
{
    const QString server = c.effectiveServer();
    // Only the exact text "SQLOLEDB.1" selects the SQL Server form; "sqloledb.1" or any other
    // provider gets the ODBC form.
    if (IsSqlServerProvider(c.provider))
        return SqlServerConnectionString(c.provider, c.logPassword, c.logId, c.database, server);
    return OdbcConnectionString(c.provider, c.driver, c.logPassword, c.logId, c.database, server, c.port);
}

QString ControlString(const QString& login, const QString& password, const QString& port, const QString& server,
                      const QString& database)
{
    // With login "sa", port "54321", server "LOCALHOST" and database "RLDB" this gives "user=sa
    // password=… port=54321 host=LOCALHOST dbname=RLDB".
    return QStringLiteral("user=") + login + QStringLiteral(" password=") + password + QStringLiteral(" port=") + port
        + QStringLiteral(" host=") + server + QStringLiteral(" dbname=") + database;
}

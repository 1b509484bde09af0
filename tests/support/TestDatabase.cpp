#include "tests/support/TestDatabase.h"

#include "common/database/PgConnection.h"
#include "common/database/QtConnection.h"
#include "common/errors/VarnelError.h"

#include <QFile>
#include <QUuid>

namespace {

QHash<QString, QString> readEnvFile()
{
    QHash<QString, QString> values;
    const QString path = qEnvironmentVariable("VARNEL_TEST_PGENV");
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw EConfigError(QStringLiteral("The test PostgreSQL cluster is not running (VARNEL_TEST_PGENV=%1); "
                                          "run the tests through ctest, which starts it.")
                               .arg(path));
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)).trimmed());
    }
    return values;
}

} // namespace

TPgParams TTestDatabase::clusterParams()
{
    const auto env = readEnvFile();
    TPgParams p;
    p.host = env.value(QStringLiteral("VARNEL_TEST_PGHOST"));
    p.port = env.value(QStringLiteral("VARNEL_TEST_PGPORT")).toInt();
    p.user = env.value(QStringLiteral("VARNEL_TEST_PGUSER"));
    p.database = QStringLiteral("postgres");
    return p;
}

TTestDatabase::TTestDatabase(const QString& connectionName) : m_connectionName(connectionName)
{
    const auto env = readEnvFile();
    const TPgParams cluster = clusterParams();
    const QString name = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(20);
    {
        TPgConnection admin(cluster);
        admin.execScript(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                             .arg(name, env.value(QStringLiteral("VARNEL_TEST_TEMPLATE"))));
    }
    m_params = cluster.withDatabase(name);
    OpenQtConnection(m_connectionName, m_params);
}

QSqlDatabase TTestDatabase::db() const { return QSqlDatabase::database(m_connectionName, false); }

QSqlDatabase TTestDatabase::openAnother(const QString& connectionName)
{
    m_extraConnections << connectionName;
    return OpenQtConnection(connectionName, m_params);
}

TTestDatabase::~TTestDatabase()
{
    for (const QString& c : m_extraConnections)
        CloseQtConnection(c);
    CloseQtConnection(m_connectionName);
    try {
        TPgConnection admin(m_params.withDatabase(QStringLiteral("postgres")));
        admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_params.database));
    } catch (const EVarnelError&) {
        // The cluster is torn down after the run anyway.
    }
}

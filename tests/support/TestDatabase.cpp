#include "tests/support/TestDatabase.h"

#include "common/database/NetworkRoles.h"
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

// The login role the clerk's connections use: the system user's, as the
// set-up made it (he sees every organization's rows, so the fixtures of any
// organization tree are his, but works under the groups' grants and the
// row rules like every user).
QString clerkRole(const TPgParams& owner)
{
    TPgConnection conn(owner);
    const QString role =
        conn.queryValue(QStringLiteral("SELECT r.rolename FROM public.sys_login_role r JOIN public.sys_operate o "
                                       "ON o.userid = r.userid WHERE o.issystem = 1 ORDER BY o.userid LIMIT 1"));
    if (role.isEmpty())
        throw EConfigError(QStringLiteral("The network template of the test cluster has no login role of the "
                                          "system user."));
    return role;
}

// The clerk's session is his own login role: no superuser, not the owner,
// not exempt from the row rules.
void checkClerkSession(const TPgParams& params, const QString& owner)
{
    TPgConnection conn(params);
    const QString state = conn.queryValue(QStringLiteral("SELECT (r.rolsuper OR r.rolbypassrls OR current_user = $1 "
                                                         "OR pg_has_role(current_user, $1, 'MEMBER'))::text "
                                                         "FROM pg_roles r WHERE r.rolname = current_user"),
                                          {owner});
    if (state != QLatin1String("false"))
        throw EConfigError(
            QStringLiteral("The clerk's connection of the tests is not a plain login role (%1).").arg(params.user));
}

} // namespace

bool TTestDatabase::asClerk() { return qEnvironmentVariable("VARNEL_TEST_AS_CLERK") == QLatin1String("1"); }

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
    m_params = cluster.withDatabase(name);
    m_ownerParams = m_params;
    if (!asClerk()) {
        TPgConnection admin(cluster);
        admin.execScript(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                             .arg(name, env.value(QStringLiteral("VARNEL_TEST_TEMPLATE"))));
    } else {
        const QString owner = env.value(QStringLiteral("VARNEL_TEST_NET_OWNER"));
        {
            TPgConnection admin(cluster);
            admin.execScript(
                QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 OWNER %3")
                    .arg(name, env.value(QStringLiteral("VARNEL_TEST_NET_TEMPLATE")), admin.quotedIdentifier(owner)));
            // What the set-up grants on the database itself (not copied with
            // the template). The grants touch the cluster-wide roles every
            // copy shares, and two at once fail with "tuple concurrently
            // updated": tests running side by side take turns (the lock goes
            // with this session).
            admin.execScript(QStringLiteral("SELECT pg_advisory_lock(20261214)"));
            PrepareNetworkRoles(admin, name, NetworkRolesOf(owner));
        }
        // Through the cluster's socket, which trusts its callers: the role
        // is what counts here, not its password.
        m_ownerParams.user = owner;
        m_params.user = clerkRole(m_ownerParams);
        checkClerkSession(m_params, owner);
    }
    OpenQtConnection(m_connectionName, m_params);
}

QSqlDatabase TTestDatabase::db() const { return QSqlDatabase::database(m_connectionName, false); }

QSqlDatabase TTestDatabase::openAnother(const QString& connectionName)
{
    m_extraConnections << connectionName;
    return OpenQtConnection(connectionName, m_params);
}

QSqlDatabase TTestDatabase::ownerDb()
{
    const QString name = m_connectionName + QStringLiteral("_owner");
    if (!m_extraConnections.contains(name)) {
        m_extraConnections << name;
        OpenQtConnection(name, m_ownerParams);
    }
    return QSqlDatabase::database(name, false);
}

TTestDatabase::~TTestDatabase()
{
    for (const QString& c : m_extraConnections)
        CloseQtConnection(c);
    CloseQtConnection(m_connectionName);
    try {
        TPgConnection admin(clusterParams());
        admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_params.database));
    } catch (const EVarnelError&) {
        // The cluster is torn down after the run anyway.
    }
}

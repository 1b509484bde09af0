/*
 * Makes a network installation database on the test cluster through the same server set-up an
 * organization runs, and keeps the set-up's result for its owner account and password.
 * clientSettings turns that result into a client's login. The destructor drops the database, every
 * other database that account owns, and then the account.
 */
#include "tests/support/TestServerDatabase.h"

#include "common/database/PgConnection.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QUuid>

TTestServerDatabase::TTestServerDatabase(const QString& prefix) : m_cluster(TTestDatabase::clusterParams())
{
    // The Id128 form is 32 hex digits with no braces or dashes; keeping 12 gives names such as
    // "net_" followed by 12 hex digits, distinct for each test.
    const QString name = prefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
    TServerSetupRequest request;
    request.Admin = m_cluster;
    request.Database = name;
    // The destructor drops the role named in m_made.Owner, the one the set-up reports.
    request.Owner = name;
    m_made = SetUpServerDatabase(request);
    m_database = name;
}

TTestServerDatabase::~TTestServerDatabase()
{
    try {
        TPgConnection admin(m_cluster);
        admin.execScript(
            QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(admin.quotedIdentifier(m_database)));
        // And the databases a restore kept beside it.
        const QString kept = admin.queryValue(
            QStringLiteral("SELECT coalesce(string_agg(quote_ident(datname), ','), '') FROM pg_database "
                           "WHERE datdba = (SELECT oid FROM pg_roles WHERE rolname = $1)"),
            {m_made.Owner});
        // string_agg gives NULL when no rows match, so coalesce turns that into empty text and
        // SkipEmptyParts into no drops; the names already come quoted by quote_ident.
        for (const QString& name : kept.split(QLatin1Char(','), Qt::SkipEmptyParts))
            admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        // The role goes last because PostgreSQL refuses to drop a role that still owns databases.
        admin.execScript(QStringLiteral("DROP ROLE IF EXISTS %1").arg(admin.quotedIdentifier(m_made.Owner)));
    } catch (const EVarnelError&) {
        // The cluster is torn down after the run anyway.
    }
}

// The login is the set-up's non-superuser owner account, not the cluster administrator in
// m_cluster.
TNetworkSettings TTestServerDatabase::clientSettings(TVersionType kind) const
{
    TNetworkSettings s;
    s.ServerName = m_cluster.host;
    s.Port = m_cluster.port;
    s.Database = m_database;
    s.LogId = m_made.Owner;
    s.LogPassword = m_made.OwnerPassword;
    s.Kind = kind;
    return s;
}

#pragma once
// A network installation's database on the test cluster, made the way an
// organization makes one (the server set-up: its own non-superuser account
// with a generated password), under names of its own. Dropped with its
// account by the destructor.

#include "common/config/NetworkSettings.h"
#include "common/database/PgParams.h"
#include "common/database/ServerSetup.h"

class TTestServerDatabase {
public:
    explicit TTestServerDatabase(const QString& prefix = QStringLiteral("net_"));
    ~TTestServerDatabase();
    TTestServerDatabase(const TTestServerDatabase&) = delete;
    TTestServerDatabase& operator=(const TTestServerDatabase&) = delete;

    const TPgParams& cluster() const { return m_cluster; }
    const QString& database() const { return m_database; }
    // The clients' account and its password.
    const QString& owner() const { return m_made.Owner; }
    const QString& ownerPassword() const { return m_made.OwnerPassword; }
    // The settings a client of it writes.
    TNetworkSettings clientSettings(TVersionType kind = TVersionType::vtNetWorkClient) const;
    // The administrator on the database (to seed it, or to look).
    TPgParams adminParams() const { return m_cluster.withDatabase(m_database); }

private:
    TPgParams m_cluster;
    QString m_database;
    TServerSetupResult m_made;
};

#pragma once
// A fresh database for one test, copied from the template that the test
// cluster made from the schema files. Dropped again by the destructor.
//
// With VARNEL_TEST_AS_CLERK=1 in the environment the test runs as a network
// clerk: the database is a copy of the cluster's network installation (made
// by the server set-up, with its groups, rights and row rules), and the
// test's connections log in as the system user's own login role, which is
// neither the server's superuser nor the tables' owner. What the test seeds
// beyond a user's rights goes through ownerDb().

#include "common/database/PgParams.h"

#include <QSqlDatabase>
#include <QString>

class TTestDatabase {
public:
    // Creates the database and opens a Qt connection of the given name on it.
    explicit TTestDatabase(const QString& connectionName = QStringLiteral("ADOConParty"));
    ~TTestDatabase();
    TTestDatabase(const TTestDatabase&) = delete;
    TTestDatabase& operator=(const TTestDatabase&) = delete;

    QSqlDatabase db() const;
    // Where and as whom the test's connections log in.
    const TPgParams& params() const { return m_params; }
    const QString& connectionName() const { return m_connectionName; }
    // Opens a further Qt connection to the same database (closed with it).
    QSqlDatabase openAnother(const QString& connectionName);

    // A connection as the owner of the tables (the cluster's superuser when
    // not running as a clerk), for seeding what a clerk may not write: users,
    // rights, the function tree. The code under test never uses it.
    QSqlDatabase ownerDb();
    const TPgParams& ownerParams() const { return m_ownerParams; }

    // Whether the tests run as a network clerk (VARNEL_TEST_AS_CLERK=1).
    static bool asClerk();

    // The cluster itself (database "postgres"); throws when the test
    // cluster is not running, with the reason.
    static TPgParams clusterParams();

private:
    TPgParams m_params;
    TPgParams m_ownerParams;
    QString m_connectionName;
    QStringList m_extraConnections;
};

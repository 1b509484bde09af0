#pragma once
// A fresh database for one test, copied from the template that the test
// cluster made from the schema files. Dropped again by the destructor.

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
    const TPgParams& params() const { return m_params; }
    const QString& connectionName() const { return m_connectionName; }
    // Opens a further Qt connection to the same database (closed with it).
    QSqlDatabase openAnother(const QString& connectionName);

    // The cluster itself (database "postgres"); throws when the test
    // cluster is not running, with the reason.
    static TPgParams clusterParams();

private:
    TPgParams m_params;
    QString m_connectionName;
    QStringList m_extraConnections;
};

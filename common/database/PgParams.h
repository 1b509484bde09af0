#pragma once
#include <QString>

struct TDatabaseConfig;

// Where and as whom to connect to PostgreSQL. Built from statistics.ini by
// fromConfig(); the tests build it from their throwaway cluster.
struct TPgParams {
    QString host; // name, address, or a socket folder starting with "/"
    int port = 5432;
    QString database;
    QString user;
    QString password;
    // Opened read-only: every transaction of the session is read-only
    // (default_transaction_read_only, given when connecting). Honoured by
    // TPgConnection.
    bool readOnly = false;
    // When set, the session's search_path, fixed at login by the connection
    // options: a session that must not resolve names in schemas others can
    // write gives "pg_catalog" or "public" here.
    QString searchPath;

    // Refuses an SQL Server provider and a port that is not a number
    // (EConfigError, with the reason).
    static TPgParams fromConfig(const TDatabaseConfig& config);

    TPgParams withDatabase(const QString& name) const
    {
        TPgParams p = *this;
        p.database = name;
        return p;
    }
};

#pragma once
#include "common/config/DatabaseConfig.h"

// The two textual connection-string forms that installations have always
// written (kept for the settings windows and files that show them), and the
// control string of the local database. The live connection is built from
// the same keys by TPgParams (common/database).

inline constexpr const char* kSqlServerProvider = "SQLOLEDB.1";

// True for the exact provider text "SQLOLEDB.1" (case matters).
bool IsSqlServerProvider(const QString& provider);

QString SqlServerConnectionString(const QString& provider, const QString& password, const QString& login,
                                  const QString& database, const QString& server);
QString OdbcConnectionString(const QString& provider, const QString& driver, const QString& password,
                             const QString& login, const QString& database, const QString& server, const QString& port);
// The form chosen by the provider, server as TDatabaseConfig::effectiveServer().
QString ConnectionStringFor(const TDatabaseConfig& config);
QString ControlString(const QString& login, const QString& password, const QString& port, const QString& server,
                      const QString& database);

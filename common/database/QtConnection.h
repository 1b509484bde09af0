#pragma once
#include "common/database/PgParams.h"

#include <QSqlDatabase>

// The server options every connection of the programs starts with: the SQL
// the programs build quotes texts by doubling quotes only, which is sound only
// while a backslash is a plain character.
inline constexpr const char* kConnectionOptions = "-c standard_conforming_strings=on";

// Opens (or re-opens) the named Qt SQL connection over the PostgreSQL driver,
// with kConnectionOptions. Throws EDatabaseError when the server cannot be
// reached or refuses.
QSqlDatabase OpenQtConnection(const QString& connectionName, const TPgParams& params);
// Where and as whom an open Qt connection is connected, for a second
// connection of the same session (a list's reader).
TPgParams PgParamsOf(const QSqlDatabase& db);
// Closes and removes the named connection; nothing when it does not exist.
void CloseQtConnection(const QString& connectionName);

#pragma once
#include "common/database/PgParams.h"

#include <QSqlDatabase>

// Opens (or re-opens) the named Qt SQL connection over the PostgreSQL driver.
// Throws EDatabaseError when the server cannot be reached or refuses.
QSqlDatabase OpenQtConnection(const QString& connectionName, const TPgParams& params);
// Closes and removes the named connection; nothing when it does not exist.
void CloseQtConnection(const QString& connectionName);

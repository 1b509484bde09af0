#pragma once
// Idle libpq connections kept for the next reader of the same database. A
// new server connection costs a server process and cold catalog caches on
// the server, which is more than the first screen of a list costs; lists
// open and close all day, so their connections are kept warm and reused.
// At most a few are kept per database and login.

#include "common/database/PgConnection.h"

#include <memory>

namespace PgConnectionPool {

// An idle connection for these parameters, or a new one. Throws
// EDatabaseError when a new one cannot be made.
std::unique_ptr<TPgConnection> Take(const TPgParams& params);

// Gives a connection back: a transaction still open is rolled back (closing
// its cursors); a connection that is busy, broken or one too many is closed.
void Give(const TPgParams& params, std::unique_ptr<TPgConnection> conn);

// Closes every idle connection (for tests and before the server is stopped).
void Clear();

int IdleCount();

} // namespace PgConnectionPool

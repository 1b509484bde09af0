#pragma once
// The local PostgreSQL cluster of a stand-alone installation, kept below the
// installation folder ("pgsql/data"). When the program runs as root the
// server runs as an unprivileged service user (PostgreSQL refuses root).

#include <QString>

#include <functional>

struct TDatabaseConfig;

namespace LocalServer {

QString DataDir(); // ProgramDir() + "pgsql/data"
QString LogFile(); // ProgramDir() + "pgsql/server.log"
bool Exists(); // the data folder exists

// The folder of initdb and pg_ctl: $VARNEL_PG_BINDIR, otherwise the newest
// /usr/lib/postgresql/<n>/bin. Empty when none is installed.
QString FindBinDir();

// The account the server runs as when the program runs as root:
// $VARNEL_PG_SERVICE_USER, otherwise "postgres".
QString ServiceUser();

// Starts the server without waiting (pg_ctl start); returns pg_ctl's exit
// code, -1 when it could not be run. The caller pings until it answers.
int Startup(const QString& binDir, const QString& dataDir, int port);
// Stops the server and waits (fast shutdown). Returns pg_ctl's exit code.
int Shutdown(const QString& binDir, const QString& dataDir);

// The cluster's superuser. The programs never work as it: they use the
// LogId role, which owns the database and is no superuser.
QString SuperUser();

// Creates the cluster, its database, schema and standard data for a
// stand-alone installation, then stops the server again. Builds in a scratch
// folder that replaces DataDir() only when everything succeeded, so a failure
// leaves nothing behind. Throws EConfigError with a message a user can act on
// (folder not writable, PostgreSQL missing, port in use, ...).
//
// The superuser gets a random password, and so does the LogId role when the
// configuration holds the built-in password (or none); config.logPassword is
// updated and both are written to statistics.ini, scrambled. The cluster
// accepts only password logins (scram-sha-256) on the loopback interface.
// Below "pgsql" no symbolic link is ever followed: as root, the service
// account owns the cluster's folder but cannot make root touch other files.
void Create(TDatabaseConfig& config, const std::function<void(const QString&, int)>& progress = {});

} // namespace LocalServer

// The start-up of the local database: ping once; when it does not
// answer, start the server, wait 500 ms, then ping up to 81 more times, 500 ms
// apart, advancing the gauge by 10, 9, ... 2 and then 1 per attempt. Returns
// the last ping result (0 = answering). Kept free of real waits so the
// schedule can be checked.
struct TLocalStartHooks {
    std::function<int()> ping;
    std::function<void()> startup;
    std::function<void(int)> sleepMs;
    std::function<void(int)> gaugeAdd;
};
int RunLocalDatabaseStart(const TLocalStartHooks& hooks);

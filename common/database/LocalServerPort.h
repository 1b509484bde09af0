#pragma once
// Which port the local server of a stand-alone installation listens on, and
// whether the installation's own server already runs. Several installations
// can live on one machine (one per account, a test beside a real one): a
// port the program chose for itself may move to a free one; a port the user
// set in statistics.ini is kept, and refused with a message when taken.

#include <QString>

struct TDatabaseConfig;

namespace LocalServer {

// The written default port of a local installation.
inline constexpr int kDefaultPort = 54321;

// Whether something listens on the loopback port.
bool PortInUse(int port);
// The first port from `first` on (the next hundred) that nobody listens
// on; 0 when all are taken.
int FreePortFrom(int first);

// Whether the user set PORT in the settings file: it is there and the
// program did not write it for itself (section LocalDatabase, PortChosen).
bool PortChosenByUser(const QString& iniPath);
// Writes the port the program chose into the settings file, marked as its
// own choice.
void WriteChosenPort(const QString& iniPath, int port);

// The port on which the installation's own server runs now, from its lock
// file in the data folder; 0 when it does not run.
int RunningPort(const QString& dataDir);

// Before the installation's server is started. Returns the port it runs
// on or is to be started on, and updates config.port (and the settings file)
// when the program moved it. A lock file left by a server that no longer
// runs (a killed server, a restarted machine) is removed, so it cannot block
// the start. Throws EConfigError when the port the user set is taken.
int PrepareStart(TDatabaseConfig& config, const QString& iniPath);

// "端口 N 已被其他程序占用，……": a port the user set is taken.
QString PortTakenMessage(int port);

} // namespace LocalServer

/*
 * Chooses the local server's port and tells whether the installation's own server already runs,
 * from the server's lock file in the data folder and from probes of the loopback interface.
 * PrepareStart ties the parts together. A running server of this data folder keeps its own port. A
 * lock left by a dead server is removed. Then the configured port is probed and, when it is taken
 * and not the user's, moved to the next free one. WriteChosenPort records that port with the
 * PortChosen mark, which PortChosenByUser reads back on later starts.
 */
#include "common/database/LocalServerPort.h"

#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/database/LocalServer.h"
#include "common/errors/VarnelError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Key in the LocalDatabase section; the value "1" marks PORT as written by the program, not by the
// user.
const QString kPortChosenKey = QStringLiteral("PortChosen");

struct TServerLock {
    qint64 pid = 0;
    int port = 0;
};

// The server's lock file: its process id on the first line, its port on
// the fourth.
TServerLock readServerLock(const QString& dataDir)
{
    QFile file(dataDir + QStringLiteral("/postmaster.pid"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the first 4096 bytes are read. A missing line reads as empty and converts to 0, so a
    // missing, unreadable or short file gives pid 0 and port 0.
    const QList<QByteArray> lines = file.read(4096).split('\n');
    TServerLock lock;
    lock.pid = lines.value(0).trimmed().toLongLong();
    lock.port = lines.value(3).trimmed().toInt();
    return lock;
}

// Whether the process is a server of this data folder: a server works in
// its data folder. A process id reused by another program after a restart
// works elsewhere (or cannot be looked at, being another account's).
bool isServerOf(qint64 pid, const QString& dataDir)
{
    // Signal 0 only tests that the process exists. EPERM means it exists under another account, so
    // the test goes on to the working-folder check instead of giving up.
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
    // An unreadable /proc entry gives an empty target, which counts as not this server. Both sides
    // are made canonical, so a path through a link still matches.
    const QString cwd = QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
    return !cwd.isEmpty() && QFileInfo(cwd).canonicalFilePath() == QFileInfo(dataDir).canonicalFilePath();
}

void removeStaleLock(const QString& dataDir)
{
    // The folder is opened without following a link, and the file is removed relative to it, so
    // only the lock file inside the data folder itself can go.
    const int folder = ::open(QFile::encodeName(dataDir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    ::unlinkat(folder, "postmaster.pid", 0);
    ::close(folder);
}

} // namespace

namespace LocalServer {

bool PortInUse(int port)
{
    QTcpServer probe;
    // Any failure to listen, whatever its cause, counts as the port being taken.
    if (!probe.listen(QHostAddress::LocalHost, quint16(port)))
        return true;
    probe.close();
    return false;
}

int FreePortFrom(int first)
{
    // Example: first 54322 tries 54322 through 54421. Near the top of the range, first 65500 stops
    // after 65535, so fewer than a hundred ports are tried.
    for (int port = first; port < first + 100 && port <= 65535; ++port)
        if (!PortInUse(port))
            return port;
    return 0;
}

bool PortChosenByUser(const QString& iniPath)
{
    const TIniFile ini(iniPath);
    if (!ini.hasKey(QLatin1String(kDatabaseSection), QStringLiteral("PORT")))
        return false;
    // PORT present without PortChosen=1 is the user's port; a missing PORT is never the user's.
    return ini.readString(QLatin1String(kLocalDatabaseSection), kPortChosenKey, QString()) != QLatin1String("1");
}

void WriteChosenPort(const QString& iniPath, int port)
{
    TIniFile ini(iniPath);
    ini.writeString(QLatin1String(kDatabaseSection), QStringLiteral("PORT"), QString::number(port));
    ini.writeString(QLatin1String(kLocalDatabaseSection), kPortChosenKey, QStringLiteral("1"));
}

int RunningPort(const QString& dataDir)
{
    const TServerLock lock = readServerLock(dataDir);
    return isServerOf(lock.pid, dataDir) ? lock.port : 0;
}

int PrepareStart(TDatabaseConfig& config, const QString& iniPath)
{
    const QString dataDir = DataDir();
    const TServerLock lock = readServerLock(dataDir);
    if (isServerOf(lock.pid, dataDir)) {
        // The running server's port wins. For example, lock port 54322 with config 54321 sets
        // config.port to "54322". Only the in-memory config changes; the file is left as it is.
        if (lock.port > 0 && lock.port != config.portNumber())
            config.port = QString::number(lock.port);
        return config.portNumber();
    }
    // A nonzero pid here belongs to a lock whose server is gone, since a live one returned above.
    if (lock.pid != 0)
        removeStaleLock(dataDir);
    const int port = config.portNumber();
    if (port == 0)
        throw EConfigError(QStringLiteral("statistics.ini 中的端口号“%1”不是有效的端口号。").arg(config.port));
    if (!PortInUse(port))
        return port;
    if (PortChosenByUser(iniPath))
        throw EConfigError(PortTakenMessage(port));
    const int free = FreePortFrom(port + 1);
    if (free == 0)
        throw EConfigError(PortTakenMessage(port));
    WriteChosenPort(iniPath, free);
    config.port = QString::number(free);
    return free;
}

QString PortTakenMessage(int port)
{
    return QStringLiteral("端口 %1 已被其他程序占用，无法启动本地数据库。请在 statistics.ini 中修改 PORT。").arg(port);
}

} // namespace LocalServer

#include "common/database/LocalServer.h"

#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/config/ProgramDir.h"
#include "common/config/Scrambler.h"
#include "common/database/LocalServerPort.h"
#include "common/database/PgConnection.h"
#include "common/database/PgParams.h"
#include "common/database/SchemaInstaller.h"
#include "common/errors/VarnelError.h"
#include "common/security/PasswordHash.h"
#include "common/system/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

struct ServiceAccount {
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

ServiceAccount serviceAccount()
{
    ServiceAccount a;
    if (geteuid() != 0)
        return a;
    const QByteArray name = LocalServer::ServiceUser().toLocal8Bit();
    const passwd* pw = getpwnam(name.constData());
    if (!pw)
        throw EConfigError(QStringLiteral("以 root 身份运行时，本地数据库须以普通用户运行，但系统中没有用户“%1”。")
                               .arg(LocalServer::ServiceUser()));
    a.switchUser = true;
    a.uid = pw->pw_uid;
    a.gid = pw->pw_gid;
    return a;
}

struct ToolResult {
    int exitCode = -1;
    QString output;
};

// Runs a PostgreSQL tool with an argument list, as the service account when
// the program is root.
ToolResult runTool(const QString& program, const QStringList& args)
{
    const ServiceAccount account = serviceAccount();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (account.switchUser) {
        p.setChildProcessModifier([account]() {
            if (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0)
                _exit(126);
        });
    }
    // The tools must not pick up a caller's connection settings.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* var : {"PGHOST", "PGPORT", "PGDATA", "PGUSER", "PGPASSWORD", "PGDATABASE"})
        env.remove(QLatin1String(var));
    p.setProcessEnvironment(env);
    p.start(program, args);
    ToolResult r;
    if (!p.waitForStarted(-1))
        return r;
    p.waitForFinished(-1);
    r.output = QString::fromLocal8Bit(p.readAll()).trimmed();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// A folder or file descriptor, closed when it goes out of scope.
class TFd {
public:
    explicit TFd(int fd = -1) : m_fd(fd) { }
    ~TFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    TFd(TFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Opens a folder below at; a symbolic link there is refused, not followed.
TFd openFolderAt(int at, const char* name)
{
    return TFd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Removes name below the folder at and, for a folder, everything in it.
// Nothing is followed: a symbolic link is removed itself, whatever it names.
bool removeTreeAt(int at, const char* name)
{
    if (::unlinkat(at, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    TFd folder = openFolderAt(at, name);
    if (!folder.valid())
        return false;
    DIR* dir = ::fdopendir(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
    if (!dir)
        return false;
    bool ok = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            ok = removeTreeAt(folder.get(), entry->d_name) && ok;
    }
    ::closedir(dir);
    return ::unlinkat(at, name, AT_REMOVEDIR) == 0 && ok;
}

// Creates a file below the folder at, replacing whatever had the name,
// private from the start (0600, never a link followed), and hands it to the
// service account when the program is root. Returns the open file.
TFd createPrivateFileAt(int at, const char* name, const ServiceAccount& account, const QString& shownPath)
{
    if (!removeTreeAt(at, name))
        throw EConfigError(QStringLiteral("无法替换文件 %1：%2").arg(shownPath, systemError()));
    TFd file(::openat(at, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!file.valid() || (account.switchUser && ::fchown(file.get(), account.uid, account.gid) != 0))
        throw EConfigError(QStringLiteral("无法创建文件 %1：%2").arg(shownPath, systemError()));
    return file;
}

bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Whether the account may pass through the folder.
bool canPass(const struct stat& st, const ServiceAccount& account)
{
    return (st.st_uid == account.uid && (st.st_mode & S_IXUSR)) || (st.st_gid == account.gid && (st.st_mode & S_IXGRP))
        || (st.st_mode & S_IXOTH);
}

// Whether the service account can pass through every folder above path.
bool serviceAccountCanReach(const QString& path)
{
    const ServiceAccount account = serviceAccount();
    if (!account.switchUser)
        return true;
    QDir dir(QFileInfo(path).absolutePath());
    while (true) {
        struct stat st { };
        if (::stat(QFile::encodeName(dir.absolutePath()).constData(), &st) != 0)
            return false;
        if (!canPass(st, account))
            return false;
        if (dir.isRoot())
            return true;
        dir.cdUp();
    }
}

// The installation folder is private (0700). As root, the service account
// must pass through it to reach the cluster: a folder of root's own gets the
// service account's group, allowed to pass but not to read or write.
void letServiceAccountPass(int folder, const ServiceAccount& account, const QString& shownPath)
{
    if (!account.switchUser)
        return;
    struct stat st { };
    if (::fstat(folder, &st) != 0 || st.st_uid != 0 || canPass(st, account))
        return;
    if (::fchown(folder, uid_t(-1), account.gid) != 0 || ::fchmod(folder, (st.st_mode & 07777) | S_IXGRP) != 0)
        throw EConfigError(QStringLiteral("无法让数据库服务用户进入文件夹 %1：%2").arg(shownPath, systemError()));
}

// The "pgsql" folder below the installation folder: a real folder that only
// this program's user writes. As root, the service account may pass through
// it (group, no write); an installation made before had given it to the
// service account, which is taken back.
TFd preparePgsqlFolder(int home, const ServiceAccount& account, const QString& shownPath)
{
    if (::mkdirat(home, "pgsql", S_IRWXU) != 0 && errno != EEXIST)
        throw EConfigError(QStringLiteral("安装文件夹 %1 不可写，无法创建本地数据库。").arg(ProgramDir()));
    TFd pgsql = openFolderAt(home, "pgsql");
    struct stat st { };
    if (!pgsql.valid() || ::fstat(pgsql.get(), &st) != 0)
        throw EConfigError(QStringLiteral("%1 不是文件夹（符号链接不被接受），无法创建本地数据库。").arg(shownPath));
    if (account.switchUser) {
        if (::fchown(pgsql.get(), 0, account.gid) != 0 || ::fchmod(pgsql.get(), S_IRWXU | S_IXGRP) != 0)
            throw EConfigError(QStringLiteral("无法设置文件夹 %1：%2").arg(shownPath, systemError()));
    } else if (st.st_uid != ::geteuid() || ::fchmod(pgsql.get(), S_IRWXU) != 0) {
        throw EConfigError(QStringLiteral("安装文件夹 %1 不可写，无法创建本地数据库。").arg(ProgramDir()));
    }
    return pgsql;
}

// The end of the server's log, for the message when it did not start.
QString logTail(int pgsql)
{
    TFd log(::openat(pgsql, "server.log", O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st { };
    if (!log.valid() || ::fstat(log.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return QString();
    const off_t from = st.st_size > 800 ? st.st_size - 800 : 0;
    QByteArray tail(800, '\0');
    const ssize_t n = ::pread(log.get(), tail.data(), size_t(tail.size()), from);
    return n > 0 ? QString::fromUtf8(tail.left(n)) : QString();
}

// The server settings, appended as root to a file in a folder the service
// account owns: opened without following a link, and only a plain file of
// one name.
void writeServerSettings(int scratch, int port, const QString& shownPath)
{
    TFd conf(::openat(scratch, "postgresql.auto.conf", O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    struct stat st { };
    if (!conf.valid() || ::fstat(conf.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
        throw EConfigError(QStringLiteral("无法写入数据库设置 %1。").arg(shownPath));
    // Only the loopback interface; no socket file, so nothing outside the
    // installation folder is needed.
    if (!writeAll(conf.get(),
                  QStringLiteral("port = %1\nlisten_addresses = 'localhost'\nunix_socket_directories = ''\n")
                      .arg(port)
                      .toUtf8()))
        throw EConfigError(QStringLiteral("无法写入数据库设置 %1。").arg(shownPath));
}

} // namespace

namespace LocalServer {

QString DataDir() { return ProgramPath(QStringLiteral("pgsql/data")); }
QString LogFile() { return ProgramPath(QStringLiteral("pgsql/server.log")); }
bool Exists() { return QFileInfo(DataDir()).isDir(); }

QString FindBinDir()
{
    const QString configured = qEnvironmentVariable("VARNEL_PG_BINDIR");
    if (!configured.isEmpty())
        return QFileInfo::exists(configured + QStringLiteral("/pg_ctl")) ? configured : QString();
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versions) {
        const QString bin = root.absoluteFilePath(v + QStringLiteral("/bin"));
        if (QFileInfo::exists(bin + QStringLiteral("/pg_ctl")) && QFileInfo::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return QString();
}

QString ServiceUser()
{
    const QString configured = qEnvironmentVariable("VARNEL_PG_SERVICE_USER");
    return configured.isEmpty() ? QStringLiteral("postgres") : configured;
}

int Startup(const QString& binDir, const QString& dataDir, int port)
{
    const QString logFile = QFileInfo(dataDir).absolutePath() + QStringLiteral("/server.log");
    return runTool(binDir + QStringLiteral("/pg_ctl"),
                   {QStringLiteral("start"), QStringLiteral("-D"), dataDir, QStringLiteral("-l"), logFile,
                    QStringLiteral("-W"), QStringLiteral("-o"), QStringLiteral("-p %1").arg(port)})
        .exitCode;
}

int Shutdown(const QString& binDir, const QString& dataDir)
{
    return runTool(binDir + QStringLiteral("/pg_ctl"),
                   {QStringLiteral("stop"), QStringLiteral("-D"), dataDir, QStringLiteral("-m"), QStringLiteral("fast"),
                    QStringLiteral("-w")})
        .exitCode;
}

QString SuperUser() { return QStringLiteral("postgres"); }

void Create(TDatabaseConfig& config, const std::function<void(const QString&, int)>& progress)
{
    auto report = [&](const QString& text, int percent) {
        if (progress)
            progress(text, percent);
    };
    const QString binDir = FindBinDir();
    if (binDir.isEmpty())
        throw EConfigError(
            QStringLiteral("未找到 PostgreSQL 数据库程序（initdb、pg_ctl），无法创建本地数据库。请先运行 "
                           "scripts/setup.sh 安装所需软件。"));
    int port = config.portNumber();
    if (port == 0)
        throw EConfigError(QStringLiteral("statistics.ini 中的端口号“%1”不是有效的端口号。").arg(config.port));
    // A port the user set is his; otherwise the installation takes the
    // default or, when another installation has it, the next free one.
    const bool portIsTheUsers = PortChosenByUser(StatisticsIniPath());
    if (config.logId.isEmpty() || config.logId == SuperUser())
        throw EConfigError(
            QStringLiteral("statistics.ini 中的 LogId“%1”不能用作本地数据库的用户名。").arg(config.logId));

    const ServiceAccount account = serviceAccount();
    const QString home = QDir::cleanPath(ProgramDir());
    const QString pgsqlDir = ProgramPath(QStringLiteral("pgsql"));
    const QString scratch = pgsqlDir + QStringLiteral("/data.creating");
    const QString pwPath = pgsqlDir + QStringLiteral("/.pwfile");
    TFd homeFd(MakePrivatePath(home) ? ::open(QFile::encodeName(home).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                     : -1);
    if (!homeFd.valid() || ::faccessat(homeFd.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        throw EConfigError(QStringLiteral("安装文件夹 %1 不可写，无法创建本地数据库。").arg(ProgramDir()));
    letServiceAccountPass(homeFd.get(), account, home);
    TFd pgsql = preparePgsqlFolder(homeFd.get(), account, pgsqlDir);
    if (!serviceAccountCanReach(pgsqlDir + QStringLiteral("/data")))
        throw EConfigError(
            QStringLiteral(
                "数据库服务用户“%1”无法进入安装文件夹 %2。请用环境变量 VARNEL_HOME 指定一个该用户可进入的文件夹。")
                .arg(ServiceUser(), ProgramDir()));
    if (PortInUse(port)) {
        const int free = portIsTheUsers ? 0 : FreePortFrom(port + 1);
        if (free == 0)
            throw EConfigError(PortTakenMessage(port));
        port = free;
    }
    if (!portIsTheUsers) {
        WriteChosenPort(StatisticsIniPath(), port);
        config.port = QString::number(port);
    }

    // Nobody's built-in password opens the new cluster: the superuser gets a
    // random one, and so does the programs' own role unless the settings
    // name one of their own. Both are written before the cluster exists, so
    // no cluster is ever left that nobody can open.
    const QString superPassword = RandomPassword();
    if (config.logPassword.isEmpty() || config.logPassword == UnscrambleText(DefaultLogPasswordText()))
        config.logPassword = RandomPassword();
    {
        TIniFile ini(StatisticsIniPath());
        ini.writeString(QLatin1String(kDatabaseSection), QStringLiteral("LogPassword"),
                        ScrambleText(config.logPassword));
        ini.writeString(QLatin1String(kLocalDatabaseSection), QStringLiteral("SuperUser"), SuperUser());
        ini.writeString(QLatin1String(kLocalDatabaseSection), QStringLiteral("SuperPassword"),
                        ScrambleText(superPassword));
    }

    bool started = false;
    auto cleanUp = [&]() {
        if (started)
            Shutdown(binDir, scratch);
        removeTreeAt(pgsql.get(), ".pwfile");
        removeTreeAt(pgsql.get(), "data.creating");
    };

    try {
        report(QStringLiteral("正在创建本地数据库..."), 10);
        if (!removeTreeAt(pgsql.get(), "data.creating") || ::mkdirat(pgsql.get(), "data.creating", S_IRWXU) != 0)
            throw EConfigError(QStringLiteral("无法创建文件夹 %1：%2").arg(scratch, systemError()));
        {
            TFd folder = openFolderAt(pgsql.get(), "data.creating");
            if (!folder.valid() || (account.switchUser && ::fchown(folder.get(), account.uid, account.gid) != 0))
                throw EConfigError(QStringLiteral("无法将文件夹 %1 交给数据库服务用户。").arg(scratch));
        }
        // pg_ctl appends the server's output here as the service account.
        createPrivateFileAt(pgsql.get(), "server.log", account, LogFile());
        {
            TFd pwFile = createPrivateFileAt(pgsql.get(), ".pwfile", account, pwPath);
            if (!writeAll(pwFile.get(), superPassword.toUtf8() + '\n'))
                throw EConfigError(QStringLiteral("无法写入文件 %1：%2").arg(pwPath, systemError()));
        }
        const ToolResult init = runTool(binDir + QStringLiteral("/initdb"),
                                        {QStringLiteral("-D"), scratch, QStringLiteral("-U"), SuperUser(),
                                         QStringLiteral("--pwfile=") + pwPath, QStringLiteral("-E"),
                                         QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                                         QStringLiteral("--lc-collate=C"), QStringLiteral("--auth=scram-sha-256")});
        removeTreeAt(pgsql.get(), ".pwfile");
        if (init.exitCode != 0)
            throw EConfigError(QStringLiteral("本地数据库初始化失败：%1").arg(init.output));
        {
            TFd folder = openFolderAt(pgsql.get(), "data.creating");
            writeServerSettings(folder.get(), port, scratch + QStringLiteral("/postgresql.auto.conf"));
        }

        report(QStringLiteral("数据库正在启动..."), 30);
        started = true;
        Startup(binDir, scratch, port);
        TPgParams owner = TPgParams::fromConfig(config);
        owner.host = QStringLiteral("localhost");
        TPgParams super = owner.withDatabase(QStringLiteral("postgres"));
        super.user = SuperUser();
        super.password = superPassword;
        int r = 1;
        for (int attempt = 0; attempt < 120 && r != 0; ++attempt) {
            r = PgPing(super);
            if (r != 0)
                QThread::msleep(250);
        }
        if (r != 0)
            throw EConfigError(QStringLiteral("本地数据库未能启动。%1").arg(logTail(pgsql.get())));

        // The programs work as a role of their own that owns the database
        // and is no superuser.
        report(QStringLiteral("正在创建数据库..."), 40);
        {
            TPgConnection admin(super);
            TSchemaInstaller::createOwnerRole(admin, config.logId, config.logPassword);
        }
        TSchemaInstaller::createDatabase(super, config.database, config.logId);
        TPgConnection conn(owner);
        TSchemaInstaller::apply(conn, [&](int done, int total, const QString&) {
            report(QStringLiteral("正在建立数据库结构和标准数据..."), 40 + 55 * done / qMax(total, 1));
        });
    } catch (const EVarnelError& e) {
        cleanUp();
        if (dynamic_cast<const EConfigError*>(&e))
            throw;
        throw EConfigError(QStringLiteral("本地数据库创建失败：%1").arg(e.message()));
    }

    Shutdown(binDir, scratch);
    started = false;
    if (::renameat(pgsql.get(), "data.creating", pgsql.get(), "data") != 0) {
        cleanUp();
        throw EConfigError(QStringLiteral("无法完成本地数据库文件夹 %1。").arg(DataDir()));
    }
    report(QStringLiteral("本地数据库已创建"), 100);
}

} // namespace LocalServer

int RunLocalDatabaseStart(const TLocalStartHooks& hooks)
{
    int r = hooks.ping();
    hooks.gaugeAdd(5);
    if (r == 0)
        return r;
    hooks.startup();
    hooks.sleepMs(500);
    int step = 10;
    for (int attempt = 0; attempt < 81; ++attempt) {
        hooks.gaugeAdd(step);
        r = hooks.ping();
        if (step >= 2)
            --step;
        if (r == 0)
            break;
        hooks.sleepMs(500);
    }
    return r;
}

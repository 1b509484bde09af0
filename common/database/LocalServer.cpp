#include "common/database/LocalServer.h"

#include "common/config/DatabaseConfig.h"
#include "common/config/ProgramDir.h"
#include "common/database/PgConnection.h"
#include "common/database/PgParams.h"
#include "common/database/SchemaInstaller.h"
#include "common/errors/VarnelError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

void giveToServiceAccount(const QString& path)
{
    const ServiceAccount account = serviceAccount();
    if (account.switchUser && ::chown(QFile::encodeName(path).constData(), account.uid, account.gid) != 0)
        throw EConfigError(QStringLiteral("无法将文件夹 %1 交给数据库服务用户。").arg(path));
}

// Whether the service account can pass through every folder above path.
bool serviceAccountCanReach(const QString& path)
{
    const ServiceAccount account = serviceAccount();
    if (!account.switchUser)
        return true;
    QDir dir(QFileInfo(path).absolutePath());
    while (true) {
        struct stat st {};
        if (::stat(QFile::encodeName(dir.absolutePath()).constData(), &st) != 0)
            return false;
        const bool ok = (st.st_uid == account.uid && (st.st_mode & S_IXUSR))
            || (st.st_gid == account.gid && (st.st_mode & S_IXGRP)) || (st.st_mode & S_IXOTH);
        if (!ok)
            return false;
        if (dir.isRoot())
            return true;
        dir.cdUp();
    }
}

bool portInUse(int port)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, quint16(port)))
        return true;
    probe.close();
    return false;
}

void writeServerSettings(const QString& dataDir, int port)
{
    QFile conf(dataDir + QStringLiteral("/postgresql.auto.conf"));
    if (!conf.open(QIODevice::Append))
        throw EConfigError(QStringLiteral("无法写入数据库设置 %1。").arg(conf.fileName()));
    // Only the loopback interface; no socket file, so nothing outside the
    // installation folder is needed.
    conf.write(QStringLiteral("port = %1\nlisten_addresses = 'localhost'\nunix_socket_directories = ''\n")
                   .arg(port)
                   .toUtf8());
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
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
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

void Create(const TDatabaseConfig& config, const std::function<void(const QString&, int)>& progress)
{
    auto report = [&](const QString& text, int percent) {
        if (progress)
            progress(text, percent);
    };
    const QString binDir = FindBinDir();
    if (binDir.isEmpty())
        throw EConfigError(QStringLiteral("未找到 PostgreSQL 数据库程序（initdb、pg_ctl），无法创建本地数据库。请先运行 scripts/setup.sh 安装所需软件。"));
    const int port = config.portNumber();
    if (port == 0)
        throw EConfigError(QStringLiteral("statistics.ini 中的端口号“%1”不是有效的端口号。").arg(config.port));

    const QString pgsqlDir = ProgramPath(QStringLiteral("pgsql"));
    if (!QDir().mkpath(pgsqlDir) || !QFileInfo(pgsqlDir).isWritable())
        throw EConfigError(QStringLiteral("安装文件夹 %1 不可写，无法创建本地数据库。").arg(ProgramDir()));
    if (!serviceAccountCanReach(pgsqlDir))
        throw EConfigError(QStringLiteral("数据库服务用户“%1”无法进入安装文件夹 %2。请用环境变量 VARNEL_HOME 指定一个该用户可进入的文件夹。")
                               .arg(ServiceUser(), ProgramDir()));
    if (portInUse(port))
        throw EConfigError(QStringLiteral("端口 %1 已被其他程序占用，无法启动本地数据库。请在 statistics.ini 中修改 PORT。").arg(port));
    giveToServiceAccount(pgsqlDir);

    const QString scratch = pgsqlDir + QStringLiteral("/data.creating");
    QDir(scratch).removeRecursively();
    bool started = false;
    auto cleanUp = [&]() {
        if (started)
            Shutdown(binDir, scratch);
        QDir(scratch).removeRecursively();
    };

    try {
        report(QStringLiteral("正在创建本地数据库..."), 10);
        QFile pwFile(pgsqlDir + QStringLiteral("/.pwfile"));
        if (!pwFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EConfigError(QStringLiteral("安装文件夹 %1 不可写，无法创建本地数据库。").arg(ProgramDir()));
        pwFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        pwFile.write(config.logPassword.toUtf8() + '\n');
        pwFile.close();
        giveToServiceAccount(pwFile.fileName());
        const ToolResult init = runTool(binDir + QStringLiteral("/initdb"),
                                        {QStringLiteral("-D"), scratch, QStringLiteral("-U"), config.logId,
                                         QStringLiteral("--pwfile=") + pwFile.fileName(), QStringLiteral("-E"),
                                         QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                                         QStringLiteral("--lc-collate=C"), QStringLiteral("--auth=scram-sha-256")});
        pwFile.remove();
        if (init.exitCode != 0)
            throw EConfigError(QStringLiteral("本地数据库初始化失败：%1").arg(init.output));
        writeServerSettings(scratch, port);

        report(QStringLiteral("数据库正在启动..."), 30);
        started = true;
        Startup(binDir, scratch, port);
        TPgParams params = TPgParams::fromConfig(config);
        params.host = QStringLiteral("localhost");
        int r = 1;
        for (int attempt = 0; attempt < 120 && r != 0; ++attempt) {
            r = PgPing(params.withDatabase(QStringLiteral("postgres")));
            if (r != 0)
                QThread::msleep(250);
        }
        if (r != 0) {
            QFile log(pgsqlDir + QStringLiteral("/server.log"));
            const QString tail = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(800)) : QString();
            throw EConfigError(QStringLiteral("本地数据库未能启动。%1").arg(tail));
        }

        report(QStringLiteral("正在创建数据库..."), 40);
        TSchemaInstaller::createDatabase(params, config.database);
        TPgConnection conn(params);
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
    if (!QDir().rename(scratch, DataDir())) {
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

/*
 * Starts the client's database layer and keeps its two named Qt connections. The constructor
 * registers itself as the current module and runs the start sequence: it makes sure statistics.ini
 * exists, reads it, creates or starts a local database when one applies, upgrades or checks the
 * database, then opens both connections. An EVarnelError thrown while starting does not leave the
 * constructor; it is kept as the failure texts instead. Connections are found by name through
 * QSqlDatabase, so the module's members and the free ADOConParty() see the same ones. Claim
 * statements run just after connecting and just before disconnecting.
 */
#include "client/shell/DMComPty.h"

#include "client/shell/DailyBackup.h"
#include "client/shell/LocalUpgrade.h"
#include "client/shell/SystemInfo.h"
#include "common/config/ConnectionStrings.h"
#include "common/config/IniFile.h"
#include "common/config/ProgramDir.h"
#include "common/config/Scrambler.h"
#include "common/database/LocalServer.h"
#include "common/database/LocalServerPort.h"
#include "common/database/NetworkRoles.h"
#include "common/database/PgConnection.h"
#include "common/database/QtConnection.h"
#include "common/database/ServerSetup.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QtGlobal>

namespace {
// Set by every constructor. It is cleared only by the destructor of the module it still points at,
// so destroying an older module leaves a newer one registered.
TDMComPty* g_current = nullptr;
// Shown in place of the message of any EDatabaseError that ends the start.
const QString kConnectFailed = QStringLiteral("数据库服务未启动或连接设置错误");
} // namespace

TDMComPty* DMComPty() { return g_current; }

QSqlDatabase ADOConParty()
{
    // The connection is known by its name, whoever opened it (the data
    // module, or a test's own database).
    return QSqlDatabase::database(QLatin1String(TDMComPty::kConParty), false);
}

void EnsureStatisticsIni()
{
    // An existing file is never rewritten, even when keys are missing from it; defaults are
    // written only into a new file.
    if (QFileInfo::exists(StatisticsIniPath()))
        return;
    // The folder must exist before TIniFile writes into it; if it cannot be made, this throws
    // before anything is written.
    if (!QDir().mkpath(ProgramDir()))
        throw EConfigError(QStringLiteral("无法创建安装文件夹 %1。").arg(ProgramDir()));
    TIniFile ini(StatisticsIniPath());
    const TDatabaseConfigDefaults d = TDatabaseConfigDefaults::client();
    const QString s = QLatin1String(kDatabaseSection);
    ini.writeString(s, QStringLiteral("Provider"), d.provider);
    ini.writeString(s, QStringLiteral("DRIVER"), d.driver);
    ini.writeString(s, QStringLiteral("ServerName"), d.serverName);
    ini.writeString(s, QStringLiteral("Database"), d.database);
    ini.writeString(s, QStringLiteral("LogId"), d.logId);
    ini.writeString(s, QStringLiteral("LogPassword"), d.logPasswordScrambled);
    // No PORT: the local database takes the default port, or the next free
    // one when another installation of this machine has it, and writes it.
    ini.writeString(s, QStringLiteral("UserName"), d.userName);
    ini.writeString(s, QStringLiteral("VersionType"), d.versionTypeScrambled);
    ini.writeString(s, QStringLiteral("Fetch"), QStringLiteral("5000"));
    ini.writeString(s, QStringLiteral("InitRecordCount"), QStringLiteral("1000"));
    ini.writeString(s, QStringLiteral("ChangeDegree"), QStringLiteral("10"));
}

// g_current is set before start() runs, so DMComPty() already returns this module during the start
// sequence.
TDMComPty::TDMComPty(const TStartProgress& progress)
{
    g_current = this;
    try {
        start(progress);
    } catch (const EVarnelError& e) {
        m_failure = e.message();
        // dynamic_cast also matches descendants of EDatabaseError, so all of them get the plain
        // connection message. m_failure always keeps the exception's own text.
        const bool plainConnectFailure = dynamic_cast<const EDatabaseError*>(&e) != nullptr;
        m_failureMessage = plainConnectFailure ? kConnectFailed : e.message();
    }
}

TDMComPty::~TDMComPty()
{
    // Only connected modules release the user's claim. The destructor swallows this step's
    // EVarnelError so destruction never throws.
    try {
        if (connected())
            beforeDisconnect();
    } catch (const EVarnelError&) {
        // The claim is released again by the next start's after-connect step.
    }
    // Both connections are closed even when the release failed.
    CloseQtConnection(QLatin1String(kTrans));
    CloseQtConnection(QLatin1String(kConParty));
    if (g_current == this)
        g_current = nullptr;
}

void TDMComPty::start(const TStartProgress& progress)
{
    const auto info = [&](const QString& text) {
        if (progress.info)
            progress.info(text);
    };
    const auto add = [&](int step) {
        if (progress.add)
            progress.add(step);
    };
    const auto set = [&](int value) {
        if (progress.set)
            progress.set(value);
    };
    EnsureStatisticsIni();
    m_config = ReadDatabaseConfig(StatisticsIniPath());
    SystemInfo().applyConfig(m_config);
    // Only a network installation whose key reads exactly "1" counts; "true" or an empty value
    // gives false.
    m_userLogins = IsNetworkInstallation(m_config.versionType())
        && TIniFile(StatisticsIniPath())
                .readString(QLatin1String(kDatabaseSection), QLatin1String(kUserLoginsKey), QString())
            == QLatin1String("1");
    if (holdsOwnerPassword()) {
        // Said once a run, in the log; the login window shows it too.
        static bool said = false;
        if (!said)
            qWarning("%s", qUtf8Printable(sharedAccountNotice()));
        said = true;
    }
    add(5);

    // A local database is created only on a stand-alone installation that has none yet. Creation
    // reports each step as one unit of the gauge.
    if (SystemInfo().isSingle() && !LocalServer::Exists()) {
        info(QStringLiteral("首次启动，正在创建本地数据库..."));
        LocalServer::Create(m_config, [&](const QString& text, int) {
            info(text);
            add(1);
        });
    }
    // The server name is compared case-insensitively, so "localhost" also matches. Any
    // installation with a local server and a local server name gets its database started, not only
    // stand-alone ones.
    if (LocalServer::Exists() && m_config.effectiveServer().toUpper() == QLatin1String("LOCALHOST"))
        startLocalDatabase(progress);

    if (SystemInfo().isSingle()) {
        // The installation's own database follows the programs.
        UpgradeLocalDatabase(m_config, DailyBackup::Folder(), info);
    } else if (awaitsUserLogin()) {
        // The users log in as their own roles: the login connects.
        m_serverAnswers = PgPing(TPgParams::fromConfig(m_config)) == 0;
        if (!m_serverAnswers)
            throw EDatabaseError(QStringLiteral("数据库服务器没有应答。"), QStringLiteral("08001"));
        set(148);
        return;
    } else {
        // A server database of another version is refused before the login.
        CheckServerDatabase(TPgParams::fromConfig(m_config));
    }
    set(145);
    // Reached only by stand-alone installations and shared-account network ones, after their
    // upgrade or version check.
    connectBoth();
    set(148);
    QThread::msleep(100);
}

void TDMComPty::startLocalDatabase(const TStartProgress& progress)
{
    if (progress.info)
        progress.info(QStringLiteral("数据库正在启动..."));
    // The port the installation's server runs on, or a free one for it.
    LocalServer::PrepareStart(m_config, StatisticsIniPath());
    const TPgParams params = TPgParams::fromConfig(m_config);
    const QString binDir = LocalServer::FindBinDir();
    TLocalStartHooks hooks;
    // The hooks capture params, binDir and progress by reference, so they are valid only while
    // this call runs.
    hooks.ping = [&]() { return PgPing(params); };
    hooks.startup = [&]() {
        // When no server binaries are found, startup does nothing and only the pings run.
        if (!binDir.isEmpty())
            LocalServer::Startup(binDir, LocalServer::DataDir(), params.port);
    };
    hooks.sleepMs = [](int ms) { QThread::msleep(ulong(ms)); };
    hooks.gaugeAdd = [&](int step) {
        if (progress.add)
            progress.add(step);
    };
    RunLocalDatabaseStart(hooks);
}

void TDMComPty::connectBoth() { connectBoth(TPgParams::fromConfig(m_config)); }

void TDMComPty::connectBoth(const TPgParams& params)
{
    // Closing first lets a second call, such as connectAsUser after the start, replace the
    // existing connections.
    CloseQtConnection(QLatin1String(kConParty));
    CloseQtConnection(QLatin1String(kTrans));
    OpenQtConnection(QLatin1String(kConParty), params);
    // The after-connect step runs on ADOConParty before ADOTrans is opened; if it throws, ADOTrans
    // stays closed and connected() still reports the open ADOConParty.
    afterConnect();
    OpenQtConnection(QLatin1String(kTrans), params);
}

bool TDMComPty::awaitsUserLogin() const { return m_userLogins; }

bool TDMComPty::holdsOwnerPassword() const
{
    // Needs all three: a network installation, no per-user logins, and a non-empty owner password
    // in the settings.
    return IsNetworkInstallation(m_config.versionType()) && !m_userLogins && !m_config.logPassword.isEmpty();
}

QString TDMComPty::sharedAccountNotice() const
{
    // The first arg call fills both %1 places with the owner role and %2 with the server. The next
    // two calls fill the port and the database.
    return QStringLiteral(
               "本机的 statistics.ini 保存着数据库所有者账户“%1”的密码（共用账户方式），能读取它的人可以读写全部数据。"
               "请让管理员运行 Varnel --configure-network --server %2 --port %3 --database %4 --user %1 "
               "重新设置本机，此后每个用户以自己的数据库账户登录。")
        .arg(m_config.logId, m_config.serverName)
        .arg(m_config.portNumber())
        .arg(m_config.database);
}

// In user-login mode, a server that answered the start's ping is enough, even with nothing
// connected yet.
bool TDMComPty::ready() const { return connected() || (awaitsUserLogin() && m_serverAnswers); }

void TDMComPty::connectAsUser(const QString& userLog, const QString& password, bool* wrongLogin)
{
    // Reset first so a failure for any other reason never leaves it true from an earlier call.
    if (wrongLogin)
        *wrongLogin = false;
    TPgParams params = TPgParams::fromConfig(m_config);
    // The settings name the installation's owner role, whose name the
    // users' login roles are derived from; its password they do not hold.
    params.user = LoginRoleFor(NetworkRolesOf(m_config.logId).LoginPrefix, userLog);
    params.password = password;
    try {
        // The version check is done with the user's own role and password, so it also checks the
        // login.
        CheckServerDatabase(params);
    } catch (const EDatabaseError&) {
        // The server answers, so it refused the role or its password.
        if (wrongLogin && PgPing(params) == 0)
            *wrongLogin = true;
        throw;
    }
    connectBoth(params);
}

// The name is checked first, so no connection is requested under a name that was never added.
bool TDMComPty::connected() const { return QSqlDatabase::contains(QLatin1String(kConParty)) && ADOConParty().isOpen(); }

QSqlDatabase TDMComPty::ADOConParty() const { return QSqlDatabase::database(QLatin1String(kConParty), false); }
QSqlDatabase TDMComPty::ADOTrans() const { return QSqlDatabase::database(QLatin1String(kTrans), false); }

QString TDMComPty::connectionString() const { return ConnectionStringFor(m_config); }

namespace {
bool hasUserTable(const QSqlDatabase& db)
{
    // to_regclass yields NULL for a missing table instead of failing, so a database without the
    // user table gives false.
    return QueryValue(db, QStringLiteral("SELECT to_regclass('sys_operate') IS NOT NULL")).toBool();
}
} // namespace

void ReleaseStaleClaim(const QSqlDatabase& db)
{
    // Frees only rows whose SYS_PID equals what SYS_BACKEND_PID() returns on this connection.
    if (hasUserTable(db))
        ExecSql(db, QStringLiteral("UPDATE SYS_OPERATE SET SYS_PID = '' WHERE SYS_PID = SYS_BACKEND_PID() "));
}

void ReleaseUserClaim(const QSqlDatabase& db, const QString& userLog)
{
    // The login name is bound as a parameter. The user's rows get '0' and an empty login address,
    // unlike the stale release, which writes ''.
    if (hasUserTable(db))
        ExecSql(db, QStringLiteral(" UPDATE SYS_OPERATE SET SYS_PID = '0',loginip =''  WHERE USERLOG = ?"), {userLog});
}

void TDMComPty::afterConnect()
{
    // Stand-alone installations run no claim statements.
    if (!SystemInfo().isSingle())
        ReleaseStaleClaim(ADOConParty());
}

void TDMComPty::beforeDisconnect()
{
    // Nothing is released while no user is logged in.
    if (!SystemInfo().isSingle() && !SystemInfo().CurrentUser.isEmpty())
        ReleaseUserClaim(ADOConParty(), SystemInfo().CurrentUser.UserLog);
}

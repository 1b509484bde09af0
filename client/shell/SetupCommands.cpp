/*
 * Parses and runs the command-line setup commands. --init-server prepares a database server and
 * hands over the passwords it generates, --configure-network writes a client's network settings,
 * and --stand-alone makes a new local installation. Other modules can register further commands
 * through AddSetupCommand. RunSetupCommand dispatches: a registered command named in the arguments
 * takes precedence; otherwise the built-in options are parsed and checked together before one
 * handler runs. All output, prompts and environment reads go through a TSetupIo, which
 * ConsoleSetupIo builds for the real console. The built-in paths return 0 on success, 1 when an
 * operation fails and 2 for bad arguments.
 */
#include "client/shell/SetupCommands.h"

#include "client/shell/ClientSettingsFile.h"
#include "client/shell/DMComPty.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/config/NetworkSettings.h"
#include "common/config/ProgramDir.h"
#include "common/database/PgConnection.h"
#include "common/database/ServerSetup.h"
#include "common/delivery/SigningKey.h"
#include "common/errors/VarnelError.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace {

const QString kInitServer = QStringLiteral("init-server");
const QString kConfigureNetwork = QStringLiteral("configure-network");
const QString kStandAlone = QStringLiteral("stand-alone");

// Each use builds every built-in option afresh. SetupFlags and SetupValueOptions each make one
// just to read option names, so a new option must go into addTo and into one of those two lists.
struct TOptions {
    QCommandLineOption initServer{kInitServer, QStringLiteral("Create or upgrade the database on a server.")};
    QCommandLineOption configureNetwork{kConfigureNetwork,
                                        QStringLiteral("Make this installation a client of a server.")};
    QCommandLineOption standAlone{kStandAlone, QStringLiteral("Make a new installation a stand-alone one.")};
    QCommandLineOption server{QStringLiteral("server"), QStringLiteral("Database server address."),
                              QStringLiteral("host")};
    // The last argument is the default that parser.value returns when the option is absent. port,
    // database, admin and kind have one; server, owner, client-address, user and the two file
    // options do not.
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("Database server port (5432)."),
                            QStringLiteral("port"), QStringLiteral("5432")};
    QCommandLineOption database{QStringLiteral("database"), QStringLiteral("Database name (RLDB)."),
                                QStringLiteral("name"), QStringLiteral("RLDB")};
    QCommandLineOption admin{QStringLiteral("admin"), QStringLiteral("Administrator account (postgres)."),
                             QStringLiteral("account"), QStringLiteral("postgres")};
    QCommandLineOption owner{QStringLiteral("owner"), QStringLiteral("Account the clients work as (varnel)."),
                             QStringLiteral("role")};
    QCommandLineOption clientAddress{QStringLiteral("client-address"),
                                     QStringLiteral("Server address as the clients reach it (--server)."),
                                     QStringLiteral("host")};
    QCommandLineOption newPassword{QStringLiteral("new-password"),
                                   QStringLiteral("Give the clients' account a new generated password.")};
    QCommandLineOption user{QStringLiteral("user"), QStringLiteral("Account the client works as."),
                            QStringLiteral("role")};
    QCommandLineOption kind{QStringLiteral("kind"), QStringLiteral("Installation kind (vtNetWorkClient)."),
                            QStringLiteral("kind"), QStringLiteral("vtNetWorkClient")};
    QCommandLineOption settingsFile{QStringLiteral("settings-file"),
                                    QStringLiteral("The clients' settings file (written by --init-server, read by "
                                                   "--configure-network)."),
                                    QStringLiteral("file")};
    QCommandLineOption loginsFile{QStringLiteral("logins-file"),
                                  QStringLiteral("A new file (readable by this account only) that --init-server "
                                                 "writes the users' first passwords to."),
                                  QStringLiteral("file")};
    QCommandLineOption overwrite{QStringLiteral("overwrite"),
                                 QStringLiteral("Let --init-server replace an existing settings or logins file.")};
    QCommandLineOption userLogins{
        QStringLiteral("user-logins"),
        QStringLiteral("Each user logs in to the server as his own role; --user names the "
                       "installation's owner role, whose password the client does not hold (the default).")};
    QCommandLineOption sharedAccount{
        QStringLiteral("shared-account"),
        QStringLiteral("The older, weaker form: the client holds the password of the owner role named by --user "
                       "and every user works as that role.")};

    void addTo(QCommandLineParser& parser) const
    {
        parser.addOptions({initServer, configureNetwork, standAlone, server, port, database, admin, owner,
                           clientAddress, newPassword, user, kind, settingsFile, loginsFile, overwrite, userLogins,
                           sharedAccount});
    }
};

// A function-local static, so the list is constructed on first use whatever the initialisation
// order.
QList<TAddedSetupCommand>& addedCommands()
{
    static QList<TAddedSetupCommand> commands;
    return commands;
}

// Built-in usage first, then one line per registered command.
QString usage() { return QStringLiteral("用法：\n") + SetupUsage() + QLatin1Char('\n') + AddedSetupUsage(); }

// The added command the arguments ask for, none when they ask for none.
const TAddedSetupCommand* addedCommandIn(const QStringList& args)
{
    for (const TAddedSetupCommand& c : addedCommands()) {
        // Only the exact argument "--" plus Name matches, so a form such as --name=value is not
        // recognised; the first registered match wins.
        if (args.contains(QStringLiteral("--") + c.Name))
            return &c;
    }
    return nullptr;
}

} // namespace

// Registration order decides which command wins when the arguments name more than one.
void AddSetupCommand(const TAddedSetupCommand& command) { addedCommands() << command; }

QString SetupUsage()
{
    return QStringLiteral(

        "  Varnel --init-server --server 主机 [--port 端口] [--admin 管理员账户] [--database 数据库]\n"
        "         [--owner 客户端账户] [--client-address 客户端访问的服务器地址] [--new-password]\n"
        "         [--settings-file 客户端设置文件] [--logins-file 初始密码文件] [--overwrite]\n"
        "  Varnel --stand-alone\n"
        "  Varnel --configure-network --settings-file 客户端设置文件 [--shared-account]\n"
        "  Varnel --configure-network --server 主机 [--port 端口] [--database 数据库] --user 所有者账户\n"
        "         [--kind vtNetWorkClient|vtNetWorkServer|vtArea] [--shared-account]\n"
        "--configure-network 默认让每个用户以自己的数据库账户登录，本机设置中不保存任何密码；\n"
        "--shared-account 是较弱的旧方式：本机保存所有者账户的密码（取自设置文件、VARNEL_DB_PASSWORD 或终端），\n"
        "所有用户都以该账户工作，能读取本机设置的人可以读写全部数据。\n"
        "--init-server 把客户端设置（含新生成的密码）写入 --settings-file 指定的新文件（仅本账户可读；\n"
        "已有该文件时须加 --overwrite），标准输出是终端时还显示一次密码；输出被重定向时不输出密码。\n"
        "管理员密码取自环境变量 VARNEL_ADMIN_PASSWORD，客户端账户的密码取自设置文件或 VARNEL_DB_PASSWORD；\n"
        "都没有时在终端上询问。\n"
        "新得到自己数据库账户的用户的初始密码写入 --logins-file 指定的新文件（仅本账户可读），或只在终端上显示；\n"
        "两者都没有时不建立这些账户，未作任何改动。");
}

QString AddedSetupUsage()
{
    QString text;
    for (const TAddedSetupCommand& c : addedCommands())
        text += c.Usage + QLatin1Char('\n');
    return text;
}

QStringList SetupFlags()
{
    const TOptions o;
    QStringList names;
    // Only the built-in options that take no value, followed by each registered command's name and
    // its Flags.
    for (const QCommandLineOption* option : {&o.initServer, &o.configureNetwork, &o.standAlone, &o.newPassword,
                                             &o.overwrite, &o.userLogins, &o.sharedAccount})
        names << option->names();
    for (const TAddedSetupCommand& c : addedCommands())
        names << c.Name << c.Flags;
    return names;
}

QStringList SetupValueOptions()
{
    const TOptions o;
    QStringList names;
    for (const QCommandLineOption* option : {&o.server, &o.port, &o.database, &o.admin, &o.owner, &o.clientAddress,
                                             &o.user, &o.kind, &o.settingsFile, &o.loginsFile})
        names << option->names();
    for (const TAddedSetupCommand& c : addedCommands())
        names << c.ValueOptions;
    // Registered commands may list names that are already here; the duplicates are dropped.
    names.removeDuplicates();
    return names;
}

namespace {

// A password from its environment variable, otherwise asked on the terminal.
QString passwordFrom(const TSetupIo& io, const char* variable, const QString& prompt)
{
    // A non-empty environment value wins. An unset or empty one falls back to the prompt, and with
    // neither an empty password is returned.
    const QString fromEnv = io.Env ? io.Env(variable) : QString();
    if (!fromEnv.isEmpty())
        return fromEnv;
    if (io.AskPassword)
        return io.AskPassword(prompt);
    return QString();
}

int portFrom(const QCommandLineParser& parser, const TOptions& o, const TSetupIo& io)
{
    bool ok = false;
    const int port = parser.value(o.port).toInt(&ok);
    // Zero doubles as the failure signal, since valid ports are 1 to 65535. For example, --port
    // 70000 or --port abc reports the error and returns 0.
    if (!ok || port <= 0 || port > 65535) {
        io.Err(QStringLiteral("端口号“%1”无效。").arg(parser.value(o.port)));
        return 0;
    }
    return port;
}

int initServer(const QCommandLineParser& parser, const TOptions& o, const TSetupIo& io)
{
    const int port = portFrom(parser, o, io);
    if (port == 0)
        return 2;
    // The settings file is claimed first: a password the server generates
    // must have its place before the server is touched. A file that is there
    // already is kept (without --overwrite): a run that changes no password
    // (an upgrade) goes on, one that would generate a password is refused.
    std::optional<TClientSettingsFile> settingsFile;
    const QString settingsPath = parser.value(o.settingsFile);
    // The symlink test also catches a link whose target is missing, which exists() reports as
    // absent; such a path counts as taken.
    const bool settingsFileTaken = parser.isSet(o.settingsFile) && !parser.isSet(o.overwrite)
        && (QFileInfo(settingsPath).exists() || QFileInfo(settingsPath).isSymLink());
    // A taken path is never opened; PasswordRefusal below carries the reason to the server setup
    // instead.
    if (parser.isSet(o.settingsFile) && !settingsFileTaken)
        settingsFile.emplace(settingsPath, parser.isSet(o.overwrite));
    // The users' first passwords go to a file of the administrator's, or
    // onto the terminal; a logins file that is there already is never
    // written over without --overwrite.
    std::optional<TClientSettingsFile> loginsFile;
    if (parser.isSet(o.loginsFile))
        loginsFile.emplace(parser.value(o.loginsFile), parser.isSet(o.overwrite));

    TServerSetupRequest request;
    request.Admin.host = parser.value(o.server);
    request.Admin.port = port;
    request.Admin.user = parser.value(o.admin);
    request.Admin.password =
        passwordFrom(io, kAdminPasswordVariable, QStringLiteral("服务器管理员“%1”的密码：").arg(request.Admin.user));
    request.Database = parser.value(o.database);
    request.Owner = parser.value(o.owner);
    request.NewOwnerPassword = parser.isSet(o.newPassword);
    // A password goes into the settings file or onto the terminal, never
    // into a file that standard output was redirected to.
    request.PasswordCanBeHandedOver = settingsFile.has_value() || (io.OutIsTerminal && !settingsFileTaken);
    // Example: --settings-file names an existing file without --overwrite, on a terminal.
    // settingsFile stays empty and settingsFileTaken is true, so no owner password can be handed
    // over even on the terminal, and the refusal names that file.
    if (settingsFileTaken)
        request.PasswordRefusal = SettingsFileExistsMessage(settingsPath);
    // First user passwords may still go to a terminal when the settings file is taken, since they
    // do not depend on it.
    request.LoginPasswordsCanBeHandedOver = loginsFile.has_value() || io.OutIsTerminal;

    // Progress and error lines from the server setup are passed straight to io.Err.
    const TServerSetupResult result = SetUpServerDatabase(request, io.Err);
    // The three outcomes are: created; nothing applied; or the applied schema files, joined on one
    // line.
    if (result.Created)
        io.Err(QStringLiteral("数据库 %1 已创建，客户端账户为 %2。").arg(request.Database, result.Owner));
    else if (result.Applied.isEmpty())
        io.Err(QStringLiteral("数据库 %1 已是当前版本。").arg(request.Database));
    else
        io.Err(QStringLiteral("数据库 %1 已升级（%2）。")
                   .arg(request.Database, result.Applied.join(QStringLiteral("、"))));
    // Each user now logs in to the server as his own role; the first
    // passwords are handed over once, like the owner's: into the
    // administrator's file or onto the terminal, and are stored nowhere else.
    QStringList lines;
    if (!result.NewLogins.isEmpty()) {
        for (const TNewUserLogin& login : result.NewLogins)
            lines << QStringLiteral("用户“%1”（%2）：数据库账户 %3，初始密码 %4")
                         .arg(login.UserLog, login.UserName, login.Role, login.Password);
        if (loginsFile) {
            // A write failure returns 1 after the users' roles already exist. These passwords are
            // printed nowhere else when a logins file was named, hence the advice to reset them.
            try {
                loginsFile->writeLines(lines);
            } catch (const EVarnelError& e) {
                io.Err(QStringLiteral("用户的数据库账户已建立，但初始密码未能写入：%1\n"
                                      "请在用户管理中为这些用户重新设置密码。")
                           .arg(e.message()));
                return 1;
            }
            io.Err(QStringLiteral("%1 位用户已有自己的数据库账户，初始密码已写入 %2（仅本账户可读）：请分别交给本人，"
                                  "登录后立即修改，然后删除该文件。")
                       .arg(result.NewLogins.size())
                       .arg(loginsFile->path()));
        }
    } else if (loginsFile) {
        io.Err(QStringLiteral("没有用户新得到数据库账户，%1 未写入。").arg(loginsFile->path()));
    }

    TNetworkSettings settings;
    // Clients may reach the server by another address than the one used here; --client-address
    // replaces the host in the client settings only.
    settings.ServerName = parser.isSet(o.clientAddress) ? parser.value(o.clientAddress) : request.Admin.host;
    settings.Port = port;
    settings.Database = request.Database;
    settings.LogId = result.Owner;
    settings.LogPassword = result.OwnerPassword;
    // An empty OwnerPassword is treated as unchanged: the settings file is not written and the
    // LogPassword line is left out below.
    const bool newPassword = !result.OwnerPassword.isEmpty();

    // Writing needs both a claimed settings file and a new password.
    if (settingsFile && newPassword) {
        try {
            settingsFile->write(settings);
        } catch (const EVarnelError& e) {
            // The server is set up; only the hand-over failed.
            io.Err(QStringLiteral("数据库已设置好，但客户端设置文件未能写入：%1\n"
                                  "请排除原因后加 --new-password --overwrite 再运行同一命令。")
                       .arg(e.message()));
            return 1;
        }
        io.Err(QStringLiteral("客户端设置（含账户 %1 的密码）已写入 %2（仅本账户可读）。把它复制到每台客户端，"
                              "在那里运行 Varnel --configure-network --settings-file 该文件，然后删除它。")
                   .arg(result.Owner, settingsFile->path()));
    } else if (parser.isSet(o.settingsFile)) {
        io.Err(QStringLiteral("账户 %1 的密码未改变，%2 未写入、未改动；需要新密码时加 --new-password。")
                   .arg(result.Owner, settingsPath));
    }

    // The section for copying by hand: with the (scrambled) password only on
    // a terminal.
    const bool showPassword = newPassword && io.OutIsTerminal;
    io.Err(QStringLiteral("客户端 statistics.ini 的设置如下（ServerName 请写客户端访问服务器所用的地址）："));
    // The LogPassword= line is dropped unless showPassword holds. Example: a new password with
    // standard output piped leaves it out, and the message after the loop names the settings file
    // instead.
    for (const QString& line : NetworkSettingsLines(settings)) {
        if (!showPassword && line.startsWith(QLatin1String("LogPassword=")))
            continue;
        io.Out(line);
    }
    if (showPassword)
        io.Out(QStringLiteral("账户 %1 的密码（只显示这一次，首次启动的设置窗口或 VARNEL_DB_PASSWORD 用它）：%2")
                   .arg(result.Owner, result.OwnerPassword));
    else if (newPassword)
        io.Err(QStringLiteral("标准输出不是终端，以上未列出 LogPassword；密码只在 %1 中。").arg(settingsPath));
    else
        io.Err(QStringLiteral("账户 %1 的密码未改变，以上未列出 LogPassword；需要新密码时加 --new-password。")
                   .arg(result.Owner));
    // The users' first passwords on the terminal, when they have no file.
    if (!lines.isEmpty() && !loginsFile) {
        io.Out(QStringLiteral("以下用户已有自己的数据库账户，请把初始密码分别交给本人，登录后立即修改"
                              "（密码只显示这一次）："));
        for (const QString& line : lines)
            io.Out(QStringLiteral("  ") + line);
    }
    // The move-over report is only for an existing database; a freshly created one has nothing to
    // move.
    if (!result.Created) {
        for (const QString& line :
             MoveOverReport(result, settings, loginsFile ? loginsFile->path() : QString(), request.NewOwnerPassword))
            io.Err(line);
    }
    return 0;
}

} // namespace

QStringList MoveOverReport(const TServerSetupResult& result, const TNetworkSettings& clients, const QString& loginsPath,
                           bool ownerPasswordChanged)
{
    // Without a move-over, the result is one line when no user got a new login and an empty list
    // otherwise.
    if (!result.MovedOver) {
        if (result.NewLogins.isEmpty())
            return {QStringLiteral("本安装的用户已各自以自己的数据库账户登录，无需迁移。")};
        return {};
    }
    // A move-over always yields seven lines; only the last one depends on ownerPasswordChanged.
    QStringList report;
    report << QStringLiteral("迁移报告：本网络安装原为共用账户方式（所有客户端都以账户 %1 工作），"
                             "现已改为每个用户以自己的数据库账户登录。")
                  .arg(result.Owner);
    report << QStringLiteral("  已建立：用户组 %1、管理员组 %2、账户管理角色 %3；按用户的功能权限授权，"
                             "各机构和人员信息集按用户所在机构启用了行级安全规则，日志对普通用户只可追加。")
                  .arg(result.Roles.Clerks, result.Roles.Admins, result.Roles.Manager);
    // An empty loginsPath means the first passwords went to the terminal. initServer passes an
    // empty path exactly when no logins file was named.
    const QString where = loginsPath.isEmpty() ? QStringLiteral("已在上面的终端输出中显示（只显示这一次）")
                                               : QStringLiteral("已写入 %1（仅本账户可读）").arg(loginsPath);
    report << QStringLiteral(
                  "  %1 位用户各得到自己的数据库账户（%2…），初始密码%3：请分别交给本人，首次登录时必须修改。")
                  .arg(result.NewLogins.size())
                  .arg(result.Roles.LoginPrefix)
                  .arg(where);
    report << QStringLiteral("  客户端必须重新设置才能以自己的账户登录，在每台客户端上运行：");
    // The command each client must run, built from the client settings and the owner role.
    report << QStringLiteral("    Varnel --configure-network --server %1 --port %2 --database %3 --user %4")
                  .arg(clients.ServerName)
                  .arg(clients.Port)
                  .arg(clients.Database, result.Owner);
    report
        << QStringLiteral("  重新设置前，旧设置的客户端仍以账户 %1 工作，登录窗口会提示需重新设置。").arg(result.Owner);
    if (ownerPasswordChanged)
        report << QStringLiteral("  账户 %1 的密码已在本次运行中更换，旧设置中的密码已失效。").arg(result.Owner);
    else
        report << QStringLiteral(
                      "  所有客户端重新设置后，请再运行本命令并加 --new-password（和 --settings-file 新文件）"
                      "更换账户 %1 的密码，使任何客户端都不再持有它；以 --shared-account 设置的安装"
                      "（如数据接收服务）随后用新密码重新设置。")
                      .arg(result.Owner);
    return report;
}

namespace {

// The installation's signing key, made when it has none, and its
// fingerprint, which the superior's administrator pins for this
// installation's organization. A key that cannot be made now is made when
// the first package is written (or that package fails with the reason).
void makeSigningKey(const TSetupIo& io)
{
    // A key that cannot be loaded or made is only reported, so the calling setup command still
    // returns 0.
    try {
        const TSigningKey key = TSigningKey::LoadOrCreate(TSigningKey::DefaultPath());
        io.Out(
            QStringLiteral("本安装的签名密钥指纹：%1（上级确认本单位数据包的发送方时核对）。").arg(key.fingerprint()));
    } catch (const EVarnelError& e) {
        io.Err(e.message());
    }
}

int configureNetwork(const QCommandLineParser& parser, const TOptions& o, const TSetupIo& io)
{
    const bool fromFile = parser.isSet(o.settingsFile);
    // Without a settings file --user is required; with one, the file may supply the account.
    if (!parser.isSet(o.user) && !fromFile) {
        io.Err(QStringLiteral("请用 --user 指定客户端使用的数据库账户。"));
        return 2;
    }
    // The port is parsed even with a settings file, because --port has a default; an invalid value
    // stops here with 2.
    const int port = portFrom(parser, o, io);
    if (port == 0)
        return 2;
    // The settings file's values, then what the command line says.
    TNetworkSettings settings;
    settings.Port = port;
    settings.Database = parser.value(o.database);
    bool filePassword = false;
    // settings, already holding the port and database, is passed in as the starting point.
    // Afterwards only options given explicitly override what the file returned.
    if (fromFile)
        settings = ReadClientSettingsFile(parser.value(o.settingsFile), settings, &filePassword);
    if (parser.isSet(o.server))
        settings.ServerName = parser.value(o.server);
    if (parser.isSet(o.port))
        settings.Port = port;
    if (parser.isSet(o.database))
        settings.Database = parser.value(o.database);
    if (parser.isSet(o.user))
        settings.LogId = parser.value(o.user);
    // The kind comes from the command line when --kind is given or there is no file, defaulting to
    // vtNetWorkClient. Otherwise the file's kind is turned into its name and back, so the error
    // below can quote it.
    const QString kindName = parser.isSet(o.kind) || !fromFile ? parser.value(o.kind) : VersionTypeName(settings.Kind);
    settings.Kind = VersionTypeFromName(kindName);
    if (!IsNetworkInstallation(settings.Kind) || settings.Kind == TVersionType::vtUnknown) {
        io.Err(QStringLiteral("安装类型“%1”无效，应为 vtNetWorkClient、vtNetWorkServer 或 vtArea。").arg(kindName));
        return 2;
    }
    if (settings.ServerName.isEmpty() || settings.LogId.isEmpty()) {
        io.Err(QStringLiteral("设置文件中缺少服务器地址或账户，请用 --server 和 --user 补上。"));
        return 2;
    }
    if (parser.isSet(o.userLogins) && parser.isSet(o.sharedAccount)) {
        io.Err(QStringLiteral("--user-logins 与 --shared-account 不能同时使用。"));
        return 2;
    }
    if (!parser.isSet(o.sharedAccount)) {
        // The users log in as their own roles: the settings hold no
        // password, and the server need only answer.
        // Never the owner's, even when a settings file holds it.
        const bool passwordLeftOut = !settings.LogPassword.isEmpty();
        try {
            ConfigureUserLoginsClient(settings);
        } catch (const EDatabaseError&) {
            // Only EDatabaseError becomes this message and code 1; other EVarnelError kinds reach
            // RunSetupCommand, which also returns 1.
            io.Err(QStringLiteral("无法连接 %1:%2 的数据库服务器，设置未写入。").arg(settings.ServerName).arg(port));
            return 1;
        }
        io.Err(
            QStringLiteral("设置已写入 %1：每个用户以自己的数据库账户登录，设置中不含密码。").arg(StatisticsIniPath()));
        if (passwordLeftOut)
            io.Err(QStringLiteral("设置文件中账户 %1 的密码未写入本机。").arg(settings.LogId));
        makeSigningKey(io);
        return 0;
    }
    // The shared form needs the owner's password: the file's when it had one, otherwise the
    // variable named by kDbPasswordVariable or a terminal prompt.
    if (!filePassword)
        settings.LogPassword =
            passwordFrom(io, kDbPasswordVariable, QStringLiteral("数据库账户“%1”的密码：").arg(settings.LogId));

    io.Err(QStringLiteral("正在连接 %1:%2 的数据库 %3...").arg(settings.ServerName).arg(port).arg(settings.Database));
    // If this throws an EVarnelError, RunSetupCommand reports it and returns 1, and the lines
    // below are not printed.
    ConfigureNetworkClient(settings);
    io.Err(QStringLiteral("连接成功，设置已写入 %1。").arg(StatisticsIniPath()));
    io.Err(QStringLiteral("注意：这是共用账户方式，本机设置中保存着账户 %1 的密码，能读取它的人可以读写全部数据。"
                          "只在确有需要时使用（如网络版的数据接收服务）；客户端请不加 --shared-account 设置。")
               .arg(settings.LogId));
    makeSigningKey(io);
    return 0;
}

// Makes a new installation a stand-alone one and says what it wrote and
// what comes next; an installation that has its settings keeps them.
int standAlone(const TSetupIo& io)
{
    const QString ini = StatisticsIniPath();
    // An existing statistics.ini is never changed here, whatever kind it records; its kind is read
    // only to choose the advice.
    if (QFileInfo::exists(ini)) {
        const TVersionType kind = ReadDatabaseConfig(ini).versionType();
        io.Out(QStringLiteral("本安装已有设置 %1（安装类型 %2），未作改动。").arg(ini, VersionTypeName(kind)));
        if (kind != TVersionType::vtSingle)
            io.Out(QStringLiteral("它不是单机安装；要改为单机安装，请先移走该文件再运行 Varnel --stand-alone。"));
        else
            io.Out(QStringLiteral("下一步：运行 Varnel 启动系统。"));
        return 0;
    }
    EnsureStatisticsIni();
    io.Out(QStringLiteral("已建立单机安装，设置写入 %1。").arg(ini));
    makeSigningKey(io);
    io.Out(QStringLiteral("下一步：运行 Varnel（需要图形界面）。首次启动时在 %1 建立本地数据库，"
                          "然后以用户 admin 登录（初次无密码，请随即设置一个）。")
               .arg(ProgramPath(QStringLiteral("pgsql"))));
    return 0;
}

QString askOnTerminal(const QString& prompt)
{
    // /dev/tty is the controlling terminal, so the prompt works even when standard input and
    // output are redirected. Without one, the password is empty.
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        return QString();
    std::fputs(prompt.toLocal8Bit().constData(), tty);
    std::fflush(tty);
    termios saved{};
    // Echo is turned off only when the stream really is a terminal. TCSAFLUSH also discards input
    // typed before the prompt.
    const bool isTerminal = tcgetattr(fileno(tty), &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(fileno(tty), TCSAFLUSH, &quiet);
    }
    QByteArray line;
    // Reads up to a newline or end of file; the newline is not kept.
    for (int c = std::fgetc(tty); c != EOF && c != '\n'; c = std::fgetc(tty))
        line.append(char(c));
    if (isTerminal)
        tcsetattr(fileno(tty), TCSAFLUSH, &saved);
    // The Enter the user typed was not echoed, so a newline is written to end the prompt line.
    std::fputc('\n', tty);
    std::fclose(tty);
    return QString::fromLocal8Bit(line);
}

} // namespace

void ConfigureUserLoginsClient(TNetworkSettings settings)
{
    // Clears this copy's password, so the owner's password never reaches the written settings even
    // when the caller's settings hold one.
    settings.LogPassword.clear();
    // Only a reachable server is needed here. The error carries SQLSTATE 08001, PostgreSQL's code
    // for a connection that could not be established, so callers can catch EDatabaseError.
    if (PgPing(settings.params()) != 0)
        throw EDatabaseError(QStringLiteral("数据库服务器没有应答。"), QStringLiteral("08001"));
    EnsureStatisticsIni();
    WriteNetworkSettings(StatisticsIniPath(), settings);
    // The user-logins key becomes 1 after the settings are written; ConfigureNetworkClient sets it
    // back to 0.
    TIniFile(StatisticsIniPath())
        .writeString(QLatin1String(kDatabaseSection), QLatin1String(kUserLoginsKey), QStringLiteral("1"));
}

void ConfigureNetworkClient(const TNetworkSettings& settings)
{
    // The server check runs before anything is written to statistics.ini.
    CheckServerDatabase(settings.params());
    EnsureStatisticsIni();
    // After writing, the user-logins key is reset to 0 only if present, so an installation never
    // set up for user logins gets no such key.
    WriteNetworkSettings(StatisticsIniPath(), settings);
    // A client that was set up for the users' own logins before.
    if (TIniFile(StatisticsIniPath()).hasKey(QLatin1String(kDatabaseSection), QLatin1String(kUserLoginsKey)))
        TIniFile(StatisticsIniPath())
            .writeString(QLatin1String(kDatabaseSection), QLatin1String(kUserLoginsKey), QStringLiteral("0"));
}

bool IsSetupCommand(const QStringList& args)
{
    // Any registered command's flag also makes the arguments a setup command.
    return args.contains(QStringLiteral("--") + kInitServer) || args.contains(QStringLiteral("--") + kConfigureNetwork)
        || args.contains(QStringLiteral("--") + kStandAlone) || addedCommandIn(args);
}

int RunSetupCommand(const QStringList& args, const TSetupIo& io)
{
    if (const TAddedSetupCommand* added = addedCommandIn(args)) {
        // A registered command cannot be combined with a built-in one; the mix prints the usage
        // and returns 2.
        for (const QString& builtIn : {kInitServer, kConfigureNetwork, kStandAlone}) {
            if (args.contains(QStringLiteral("--") + builtIn)) {
                io.Err(usage());
                return 2;
            }
        }
        return added->Run(args, io);
    }
    QCommandLineParser parser;
    const TOptions o;
    o.addTo(parser);
    // QCommandLineParser takes the first element as the program name, so one is put in front of
    // the arguments.
    if (!parser.parse(QStringList{QStringLiteral("Varnel")} + args)) {
        io.Err(parser.errorText());
        io.Err(usage());
        return 2;
    }
    const int commands =
        int(parser.isSet(o.initServer)) + int(parser.isSet(o.configureNetwork)) + int(parser.isSet(o.standAlone));
    // The rules are: exactly one built-in command and no positional arguments; --stand-alone must
    // be the only argument; the other commands need --server unless --configure-network reads a
    // settings file; and --overwrite is accepted only with --init-server and --settings-file.
    // Example: --init-server --server h --logins-file f --overwrite without --settings-file prints
    // the usage and returns 2.
    if (commands != 1 || !parser.positionalArguments().isEmpty()
        || (parser.isSet(o.standAlone)
                ? args.size() != 1
                : !parser.isSet(o.server) && !(parser.isSet(o.configureNetwork) && parser.isSet(o.settingsFile)))
        || (parser.isSet(o.overwrite) && !(parser.isSet(o.initServer) && parser.isSet(o.settingsFile)))) {
        io.Err(usage());
        return 2;
    }
    try {
        if (parser.isSet(o.standAlone))
            return standAlone(io);
        return parser.isSet(o.initServer) ? initServer(parser, o, io) : configureNetwork(parser, o, io);
    } catch (const EVarnelError& e) {
        // Only EVarnelError kinds become a message and code 1; other exceptions are not caught
        // here.
        io.Err(e.message());
        return 1;
    }
}

TSetupIo ConsoleSetupIo()
{
    TSetupIo io;
    io.Out = [](const QString& line) {
        // Each line is encoded as UTF-8 and flushed at once, so stdout and stderr lines keep their
        // order when both go to one terminal.
        std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
        std::fflush(stdout);
    };
    io.Err = [](const QString& line) {
        std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stderr);
        std::fflush(stderr);
    };
    io.AskPassword = &askOnTerminal;
    // initServer prints passwords only when this is true, so a redirected standard output keeps
    // them out.
    io.OutIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    // qEnvironmentVariable returns an empty string for an unset variable, which passwordFrom
    // treats as absent.
    io.Env = [](const char* name) { return qEnvironmentVariable(name); };
    return io;
}

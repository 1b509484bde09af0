/*
 * Runs the configure-queue set-up command. It parses the options, starts from the section already
 * stored in the settings file, and applies the account, TLS, forwarding, port and host options on
 * top of it. It then reads the password from a 0600 file or from standard input. The settings go,
 * with the database server name, to CheckAndWriteQueueSettings. Every usage or input problem found
 * before that call ends with exit code 2, and a failure inside it ends with 1.
 * InstallQueueSetupCommand registers ConfigureQueue under the command's name with the same option
 * names.
 */
#include "client/queue/QueueSetupCommand.h"

#include "client/queue/OnceMQManager.h"
#include "client/shell/SetupCommands.h"
#include "common/config/DatabaseConfig.h"
#include "common/queue/MessageBroker.h"
#include "common/queue/QueueSettings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCommand = QStringLiteral("configure-queue");

// One option object per command-line option; ConfigureQueue adds them all to its parser and then
// queries them with isSet and value.
struct TQueueOptions {
    QCommandLineOption command{kCommand, QStringLiteral("Set the message broker's account.")};
    QCommandLineOption server{QStringLiteral("server"),
                              QStringLiteral("The broker's address (default: the database server)."),
                              QStringLiteral("host")};
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("AMQP port (5672, with --tls 5671)."),
                            QStringLiteral("port")};
    QCommandLineOption managementPort{QStringLiteral("management-port"),
                                      QStringLiteral("Management port (15672, with --tls 15671)."),
                                      QStringLiteral("port")};
    QCommandLineOption tls{QStringLiteral("tls"), QStringLiteral("TLS for AMQP and management (needs --ca-file).")};
    QCommandLineOption caFile{QStringLiteral("ca-file"),
                              QStringLiteral("PEM file of the CA(s) that signed the broker's certificate."),
                              QStringLiteral("file")};
    QCommandLineOption certFile{QStringLiteral("cert-file"),
                                QStringLiteral("Client certificate (PEM), with --key-file."), QStringLiteral("file")};
    QCommandLineOption keyFile{QStringLiteral("key-file"), QStringLiteral("Its private key (PEM, no passphrase)."),
                               QStringLiteral("file")};
    QCommandLineOption forwardCaFile{QStringLiteral("forward-ca-file"),
                                     QStringLiteral("Forwarding over TLS: the CA file on the broker's machine."),
                                     QStringLiteral("file")};
    QCommandLineOption forwardCertFile{QStringLiteral("forward-cert-file"),
                                       QStringLiteral("Forwarding logs in by this certificate (broker's machine)."),
                                       QStringLiteral("file")};
    QCommandLineOption forwardKeyFile{QStringLiteral("forward-key-file"),
                                      QStringLiteral("Its private key (broker's machine)."), QStringLiteral("file")};
    QCommandLineOption noHostNameCheck{QStringLiteral("no-host-name-check"),
                                       QStringLiteral("Accept a certificate of the CA issued for another name.")};
    QCommandLineOption user{QStringLiteral("user"), QStringLiteral("Broker account (varnel)."),
                            QStringLiteral("account")};
    QCommandLineOption passwordFile{QStringLiteral("password-file"),
                                    QStringLiteral("File whose first line is the password (mode 0600)."),
                                    QStringLiteral("file")};
};

// The help text printed after a usage error and registered as the command's usage.
QString usage()
{
    return QStringLiteral(
        "  Varnel --configure-queue [--server 消息服务器] [--port 端口] [--management-port 管理端口]\n"
        "         [--user 账户] [--password-file 密码文件]\n"
        "         [--tls --ca-file CA证书 [--cert-file 客户端证书 --key-file 私钥] [--no-host-name-check]]\n"
        "消息队列账户的密码取自 --password-file 所给文件（仅本账户可读，0600）的第一行，\n"
        "否则取自标准输入的第一行（在终端上不回显地询问）；没有密码时不作改动。\n"
        "         [--forward-ca-file CA证书 [--forward-cert-file 证书 --forward-key-file 私钥]]\n"
        "--tls：以 TLS 连接消息服务器及其管理接口（默认端口 5671、15671），服务器证书须由\n"
        "--ca-file 中的机构签发并写明所连接的主机名；验证不通过则拒绝连接。\n"
        "--forward-…：消息服务器向上级转发时所用的文件（在消息服务器所在机器上的完整路径）：\n"
        "以 TLS 连接上级，并以证书登录，转发的地址中不再保存密码。");
}

// Returns 0 for text that is not a number from 1 to 65535, after reporting it; callers test for 0
// and stop without a second message. Example: "70000" gives 0, "5671" gives 5671.
int portValue(const QString& text, const TSetupIo& io)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port <= 0 || port > 65535) {
        io.Err(QStringLiteral("端口号“%1”无效。").arg(text));
        return 0;
    }
    return port;
}

// Keeps the bytes up to the first newline, drops one trailing carriage return and reads the rest
// as UTF-8: "pw\r\nmore" gives "pw".
QString firstLine(QByteArray bytes)
{
    const qsizetype end = bytes.indexOf('\n');
    if (end >= 0)
        bytes.truncate(end);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

// The password of a file only its owner, this account, may read or change.
bool passwordFromFile(const QString& path, const TSetupIo& io, QString* password)
{
    struct stat info { };
    const QByteArray name = QFile::encodeName(path);
    // The file is checked with stat before it is opened, and only a regular file passes.
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        io.Err(QStringLiteral("无法读取密码文件 %1。").arg(path));
        return false;
    }
    // Mask 077 refuses any group or other permission bit, and the owner must be the real user id
    // of this process; a file of mode 0640 is refused.
    if ((info.st_mode & 077) != 0 || info.st_uid != ::getuid()) {
        io.Err(QStringLiteral("密码文件 %1 其他账户也能访问（应属于本账户，权限 0600），未使用。").arg(path));
        return false;
    }
    // Only the first 4096 bytes of the file are read, so the password is the first line within
    // them.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        io.Err(QStringLiteral("无法读取密码文件 %1（%2）。").arg(path, file.errorString()));
        return false;
    }
    *password = firstLine(file.read(4096));
    return true;
}

QString passwordFromStandardInput(const TSetupIo& io, const QString& account)
{
    // On a terminal the password comes only from the AskPassword callback; without a callback it
    // is empty, which ConfigureQueue refuses.
    if (::isatty(STDIN_FILENO))
        return io.AskPassword ? io.AskPassword(QStringLiteral("消息队列账户“%1”的密码：").arg(account)) : QString();
    QByteArray line;
    // Otherwise reads characters until a newline, end of input or 4096 of them, so at most one
    // line of input is consumed.
    for (int c = std::fgetc(stdin); c != EOF && c != '\n' && line.size() < 4096; c = std::fgetc(stdin))
        line.append(char(c));
    return firstLine(line);
}

} // namespace

int ConfigureQueue(const QStringList& args, const TSetupIo& io)
{
    QCommandLineParser parser;
    const TQueueOptions o;
    parser.addOptions({o.command, o.server, o.port, o.managementPort, o.user, o.passwordFile, o.tls, o.caFile,
                       o.certFile, o.keyFile, o.noHostNameCheck, o.forwardCaFile, o.forwardCertFile, o.forwardKeyFile});
    // QCommandLineParser takes the first element as the program name, so one is put in front; any
    // positional argument is treated as bad usage too.
    if (!parser.parse(QStringList{QStringLiteral("Varnel")} + args) || !parser.positionalArguments().isEmpty()) {
        if (!parser.errorText().isEmpty())
            io.Err(parser.errorText());
        io.Err(QStringLiteral("用法：\n") + usage());
        return 2;
    }
    const QString ini = StatisticsIniPath();
    if (!QFileInfo::exists(ini)) {
        io.Err(QStringLiteral("本安装还没有设置（%1）：请先运行 Varnel --configure-network 或 Varnel --stand-alone。")
                   .arg(ini));
        return 2;
    }
    TQueueSettings settings = ReadQueueSettings(ini);
    if (parser.isSet(o.user))
        settings.Account = parser.value(o.user).trimmed();
    if (settings.Account.isEmpty()) {
        io.Err(QStringLiteral("消息队列账户不能为空。"));
        return 2;
    }
    if (!parser.isSet(o.tls)
        && (parser.isSet(o.caFile) || parser.isSet(o.certFile) || parser.isSet(o.keyFile)
            || parser.isSet(o.noHostNameCheck))) {
        io.Err(QStringLiteral("--ca-file、--cert-file、--key-file 与 --no-host-name-check 只能与 --tls 一起使用。"));
        return 2;
    }
    // TLS settings already stored are dropped; they are set again only when this run gives --tls.
    settings.Tls = TBrokerTls{};
    if (parser.isSet(o.tls)) {
        if (!parser.isSet(o.caFile)) {
            io.Err(QStringLiteral("--tls 须用 --ca-file 给出签发消息服务器证书的 CA 证书文件。"));
            return 2;
        }
        if (parser.isSet(o.certFile) != parser.isSet(o.keyFile)) {
            io.Err(QStringLiteral("--cert-file 与 --key-file 须同时给出。"));
            return 2;
        }
        // Relative paths are made absolute against the current directory; an unset option stays
        // empty.
        const auto absolute = [&](const QCommandLineOption& option) {
            return parser.isSet(option) ? QFileInfo(parser.value(option)).absoluteFilePath() : QString();
        };
        settings.Tls.enabled = true;
        settings.Tls.caFile = absolute(o.caFile);
        settings.Tls.certFile = absolute(o.certFile);
        settings.Tls.keyFile = absolute(o.keyFile);
        // Host-name checking stays on unless --no-host-name-check is given.
        settings.Tls.verifyHostName = !parser.isSet(o.noHostNameCheck);
    }
    // The forwarding options do not depend on --tls; each is trimmed, and an unset one is empty.
    settings.Forward = TForwardLogin{parser.value(o.forwardCaFile).trimmed(), parser.value(o.forwardCertFile).trimmed(),
                                     parser.value(o.forwardKeyFile).trimmed()};
    if ((!settings.Forward.certFile.isEmpty() || !settings.Forward.keyFile.isEmpty())
        && settings.Forward.caFile.isEmpty()) {
        io.Err(QStringLiteral("--forward-cert-file 与 --forward-key-file 须与 --forward-ca-file 一起使用。"));
        return 2;
    }
    if (settings.Forward.certFile.isEmpty() != settings.Forward.keyFile.isEmpty()) {
        io.Err(QStringLiteral("--forward-cert-file 与 --forward-key-file 须同时给出。"));
        return 2;
    }
    for (const QString& file : {settings.Forward.caFile, settings.Forward.certFile, settings.Forward.keyFile}) {
        // Paths on the broker's machine: only a full path means the same there.
        if (!file.isEmpty() && QDir::isRelativePath(file)) {
            io.Err(QStringLiteral("--forward-… 的文件须以消息服务器所在机器上的完整路径给出：“%1”。").arg(file));
            return 2;
        }
    }
    // Without --port or --management-port, the value comes from DefaultQueuePort or
    // DefaultQueueManagementPort for the TLS choice; the help text gives 5672 and 15672, or 5671
    // and 15671 with --tls.
    settings.Port = parser.isSet(o.port) ? portValue(parser.value(o.port), io) : DefaultQueuePort(settings.Tls.enabled);
    settings.ManagementPort = parser.isSet(o.managementPort) ? portValue(parser.value(o.managementPort), io)
                                                             : DefaultQueueManagementPort(settings.Tls.enabled);
    // portValue has already reported a bad port, so no further message is printed.
    if (settings.Port == 0 || settings.ManagementPort == 0)
        return 2;
    // An empty host is passed on unchanged; the database server name read below travels alongside
    // it to BrokerSettingsOf and CheckAndWriteQueueSettings.
    settings.Host = parser.value(o.server).trimmed();

    QString password;
    if (parser.isSet(o.passwordFile)) {
        if (!passwordFromFile(parser.value(o.passwordFile), io, &password))
            return 2;
    } else {
        password = passwordFromStandardInput(io, settings.Account);
    }
    // An empty password stops the command here with nothing written, whether it comes from an
    // empty file line, empty input or a missing prompt.
    if (password.isEmpty()) {
        io.Err(QStringLiteral("没有给出消息队列账户“%1”的密码，设置未改变。").arg(settings.Account));
        return 2;
    }
    settings.Password = password;

    const QString databaseServer = OnceMQManager::ReadQueueServerName();
    // The host and port shown come from BrokerSettingsOf, which combines the settings with the
    // database server name, rather than from the raw options.
    const TBrokerSettings broker = BrokerSettingsOf(settings, databaseServer);
    io.Err(QStringLiteral("正在以账户“%1”登录消息服务器 %2:%3%4...")
               .arg(settings.Account, broker.host)
               .arg(broker.port)
               .arg(broker.tls.enabled ? QStringLiteral("（TLS）") : QString()));
    // EQueueError is matched before EVarnelError, and only it adds the line saying the settings
    // were not changed; both give exit code 1.
    try {
        CheckAndWriteQueueSettings(ini, settings, databaseServer);
    } catch (const EQueueError& e) {
        io.Err(e.message());
        io.Err(QStringLiteral("设置未改变。"));
        return 1;
    } catch (const EVarnelError& e) {
        io.Err(e.message());
        return 1;
    }
    io.Err(QStringLiteral("登录成功，消息队列设置已写入 %1。").arg(ini));
    return 0;
}

void InstallQueueSetupCommand()
{
    TAddedSetupCommand command;
    command.Name = kCommand;
    command.Usage = usage();
    // Flags take no value and ValueOptions take one; together they hold the names of all
    // TQueueOptions options except the command itself.
    command.Flags = {QStringLiteral("tls"), QStringLiteral("no-host-name-check")};
    command.ValueOptions = {QStringLiteral("server"),          QStringLiteral("port"),
                            QStringLiteral("management-port"), QStringLiteral("user"),
                            QStringLiteral("password-file"),   QStringLiteral("ca-file"),
                            QStringLiteral("cert-file"),       QStringLiteral("key-file"),
                            QStringLiteral("forward-ca-file"), QStringLiteral("forward-cert-file"),
                            QStringLiteral("forward-key-file")};
    command.Run = &ConfigureQueue;
    AddSetupCommand(command);
}

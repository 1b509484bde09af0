/*
 * Keeps one process-wide message broker and its session. The first connection builds the broker
 * through a replaceable factory, using settings from the statistics ini file. A successful
 * connection records status "200" and a nonzero handle in SystemInfo, and a zero handle marks no
 * session. Every queue operation goes through broker(), which throws EQueueError when there is no
 * live session. InstallQueueTransport registers the connect and disconnect steps with the shell.
 */
#include "client/queue/OnceMQManager.h"

#include "client/shell/QueueConnection.h"
#include "client/shell/SystemInfo.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/queue/QueueSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The broker stays null until the first ConnectTo. Handles start at 1 so that 0 can mark a
// disconnected state.
struct TQueueState {
    std::unique_ptr<IMessageBroker> broker;
    OnceMQManager::TBrokerFactory factory = [] { return CreateMessageBroker(); };
    QString lastError;
    int nextHandle = 1;
};

TQueueState& state()
{
    // Built on first use and shared by every OnceMQManager call.
    static TQueueState s;
    return s;
}

// A zero handle makes IsConnected, broker() and DisconnectQueueManager treat the session as gone.
void clearSession()
{
    SystemInfo().MQStatus.clear();
    SystemInfo().MQHandle = 0;
}

} // namespace

// Drops the current broker after disconnecting, so the next ConnectTo builds a broker from the new
// factory.
void OnceMQManager::SetBrokerFactory(TBrokerFactory factory)
{
    DisconnectQueueManager();
    state().broker.reset();
    state().factory = std::move(factory);
}

QString OnceMQManager::ReadQueueServerName()
{
    const TIniFile ini(StatisticsIniPath());
    // Falls back to "(local)" when the ini file has no ServerName.
    return ini.readString(QStringLiteral("ValidDataBase"), QStringLiteral("ServerName"), QStringLiteral("(local)"));
}

QString OnceMQManager::QueueHost(const QString& serverName) { return QueueHostOf(serverName); }

bool OnceMQManager::ConnectTo(const QString& host, const QString& user, const QString& password)
{
    TQueueState& s = state();
    // The session is cleared before the attempt, so a failed connect leaves the state disconnected
    // with the exception's message in lastError.
    clearSession();
    s.lastError.clear();
    if (!s.broker)
        s.broker = s.factory();
    TBrokerSettings settings;
    settings.host = host;
    settings.account = user;
    settings.password = password;
    // Only host and credentials come from the arguments. Ports, TLS and forwarding are read from
    // the ini file.
    const TQueueSettings configured = ReadQueueSettings(StatisticsIniPath());
    settings.port = configured.Port;
    settings.managementPort = configured.ManagementPort;
    settings.tls = configured.Tls;
    settings.forward = configured.Forward;
    try {
        s.broker->Connect(settings);
    } catch (const EQueueError& e) {
        s.lastError = e.message();
        return false;
    }
    SystemInfo().MQStatus = QStringLiteral("200");
    // Each success takes the next handle: a first connect gets 1, and a reconnect gets 2.
    SystemInfo().MQHandle = s.nextHandle++;
    return true;
}

bool OnceMQManager::ConnectQueueManager()
{
    const TQueueSettings settings = ReadQueueSettings(StatisticsIniPath());
    // An empty configured password ends any earlier session and stores an error naming the
    // account, without trying the broker.
    if (settings.Password.isEmpty()) {
        // There is no built-in password to try.
        DisconnectQueueManager();
        state().lastError = QStringLiteral("消息队列账户“%1”的密码尚未设置（请运行 Varnel --configure-queue，"
                                           "或在服务器地址窗口中设置）。")
                                .arg(settings.Account);
        return false;
    }
    // The configured host wins, otherwise the ini's server name is used.
    const QString host = settings.Host.isEmpty() ? ReadQueueServerName() : settings.Host;
    // With TLS the name stays as written: the broker's certificate names it.
    return ConnectTo(settings.Tls.enabled ? host : QueueHost(host), settings.Account, settings.Password);
}

bool OnceMQManager::DisconnectQueueManager()
{
    TQueueState& s = state();
    // Returns false when there is no session or no broker to close.
    if (SystemInfo().MQHandle == 0 || !s.broker)
        return false;
    s.broker->Disconnect();
    clearSession();
    return true;
}

bool OnceMQManager::IsConnected()
{
    return SystemInfo().MQHandle != 0 && state().broker && state().broker->IsConnected();
}

const QString& OnceMQManager::LastError() { return state().lastError; }

IMessageBroker& OnceMQManager::broker()
{
    TQueueState& s = state();
    if (SystemInfo().MQHandle == 0 || !s.broker)
        throw EQueueError(QStringLiteral("数据同步服务尚未连接。"));
    // A broker that reports itself disconnected has its session cleared here, so later calls fail
    // at the handle check.
    if (!s.broker->IsConnected()) {
        // The broker dropped the connection after a failure.
        clearSession();
        throw EQueueError(QStringLiteral("与数据同步服务的连接已中断，请重新连接。"));
    }
    return *s.broker;
}

void OnceMQManager::CreateRemoteQueue(const QString& queue, const QString& remoteHost, const QString& remoteQueue)
{
    broker().CreateForward(queue, remoteHost, remoteQueue);
}

std::optional<QString> OnceMQManager::GetQueueRemoteInfo(const QString& queue)
{
    return broker().ForwardAddress(queue);
}

bool OnceMQManager::QueueExists(const QString& queue) { return broker().QueueExists(queue); }

void OnceMQManager::RemoveQueue(const QString& queue) { broker().RemoveForward(queue); }

void OnceMQManager::PutFile(const QString& queue, const QString& absolutePath)
{
    if (QDir::isRelativePath(absolutePath))
        throw EQueueError(QStringLiteral("发送的文件必须以完整路径给出：“%1”。").arg(absolutePath));
    QFile file(absolutePath);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("无法打开要发送的文件 %1（%2）。").arg(absolutePath, file.errorString()));
    // The size is checked before the whole file is read into memory.
    if (file.size() > kFileLimit)
        throw EQueueError(QStringLiteral("文件 %1 有 %2 字节，超过可发送的上限 %3 字节。")
                              .arg(absolutePath)
                              .arg(file.size())
                              .arg(kFileLimit));
    const QByteArray body = file.readAll();
    broker().Put(queue, body, QFileInfo(absolutePath).fileName());
}

void OnceMQManager::PutMessage(const QString& queue, const QByteArray& text)
{
    if (text.size() > kMessageLimit)
        throw EQueueError(QStringLiteral("消息有 %1 字节，超过上限 %2 字节。").arg(text.size()).arg(kMessageLimit));
    broker().Put(queue, text);
}

QByteArray OnceMQManager::GetMessageText(const QString& queue)
{
    // Reads at most kMessageLimit bytes. No message gives an empty array, which looks the same as
    // an empty message.
    const auto message = broker().Get(queue, kMessageLimit);
    return message ? message->body : QByteArray();
}

void OnceMQManager::CleanMessages(const QString& queue) { broker().Purge(queue); }

void InstallQueueTransport()
{
    SetQueueConnectionSteps({
        [](QString* reason) {
            // When the queue is not wanted, the step succeeds without connecting. On failure the
            // reason, if asked for, receives LastError.
            if (!QueueWanted(StatisticsIniPath()))
                return true; // nothing to connect to
            const bool connected = OnceMQManager::ConnectQueueManager();
            if (!connected && reason)
                *reason = OnceMQManager::LastError();
            return connected;
        },
        [] { OnceMQManager::DisconnectQueueManager(); },
    });
}

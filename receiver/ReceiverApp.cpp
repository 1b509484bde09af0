/*
 * Brings the receiver up in a fixed order: prepare the installation (which fills the settings),
 * open the named Qt SQL connection, build and configure the TCP server, read its port from that
 * database, listen, and start the message-queue intake when the settings ask for it. Each failure
 * is shown through showMessage and turned into a StartResult instead of propagating. The server
 * and the queue intake both use the one connection name, so stop tears them down before it closes
 * the connection.
 */
#include "receiver/ReceiverApp.h"

#include "client/shell/SystemInfo.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/ProgramDir.h"
#include "common/database/QtConnection.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageKinds.h"
#include "common/package/PackageSettings.h"
#include "common/queue/QueueSettings.h"
#include "receiver/QueueIntake.h"
#include "receiver/ReceivedPackages.h"
#include "receiver/ReceiverInstallation.h"
#include "receiver/ReceiverServer.h"
#include "receiver/ReceiverSettings.h"

#include <QHostAddress>

namespace {
// The one connection name that start opens, the server and the queue intake enter packages on, and
// stop closes.
const QString kConnection = QStringLiteral("ReceiverDb");
}

TReceiverApp::TReceiverApp(std::function<void(const QString&)> showMessage, QObject* parent)
    : QObject(parent), m_showMessage(std::move(showMessage))
{ }

TReceiverApp::~TReceiverApp() { stop(); }

TReceiverApp::StartResult TReceiverApp::start(const std::function<bool()>& keepWaiting)
{
    // A fresh folder becomes a stand-alone installation with its database;
    // an outside server is tried only with an account of the settings.
    TReceiverSettings settings;
    // A database error becomes NoDatabase. Any other EVarnelError means the installation cannot be
    // used as it stands and becomes NotSetUp.
    try {
        PrepareReceiverInstallation(settings, m_info, keepWaiting);
    } catch (const EDatabaseError& e) {
        m_showMessage(QStringLiteral("数据库服务未启动！\n%1").arg(e.message()));
        return StartResult::NoDatabase;
    } catch (const EVarnelError& e) {
        m_showMessage(QStringLiteral("数据接收服务不能启动！\n%1").arg(e.message()));
        return StartResult::NotSetUp;
    }

    // The receiver connects to the configured server whatever the
    // installation kind (it does not treat a stand-alone kind as LOCALHOST)
    // and whatever provider is named.
    // The imports asked for on the queue keep the operation log as the
    // installation's clients do.
    SystemInfo().applyConfig(settings.database);
    // The connection is opened from a copy with the provider forced and versionTypeName cleared.
    // settings.database stays as read, both for applyConfig above and for the queue intake below.
    TDatabaseConfig config = settings.database;
    config.provider = QStringLiteral("MSDASQL.1");
    config.versionTypeName.clear();
    try {
        OpenQtConnection(kConnection, TPgParams::fromConfig(config));
    } catch (const EVarnelError& e) {
        m_showMessage(QStringLiteral("数据库服务未启动！\n%1").arg(e.message()));
        return StartResult::NoDatabase;
    }

    // Received files go under the program's input root. Every limit is copied from the settings
    // before start, so the first accepted connection already sees them.
    m_server = std::make_unique<TReceiverServer>(ProgramPath(PackageFolder::InputRoot), kConnection);
    m_server->setStallTimeoutMs(settings.stallTimeoutMs);
    m_server->setMaxFileSize(settings.maxFileSize);
    m_server->setMinTransferRate(settings.minTransferRate);
    m_server->setMaxConnections(settings.maxConnections);
    m_server->setIdleTimeoutMs(settings.idleTimeoutMs);
    m_server->setReceiveSlots(settings.receiveSlots);
    m_server->setSlotWaitMs(settings.slotWaitMs);
    try {
        // A list that cannot be read stops the service rather than let every peer in.
        m_server->setPeerFilter(TPeerFilter::parse(settings.allowedPeers));
    } catch (const EVarnelError& e) {
        m_showMessage(QStringLiteral("服务启动失败！\n%1").arg(e.message()));
        return StartResult::NoService;
    }
    try {
        // The port is read from the database just opened, so this must follow OpenQtConnection.
        // Passing false looks the connection up without opening it again.
        const quint16 port = ReceivedPackages::ListenPort(QSqlDatabase::database(kConnection, false));
        QHostAddress address(QHostAddress::Any);
        // An empty listenAddress keeps QHostAddress::Any. A non-empty one that does not parse
        // throws here and is reported like a failed listen.
        if (!settings.listenAddress.isEmpty() && !address.setAddress(settings.listenAddress))
            throw EConfigError(QStringLiteral("statistics.ini 中的监听地址“%1”无效。").arg(settings.listenAddress));
        m_server->start(address, port);
        m_listening = QStringLiteral("%1:%2").arg(address.toString()).arg(port);
    } catch (const EVarnelError& e) {
        m_showMessage(
            QStringLiteral("服务启动失败，请到《Varnel》程序的“系统管理”中重新设置端口号！\n%1").arg(e.message()));
        return StartResult::NoService;
    }
    if (settings.queueIntake) {
        try {
            startQueueIntake(settings);
        } catch (const EVarnelError& e) {
            m_showMessage(QStringLiteral("消息队列接收未能启动！\n%1").arg(e.message()));
            return StartResult::NoService;
        }
    }
    return StartResult::Serving;
}

void TReceiverApp::startQueueIntake(const TReceiverSettings& settings)
{
    // The queue settings come from the same statistics.ini. The password is checked before
    // anything is built, so an intake without one never starts.
    const TQueueSettings queue = ReadQueueSettings(StatisticsIniPath());
    if (queue.Password.isEmpty())
        throw EConfigError(
            QStringLiteral(
                "已设置从消息队列接收（QueueIntake），但没有设置消息队列账户“%1”的密码（Varnel --configure-queue）。")
                .arg(queue.Account));
    // The log callback captures the raw server pointer. stop resets the intake before the server,
    // so the callback never runs against a deleted server.
    TReceiverServer* server = m_server.get();
    m_queueIntake = std::make_unique<TQueueIntake>(
        BrokerSettingsOf(queue, settings.database.serverName), ProgramPath(PackageFolder::InputRoot), kConnection,
        settings.maxFileSize, [server](const QString& text) { emit server->logText(text); });
    TServiceImportSettings import;
    import.password = ArchivePassword();
    import.initRecordCount = settings.database.initRecordCount;
    import.changeDegree = settings.database.changeDegree;
    import.logUser = QueueAnswers::kLogUser;
    m_queueIntake->setImportSettings(import);
    m_queueIntake->start();
}

void TReceiverApp::stop()
{
    // Order matters: the intake goes first, since it uses the server's signal and the database
    // connection; then the session threads are stopped; only then is the connection closed.
    // Resetting an empty pointer does nothing and m_server is checked, so stop also runs after a
    // start that failed part way, and from the destructor.
    m_queueIntake.reset();
    if (m_server)
        m_server->stop();
    m_server.reset();
    CloseQtConnection(kConnection);
}

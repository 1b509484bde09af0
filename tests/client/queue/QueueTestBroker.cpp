/*
 * Gives tests the settings of the broker they run against, plus helpers that write client
 * settings, open connections and wait for messages. Each settings call rereads the key=value file
 * named by VARNEL_TEST_MQENV, so nothing is cached; a missing or unreadable file gives empty
 * values and so an empty host. TTestSyncService owns its own connection and a thread that polls
 * the request queue until the destructor raises the stop flag and joins it.
 */
#include "QueueTestBroker.h"

#include "client/queue/QueueMessages.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/queue/QueueSettings.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <chrono>

namespace {

// Splits each line at its first '='; lines with no '=' are skipped. Keys are taken as they stand,
// and values are trimmed, so "KEY=1234\r" gives "1234". A repeated key keeps its last value.
QMap<QByteArray, QString> harnessValues()
{
    QMap<QByteArray, QString> values;
    const QString path = qEnvironmentVariable("VARNEL_TEST_MQENV");
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq >= 0)
            values.insert(line.left(eq), QString::fromUtf8(line.mid(eq + 1)).trimmed());
    }
    return values;
}

} // namespace

TBrokerSettings TestBrokerSettings()
{
    const QMap<QByteArray, QString> v = harnessValues();
    TBrokerSettings s;
    s.host = v.value("VARNEL_TEST_MQHOST");
    // A missing port reads as 0.
    s.port = v.value("VARNEL_TEST_MQPORT").toInt();
    s.managementPort = v.value("VARNEL_TEST_MQHTTPPORT").toInt();
    s.account = v.value("VARNEL_TEST_MQUSER");
    s.password = v.value("VARNEL_TEST_MQPASSWORD");
    return s;
}

TBrokerSettings TestTlsBrokerSettings()
{
    const QMap<QByteArray, QString> v = harnessValues();
    // Starts from the plain settings so account and password carry over; host, ports and TLS
    // fields are replaced.
    TBrokerSettings s = TestBrokerSettings();
    s.host = v.value("VARNEL_TEST_MQTLSHOST");
    s.port = v.value("VARNEL_TEST_MQTLSPORT").toInt();
    s.managementPort = v.value("VARNEL_TEST_MQHTTPSPORT").toInt();
    s.tls.enabled = true;
    s.tls.caFile = v.value("VARNEL_TEST_MQCA");
    return s;
}

// Resolves a name in the CA file's folder; with no CA configured the folder is the current one.
QString TestTlsFile(const QString& name) { return QFileInfo(TestTlsBrokerSettings().tls.caFile).dir().filePath(name); }

void UseTestBroker(const QString& serverName)
{
    const TBrokerSettings broker = TestBrokerSettings();
    // The folder is created first, so that the ini file can be written on a fresh installation
    // path.
    QDir().mkpath(QFileInfo(StatisticsIniPath()).absolutePath());
    TIniFile ini(StatisticsIniPath());
    ini.writeString(QStringLiteral("ValidDataBase"), QStringLiteral("ServerName"), serverName);
    TQueueSettings settings;
    settings.Account = broker.account;
    settings.Password = broker.password;
    settings.Port = broker.port;
    settings.ManagementPort = broker.managementPort;
    WriteQueueSettings(StatisticsIniPath(), settings);
}

std::unique_ptr<IMessageBroker> ConnectTestBroker()
{
    auto broker = CreateMessageBroker();
    broker->Connect(TestBrokerSettings());
    return broker;
}

// Polls up to 1000 rounds of 20 ms, about 20 seconds in all. qWait keeps processing events between
// rounds.
std::optional<TBrokerMessage> AwaitMessage(IMessageBroker& broker, const QString& queue, qsizetype maxSize)
{
    for (int round = 0; round < 1000; ++round) {
        if (auto m = broker.Get(queue, maxSize))
            return m;
        QTest::qWait(20);
    }
    return std::nullopt;
}

TTestSyncService::TTestSyncService(QByteArray reply) : m_broker(ConnectTestBroker()), m_reply(std::move(reply))
{
    // Queues are declared before they are purged, so the purge never meets a missing queue, and
    // leftovers from earlier runs are never answered.
    for (const QString& q :
         {QueueName::Request, QueueName::Reply, QueueName::Import, QueueName::Delete, QueueName::SuperiorFiles})
        m_broker->DeclareQueue(q);
    for (const QString& q :
         {QueueName::Request, QueueName::Reply, QueueName::Import, QueueName::Delete, QueueName::SuperiorFiles})
        m_broker->Purge(q);
    // The thread starts last, once the connection and reply are in place.
    m_thread = std::thread([this] { run(); });
}

TTestSyncService::~TTestSyncService()
{
    // run checks the flag once per loop, so the join waits at most one Get or one 10 ms sleep.
    m_stop = true;
    m_thread.join();
}

void TTestSyncService::run()
{
    // Requests with any other body are taken off the queue and dropped. After an answer the loop
    // skips the sleep, so queued requests drain at once. A queue error ends the thread, after
    // which RequestsAnswered stops growing.
    while (!m_stop) {
        try {
            const auto request = m_broker->Get(QueueName::Request, 1 << 20);
            if (request && request->body == ReceivedListRequestText()) {
                ++m_answered;
                m_broker->Put(QueueName::Reply, m_reply);
                continue;
            }
        } catch (const EQueueError& e) {
            qWarning("test synchronisation service: %s", e.what());
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

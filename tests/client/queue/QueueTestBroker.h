#pragma once
// The throwaway broker of the tests (started by scripts/mq-test-broker.sh)
// and a stand-in for the data synchronisation service that answers on it.

#include "common/queue/MessageBroker.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// The broker's settings from the file the harness wrote. Empty host when no
// broker is configured.
TBrokerSettings TestBrokerSettings();
// The same broker over TLS: host "localhost" (the only name its certificate
// bears), its TLS ports, and the test CA that signed its certificate.
TBrokerSettings TestTlsBrokerSettings();
// Files beside the test CA: "otherca.pem" (a CA that signed nothing of the
// broker's), "client.pem" and "client.key" (a client certificate of the test CA).
QString TestTlsFile(const QString& name);
// Skips the test when no broker is configured, unless under CI (CI=true),
// where a missing broker fails the test.
#define REQUIRE_TEST_BROKER()                                                                                          \
    do {                                                                                                               \
        if (TestBrokerSettings().host.isEmpty()) {                                                                     \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                                   \
                QFAIL("no test broker is running (scripts/mq-test-broker.sh start failed?)");                          \
            QSKIP("no message broker configured for the tests (VARNEL_TEST_MQENV)");                                   \
        }                                                                                                              \
    } while (false)

// Writes statistics.ini of the test's installation folder so that the client
// connects to the test broker (ServerName and section MessageQueue).
void UseTestBroker(const QString& serverName);
// A connection of the test's own to the test broker.
std::unique_ptr<IMessageBroker> ConnectTestBroker();
// Takes the next message from a queue, waiting for it a bounded number of
// rounds; none when none came.
std::optional<TBrokerMessage> AwaitMessage(IMessageBroker& broker, const QString& queue, qsizetype maxSize = 1 << 24);

// The synchronisation service: declares the service's queues and answers
// every "GetReciveDataInfoList" on S_Message with the reply bytes given.
class TTestSyncService {
public:
    explicit TTestSyncService(QByteArray reply);
    ~TTestSyncService();
    int RequestsAnswered() const { return m_answered; }

private:
    void run();
    std::unique_ptr<IMessageBroker> m_broker;
    QByteArray m_reply;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    std::thread m_thread;
};

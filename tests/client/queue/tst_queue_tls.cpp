// The queue connection over TLS against the real test broker, which listens
// with a certificate for "localhost" signed by the test CA: AMQP and the
// management interface work when the certificate is the one the settings
// trust; a certificate of another CA, a host its certificate does not name,
// and a port without TLS are refused with a message saying so, never used in
// plain. The client's queue connection takes the TLS settings from its
// section MessageQueue.

#include "QueueTestBroker.h"
#include "client/queue/OnceMQManager.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/queue/QueueSettings.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>

namespace {

// Queue names the tests declare and remove on the test broker; kForward names both a forwarding
// and the queue it reads, so tests put on it and remove it as a queue.
const QString kQueue = QStringLiteral("varnel_tls_test");
const QString kForward = QStringLiteral("varnel_tls_forward");
const QString kTarget = QStringLiteral("varnel_tls_target");

QString failureOf(const TBrokerSettings& settings)
{
    auto broker = CreateMessageBroker();
    try {
        broker->Connect(settings);
    } catch (const EQueueError& e) {
        return e.message();
    }
    return {};
}

// A GET of the management interface as the broker's administrator.
QJsonDocument managementGet(const QString& path)
{
    // Always asks the plain test broker's management port with its administrator account, whatever
    // settings the calling test uses, so the broker's state is read apart from the connection
    // under test.
    const TBrokerSettings b = TestBrokerSettings();
    // The path is filled in last, so its own "%2F" (the default virtual host "/", percent-encoded)
    // is not taken as a placeholder by arg; callers pass it already encoded.
    QNetworkRequest request(QUrl(QStringLiteral("http://%1:%2%3").arg(b.host).arg(b.managementPort).arg(path)));
    // Basic authentication: "account:password" from UTF-8 bytes, in Base64.
    request.setRawHeader("Authorization", "Basic " + (b.account.toUtf8() + ':' + b.password.toUtf8()).toBase64());
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The finished signal is connected before the check, so a reply that finishes between get and
    // exec is not missed, and one already finished needs no loop.
    if (!reply->isFinished())
        loop.exec();
    // A failed request or a body that is not JSON gives a null document, so callers get an empty
    // object or array instead of an error.
    return QJsonDocument::fromJson(reply->readAll());
}

// The forwarding's stored value.
QJsonObject storedForward(const QString& queue)
{
    // An unknown forwarding gives an empty object, as does a failed request.
    return managementGet(QStringLiteral("/api/parameters/shovel/%2F/") + queue)
        .object()
        .value(QStringLiteral("value"))
        .toObject();
}

// The forwarding's state and the time it was last started, as the broker says.
QJsonObject forwardStatus(const QString& queue)
{
    // Scans the runtime status of the forwardings in the default virtual host for the queue's
    // name; an empty object means it is not listed, which forwardingRefusesAnUntrustedBroker polls
    // on.
    for (const QJsonValue& v : managementGet(QStringLiteral("/api/shovels/%2F")).array()) {
        if (v.toObject().value(QStringLiteral("name")).toString() == queue)
            return v.toObject();
    }
    return {};
}

// An https server of the test's own with one of the test certificates,
// answering every request "404": a management interface whose certificate
// the test chooses.
class TTestHttpsServer : public QSslServer {
public:
    explicit TTestHttpsServer(const QString& certificate)
    {
        // The argument is a base name: "<name>.pem" gives the certificate (only its first one is
        // used) and "<name>.key" the RSA key, both through TestTlsFile; a key file that does not
        // open leaves the key unset.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(
            QSslCertificate::fromPath(TestTlsFile(certificate + QStringLiteral(".pem"))).value(0));
        QFile key(TestTlsFile(certificate + QStringLiteral(".key")));
        if (key.open(QIODevice::ReadOnly))
            config.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        // The client is asked for no certificate: only the client's check of this server's
        // certificate is under test.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        setSslConfiguration(config);
        connect(this, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QIODevice::readyRead, socket, [socket] {
                    // Waits until the whole request header, ended by an empty line, is buffered,
                    // looking at up to 64 KiB; any body is ignored.
                    if (!socket->peek(1 << 16).contains("\r\n\r\n"))
                        return;
                    socket->readAll();
                    // Every request gets a 404 without a body and the socket is closed;
                    // ForwardAddress reports that as no forwarding, which the accepting rows of
                    // managementChecksItsCertificate expect.
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system choose a free loopback port; tests read it with serverPort() and
        // check isListening() first.
        listen(QHostAddress::LocalHost, 0);
    }
};

} // namespace

// Each slot is a Qt Test case, run once per row of its _data slot where it has one; cases that
// need the running broker begin with REQUIRE_TEST_BROKER.
class TestQueueTls : public QObject {
    Q_OBJECT

private slots:
    void settingsKeepTheTlsKeys()
    {
        // Starts from no settings file, so nothing from an earlier run is read back; the directory
        // is made first so the write can succeed.
        QDir().mkpath(QFileInfo(StatisticsIniPath()).absolutePath());
        QFile::remove(StatisticsIniPath());
        TQueueSettings s;
        s.Account = QStringLiteral("clerk");
        s.Password = QStringLiteral("Secret-4711");
        s.Tls.enabled = true;
        s.Tls.caFile = QStringLiteral("/etc/varnel/ca.pem");
        s.Tls.certFile = QStringLiteral("/etc/varnel/client.pem");
        s.Tls.keyFile = QStringLiteral("/etc/varnel/client.key");
        s.Tls.verifyHostName = false;
        // The ports are written explicitly here, so the first round trip does not depend on the
        // defaults; those are checked below.
        s.Port = 5671;
        s.ManagementPort = 15671;
        WriteQueueSettings(StatisticsIniPath(), s);
        TQueueSettings back = ReadQueueSettings(StatisticsIniPath());
        QVERIFY(back.Tls.enabled);
        QCOMPARE(back.Tls.caFile, s.Tls.caFile);
        QCOMPARE(back.Tls.certFile, s.Tls.certFile);
        QCOMPARE(back.Tls.keyFile, s.Tls.keyFile);
        QVERIFY(!back.Tls.verifyHostName);

        // Without ports written, TLS has its own default ports.
        TIniFile ini(StatisticsIniPath());
        // Writing empty values blanks the keys, which ReadQueueSettings must treat as unset: with
        // TLS still on, the ports read as 5671 and 15671 and the name check as on.
        ini.writeString(QLatin1String(kQueueSection), QStringLiteral("Port"), QString());
        ini.writeString(QLatin1String(kQueueSection), QStringLiteral("ManagementPort"), QString());
        ini.writeString(QLatin1String(kQueueSection), QStringLiteral("TlsVerifyHostName"), QString());
        back = ReadQueueSettings(StatisticsIniPath());
        QCOMPARE(back.Port, 5671);
        QCOMPARE(back.ManagementPort, 15671);
        QVERIFY(back.Tls.verifyHostName); // on unless said otherwise

        // TLS switched off leaves no TLS setting behind.
        back.Tls.enabled = false;
        back.Port = 5672;
        back.ManagementPort = 15672;
        // The switched-off settings still carry the file paths in memory; reading back must find
        // them empty, the name check on again and the plain port 5672.
        WriteQueueSettings(StatisticsIniPath(), back);
        const TQueueSettings plain = ReadQueueSettings(StatisticsIniPath());
        QVERIFY(!plain.Tls.enabled);
        QVERIFY(plain.Tls.caFile.isEmpty());
        QVERIFY(plain.Tls.certFile.isEmpty());
        QVERIFY(plain.Tls.verifyHostName);
        QCOMPARE(plain.Port, 5672);
        // No settings file is left behind for other cases.
        QFile::remove(StatisticsIniPath());
    }

    void connects_data()
    {
        // Per row: the host dialled, the CA file trusted, whether a client certificate is
        // presented, the name check, whether the broker's plain AMQP port is dialled instead of
        // its TLS port, and the text the refusal must hold.
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<bool>("clientCertificate");
        QTest::addColumn<bool>("verifyHostName");
        QTest::addColumn<bool>("plainPort");
        QTest::addColumn<QString>("refusal"); // empty: connects

        QTest::newRow("the test CA, its name") << "localhost"
                                               << "ca.pem" << false << true << false << "";
        QTest::newRow("with a client certificate") << "localhost"
                                                   << "ca.pem" << true << true << false << "";
        QTest::newRow("another CA") << "localhost"
                                    << "otherca.pem" << false << true << false << "证书未通过验证";
        // Turning off the name check does not turn off the chain check: another CA is still
        // refused.
        QTest::newRow("another CA, name check off") << "localhost"
                                                    << "otherca.pem" << false << false << false << "证书未通过验证";
        QTest::newRow("an address the certificate does not name") << "127.0.0.1"
                                                                  << "ca.pem" << false << true << false << "主机名不符";
        QTest::newRow("name check off") << "127.0.0.1"
                                        << "ca.pem" << false << false << false << "";
        QTest::newRow("a port without TLS") << "localhost"
                                            << "ca.pem" << false << true << true << "加密连接未能建立";
        // missing.pem names no file, so the refusal concerns the CA file itself and names no host.
        QTest::newRow("no CA file") << "localhost"
                                    << "missing.pem" << false << true << false << "CA 证书文件";
    }
    void connects()
    {
        REQUIRE_TEST_BROKER();
        QFETCH(QString, host);
        QFETCH(QString, caFile);
        QFETCH(bool, clientCertificate);
        QFETCH(bool, verifyHostName);
        QFETCH(bool, plainPort);
        QFETCH(QString, refusal);
        // Only the row's fields are overridden on the test broker's TLS settings; the client
        // certificate fields keep what TestTlsBrokerSettings gives unless the row asks for the
        // client certificate.
        TBrokerSettings s = TestTlsBrokerSettings();
        s.host = host;
        s.tls.caFile = TestTlsFile(caFile);
        s.tls.verifyHostName = verifyHostName;
        if (clientCertificate) {
            s.tls.certFile = TestTlsFile(QStringLiteral("client.pem"));
            s.tls.keyFile = TestTlsFile(QStringLiteral("client.key"));
        }
        // The TLS client then meets a port that does not speak TLS; the row expects a refusal, not
        // a fall back to plain.
        if (plainPort)
            s.port = TestBrokerSettings().port;

        // The first attempt only collects the failure text; a working row connects again with a
        // second broker to use the connection.
        const QString failure = failureOf(s);
        if (!refusal.isEmpty()) {
            QVERIFY2(failure.contains(refusal), qPrintable(failure));
            if (!refusal.contains(QStringLiteral("CA 证书文件")))
                QVERIFY(failure.contains(s.host));
            QVERIFY(!failure.contains(s.password));
            return;
        }
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // A full round trip over TLS: declare, purge what earlier runs left, put, and wait for the
        // same body.
        auto broker = CreateMessageBroker();
        broker->Connect(s);
        broker->DeclareQueue(kQueue);
        broker->Purge(kQueue);
        broker->Put(kQueue, "over TLS");
        const auto message = AwaitMessage(*broker, kQueue);
        QVERIFY(message);
        QCOMPARE(message->body, QByteArray("over TLS"));
        broker->RemoveQueue(kQueue);
    }

    // Forwarding is set through the management interface, over https.
    void forwardingOverHttps()
    {
        REQUIRE_TEST_BROKER();
        auto broker = CreateMessageBroker();
        // The TLS settings send management requests to the TLS management port, while the
        // forwarding targets the plain AMQP port of the same broker, so a message put on kForward
        // arrives on kTarget.
        broker->Connect(TestTlsBrokerSettings());
        const QString target = QStringLiteral("127.0.0.1:%1").arg(TestBrokerSettings().port);
        broker->DeclareQueue(kTarget);
        broker->Purge(kTarget);
        broker->CreateForward(kForward, target, kTarget);
        // ForwardAddress reports the address as it was given to CreateForward.
        QCOMPARE(broker->ForwardAddress(kForward), std::optional<QString>(target));
        broker->Put(kForward, "forwarded");
        const auto message = AwaitMessage(*broker, kTarget);
        QVERIFY(message);
        QCOMPARE(message->body, QByteArray("forwarded"));
        broker->RemoveForward(kForward);
        QCOMPARE(broker->ForwardAddress(kForward), std::nullopt);
        broker->RemoveQueue(kForward);
        broker->RemoveQueue(kTarget);
    }

    // The broker's forwarding speaks TLS to the remote broker, checks its
    // certificate, and logs in by a certificate of its own: the stored
    // address holds no password, and the message arrives on R_File through
    // the forwarding account, which may do no more than put there.
    void forwardingLogsInByCertificate()
    {
        REQUIRE_TEST_BROKER();
        // The client connects in plain, but its forward settings carry the test CA and the
        // forwarding's own certificate and key, with which the forwarding must reach the broker's
        // TLS port.
        const TBrokerSettings tls = TestTlsBrokerSettings();
        TBrokerSettings s = TestBrokerSettings();
        s.forward.caFile = tls.tls.caFile;
        s.forward.certFile = TestTlsFile(QStringLiteral("forward.pem"));
        s.forward.keyFile = TestTlsFile(QStringLiteral("forward.key"));
        auto broker = CreateMessageBroker();
        broker->Connect(s);
        const QString superior = QStringLiteral("R_File");
        broker->DeclareQueue(superior);
        broker->Purge(superior);
        // The remote is the TLS settings' host and port, so the stored URI must name localhost,
        // the name in the broker's certificate.
        const QString remote = QStringLiteral("%1:%2").arg(tls.host).arg(tls.port);
        broker->CreateForward(kForward, remote, superior);
        QCOMPARE(broker->ForwardAddress(kForward), std::optional<QString>(remote));
        const QJsonObject stored = storedForward(kForward);
        const QString uri = stored.value(QStringLiteral("dest-uri")).toString();
        QVERIFY2(uri.startsWith(QStringLiteral("amqps://localhost:")), qPrintable(uri));
        // No user info ('@'), account or password may be stored; the login must come from the
        // certificate (EXTERNAL mechanism) with the peer checked.
        QVERIFY2(!uri.contains(u'@') && !uri.contains(s.password) && !uri.contains(s.account), qPrintable(uri));
        QVERIFY(uri.contains(QStringLiteral("verify=verify_peer")));
        QVERIFY(uri.contains(QStringLiteral("auth_mechanism=external")));

        // Seen from settings without the certificate, it is to be made anew.
        auto plain = CreateMessageBroker();
        // These settings lack the forward certificate, and ForwardAddress reports nothing for the
        // same stored forwarding.
        plain->Connect(TestBrokerSettings());
        QCOMPARE(plain->ForwardAddress(kForward), std::nullopt);

        broker->Put(kForward, "by certificate");
        const auto message = AwaitMessage(*broker, superior);
        QVERIFY(message);
        QCOMPARE(message->body, QByteArray("by certificate"));
        broker->RemoveForward(kForward);
        // R_File is left in place; it is purged at the start of the cases that use it.
        broker->RemoveQueue(kForward);
    }

    // Forwarding to a broker whose certificate the CA file does not vouch
    // for moves nothing.
    void forwardingRefusesAnUntrustedBroker()
    {
        REQUIRE_TEST_BROKER();
        const TBrokerSettings tls = TestTlsBrokerSettings();
        TBrokerSettings s = TestBrokerSettings();
        // otherca.pem does not vouch for the broker's server certificate, so the forwarding's TLS
        // connection to the remote must fail.
        s.forward.caFile = TestTlsFile(QStringLiteral("otherca.pem"));
        s.forward.certFile = TestTlsFile(QStringLiteral("forward.pem"));
        s.forward.keyFile = TestTlsFile(QStringLiteral("forward.key"));
        auto broker = CreateMessageBroker();
        broker->Connect(s);
        const QString superior = QStringLiteral("R_File");
        broker->DeclareQueue(superior);
        broker->Purge(superior);
        broker->CreateForward(kForward, QStringLiteral("%1:%2").arg(tls.host).arg(tls.port), superior);
        broker->Put(kForward, "must stay");
        // The broker starts the forwarding again after a failed start: once
        // it has, the first start failed.
        QTRY_VERIFY_WITH_TIMEOUT(!forwardStatus(kForward).isEmpty(), 30000);
        const QString firstStart = forwardStatus(kForward).value(QStringLiteral("timestamp")).toString();
        QTRY_VERIFY_WITH_TIMEOUT(forwardStatus(kForward).value(QStringLiteral("timestamp")).toString() != firstStart,
                                 60000);
        QVERIFY(forwardStatus(kForward).value(QStringLiteral("state")).toString() != QLatin1String("running"));
        // Nothing reached R_File.
        QCOMPARE(broker->Get(superior, 1 << 20), std::nullopt);
        broker->RemoveForward(kForward);
        // After the forwarding is removed, the message is still on kForward and is read back from
        // it.
        const auto kept = broker->Get(kForward, 1 << 20);
        QVERIFY(kept);
        QCOMPARE(kept->body, QByteArray("must stay"));
        broker->RemoveQueue(kForward);
    }

    // A management port without TLS is refused, not spoken to in plain.
    void managementWithoutTlsIsRefused()
    {
        REQUIRE_TEST_BROKER();
        TBrokerSettings s = TestTlsBrokerSettings();
        // AMQP goes over TLS to the TLS port, but management requests go to the plain management
        // port.
        s.managementPort = TestBrokerSettings().managementPort;
        auto broker = CreateMessageBroker();
        broker->Connect(s);
        try {
            broker->CreateForward(kForward, QStringLiteral("127.0.0.1"), kTarget);
            // Reached only if CreateForward returns without throwing.
            QFAIL("a forward was set over a management port without TLS");
        } catch (const EQueueError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("加密连接未能建立")), qPrintable(e.message()));
            QVERIFY(!e.message().contains(s.password));
        }
        auto good = CreateMessageBroker();
        // A broker fully on TLS confirms that nothing was stored, then removes kForward in case a
        // queue was declared.
        good->Connect(TestTlsBrokerSettings());
        QCOMPARE(good->ForwardAddress(kForward), std::nullopt);
        good->RemoveQueue(kForward);
    }

    // The management interface's certificate is checked as the broker's is:
    // the broker answers AMQP, a server of the test's own the management
    // requests, with a certificate of another CA or for another name.
    void managementChecksItsCertificate_data()
    {
        // certificate is a base name served by TTestHttpsServer: "server" is from the test CA with
        // its name, "otherserver" from another CA, "elsewhere" from the test CA for another name;
        // only a wrong name passes with the name check off.
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<bool>("verifyHostName");
        QTest::addColumn<bool>("refused");
        QTest::newRow("the test CA, its name") << "server" << true << false;
        QTest::newRow("another CA") << "otherserver" << true << true;
        QTest::newRow("another CA, name check off") << "otherserver" << false << true;
        QTest::newRow("another name") << "elsewhere" << true << true;
        QTest::newRow("another name, name check off") << "elsewhere" << false << false;
    }
    void managementChecksItsCertificate()
    {
        REQUIRE_TEST_BROKER();
        QFETCH(QString, certificate);
        QFETCH(bool, verifyHostName);
        QFETCH(bool, refused);
        // AMQP still goes to the real broker; only the management port is moved to this server,
        // which lives until the case ends.
        TTestHttpsServer server(certificate);
        QVERIFY(server.isListening());
        TBrokerSettings s = TestTlsBrokerSettings();
        s.managementPort = server.serverPort();
        s.tls.verifyHostName = verifyHostName;
        auto broker = CreateMessageBroker();
        broker->Connect(s);
        QString failure;
        try {
            // For an accepted certificate the 404 makes ForwardAddress report no forwarding; for a
            // refused one it throws and the message is kept.
            QCOMPARE(broker->ForwardAddress(kForward), std::nullopt); // "404"
        } catch (const EQueueError& e) {
            failure = e.message();
        }
        if (!refused) {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        // The refusal must name the host, localhost, and the management interface, and must not
        // contain the password.
        QVERIFY2(failure.contains(QStringLiteral("拒绝连接消息服务器 localhost 的管理接口")), qPrintable(failure));
        QVERIFY(!failure.contains(s.password));
    }

    // With the name check off only a name that does not match is let pass.
    void managementNameCheckOff()
    {
        REQUIRE_TEST_BROKER();
        TBrokerSettings s = TestTlsBrokerSettings();
        s.host = QStringLiteral("127.0.0.1");
        s.tls.verifyHostName = false;
        auto broker = CreateMessageBroker();
        broker->Connect(s);
        QCOMPARE(broker->ForwardAddress(kForward), std::nullopt);
    }

    // The client's connection reads TLS from its settings.
    void clientConnectsOverTls()
    {
        REQUIRE_TEST_BROKER();
        // UseTestBroker points the client's settings at the broker; the TLS ports and files are
        // then copied into them, so OnceMQManager reads TLS only from the file.
        UseTestBroker(QStringLiteral("localhost"));
        const TBrokerSettings tls = TestTlsBrokerSettings();
        TQueueSettings s = ReadQueueSettings(StatisticsIniPath());
        s.Port = tls.port;
        s.ManagementPort = tls.managementPort;
        s.Tls = tls.tls;
        WriteQueueSettings(StatisticsIniPath(), s);
        QVERIFY2(OnceMQManager::ConnectQueueManager(), qPrintable(OnceMQManager::LastError()));
        {
            // The queue is prepared through a separate connection, closed at the end of the block.
            auto service = ConnectTestBroker();
            service->DeclareQueue(kQueue);
            service->Purge(kQueue);
        }
        OnceMQManager::PutMessage(kQueue, "client over TLS");
        QCOMPARE(OnceMQManager::GetMessageText(kQueue), QByteArray("client over TLS"));
        // GetQueueRemoteInfo goes through the management interface, so a result shows management
        // over https works too.
        QCOMPARE(OnceMQManager::GetQueueRemoteInfo(kForward), std::nullopt); // management over https
        OnceMQManager::DisconnectQueueManager();

        // With another CA the client must refuse, report the certificate failure in LastError and
        // stay disconnected.
        s.Tls.caFile = TestTlsFile(QStringLiteral("otherca.pem"));
        WriteQueueSettings(StatisticsIniPath(), s);
        QVERIFY(!OnceMQManager::ConnectQueueManager());
        QVERIFY2(OnceMQManager::LastError().contains(QStringLiteral("证书未通过验证")),
                 qPrintable(OnceMQManager::LastError()));
        QVERIFY(!OnceMQManager::IsConnected());

        // The TLS settings kept, the host the certificate does not name.
        s.Tls.caFile = tls.tls.caFile;
        s.Host = QStringLiteral("127.0.0.1");
        WriteQueueSettings(StatisticsIniPath(), s);
        QVERIFY(!OnceMQManager::ConnectQueueManager());
        QVERIFY2(OnceMQManager::LastError().contains(QStringLiteral("主机名不符")),
                 qPrintable(OnceMQManager::LastError()));
        // The queue is removed through a separate connection, since the client is not connected.
        ConnectTestBroker()->RemoveQueue(kQueue);
    }
};

QTEST_MAIN(TestQueueTls)
#include "tst_queue_tls.moc"

// The message-queue transport against a real broker: the received-list
// request answered by a stand-in synchronisation service, the import and
// delete requests, the forwarding queue to the superior, and the failures.

#include "QueueTestBroker.h"
#include "client/queue/OnceMQManager.h"
#include "client/queue/QueueMessages.h"
#include "client/queue/QueueRequests.h"
#include "client/shell/QueueConnection.h"
#include "client/shell/SystemInfo.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"
#include "common/queue/QueueSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Lets QList<TReceiveDataInfo> be a data column in parseReply_data.
Q_DECLARE_METATYPE(QList<TReceiveDataInfo>)

namespace {

// UTF-8 literal to the GBK bytes the service exchanges.
QByteArray gbk(const char* utf8) { return ToGbk(QString::fromUtf8(utf8)); }

// One reply record written byte by byte, as the service sends it.
QByteArray record(std::initializer_list<std::pair<const char*, QByteArray>> pairs)
{
    // Pairs are joined as "name=value" with '^' and the record ends with byte 0x80; for example
    // {{"A", "1"}, {"B", "2"}} gives "A=1^B=2" then 0x80, and values go in as raw bytes.
    QByteArray out;
    for (const auto& [name, value] : pairs) {
        if (!out.isEmpty())
            out += '^';
        out += QByteArray(name) + '=' + value;
    }
    return out + '\x80';
}

TReceiveDataInfo info(const char* orgCode, const char* orgName, const char* package, const char* status)
{
    // Only the four fields given are set; the rest keep their defaults, as a parsed record without
    // those names must.
    TReceiveDataInfo i;
    i.OrgCode = QString::fromUtf8(orgCode);
    i.OrgName = QString::fromUtf8(orgName);
    i.PackageName = QString::fromUtf8(package);
    i.PackageStatus = QString::fromUtf8(status);
    return i;
}

std::optional<QList<TReceiveDataInfo>> requestList()
{
    TReceivedListRequest request;
    // Polls every 20 ms for at most 1000 rounds, about 20 s; nullopt means no reply came, and an
    // exception from Poll passes through.
    request.Start();
    for (int round = 0; round < 1000; ++round) {
        if (auto records = request.Poll())
            return records;
        QTest::qWait(20);
    }
    return std::nullopt;
}

} // namespace

class TestQueueTransport : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Each case starts disconnected and without a settings file, so settings come from
        // defaults or UseTestBroker.
        OnceMQManager::DisconnectQueueManager();
        QFile::remove(StatisticsIniPath());
    }
    // Disconnects even after a failed case, so the next one starts clean.
    void cleanup() { OnceMQManager::DisconnectQueueManager(); }

    void queueHost_data()
    {
        QTest::addColumn<QString>("serverName");
        QTest::addColumn<QString>("host");
        QTest::newRow("upper") << "LOCALHOST"
                               << "127.0.0.1";
        QTest::newRow("lower") << "localhost"
                               << "127.0.0.1";
        QTest::newRow("mixed stays") << "LocalHost"
                                     << "LocalHost";
        QTest::newRow("address") << "192.168.1.10"
                                 << "192.168.1.10";
    }
    void queueHost()
    {
        QFETCH(QString, serverName);
        QFETCH(QString, host);
        QCOMPARE(OnceMQManager::QueueHost(serverName), host);
    }

    void settingsKeepThePasswordScrambled()
    {
        QDir().mkpath(QFileInfo(StatisticsIniPath()).absolutePath());
        // init removed the file, so this reads the defaults.
        const TQueueSettings defaults = ReadQueueSettings(StatisticsIniPath());
        QCOMPARE(defaults.Account, DefaultQueueAccount());
        QVERIFY(defaults.Password.isEmpty()); // no built-in password
        // The fields are Account, Password, Port and ManagementPort, in that order.
        TQueueSettings s{QStringLiteral("clerk"), QStringLiteral("Secret-4711"), 5999, 15999};
        WriteQueueSettings(StatisticsIniPath(), s);
        QFile file(StatisticsIniPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The password is stored scrambled: the file's raw bytes must not contain it, yet it reads
        // back unchanged.
        QVERIFY(!file.readAll().contains("Secret-4711"));
        const TQueueSettings back = ReadQueueSettings(StatisticsIniPath());
        QCOMPARE(back.Account, s.Account);
        QCOMPARE(back.Password, s.Password);
        QCOMPARE(back.Port, 5999);
        QCOMPARE(back.ManagementPort, 15999);
    }

    // Replies parsed without a broker: the separators count only where a
    // GBK character starts, and a malformed reply is refused.
    void parseReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<TReceiveDataInfo>>("expected");
        // A second record without PackageName and PackageStatus yields empty strings for them, and
        // names the parser does not know are ignored.
        QTest::newRow("one record") << record({{"OrgCode", "001.002"},
                                               {"OrgName", gbk("第一支部")},
                                               {"PackageName", "p1"},
                                               {"PackageStatus", gbk("未入库")}})
                                    << QList<TReceiveDataInfo>{info("001.002", "第一支部", "p1", "未入库")};
        // 亐 is 0x81 0x80 and 乛 0x81 0x5E in GBK: separators as second bytes.
        QTest::newRow("separator bytes inside characters")
            << record({{"OrgCode", "001"},
                       {"OrgName", gbk("亐乛支部")},
                       {"PackageName", gbk("亐_001")},
                       {"PackageStatus", gbk("已入库")}})
                + record({{"OrgCode", "002"}, {"OrgName", gbk("皜")}})
            << QList<TReceiveDataInfo>{info("001", "亐乛支部", "亐_001", "已入库"), info("002", "皜", "", "")};
        // "Other" is skipped and only OrgCode is filled in.
        QTest::newRow("unknown names and missing names")
            << record({{"Other", "x"}, {"OrgCode", "003"}}) << QList<TReceiveDataInfo>{info("003", "", "", "")};
        // A reply of the terminator alone is a valid empty list.
        QTest::newRow("empty reply") << QByteArray("\x80") << QList<TReceiveDataInfo>{};
    }
    void parseReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QList<TReceiveDataInfo>, expected);
        QCOMPARE(ParseReceivedList(reply), expected);
    }

    void malformedReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // Refused per the row names: a pair without '=', a reply ending inside a double-byte
        // character and without its terminator, and a lead byte followed by a space.
        QTest::newRow("pair without =") << QByteArray("OrgCode=001^garbage\x80");
        QTest::newRow("ends inside a character") << QByteArray("OrgName=\xd6\xd0\xd6");
        QTest::newRow("lead byte without second byte") << QByteArray("OrgName=\xd6\x20\x80");
    }
    void malformedReply()
    {
        QFETCH(QByteArray, reply);
        QVERIFY_THROWS_EXCEPTION(EQueueError, ParseReceivedList(reply));
    }

    // The service reads back what the list's import button sends, names
    // whose GBK bytes hold the separator included.
    void importRequestRoundTrip_data()
    {
        // ImportRequestText and ParseImportRequest must be inverses, also for no names and for
        // names whose GBK bytes hold '^' or 0x80.
        QTest::addColumn<QStringList>("names");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("one") << QStringList{QStringLiteral("甲_001.001_信息上报_2026.12.10")};
        QTest::newRow("separator byte inside a character")
            << QStringList{QStringLiteral("亐_001.002_信息上报_2026.12.10"), QStringLiteral("乛^_001.003")};
    }
    void importRequestRoundTrip()
    {
        QFETCH(QStringList, names);
        QCOMPARE(ParseImportRequest(ImportRequestText(names)), names);
    }
    void notAnImportRequest_data()
    {
        QTest::addColumn<QByteArray>("text");
        // A list request, a delete request, a lower-case "tf2db" prefix and a text ending inside a
        // character must all be refused.
        QTest::newRow("list request") << ReceivedListRequestText();
        QTest::newRow("delete request") << DeleteRequestText({{QStringLiteral("1"), QStringLiteral("x")}});
        QTest::newRow("lower case") << QByteArray("tf2dbx\x80");
        QTest::newRow("ends inside a character") << QByteArray("TF2DB\xd6");
    }
    void notAnImportRequest()
    {
        QFETCH(QByteArray, text);
        QVERIFY_THROWS_EXCEPTION(EQueueError, ParseImportRequest(text));
    }

    void disconnectWithoutConnection()
    {
        // Forces the state of no connection: handle 0 and empty status.
        SystemInfo().MQStatus.clear();
        SystemInfo().MQHandle = 0;
        // Disconnecting then returns false and changes nothing, and PutMessage throws instead of
        // sending.
        QVERIFY(!OnceMQManager::DisconnectQueueManager());
        QCOMPARE(SystemInfo().MQHandle, 0);
        QVERIFY(SystemInfo().MQStatus.isEmpty());
        QVERIFY_THROWS_EXCEPTION(EQueueError, OnceMQManager::PutMessage(QueueName::Request, "x"));
    }

    // The received list requested from the service through the broker.
    void receivedListFromService()
    {
        REQUIRE_TEST_BROKER();
        // The first record carries the extra ReportCount, the second a Desc; the first must be
        // receivable and the second not.
        const QByteArray reply = record({{"OrgCode", "001.001"},
                                         {"OrgName", gbk("亐乛第一支部")},
                                         {"PackageName", gbk("第一支部_001.001_信息上报_20260101")},
                                         {"PackageStatus", gbk("未入库")},
                                         {"ReportCount", "12"}})
            + record({{"OrgCode", "001.002"}, {"Desc", gbk("数据有误")}});
        TTestSyncService service(reply);
        UseTestBroker(QStringLiteral("localhost"));
        QVERIFY2(OnceMQManager::ConnectQueueManager(), qPrintable(OnceMQManager::LastError()));
        // Connected, the status reads "200" and the handle is non-zero; disconnecting clears both.
        QCOMPARE(SystemInfo().MQStatus, QStringLiteral("200"));
        QVERIFY(SystemInfo().MQHandle != 0);
        const auto records = requestList();
        QVERIFY(records);
        QCOMPARE(records->size(), 2);
        QCOMPARE(records->at(0).OrgName, QStringLiteral("亐乛第一支部"));
        QCOMPARE(records->at(0).PackageName, QStringLiteral("第一支部_001.001_信息上报_20260101"));
        QCOMPARE(records->at(0).ReportCount, QStringLiteral("12"));
        QVERIFY(records->at(0).IsReceivable());
        QCOMPARE(records->at(1).Desc, QStringLiteral("数据有误"));
        QVERIFY(!records->at(1).IsReceivable());
        // Exactly one request reached the service.
        QCOMPARE(service.RequestsAnswered(), 1);
        QVERIFY(OnceMQManager::DisconnectQueueManager());
        QVERIFY(SystemInfo().MQStatus.isEmpty());
        QCOMPARE(SystemInfo().MQHandle, 0);
    }

    void malformedReplyThroughBroker()
    {
        REQUIRE_TEST_BROKER();
        // The reply holds a pair without '=', so Poll must throw with the unrecognised-reply text;
        // the loop ends at the first reply, exception or timeout.
        TTestSyncService service(QByteArray("OrgCode=001^broken\x80"));
        UseTestBroker(QStringLiteral("127.0.0.1"));
        QVERIFY(OnceMQManager::ConnectQueueManager());
        TReceivedListRequest request;
        request.Start();
        bool refused = false;
        for (int round = 0; round < 1000 && !refused; ++round) {
            try {
                if (request.Poll())
                    break;
            } catch (const EQueueError& e) {
                refused = QString::fromUtf8(e.what()).contains(QStringLiteral("无法识别"));
                break;
            }
            QTest::qWait(20);
        }
        QVERIFY(refused);
        // The connection goes on working.
        OnceMQManager::PutMessage(QueueName::Import, ImportRequestText({QStringLiteral("p")}));
    }

    void importAndDeleteRequests()
    {
        REQUIRE_TEST_BROKER();
        TTestSyncService service({});
        UseTestBroker(QStringLiteral("127.0.0.1"));
        QVERIFY(OnceMQManager::ConnectQueueManager());
        SendImportRequest({QStringLiteral("亐_001.001_信息上报_20260101"), QStringLiteral("p2")});
        SendDeleteRequest(
            {{QStringLiteral("17"), QStringLiteral("亐支部_001")}, {QStringLiteral("18"), QStringLiteral("b")}});
        auto own = ConnectTestBroker();
        const auto import = AwaitMessage(*own, QueueName::Import);
        QVERIFY(import);
        // An import body is "TF2DB" then each name in GBK, each ended by 0x80.
        QCOMPARE(import->body, QByteArray("TF2DB") + gbk("亐_001.001_信息上报_20260101") + '\x80' + "p2\x80");
        const auto del = AwaitMessage(*own, QueueName::Delete);
        QVERIFY(del);
        // A delete body is "DELTF" then "<id>|<name>.rar" for each entry, each ended by 0x80;
        // {"18", "b"} gives "18|b.rar" and 0x80.
        QCOMPARE(del->body, QByteArray("DELTF17|") + gbk("亐支部_001") + ".rar\x80" + "18|b.rar\x80");
    }

    void failuresAreClear_data()
    {
        QTest::addColumn<QString>("failure");
        // Three rows aim put, clean and get at a queue that does not exist; the last sends a
        // relative path to PutFile.
        QTest::newRow("queue missing on put") << "put";
        QTest::newRow("queue missing on clean") << "clean";
        QTest::newRow("queue missing on get") << "get";
        QTest::newRow("relative file path") << "relative";
    }
    void failuresAreClear()
    {
        REQUIRE_TEST_BROKER();
        QFETCH(QString, failure);
        UseTestBroker(QStringLiteral("127.0.0.1"));
        QVERIFY(OnceMQManager::ConnectQueueManager());
        const QString missing = QStringLiteral("NoSuchQueue_4711");
        QString message;
        try {
            if (failure == QLatin1String("put"))
                OnceMQManager::PutMessage(missing, "x");
            else if (failure == QLatin1String("clean"))
                OnceMQManager::CleanMessages(missing);
            else if (failure == QLatin1String("get"))
                OnceMQManager::GetMessageText(missing);
            else
                OnceMQManager::PutFile(QueueName::Forward, QStringLiteral("package.rar"));
        } catch (const EQueueError& e) {
            message = e.message();
        }
        QVERIFY2(!message.isEmpty(), "no error");
        // The path row expects a different fragment from the missing-queue rows.
        QVERIFY2(message.contains(failure == QLatin1String("relative") ? QStringLiteral("完整路径")
                                                                       : QStringLiteral("不存在")),
                 qPrintable(message));
        // The connection goes on working after the failure.
        QVERIFY(!OnceMQManager::QueueExists(missing));
        // The failure must not have dropped the connection.
        QVERIFY(OnceMQManager::IsConnected());
    }

    void brokerDownOrRefused_data()
    {
        QTest::addColumn<bool>("wrongPort");
        QTest::newRow("broker down") << true;
        QTest::newRow("wrong password") << false;
    }
    void brokerDownOrRefused()
    {
        REQUIRE_TEST_BROKER();
        QFETCH(bool, wrongPort);
        UseTestBroker(QStringLiteral("127.0.0.1"));
        TQueueSettings s = ReadQueueSettings(StatisticsIniPath());
        // Port 1 has no listener, and the other row keeps the port but changes the password.
        if (wrongPort)
            s.Port = 1; // nothing listens there
        else
            s.Password = QStringLiteral("not-the-password-91");
        WriteQueueSettings(StatisticsIniPath(), s);
        QVERIFY(!OnceMQManager::ConnectQueueManager());
        QVERIFY(!OnceMQManager::LastError().isEmpty());
        // For the wrong-password row, the wrong password itself must not appear in the message.
        QVERIFY(!OnceMQManager::LastError().contains(s.Password));
        QVERIFY(SystemInfo().MQStatus.isEmpty());
        QCOMPARE(SystemInfo().MQHandle, 0);
        // With no connection made, reading throws instead of waiting.
        QVERIFY_THROWS_EXCEPTION(EQueueError, OnceMQManager::GetMessageText(QueueName::Reply));
    }

    // The program's start connects to the database host's broker; a broker
    // that cannot be reached does not stop it, and the end disconnects.
    void startupConnection_data()
    {
        QTest::addColumn<QString>("serverName");
        QTest::addColumn<bool>("brokerUp");
        QTest::newRow("LOCALHOST") << "LOCALHOST" << true;
        QTest::newRow("address") << "127.0.0.1" << true;
        QTest::newRow("broker down") << "LOCALHOST" << false;
        // .invalid is a reserved domain that never resolves, so that row fails at the name lookup.
        QTest::newRow("unknown host") << "no-such-host.invalid" << false;
    }
    void startupConnection()
    {
        REQUIRE_TEST_BROKER();
        QFETCH(QString, serverName);
        QFETCH(bool, brokerUp);
        UseTestBroker(serverName);
        // The broker-down row keeps the name LOCALHOST and points the port at 1, where nothing
        // listens.
        if (!brokerUp && serverName == QLatin1String("LOCALHOST")) {
            TQueueSettings s = ReadQueueSettings(StatisticsIniPath());
            s.Port = 1;
            WriteQueueSettings(StatisticsIniPath(), s);
        }
        InstallQueueTransport();
        {
            // The scope connects at its start and disconnects at its end; the status is "200"
            // inside exactly when the broker is up.
            TQueueConnectionScope scope;
            QCOMPARE(SystemInfo().MQStatus == QLatin1String("200"), brokerUp);
            QCOMPARE(OnceMQManager::IsConnected(), brokerUp);
        }
        QVERIFY(SystemInfo().MQStatus.isEmpty());
        QCOMPARE(SystemInfo().MQHandle, 0);
        // Clears the connection steps InstallQueueTransport set, so later cases do not connect
        // through them.
        SetQueueConnectionSteps({});
    }

    // A stand-alone installation without a queue in its settings does not
    // try to reach a broker at its start; one that names a queue does, and a
    // network installation always does (with its defaults).
    void startupReachesOnlyAConfiguredQueue_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("queueKey"); // a key written to section MessageQueue, if any
        QTest::addColumn<int>("brokersMade");
        QTest::addColumn<bool>("password"); // whether a queue password is set
        QTest::newRow("stand-alone without queue") << "vtSingle"
                                                   << "" << 0 << false;
        QTest::newRow("network client without a queue password") << "vtNetWorkClient"
                                                                 << "" << 0 << false;
        QTest::newRow("stand-alone with an account") << "vtSingle"
                                                     << "Account" << 1 << true;
        QTest::newRow("stand-alone with a port") << "vtSingle"
                                                 << "Port" << 1 << true;
        QTest::newRow("network client without queue") << "vtNetWorkClient"
                                                      << "" << 1 << true;
        QTest::newRow("area without queue") << "vtArea"
                                            << "" << 1 << true;
    }
    void startupReachesOnlyAConfiguredQueue()
    {
        QFETCH(QString, kind);
        QFETCH(QString, queueKey);
        QFETCH(int, brokersMade);
        QFETCH(bool, password);
        TIniFile ini(StatisticsIniPath());
        // VersionType is stored scrambled, as the program reads it.
        ini.writeString(QStringLiteral("ValidDataBase"), QStringLiteral("VersionType"), ScrambleText(kind));
        // A name that never resolves: an attempt fails at once.
        ini.writeString(QStringLiteral("ValidDataBase"), QStringLiteral("ServerName"),
                        QStringLiteral("no-such-host.invalid"));
        if (queueKey == QLatin1String("Port"))
            ini.writeString(QStringLiteral("MessageQueue"), queueKey, QStringLiteral("5673"));
        else if (!queueKey.isEmpty())
            ini.writeString(QStringLiteral("MessageQueue"), queueKey, QStringLiteral("clerks"));
        // Evaluated before the password is written, so whether a queue is wanted depends only on
        // the installation kind and the queue key.
        const bool wanted = QueueWanted(StatisticsIniPath());
        if (password)
            ini.writeString(QStringLiteral("MessageQueue"), QStringLiteral("Password"),
                            ScrambleText(QStringLiteral("pw")));
        int made = 0;
        // Counts the brokers the start makes, which shows whether a connection was tried.
        OnceMQManager::SetBrokerFactory([&made] {
            ++made;
            return CreateMessageBroker();
        });
        // Restores the steps and the default factory even when a check leaves the case early.
        auto restore = qScopeGuard([] {
            SetQueueConnectionSteps({});
            OnceMQManager::SetBrokerFactory([] { return CreateMessageBroker(); });
        });
        InstallQueueTransport();
        {
            TQueueConnectionScope scope;
            // The host never resolves, so no row connects; only the count of brokers made tells
            // the rows apart.
            QVERIFY(!OnceMQManager::IsConnected());
        }
        QCOMPARE(made, brokersMade);
        // A queue is wanted whenever a broker was made, and always for any kind but vtSingle; the
        // network row without a password is wanted yet makes none.
        QCOMPARE(wanted, brokersMade > 0 || kind != QLatin1String("vtSingle"));
        // Wanted, but without a password: nothing is tried, and the reason says what to run.
        if (wanted && !password)
            QVERIFY2(OnceMQManager::LastError().contains(QStringLiteral("--configure-queue")),
                     qPrintable(OnceMQManager::LastError()));
    }

    void oversizedMessageStaysOnTheQueue()
    {
        REQUIRE_TEST_BROKER();
        TTestSyncService service({});
        UseTestBroker(QStringLiteral("127.0.0.1"));
        QVERIFY(OnceMQManager::ConnectQueueManager());
        auto own = ConnectTestBroker();
        // kMessageLimit + 1 bytes, put directly by a separate connection so the client's own size
        // check is bypassed.
        const QByteArray big(OnceMQManager::kMessageLimit + 1, 'x');
        own->Put(QueueName::Reply, big);
        QVERIFY_THROWS_EXCEPTION(EQueueError, OnceMQManager::GetMessageText(QueueName::Reply));
        // The refused message was not taken off the queue: it is read back whole.
        const auto kept = AwaitMessage(*own, QueueName::Reply);
        QVERIFY(kept);
        QCOMPARE(kept->body.size(), big.size());
        // Nor is one that large sent.
        QVERIFY_THROWS_EXCEPTION(EQueueError, OnceMQManager::PutMessage(QueueName::Request, big));
    }

    // A package put on the forwarding queue reaches the superior's queue,
    // also after the superior's address changed.
    void forwardingQueueReachesTheSuperior()
    {
        REQUIRE_TEST_BROKER();
        TTestSyncService service({}); // declares the superior's R_File on the same broker
        UseTestBroker(QStringLiteral("127.0.0.1"));
        QVERIFY(OnceMQManager::ConnectQueueManager());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("支部_001_信息上报_20260101.rar"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The 18 bytes taken include the literal's terminating zero after "package bytes " and the
        // bytes 0x00, 0x80 and 0xFF (14 + 3 + 1); the explicit size keeps the embedded zero from
        // ending the data.
        QByteArray content("package bytes \x00\x80\xff", 18);
        file.write(content);
        file.close();
        auto own = ConnectTestBroker();
        // Empties the target queue and removes any earlier forwarding, so the first SendPackageUp
        // creates it fresh.
        own->Purge(QueueName::SuperiorFiles);
        if (own->ForwardAddress(QueueName::Forward))
            own->RemoveForward(QueueName::Forward);
        const int port = TestBrokerSettings().port;
        // The same broker under two addresses, so the second SendPackageUp must move the
        // forwarding, which GetQueueRemoteInfo then reports.
        const QString first = QStringLiteral("127.0.0.1:%1").arg(port);
        const QString second = QStringLiteral("localhost:%1").arg(port);

        SendPackageUp(first, path);
        QCOMPARE(OnceMQManager::GetQueueRemoteInfo(QueueName::Forward), std::optional<QString>(first));
        auto arrived = AwaitMessage(*own, QueueName::SuperiorFiles);
        QVERIFY(arrived);
        QCOMPARE(arrived->body, content);
        // The message carries the file name without its directory.
        QCOMPARE(arrived->fileName, QFileInfo(path).fileName());

        SendPackageUp(second, path);
        QCOMPARE(OnceMQManager::GetQueueRemoteInfo(QueueName::Forward), std::optional<QString>(second));
        arrived = AwaitMessage(*own, QueueName::SuperiorFiles);
        QVERIFY(arrived);
        QCOMPARE(arrived->body, content);

        // An address with a space and a slash is refused with EQueueError.
        QVERIFY_THROWS_EXCEPTION(EQueueError, SendPackageUp(QStringLiteral("bad address/x"), path));
    }
};

QTEST_MAIN(TestQueueTransport)
#include "tst_queue_transport.moc"

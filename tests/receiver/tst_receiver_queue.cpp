// The receiver taking packages from queue "R_File" of a real broker, as a
// program against a test database: a package arrives in the received list
// once, a message that is no package goes to the dead-letter queue, a run of
// packages all arrive once, and a receiver ended between storing a package
// and acknowledging it does not enter it twice when it starts again. The
// client's network transfer list, asking over the queues, shows what arrived
// and has it imported at the superior, once.

#include "client/exchange/InfoExchange.h"
#include "client/queue/OnceMQManager.h"
#include "client/queue/QueueMessages.h"
#include "client/queue/QueueRequests.h"
#include "client/queue/ui/QueueWindows.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"
#include "common/database/SqlExec.h"
#include "common/delivery/PackageSignature.h"
#include "common/delivery/PackageTrust.h"
#include "common/delivery/SigningKey.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageKinds.h"
#include "common/package/PackageSettings.h"
#include "common/queue/QueueSettings.h"
#include "receiver/QueueIntake.h"

#include "tests/client/queue/QueueTestBroker.h"
#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Yields "<missing>" for an unreadable file, so a stored copy that was never written cannot
// compare equal to an unreadable source as two empty arrays.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Default send date of made packages; it goes into the package file name and is what the first
// test expects in SENDDATE.
const QString kSendDate = QStringLiteral("2024.05.01");

// Texts the message-box hook was shown, in order; cleared before each window so every check sees
// only that window's prompts.
QStringList g_messages;
// Installed as the message-box hook: it records the text and answers yes, so no prompt waits for a
// user.
bool answer(const QString& text, bool)
{
    g_messages << text;
    return true;
}

// Returns whether LoadFinished was emitted within about 60 s (600 waits of 100 ms); a load that
// ends in time stops the loop early.
bool waitForLoad(TfrmReceiveDataInfoManager& window)
{
    QSignalSpy finished(&window, &TfrmReceiveDataInfoManager::LoadFinished);
    for (int round = 0; round < 600 && finished.isEmpty(); ++round)
        finished.wait(100);
    return !finished.isEmpty();
}
// Written as the Receiver section's MaxFileSize in initTestCase; the dead-letter data sends a body
// of 100001 bytes, one over it.
constexpr int kMaxFileSize = 100000; // as the test's settings say

} // namespace

// One receiver process, started in initTestCase with queue intake on, serves every test; tests
// that change its settings or environment stop and restart it, and init empties the received list
// before each test.
class TestReceiverQueue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void packageFromTheQueueIsEnteredOnce();
    void packageSentUpByALowerInstallationArrives();
    void notAPackageGoesToTheDeadLetterQueue_data();
    void notAPackageGoesToTheDeadLetterQueue();
    void hundredPackagesInARowArriveOnce();
    void endedBeforeAcknowledgingDoesNotEnterTwice();
    void firstReceiptPinsWithItsEntryOnly();
    void takesOverTlsOnlyFromTheTrustedBroker();
    void refusesToStartWithoutAQueuePassword();
    void transferListShowsAndImportsOnce();

private:
    // Starts the receiver with env and returns true once its stdout holds the started line within
    // 30 s; otherwise it logs what the receiver wrote.
    bool startReceiver(const QProcessEnvironment& env);
    void stopReceiver();
    QProcessEnvironment environment() const;
    // Where the receiver stores a received package under its home; stored(QString()) gives that
    // folder itself.
    QString stored(const QString& name) const { return m_home.filePath(QStringLiteral("信息输入/接收信息/") + name); }
    // Returns the made package's path, or an empty string when its data file cannot be written.
    QString makePackage(const QString& orgName, const QString& sendDate = kSendDate);
    // Rows of the received list with this full name; "entered once" is this count being 1.
    int rowsOf(const QString& fullName) const
    {
        return QueryValue(m_db->db(), QStringLiteral("SELECT count(*) FROM SYS_DATARECEIVE_INFO WHERE FULLNAME = ?"),
                          {fullName})
            .toInt();
    }
    // The receiver's stdout since its last start, topped up with whatever has arrived since the
    // previous call.
    QString receiverLog();

    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<IMessageBroker> m_broker;
    QTemporaryDir m_home;
    QTemporaryDir m_work;
    QProcess m_receiver;
    // Cleared by each startReceiver, so checks on it never see an earlier run's lines.
    QByteArray m_log;
};

// The receiver gets this test's home as its installation and runtime folder and an offscreen
// platform; the stop-before-ack variable is removed so it is set only where a test inserts it,
// even if this process has it.
QProcessEnvironment TestReceiverQueue::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARNEL_HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QLatin1String(QueueIntake::kStopBeforeAckVariable));
    return env;
}

bool TestReceiverQueue::startReceiver(const QProcessEnvironment& env)
{
    // Without clearing, a started line from the previous run would end the wait below at once.
    m_log.clear();
    m_receiver.setProcessEnvironment(env);
    m_receiver.start(QStringLiteral(RECEIVER_PROGRAM), {QStringLiteral("--headless")});
    if (!m_receiver.waitForStarted())
        return false;
    QDeadlineTimer deadline(30000);
    while (!m_log.contains("服务已经开启") && !deadline.hasExpired() && m_receiver.state() == QProcess::Running) {
        m_receiver.waitForReadyRead(200);
        m_log += m_receiver.readAllStandardOutput();
    }
    if (!m_log.contains("服务已经开启"))
        qWarning() << m_log << m_receiver.readAllStandardError();
    return m_log.contains("服务已经开启");
}

// Does nothing when the receiver is not running, so tests and cleanup may call it in any order.
void TestReceiverQueue::stopReceiver()
{
    if (m_receiver.state() == QProcess::Running) {
        m_receiver.terminate();
        m_receiver.waitForFinished(10000);
    }
}

QString TestReceiverQueue::receiverLog()
{
    // readAllStandardOutput only drains what has arrived, so callers poll this inside QTRY macros
    // to see later lines.
    m_log += m_receiver.readAllStandardOutput();
    return QString::fromUtf8(m_log);
}

void TestReceiverQueue::initTestCase()
{
    REQUIRE_TEST_BROKER();
    m_db = std::make_unique<TTestDatabase>();
    // A free loopback port for the receiver to listen on, found as in the network test and stored
    // in CLIENTPORT.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    ExecSql(m_db->db(),
            QStringLiteral("INSERT INTO TRANSSET (DATE, SERVIP, SERVPORT, CLIENTPORT) VALUES ('', '', '', ?)"),
            {QString::number(port)});
    // The receiver's settings: the test database's account with its password scrambled, loopback
    // listening, the size limit and queue intake switched on.
    const QString iniPath = m_home.filePath(QStringLiteral("statistics.ini"));
    TIniFile ini(iniPath);
    const TPgParams& p = m_db->params();
    const QString db = QStringLiteral("ValidDataBase");
    ini.writeString(db, QStringLiteral("ServerName"), p.host);
    ini.writeString(db, QStringLiteral("PORT"), QString::number(p.port));
    ini.writeString(db, QStringLiteral("Database"), p.database);
    ini.writeString(db, QStringLiteral("LogId"), p.user);
    ini.writeString(db, QStringLiteral("LogPassword"), ScrambleText(p.password));
    ini.writeString(QStringLiteral("Receiver"), QStringLiteral("ListenAddress"), QStringLiteral("127.0.0.1"));
    ini.writeString(QStringLiteral("Receiver"), QStringLiteral("MaxFileSize"), QString::number(kMaxFileSize));
    ini.writeString(QStringLiteral("Receiver"), QStringLiteral("QueueIntake"), QStringLiteral("1"));
    const TBrokerSettings b = TestBrokerSettings();
    TQueueSettings queue;
    queue.Account = b.account;
    queue.Password = b.password;
    queue.Port = b.port;
    queue.ManagementPort = b.managementPort;
    // Host comes from the broker's settings, not the database's, as the two may be on different
    // machines.
    queue.Host = b.host; // the broker is not where the database is
    WriteQueueSettings(iniPath, queue);

    m_broker = ConnectTestBroker();
    // Both queues are declared and purged so messages left by an earlier run cannot reach this
    // one.
    for (const QString& q : {QueueIntake::Queue, QueueIntake::DeadLetterQueue}) {
        m_broker->DeclareQueue(q);
        m_broker->Purge(q);
    }
    // Separate channels keep stderr out of m_log, so the started-line checks read stdout only.
    m_receiver.setProcessChannelMode(QProcess::SeparateChannels);
    QVERIFY(startReceiver(environment()));
}

void TestReceiverQueue::cleanupTestCase()
{
    stopReceiver();
    m_broker.reset();
    m_db.reset();
}

// m_db is null if initTestCase returned before creating it, hence the guard.
void TestReceiverQueue::init()
{
    if (m_db)
        ExecSql(m_db->db(), QStringLiteral("DELETE FROM SYS_DATARECEIVE_INFO"));
}

// The package's name is orgName_001.002_<report kind>_sendDate.rar; with the defaults its
// completeBaseName, e.g. "某县委_001.002_<kind>_2024.05.01", is the FULLNAME the received list is
// checked by.
QString TestReceiverQueue::makePackage(const QString& orgName, const QString& sendDate)
{
    TPackageInfo info;
    info.OrgName = orgName;
    info.OrgCode = QStringLiteral("001.002");
    info.DataType = PackageKind::Report;
    info.SendDate = sendDate;
    info.ReportPeriod = QStringLiteral("2024");
    info.TableList = {QStringLiteral("D01")};
    // Every call overwrites the same D01.xml; its content names the organization, so packages of
    // different organizations differ.
    QFile data(m_work.filePath(QStringLiteral("D01.xml")));
    if (!data.open(QIODevice::WriteOnly))
        return {};
    data.write("<xml>" + orgName.toUtf8() + "</xml>");
    data.close();
    const QString package = m_work.filePath(orgName + QStringLiteral("_001.002_") + PackageKind::Report + u'_'
                                            + sendDate + QStringLiteral(".rar"));
    TPackageHelper::MakePackage(package, info, {data.fileName()}, ArchivePassword(QStringLiteral("/nonexistent")));
    return package;
}

void TestReceiverQueue::packageFromTheQueueIsEnteredOnce()
{
    const QString package = makePackage(QStringLiteral("某县委"));
    const QString name = QFileInfo(package).fileName();
    const QString fullName = QFileInfo(package).completeBaseName();
    // The message body is the whole package and its name the file name, which is the name the
    // receiver stores it under.
    m_broker->Put(QueueIntake::Queue, readFile(package), name);

    // Waits up to 30 s for the receiver to enter the package.
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(fullName), 1, 30000);
    QCOMPARE(readFile(stored(name)), readFile(package));
    QSqlQuery q = ExecSql(m_db->db(),
                          QStringLiteral("SELECT ORGNAME, ORGCODE, DATATYPE, SENDDATE, PACKAGESTATUS, FLAG "
                                         "FROM SYS_DATARECEIVE_INFO"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("某县委"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("001.002"));
    QCOMPARE(q.value(2).toString(), PackageKind::Report);
    QCOMPARE(q.value(3).toString(), kSendDate);
    // A fresh entry has the not-yet-imported status and FLAG "0".
    QCOMPARE(q.value(4).toString(), QStringLiteral("未入库"));
    QCOMPARE(q.value(5).toString(), QStringLiteral("0"));
    QVERIFY(!q.next());
    QTRY_VERIFY(receiverLog().contains(QStringLiteral("已从消息队列接收")));

    // An older package of the same organization is entered with the
    // warning a package over a connection gets.
    const QString older = makePackage(QStringLiteral("某县委"), QStringLiteral("2024.04.01"));
    // Same organization, earlier send date; the warning names the newer one already received.
    m_broker->Put(QueueIntake::Queue, readFile(older), QFileInfo(older).fileName());
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(QFileInfo(older).completeBaseName()), 1, 30000);
    QTRY_VERIFY(receiverLog().contains(QStringLiteral("比已收到的【某县委】2024.05.01的数据包旧")));
    // The older package adds its own row and leaves the newer one's alone.
    QCOMPARE(rowsOf(fullName), 1);
    // Taken, not left behind nor moved aside.
    QVERIFY(!m_broker->Get(QueueIntake::Queue, 1 << 24));
    QVERIFY(!m_broker->Get(QueueIntake::DeadLetterQueue, 1 << 24));
}

// This test program is the lower installation (its own folder and
// settings): "数据发送" puts the package on its forwarding queue, whose
// shovel moves it to R_File of the superior's broker (the same test broker).
void TestReceiverQueue::packageSentUpByALowerInstallationArrives()
{
    // From here this process acts as the lower installation against the test broker on loopback.
    UseTestBroker(QStringLiteral("127.0.0.1"));
    QVERIFY2(OnceMQManager::ConnectQueueManager(), qPrintable(OnceMQManager::LastError()));
    // The guard removes the forwarding queue and disconnects on every exit, so later tests do not
    // find it.
    const auto removeForward = qScopeGuard([] {
        OnceMQManager::RemoveQueue(QueueName::Forward);
        OnceMQManager::DisconnectQueueManager();
    });
    const QString package = makePackage(QStringLiteral("某街道党工委"));
    // The superior's broker address as host:port; it is the same test broker, reached through the
    // shovel.
    SendPackageUp(QStringLiteral("127.0.0.1:%1").arg(TestBrokerSettings().port), package);
    const QString fullName = QFileInfo(package).completeBaseName();
    // 60 s rather than 30, since the package passes through the shovel first.
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(fullName), 1, 60000);
    QCOMPARE(readFile(stored(QFileInfo(package).fileName())), readFile(package));
    QCOMPARE(QueryValue(m_db->db(), QStringLiteral("SELECT PACKAGESTATUS FROM SYS_DATARECEIVE_INFO WHERE FULLNAME = ?"),
                        {fullName})
                 .toString(),
             QStringLiteral("未入库"));
}

// Rows cover no name, a name with a directory part, a name not shaped as a package, a package name
// on a body that is no archive, and a body one byte over MaxFileSize.
void TestReceiverQueue::notAPackageGoesToTheDeadLetterQueue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no file name") << QString() << QByteArray("hello");
    QTest::newRow("a path") << QStringLiteral("../路径_001.002_信息上报_2024.05.01.rar") << QByteArray("x");
    QTest::newRow("not a package name") << QStringLiteral("notes.txt") << QByteArray("text");
    QTest::newRow("garbage named as a package")
        << QStringLiteral("坏_001.002_信息上报_2024.05.01.rar") << QByteArray("garbage, no archive");
    QTest::newRow("one byte too large") << QStringLiteral("大_001.002_信息上报_2024.05.01.rar")
                                        << QByteArray(kMaxFileSize + 1, 'x');
}

void TestReceiverQueue::notAPackageGoesToTheDeadLetterQueue()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, body);
    // Counting before the put lets the check below expect exactly one more move, whatever earlier
    // rows logged.
    const qsizetype movedBefore = receiverLog().count(QStringLiteral("已移到队列“R_File.dead”"));
    m_broker->Put(QueueIntake::Queue, body, name);
    // The message must reach the dead-letter queue with body and name unchanged.
    const std::optional<TBrokerMessage> moved = AwaitMessage(*m_broker, QueueIntake::DeadLetterQueue);
    QVERIFY(moved);
    QCOMPARE(moved->body, body);
    QCOMPARE(moved->fileName, name);
    QTRY_COMPARE(receiverLog().count(QStringLiteral("已移到队列“R_File.dead”")), movedBefore + 1);
    // Nothing may be entered for a rejected message.
    QCOMPARE(QueryValue(m_db->db(), QStringLiteral("SELECT count(*) FROM SYS_DATARECEIVE_INFO")).toInt(), 0);
    // Only the name's last part is looked for in the storage folder, so the "../" row is checked
    // there; the nameless row has no file to look for.
    if (!name.isEmpty())
        QVERIFY(!QFileInfo::exists(stored(QFileInfo(name).fileName())));
    // Nothing half-written is left in the folder.
    const QStringList left = QDir(stored(QString())).entryList(QDir::Files | QDir::Hidden);
    for (const QString& f : left)
        QVERIFY2(!f.startsWith(QLatin1String(".queue-")), qPrintable(f));
}

void TestReceiverQueue::hundredPackagesInARowArriveOnce()
{
    constexpr int kCount = 100;
    QStringList fullNames;
    for (int i = 0; i < kCount; ++i) {
        // Zero-padded numbers give 100 distinct organizations, e.g. i = 7 gives "支部007".
        const QString package = makePackage(QStringLiteral("支部%1").arg(i, 3, 10, QLatin1Char('0')));
        fullNames << QFileInfo(package).completeBaseName();
        m_broker->Put(QueueIntake::Queue, readFile(package), QFileInfo(package).fileName());
    }
    // All 100 must be entered within 120 s.
    QTRY_COMPARE_WITH_TIMEOUT(
        QueryValue(m_db->db(), QStringLiteral("SELECT count(*) FROM SYS_DATARECEIVE_INFO")).toInt(), kCount, 120000);
    // With the total at 100, 100 distinct names means no package was entered twice in place of
    // another.
    QCOMPARE(
        QueryValue(m_db->db(), QStringLiteral("SELECT count(DISTINCT FULLNAME) FROM SYS_DATARECEIVE_INFO")).toInt(),
        kCount);
    for (const QString& fullName : std::as_const(fullNames))
        QCOMPARE(rowsOf(fullName), 1);
    // Every message was taken.
    QVERIFY(!m_broker->Get(QueueIntake::Queue, 1 << 24));
}

void TestReceiverQueue::endedBeforeAcknowledgingDoesNotEnterTwice()
{
    // The receiver is restarted with the stop-before-ack variable, so it ends after storing and
    // entering a package but before acknowledging it.
    stopReceiver();
    QProcessEnvironment crashing = environment();
    crashing.insert(QLatin1String(QueueIntake::kStopBeforeAckVariable), QStringLiteral("1"));
    QVERIFY(startReceiver(crashing));
    const QString package = makePackage(QStringLiteral("某乡委"));
    const QString fullName = QFileInfo(package).completeBaseName();
    m_broker->Put(QueueIntake::Queue, readFile(package), QFileInfo(package).fileName());
    QVERIFY(m_receiver.waitForFinished(60000));
    // The exit code this test expects from that stop.
    QCOMPARE(m_receiver.exitCode(), 3);
    // Stored and entered, not acknowledged.
    QCOMPARE(rowsOf(fullName), 1);
    QCOMPARE(readFile(stored(QFileInfo(package).fileName())), readFile(package));
    // Imported meanwhile: the package given again must not enter it anew.
    ExecSql(m_db->db(), QStringLiteral("UPDATE SYS_DATARECEIVE_INFO SET PACKAGESTATUS = '已入库'"));

    // Restarted without the variable, so the unacknowledged message is given to it again.
    QVERIFY(startReceiver(environment()));
    // Given again: either taken as already there, or (wrongly) stored anew.
    QTRY_VERIFY_WITH_TIMEOUT(receiverLog().contains(QStringLiteral("不再重复登记"))
                                 || receiverLog().contains(QStringLiteral("已从消息队列接收")),
                             30000);
    QCOMPARE(rowsOf(fullName), 1);
    QCOMPARE(QueryValue(m_db->db(), QStringLiteral("SELECT PACKAGESTATUS FROM SYS_DATARECEIVE_INFO")).toString(),
             QStringLiteral("已入库"));
    // Only the already-entered path passes.
    QVERIFY(receiverLog().contains(QStringLiteral("不再重复登记")));
    QVERIFY(!m_broker->Get(QueueIntake::Queue, 1 << 24));
    QVERIFY(!m_broker->Get(QueueIntake::DeadLetterQueue, 1 << 24));
}

// The first signed package of an organization pins its key together with
// its entry in the received list: when the package cannot be stored, neither
// is made (the message waits); once it can, both are.
void TestReceiverQueue::firstReceiptPinsWithItsEntryOnly()
{
    const QSqlDatabase db = m_db->db();
    // Starts with no pinned keys, so the first receipt below is the first for 001.002.
    ExecSql(db, QStringLiteral("DELETE FROM SYS_PACKAGE_SIGNER"));
    const QString key = m_work.filePath(QStringLiteral("sender.key"));
    SignWithInstallationKey(key);
    const QString package = makePackage(QStringLiteral("某镇委"));
    // Packages made after this one are made with an empty signer setting.
    TPackageHelper::SetInstallationSigner({});
    const QString name = QFileInfo(package).fileName();
    const QString fullName = QFileInfo(package).completeBaseName();
    const auto pins = [&] {
        return QueryColumn(db, QStringLiteral("SELECT ORGCODE || '=' || FINGERPRINT FROM SYS_PACKAGE_SIGNER"));
    };
    // A folder where the package is to be stored: storing fails.
    QVERIFY(QDir().mkpath(stored(name) + QStringLiteral("/in-the-way")));
    // Removes the obstacle even if a check fails before the explicit removal below.
    auto cleanup = qScopeGuard([&] { QDir(stored(name)).removeRecursively(); });
    m_broker->Put(QueueIntake::Queue, readFile(package), name);
    QTRY_VERIFY_WITH_TIMEOUT(receiverLog().contains(QStringLiteral("无法保存文件“%1”").arg(name)), 30000);
    // A failed store leaves neither a pin nor an entry.
    QCOMPARE(pins(), QStringList());
    QCOMPARE(rowsOf(fullName), 0);

    // With the obstacle gone, the waiting message is stored and entered, within 60 s.
    QVERIFY(QDir(stored(name)).removeRecursively());
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(fullName), 1, 60000);
    // Loading the same key file gives the fingerprint expected in the pin "001.002=<fingerprint>".
    const QString fingerprint = TSigningKey::LoadOrCreate(key).fingerprint();
    QCOMPARE(pins(), QStringList{QStringLiteral("001.002=") + fingerprint});
    // The entry records the signer and the first-receipt state.
    QCOMPARE(QueryValue(db,
                        QStringLiteral("SELECT SIGNER || ' ' || SIGNSTATE FROM SYS_DATARECEIVE_INFO WHERE "
                                       "FULLNAME = ?"),
                        {fullName})
                 .toString(),
             fingerprint + QLatin1Char(' ') + PackageTrust::FirstReceipt);
    QCOMPARE(readFile(stored(name)), readFile(package));
    QTRY_VERIFY(receiverLog().contains(QStringLiteral("首次签名，已确认其签名密钥")));
    // Removes the pin so later tests see no key for 001.002.
    ExecSql(db, QStringLiteral("DELETE FROM SYS_PACKAGE_SIGNER"));
}

// Set to TLS, the receiver takes nothing from a broker whose certificate
// its CA file does not vouch for (and says why), and takes the package once
// it trusts the right CA.
void TestReceiverQueue::takesOverTlsOnlyFromTheTrustedBroker()
{
    stopReceiver();
    const QString iniPath = m_home.filePath(QStringLiteral("statistics.ini"));
    const QByteArray saved = readFile(iniPath);
    // On every exit the saved settings are written back and the receiver restarted with them.
    const auto restore = qScopeGuard([&] {
        stopReceiver();
        QFile f(iniPath);
        if (f.open(QIODevice::WriteOnly))
            f.write(saved);
        f.close();
        startReceiver(environment());
    });
    const TBrokerSettings tls = TestTlsBrokerSettings();
    TQueueSettings queue = ReadQueueSettings(iniPath);
    queue.Host = tls.host;
    queue.Port = tls.port;
    queue.ManagementPort = tls.managementPort;
    queue.Tls = tls.tls;
    // A CA that does not vouch for the TLS broker's certificate.
    queue.Tls.caFile = TestTlsFile(QStringLiteral("otherca.pem"));
    WriteQueueSettings(iniPath, queue);
    QVERIFY(startReceiver(environment()));
    const QString package = makePackage(QStringLiteral("某镇委"));
    const QString fullName = QFileInfo(package).completeBaseName();
    // Put over the plain connection; the message stays queued for the TLS-configured receiver.
    m_broker->Put(QueueIntake::Queue, readFile(package), QFileInfo(package).fileName());
    QTRY_VERIFY_WITH_TIMEOUT(receiverLog().contains(QStringLiteral("证书未通过验证")), 30000);
    // A refused certificate means nothing was taken.
    QCOMPARE(rowsOf(fullName), 0);

    stopReceiver();
    // The right CA; the restarted receiver takes the message still waiting.
    queue.Tls.caFile = tls.tls.caFile;
    WriteQueueSettings(iniPath, queue);
    QVERIFY(startReceiver(environment()));
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(fullName), 1, 30000);
    QCOMPARE(readFile(stored(QFileInfo(package).fileName())), readFile(package));
    // m_log was cleared by this start, so only the second run's output is checked.
    QVERIFY(!receiverLog().contains(QStringLiteral("证书未通过验证")));
}

void TestReceiverQueue::refusesToStartWithoutAQueuePassword()
{
    stopReceiver();
    const QString iniPath = m_home.filePath(QStringLiteral("statistics.ini"));
    const QByteArray saved = readFile(iniPath);
    // An empty password in the MessageQueue section.
    TIniFile(iniPath).writeString(QStringLiteral("MessageQueue"), QStringLiteral("Password"), QString());
    QProcess receiver;
    receiver.setProcessEnvironment(environment());
    receiver.start(QStringLiteral(RECEIVER_PROGRAM), {QStringLiteral("--headless")});
    // The receiver must end on its own within 60 s with exit code 1, pointing to the queue set-up
    // option on stderr.
    QVERIFY(receiver.waitForFinished(60000));
    QCOMPARE(receiver.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(receiver.readAllStandardError()).contains(QStringLiteral("--configure-queue")));
    // Writes back the saved settings; the receiver stays stopped until a later test starts it.
    QFile f(iniPath);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(saved);
}

// Two installations: the lower one (a database and this test program's
// folder) reports an organization up its forwarding queue; the upper one
// (the receiver's database and folder) stores it. The network transfer list
// of the upper one's client, through its buttons, lists the package as
// "未入库" and asks for its import, which the receiver runs; a second import
// request for the same package is refused.
void TestReceiverQueue::transferListShowsAndImportsOnce()
{
    // Earlier tests may leave the receiver stopped.
    if (m_receiver.state() != QProcess::Running)
        QVERIFY(startReceiver(environment()));
    // The lower installation with the organization it reports.
    TTestDatabase lower(QStringLiteral("lowerInstallation"));
    AddOrganization(lower.db(), QStringLiteral("001"), QString(), QStringLiteral("市委"));
    AddOrganization(lower.db(), QStringLiteral("001.003"), QStringLiteral("001"), QStringLiteral("三党委"));
    AddOrganization(lower.db(), QStringLiteral("001.003.001"), QStringLiteral("001.003"), QStringLiteral("三支部"));
    AddPerson(lower.db(), QStringLiteral("L1"), QStringLiteral("001.003"));
    AddPerson(lower.db(), QStringLiteral("L2"), QStringLiteral("001.003.001"));
    // L3 belongs to 001, outside the exported subtree, and must not reach the upper installation.
    AddPerson(lower.db(), QStringLiteral("L3"), QStringLiteral("001")); // not of the reported organization
    // The upper installation knows its own organization only.
    const QSqlDatabase upper = m_db->db();
    AddOrganization(upper, QStringLiteral("001"), QString(), QStringLiteral("市委"));
    // The guard empties A01 and D01 of the upper database so the import's rows do not linger.
    const auto clearUpper = qScopeGuard([upper] {
        ExecSql(upper, QStringLiteral("DELETE FROM A01"));
        ExecSql(upper, QStringLiteral("DELETE FROM D01"));
    });

    TExportRequest report;
    report.orgCode = QStringLiteral("001.003");
    report.orgName = QStringLiteral("三党委");
    report.day = QDate(2026, 12, 10);
    report.password = DefaultArchivePassword();
    // The path is built from the same export naming, so its completeBaseName is the FULLNAME the
    // receiver enters.
    report.packagePath = m_work.filePath(
        ExportPackageName(report.orgName, report.orgCode, ExportKindName(TExportKind::Report), report.day) + ".rar");
    {
        // The structure lives only for the export.
        const std::unique_ptr<TOpenStructure> structure = TStructureDBManager(lower.db()).LoadStructure();
        ExportInformation(lower.db(), *structure, report);
    }
    const QString fullName = QFileInfo(report.packagePath).completeBaseName();

    UseTestBroker(QStringLiteral("127.0.0.1"));
    QVERIFY2(OnceMQManager::ConnectQueueManager(), qPrintable(OnceMQManager::LastError()));
    const auto removeForward = qScopeGuard([] {
        // Reconnecting first lets the forwarding queue be removed even if the connection was
        // closed meanwhile.
        OnceMQManager::ConnectQueueManager();
        OnceMQManager::RemoveQueue(QueueName::Forward);
        OnceMQManager::DisconnectQueueManager();
    });
    SendPackageUp(QStringLiteral("127.0.0.1:%1").arg(TestBrokerSettings().port), report.packagePath);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(fullName), 1, 60000);

    // The list, as the upper installation's client asks for it.
    SetMessageBoxHook(&answer);
    g_messages.clear();
    {
        TfrmReceiveDataInfoManager window(upper);
        window.show();
        QVERIFY(waitForLoad(window));
        QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join('\n')));
        QCOMPARE(window.Records().size(), 1);
        const TReceiveDataInfo& listed = window.Records().first();
        QCOMPARE(listed.PackageName, fullName);
        QCOMPARE(listed.PackageStatus, QStringLiteral("未入库"));
        QCOMPARE(listed.OrgCode, QStringLiteral("001.003"));
        QCOMPARE(listed.PackageOrgName, QStringLiteral("三党委"));
        QCOMPARE(listed.ReportCount, QStringLiteral("2"));
        QCOMPARE(listed.ReportDate, PackageDateText(report.day));
        QVERIFY2(listed.Desc.isEmpty(), qPrintable(listed.Desc));
        // Column 4 shows the package name; column 0 holds its check box, checked for a package not
        // yet imported.
        QCOMPARE(window.grid->item(0, 4)->text(), fullName);
        QCOMPARE(window.grid->item(0, 0)->checkState(), Qt::Checked);
        QCOMPARE(window.lblSummary->text(), QStringLiteral("共有 1 个党组织,其中最近上报的有 1 个。"));
        // Clicking import sends the request, shows the long-operation notice and accepts the
        // dialog.
        QTest::mouseClick(window.btnImport, Qt::LeftButton);
        QCOMPARE(g_messages,
                 QStringList{QStringLiteral("此操作比较耗时，服务器正在处理您提交的数据，您可以休息片刻！")});
        QCOMPARE(window.result(), int(QDialog::Accepted));
    }

    // Imported at the superior by the receiver.
    const auto status = [&] {
        // The status of the package's row with FLAG "0".
        return QueryValue(upper,
                          QStringLiteral("SELECT PACKAGESTATUS FROM SYS_DATARECEIVE_INFO WHERE FULLNAME = ? "
                                         "AND FLAG = '0'"),
                          {fullName})
            .toString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("已入库"), 60000);
    QTRY_VERIFY(receiverLog().contains(QStringLiteral("数据包“%1”已入库").arg(fullName)));
    // A01 gets L1 and L2 only; D01 gets the reported two organizations beside the upper's own 001.
    QCOMPARE(QueryColumn(upper, QStringLiteral("SELECT A0000 || ':' || A0160 FROM A01 ORDER BY A0000")),
             (QStringList{QStringLiteral("L1:001.003"), QStringLiteral("L2:001.003.001")}));
    QCOMPARE(QueryColumn(upper, QStringLiteral("SELECT D0107 || ':' || D0101 FROM D01 ORDER BY D0107")),
             (QStringList{QStringLiteral("001:市委"), QStringLiteral("001.003:三党委"),
                          QStringLiteral("001.003.001:三支部")}));
    // One snapshot of row counts and each received row's status and flag, compared after the
    // refused request to show nothing changed.
    const auto state = [&] {
        return QueryColumn(upper,
                           QStringLiteral("SELECT (SELECT count(*) FROM A01) || '/' || (SELECT count(*) FROM "
                                          "D01) || '/' || (SELECT count(*) FROM SYS_DATARECEIVE_INFO) || '/' "
                                          "|| (SELECT string_agg(PACKAGESTATUS || FLAG, ',' ORDER BY ID) FROM "
                                          "SYS_DATARECEIVE_INFO)"))
            .value(0);
    };
    const QString imported = state();

    // The list now shows it imported, not to be checked.
    g_messages.clear();
    {
        TfrmReceiveDataInfoManager window(upper);
        window.show();
        QVERIFY(waitForLoad(window));
        QCOMPARE(window.Records().size(), 1);
        QCOMPARE(window.Records().first().PackageStatus, QStringLiteral("已入库"));
        QCOMPARE(window.Records().first().UpdateDate, PackageDateText(report.day));
        // An imported row is unchecked and not checkable, so clicking import finds nothing chosen
        // and asks for a selection.
        QCOMPARE(window.grid->item(0, 0)->checkState(), Qt::Unchecked);
        QVERIFY(!(window.grid->item(0, 0)->flags() & Qt::ItemIsUserCheckable));
        QTest::mouseClick(window.btnImport, Qt::LeftButton);
        QCOMPARE(g_messages, QStringList{QStringLiteral("请选择欲接收的单位!!!")});
        window.reject();
    }

    // A client with a list read before the import asks again: refused.
    const qsizetype importsBefore = receiverLog().count(QStringLiteral("已入库（"));
    QVERIFY(OnceMQManager::ConnectQueueManager());
    // The request is sent directly, as a client holding a list read before the import would.
    SendImportRequest({fullName});
    QTRY_VERIFY_WITH_TIMEOUT(
        receiverLog().contains(QStringLiteral("数据包“%1”未入库：数据已经接收,不可重复接收!").arg(fullName)), 60000);
    QCOMPARE(receiverLog().count(QStringLiteral("已入库（")), importsBefore);
    QCOMPARE(state(), imported);
    // The import queue is empty, so the request was taken, not left waiting.
    QVERIFY(!m_broker->Get(QueueName::Import, 1 << 24));
}

// QTEST_MAIN rather than the guiless form, since this test shows windows.
QTEST_MAIN(TestReceiverQueue)
#include "tst_receiver_queue.moc"

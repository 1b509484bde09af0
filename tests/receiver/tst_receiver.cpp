// The receiver as a program: started on loopback against a test database,
// fed by the sending side and by hand-written peers over real connections.
// Its TCP service also runs in process where a test must count connections.

#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"
#include "common/database/SqlExec.h"
#include "common/delivery/DataSender.h"
#include "common/delivery/ExchangeProtocol.h"
#include "common/delivery/PackageSignature.h"
#include "common/delivery/PackageTrust.h"
#include "common/delivery/SigningKey.h"
#include "common/delivery/TransferError.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageKinds.h"
#include "common/package/PackageSettings.h"
#include "receiver/PeerFilter.h"
#include "receiver/ReceiverServer.h"
#include "receiver/ReceiverSettings.h"

#include "tests/support/TestDatabase.h"

#include <QBuffer>
#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QtTest>

#include <atomic>

namespace {

// Returns deterministic bytes in which byte i is (7·i + 3) mod 256: byte 0 is 3, byte 1 is 10,
// byte 37 is 262 − 256 = 6. Because 7 is odd, the pattern repeats only every 256 bytes, so a
// shifted or dropped chunk shows up as a mismatch where zero-filled data would not.
QByteArray patterned(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + 3) & 0xff);
    return b;
}

// An unreadable file yields "<missing>", not an empty array. Without it, a missing file would
// still equal patterned(0) and a lost empty file would pass.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Lists every file below the folder, hidden files included and subfolders searched, as paths
// relative to the folder. The list is sorted so before and after snapshots compare regardless of
// directory order.
QStringList filesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Gives the four-byte little-endian signed length that precedes a file's bytes. 1000 becomes E8 03
// 00 00 and −5 becomes FB FF FF FF.
QByteArray sizeField(qint32 size)
{
    QByteArray b(4, '\0');
    qToLittleEndian<qint32>(size, b.data());
    return b;
}

// Encodes one protocol line with the same Exchange helper the receiver uses to decode it.
QByteArray line(const QString& text) { return Exchange::EncodeLine(text); }

// One round as a sender writes it: kind, name, size and the bytes.
QByteArray fileRound(const QString& kind, const QString& name, const QByteArray& bytes)
{
    // The length field is taken from the byte count, so callers that need a lying length build the
    // round themselves.
    return line(kind) + line(name) + sizeField(qint32(bytes.size())) + bytes;
}

// Connects a peer of its own to a receiver and takes the first line it
// answers; an empty text when none came.
QString firstLine(QTcpSocket& peer, quint16 port)
{
    // Connects from the caller's socket, so the caller decides the source address and when the
    // connection closes.
    peer.connectToHost(QHostAddress::LocalHost, port);
    // A failed connect and a missing or unreadable first line both return an empty text, which
    // never equals an ok or a refusal.
    if (!peer.waitForConnected(5000))
        return {};
    QString text;
    return Exchange::ReadLine(peer, 5000, &text) == Exchange::ReadResult::Ok ? text : QString();
}

// The default send date of every package the tests build; fullNameOf and makePackage both use it.
const QString kSendDate = QStringLiteral("2024.05.01");

// Builds the full package name from the organization, the fixed organization code, the report kind
// and the date. For 某县委 with the default date this gives 某县委_001.002_信息上报_2024.05.01, as
// entersPackageAndReplacesItsRow checks.
QString fullNameOf(const QString& orgName, const QString& sendDate = kSendDate)
{
    return orgName + QStringLiteral("_001.002_") + PackageKind::Report + u'_' + sendDate;
}

// Written as MaxConnections in the settings file by initTestCase and used as the bound in
// refusesConnectionsOverTheCap.
constexpr int kMaxConnections = 8; // as the test's settings say

} // namespace

// Most tests talk to one receiver process started in initTestCase. Some run a TReceiverServer on
// the test's own thread, with a store of its own, to set limits and count connections.
class TestReceiver : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void receivesFilesOnOneConnection();
    void entersPackageAndReplacesItsRow();
    void warnsOfAnOlderPackage();
    void escapesTheOrganizationNameInTheWarning();
    void refusesAPackageSignedByAnotherKey();
    void entersOnlyExactRarNames_data();
    void entersOnlyExactRarNames();
    void brokenPackageLeavesListUnchanged_data();
    void brokenPackageLeavesListUnchanged();
    void checksNamesKindsAndSizes_data();
    void checksNamesKindsAndSizes();
    void answersProtocolFaults_data();
    void answersProtocolFaults();
    void dropsSlowPeers_data();
    void dropsSlowPeers();
    void refusesPeersNotAllowed();
    void refusesConnectionsOverTheCap();
    void secondReceiverEnds();
    void endsClosedConnectionsWhileBusy();
    void servesASenderBesideIdlePeersAndASlowSender();
    void endsIdleConnectionsAndBoundsTheWaitForAPlace();
    void readsSettings_data();
    void readsSettings();
    void filtersPeers_data();
    void filtersPeers();

private:
    QProcessEnvironment environment() const;
    // The receiver keeps each kind's files under 信息输入/<kind folder>/<name> below its home folder.
    // Callers pass the folder for a kind, which is not always the kind itself.
    QString stored(const QString& kindFolder, const QString& name) const
    {
        return m_home.filePath(QStringLiteral("信息输入/%1/%2").arg(kindFolder, name));
    }
    void send(TDataSender& sender, const QString& name, const QByteArray& bytes, const QString& kind);
    QString makePackage(const QString& orgName, const QString& sendDate = kSendDate,
                        const TPackageHelper::TPackageSigner& signer = {});
    QStringList receivedList() const;
    QString receiverLog();

    // The test database, shared by the receiver process and every check on received rows.
    std::unique_ptr<TTestDatabase> m_db;
    // The receiver's home folder: it holds the settings file, the signing key and the store.
    QTemporaryDir m_home;
    // Packages are built here, outside the receiver's home, so the file check in cleanupTestCase
    // does not see them.
    QTemporaryDir m_work;
    // The receiver program, running for the whole test case.
    QProcess m_receiver;
    // The free loopback port found in initTestCase and given to the receiver.
    quint16 m_port = 0;
    QByteArray m_log; // what the receiver wrote to standard output
};

// Used for both the main receiver and the second one in secondReceiverEnds. Both therefore share
// the home folder and the runtime folder that holds the single-instance lock.
QProcessEnvironment TestReceiver::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARNEL_HOME"), m_home.path());
    // The single-instance lock of the receiver is kept apart from any real one.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
    // The offscreen platform lets the program run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Picks a port, records it in the database, writes the settings file, then starts the receiver and
// waits until it reports its service is open.
void TestReceiver::initTestCase()
{
    m_db = std::make_unique<TTestDatabase>();
    {
        // Listening on port 0 makes the system choose a free port. The probe closes at the end of
        // the block, leaving that port for the receiver to take.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
    }
    // The port is stored only in TRANSSET's CLIENTPORT; the settings file written below has no
    // port entry.
    ExecSql(m_db->db(),
            QStringLiteral("INSERT INTO TRANSSET (DATE, SERVIP, SERVPORT, CLIENTPORT) VALUES ('', '', '', ?)"),
            {QString::number(m_port)});

    TIniFile ini(m_home.filePath(QStringLiteral("statistics.ini")));
    const TPgParams& p = m_db->params();
    const QString db = QStringLiteral("ValidDataBase");
    ini.writeString(db, QStringLiteral("ServerName"), p.host);
    ini.writeString(db, QStringLiteral("PORT"), QString::number(p.port));
    ini.writeString(db, QStringLiteral("Database"), p.database);
    ini.writeString(db, QStringLiteral("LogId"), p.user);
    // The stored password is the scrambled form, not the plain one.
    ini.writeString(db, QStringLiteral("LogPassword"), ScrambleText(p.password));
    ini.writeString(QStringLiteral("Receiver"), QStringLiteral("ListenAddress"), QStringLiteral("127.0.0.1"));
    // StallTimeout is given in seconds: 2 here. readsSettings shows that 5 becomes 5000 ms.
    ini.writeString(QStringLiteral("Receiver"), QStringLiteral("StallTimeout"), QStringLiteral("2"));
    // With 100000 as the limit, checksNamesKindsAndSizes expects a 100000-byte file to be stored
    // and a 100001-byte file to be refused.
    ini.writeString(QStringLiteral("Receiver"), QStringLiteral("MaxFileSize"), QStringLiteral("100000"));
    // One byte now and then in dropsSlowPeers stays far below this rate, even though the peer is
    // never silent long enough to stall.
    ini.writeString(QStringLiteral("Receiver"), QStringLiteral("MinTransferRate"), QStringLiteral("1000"));
    ini.writeString(QStringLiteral("Receiver"), QStringLiteral("MaxConnections"), QString::number(kMaxConnections));
    ini.writeString(QStringLiteral("Receiver"), QStringLiteral("AllowedPeers"),
                    QStringLiteral("127.0.0.1, 10.0.0.0/8"));

    m_receiver.setProcessEnvironment(environment());
    m_receiver.setProcessChannelMode(QProcess::SeparateChannels);
    m_receiver.start(QStringLiteral(RECEIVER_PROGRAM), {});
    QVERIFY(m_receiver.waitForStarted());
    QByteArray out;
    QDeadlineTimer deadline(30000);
    // Reads standard output until the ready message appears, 30 seconds pass, or the process stops
    // running. An early exit therefore fails at once instead of waiting out the deadline.
    while (!out.contains("服务已经开启") && !deadline.hasExpired() && m_receiver.state() == QProcess::Running) {
        m_receiver.waitForReadyRead(200);
        out += m_receiver.readAllStandardOutput();
    }
    // A failed start reports the output and the error stream together.
    QVERIFY2(out.contains("服务已经开启"), (out + m_receiver.readAllStandardError()).constData());
    // The start-up output is kept so that receiverLog holds everything the receiver has written so
    // far.
    m_log = out;
}

// Appends newly arrived output to m_log and returns the whole log. The log only grows, so a text's
// count never decreases; warnsOfAnOlderPackage relies on this by comparing counts before and
// after.
QString TestReceiver::receiverLog()
{
    m_log += m_receiver.readAllStandardOutput();
    return QString::fromUtf8(m_log);
}

// Stops the receiver and expects a clean exit. It then checks the key's permissions and that every
// file under the home folder is one the receiver may write.
void TestReceiver::cleanupTestCase()
{
    if (m_receiver.state() == QProcess::Running) {
        m_receiver.terminate();
        QVERIFY(m_receiver.waitForFinished(10000));
        QCOMPARE(m_receiver.exitCode(), 0);
    }
    // No file was ever written outside the store, nor left half-written;
    // the installation's signing key is its owner's alone.
    const QFileInfo key(m_home.filePath(QStringLiteral("signing.key")));
    QVERIFY(key.exists());
    // The group and other read and write bits must all be clear.
    QCOMPARE(int(key.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)), 0);
    // Any other file under the home folder fails with its relative path. That includes a leftover
    // partial file outside 信息输入/.
    for (const QString& f : filesBelow(m_home.path()))
        QVERIFY2(f == QLatin1String("statistics.ini") || f == QLatin1String("signing.key")
                     || f.startsWith(QStringLiteral("信息输入/")) || f.startsWith(QLatin1String("PTransferTry")),
                 qPrintable(f));
    m_db.reset();
}

// Sends the bytes as one round on the sender's current connection. The size is passed explicitly
// and the buffer is read-only. Refusals surface as the ETransferError the tests catch.
void TestReceiver::send(TDataSender& sender, const QString& name, const QByteArray& bytes, const QString& kind)
{
    // QBuffer needs a non-const QByteArray, so a local copy serves as its storage.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    sender.sendData(name, buffer, copy.size(), kind);
}

// A package of the organization, in the work folder under its usual name.
QString TestReceiver::makePackage(const QString& orgName, const QString& sendDate,
                                  const TPackageHelper::TPackageSigner& signer)
{
    // Every package has organization code 001.002, which fullNameOf and the pinned key in
    // refusesAPackageSignedByAnotherKey rely on. It lists a single table, D01.
    TPackageInfo info;
    info.OrgName = orgName;
    info.OrgCode = QStringLiteral("001.002");
    info.DataType = PackageKind::Report;
    info.SendDate = sendDate;
    info.ReportPeriod = QStringLiteral("2024");
    info.TableList = {QStringLiteral("D01")};
    // The same D01.xml is rewritten for every package.
    QFile data(m_work.filePath(QStringLiteral("D01.xml")));
    // If the data file cannot be written, an empty path is returned; the reads and sends that
    // follow then fail.
    if (!data.open(QIODevice::WriteOnly))
        return {};
    data.write("<xml/>");
    data.close();
    const QString package = m_work.filePath(fullNameOf(orgName, sendDate) + QStringLiteral(".rar"));
    // A default signer leaves the package unsigned; refusesAPackageSignedByAnotherKey passes real
    // signers.
    TPackageHelper::MakePackage(package, info, {data.fileName()}, ArchivePassword(QStringLiteral("/nonexistent")),
                                signer);
    return package;
}

// Every row of the received list, every column, in a fixed order.
QStringList TestReceiver::receivedList() const
{
    // Each row becomes one string of name=value pairs joined by '|', so whole lists compare in one
    // QCOMPARE.
    QStringList rows;
    // Rows are ordered by FULLNAME and ORGNAME so two snapshots of the same rows compare equal.
    QSqlQuery q = ExecSql(m_db->db(), QStringLiteral("SELECT * FROM SYS_DATARECEIVE_INFO ORDER BY FULLNAME, ORGNAME"));
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << q.record().fieldName(i) + u'=' + (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
        rows << values.join(u'|');
    }
    return rows;
}

// Sends five rounds on one connection, then replaces one stored file. Every round must leave the
// connection open.
void TestReceiver::receivesFilesOnOneConnection()
{
    TDataSender sender(QStringLiteral("127.0.0.1"), m_port, 5000);
    // The sizes cover an empty file, two sizes one byte apart, and one large file still under the
    // 100000-byte limit.
    const QList<int> sizes = {0, 1024, 1025, 70000};
    for (int size : sizes)
        send(sender, QStringLiteral("文件%1.dat").arg(size), patterned(size), Exchange::kKindInformation);
    send(sender, QStringLiteral("报表.dat"), patterned(10), Exchange::kKindReportData);
    QVERIFY(sender.isConnected());

    for (int size : sizes)
        QCOMPARE(readFile(stored(Exchange::kKindInformation, QStringLiteral("文件%1.dat").arg(size))), patterned(size));
    // The report-data kind is stored under the folder of the report kind, not under a folder named
    // after the kind that was sent.
    QCOMPARE(readFile(stored(Exchange::kKindReport, QStringLiteral("报表.dat"))), patterned(10));
    // A file sent again replaces the stored one.
    send(sender, QStringLiteral("文件1024.dat"), "again", Exchange::kKindInformation);
    QCOMPARE(readFile(stored(Exchange::kKindInformation, QStringLiteral("文件1024.dat"))), QByteArray("again"));
}

// Enters one package repeatedly and requires a single row throughout. Resending after the status
// has changed must reset that row's status.
void TestReceiver::entersPackageAndReplacesItsRow()
{
    ExecSql(m_db->db(), QStringLiteral("DELETE FROM SYS_DATARECEIVE_INFO"));
    // A row for another organization is present beforehand. Only one row remains once the package
    // is entered, so this row does not survive.
    ExecSql(m_db->db(), QStringLiteral("INSERT INTO SYS_DATARECEIVE_INFO (ORGNAME) VALUES ('无名')"));
    const QString package = makePackage(QStringLiteral("某县委"));
    QCOMPARE(QFileInfo(package).fileName(), QStringLiteral("某县委_001.002_信息上报_2024.05.01.rar"));

    TDataSender sender(QStringLiteral("127.0.0.1"), m_port, 5000);
    sender.sendFile(package, Exchange::kKindInformation);
    // Sent twice in a row: still one entry.
    sender.sendFile(package, Exchange::kKindInformation);
    // The stored file must equal the package byte for byte, the second send included.
    QCOMPARE(readFile(stored(Exchange::kKindInformation, QFileInfo(package).fileName())), readFile(package));

    const QString fullName = QStringLiteral("某县委_001.002_信息上报_2024.05.01");
    auto rows = [&]() {
        return QueryValue(m_db->db(), QStringLiteral("SELECT count(*) FROM SYS_DATARECEIVE_INFO")).toInt();
    };
    QCOMPARE(rows(), 1);
    QSqlQuery q = ExecSql(m_db->db(),
                          QStringLiteral("SELECT ORGNAME, ORGCODE, DATATYPE, SENDDATE, REPORTPERIOD, "
                                         "PACKAGESTATUS, FULLNAME, FLAG FROM SYS_DATARECEIVE_INFO"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("某县委"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("001.002"));
    QCOMPARE(q.value(2).toString(), PackageKind::Report);
    QCOMPARE(q.value(3).toString(), kSendDate);
    QCOMPARE(q.value(4).toString(), QStringLiteral("2024"));
    // A newly entered package is 未入库 with FLAG 0.
    QCOMPARE(q.value(5).toString(), QStringLiteral("未入库"));
    QCOMPARE(q.value(6).toString(), fullName);
    QCOMPARE(q.value(7).toString(), QStringLiteral("0"));

    // Marking the row as 已入库 and resending checks that the row is replaced, not kept or added to.
    ExecSql(m_db->db(), QStringLiteral("UPDATE SYS_DATARECEIVE_INFO SET PACKAGESTATUS = '已入库'"));
    sender.sendFile(package, Exchange::kKindInformation);
    // The receiver answers before it enters the package, so wait for it.
    QTRY_COMPARE(QueryValue(m_db->db(), QStringLiteral("SELECT PACKAGESTATUS FROM SYS_DATARECEIVE_INFO")).toString(),
                 QStringLiteral("未入库"));
    QCOMPARE(rows(), 1);
}

// Sends a package, then an older one of the same organization, then a newer one. Only the older
// one may produce a warning, and every package must still be listed.
void TestReceiver::warnsOfAnOlderPackage()
{
    ExecSql(m_db->db(), QStringLiteral("DELETE FROM SYS_DATARECEIVE_INFO"));
    const QString warning = QStringLiteral("比已收到的【某镇委】2024.05.01的数据包旧");
    // The log is shared across tests, so warnings are counted relative to what is already there.
    const qsizetype warningsBefore = receiverLog().count(warning);
    TDataSender sender(QStringLiteral("127.0.0.1"), m_port, 5000);
    sender.sendFile(makePackage(QStringLiteral("某镇委")), Exchange::kKindInformation);
    sender.sendFile(makePackage(QStringLiteral("某镇委"), QStringLiteral("2024.04.01")), Exchange::kKindInformation);
    // The receiver answers before it enters the package, so wait for it.
    // Counted by organization: an earlier test's last package may still be entered meanwhile.
    const QString count = QStringLiteral("SELECT count(*) FROM SYS_DATARECEIVE_INFO WHERE ORGNAME = '某镇委'");
    QTRY_COMPARE(QueryValue(m_db->db(), count).toInt(), 2);
    // Exactly one more warning than before: the 2024.04.01 package arriving after the 2024.05.01
    // one.
    QTRY_COMPARE(receiverLog().count(warning), warningsBefore + 1);
    QVERIFY(receiverLog().contains(fullNameOf(QStringLiteral("某镇委"), QStringLiteral("2024.04.01"))));
    // Both are kept; a newer one again is no cause for a warning.
    QVERIFY(QFileInfo::exists(stored(Exchange::kKindInformation, fullNameOf(QStringLiteral("某镇委")) + ".rar")));
    sender.sendFile(makePackage(QStringLiteral("某镇委"), QStringLiteral("2024.06.01")), Exchange::kKindInformation);
    QTRY_COMPARE(QueryValue(m_db->db(), count).toInt(), 3);
    // Counts the general wording of the warning rather than this organization's. So the 2024.06.01
    // package must add no warning at all.
    QCOMPARE(receiverLog().count(QStringLiteral("比已收到的")), warningsBefore + 1);
}

// The organization's key is pinned: a package in its name signed by another
// installation is refused to the sender before it is stored or entered (a
// stored package of the same name stays as it was); its own is entered with
// its signer.
void TestReceiver::refusesAPackageSignedByAnotherKey()
{
    // Two independent keys, created in a folder that is removed when the test ends.
    QTemporaryDir keys;
    const TSigningKey own = TSigningKey::LoadOrCreate(keys.filePath(QStringLiteral("own.key")));
    const TSigningKey other = TSigningKey::LoadOrCreate(keys.filePath(QStringLiteral("other.key")));
    // Organization code 001.002, the one every package here carries, is pinned to the fingerprint
    // of the own key.
    PackageTrust::Pin(m_db->db(), QStringLiteral("001.002"), own.fingerprint());
    // The pin is removed on any exit from the test, including a failed check, so later tests see
    // unpinned packages.
    const auto unpin = qScopeGuard([this] { PackageTrust::Unpin(m_db->db(), QStringLiteral("001.002")); });
    const QString org = QStringLiteral("签名单位");
    TDataSender sender(QStringLiteral("127.0.0.1"), m_port, 5000);
    sender.sendFile(makePackage(org, kSendDate, PackageSigner(own)), Exchange::kKindInformation);
    const QString count = QStringLiteral("SELECT count(*) FROM SYS_DATARECEIVE_INFO WHERE ORGNAME = '签名单位'");
    QCOMPARE(QueryValue(m_db->db(), count).toInt(), 1);
    // An entered package records its signer's fingerprint with state 已确认.
    QCOMPARE(QueryValue(m_db->db(),
                        QStringLiteral("SELECT SIGNER || '/' || SIGNSTATE FROM SYS_DATARECEIVE_INFO WHERE ORGNAME = ?"),
                        {org})
                 .toString(),
             own.fingerprint() + QStringLiteral("/已确认"));
    const QString storedPath = stored(Exchange::kKindInformation, fullNameOf(org) + ".rar");
    // The stored bytes of the genuine package; the forged one must leave them untouched.
    const QByteArray kept = readFile(storedPath);

    const QString forged = makePackage(org, kSendDate, PackageSigner(other));
    try {
        sender.sendFile(forged, Exchange::kKindInformation);
        QFAIL("the forged package was taken");
    } catch (const ETransferError& e) {
        // The refusal must name the other key's fingerprint and contain 不符.
        QVERIFY2(e.message().contains(other.fingerprint()) && e.message().contains(QStringLiteral("不符")),
                 qPrintable(e.message()));
    }
    QCOMPARE(readFile(storedPath), kept);
    QCOMPARE(QueryValue(m_db->db(), count).toInt(), 1);
    // No partial file with the .receiving suffix may be left beside the stored package.
    QVERIFY(!QFileInfo::exists(storedPath + QStringLiteral(".receiving")));
    QTRY_VERIFY(receiverLog().contains(other.fingerprint()));
}

// Uses a server in this process so that its logText signal can be collected directly, line by
// line.
void TestReceiver::escapesTheOrganizationNameInTheWarning()
{
    // Packages whose organization name carries a line break and a forged
    // line, sent under plain file names to a receiver in this process.
    const QString orgName = QStringLiteral("某镇委\n2024-05-01 伪造的一行");
    const QString newer = makePackage(orgName);
    const QString older = makePackage(orgName, QStringLiteral("2024.04.01"));
    QTemporaryDir store;
    // The server shares the test database through the connection name, so it enters the .rar
    // packages it receives.
    TReceiverServer server(store.path(), m_db->connectionName());
    QStringList logged;
    // The context object is the server itself, so the connection ends when the server is
    // destroyed.
    connect(&server, &TReceiverServer::logText, &server, [&](const QString& text) { logged << text; });
    server.start(QHostAddress::LocalHost, 0);
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
    // qWaitFor processes events while waiting. The server runs on this thread and could not answer
    // otherwise.
    auto nextLine = [&]() {
        if (!QTest::qWaitFor([&]() { return peer.canReadLine(); }, 5000))
            return QString();
        return Exchange::DecodeLine(peer.readLine());
    };
    // The greeting; then each round gets one ok for its name and one once the file is stored.
    QCOMPARE(nextLine(), Exchange::kOk);
    peer.write(fileRound(Exchange::kKindInformation, QStringLiteral("newer.rar"), readFile(newer)));
    QCOMPARE(nextLine(), Exchange::kOk);
    QCOMPARE(nextLine(), Exchange::kOk);
    peer.write(fileRound(Exchange::kKindInformation, QStringLiteral("older.rar"), readFile(older)));
    // Only the name's ok is awaited here. The warning from entering the older package is awaited
    // through the log instead.
    QCOMPARE(nextLine(), Exchange::kOk);
    QTRY_VERIFY(logged.join(QLatin1Char('\n')).contains(QStringLiteral("的数据包旧")));
    // No logged text may contain a raw line break; the name's break must not split a log entry.
    for (const QString& text : logged)
        QVERIFY2(!text.contains(QLatin1Char('\n')), qPrintable(text));
    // The line break shows up escaped as \x0a inside the 【】 brackets around the organization name.
    QVERIFY(logged.join(QLatin1Char('|')).contains(QStringLiteral("【某镇委\\x0a2024-05-01 伪造的一行】")));
    server.stop();
    // In LIKE, '_' matches any single character, the line break included, so this removes both
    // rows of the organization.
    ExecSql(m_db->db(), QStringLiteral("DELETE FROM SYS_DATARECEIVE_INFO WHERE ORGNAME LIKE '某镇委_2024%'"));
}

// Only an exact lower-case .rar ending is entered. Other casings, other endings, a missing dot or
// an extra ending are stored but not entered.
void TestReceiver::entersOnlyExactRarNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("entered");
    QTest::newRow("ending .rar") << QStringLiteral("甲.rar") << true;
    QTest::newRow("ending .RAR") << QStringLiteral("乙.RAR") << false;
    QTest::newRow("ending .Rar") << QStringLiteral("丙.Rar") << false;
    QTest::newRow("ending .rAR") << QStringLiteral("丁.rAR") << false;
    QTest::newRow("another ending") << QStringLiteral("戊.zip") << false;
    QTest::newRow("rar without the dot") << QStringLiteral("己rar") << false;
    QTest::newRow("a further ending after .rar") << QStringLiteral("庚.rar.bak") << false;
}

void TestReceiver::entersOnlyExactRarNames()
{
    QFETCH(QString, name);
    QFETCH(bool, entered);
    ExecSql(m_db->db(), QStringLiteral("DELETE FROM SYS_DATARECEIVE_INFO"));
    // The data tag serves as the organization name, so each case's package belongs to an
    // organization of its own.
    const QString org = QString::fromUtf8(QTest::currentDataTag());
    const QByteArray package = readFile(makePackage(org));
    TDataSender sender(QStringLiteral("127.0.0.1"), m_port, 5000);
    // The package is sent under the case's name, not its own, so only that name decides whether it
    // is entered.
    send(sender, name, package, Exchange::kKindInformation);
    QCOMPARE(readFile(stored(Exchange::kKindInformation, name)), package);
    // A connection's packages are entered one after the other: once a later
    // one is listed, this one has been dealt with.
    sender.sendFile(makePackage(QStringLiteral("后来者")), Exchange::kKindInformation);
    QTRY_VERIFY(receivedList().join(u'\n').contains(fullNameOf(QStringLiteral("后来者"))));
    QCOMPARE(receivedList().join(u'\n').contains(fullNameOf(org)), entered);
}

void TestReceiver::brokenPackageLeavesListUnchanged_data()
{
    // Each row is a damaged replacement for an already entered package.
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray malformed = "<Root><OrgName>x</Root>";
    QTest::newRow("not a package") << QByteArray("not a package");
    QTest::newRow("empty file") << QByteArray();
    // The first four bytes act as a length field: −5 here, followed by seven bytes.
    QTest::newRow("negative length field") << sizeField(-5) + "<Root/>";
    // A length of 1000 with only seven bytes after it.
    QTest::newRow("length beyond the file") << sizeField(1000) + "<Root/>";
    // The length is right, but the document inside has an unclosed element.
    QTest::newRow("malformed info document") << sizeField(qint32(malformed.size())) + malformed;
}

// Enters a valid package first and snapshots the list. It then stores a damaged copy over it under
// the same name and expects the list to be unchanged.
void TestReceiver::brokenPackageLeavesListUnchanged()
{
    QFETCH(QByteArray, bytes);
    ExecSql(m_db->db(), QStringLiteral("DELETE FROM SYS_DATARECEIVE_INFO"));
    const QString org = QStringLiteral("先到者");
    const QString package = makePackage(org);
    TDataSender sender(QStringLiteral("127.0.0.1"), m_port, 5000);
    sender.sendFile(package, Exchange::kKindInformation);
    // The listing appears only after the receiver has entered the package, hence the polling.
    QTRY_VERIFY(receivedList().join(u'\n').contains(fullNameOf(org)));
    const QStringList before = receivedList();

    // A broken copy of the same package: stored over it, not entered.
    const QString name = QFileInfo(package).fileName();
    send(sender, name, bytes, Exchange::kKindInformation);
    // A package is dealt with before the next round on its connection.
    send(sender, QStringLiteral("next.dat"), "x", Exchange::kKindInformation);
    QCOMPARE(readFile(stored(Exchange::kKindInformation, name)), bytes);
    QCOMPARE(receivedList(), before);
}

// Each row gives a name, a kind, a size, the text a refusal must contain (empty when the file must
// be stored) and the escaped form in which the log must quote the peer's text.
void TestReceiver::checksNamesKindsAndSizes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("refusal"); // empty: stored
    QTest::addColumn<QString>("logged"); // how the log quotes the peer's text
    const QString info = Exchange::kKindInformation;
    // 83 characters of three UTF-8 bytes each make 249 bytes. Adding "ab.dat" gives 255 bytes and
    // "abc.dat" gives 256. Only 89 characters make the longer name too long, so the limit counts
    // UTF-8 bytes, not characters.
    const QString cjk(83, QChar(0x540D)); // 249 bytes in UTF-8, 166 in GBK
    QTest::newRow("parent folder") << QStringLiteral("../evil.rar") << info << 10 << QStringLiteral("不可用")
                                   << QString();
    QTest::newRow("folder part") << QStringLiteral("sub/evil.rar") << info << 10 << QStringLiteral("不可用")
                                 << QString();
    QTest::newRow("backslash and parent")
        << QStringLiteral("..\\evil.rar") << info << 10 << QStringLiteral("不可用") << QString();
    QTest::newRow("backslash") << QStringLiteral("back\\slash.rar") << info << 10 << QStringLiteral("不可用")
                               << QString();
    QTest::newRow("control character") << QStringLiteral("bell\aname.rar") << info << 10 << QStringLiteral("不可用")
                                       << QStringLiteral("bell\\x07name.rar");
    QTest::newRow("carriage return") << QStringLiteral("cr\rforged line.rar") << info << 10 << QStringLiteral("不可用")
                                     << QStringLiteral("cr\\x0dforged line.rar");
    QTest::newRow("kind not served") << QStringLiteral("evil.rar") << QStringLiteral("../../tmp") << 10
                                     << QStringLiteral("接收类型") << QString();
    QTest::newRow("kind with an escape sequence")
        << QStringLiteral("evil.rar") << QStringLiteral("接收\x1b[2J信息") << 10 << QStringLiteral("接收类型")
        << QStringLiteral("接收\\x1b[2J信息");
    QTest::newRow("over the size limit") << QStringLiteral("big.dat") << info << 100001 << QStringLiteral("过大")
                                         << QString();
    QTest::newRow("at the size limit") << QStringLiteral("limit.dat") << info << 100000 << QString() << QString();
    // 251 letters plus ".dat" make 255 bytes, which is accepted; 252 letters make 256, which is
    // refused.
    QTest::newRow("name of 255 bytes") << QString(251, u'a') + QStringLiteral(".dat") << info << 10 << QString()
                                       << QString();
    QTest::newRow("name of 256 bytes") << QString(252, u'a') + QStringLiteral(".dat") << info << 10
                                       << QStringLiteral("不可用") << QString();
    QTest::newRow("name of 255 bytes in UTF-8")
        << cjk + QStringLiteral("ab.dat") << info << 10 << QString() << QString();
    QTest::newRow("name of 256 bytes in UTF-8")
        << cjk + QStringLiteral("abc.dat") << info << 10 << QStringLiteral("不可用") << QString();
}

// A stored case must land in the kind's folder. A refused case must raise an ETransferError on the
// sender, keep the connection serving, and store nothing except the follow-up file.
void TestReceiver::checksNamesKindsAndSizes()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(int, size);
    QFETCH(QString, refusal);
    QFETCH(QString, logged);
    TDataSender sender(QStringLiteral("127.0.0.1"), m_port, 5000);
    // The follow-up file is removed first, so finding it afterwards proves this case's connection
    // served it.
    const QString stillServed = stored(Exchange::kKindInformation, QStringLiteral("after.dat"));
    QFile::remove(stillServed);
    const QStringList before = filesBelow(m_home.path());
    if (refusal.isEmpty()) {
        try {
            send(sender, name, patterned(size), kind);
        } catch (const ETransferError& e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(readFile(stored(Exchange::KindFolder(kind), name)), patterned(size));
    } else {
        try {
            send(sender, name, patterned(size), kind);
            QFAIL("the file was accepted");
        } catch (const ETransferError& e) {
            QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
            if (!logged.isEmpty())
                QVERIFY2(e.message().contains(logged), qPrintable(e.message()));
        }
        QVERIFY(sender.isConnected());
        // The connection goes on serving, and nothing else was stored.
        send(sender, QStringLiteral("after.dat"), patterned(10), Exchange::kKindInformation);
        QCOMPARE(readFile(stillServed), patterned(10));
        // The only new file allowed is the follow-up one, given as a path relative to the home
        // folder so it matches filesBelow.
        QStringList expected = before + QStringList{QDir(m_home.path()).relativeFilePath(stillServed)};
        expected.sort();
        QCOMPARE(filesBelow(m_home.path()), expected);
    }
    // The log may be written after the answer, so this waits for it.
    if (!logged.isEmpty())
        QTRY_VERIFY2(receiverLog().contains(logged), qPrintable(receiverLog().right(300)));
    // The log may hold no control character except the newline; a carriage return or escape byte
    // fails with its code.
    for (const QChar c : receiverLog())
        QVERIFY2(c == u'\n' || c.category() != QChar::Other_Control, qPrintable(QString::number(c.unicode())));
}

void TestReceiver::answersProtocolFaults_data()
{
    QTest::addColumn<QByteArray>("bytes"); // sent after the first "ok"
    QTest::addColumn<QStringList>("answers"); // the lines that follow, by their beginnings
    QTest::addColumn<bool>("goesOn"); // else the receiver closes the connection
    const QString info = Exchange::kKindInformation;
    // An empty name closes the round with no answer, and the connection goes on.
    QTest::newRow("empty name ends the round") << line(info) + line(QString()) << QStringList() << true;
    // The name is accepted with an ok; the negative length then closes the connection.
    QTest::newRow("negative length field") << line(info) + line(QStringLiteral("negative.dat")) + sizeField(-1) + "abcd"
                                           << QStringList{Exchange::kOk} << false;
    // A kind line of exactly the maximum length is still read: it is refused as a kind, and the
    // connection goes on.
    QTest::newRow("line exactly at the limit")
        << QByteArray(Exchange::kMaxLineBytes, 'a') + "\r\n" + line(QStringLiteral("x.dat"))
        << QStringList{Exchange::kRefusalPrefix} << true;
    // One byte over the limit closes the connection with no answer, whether or not the line is
    // ended.
    QTest::newRow("line over the limit") << QByteArray(Exchange::kMaxLineBytes + 1, 'a') + "\r\n"
                                         << QStringList() << false;
    QTest::newRow("line over the limit, unended")
        << QByteArray(Exchange::kMaxLineBytes + 1000, 'a') << QStringList() << false;
}

// Checks the answers to the faulty bytes by their beginnings. If the connection goes on, a full
// round must then store a file. Otherwise the receiver must close. In both cases no file may
// remain afterwards.
void TestReceiver::answersProtocolFaults()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, answers);
    QFETCH(bool, goesOn);
    const QStringList before = filesBelow(m_home.path());
    QTcpSocket peer;
    QCOMPARE(firstLine(peer, m_port), Exchange::kOk);
    const QString after = stored(Exchange::kKindInformation, QStringLiteral("after-fault.dat"));
    if (goesOn) {
        // Where the connection goes on, a complete round follows the faulty bytes; the test
        // expects three ok lines before that file is stored.
        bytes += fileRound(Exchange::kKindInformation, QStringLiteral("after-fault.dat"), "x");
        answers << Exchange::kOk << Exchange::kOk << Exchange::kOk;
    }
    peer.write(bytes);
    QString text;
    for (const QString& answer : std::as_const(answers)) {
        QCOMPARE(Exchange::ReadLine(peer, 5000, &text), Exchange::ReadResult::Ok);
        QVERIFY2(text.startsWith(answer), qPrintable(text));
    }
    if (goesOn) {
        QCOMPARE(readFile(after), QByteArray("x"));
        // The file is removed so the final snapshot matches the one taken before.
        QVERIFY(QFile::remove(after));
    } else {
        // A connection that does not go on must be closed by the receiver within ten seconds.
        QCOMPARE(Exchange::ReadLine(peer, 10000, &text), Exchange::ReadResult::Closed);
    }
    QCOMPARE(filesBelow(m_home.path()), before);
}

void TestReceiver::dropsSlowPeers_data()
{
    QTest::addColumn<bool>("trickle");
    QTest::newRow("stops in the middle of a file") << false;
    // Never silent for a stall, but far below the minimum rate.
    QTest::newRow("sends a byte now and then") << true;
}

// A peer on its own thread begins replacing a stored file and then stalls or trickles. The
// receiver must drop it, serve others, and keep the earlier file.
void TestReceiver::dropsSlowPeers()
{
    QFETCH(bool, trickle);
    const QString kind = Exchange::kKindInformation;
    {
        TDataSender sender(QStringLiteral("127.0.0.1"), m_port, 5000);
        send(sender, QStringLiteral("slow.dat"), "earlier", kind);
    }

    // The peer begins to replace the file, on a thread of its own.
    std::atomic<bool> started{false};
    std::atomic<bool> dropped{false};
    std::atomic<bool> quit{false};
    const quint16 port = m_port;
    // The thread makes its own socket and uses blocking waits, which are allowed away from the
    // test's event loop. Its lambda captures locals by reference.
    QThread* peerThread = QThread::create([&]() {
        QTcpSocket peer;
        QString text;
        if (firstLine(peer, port) != Exchange::kOk)
            return;
        peer.write(line(kind) + line(QStringLiteral("slow.dat")));
        if (Exchange::ReadLine(peer, 5000, &text) != Exchange::ReadResult::Ok || text != Exchange::kOk)
            return;
        // Announces 2000 bytes but sends only four.
        peer.write(sizeField(2000) + "half");
        peer.waitForBytesWritten(5000);
        started = true;
        const QDeadlineTimer giveUp(60000);
        while (!quit && !giveUp.hasExpired()) {
            // The peer counts as dropped once its socket is no longer connected or disconnects
            // within half a second.
            if (peer.state() != QAbstractSocket::ConnectedState || peer.waitForDisconnected(500)) {
                dropped = true;
                return;
            }
            // Roughly one byte every half second or more, well below the configured 1000 bytes per
            // second.
            if (trickle) {
                peer.write("x", 1);
                peer.waitForBytesWritten(1000);
            }
        }
    });
    peerThread->start();
    // Sets quit and joins the thread on every exit. The lambda refers to these locals, so the
    // thread must end before they go out of scope.
    const auto joined = qScopeGuard([&]() {
        quit = true;
        peerThread->wait();
        delete peerThread;
    });
    QVERIFY(QTest::qWaitFor([&]() { return started.load(); }, 10000));

    // Meanwhile others are served, once the slow peer is dropped.
    TDataSender other(QStringLiteral("127.0.0.1"), m_port, 15000);
    try {
        send(other, QStringLiteral("meanwhile.dat"), "x", kind);
    } catch (const ETransferError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QVERIFY(QTest::qWaitFor([&]() { return dropped.load(); }, 10000));
    // The earlier file stays as it was, with nothing of the new one beside it.
    QCOMPARE(readFile(stored(kind, QStringLiteral("slow.dat"))), QByteArray("earlier"));
    // Any file whose name contains slow.dat, other than the stored one, fails the test; a partial
    // copy is one example.
    for (const QString& f : filesBelow(m_home.filePath(QStringLiteral("信息输入"))))
        QVERIFY2(!f.contains(QLatin1String("slow.dat")) || f == kind + QStringLiteral("/slow.dat"), qPrintable(f));
}

void TestReceiver::refusesPeersNotAllowed()
{
    // Loopback is a whole network: 127.0.0.2 is a peer the settings do not list.
    QTcpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    peer.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(peer.waitForConnected(5000));
    // All a sender would say at once: none of it is taken.
    peer.write(fileRound(Exchange::kKindInformation, QStringLiteral("unlisted.dat"), "x"));
    QString text;
    // The peer gets exactly one refusal line and is then closed, and nothing it wrote is stored.
    QCOMPARE(Exchange::ReadLine(peer, 5000, &text), Exchange::ReadResult::Ok);
    QVERIFY2(text.startsWith(Exchange::kRefusalPrefix), qPrintable(text));
    QCOMPARE(Exchange::ReadLine(peer, 5000, &text), Exchange::ReadResult::Closed);
    QVERIFY(!QFileInfo::exists(stored(Exchange::kKindInformation, QStringLiteral("unlisted.dat"))));
    QTRY_VERIFY(receiverLog().contains(QStringLiteral("127.0.0.2")));
}

// Opens peers until one is refused, or until kMaxConnections + 1 peers have been tried. It then
// checks that a sender is refused with a reason, and that connections are served again once these
// close.
void TestReceiver::refusesConnectionsOverTheCap()
{
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    int served = 0;
    QString refusal;
    while (refusal.isEmpty() && int(peers.size()) <= kMaxConnections) {
        peers.push_back(std::make_unique<QTcpSocket>());
        const QString text = firstLine(*peers.back(), m_port);
        if (text == Exchange::kOk)
            ++served;
        else
            refusal = text;
    }
    // Connections of earlier tests that are still ending count as well.
    QVERIFY2(refusal.startsWith(Exchange::kRefusalPrefix), qPrintable(refusal));
    // Up to kMaxConnections peers are served. Fewer are possible because connections of earlier
    // tests still count.
    QVERIFY(served >= 1 && served <= kMaxConnections);
    QCOMPARE(Exchange::ReadLine(*peers.back(), 5000, &refusal), Exchange::ReadResult::Closed);
    // A sender is told why, and knows its connection is gone.
    TDataSender sender(QStringLiteral("127.0.0.1"), m_port, 5000);
    try {
        send(sender, QStringLiteral("after-cap.dat"), "x", Exchange::kKindInformation);
        QFAIL("a connection over the cap was served");
    } catch (const ETransferError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("上限")), qPrintable(e.message()));
    }
    QVERIFY(!sender.isConnected());

    // Once they are closed, connections are served again.
    peers.clear();
    QVERIFY(QTest::qWaitFor(
        [&]() {
            QTcpSocket peer;
            return firstLine(peer, m_port) == Exchange::kOk;
        },
        10000));
    // The same sender object is used again after its connection was lost.
    send(sender, QStringLiteral("after-cap.dat"), "x", Exchange::kKindInformation);
    QCOMPARE(readFile(stored(Exchange::kKindInformation, QStringLiteral("after-cap.dat"))), QByteArray("x"));
}

// Started with the same environment, so the same lock; the second receiver must end with exit code
// 1 and report that the service already runs.
void TestReceiver::secondReceiverEnds()
{
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(QStringLiteral(RECEIVER_PROGRAM), {QStringLiteral("--headless")});
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(second.readAllStandardError()).contains(QStringLiteral("数据接收服务已运行！")));
}

// Limits the server to three connections and one receive slot. One peer holds the slot mid-file
// while others come and go, and the server's connection count must follow them.
void TestReceiver::endsClosedConnectionsWhileBusy()
{
    QTemporaryDir store;
    // The store receives only .dat files here, so the connection name is not expected to be used.
    TReceiverServer server(store.path(), QStringLiteral("unused"));
    // A long stall timeout keeps the half-sent file from being dropped during the test.
    server.setStallTimeoutMs(60000);
    server.setMaxConnections(3);
    server.setReceiveSlots(1);
    server.start(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    auto open = [port](QTcpSocket& peer) {
        peer.connectToHost(QHostAddress::LocalHost, port);
        return QTest::qWaitFor([&]() { return peer.state() == QAbstractSocket::ConnectedState; }, 5000);
    };
    // The server runs on this thread, so lines are awaited with its events.
    auto nextLine = [](QTcpSocket& peer) {
        if (!QTest::qWaitFor([&]() { return peer.canReadLine(); }, 5000))
            return QString();
        return Exchange::DecodeLine(peer.readLine());
    };

    // One peer holds the slot in the middle of its file.
    QTcpSocket holder;
    QVERIFY(open(holder));
    QCOMPARE(nextLine(holder), Exchange::kOk);
    holder.write(line(Exchange::kKindInformation) + line(QStringLiteral("held.dat")));
    QCOMPARE(nextLine(holder), Exchange::kOk);
    // Announces ten bytes and sends five, so the single slot stays taken.
    holder.write(sizeField(10) + "12345");
    QTRY_VERIFY(server.isReceiving());

    // Two more wait for their rounds; a fourth is refused at once.
    QTcpSocket waiting1;
    QTcpSocket waiting2;
    QVERIFY(open(waiting1));
    QVERIFY(open(waiting2));
    // The holder plus the two waiting peers fill the three connections.
    QTRY_COMPARE(server.connectionCount(), 3);
    QTcpSocket refused;
    QVERIFY(open(refused));
    QVERIFY(nextLine(refused).startsWith(Exchange::kRefusalPrefix));
    QTRY_COMPARE(refused.state(), QAbstractSocket::UnconnectedState);

    // Waiting peers that leave end their connections while the slot is held,
    // and make room for others.
    waiting1.disconnectFromHost();
    // One leaves gracefully and one aborts; both must free their places.
    waiting2.abort();
    QTRY_COMPARE(server.connectionCount(), 1);
    QTcpSocket later;
    QVERIFY(open(later));
    QTRY_COMPARE(server.connectionCount(), 2);
    QVERIFY(server.isReceiving());

    holder.write("67890");
    QCOMPARE(nextLine(holder), Exchange::kOk);
    // The completed file joins both halves sent by the holder.
    QCOMPARE(readFile(QDir(store.path()).filePath(Exchange::kKindInformation + QStringLiteral("/held.dat"))),
             QByteArray("1234567890"));
    QCOMPARE(nextLine(later), Exchange::kOk);
    server.stop();
    // Stopping the server ends every connection it still held.
    QCOMPARE(server.connectionCount(), 0);
}

namespace {

// A receiver served on the test's thread, and peers of it.
struct TLocalReceiver {
    // store is declared before server, so its path already exists when the server member is built.
    QTemporaryDir store;
    TReceiverServer server{store.path(), QStringLiteral("unused")};

    bool open(QTcpSocket& peer) const
    {
        peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
        return QTest::qWaitFor([&]() { return peer.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    static QString nextLine(QTcpSocket& peer)
    {
        if (!QTest::qWaitFor([&]() { return peer.canReadLine(); }, 5000))
            return QString();
        return Exchange::DecodeLine(peer.readLine());
    }
    QString storedFile(const QString& name) const
    {
        return QDir(store.path()).filePath(Exchange::kKindInformation + QLatin1Char('/') + name);
    }
    // A peer that has begun a file of ten bytes and sent five of them.
    bool beginSlowFile(QTcpSocket& peer, const QString& name) const
    {
        if (!open(peer) || nextLine(peer) != Exchange::kOk)
            return false;
        peer.write(line(Exchange::kKindInformation) + line(name));
        if (nextLine(peer) != Exchange::kOk)
            return false;
        peer.write(sizeField(10) + "12345");
        return true;
    }
};

} // namespace

// With three connections allowed and idle peers yielding at once, three idle peers and a sender
// arrive while a slow file is half sent. Each newcomer must get in, the longest idle peer giving
// way, and the slow file must still complete.
void TestReceiver::servesASenderBesideIdlePeersAndASlowSender()
{
    TLocalReceiver r;
    r.server.setStallTimeoutMs(60000);
    r.server.setMaxConnections(3);
    // A yield time of zero means an idle peer can give up its place immediately.
    r.server.setYieldAfterIdleMs(0);
    r.server.start(QHostAddress::LocalHost, 0);

    QTcpSocket slow;
    QVERIFY(r.beginSlowFile(slow, QStringLiteral("slow.dat")));
    QTRY_VERIFY(r.server.isReceiving());
    // As many idle peers as connections are served connect after it; each
    // is let in, the longest idle giving up its place.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        QVERIFY(r.open(*idle.back()));
        QCOMPARE(TLocalReceiver::nextLine(*idle.back()), Exchange::kOk);
    }
    // A sender is served while they are all connected and the slow file
    // still arrives.
    QTcpSocket sender;
    QVERIFY(r.open(sender));
    QCOMPARE(TLocalReceiver::nextLine(sender), Exchange::kOk);
    sender.write(fileRound(Exchange::kKindInformation, QStringLiteral("served.dat"), "abc"));
    // One "ok" for the name, one once the file is stored.
    QCOMPARE(TLocalReceiver::nextLine(sender), Exchange::kOk);
    QCOMPARE(TLocalReceiver::nextLine(sender), Exchange::kOk);
    QCOMPARE(readFile(r.storedFile(QStringLiteral("served.dat"))), QByteArray("abc"));
    QVERIFY(r.server.isReceiving());
    // The half-sent file must not yet exist under its final name.
    QVERIFY(!QFileInfo::exists(r.storedFile(QStringLiteral("slow.dat"))));
    // The idle peers that made room were told so and closed; the latest
    // is still connected.
    for (int i = 0; i < 2; ++i) {
        QVERIFY(TLocalReceiver::nextLine(*idle[i]).startsWith(Exchange::kRefusalPrefix));
        QTRY_COMPARE(idle[i]->state(), QAbstractSocket::UnconnectedState);
    }
    QCOMPARE(idle[2]->state(), QAbstractSocket::ConnectedState);
    QVERIFY(r.server.connectionCount() <= 3);

    // The slow file completes as well.
    slow.write("67890");
    QCOMPARE(TLocalReceiver::nextLine(slow), Exchange::kOk);
    QCOMPARE(readFile(r.storedFile(QStringLiteral("slow.dat"))), QByteArray("1234567890"));
    r.server.stop();
    QCOMPARE(r.server.connectionCount(), 0);
}

// One slot, and two seconds both for waiting for the slot and for idling after an ok. A sender
// that waits too long must be told to retry, and silent connections must be closed.
void TestReceiver::endsIdleConnectionsAndBoundsTheWaitForAPlace()
{
    TLocalReceiver r;
    r.server.setStallTimeoutMs(60000);
    r.server.setReceiveSlots(1);
    r.server.setSlotWaitMs(2000);
    r.server.setIdleTimeoutMs(2000);
    r.server.start(QHostAddress::LocalHost, 0);

    // With the one place taken, a sender waits for it a bounded time and is
    // told to retry.
    QTcpSocket slow;
    QVERIFY(r.beginSlowFile(slow, QStringLiteral("slow.dat")));
    QTRY_VERIFY(r.server.isReceiving());
    QTcpSocket waiting;
    QVERIFY(r.open(waiting));
    // While the slot is held, the waiting peer's first line is the refusal to retry, not a
    // greeting.
    const QString refusal = TLocalReceiver::nextLine(waiting);
    QVERIFY2(refusal.startsWith(Exchange::kRefusalPrefix) && refusal.contains(QStringLiteral("稍后重试")),
             qPrintable(refusal));
    QTRY_COMPARE(waiting.state(), QAbstractSocket::UnconnectedState);

    // A connection that says nothing after its "ok" is closed.
    slow.write("67890");
    QCOMPARE(TLocalReceiver::nextLine(slow), Exchange::kOk);
    QTcpSocket silent;
    QVERIFY(r.open(silent));
    // The silent peer gets its greeting and is then closed after the two-second idle time.
    QCOMPARE(TLocalReceiver::nextLine(silent), Exchange::kOk);
    QTRY_COMPARE(silent.state(), QAbstractSocket::UnconnectedState);
    // The slow sender, silent after its file as well, is closed too.
    QTRY_COMPARE(slow.state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(r.server.connectionCount(), 0);
    r.server.stop();
}

// Each row gives the [Receiver] section text and the values it must produce.
void TestReceiver::readsSettings_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<int>("stallTimeoutMs");
    QTest::addColumn<qint64>("maxFileSize");
    QTest::addColumn<qint64>("minTransferRate");
    QTest::addColumn<int>("maxConnections");
    QTest::addColumn<QString>("allowedPeers");
    QTest::addColumn<int>("idleTimeoutMs");
    QTest::addColumn<int>("receiveSlots");
    QTest::addColumn<int>("slotWaitMs");
    // The defaults: 60000 ms stall, 1 << 30 = 1073741824 bytes, 16384 bytes per second, 64
    // connections, every peer, 20000 ms idle, 4 slots, 30000 ms slot wait.
    QTest::newRow("defaults") << QString() << 60000 << (qint64(1) << 30) << qint64(16384) << 64 << QString() << 20000
                              << 4 << 30000;
    // Time settings are given in seconds and read as milliseconds, so 5, 7 and 9 become 5000, 7000
    // and 9000. Sizes, rates and counts are taken as written.
    QTest::newRow("set") << QStringLiteral("StallTimeout=5\nMaxFileSize=2048\nMinTransferRate=500\nMaxConnections=3\n"
                                           "AllowedPeers=10.0.0.0/8, 192.168.1.5\nIdleTimeout=7\nReceiveSlots=1\n"
                                           "SlotWait=9\n")
                         << 5000 << qint64(2048) << qint64(500) << 3 << QStringLiteral("10.0.0.0/8, 192.168.1.5")
                         << 7000 << 1 << 9000;
    // Zero, negative and non-numeric values each fall back to their defaults, exactly as if the
    // key were absent.
    QTest::newRow("no counts keep the defaults")
        << QStringLiteral("StallTimeout=0\nMaxFileSize=big\nMinTransferRate=0\nMaxConnections=-1\nIdleTimeout=0\n"
                          "ReceiveSlots=none\nSlotWait=-3\n")
        << 60000 << (qint64(1) << 30) << qint64(16384) << 64 << QString() << 20000 << 4 << 30000;
}

void TestReceiver::readsSettings()
{
    QFETCH(QString, section);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("statistics.ini"));
    QFile ini(path);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The file always holds a ValidDataBase section; the case's text goes under [Receiver].
    ini.write(QStringLiteral("[ValidDataBase]\nServerName=x\n[Receiver]\n%1").arg(section).toUtf8());
    ini.close();
    const TReceiverSettings settings = TReceiverSettings::read(path);
    QTEST(settings.stallTimeoutMs, "stallTimeoutMs");
    QTEST(settings.maxFileSize, "maxFileSize");
    QTEST(settings.minTransferRate, "minTransferRate");
    QTEST(settings.maxConnections, "maxConnections");
    QTEST(settings.allowedPeers, "allowedPeers");
    QTEST(settings.idleTimeoutMs, "idleTimeoutMs");
    QTEST(settings.receiveSlots, "receiveSlots");
    QTEST(settings.slotWaitMs, "slotWaitMs");
}

void TestReceiver::filtersPeers_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("peer");
    // "invalid" marks a setting that parse refuses with an EConfigError.
    QTest::addColumn<QString>("expected"); // "allowed", "refused" or "invalid"
    const QString list = QStringLiteral("10.0.0.0/8, 192.168.1.5");
    // An empty or blank setting allows every peer.
    QTest::newRow("empty: every peer") << QString() << QStringLiteral("203.0.113.9") << QStringLiteral("allowed");
    QTest::newRow("blank: every peer") << QStringLiteral("  ") << QStringLiteral("203.0.113.9")
                                       << QStringLiteral("allowed");
    QTest::newRow("listed address") << list << QStringLiteral("192.168.1.5") << QStringLiteral("allowed");
    QTest::newRow("next to a listed address") << list << QStringLiteral("192.168.1.6") << QStringLiteral("refused");
    QTest::newRow("inside a listed network") << list << QStringLiteral("10.200.3.4") << QStringLiteral("allowed");
    QTest::newRow("outside the networks") << list << QStringLiteral("11.0.0.1") << QStringLiteral("refused");
    // An IPv4-mapped IPv6 address is judged by the IPv4 address it carries.
    QTest::newRow("IPv4 peer on an IPv6 socket")
        << list << QStringLiteral("::ffff:10.0.0.1") << QStringLiteral("allowed");
    QTest::newRow("IPv4 peer on an IPv6 socket, not listed")
        << list << QStringLiteral("::ffff:11.0.0.1") << QStringLiteral("refused");
    QTest::newRow("IPv6 network") << QStringLiteral("fd00::/8") << QStringLiteral("fd12::1")
                                  << QStringLiteral("allowed");
    QTest::newRow("outside an IPv6 network")
        << QStringLiteral("fd00::/8") << QStringLiteral("fe80::1") << QStringLiteral("refused");
    // Blanks separate entries just as commas do; a semicolon makes the whole setting invalid.
    QTest::newRow("separated by blanks") << QStringLiteral("10.0.0.1 10.0.0.2") << QStringLiteral("10.0.0.2")
                                         << QStringLiteral("allowed");
    QTest::newRow("separated by a semicolon")
        << QStringLiteral("10.0.0.1;10.0.0.2") << QStringLiteral("10.0.0.1") << QStringLiteral("invalid");
    QTest::newRow("host name") << QStringLiteral("receiver.example") << QStringLiteral("10.0.0.1")
                               << QStringLiteral("invalid");
    // A prefix longer than 32 bits is refused for an IPv4 network.
    QTest::newRow("prefix too long") << QStringLiteral("10.0.0.0/33") << QStringLiteral("10.0.0.1")
                                     << QStringLiteral("invalid");
}

// Parses the setting and asks whether it allows the peer. A parse error must mention AllowedPeers
// and is counted as the "invalid" outcome.
void TestReceiver::filtersPeers()
{
    QFETCH(QString, setting);
    QFETCH(QString, peer);
    QFETCH(QString, expected);
    try {
        const TPeerFilter filter = TPeerFilter::parse(setting);
        QCOMPARE(filter.allows(QHostAddress(peer)) ? QStringLiteral("allowed") : QStringLiteral("refused"), expected);
    } catch (const EConfigError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("AllowedPeers")), qPrintable(e.message()));
        QCOMPARE(QStringLiteral("invalid"), expected);
    }
}

// Runs the tests with a QCoreApplication, so the in-process servers and sockets have an event loop
// without a display.
QTEST_GUILESS_MAIN(TestReceiver)
#include "tst_receiver.moc"

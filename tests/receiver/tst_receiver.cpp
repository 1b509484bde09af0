// The receiver as a program: started on loopback against a test database,
// fed by the sending side over real connections.

#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"
#include "common/database/SqlExec.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageKinds.h"
#include "common/package/PackageSettings.h"
#include "common/transfer/DataSender.h"
#include "common/transfer/ExchangeProtocol.h"
#include "common/transfer/TransferError.h"
#include "tests/support/TestDatabase.h"

#include <QBuffer>
#include <QDirIterator>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray patterned(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + 3) & 0xff);
    return b;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList filesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

class TestReceiver : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void receivesFilesOnOneConnection();
    void entersPackageAndReplacesItsRow();
    void refusesBadNamesAndOversizeAndGoesOn();
    void dropsStalledPeer();
    void secondReceiverEnds();

private:
    QProcessEnvironment environment() const;
    QString stored(const QString& kindFolder, const QString& name) const
    {
        return m_home.filePath(QStringLiteral("信息输入/%1/%2").arg(kindFolder, name));
    }
    void send(TDataSender& sender, const QString& name, const QByteArray& bytes, const QString& kind);

    std::unique_ptr<TTestDatabase> m_db;
    QTemporaryDir m_home;
    QTemporaryDir m_work;
    QProcess m_receiver;
    quint16 m_port = 0;
};

QProcessEnvironment TestReceiver::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARNEL_HOME"), m_home.path());
    // The single-instance lock of the receiver is kept apart from any real one.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

void TestReceiver::initTestCase()
{
    m_db = std::make_unique<TTestDatabase>();
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
    }
    ExecSql(m_db->db(), QStringLiteral("INSERT INTO TRANSSET (DATE, SERVIP, SERVPORT, CLIENTPORT) VALUES ('', '', '', ?)"),
            {QString::number(m_port)});

    TIniFile ini(m_home.filePath(QStringLiteral("statistics.ini")));
    const TPgParams& p = m_db->params();
    const QString db = QStringLiteral("ValidDataBase");
    ini.writeString(db, QStringLiteral("ServerName"), p.host);
    ini.writeString(db, QStringLiteral("PORT"), QString::number(p.port));
    ini.writeString(db, QStringLiteral("Database"), p.database);
    ini.writeString(db, QStringLiteral("LogId"), p.user);
    ini.writeString(db, QStringLiteral("LogPassword"), ScrambleText(p.password));
    ini.writeString(QStringLiteral("Receiver"), QStringLiteral("ListenAddress"), QStringLiteral("127.0.0.1"));
    ini.writeString(QStringLiteral("Receiver"), QStringLiteral("StallTimeout"), QStringLiteral("2"));
    ini.writeString(QStringLiteral("Receiver"), QStringLiteral("MaxFileSize"), QStringLiteral("100000"));

    m_receiver.setProcessEnvironment(environment());
    m_receiver.setProcessChannelMode(QProcess::SeparateChannels);
    m_receiver.start(QStringLiteral(RECEIVER_PROGRAM), {});
    QVERIFY(m_receiver.waitForStarted());
    QByteArray out;
    QDeadlineTimer deadline(30000);
    while (!out.contains("服务已经开启") && !deadline.hasExpired() && m_receiver.state() == QProcess::Running) {
        m_receiver.waitForReadyRead(200);
        out += m_receiver.readAllStandardOutput();
    }
    QVERIFY2(out.contains("服务已经开启"), (out + m_receiver.readAllStandardError()).constData());
}

void TestReceiver::cleanupTestCase()
{
    if (m_receiver.state() == QProcess::Running) {
        m_receiver.terminate();
        QVERIFY(m_receiver.waitForFinished(10000));
        QCOMPARE(m_receiver.exitCode(), 0);
    }
    // No file was ever written outside the store, nor left half-written.
    for (const QString& f : filesBelow(m_home.path()))
        QVERIFY2(f == QLatin1String("statistics.ini") || f.startsWith(QStringLiteral("信息输入/"))
                     || f.startsWith(QLatin1String("PTransferTry")),
                 qPrintable(f));
    m_db.reset();
}

void TestReceiver::send(TDataSender& sender, const QString& name, const QByteArray& bytes, const QString& kind)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    sender.sendData(name, buffer, copy.size(), kind);
}

void TestReceiver::receivesFilesOnOneConnection()
{
    TDataSender sender(QStringLiteral("127.0.0.1"), m_port, 5000);
    const QList<int> sizes = {0, 1024, 1025, 70000};
    for (int size : sizes)
        send(sender, QStringLiteral("文件%1.dat").arg(size), patterned(size), Exchange::kKindInformation);
    send(sender, QStringLiteral("报表.dat"), patterned(10), Exchange::kKindReportData);
    QVERIFY(sender.isConnected());

    for (int size : sizes)
        QCOMPARE(readFile(stored(Exchange::kKindInformation, QStringLiteral("文件%1.dat").arg(size))), patterned(size));
    QCOMPARE(readFile(stored(Exchange::kKindReport, QStringLiteral("报表.dat"))), patterned(10));
    // A file sent again replaces the stored one.
    send(sender, QStringLiteral("文件1024.dat"), "again", Exchange::kKindInformation);
    QCOMPARE(readFile(stored(Exchange::kKindInformation, QStringLiteral("文件1024.dat"))), QByteArray("again"));
}

void TestReceiver::entersPackageAndReplacesItsRow()
{
    ExecSql(m_db->db(), QStringLiteral("INSERT INTO SYS_DATARECEIVE_INFO (ORGNAME) VALUES ('无名')"));
    TPackageInfo info;
    info.OrgName = QStringLiteral("某县委");
    info.OrgCode = QStringLiteral("001.002");
    info.DataType = PackageKind::Report;
    info.SendDate = QStringLiteral("2024.05.01");
    info.ReportPeriod = QStringLiteral("2024");
    info.TableList = {QStringLiteral("D01")};
    QFile data(m_work.filePath(QStringLiteral("D01.xml")));
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.write("<xml/>");
    data.close();
    const QString package = m_work.filePath(QStringLiteral("某县委_001.002_信息上报_2024.05.01.rar"));
    TPackageHelper::MakePackage(package, info, {data.fileName()}, ArchivePassword(QStringLiteral("/nonexistent")));

    TDataSender sender(QStringLiteral("127.0.0.1"), m_port, 5000);
    sender.sendFile(package, Exchange::kKindInformation);
    // Sent twice in a row: still one entry.
    sender.sendFile(package, Exchange::kKindInformation);
    QCOMPARE(readFile(stored(Exchange::kKindInformation, QFileInfo(package).fileName())), readFile(package));

    const QString fullName = QStringLiteral("某县委_001.002_信息上报_2024.05.01");
    auto rows = [&]() {
        return QueryValue(m_db->db(), QStringLiteral("SELECT count(*) FROM SYS_DATARECEIVE_INFO")).toInt();
    };
    QCOMPARE(rows(), 1);
    QSqlQuery q = ExecSql(m_db->db(), QStringLiteral("SELECT ORGNAME, ORGCODE, DATATYPE, SENDDATE, REPORTPERIOD, "
                                                     "PACKAGESTATUS, FULLNAME, FLAG FROM SYS_DATARECEIVE_INFO"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), info.OrgName);
    QCOMPARE(q.value(2).toString(), info.DataType);
    QCOMPARE(q.value(4).toString(), info.ReportPeriod);
    QCOMPARE(q.value(5).toString(), QStringLiteral("未入库"));
    QCOMPARE(q.value(6).toString(), fullName);
    QCOMPARE(q.value(7).toString(), QStringLiteral("0"));

    ExecSql(m_db->db(), QStringLiteral("UPDATE SYS_DATARECEIVE_INFO SET PACKAGESTATUS = '已入库'"));
    sender.sendFile(package, Exchange::kKindInformation);
    // The receiver answers before it enters the package, so wait for it.
    QTRY_COMPARE(QueryValue(m_db->db(), QStringLiteral("SELECT PACKAGESTATUS FROM SYS_DATARECEIVE_INFO")).toString(),
                 QStringLiteral("未入库"));
    QCOMPARE(rows(), 1);

    // Stored, but not entered: other extensions, and packages whose info
    // document cannot be read.
    send(sender, QStringLiteral("PKG.RAR"), readFile(package), Exchange::kKindInformation);
    send(sender, QStringLiteral("broken.rar"), "not a package", Exchange::kKindInformation);
    QCOMPARE(rows(), 1);
}

void TestReceiver::refusesBadNamesAndOversizeAndGoesOn()
{
    TDataSender sender(QStringLiteral("127.0.0.1"), m_port, 5000);
    struct Case {
        QString name;
        QString kind;
        int size;
        QString expected;
    };
    const QList<Case> cases = {
        {QStringLiteral("../evil.rar"), Exchange::kKindInformation, 10, QStringLiteral("不可用")},
        {QStringLiteral("sub/evil.rar"), Exchange::kKindInformation, 10, QStringLiteral("不可用")},
        {QStringLiteral("..\\evil.rar"), Exchange::kKindInformation, 10, QStringLiteral("不可用")},
        {QStringLiteral("bell\aname.rar"), Exchange::kKindInformation, 10, QStringLiteral("不可用")},
        {QStringLiteral("evil.rar"), QStringLiteral("../../tmp"), 10, QStringLiteral("接收类型")},
        {QStringLiteral("big.dat"), Exchange::kKindInformation, 100001, QStringLiteral("过大")},
    };
    for (const Case& c : cases) {
        try {
            send(sender, c.name, patterned(c.size), c.kind);
            QFAIL(qPrintable(QStringLiteral("accepted: ") + c.name));
        } catch (const ETransferError& e) {
            QVERIFY2(e.message().contains(c.expected), qPrintable(e.message()));
        }
        QVERIFY2(sender.isConnected(), qPrintable(c.name));
    }
    // The connection goes on serving.
    send(sender, QStringLiteral("after.dat"), patterned(100000), Exchange::kKindInformation);
    QCOMPARE(readFile(stored(Exchange::kKindInformation, QStringLiteral("after.dat"))), patterned(100000));
    QVERIFY(!QFileInfo::exists(stored(Exchange::kKindInformation, QStringLiteral("big.dat"))));
    QVERIFY(!QFileInfo::exists(m_home.filePath(QStringLiteral("信息输入/evil.rar"))));
    QVERIFY(!QFileInfo::exists(m_home.filePath(QStringLiteral("evil.rar"))));
}

void TestReceiver::dropsStalledPeer()
{
    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    QVERIFY(peer.waitForConnected(5000));
    QString line;
    QCOMPARE(Exchange::ReadLine(peer, 5000, &line), Exchange::ReadResult::Ok);
    QCOMPARE(line, Exchange::kOk);
    // Start a file and stop in the middle of its bytes.
    peer.write(Exchange::EncodeLine(Exchange::kKindInformation) + Exchange::EncodeLine(QStringLiteral("stalled.dat")));
    QCOMPARE(Exchange::ReadLine(peer, 5000, &line), Exchange::ReadResult::Ok);
    QCOMPARE(line, Exchange::kOk);
    peer.write(QByteArray("\x10\x00\x00\x00", 4) + "half");
    peer.flush();
    // Meanwhile others are served.
    TDataSender other(QStringLiteral("127.0.0.1"), m_port, 8000);
    send(other, QStringLiteral("meanwhile.dat"), "x", Exchange::kKindInformation);
    QVERIFY(peer.state() == QAbstractSocket::UnconnectedState || peer.waitForDisconnected(8000));
    QVERIFY(!QFileInfo::exists(stored(Exchange::kKindInformation, QStringLiteral("stalled.dat"))));
}

void TestReceiver::secondReceiverEnds()
{
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(QStringLiteral(RECEIVER_PROGRAM), {QStringLiteral("--headless")});
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(second.readAllStandardError()).contains(QStringLiteral("数据接收服务已运行！")));
}

QTEST_GUILESS_MAIN(TestReceiver)
#include "tst_receiver.moc"

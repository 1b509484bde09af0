// "Varnel --configure-queue" as a child process against the real test
// broker: the password it is given is stored scrambled and is the one the
// client's queue connection then logs in with; without a password, with a
// wrong one, or from a file others can read, it refuses and changes nothing.

#include "QueueTestBroker.h"
#include "client/queue/OnceMQManager.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/queue/QueueSettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drives the Varnel program as a child process with --configure-queue. Each test checks the
// program's exit code and messages, and what it leaves in statistics.ini, which the in-process
// OnceMQManager then reads to log in. init rewrites statistics.ini to hold only the server name
// and drops any queue connection, so every test starts without queue settings. Tests that need the
// broker skip or fail through REQUIRE_TEST_BROKER. A refusal is proven by comparing the ini file's
// bytes from before and after the run.
struct TRun {
    int code = -1;
    QString err;
    QString out;
};

// Removing DISPLAY and WAYLAND_DISPLAY runs the child without a display. If it fails to start, the
// result is code -1 with empty texts, and a crash also yields -1. Standard input is written and
// then closed, so a prompt for the password sees end of input after it. The wait is capped at two
// minutes.
TRun runVarnel(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VARNEL_PROGRAM), args);
    if (!p.waitForStarted())
        return {};
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError()),
            QString::fromUtf8(p.readAllStandardOutput())};
}

QByteArray iniBytes()
{
    QFile f(StatisticsIniPath());
    // A missing file reads as empty bytes, so "before" and "after" still compare.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A network client's settings naming the test broker's host as its database
// server, without any queue setting.
void freshClientSettings()
{
    // The client's connection is dropped first, so the next ConnectQueueManager reads the new
    // file.
    OnceMQManager::DisconnectQueueManager();
    QDir().mkpath(QFileInfo(StatisticsIniPath()).absolutePath());
    QFile::remove(StatisticsIniPath());
    TIniFile ini(StatisticsIniPath());
    ini.writeString(QStringLiteral("ValidDataBase"), QStringLiteral("ServerName"), TestBrokerSettings().host);
}

QStringList portArgs()
{
    // No --server here, so the host comes from ServerName in statistics.ini.
    const TBrokerSettings b = TestBrokerSettings();
    return {QStringLiteral("--configure-queue"),
            QStringLiteral("--port"),
            QString::number(b.port),
            QStringLiteral("--management-port"),
            QString::number(b.managementPort),
            QStringLiteral("--user"),
            b.account};
}

} // namespace

class TestQueueSetup : public QObject {
    Q_OBJECT

private slots:
    void init() { freshClientSettings(); }
    void cleanup() { OnceMQManager::DisconnectQueueManager(); }

    void withoutPasswordTheClientDoesNotLogIn()
    {
        // Needs no broker: with no stored password the client refuses before connecting, and its
        // error names the command that sets one.
        QVERIFY(ReadQueueSettings(StatisticsIniPath()).Password.isEmpty());
        QVERIFY(!OnceMQManager::ConnectQueueManager());
        QVERIFY2(OnceMQManager::LastError().contains(QStringLiteral("--configure-queue")),
                 qPrintable(OnceMQManager::LastError()));
    }

    void passwordFromStandardInputIsStoredAndUsed()
    {
        REQUIRE_TEST_BROKER();
        const TBrokerSettings b = TestBrokerSettings();
        // The password goes in on standard input followed by a newline, never on the command line.
        const TRun run = runVarnel(portArgs(), b.password.toUtf8() + "\n");
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY(!run.err.contains(b.password) && !run.out.contains(b.password));
        const QByteArray ini = iniBytes();
        // The stored password is scrambled and the file is unreadable by group and others, yet
        // ReadQueueSettings returns it in clear.
        QVERIFY(!ini.contains(b.password.toUtf8()));
        QVERIFY(ini.contains("[MessageQueue]"));
        QCOMPARE(QFile(StatisticsIniPath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions{});
        const TQueueSettings s = ReadQueueSettings(StatisticsIniPath());
        QCOMPARE(s.Password, b.password);
        QCOMPARE(s.Account, b.account);
        QCOMPARE(s.Port, b.port);
        QVERIFY2(OnceMQManager::ConnectQueueManager(), qPrintable(OnceMQManager::LastError()));
        QVERIFY(OnceMQManager::IsConnected());
        const QString queue = QStringLiteral("setup_probe");
        // The queue is made through a separate connection, so seeing it shows the client reached
        // the same broker.
        ConnectTestBroker()->DeclareQueue(queue);
        QVERIFY(OnceMQManager::QueueExists(queue));
    }

    void passwordFileOfItsOwnerAloneIsUsed()
    {
        REQUIRE_TEST_BROKER();
        const TBrokerSettings b = TestBrokerSettings();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("queue-password"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(b.password.toUtf8() + "\n");
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // The host given explicitly: the database server is elsewhere.
        TIniFile(StatisticsIniPath())
            .writeString(QStringLiteral("ValidDataBase"), QStringLiteral("ServerName"), QStringLiteral("db.invalid"));
        const TRun run =
            runVarnel(portArgs() << QStringLiteral("--server") << b.host << QStringLiteral("--password-file") << path);
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(ReadQueueSettings(StatisticsIniPath()).Host, b.host);
        QVERIFY2(OnceMQManager::ConnectQueueManager(), qPrintable(OnceMQManager::LastError()));
    }

    void refusalsChangeNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        // Empty input, a file others can read and --password on the command line end with 2; a
        // wrong password ends with 1.
        QTest::newRow("no password") << "empty" << 2 << QStringLiteral("没有给出消息队列账户");
        QTest::newRow("wrong password") << "wrong" << 1 << QStringLiteral("设置未改变");
        QTest::newRow("file others can read") << "open file" << 2 << QStringLiteral("0600");
        QTest::newRow("password on the command line") << "argv" << 2 << QStringLiteral("password");
    }
    void refusalsChangeNothing()
    {
        REQUIRE_TEST_BROKER();
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(QString, says);
        const TBrokerSettings b = TestBrokerSettings();
        const QByteArray before = iniBytes();
        QStringList args = portArgs();
        QByteArray input;
        QTemporaryDir dir;
        if (kind == QLatin1String("wrong")) {
            input = b.password.toUtf8() + "x\n";
        } else if (kind == QLatin1String("open file")) {
            const QString path = dir.filePath(QStringLiteral("queue-password"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(b.password.toUtf8());
            f.close();
            // The ReadOther bit is what makes the program refuse this file.
            QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
            args << QStringLiteral("--password-file") << path;
        } else if (kind == QLatin1String("argv")) {
            args << QStringLiteral("--password") << b.password;
        }
        const TRun run = runVarnel(args, input);
        QCOMPARE(run.code, code);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        // Nothing is written on refusal, and the client still cannot log in.
        QCOMPARE(iniBytes(), before);
        QVERIFY(!OnceMQManager::ConnectQueueManager());
    }

    // With --tls the broker's certificate is checked against the CA file
    // given; what passes is stored and used by the client's connection,
    // what does not is refused with the reason and changes nothing.
    void tlsSettings_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("the test CA") << "localhost"
                                     << QStringList{QStringLiteral("--ca-file"), QStringLiteral("ca.pem")} << 0
                                     << "TLS";
        QTest::newRow("with a client certificate")
            << "localhost"
            << QStringList{QStringLiteral("--ca-file"),  QStringLiteral("ca.pem"),     QStringLiteral("--cert-file"),
                           QStringLiteral("client.pem"), QStringLiteral("--key-file"), QStringLiteral("client.key")}
            << 0 << "TLS";
        QTest::newRow("another CA") << "localhost"
                                    << QStringList{QStringLiteral("--ca-file"), QStringLiteral("otherca.pem")} << 1
                                    << "证书未通过验证";
        QTest::newRow("a name the certificate does not bear")
            << "127.0.0.1" << QStringList{QStringLiteral("--ca-file"), QStringLiteral("ca.pem")} << 1 << "主机名不符";
        QTest::newRow("name check off") << "127.0.0.1"
                                        << QStringList{QStringLiteral("--ca-file"), QStringLiteral("ca.pem"),
                                                       QStringLiteral("--no-host-name-check")}
                                        << 0 << "TLS";
        QTest::newRow("no CA file") << "localhost" << QStringList{} << 2 << "--ca-file";
        QTest::newRow("certificate without key")
            << "localhost"
            << QStringList{QStringLiteral("--ca-file"), QStringLiteral("ca.pem"), QStringLiteral("--cert-file"),
                           QStringLiteral("client.pem")}
            << 2 << "--key-file";
    }
    void tlsSettings()
    {
        REQUIRE_TEST_BROKER();
        QFETCH(QString, host);
        QFETCH(QStringList, extra);
        QFETCH(int, code);
        QFETCH(QString, says);
        const TBrokerSettings b = TestTlsBrokerSettings();
        QStringList args{QStringLiteral("--configure-queue"),
                         QStringLiteral("--server"),
                         host,
                         QStringLiteral("--port"),
                         QString::number(b.port),
                         QStringLiteral("--management-port"),
                         QString::number(b.managementPort),
                         QStringLiteral("--user"),
                         b.account,
                         QStringLiteral("--tls")};
        // Values ending in .pem or .key become full paths beside the test CA; flags pass as they
        // stand.
        for (const QString& value : std::as_const(extra)) {
            if (value.endsWith(QLatin1String(".pem")) || value.endsWith(QLatin1String(".key")))
                args << TestTlsFile(value);
            else
                args << value;
        }
        const QByteArray before = iniBytes();
        const TRun run = runVarnel(args, b.password.toUtf8() + "\n");
        QVERIFY2(run.code == code, qPrintable(run.err));
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        QVERIFY(!run.err.contains(b.password));
        // A failed check must leave statistics.ini byte for byte as before.
        if (code != 0) {
            QCOMPARE(iniBytes(), before);
            return;
        }
        const TQueueSettings s = ReadQueueSettings(StatisticsIniPath());
        QVERIFY(s.Tls.enabled);
        // The CA is stored as the full path given. Host-name checking stays on unless
        // --no-host-name-check was passed, and a certificate is stored only when --cert-file was.
        QCOMPARE(s.Tls.caFile, TestTlsFile(QStringLiteral("ca.pem")));
        QCOMPARE(s.Tls.verifyHostName, !extra.contains(QStringLiteral("--no-host-name-check")));
        QCOMPARE(s.Tls.certFile.isEmpty(), !extra.contains(QStringLiteral("--cert-file")));
        QVERIFY2(OnceMQManager::ConnectQueueManager(), qPrintable(OnceMQManager::LastError()));
        const QString queue = QStringLiteral("setup_probe");
        ConnectTestBroker()->DeclareQueue(queue);
        QVERIFY(OnceMQManager::QueueExists(queue));
    }

    void helpNamesTheCommand()
    {
        // Help works without a broker or settings, and it names the configure option on standard
        // output.
        const TRun run = runVarnel({QStringLiteral("--help")});
        QCOMPARE(run.code, 0);
        QVERIFY(run.out.contains(QStringLiteral("--configure-queue")));
    }
};

QTEST_MAIN(TestQueueSetup)
#include "tst_queue_setup.moc"

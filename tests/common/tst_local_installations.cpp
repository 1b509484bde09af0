// Several stand-alone installations on one machine: a second installation
// whose port nobody set takes the next free port and keeps it; a server's
// lock file left by a killed server (its process id taken meanwhile by
// another process) does not block the next start; a port the program chose
// moves when another installation has taken it; a port the user set is kept
// and refused with the message while taken.

#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/database/LocalServer.h"
#include "common/database/LocalServerPort.h"
#include "common/database/PgConnection.h"
#include "common/database/PgParams.h"
#include "common/errors/VarnelError.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// A stand-alone installation in a folder of its own, as a first start makes
// it (no PORT in its settings: the program chooses).
struct TInstallation {
    QTemporaryDir home{QDir::tempPath() + QStringLiteral("/varnel-inst-XXXXXX")};
    TDatabaseConfig config;

    void use() const { qputenv("VARNEL_HOME", home.path().toUtf8()); }
    QString ini() const { return home.filePath(QStringLiteral("statistics.ini")); }

    // Creates it with `defaultPort` standing for the written default.
    void create(int defaultPort)
    {
        // The server's account must pass through the folder when root runs
        // the test.
        QFile::setPermissions(home.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ExeOther | QFileDevice::ExeGroup);
        use();
        config = ReadDatabaseConfig(ini());
        config.port = QString::number(defaultPort);
        LocalServer::Create(config);
    }
    // Starts its server the way the programs do; true when it answers.
    bool start()
    {
        use();
        const int port = LocalServer::PrepareStart(config, ini());
        LocalServer::Startup(LocalServer::FindBinDir(), LocalServer::DataDir(), port);
        return answers();
    }
    bool answers() const
    {
        TPgParams params = TPgParams::fromConfig(config);
        params.host = QStringLiteral("localhost");
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            try {
                TPgConnection conn(params);
                return conn.queryValue(QStringLiteral("SELECT count(*) FROM SYS_SCHEMA_VERSION")).toInt() > 0;
            } catch (const EVarnelError&) {
                QThread::msleep(200);
            }
        }
        return false;
    }
    void stop()
    {
        use();
        LocalServer::Shutdown(LocalServer::FindBinDir(), LocalServer::DataDir());
    }
    QString storedPort() const
    {
        return TIniFile(ini()).readString(QLatin1String(kDatabaseSection), QStringLiteral("PORT"), QString());
    }
    QString dataDir() const { return home.filePath(QStringLiteral("pgsql/data")); }
    ~TInstallation() { stop(); }
};

int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// A process that lives on as the account the servers run as, standing for
// any program that got a dead server's process id after a restart.
struct TBystander {
    QProcess process;
    TBystander()
    {
        if (::geteuid() == 0) {
            const passwd* pw = getpwnam(LocalServer::ServiceUser().toLocal8Bit().constData());
            const uid_t uid = pw ? pw->pw_uid : 65534;
            const gid_t gid = pw ? pw->pw_gid : 65534;
            process.setChildProcessModifier([uid, gid]() {
                if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                    _exit(126);
            });
            process.setWorkingDirectory(QStringLiteral("/"));
        }
        process.start(QStringLiteral("/bin/sleep"), {QStringLiteral("120")});
        process.waitForStarted();
    }
    ~TBystander()
    {
        process.kill();
        process.waitForFinished();
    }
};

} // namespace

class TestLocalInstallations : public QObject {
    Q_OBJECT

    int m_default = 0;
    std::unique_ptr<TInstallation> m_first;
    std::unique_ptr<TInstallation> m_second;

private slots:
    void initTestCase()
    {
        m_default = freePort();
        m_first = std::make_unique<TInstallation>();
        m_second = std::make_unique<TInstallation>();
    }
    void cleanup() { qunsetenv("VARNEL_HOME"); }
    void cleanupTestCase()
    {
        m_first.reset();
        m_second.reset();
    }

    void secondInstallationTakesTheNextFreePort()
    {
        m_first->create(m_default);
        QCOMPARE(m_first->storedPort(), QString::number(m_default));
        QVERIFY(m_first->start());
        // The first one's server runs on the default port meanwhile.
        m_second->create(m_default);
        const int second = m_second->storedPort().toInt();
        QVERIFY2(second > m_default, qPrintable(m_second->storedPort()));
        QCOMPARE(m_second->config.portNumber(), second);
        QVERIFY(m_second->start());
        QVERIFY(m_first->answers());
        // Started again, each finds its own server where it runs.
        QCOMPARE(LocalServer::RunningPort(m_first->dataDir()), m_default);
        QCOMPARE(LocalServer::RunningPort(m_second->dataDir()), second);
    }

    void staleLockFileDoesNotBlockTheStart()
    {
        const QString lockPath = m_second->dataDir() + QStringLiteral("/postmaster.pid");
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = lock.readAll().split('\n');
        lock.close();
        const pid_t server = pid_t(lines.value(0).toLongLong());
        QVERIFY(server > 0);
        // The server dies as in a power cut; its lock file stays, and its
        // process id now belongs to some other process of the same account.
        QCOMPARE(::kill(server, SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!LocalServer::PortInUse(m_second->config.portNumber()), 30000);
        TBystander bystander;
        lines[0] = QByteArray::number(bystander.process.processId());
        QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(lines.join('\n'));
        lock.close();
        QCOMPARE(LocalServer::RunningPort(m_second->dataDir()), 0);
        QVERIFY(m_second->start());
    }

    void chosenPortMovesWhenAnotherTookIt()
    {
        m_second->stop();
        const int before = m_second->config.portNumber();
        QTcpServer occupant;
        QVERIFY(occupant.listen(QHostAddress::LocalHost, quint16(before)));
        QVERIFY(m_second->start());
        QVERIFY(m_second->config.portNumber() != before);
        QCOMPARE(m_second->storedPort(), m_second->config.port);
    }

    void portTheUserSetIsKeptAndRefusedWhileTaken()
    {
        m_second->stop();
        const int users = freePort();
        TIniFile ini(m_second->ini());
        ini.writeString(QLatin1String(kDatabaseSection), QStringLiteral("PORT"), QString::number(users));
        ini.writeString(QLatin1String(kLocalDatabaseSection), QStringLiteral("PortChosen"), QString());
        QVERIFY(LocalServer::PortChosenByUser(m_second->ini()));
        m_second->config = ReadDatabaseConfig(m_second->ini());
        QTcpServer occupant;
        QVERIFY(occupant.listen(QHostAddress::LocalHost, quint16(users)));
        m_second->use();
        try {
            LocalServer::PrepareStart(m_second->config, m_second->ini());
            QFAIL("a taken port the user set was accepted");
        } catch (const EConfigError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("端口 %1 已被其他程序占用，无法启动本地数据库。请在 statistics.ini 中修改 PORT。")
                         .arg(users));
        }
        QCOMPARE(m_second->storedPort(), QString::number(users));
        occupant.close();
        QVERIFY(m_second->start());
    }
};

QTEST_GUILESS_MAIN(TestLocalInstallations)
#include "tst_local_installations.moc"

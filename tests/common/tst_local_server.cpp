#include "common/config/DatabaseConfig.h"
#include "common/database/LocalServer.h"
#include "common/database/PgConnection.h"
#include "common/database/PgParams.h"
#include "common/errors/VarnelError.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestLocalServer : public QObject {
    Q_OBJECT

    struct Recorder {
        QList<int> pingAnswers;  // consumed front to back; then "no answer"
        int pings = 0;
        int startups = 0;
        QList<int> gauge;
        QList<int> sleeps;
        TLocalStartHooks hooks()
        {
            TLocalStartHooks h;
            h.ping = [this]() { ++pings; return pingAnswers.isEmpty() ? 2 : pingAnswers.takeFirst(); };
            h.startup = [this]() { ++startups; };
            h.sleepMs = [this](int ms) { sleeps << ms; };
            h.gaugeAdd = [this](int step) { gauge << step; };
            return h;
        }
    };

    static int freePort()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        return s.serverPort();
    }

private slots:
    void answeringAtOnceSkipsStartup()
    {
        Recorder r;
        r.pingAnswers = {0};
        QCOMPARE(RunLocalDatabaseStart(r.hooks()), 0);
        QCOMPARE(r.startups, 0);
        QCOMPARE(r.pings, 1);
        QCOMPARE(r.gauge, QList<int>{5});
    }

    void neverAnswering()
    {
        Recorder r;
        QVERIFY(RunLocalDatabaseStart(r.hooks()) != 0);
        QCOMPARE(r.startups, 1);
        QCOMPARE(r.pings, 1 + 81);
        QList<int> expected{5, 10, 9, 8, 7, 6, 5, 4, 3, 2};
        while (expected.size() < 1 + 81)
            expected << 1;
        QCOMPARE(r.gauge, expected);
        QCOMPARE(r.sleeps.size(), 1 + 81);
        QVERIFY(std::all_of(r.sleeps.begin(), r.sleeps.end(), [](int ms) { return ms == 500; }));
    }

    void answersOnThirdTry()
    {
        Recorder r;
        r.pingAnswers = {2, 2, 1, 0};
        QCOMPARE(RunLocalDatabaseStart(r.hooks()), 0);
        QCOMPARE(r.pings, 4);
        QCOMPARE(r.gauge, (QList<int>{5, 10, 9, 8}));
        QCOMPARE(r.sleeps, (QList<int>{500, 500, 500}));
    }

    void createsStartsAndIsReusable()
    {
        // A whole stand-alone installation in a fresh folder: the cluster, the
        // database and the schema, then a normal start and a connection.
        QTemporaryDir home(QDir::tempPath() + QStringLiteral("/varnel-home-XXXXXX"));
        QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ExeOther | QFileDevice::ExeGroup);
        qputenv("VARNEL_HOME", home.path().toUtf8());
        TDatabaseConfig c = ReadDatabaseConfig(home.filePath(QStringLiteral("statistics.ini")));
        c.port = QString::number(freePort());
        QVERIFY(!LocalServer::Exists());
        QStringList steps;
        LocalServer::Create(c, [&](const QString& text, int) { steps << text; });
        QVERIFY(LocalServer::Exists());
        QVERIFY(!steps.isEmpty());

        const TPgParams params = TPgParams::fromConfig(c);
        QVERIFY(PgPing(params) != 0);  // stopped again after creation
        const QString bin = LocalServer::FindBinDir();
        LocalServer::Startup(bin, LocalServer::DataDir(), params.port);
        TLocalStartHooks h;
        h.ping = [&]() { return PgPing(params); };
        h.startup = []() {};
        h.sleepMs = [](int ms) { QThread::msleep(ulong(ms)); };
        h.gaugeAdd = [](int) {};
        QCOMPARE(RunLocalDatabaseStart(h), 0);
        {
            TPgConnection conn(params);
            QCOMPARE(conn.queryValue(QStringLiteral("SELECT count(*) FROM SYS_SCHEMA_VERSION")).toInt() > 0, true);
            QCOMPARE(conn.queryValue(QStringLiteral("SELECT datcollate FROM pg_database WHERE datname = current_database()")),
                     QStringLiteral("C"));
        }
        // The password is the one from the configuration, nothing else.
        TPgParams wrong = params;
        wrong.password = QStringLiteral("not-it");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TPgConnection{wrong});
        QCOMPARE(LocalServer::Shutdown(bin, LocalServer::DataDir()), 0);
        qunsetenv("VARNEL_HOME");
    }

    void portInUseIsRefusedAndLeavesNothing()
    {
        QTemporaryDir home(QDir::tempPath() + QStringLiteral("/varnel-home-XXXXXX"));
        QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ExeOther | QFileDevice::ExeGroup);
        qputenv("VARNEL_HOME", home.path().toUtf8());
        QTcpServer occupant;
        QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
        TDatabaseConfig c = ReadDatabaseConfig(home.filePath(QStringLiteral("statistics.ini")));
        c.port = QString::number(occupant.serverPort());
        try {
            LocalServer::Create(c);
            QFAIL("a port in use was accepted");
        } catch (const EConfigError& e) {
            QVERIFY2(e.message().contains(c.port), qPrintable(e.message()));
        }
        QVERIFY(!LocalServer::Exists());
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("pgsql/data.creating"))));
        qunsetenv("VARNEL_HOME");
    }

    void notWritableFolderIsRefused()
    {
        // A folder below a plain file can be made by nobody, root included.
        QTemporaryDir parent;
        QFile blocker(parent.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString home = blocker.fileName() + QStringLiteral("/home");
        qputenv("VARNEL_HOME", home.toUtf8());
        TDatabaseConfig c = ReadDatabaseConfig(home + QStringLiteral("/statistics.ini"));
        try {
            LocalServer::Create(c);
            QFAIL("created below a file");
        } catch (const EConfigError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("不可写")), qPrintable(e.message()));
        }
        QVERIFY(!LocalServer::Exists());
        qunsetenv("VARNEL_HOME");
    }

    void missingPostgresIsRefused()
    {
        qputenv("VARNEL_PG_BINDIR", "/nonexistent/bin");
        TDatabaseConfig c;
        c.port = QStringLiteral("54321");
        try {
            LocalServer::Create(c);
            QFAIL("created without PostgreSQL");
        } catch (const EConfigError& e) {
            QVERIFY(e.message().contains(QStringLiteral("PostgreSQL")));
        }
        qunsetenv("VARNEL_PG_BINDIR");
    }
};

QTEST_GUILESS_MAIN(TestLocalServer)
#include "tst_local_server.moc"

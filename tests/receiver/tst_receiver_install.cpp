// The receiver started as the service starts it (headless, no display) on
// its own installation folder: a fresh folder becomes a stand-alone
// installation whose local database the receiver creates with the client's
// code, at the programs' schema, and a second start uses it again; settings
// that name an outside server without an account's own password are refused
// before anything is tried against it.

#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"
#include "common/database/LocalServer.h"
#include "common/database/PgConnection.h"
#include "common/database/SchemaInstaller.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

struct TStart {
    bool serving = false;
    int code = -1; // when it ended
    QString out;
    QString err;
};

int modeOf(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

} // namespace

class TestReceiverInstall : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_homesWithServers;

    // Starts the receiver on home until it serves or ends; a serving one is
    // ended with SIGTERM (its exit code then in code).
    TStart start(const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("VARNEL_HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        QProcess receiver;
        receiver.setProcessEnvironment(env);
        receiver.setStandardInputFile(QProcess::nullDevice());
        receiver.start(QStringLiteral(RECEIVER_PROGRAM), {QStringLiteral("--headless")});
        TStart result;
        if (!receiver.waitForStarted())
            return result;
        QByteArray out;
        QDeadlineTimer deadline(280000);
        while (!out.contains("服务已经开启") && !deadline.hasExpired() && receiver.state() == QProcess::Running) {
            receiver.waitForReadyRead(200);
            out += receiver.readAllStandardOutput();
        }
        result.serving = out.contains("服务已经开启");
        if (receiver.state() == QProcess::Running)
            receiver.terminate();
        receiver.waitForFinished(60000);
        out += receiver.readAllStandardOutput();
        result.code = receiver.exitStatus() == QProcess::NormalExit ? receiver.exitCode() : -1;
        result.out = QString::fromLocal8Bit(out);
        result.err = QString::fromLocal8Bit(receiver.readAllStandardError());
        return result;
    }

    // Whether the receiver's default port is free (another program may hold
    // it on a shared machine; the receiver then says so and ends).
    static bool defaultPortFree()
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::Any, 9898);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // As root, the database's service account must pass through.
        QFile::setPermissions(m_dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }
    void cleanupTestCase()
    {
        // The local servers keep running after the programs end: stop them.
        for (const QString& home : m_homesWithServers) {
            qputenv("VARNEL_HOME", QFile::encodeName(home));
            LocalServer::Shutdown(LocalServer::FindBinDir(), LocalServer::DataDir());
        }
    }

    void freshFolderBecomesAStandAloneInstallation()
    {
        // The service's state folder: there, empty, mode 0700.
        const QString home = m_dir.filePath(QStringLiteral("fresh"));
        QVERIFY(QDir().mkpath(home));
        QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_homesWithServers << home;
        const bool portFree = defaultPortFree();
        const TStart first = start(home);
        const QString said = first.out + first.err;
        if (portFree) {
            QVERIFY2(first.serving, qPrintable(said));
            QCOMPARE(first.code, 0);
        } else {
            QVERIFY2(first.err.contains(QStringLiteral("服务启动失败")), qPrintable(said));
        }
        QVERIFY2(said.contains(QStringLiteral("正在创建本地数据库")), qPrintable(said));

        // The settings of a stand-alone installation, private, with an
        // account password of its own; the cluster below the folder.
        const QString ini = home + QStringLiteral("/statistics.ini");
        QCOMPARE(modeOf(ini), 0600);
        const TDatabaseConfig config = ReadDatabaseConfig(ini);
        QCOMPARE(config.versionType(), TVersionType::vtSingle);
        QVERIFY(config.logPassword.size() >= 20);
        QVERIFY(QFileInfo::exists(home + QStringLiteral("/pgsql/data/PG_VERSION")));

        // The database is at the programs' schema, as the client makes it.
        const QStringList files = TSchemaInstaller::schemaFiles();
        {
            TPgParams params = TPgParams::fromConfig(config);
            params.host = QStringLiteral("127.0.0.1");
            TPgConnection conn(params);
            QCOMPARE(conn.queryValue(QStringLiteral("SELECT count(*) FROM sys_schema_version")),
                     QString::number(files.size()));
            QCOMPARE(conn.queryValue(QStringLiteral("SELECT count(*) FROM sys_operate WHERE lower(userlog) = 'admin'")),
                     QStringLiteral("1"));
        }

        // The next start uses the installation as it is.
        const QString password = config.logPassword;
        const TStart second = start(home);
        const QString saidAgain = second.out + second.err;
        if (portFree && defaultPortFree()) {
            QVERIFY2(second.serving, qPrintable(saidAgain));
            QCOMPARE(second.code, 0);
        }
        QVERIFY2(!saidAgain.contains(QStringLiteral("正在创建本地数据库")), qPrintable(saidAgain));
        QVERIFY2(!saidAgain.contains(QStringLiteral("数据库服务未启动")), qPrintable(saidAgain));
        QCOMPARE(ReadDatabaseConfig(ini).logPassword, password);
    }

    void builtInAccountIsNeverTried_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("network settings without a password")
            << QStringList{QStringLiteral("LogId=sa"),
                           QStringLiteral("VersionType=") + ScrambleText(QStringLiteral("vtNetWorkClient"))};
        QTest::newRow("a server without a kind or a password") << QStringList{QStringLiteral("LogId=sa")};
        QTest::newRow("the built-in password written out")
            << QStringList{QStringLiteral("LogId=sa"), QStringLiteral("LogPassword=") + DefaultLogPasswordText(),
                           QStringLiteral("VersionType=") + ScrambleText(QStringLiteral("vtNetWorkClient"))};
    }
    void builtInAccountIsNeverTried()
    {
        QFETCH(QStringList, lines);
        // Something answers where the settings point.
        QTcpServer someone;
        QVERIFY(someone.listen(QHostAddress::LocalHost, 0));
        const QString home = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(QDir().mkpath(home));
        const QString ini = home + QStringLiteral("/statistics.ini");
        {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("[ValidDataBase]\nServerName=127.0.0.1\nPORT=%1\nDatabase=RLDB\n%2\n")
                           .arg(someone.serverPort())
                           .arg(lines.join(QLatin1Char('\n')))
                           .toUtf8());
        }
        const QByteArray before = [&] {
            QFile f(ini);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const TStart run = start(home);
        QVERIFY(!run.serving);
        QCOMPARE(run.code, 78); // not restarted by the service manager
        QVERIFY2(run.err.contains(QStringLiteral("Varnel --configure-network")), qPrintable(run.out + run.err));
        // Nobody knocked, nothing was made, the settings are as they were.
        QVERIFY(!someone.waitForNewConnection(200));
        QVERIFY(!someone.hasPendingConnections());
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/pgsql")));
        QFile after(ini);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
    }
};

QTEST_GUILESS_MAIN(TestReceiverInstall)
#include "tst_receiver_install.moc"

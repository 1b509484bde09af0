// The start of the programs against a database of another schema version, on
// databases of the test cluster made as an earlier (or a later) version of
// the programs left them: a network client refuses an older or newer server
// database before the login; a stand-alone installation upgrades its own
// database after a backup, all or nothing, and refuses a newer one (a real
// local installation, as the first start makes it).

#include "client/shell/DMComPty.h"
#include "client/shell/DailyBackup.h"
#include "client/shell/LocalUpgrade.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/config/ProgramDir.h"
#include "common/config/Scrambler.h"
#include "common/database/LocalServer.h"
#include "common/database/PgConnection.h"
#include "common/database/SchemaInstaller.h"
#include "common/errors/VarnelError.h"
#include "common/system/PrivateFiles.h"

#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {

// A database of its own on the test cluster, holding the schema files up to
// lastFile (all when empty) and one organization; dropped at the end.
class TVersionedDatabase {
public:
    explicit TVersionedDatabase(const QString& lastFile)
    {
        m_params = TTestDatabase::clusterParams();
        m_params.database = QStringLiteral("ver_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        TSchemaInstaller::createDatabase(m_params, m_params.database);
        TPgConnection conn(m_params);
        if (lastFile.isEmpty())
            TSchemaInstaller::apply(conn);
        else
            TSchemaInstaller::applyUpTo(conn, lastFile);
        conn.execScript(QStringLiteral("INSERT INTO D01 (D0107, D0101) VALUES ('001', '第一支部')"));
    }
    ~TVersionedDatabase()
    {
        try {
            TPgConnection admin(m_params.withDatabase(QStringLiteral("postgres")));
            admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                                 .arg(admin.quotedIdentifier(m_params.database)));
        } catch (...) { }
    }
    const TPgParams& params() const { return m_params; }
    QString value(const QString& sql)
    {
        TPgConnection conn(m_params);
        return conn.queryValue(sql);
    }

private:
    TPgParams m_params;
};

} // namespace

class TestSchemaVersions : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QStringList m_files;

    void writeConfig(const TPgParams& p, const QString& kind)
    {
        QFile::remove(StatisticsIniPath());
        TIniFile ini(StatisticsIniPath());
        const QString s = QStringLiteral("ValidDataBase");
        ini.writeString(s, QStringLiteral("ServerName"), p.host);
        ini.writeString(s, QStringLiteral("PORT"), QString::number(p.port));
        ini.writeString(s, QStringLiteral("Database"), p.database);
        ini.writeString(s, QStringLiteral("LogId"), p.user);
        ini.writeString(s, QStringLiteral("LogPassword"), ScrambleText(p.password));
        ini.writeString(s, QStringLiteral("VersionType"), ScrambleText(kind));
    }
    // The same database through a login of its own with a password, as a
    // stand-alone installation connects.
    static TPgParams loopbackLogin(TPgParams p)
    {
        const QString role = QStringLiteral("ver_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        const QString password = QUuid::createUuid().toString(QUuid::Id128);
        TPgConnection admin(p.withDatabase(QStringLiteral("postgres")));
        admin.execScript(QStringLiteral("CREATE ROLE %1 LOGIN SUPERUSER PASSWORD %2")
                             .arg(admin.quotedIdentifier(role), admin.quotedLiteral(password)));
        p.user = role;
        p.password = password;
        return p;
    }
    QString previousFile() const { return m_files.at(m_files.size() - 2); }
    QString programVersion() const { return TSchemaInstaller::versionOf(m_files.back()); }
    QStringList backups() const
    {
        return QDir(DailyBackup::Folder()).entryList({QStringLiteral("*.bf")}, QDir::Files, QDir::Name);
    }
    QString upgradeLog() const
    {
        QFile log(LocalUpgradeLogPath());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("VARNEL_HOME", m_home.path().toUtf8());
        QVERIFY(QDir().mkpath(ProgramDir()));
        m_files = TSchemaInstaller::schemaFiles();
        QVERIFY(m_files.size() >= 3);
    }
    void init()
    {
        QDir(DailyBackup::Folder()).removeRecursively();
        QFile::remove(LocalUpgradeLogPath());
    }

    void networkClientRefusesAnOlderDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("client") << "vtNetWorkClient";
        QTest::newRow("server machine") << "vtNetWorkServer";
    }
    void networkClientRefusesAnOlderDatabase()
    {
        QFETCH(QString, kind);
        TVersionedDatabase older(previousFile());
        writeConfig(older.params(), kind);
        TDMComPty dm;
        QVERIFY(!dm.connected());
        QVERIFY2(dm.failureMessage().contains(QStringLiteral("请在服务器上运行 Varnel --init-server")),
                 qPrintable(dm.failureMessage()));
        QVERIFY2(dm.failureMessage().contains(TSchemaInstaller::versionOf(previousFile()))
                     && dm.failureMessage().contains(programVersion()),
                 qPrintable(dm.failureMessage()));
        // A client never changes the server's database.
        QCOMPARE(older.value(QStringLiteral("SELECT count(*) FROM sys_schema_version")),
                 QString::number(m_files.size() - 1));
        QVERIFY(backups().isEmpty());
    }

    void networkClientRefusesANewerDatabase()
    {
        TVersionedDatabase newer{QString()};
        {
            TPgConnection conn(newer.params());
            conn.execScript(QStringLiteral("INSERT INTO sys_schema_version (filename) VALUES ('9990_later.sql')"));
        }
        writeConfig(newer.params(), QStringLiteral("vtNetWorkClient"));
        TDMComPty dm;
        QVERIFY(!dm.connected());
        QVERIFY2(dm.failureMessage().contains(QStringLiteral("9990")) && dm.failureMessage().contains(programVersion()),
                 qPrintable(dm.failureMessage()));
    }

    void networkClientStartsOnTheCurrentDatabase()
    {
        TVersionedDatabase current{QString()};
        writeConfig(current.params(), QStringLiteral("vtNetWorkClient"));
        TDMComPty dm;
        QVERIFY2(dm.connected(), qPrintable(dm.failure()));
    }

    // A stand-alone installation whose database an earlier version of the
    // programs made: the next start backs it up, upgrades it with its data,
    // and a later start of older programs on it is refused.
    void standAloneUpgradesAfterABackup()
    {
        QTemporaryDir parent;
        // As root, the database's service account must pass through.
        QFile::setPermissions(parent.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ExeGroup | QFileDevice::ExeOther);
        const QString home = parent.filePath(QStringLiteral("standalone"));
        qputenv("VARNEL_HOME", home.toUtf8());
        const QString bin = LocalServer::FindBinDir();
        auto restore = qScopeGuard([&]() {
            LocalServer::Shutdown(bin, LocalServer::DataDir());
            qputenv("VARNEL_HOME", m_home.path().toUtf8());
        });
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QString port = QString::number(probe.serverPort());
        probe.close();
        QVERIFY(MakePrivatePath(home));
        {
            TIniFile ini(StatisticsIniPath());
            ini.writeString(QStringLiteral("ValidDataBase"), QStringLiteral("PORT"), port);
            ini.writeString(QStringLiteral("ValidDataBase"), QStringLiteral("VersionType"),
                            ScrambleText(QStringLiteral("vtSingle")));
        }
        {
            TDMComPty first;
            QVERIFY2(first.connected(), qPrintable(first.failure()));
        }
        // A fresh installation is current: nothing backed up, nothing logged.
        QVERIFY(backups().isEmpty());
        QVERIFY(upgradeLog().isEmpty());

        // Its database as the previous version of the programs left it.
        const TDatabaseConfig config = ReadDatabaseConfig(StatisticsIniPath());
        TPgParams owner = TPgParams::fromConfig(config);
        TPgParams super = owner.withDatabase(QStringLiteral("postgres"));
        const TIniFile ini(StatisticsIniPath());
        super.user = ini.readString(QStringLiteral("LocalDatabase"), QStringLiteral("SuperUser"), QString());
        super.password =
            UnscrambleText(ini.readString(QStringLiteral("LocalDatabase"), QStringLiteral("SuperPassword"), QString()));
        {
            TPgConnection admin(super);
            admin.execScript(
                QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(admin.quotedIdentifier(config.database)));
        }
        TSchemaInstaller::createDatabase(super, config.database, config.logId);
        {
            TPgConnection conn(owner);
            TSchemaInstaller::applyUpTo(conn, previousFile());
            conn.execScript(QStringLiteral("INSERT INTO D01 (D0107, D0101) VALUES ('001', '第一支部')"));
        }
        const auto ownerValue = [&](const QString& sql) {
            TPgConnection conn(owner);
            return conn.queryValue(sql);
        };

        {
            TDMComPty second;
            QVERIFY2(second.connected(), qPrintable(second.failure()));
        }
        QCOMPARE(ownerValue(QStringLiteral("SELECT count(*) FROM sys_schema_version")),
                 QString::number(m_files.size()));
        QCOMPARE(ownerValue(QStringLiteral("SELECT D0101 FROM D01 WHERE D0107 = '001'")), QStringLiteral("第一支部"));
        // The backup beside the daily ones holds the database as it was.
        const QString name = UpgradeBackupName(TSchemaInstaller::versionOf(previousFile()), QDate::currentDate());
        QCOMPARE(backups(), QStringList{name});
        const QString backup = DailyBackup::Folder() + QLatin1Char('/') + name;
        QVERIFY(QFileInfo(backup).size() > 0);
        QVERIFY(!DailyBackup::AlreadyDone(DailyBackup::Folder(), QDate::currentDate()));
        QProcess list;
        list.start(bin + QStringLiteral("/pg_restore"), {QStringLiteral("--list"), backup});
        QVERIFY(list.waitForFinished(60000));
        QCOMPARE(list.exitCode(), 0);
        QVERIFY(QString::fromUtf8(list.readAllStandardOutput()).contains(QStringLiteral("sys_schema_version")));
        // The daily backups' pruning keeps it.
        DailyBackup::Prune(DailyBackup::Folder());
        QVERIFY(QFileInfo::exists(backup));
        const QString log = upgradeLog();
        QVERIFY2(log.contains(m_files.back()) && log.contains(name), qPrintable(log));

        // The next start finds it current: no second backup.
        QFile::remove(backup);
        QFile::remove(LocalUpgradeLogPath());
        {
            TDMComPty third;
            QVERIFY2(third.connected(), qPrintable(third.failure()));
        }
        QVERIFY(backups().isEmpty());
        QVERIFY(upgradeLog().isEmpty());

        // Newer programs have worked on it: these refuse it, naming both
        // versions, and change nothing.
        {
            TPgConnection conn(owner);
            conn.execScript(QStringLiteral("INSERT INTO sys_schema_version (filename) VALUES ('9990_later.sql')"));
        }
        {
            TDMComPty fourth;
            QVERIFY(!fourth.connected());
            QVERIFY2(fourth.failureMessage().contains(QStringLiteral("9990"))
                         && fourth.failureMessage().contains(programVersion()),
                     qPrintable(fourth.failureMessage()));
        }
        QVERIFY(backups().isEmpty());
        QVERIFY2(upgradeLog().contains(QStringLiteral("9990")), qPrintable(upgradeLog()));
    }

    // The upgrade applies every missing file or none: the second of two
    // fails (any statement it runs once the first is recorded), and the
    // first is undone too; the backup stays and the failure is logged.
    void upgradeIsAllOrNothing()
    {
        TVersionedDatabase older(m_files.at(m_files.size() - 3));
        {
            TPgConnection conn(older.params());
            conn.execScript(
                QStringLiteral("CREATE FUNCTION refuse_second() RETURNS event_trigger LANGUAGE plpgsql AS $$"
                               "BEGIN IF EXISTS (SELECT 1 FROM sys_schema_version WHERE filename = '%1') "
                               "THEN RAISE EXCEPTION 'refused for the test'; END IF; END $$;"
                               "CREATE EVENT TRIGGER refuse_second ON ddl_command_start "
                               "EXECUTE FUNCTION refuse_second()")
                    .arg(previousFile()));
        }
        // A stand-alone installation reaches its server on the loopback
        // address, where the test cluster asks for a password.
        writeConfig(loopbackLogin(older.params()), QStringLiteral("vtSingle"));
        const TDatabaseConfig config = ReadDatabaseConfig(StatisticsIniPath());
        try {
            UpgradeLocalDatabase(config, DailyBackup::Folder());
            QFAIL("the upgrade did not fail");
        } catch (const EConfigError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("保持原样")), qPrintable(e.message()));
        }
        QCOMPARE(older.value(QStringLiteral("SELECT count(*) FROM sys_schema_version")),
                 QString::number(m_files.size() - 2));
        QCOMPARE(older.value(QStringLiteral("SELECT D0101 FROM D01 WHERE D0107 = '001'")), QStringLiteral("第一支部"));
        QCOMPARE(backups().size(), 1);
        QVERIFY2(upgradeLog().contains(QStringLiteral("失败")), qPrintable(upgradeLog()));

        // Without the obstacle the same call applies both.
        {
            TPgConnection conn(older.params());
            conn.execScript(QStringLiteral("DROP EVENT TRIGGER refuse_second"));
        }
        const TLocalUpgradeResult result = UpgradeLocalDatabase(config, DailyBackup::Folder());
        QCOMPARE(result.Applied, m_files.mid(m_files.size() - 2));
        QCOMPARE(older.value(QStringLiteral("SELECT count(*) FROM sys_schema_version")),
                 QString::number(m_files.size()));
    }
};

QTEST_MAIN(TestSchemaVersions)
#include "tst_schema_versions.moc"

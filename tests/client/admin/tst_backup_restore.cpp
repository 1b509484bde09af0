// Backing up and restoring a network installation's database as its own
// (non-superuser) account: the records come back as they were at the backup,
// in a new database that takes the old one's name only when it is complete
// (the old one kept under a dated name until the next restore),
// and a damaged, foreign or unreadable file, a folder that cannot be written
// and a database another program is using are refused with the database
// unchanged; the program's own connections (its lists' and their idle pool)
// do not stop a restore.

#include "client/admin/BackupRestore.h"
#include "client/query/ListReader.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/config/ProgramDir.h"
#include "common/config/Scrambler.h"
#include "common/database/NetworkRoles.h"
#include "common/database/PgConnection.h"
#include "common/database/PgConnectionPool.h"
#include "common/database/QtConnection.h"
#include "common/database/ServerSetup.h"
#include "common/errors/VarnelError.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestServerDatabase.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestBackupRestore : public QObject {
    Q_OBJECT
    std::unique_ptr<TTestServerDatabase> m_server;
    TPgParams m_params;
    std::unique_ptr<QTemporaryDir> m_dir;

    QSqlDatabase db() const { return QSqlDatabase::database(QStringLiteral("ADOConParty"), false); }
    QStringList names() const { return QueryColumn(db(), QStringLiteral("SELECT D0101 FROM D01 ORDER BY D0107")); }
    QStringList persons() const { return QueryColumn(db(), QStringLiteral("SELECT A0000 FROM A01 ORDER BY A0000")); }
    QString backupWithTwoOrganizations()
    {
        AddOrganization(db(), QStringLiteral("001"), QString(), QStringLiteral("市委"));
        AddOrganization(db(), QStringLiteral("001.001"), QStringLiteral("001"), QStringLiteral("支部"));
        AddPerson(db(), QStringLiteral("p1"), QStringLiteral("001.001"));
        const QString path = m_dir->filePath(QStringLiteral("全部.bf"));
        BackupDatabase(m_params, path);
        return path;
    }

    // A restore that must succeed; its message when it does not.
    bool restored(const QString& path)
    {
        try {
            RestoreDatabase(db(), m_params, path);
            return true;
        } catch (const EVarnelError& e) {
            qWarning("%s", qPrintable(e.message()));
            return false;
        }
    }
    // The cluster's view of the databases beside the installation's.
    QString clusterValue(const QString& sql, const QStringList& params = {}) const
    {
        TPgConnection su(m_server->cluster());
        return su.queryValue(sql, params);
    }
    QString databaseOid() const
    {
        return clusterValue(QStringLiteral("SELECT oid::text FROM pg_database WHERE datname = $1"),
                            {m_server->database()});
    }
    // The databases a restore made beside the installation's: "new" or "old".
    QStringList sideDatabases(const QString& kind) const
    {
        TPgConnection su(m_server->cluster());
        const QString all = su.queryValue(
            QStringLiteral("SELECT coalesce(string_agg(datname, ',' ORDER BY datname), '') FROM pg_database "
                           "WHERE datname ~ ('^' || $1 || '_' || $2 || '_[0-9]{14}$')"),
            {m_server->database(), kind});
        return all.isEmpty() ? QStringList() : all.split(QLatin1Char(','));
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_server = std::make_unique<TTestServerDatabase>();
        m_params = m_server->adminParams();
        m_params.user = m_server->owner();
        m_params.password = m_server->ownerPassword();
        OpenQtConnection(QStringLiteral("ADOConParty"), m_params);
    }
    void cleanup()
    {
        CloseQtConnection(QStringLiteral("ADOConParty"));
        m_server.reset();
    }

    void restoreBringsBackTheRecordsOfTheBackup()
    {
        const QString path = backupWithTwoOrganizations();
        // An earlier backup of that name is replaced.
        BackupDatabase(m_params, path);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("全部.bf")});

        QSqlQuery(db()).exec(QStringLiteral("UPDATE D01 SET D0101 = '改名' WHERE D0107 = '001'"));
        QSqlQuery(db()).exec(QStringLiteral("DELETE FROM A01"));
        AddOrganization(db(), QStringLiteral("001.002"), QStringLiteral("001"), QStringLiteral("新支部"));

        RestoreDatabase(db(), m_params, path);
        QCOMPARE(names(), (QStringList{QStringLiteral("市委"), QStringLiteral("支部")}));
        QCOMPARE(persons(), QStringList{QStringLiteral("p1")});
        // The restored database works as before: a new record can be saved.
        AddOrganization(db(), QStringLiteral("001.003"), QStringLiteral("001"));
    }

    void restoreReplacesTheDatabaseByANewOneAndKeepsTheOldUntilTheNext()
    {
        const QString path = backupWithTwoOrganizations();
        QSqlQuery(db()).exec(QStringLiteral("DELETE FROM A01"));
        const QString before = databaseOid();

        QVERIFY(restored(path));
        // Another database now bears the name, with the backup's records; the
        // replaced one is kept under a dated name, holding what was there.
        QVERIFY(databaseOid() != before);
        QCOMPARE(persons(), QStringList{QStringLiteral("p1")});
        const QStringList kept = sideDatabases(QStringLiteral("old"));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(clusterValue(QStringLiteral("SELECT oid::text FROM pg_database WHERE datname = $1"), kept), before);
        {
            TPgConnection old(m_server->cluster().withDatabase(kept.constFirst()));
            QCOMPARE(old.queryValue(QStringLiteral("SELECT count(*) FROM a01")), QStringLiteral("0"));
        }
        QVERIFY(sideDatabases(QStringLiteral("new")).isEmpty());
        // The network installation's rights and row rules hold on the new one.
        {
            const TNetworkRoles roles = NetworkRolesOf(m_server->owner());
            TPgConnection now(m_server->cluster().withDatabase(m_server->database()));
            QCOMPARE(now.queryValue(QStringLiteral("SELECT has_table_privilege($1, 'public.a01', 'SELECT')::text"),
                                    {roles.Clerks}),
                     QStringLiteral("true"));
            QCOMPARE(now.queryValue(QStringLiteral(
                         "SELECT relrowsecurity::text FROM pg_class WHERE oid = 'public.a01'::regclass")),
                     QStringLiteral("true"));
            QCOMPARE(now.queryValue(QStringLiteral("SELECT clerks FROM sys_network")), roles.Clerks);
        }

        // The next restore drops the database the first one kept.
        QTest::qSleep(1100); // a new name needs another second
        QVERIFY(restored(path));
        const QStringList keptNow = sideDatabases(QStringLiteral("old"));
        QCOMPARE(keptNow.size(), 1);
        QVERIFY(keptNow != kept);
        QCOMPARE(persons(), QStringList{QStringLiteral("p1")});
    }

    void setsAddedByTheInstallationComeBack()
    {
        // A set of its own with an item, an item added to a standard set,
        // and a code table of its own, as the structure editor makes them.
        {
            TStructureDBManager manager(db());
            auto model = manager.LoadStructure();
            auto set = std::make_unique<TDBTable>();
            set->Name = QStringLiteral("ZY01");
            set->Caption = QStringLiteral("志愿服务");
            set->OwnerType = otSelf;
            set->OrderNum = 50;
            TDBTable* table = manager.AddTable(model->FindBusiness(QStringLiteral("A")), std::move(set));
            auto item = std::make_unique<TDBField>();
            item->FieldName = QStringLiteral("ZY0101");
            item->Caption = QStringLiteral("服务项目");
            item->FieldSize = 40;
            item->OwnerType = otSelf;
            manager.AddFieldWithColumn(table, std::move(item));
            auto extra = std::make_unique<TDBField>();
            extra->FieldName = QStringLiteral("D0199");
            extra->Caption = QStringLiteral("附加");
            extra->FieldType = dbftInt;
            extra->FieldSize = 4;
            extra->OwnerType = otSelf;
            manager.AddFieldWithColumn(model->FindTable(QStringLiteral("D01")), std::move(extra));
            auto code = std::make_unique<TDBTable>();
            code->Name = QStringLiteral("KZX1");
            code->Caption = QStringLiteral("测试代码");
            code->OwnerType = otSelf;
            manager.AddCodeTable(model->FindBusiness(QStringLiteral("KZ")), std::move(code));
        }
        AddOrganization(db(), QStringLiteral("001"), QString(), QStringLiteral("市委"));
        AddPerson(db(), QStringLiteral("p1"), QStringLiteral("001"));
        QVERIFY(QSqlQuery(db()).exec(QStringLiteral("INSERT INTO ZY01 (A0000, ZY0101) VALUES ('p1', '义诊')")));
        QVERIFY(QSqlQuery(db()).exec(QStringLiteral("UPDATE D01 SET D0199 = 7")));
        QVERIFY(QSqlQuery(db()).exec(QStringLiteral("INSERT INTO KZX1 (CODE, CODE_NAME) VALUES ('1', '甲')")));
        const QString path = m_dir->filePath(QStringLiteral("自有.bf"));
        BackupDatabase(m_params, path);
        QVERIFY(QSqlQuery(db()).exec(QStringLiteral("DELETE FROM ZY01")));
        QVERIFY(QSqlQuery(db()).exec(QStringLiteral("UPDATE D01 SET D0199 = 0")));

        QVERIFY(restored(path));
        QCOMPARE(QueryColumn(db(), QStringLiteral("SELECT A0000 || ':' || ZY0101 FROM ZY01")),
                 QStringList{QStringLiteral("p1:义诊")});
        QCOMPARE(QueryColumn(db(), QStringLiteral("SELECT D0199::text FROM D01")), QStringList{QStringLiteral("7")});
        QCOMPARE(QueryColumn(db(), QStringLiteral("SELECT CODE_NAME FROM KZX1")), QStringList{QStringLiteral("甲")});
        // The set keeps several records: its row identity goes on counting.
        QVERIFY(QSqlQuery(db()).exec(QStringLiteral("INSERT INTO ZY01 (A0000, ZY0101) VALUES ('p1', '讲座')")));
        QCOMPARE(QueryColumn(db(), QStringLiteral("SELECT count(DISTINCT ROW_ID)::text FROM ZY01")),
                 QStringList{QStringLiteral("2")});
    }

    // A network installation's new database comes out usable: its rights
    // on the database (only the installation's roles connect) and its
    // settings go with it, as far as the owner may make them; what only the
    // server's set-up can make, the role manager's functions, is named with
    // the command, and the user administration refuses until then, naming
    // it, instead of failing on a missing function.
    void networkRestoreSaysWhatIsLeftAndKeepsAccessAndSettings()
    {
        const QString database = m_server->database();
        {
            TPgConnection owner(m_params.withDatabase(QStringLiteral("postgres")));
            owner.execScript(QStringLiteral("ALTER DATABASE %1 SET statement_timeout = '123s';"
                                            "ALTER DATABASE %1 SET DateStyle = 'ISO, DMY';"
                                            "ALTER ROLE %2 IN DATABASE %1 SET work_mem = '8MB'")
                                 .arg(owner.quotedIdentifier(database), owner.quotedIdentifier(m_server->owner())));
            // One only the server's superuser may make.
            TPgConnection su(m_server->cluster());
            su.execScript(QStringLiteral("ALTER DATABASE %1 SET log_min_duration_statement = 250")
                              .arg(su.quotedIdentifier(database)));
        }
        const QString stranger = QStringLiteral("stranger_") + database;
        {
            TPgConnection su(m_server->cluster());
            su.execScript(QStringLiteral("CREATE ROLE %1 LOGIN").arg(su.quotedIdentifier(stranger)));
        }
        const QString path = backupWithTwoOrganizations();
        TRestoreOutcome outcome;
        try {
            outcome = RestoreDatabase(db(), m_params, path);
        } catch (const EVarnelError& e) {
            QFAIL(qPrintable(e.message()));
        }
        QCOMPARE(persons(), QStringList{QStringLiteral("p1")});
        QVERIFY(outcome.LoginFunctionsMissing);
        QCOMPARE(outcome.SettingsNotCopied, QStringList{QStringLiteral("log_min_duration_statement=250")});
        const QString notice = RestoreNotice(outcome, m_params);
        QVERIFY2(notice.contains(QStringLiteral("Varnel --init-server --server %1 --port %2 --database %3")
                                     .arg(m_params.host)
                                     .arg(m_params.port)
                                     .arg(database)),
                 qPrintable(notice));
        QVERIFY(notice.contains(QStringLiteral("log_min_duration_statement=250")));

        // The settings the owner may make are the new database's.
        QCOMPARE(clusterValue(
                     QStringLiteral("SELECT string_agg(c, ';' ORDER BY c) FROM pg_db_role_setting s JOIN pg_database d "
                                    "ON d.oid = s.setdatabase, unnest(s.setconfig) c WHERE d.datname = $1 "
                                    "AND s.setrole = 0"),
                     {database}),
                 QStringLiteral("DateStyle=ISO, DMY;statement_timeout=123s"));
        QCOMPARE(clusterValue(QStringLiteral("SELECT string_agg(c, ';') FROM pg_db_role_setting s JOIN pg_database d "
                                             "ON d.oid = s.setdatabase, unnest(s.setconfig) c WHERE d.datname = $1 "
                                             "AND s.setrole = (SELECT oid FROM pg_roles WHERE rolname = $2)"),
                              {database, m_server->owner()}),
                 QStringLiteral("work_mem=8MB"));
        // Only the installation's roles connect to it.
        const TNetworkRoles roles = NetworkRolesOf(m_server->owner());
        QCOMPARE(clusterValue(QStringLiteral("SELECT has_database_privilege($1, $2, 'CONNECT')::text"),
                              {stranger, database}),
                 QStringLiteral("false"));
        QCOMPARE(clusterValue(QStringLiteral("SELECT has_database_privilege($1, $2, 'CONNECT')::text"),
                              {roles.Clerks, database}),
                 QStringLiteral("true"));
        {
            TPgConnection su(m_server->cluster());
            su.execScript(QStringLiteral("DROP ROLE %1").arg(su.quotedIdentifier(stranger)));
        }

        // The user administration names the command instead of failing.
        AddOrganization(db(), QStringLiteral("001.009"), QStringLiteral("001"), QStringLiteral("九支部"));
        QSqlQuery(db()).exec(QStringLiteral(
            "INSERT INTO SYS_OPERATE (USERID, USERNAME, USERLOG, PARTYORGID) VALUES (41, '九', '九支部', '001.009')"));
        try {
            MakeUserLogin(db(), 41, QStringLiteral("九支部"), QStringLiteral("nine-pw-9"), false);
            QFAIL("a login was made without the role manager's functions");
        } catch (const EConfigError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("Varnel --init-server --database ") + database),
                     qPrintable(e.message()));
        }
        // After the set-up's run it works, and the restore then has nothing
        // left to say of it.
        TServerSetupRequest request;
        request.Admin = m_server->cluster();
        request.Database = database;
        SetUpServerDatabase(request);
        QVERIFY(!MakeUserLogin(db(), 41, QStringLiteral("九支部"), QStringLiteral("nine-pw-9"), false).isEmpty());
    }

    void anOwnerThatCannotCreateDatabasesIsToldSo()
    {
        const QString path = backupWithTwoOrganizations();
        QSqlQuery(db()).exec(QStringLiteral("DELETE FROM A01"));
        {
            TPgConnection su(m_server->cluster());
            su.execScript(QStringLiteral("ALTER ROLE %1 NOCREATEDB").arg(su.quotedIdentifier(m_server->owner())));
        }
        const QString before = databaseOid();
        try {
            RestoreDatabase(db(), m_params, path);
            QFAIL("restored without the right to create a database");
        } catch (const EVarnelError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("CREATEDB")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("--init-server")), qPrintable(e.message()));
        }
        QCOMPARE(databaseOid(), before);
        QVERIFY(persons().isEmpty());
        QVERIFY(sideDatabases(QStringLiteral("new")).isEmpty());
    }

    void aStandAloneOwnerMadeBeforeGetsTheRightFromTheLocalSuperuser()
    {
        // A local cluster whose superuser statistics.ini knows, and whose
        // programs' role was made without the right to create databases.
        const QString path = backupWithTwoOrganizations();
        QSqlQuery(db()).exec(QStringLiteral("DELETE FROM A01"));
        {
            TPgConnection su(m_server->cluster());
            su.execScript(QStringLiteral("ALTER ROLE %1 NOCREATEDB").arg(su.quotedIdentifier(m_server->owner())));
        }
        const QByteArray home = qgetenv("VARNEL_HOME");
        qputenv("VARNEL_HOME", m_dir->path().toUtf8());
        {
            TIniFile ini(StatisticsIniPath());
            ini.writeString(QLatin1String(kLocalDatabaseSection), QStringLiteral("SuperUser"),
                            m_server->cluster().user);
            ini.writeString(QLatin1String(kLocalDatabaseSection), QStringLiteral("SuperPassword"),
                            ScrambleText(m_server->cluster().password));
        }
        LetLocalOwnerCreateDatabases(m_params);
        if (home.isNull())
            qunsetenv("VARNEL_HOME");
        else
            qputenv("VARNEL_HOME", home);
        QVERIFY(restored(path));
        QCOMPARE(persons(), QStringList{QStringLiteral("p1")});
    }

    void refusedFilesLeaveTheDatabaseUnchanged_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("garbage") << "garbage"
                                 << "已损坏或不是备份文件";
        QTest::newRow("cut short") << "truncated"
                                   << "信息恢复失败，数据库保持原样";
        QTest::newRow("other database") << "foreign"
                                        << "不是本系统的信息备份";
        QTest::newRow("missing") << "missing"
                                 << "不存在或无法读取";
    }
    void refusedFilesLeaveTheDatabaseUnchanged()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString good = backupWithTwoOrganizations();
        QSqlQuery(db()).exec(QStringLiteral("UPDATE D01 SET D0101 = '改名' WHERE D0107 = '001'"));
        const QString bad = m_dir->filePath(QStringLiteral("坏.bf"));
        QFile out(bad);
        if (kind == QLatin1String("garbage")) {
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(4096, 'x'));
        } else if (kind == QLatin1String("truncated")) {
            QFile in(good);
            QVERIFY(in.open(QIODevice::ReadOnly));
            const QByteArray all = in.readAll();
            QVERIFY(out.open(QIODevice::WriteOnly));
            // Cut inside the data, which follows the list of contents.
            out.write(all.left(all.size() * 5 / 6));
        } else if (kind == QLatin1String("foreign")) {
            // A dump of another database of the same cluster.
            const QString name = m_server->database() + QStringLiteral("_other");
            TPgConnection admin(m_server->cluster());
            admin.execScript(QStringLiteral("CREATE DATABASE %1").arg(name));
            {
                TPgConnection other(m_server->cluster().withDatabase(name));
                other.execScript(QStringLiteral("CREATE TABLE d01 (d0107 text); INSERT INTO d01 VALUES ('x')"));
            }
            BackupDatabase(m_server->cluster().withDatabase(name), bad);
            admin.execScript(QStringLiteral("DROP DATABASE %1").arg(name));
        }
        out.close();
        const QString before = databaseOid();
        try {
            RestoreDatabase(db(), m_params, bad);
            QFAIL("the file was restored");
        } catch (const EVarnelError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QCOMPARE(names(), (QStringList{QStringLiteral("改名"), QStringLiteral("支部")}));
        QCOMPARE(persons(), QStringList{QStringLiteral("p1")});
        // The database is the same one, and nothing was left beside it.
        QCOMPARE(databaseOid(), before);
        QVERIFY(sideDatabases(QStringLiteral("new")).isEmpty());
        QVERIFY(sideDatabases(QStringLiteral("old")).isEmpty());
    }

    void backupHoldingMoreThanTheSystemsDataIsRefused()
    {
        // The clients' role plants a trigger whose function makes the role
        // superuser when run by one, a schema with a view, and a table of
        // its own, and backs the database up with them.
        const QString role = m_server->owner();
        {
            TPgConnection clerk(m_params);
            clerk.execScript(
                QStringLiteral(
                    "CREATE FUNCTION public.escalate() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                    "  IF current_setting('is_superuser') = 'on' THEN "
                    "    EXECUTE 'ALTER ROLE ' || quote_ident(%1) || ' SUPERUSER'; END IF; RETURN NEW; END $f$;"
                    "CREATE TRIGGER planted AFTER INSERT ON public.d01 FOR EACH ROW EXECUTE FUNCTION public.escalate();"
                    "CREATE SCHEMA trap; CREATE VIEW trap.v AS SELECT 1 AS x;"
                    "CREATE TABLE public.extra (x integer); INSERT INTO public.extra VALUES (1);")
                    .arg(clerk.quotedLiteral(role)));
        }
        const QString path = backupWithTwoOrganizations();
        {
            TPgConnection clerk(m_params);
            clerk.execScript(QStringLiteral("DROP SCHEMA trap CASCADE; DROP TABLE public.extra;"
                                            "DROP TRIGGER planted ON public.d01; DROP FUNCTION public.escalate();"));
        }
        QSqlQuery(db()).exec(QStringLiteral("UPDATE D01 SET D0101 = '改名' WHERE D0107 = '001'"));
        try {
            RestoreDatabase(db(), m_params, path);
            QFAIL("the file was restored");
        } catch (const EVarnelError& e) {
            for (const QString& entry : {QStringLiteral("FUNCTION public escalate()"),
                                         QStringLiteral("TRIGGER public d01 planted"), QStringLiteral("SCHEMA - trap"),
                                         QStringLiteral("VIEW trap v"), QStringLiteral("TABLE DATA public extra")})
                QVERIFY2(e.message().contains(entry), qPrintable(entry + QLatin1String(" not in: ") + e.message()));
            // The system's own tables are not named.
            QVERIFY2(!e.message().contains(QLatin1String(" a01 ")), qPrintable(e.message()));
        }
        QCOMPARE(names(), (QStringList{QStringLiteral("改名"), QStringLiteral("支部")}));
        QCOMPARE(persons(), QStringList{QStringLiteral("p1")});
        TPgConnection cluster(m_server->cluster().withDatabase(m_server->database()));
        QCOMPARE(cluster.queryValue(QStringLiteral("SELECT count(*) FROM pg_proc WHERE proname = 'escalate'")),
                 QStringLiteral("0"));
        QCOMPARE(cluster.queryValue(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = 'trap'")),
                 QStringLiteral("0"));
        QCOMPARE(cluster.queryValue(QStringLiteral("SELECT rolsuper::text FROM pg_roles WHERE rolname = $1"), {role}),
                 QStringLiteral("false"));
    }

    void databaseInUseIsNotRestored()
    {
        const QString path = backupWithTwoOrganizations();
        QSqlQuery(db()).exec(QStringLiteral("DELETE FROM A01"));
        // Another program on the database: the server's own console.
        QProcess someoneElse;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGHOST"), m_params.host);
        env.insert(QStringLiteral("PGPORT"), QString::number(m_params.port));
        env.insert(QStringLiteral("PGUSER"), m_params.user);
        env.insert(QStringLiteral("PGPASSWORD"), m_params.password);
        env.insert(QStringLiteral("PGDATABASE"), m_params.database);
        env.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("console"));
        someoneElse.setProcessEnvironment(env);
        someoneElse.start(DumpToolDir() + QStringLiteral("/psql"),
                          {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t")});
        QVERIFY(someoneElse.waitForStarted(-1));
        someoneElse.write("SELECT 'connected';\n");
        QByteArray said;
        while (!said.contains("connected") && someoneElse.waitForReadyRead(-1))
            said += someoneElse.readAllStandardOutput();
        QVERIFY2(said.contains("connected"), someoneElse.readAllStandardError().constData());
        try {
            RestoreDatabase(db(), m_params, path);
            QFAIL("restored under another session");
        } catch (const EVarnelError& e) {
            // The message names the other program, and only it.
            QVERIFY2(e.message().contains(QStringLiteral("正被其他用户使用")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("%1@").arg(m_params.user)), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("(console)")), qPrintable(e.message()));
            QCOMPARE(e.message().count(QLatin1Char('@')), 1);
        }
        QVERIFY(persons().isEmpty());
        someoneElse.closeWriteChannel();
        QVERIFY(someoneElse.waitForFinished(-1));
    }

    void restoreWhileTheProgramItselfIsConnected()
    {
        // The program's own connections are not other users: its second Qt
        // connection, an idle connection kept for the next list, and an open
        // list (reading in a transaction, its rows numbered into a table of its
        // session) on the very table the restore replaces.
        const QString path = backupWithTwoOrganizations();
        AddPerson(db(), QStringLiteral("p2"), QStringLiteral("001.001"));
        AddPerson(db(), QStringLiteral("p3"), QStringLiteral("001.001"));
        OpenQtConnection(QStringLiteral("ADOConSecond"), m_params);
        PgConnectionPool::Give(m_params, PgConnectionPool::Take(m_params));
        QVERIFY(PgConnectionPool::IdleCount() >= 1);
        auto list = std::make_unique<TListReader>(m_params, QStringLiteral("SELECT A0000 FROM A01 ORDER BY A0000"), 1);
        QCOMPARE(list->WaitForCount(), 3);
        QVERIFY2(OtherSessions(db()).isEmpty(), qPrintable(OtherSessions(db()).join(QLatin1Char('\n'))));

        RestoreDatabase(db(), m_params, path);
        QCOMPARE(persons(), QStringList{QStringLiteral("p1")});
        QCOMPARE(names(), (QStringList{QStringLiteral("市委"), QStringLiteral("支部")}));
        // The list that was open goes away quietly; a new list reads the
        // restored rows, and the second Qt connection still works.
        list.reset();
        TListReader again(m_params, QStringLiteral("SELECT A0000 FROM A01 ORDER BY A0000"), 10);
        QCOMPARE(again.Fetch(0, 10).size(), size_t(1));
        QCOMPARE(QueryColumn(QSqlDatabase::database(QStringLiteral("ADOConSecond"), false),
                             QStringLiteral("SELECT A0000 FROM A01")),
                 QStringList{QStringLiteral("p1")});
        CloseQtConnection(QStringLiteral("ADOConSecond"));
    }

    // On a network installation whose users log in as their own roles, a
    // backup holds every row: the system user makes one (reading under the
    // row rules, which show him everything), an administrator who sees only
    // his branch is told who can, and no file is written.
    void onlyAUserWhoSeesEveryRowBacksUp()
    {
        AddOrganization(db(), QStringLiteral("001"), QString(), QStringLiteral("市委"));
        AddOrganization(db(), QStringLiteral("001.001"), QStringLiteral("001"), QStringLiteral("支部"));
        AddOrganization(db(), QStringLiteral("001.002"), QStringLiteral("001"), QStringLiteral("二支部"));
        AddPerson(db(), QStringLiteral("p1"), QStringLiteral("001.001"));
        AddPerson(db(), QStringLiteral("p2"), QStringLiteral("001.002"));
        const TNetworkRoles roles = NetworkRolesOf(m_server->owner());
        TPgParams branch = m_params;
        TPgParams system = m_params;
        {
            TPgConnection owner(m_params);
            owner.execScript(QStringLiteral("INSERT INTO SYS_OPERATE (USERID, USERNAME, USERLOG, PARTYORGID) VALUES "
                                            "(2, '支部管理员', '支部', '001.001')"));
            system.user = MakeUserLogin(owner, 1, QStringLiteral("admin"), QStringLiteral("system-pw-1"), true);
            system.password = QStringLiteral("system-pw-1");
            branch.user = MakeUserLogin(owner, 2, QStringLiteral("支部"), QStringLiteral("branch-pw-2"), true);
            branch.password = QStringLiteral("branch-pw-2");
        }
        const QString refused = m_dir->filePath(QStringLiteral("支部.bf"));
        try {
            BackupDatabase(branch, refused);
            QFAIL("a branch's administrator backed up");
        } catch (const EVarnelError& e) {
            QCOMPARE(e.message(), BackupNeedsEveryRow);
        }
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        const QString path = m_dir->filePath(QStringLiteral("全部.bf"));
        BackupDatabase(system, path);
        CheckBackupFile(path);
        QProcess lister;
        lister.start(DumpToolDir() + QStringLiteral("/pg_restore"),
                     {QStringLiteral("--data-only"), QStringLiteral("--table=a01"), QStringLiteral("--file=-"), path});
        QVERIFY(lister.waitForFinished(-1));
        const QString rows = QString::fromUtf8(lister.readAllStandardOutput());
        QVERIFY2(rows.contains(QStringLiteral("p1\t")), qPrintable(rows));
        QVERIFY2(rows.contains(QStringLiteral("p2\t")), qPrintable(rows));
        // And it restores whole.
        QSqlQuery(db()).exec(QStringLiteral("DELETE FROM A01"));
        QVERIFY(restored(path));
        QCOMPARE(persons(), QStringList({QStringLiteral("p1"), QStringLiteral("p2")}));
        TPgConnection su(m_server->cluster());
        su.execScript(QStringLiteral("DROP ROLE IF EXISTS %1").arg(su.quotedIdentifier(branch.user)));
    }

    void unwritableFolderKeepsTheEarlierBackup()
    {
        // A "folder" that is a plain file cannot be written, whoever runs this.
        const QString blocker = m_dir->filePath(QStringLiteral("不是文件夹"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY_THROWS_EXCEPTION(EFOpenError, BackupDatabase(m_params, blocker + QStringLiteral("/x.bf")));

        // A failing dump leaves the earlier file as it was.
        const QString path = backupWithTwoOrganizations();
        const QByteArray before = [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QVERIFY_THROWS_EXCEPTION(EVarnelError,
                                 BackupDatabase(m_params.withDatabase(QStringLiteral("no_such_database")), path));
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void backupNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/b/abc"
                               << "/b/abc.bf";
        QTest::newRow("ending") << "/b/abc.bf"
                                << "/b/abc.bf";
        QTest::newRow("upper ending") << "/b/abc.BF"
                                      << "/b/abc.BF";
    }
    void backupNames()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, path);
        QCOMPARE(WithBackupSuffix(chosen), path);
        QCOMPARE(DefaultBackupName(QStringLiteral("市委"), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))),
                 QStringLiteral("市委_20260304050607信息备份V10"));
    }
};

QTEST_MAIN(TestBackupRestore)
#include "tst_backup_restore.moc"

// The README's network set-up typed as an administrator types it, with the
// real program as a child process (no display, no terminal unless the row
// gives it one) against the test cluster: the server command makes the
// database and writes the clients' settings file (mode 0600, never over an
// existing file unless asked), a redirected standard output holds no
// password, the client command takes the file, and the clerk's login of the
// login window succeeds with what the client command wrote.

#include "client/shell/LoginService.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/Scrambler.h"
#include "common/database/NetworkRoles.h"
#include "common/database/PgConnection.h"
#include "common/database/QtConnection.h"
#include "common/database/SchemaInstaller.h"
#include "common/security/PasswordHash.h"

#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString uniqueName(const QString& prefix) { return prefix + QUuid::createUuid().toString(QUuid::Id128).left(12); }

struct TChild {
    int code = -1;
    QString out;
    QString err;
};

// The file's permission bits; -1 when it does not exist.
int modeOf(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QString shellQuoted(const QString& word)
{
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

class TestNetworkReadme : public QObject {
    Q_OBJECT

    TPgParams m_cluster;
    QTemporaryDir m_dir;
    QString m_admin; // a superuser with a password, as on a real server
    QString m_adminPassword;
    QStringList m_databases;
    QStringList m_roles;

    // The program with the extra environment, without a display and, in a
    // session of its own, without a terminal to ask on; with terminal, on a
    // terminal of its own (standard output is that terminal).
    TChild run(const QStringList& args, const QHash<QString, QString>& extra, const QString& home,
               bool terminal = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "VARNEL_ADMIN_PASSWORD", "VARNEL_DB_PASSWORD",
                                 "PGPASSWORD", "PGUSER", "PGHOST", "PGPORT"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("VARNEL_HOME"), home);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        QProcess process;
        process.setProcessEnvironment(env);
        process.setStandardInputFile(QProcess::nullDevice());
        if (terminal) {
            QStringList words{QStringLiteral(VARNEL_PROGRAM)};
            words += args;
            for (QString& w : words)
                w = shellQuoted(w);
            process.setProgram(QStringLiteral("script"));
            process.setArguments({QStringLiteral("-qec"), words.join(QLatin1Char(' ')), QStringLiteral("/dev/null")});
        } else {
            process.setProgram(QStringLiteral(VARNEL_PROGRAM));
            process.setArguments(args);
        }
        process.setChildProcessModifier([] { ::setsid(); });
        process.start();
        TChild result;
        if (!process.waitForStarted() || !process.waitForFinished(300000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QString value(const QString& sql, const QStringList& params = {}, const QString& database = {})
    {
        TPgConnection c(database.isEmpty() ? m_cluster : m_cluster.withDatabase(database));
        return c.queryValue(sql, params);
    }
    bool databaseExists(const QString& name)
    {
        return value(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = $1"), {name})
            == QLatin1String("1");
    }
    bool roleExists(const QString& name)
    {
        return value(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = $1"), {name}) == QLatin1String("1");
    }

    // README step 2, on the server over its local socket or from another
    // machine with the administrator's password.
    QStringList initServer(bool overNetwork, const QString& database, const QString& owner) const
    {
        return {QStringLiteral("--init-server"),
                QStringLiteral("--server"),
                overNetwork ? QStringLiteral("127.0.0.1") : m_cluster.host,
                QStringLiteral("--port"),
                QString::number(m_cluster.port),
                QStringLiteral("--admin"),
                overNetwork ? m_admin : m_cluster.user,
                QStringLiteral("--database"),
                database,
                QStringLiteral("--owner"),
                owner,
                QStringLiteral("--client-address"),
                QStringLiteral("127.0.0.1")};
    }
    QHash<QString, QString> adminEnv(bool overNetwork) const
    {
        if (!overNetwork)
            return {};
        return {{QStringLiteral("VARNEL_ADMIN_PASSWORD"), m_adminPassword}};
    }
    QString newDatabase()
    {
        m_databases << uniqueName(QStringLiteral("readme_"));
        return m_databases.back();
    }
    QString newRole()
    {
        m_roles << uniqueName(QStringLiteral("clerks_"));
        return m_roles.back();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_cluster = TTestDatabase::clusterParams();
        m_admin = uniqueName(QStringLiteral("readme_admin_"));
        m_adminPassword = RandomPassword();
        TPgConnection admin(m_cluster);
        admin.execScript(QStringLiteral("CREATE ROLE %1 LOGIN SUPERUSER PASSWORD %2")
                             .arg(admin.quotedIdentifier(m_admin),
                                  admin.quotedLiteral(admin.encryptedPassword(m_admin, m_adminPassword))));
    }
    void cleanupTestCase()
    {
        TPgConnection admin(m_cluster);
        for (const QString& d : m_databases)
            admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(admin.quotedIdentifier(d)));
        for (const QString& r : m_roles + QStringList{m_admin})
            admin.execScript(QStringLiteral("DROP ROLE IF EXISTS %1").arg(admin.quotedIdentifier(r)));
    }

    void freshServerToLoggedInClerk_data()
    {
        QTest::addColumn<bool>("overNetwork");
        QTest::addColumn<bool>("terminal");
        QTest::newRow("on the server over its socket, output redirected") << false << false;
        QTest::newRow("from another machine, output redirected") << true << false;
        QTest::newRow("from another machine on a terminal") << true << true;
    }
    void freshServerToLoggedInClerk()
    {
        QFETCH(bool, overNetwork);
        QFETCH(bool, terminal);
        const QString database = newDatabase();
        const QString owner = newRole();
        const QString folder = m_dir.filePath(database);
        QVERIFY(QDir().mkpath(folder));
        const QString settingsFile = folder + QStringLiteral("/varnel-clients.ini");

        // Step 2: the server's database and the clients' settings file; the
        // system user's first password into a file of the administrator's
        // unless he sits at a terminal.
        const QString loginsFile = folder + QStringLiteral("/first-passwords.txt");
        QStringList args = initServer(overNetwork, database, owner)
            << QStringLiteral("--settings-file") << settingsFile;
        if (!terminal)
            args << QStringLiteral("--logins-file") << loginsFile;
        const TChild server = run(args, adminEnv(overNetwork), folder + QStringLiteral("/server-home"), terminal);
        QVERIFY2(server.code == 0, qPrintable(server.out + server.err));
        QCOMPARE(modeOf(settingsFile), 0600);
        static const QRegularExpression firstPasswordLine(
            QStringLiteral("用户“admin”（系统管理员）：数据库账户 \\S+，初始密码 (\\S+)"));
        QString adminPassword;
        if (terminal) {
            QCOMPARE(modeOf(loginsFile), -1);
            const QRegularExpressionMatch m = firstPasswordLine.match(server.out);
            QVERIFY2(m.hasMatch(), qPrintable(server.out));
            QVERIFY(!server.err.contains(m.captured(1)));
            adminPassword = m.captured(1);
        } else {
            QCOMPARE(modeOf(loginsFile), 0600);
            QFile file(loginsFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QRegularExpressionMatch m = firstPasswordLine.match(QString::fromUtf8(file.readAll()));
            QVERIFY(m.hasMatch());
            QVERIFY(m.captured(1).size() >= 12);
            adminPassword = m.captured(1);
            QVERIFY2(!server.err.contains(m.captured(1)), qPrintable(server.err));
            QVERIFY(!server.out.contains(m.captured(1)));
            QVERIFY(!server.err.contains(QStringLiteral("初始密码 ")));
        }
        const TDatabaseConfig written = ReadDatabaseConfig(settingsFile);
        const QString password = written.logPassword;
        QVERIFY(password.size() >= 20);
        QCOMPARE(written.logId, owner);
        QCOMPARE(written.serverName, QStringLiteral("127.0.0.1"));
        // The section is printed; the password only on a terminal, once.
        QVERIFY2(server.out.contains(QStringLiteral("[ValidDataBase]")), qPrintable(server.out));
        QVERIFY(server.out.contains(QStringLiteral("LogId=") + owner));
        QVERIFY(!server.err.contains(password));
        if (terminal) {
            QCOMPARE(server.out.count(password), 1);
        } else {
            QVERIFY2(!server.out.contains(password), qPrintable(server.out));
            QVERIFY(!server.out.contains(ScrambleText(password)));
            QVERIFY(!server.out.contains(QStringLiteral("LogPassword")));
        }

        // Step 3: the client takes the file; it needs no password of its own
        // and keeps none: its users log in as themselves.
        const QString clientHome = folder + QStringLiteral("/client-home");
        const TChild client = run(
            {QStringLiteral("--configure-network"), QStringLiteral("--settings-file"), settingsFile}, {}, clientHome);
        QVERIFY2(client.code == 0, qPrintable(client.out + client.err));
        const QString ini = clientHome + QStringLiteral("/statistics.ini");
        QCOMPARE(modeOf(ini), 0600);
        const TDatabaseConfig config = ReadDatabaseConfig(ini);
        QCOMPARE(config.serverName, QStringLiteral("127.0.0.1"));
        QCOMPARE(config.portNumber(), m_cluster.port);
        QCOMPARE(config.database, database);
        QCOMPARE(config.logId, owner);
        QVERIFY(config.logPassword.isEmpty());
        QCOMPARE(config.versionType(), TVersionType::vtNetWorkClient);
        {
            QFile text(ini);
            QVERIFY(text.open(QIODevice::ReadOnly));
            const QByteArray content = text.readAll();
            QVERIFY(content.contains("UserLogins=1"));
            QVERIFY(!content.contains(ScrambleText(password).toUtf8()));
        }

        // Step 4: "admin" logs in to the server as his own role with the
        // first password, as the login window does it.
        const QString connection = QStringLiteral("readme_") + database;
        {
            TPgParams own = TPgParams::fromConfig(config);
            own.user = LoginRoleFor(NetworkRolesOf(owner).LoginPrefix, QStringLiteral("admin"));
            own.password = adminPassword;
            QSqlDatabase db = OpenQtConnection(connection, own);
            TLoginService login(db);
            QVERIFY(login.SessionUser(adminPassword).has_value());
            QVERIFY(MustChangeOwnLoginPassword(db));
        }
        CloseQtConnection(connection);

        // The older form, asked for by name, still takes the owner's
        // password from the file, and "admin" logs in through it.
        const QString sharedHome = folder + QStringLiteral("/shared-home");
        const TChild shared = run({QStringLiteral("--configure-network"), QStringLiteral("--settings-file"),
                                   settingsFile, QStringLiteral("--shared-account")},
                                  {}, sharedHome);
        QVERIFY2(shared.code == 0, qPrintable(shared.out + shared.err));
        const TDatabaseConfig sharedConfig = ReadDatabaseConfig(sharedHome + QStringLiteral("/statistics.ini"));
        QCOMPARE(sharedConfig.logPassword, password);
        {
            QSqlDatabase db = OpenQtConnection(connection, TPgParams::fromConfig(sharedConfig));
            TLoginService login(db);
            QVERIFY(login.CheckLogin(QStringLiteral("admin"), QString()).has_value());
            QVERIFY(!login.CheckLogin(QStringLiteral("clerk"), QString()).has_value());
        }
        CloseQtConnection(connection);
    }

    // An installation of the older form, every client working as the
    // owner, is moved over by the same --init-server: groups, rules and a
    // login per user, with a report of what was made, how many users, where
    // their first passwords went, the command that sets a client up anew and
    // the owner's password to change. The old clients keep working until
    // then. Run again, it has nothing to do.
    void sharedAccountInstallationIsMovedOver()
    {
        const QString database = newDatabase();
        const QString owner = newRole();
        const QString ownerPassword = RandomPassword();
        const QString folder = m_dir.filePath(database);
        QVERIFY(QDir().mkpath(folder));
        {
            TPgConnection admin(m_cluster);
            TSchemaInstaller::createOwnerRole(admin, owner, ownerPassword);
            TSchemaInstaller::createDatabase(m_cluster, database, owner);
            TPgConnection conn(m_cluster.withDatabase(database));
            conn.execScript(QStringLiteral("SET ROLE ") + conn.quotedIdentifier(owner));
            TSchemaInstaller::apply(conn);
            conn.execScript(QStringLiteral(
                "INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001', '委员会', ''), ('001.002', '第一支部', '001'), "
                "('001.003', '第二支部', '001');"
                "INSERT INTO SYS_OPERATE (USERID, USERNAME, USERLOG, PARTYORGID) VALUES "
                "(31, '一支', '一支书记', '001.002'), (32, '二支', '二支书记', '001.003');"));
            QCOMPARE(conn.queryValue(QStringLiteral("SELECT count(*) FROM sys_network")), QStringLiteral("0"));
        }
        const TNetworkRoles roles = NetworkRolesOf(owner);
        QVERIFY(!roleExists(roles.Clerks));
        const int users = value(QStringLiteral("SELECT count(*) FROM sys_operate"), {}, database).toInt();
        QVERIFY(users >= 3);

        const QString loginsFile = folder + QStringLiteral("/first-passwords.txt");
        const TChild moved = run(initServer(true, database, owner) << QStringLiteral("--logins-file") << loginsFile,
                                 adminEnv(true), folder + QStringLiteral("/server-home"));
        QVERIFY2(moved.code == 0, qPrintable(moved.out + moved.err));
        QVERIFY2(moved.err.contains(QStringLiteral("迁移报告")), qPrintable(moved.err));
        for (const QString& said : {roles.Clerks, roles.Admins, roles.Manager, QStringLiteral("行级安全"),
                                    QStringLiteral("%1 位用户各得到自己的数据库账户").arg(users), loginsFile,
                                    QStringLiteral("--new-password")})
            QVERIFY2(moved.err.contains(said), qPrintable(said + QStringLiteral("\n") + moved.err));
        // The first passwords are in the file only.
        QCOMPARE(modeOf(loginsFile), 0600);
        QFile file(loginsFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        static const QRegularExpression clerkLine(
            QStringLiteral("用户“二支书记”（二支）：数据库账户 (\\S+)，初始密码 (\\S+)"));
        const QRegularExpressionMatch clerk = clerkLine.match(written);
        QVERIFY2(clerk.hasMatch(), qPrintable(written));
        QCOMPARE(clerk.captured(1), LoginRoleFor(roles.LoginPrefix, QStringLiteral("二支书记")));
        QVERIFY(!moved.err.contains(clerk.captured(2)));
        QVERIFY(!moved.out.contains(clerk.captured(2)));
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid "
                                      "JOIN pg_roles u ON u.oid = m.member WHERE g.rolname = $1 AND u.rolname LIKE $2"),
                       {roles.Clerks, roles.LoginPrefix + QLatin1Char('%')}),
                 QString::number(users));

        // A client set up with the command the report gives logs in as his
        // own role with his first password and sees his own branch only.
        static const QRegularExpression command(QStringLiteral("^\\s*Varnel (--configure-network .*)$"),
                                                QRegularExpression::MultilineOption);
        const QRegularExpressionMatch given = command.match(moved.err);
        QVERIFY2(given.hasMatch(), qPrintable(moved.err));
        const QString clientHome = folder + QStringLiteral("/client-home");
        const TChild client = run(given.captured(1).trimmed().split(QLatin1Char(' ')), {}, clientHome);
        QVERIFY2(client.code == 0, qPrintable(client.out + client.err));
        const TDatabaseConfig config = ReadDatabaseConfig(clientHome + QStringLiteral("/statistics.ini"));
        QCOMPARE(config.database, database);
        QCOMPARE(config.logId, owner);
        QVERIFY(config.logPassword.isEmpty());
        {
            TPgParams own = TPgParams::fromConfig(config);
            own.user = clerk.captured(1);
            own.password = clerk.captured(2);
            TPgConnection c(own);
            QCOMPARE(c.queryValue(QStringLiteral("SELECT string_agg(d0107, ',' ORDER BY d0107) FROM d01")),
                     QStringLiteral("001.003"));
        }
        // The old client, holding the owner's password, still works.
        {
            TPgParams old = m_cluster.withDatabase(database);
            old.host = QStringLiteral("127.0.0.1");
            old.user = owner;
            old.password = ownerPassword;
            TPgConnection c(old);
            QCOMPARE(c.queryValue(QStringLiteral("SELECT count(*) FROM d01")), QStringLiteral("3"));
        }

        // Again: nothing to move over, no file written, nothing changed.
        const QString secondFile = folder + QStringLiteral("/again.txt");
        const TChild again = run(initServer(true, database, owner) << QStringLiteral("--logins-file") << secondFile,
                                 adminEnv(true), folder + QStringLiteral("/server-home"));
        QVERIFY2(again.code == 0, qPrintable(again.out + again.err));
        QVERIFY2(again.err.contains(QStringLiteral("无需迁移")), qPrintable(again.err));
        QVERIFY(!again.err.contains(QStringLiteral("迁移报告")));
        QCOMPARE(modeOf(secondFile), -1);
        {
            TPgParams own = TPgParams::fromConfig(config);
            own.user = clerk.captured(1);
            own.password = clerk.captured(2);
            TPgConnection{own};
        }
    }

    // With its output and its errors redirected and no file for them, a
    // command that would give users their first passwords is refused
    // before anything is made, saying how; the claimed settings file is
    // not left behind.
    void redirectedOutputWithoutLoginsFileMakesNothing()
    {
        const QString database = newDatabase();
        const QString owner = newRole();
        const QString home = m_dir.filePath(database);
        QVERIFY(QDir().mkpath(home));
        const QString settingsFile = home + QStringLiteral("/varnel-clients.ini");
        const TChild server =
            run(initServer(true, database, owner) << QStringLiteral("--settings-file") << settingsFile, adminEnv(true),
                home + QStringLiteral("/server-home"));
        QCOMPARE(server.code, 1);
        QVERIFY2(server.err.contains(QStringLiteral("--logins-file")), qPrintable(server.err));
        QVERIFY(!server.err.contains(QStringLiteral("初始密码 ")));
        QVERIFY(!databaseExists(database));
        QVERIFY(!roleExists(owner));
        QCOMPARE(modeOf(settingsFile), -1);

        // An existing logins file is not written over.
        const QString taken = home + QStringLiteral("/first-passwords.txt");
        {
            QFile file(taken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep\n");
        }
        const TChild again = run(initServer(true, database, owner) << QStringLiteral("--settings-file") << settingsFile
                                                                   << QStringLiteral("--logins-file") << taken,
                                 adminEnv(true), home + QStringLiteral("/server-home"));
        QVERIFY(again.code != 0);
        QVERIFY(!databaseExists(database));
        QFile file(taken);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep\n"));
    }

    // The README's earlier advice, "> client-settings.ini": with its output
    // redirected and no settings file, a command that would generate a
    // password is refused before anything is made.
    void redirectedOutputWithoutSettingsFileMakesNothing()
    {
        const QString database = newDatabase();
        const QString owner = newRole();
        const QString home = m_dir.filePath(database);
        const TChild server = run(initServer(true, database, owner), adminEnv(true), home);
        QCOMPARE(server.code, 1);
        QVERIFY2(server.err.contains(QStringLiteral("--settings-file")), qPrintable(server.err));
        QVERIFY(!server.out.contains(QStringLiteral("LogPassword")));
        QVERIFY(!databaseExists(database));
        QVERIFY(!roleExists(owner));
    }

    // An existing settings file is kept unless --overwrite is given; then it
    // is replaced by one readable by its owner only.
    void existingSettingsFileIsReplacedOnlyWhenAsked()
    {
        const QString database = newDatabase();
        const QString owner = newRole();
        const QString folder = m_dir.filePath(database);
        QVERIFY(QDir().mkpath(folder));
        const QString settingsFile = folder + QStringLiteral("/varnel-clients.ini");
        {
            QFile f(settingsFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("kept\n");
        }
        QFile::setPermissions(settingsFile,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                  | QFileDevice::ReadOther);
        const QString loginsFile = folder + QStringLiteral("/first-passwords.txt");
        const QStringList args = initServer(true, database, owner)
            << QStringLiteral("--settings-file") << settingsFile << QStringLiteral("--logins-file") << loginsFile;
        const TChild refused = run(args, adminEnv(true), folder);
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("--overwrite")), qPrintable(refused.err));
        QVERIFY(!databaseExists(database));
        QFile kept(settingsFile);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept\n"));
        kept.close();
        // The logins file claimed for the refused run is not left behind.
        QCOMPARE(modeOf(loginsFile), -1);

        const TChild replaced = run(QStringList(args) << QStringLiteral("--overwrite"), adminEnv(true), folder);
        QVERIFY2(replaced.code == 0, qPrintable(replaced.out + replaced.err));
        QCOMPARE(modeOf(settingsFile), 0600);
        QCOMPARE(ReadDatabaseConfig(settingsFile).logId, owner);
        QVERIFY(ReadDatabaseConfig(settingsFile).logPassword.size() >= 20);
        QCOMPARE(modeOf(loginsFile), 0600);
        QCOMPARE(QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestNetworkReadme)
#include "tst_network_readme.moc"

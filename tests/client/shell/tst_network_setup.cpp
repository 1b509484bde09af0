// Setting up a network installation from the command line, against the
// test cluster: the server command creates the database with a non-superuser
// owner role whose generated password it prints scrambled, the client
// command tests the connection and writes statistics.ini, a database at the
// previous schema version is upgraded with its data kept, and what belongs
// to someone else (a foreign database, an existing role) is left alone.

#include "client/shell/SetupCommands.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"
#include "common/database/PgConnection.h"
#include "common/database/SchemaInstaller.h"
#include "common/delivery/SigningKey.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {

// Appends the first 12 characters of a random UUID's Id128 form (32 lowercase hex digits, no
// braces or dashes) to the prefix. For example, "net_" plus 12 hex digits gives a 16-character
// name, so test runs on one shared cluster do not collide.
QString uniqueName(const QString& prefix) { return prefix + QUuid::createUuid().toString(QUuid::Id128).left(12); }

// What a command said, and what it was given.
struct TRun {
    // Every line the command passed to Out, in the order given.
    QStringList out;
    QStringList err;
    QHash<QString, QString> env;
    // Counts calls to AskPassword; tests check it stays 0 to show that a command never prompted.
    int asked = 0;
    // Tests set this to false to make the command behave as if its output were redirected.
    bool terminal = true; // standard output is a terminal

    // The callbacks capture this, so the TRun must outlive any use of the returned TSetupIo; run()
    // uses it at once and drops it.
    TSetupIo io()
    {
        TSetupIo io;
        io.OutIsTerminal = terminal;
        io.Out = [this](const QString& l) { out << l; };
        io.Err = [this](const QString& l) { err << l; };
        // Only variables a test inserted into env are visible; any other name yields a null
        // QString, as if unset.
        io.Env = [this](const char* name) { return env.value(QLatin1String(name)); };
        // Stands in for the interactive prompt: it records the call and answers with an empty
        // string.
        io.AskPassword = [this](const QString&) {
            ++asked;
            return QString();
        };
        return io;
    }
    // Returns the command's exit code; the tests expect 0 for success, 1 for a refusal or failure
    // at run time, and 2 for unusable arguments.
    int run(const QStringList& args) { return RunSetupCommand(args, io()); }
    // The printed statistics.ini line of the key, its value as stored.
    QString printed(const QString& key) const
    {
        // Takes the first line beginning with "key=" and returns what follows it. For example, key
        // "LogId" and line "LogId=clerks_1a2b" give mid(6), which is "clerks_1a2b".
        for (const QString& line : out)
            if (line.startsWith(key + QLatin1Char('=')))
                return line.mid(key.size() + 1);
        // A null result lets tests use isNull() to prove a key was not printed at all.
        return QString();
    }
};

// Whether password is the one whose SCRAM verifier the role holds.
bool scramVerifierMatches(const QString& verifier, const QString& password)
{
    // SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>
    const QStringList parts = verifier.split(QLatin1Char('$'));
    // Any other shape or mechanism counts as a mismatch rather than an error.
    if (parts.size() != 3 || parts[0] != QLatin1String("SCRAM-SHA-256"))
        return false;
    // iterSalt holds the iteration count and then the base64 salt; keys holds StoredKey and then
    // ServerKey.
    const QStringList iterSalt = parts[1].split(QLatin1Char(':'));
    const QStringList keys = parts[2].split(QLatin1Char(':'));
    // PBKDF2-HMAC-SHA256 over the UTF-8 password with a 32-byte output, which is SCRAM's
    // SaltedPassword.
    const QByteArray salted =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(),
                                           QByteArray::fromBase64(iterSalt[1].toLatin1()), iterSalt[0].toInt(), 32);
    // In Qt's argument order the message comes first: this is HMAC keyed with SaltedPassword over
    // the text "Client Key".
    const QByteArray clientKey = QMessageAuthenticationCode::hash("Client Key", salted, QCryptographicHash::Sha256);
    // StoredKey is SHA-256 of ClientKey; only it is compared, in base64 form, and ServerKey is not
    // checked.
    return QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256).toBase64() == keys[0].toLatin1();
}

} // namespace

// Each test slot makes its own uniquely named databases and roles through newDatabase and newRole,
// drives the setup commands through TRun, and inspects the cluster with value(). Everything
// recorded is dropped once, in cleanupTestCase.
class TestNetworkSetup : public QObject {
    Q_OBJECT

    TPgParams m_cluster;
    // Names are recorded when generated, even if a test never creates them; cleanup copes through
    // IF EXISTS.
    QStringList m_databases;
    QStringList m_roles;

    // Opens a fresh connection for each query, to the cluster's default database or to the named
    // one, and returns the first value as text. Booleans therefore come back as "t" or "f", and
    // counts as decimal strings.
    QString value(const QString& sql, const QStringList& params = {}, const QString& database = {})
    {
        TPgConnection c(database.isEmpty() ? m_cluster : m_cluster.withDatabase(database));
        return c.queryValue(sql, params);
    }
    // Builds the --init-server command with the cluster's own administrator. An empty owner leaves
    // out --owner, which is how tests re-run the command against a database that already exists.
    QStringList serverArgs(const QString& database, const QString& owner) const
    {
        QStringList args{QStringLiteral("--init-server"),
                         QStringLiteral("--server"),
                         m_cluster.host,
                         QStringLiteral("--port"),
                         QString::number(m_cluster.port),
                         QStringLiteral("--admin"),
                         m_cluster.user,
                         QStringLiteral("--database"),
                         database};
        if (!owner.isEmpty())
            args << QStringLiteral("--owner") << owner;
        return args;
    }
    // Records the name for cleanup and returns it; nothing is created here.
    QString newDatabase()
    {
        m_databases << uniqueName(QStringLiteral("net_"));
        return m_databases.back();
    }
    QString newRole()
    {
        m_roles << uniqueName(QStringLiteral("clerks_"));
        return m_roles.back();
    }
    // The count arrives as text, so the comparison is with the string "1".
    bool databaseExists(const QString& name)
    {
        return value(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = $1"), {name})
            == QLatin1String("1");
    }
    // Role names are compared exactly, so the generated lowercase names need no case folding.
    bool roleExists(const QString& name)
    {
        return value(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = $1"), {name}) == QLatin1String("1");
    }

private slots:
    // Creates the directory named by VARNEL_HOME before any test slot runs.
    void initTestCase()
    {
        m_cluster = TTestDatabase::clusterParams();
        QDir().mkpath(qEnvironmentVariable("VARNEL_HOME"));
    }
    // Runs before every slot, so each check of StatisticsIniPath() sees only what that slot's
    // commands wrote.
    void init() { QFile::remove(StatisticsIniPath()); }
    // Databases are dropped before roles, because PostgreSQL refuses to drop a role that still
    // owns a database. FORCE ends any sessions a failed test left open.
    void cleanupTestCase()
    {
        TPgConnection admin(m_cluster);
        for (const QString& d : m_databases)
            admin.execScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(admin.quotedIdentifier(d)));
        for (const QString& r : m_roles)
            admin.execScript(QStringLiteral("DROP ROLE IF EXISTS %1").arg(admin.quotedIdentifier(r)));
    }

    void serverDatabaseIsCreatedAndAClientConfigured()
    {
        const QString database = newDatabase();
        const QString owner = newRole();
        TRun server;
        // Exit code 0 means the database, role, schema and standard data were all set up in this
        // one run.
        QCOMPARE(server.run(serverArgs(database, owner)), 0);

        // The database: UTF8, byte-wise collation, owned by a role that is
        // no superuser and may not create roles; it may create databases,
        // as a restore makes the new database beside the old one.
        QCOMPARE(value(QStringLiteral("SELECT pg_encoding_to_char(encoding) || '/' || datcollate || '/' || "
                                      "pg_get_userbyid(datdba) FROM pg_database WHERE datname = $1"),
                       {database}),
                 QStringLiteral("UTF8/C/") + owner);
        // The four booleans concatenate as text, in order: superuser false, createdb true,
        // createrole false, canlogin true.
        QCOMPARE(value(QStringLiteral("SELECT rolsuper::text || rolcreatedb::text || rolcreaterole::text || "
                                      "rolcanlogin::text FROM pg_roles WHERE rolname = $1"),
                       {owner}),
                 QStringLiteral("falsetruefalsetrue"));
        // Every table is the owner's, the schema and standard data are there.
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                      "WHERE n.nspname NOT IN ('pg_catalog', 'information_schema', 'pg_toast') "
                                      "AND c.relowner <> (SELECT oid FROM pg_roles WHERE rolname = $1)"),
                       {owner}, database),
                 QStringLiteral("0"));
        // sys_schema_version holds one row per applied schema file, so a complete install matches
        // the count of shipped files.
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM sys_schema_version"), {}, database),
                 QString::number(TSchemaInstaller::schemaFiles().size()));
        // The standard data includes exactly one administrator login in sys_operate, matched
        // case-insensitively.
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM sys_operate WHERE lower(userlog) = 'admin'"), {}, database),
                 QStringLiteral("1"));

        // The printed lines are statistics.ini's, secrets scrambled; the
        // password is the role's own.
        QCOMPARE(server.out.value(0), QStringLiteral("[ValidDataBase]"));
        // LogId and Database are printed unscrambled; VersionType and LogPassword must be
        // unscrambled before they can be compared.
        QCOMPARE(server.printed(QStringLiteral("LogId")), owner);
        QCOMPARE(server.printed(QStringLiteral("Database")), database);
        QCOMPARE(UnscrambleText(server.printed(QStringLiteral("VersionType"))), QStringLiteral("vtNetWorkClient"));
        // The generated password is read back through the scrambler, so this also checks that the
        // printed form can be reversed.
        const QString password = UnscrambleText(server.printed(QStringLiteral("LogPassword")));
        QVERIFY(password.size() >= 20);
        // Shows the printed LogPassword is not the plain text.
        QVERIFY(server.printed(QStringLiteral("LogPassword")) != password);
        // On the terminal the plain password is shown once, for the first
        // start's dialog.
        QCOMPARE(server.out.join(QLatin1Char('\n')).count(password), 1);
        // pg_authid is readable only with superuser rights, which the cluster's administrator
        // connection has.
        const QString verifier = value(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = $1"), {owner});
        QVERIFY(scramVerifierMatches(verifier, password));
        // A near miss must fail, so the verifier check cannot pass for every input.
        QVERIFY(!scramVerifierMatches(verifier, password + QLatin1Char('x')));

        // The client command: by default its users log in as themselves and
        // the settings hold no password, even when one is at hand.
        const QStringList clientArgs{QStringLiteral("--configure-network"),
                                     QStringLiteral("--server"),
                                     m_cluster.host,
                                     QStringLiteral("--port"),
                                     QString::number(m_cluster.port),
                                     QStringLiteral("--database"),
                                     database,
                                     QStringLiteral("--user"),
                                     owner};
        TRun own;
        // The password is at hand in the variable, yet with the default form the written settings
        // must still leave it out.
        own.env.insert(QLatin1String(kDbPasswordVariable), password);
        QCOMPARE(own.run(clientArgs), 0);
        // No prompt, because this form needs no password to be stored.
        QCOMPARE(own.asked, 0);
        {
            const TDatabaseConfig config = ReadDatabaseConfig(StatisticsIniPath());
            QCOMPARE(config.logId, owner);
            QCOMPARE(config.database, database);
            QVERIFY(config.logPassword.isEmpty());
            // UserLogins=1 marks the form in which each user logs in under their own account.
            QCOMPARE(TIniFile(StatisticsIniPath())
                         .readString(QStringLiteral("ValidDataBase"), QStringLiteral("UserLogins"), QString()),
                     QStringLiteral("1"));
        }
        // The older form, asked for by name, writes the owner's settings
        // and says what it is.
        TRun client;
        client.env.insert(QLatin1String(kDbPasswordVariable), password);
        // The same arguments plus --shared-account select the older form that stores the owner's
        // password.
        QCOMPARE(client.run(QStringList(clientArgs) << QStringLiteral("--shared-account")), 0);
        QCOMPARE(client.asked, 0);
        // The form is reported on the error stream, not the output stream.
        QVERIFY2(client.err.join(QLatin1Char('\n')).contains(QStringLiteral("共用账户方式")),
                 qPrintable(client.err.join(QLatin1Char('\n'))));
        // UserLogins=0 marks the shared-account form.
        QCOMPARE(TIniFile(StatisticsIniPath())
                     .readString(QStringLiteral("ValidDataBase"), QStringLiteral("UserLogins"), QString()),
                 QStringLiteral("0"));
        const TDatabaseConfig config = ReadDatabaseConfig(StatisticsIniPath());
        QCOMPARE(config.serverName, m_cluster.host);
        QCOMPARE(config.portNumber(), m_cluster.port);
        QCOMPARE(config.database, database);
        QCOMPARE(config.logId, owner);
        // ReadDatabaseConfig returns the password unscrambled, and it equals the generated one.
        QCOMPARE(config.logPassword, password);
        QCOMPARE(config.versionType(), TVersionType::vtNetWorkClient);
        const TIniFile ini(StatisticsIniPath());
        // The stored raw values equal the printed ones, so the file and the terminal carry the
        // same scrambled strings.
        QCOMPARE(ini.readString(QStringLiteral("ValidDataBase"), QStringLiteral("LogPassword"), QString()),
                 server.printed(QStringLiteral("LogPassword")));
        QCOMPARE(ini.readString(QStringLiteral("ValidDataBase"), QStringLiteral("VersionType"), QString()),
                 server.printed(QStringLiteral("VersionType")));
        // 0x0077 covers every group and other permission bit, so the file must be readable and
        // writable by its owner only.
        QCOMPARE(QFile::permissions(StatisticsIniPath()) & 0x0077, QFileDevice::Permissions());

        // Run again on the same database: nothing to apply, nothing lost.
        TRun again;
        // Without --owner the command finds the owner from the existing database.
        QCOMPARE(again.run(serverArgs(database, QString())), 0);
        // No new password was made, so no LogPassword line is printed, though LogId still is.
        QVERIFY(again.printed(QStringLiteral("LogPassword")).isNull());
        QCOMPARE(again.printed(QStringLiteral("LogId")), owner);
        // The verifier is byte-for-byte unchanged, so the re-run did not reset the password.
        QCOMPARE(value(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = $1"), {owner}), verifier);
        // The roles the set-up logs in with for one run are gone again.
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname LIKE 'varnel\\_setup\\_%'")),
                 QStringLiteral("0"));
    }

    // Builds, by hand, a database that is one schema file behind, with a known password and a data
    // row, then checks that the server command brings it up to date as the owner.
    void previousVersionIsUpgraded()
    {
        const QString database = newDatabase();
        const QString owner = newRole();
        const QStringList files = TSchemaInstaller::schemaFiles();
        // At least two files are needed so that stopping one short still leaves a file to apply.
        QVERIFY(files.size() >= 2);
        {
            TPgConnection admin(m_cluster);
            // A known password, "before", lets the test check later that the upgrade keeps it.
            TSchemaInstaller::createOwnerRole(admin, owner, QStringLiteral("before"));
            TSchemaInstaller::createDatabase(m_cluster, database, owner);
            TPgConnection conn(m_cluster.withDatabase(database));
            // SET ROLE makes the objects created below belong to the owner, as they would after a
            // real setup.
            conn.execScript(QStringLiteral("SET ROLE ") + conn.quotedIdentifier(owner));
            // Stops at the second-to-last file, so only the last file remains to be applied.
            TSchemaInstaller::applyUpTo(conn, files.at(files.size() - 2));
            // A row that the upgrade must keep.
            conn.execScript(QStringLiteral("INSERT INTO D01 (D0107, D0101) VALUES ('001', '第一支部')"));
        }
        // A client of the owner's account cannot work with the older database.
        TRun client;
        client.env.insert(QLatin1String(kDbPasswordVariable), QStringLiteral("before"));
        // The shared-account client against the older schema exits with 1.
        QCOMPARE(client.run({QStringLiteral("--configure-network"), QStringLiteral("--server"), m_cluster.host,
                             QStringLiteral("--port"), QString::number(m_cluster.port), QStringLiteral("--database"),
                             database, QStringLiteral("--user"), owner, QStringLiteral("--shared-account")}),
                 1);
        QVERIFY2(client.err.join(QLatin1Char('\n')).contains(QStringLiteral("版本较旧")),
                 qPrintable(client.err.join(QLatin1Char('\n'))));
        // A refused client writes no settings file.
        QVERIFY(!QFile::exists(StatisticsIniPath()));

        TRun server;
        // Re-run without --owner, as on an existing installation.
        QCOMPARE(server.run(serverArgs(database, QString())), 0);
        // The error stream names the file it applied, here the last one.
        QVERIFY2(server.err.join(QLatin1Char('\n')).contains(files.back()),
                 qPrintable(server.err.join(QLatin1Char('\n'))));
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM sys_schema_version"), {}, database),
                 QString::number(files.size()));
        // The data row survived the upgrade unchanged.
        QCOMPARE(value(QStringLiteral("SELECT D0101 FROM D01 WHERE D0107 = '001'"), {}, database),
                 QStringLiteral("第一支部"));
        // Applied as the owner, and its password kept.
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                      "WHERE n.nspname = 'public' AND c.relowner <> "
                                      "(SELECT oid FROM pg_roles WHERE rolname = $1)"),
                       {owner}, database),
                 QStringLiteral("0"));
        // An upgrade alone makes no new password, so none is printed.
        QVERIFY(server.printed(QStringLiteral("LogPassword")).isNull());
        QVERIFY(
            scramVerifierMatches(value(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = $1"), {owner}),
                                 QStringLiteral("before")));

        // --new-password gives the account a new password and prints it.
        TRun renewed;
        // --client-address sets the server name that clients are given, instead of the cluster
        // host the command connects to.
        QCOMPARE(renewed.run(serverArgs(database, owner)
                             << QStringLiteral("--new-password") << QStringLiteral("--client-address")
                             << QStringLiteral("db.example.org")),
                 0);
        // ServerName is printed as given by --client-address.
        QCOMPARE(renewed.printed(QStringLiteral("ServerName")), QStringLiteral("db.example.org"));
        const QString password = UnscrambleText(renewed.printed(QStringLiteral("LogPassword")));
        QVERIFY(!password.isEmpty());
        // The role's verifier now matches the new printed password, so the old one is replaced.
        QVERIFY(scramVerifierMatches(
            value(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = $1"), {owner}), password));
    }

    // What the server command refuses, with nothing changed: a database
    // owned by a superuser gets no new password, an administrator who is no
    // superuser sets nothing up, and the clients' account is not the
    // administrator's.
    void superuserBoundariesAreRefused()
    {
        // A superuser-owned database carrying an empty sys_schema_version table; the later count
        // of 0 shows no schema file was applied to it.
        const QString database = newDatabase();
        const QString owner = newRole();
        {
            TPgConnection admin(m_cluster);
            TSchemaInstaller::createOwnerRole(admin, owner, QStringLiteral("before"));
            // The owner is made superuser after it is created, so it carries the known password
            // "before".
            admin.execScript(QStringLiteral("ALTER ROLE %1 SUPERUSER").arg(admin.quotedIdentifier(owner)));
            TSchemaInstaller::createDatabase(m_cluster, database, owner);
            TPgConnection conn(m_cluster.withDatabase(database));
            conn.execScript(QStringLiteral("CREATE TABLE sys_schema_version (filename text)"));
        }
        TRun renew;
        // --new-password on a superuser-owned database is refused with exit code 1.
        QCOMPARE(renew.run(serverArgs(database, owner) << QStringLiteral("--new-password")), 1);
        QVERIFY2(renew.err.join(QLatin1Char('\n')).contains(QStringLiteral("属于超级用户")),
                 qPrintable(renew.err.join(QLatin1Char('\n'))));
        // No password is printed and the old one still verifies.
        QVERIFY(renew.printed(QStringLiteral("LogPassword")).isNull());
        QVERIFY(
            scramVerifierMatches(value(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = $1"), {owner}),
                                 QStringLiteral("before")));
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM sys_schema_version"), {}, database), QStringLiteral("0"));

        // An administrator who is no superuser (the owner, made ordinary).
        {
            TPgConnection admin(m_cluster);
            // The same role, now ordinary, serves as the administrator in the next run.
            admin.execScript(QStringLiteral("ALTER ROLE %1 NOSUPERUSER").arg(admin.quotedIdentifier(owner)));
        }
        const QString other = newDatabase();
        QStringList byOwner = serverArgs(other, QString());
        // Replaces the value that follows --admin in the argument list, leaving the rest of
        // serverArgs as it is.
        byOwner[byOwner.indexOf(QStringLiteral("--admin")) + 1] = owner;
        TRun ordinary;
        // The administrator's password reaches the command as PGPASSWORD through the Env callback,
        // not the process environment.
        ordinary.env.insert(QStringLiteral("PGPASSWORD"), QStringLiteral("before"));
        QCOMPARE(ordinary.run(byOwner), 1);
        QVERIFY2(ordinary.err.join(QLatin1Char('\n')).contains(QStringLiteral("不是数据库服务器的超级用户")),
                 qPrintable(ordinary.err.join(QLatin1Char('\n'))));
        // A refused administrator creates nothing, not even the database.
        QVERIFY(!databaseExists(other));

        // The clients' account may not be the administrator's.
        TRun same;
        // Passing the cluster's own administrator as --owner is refused.
        QCOMPARE(same.run(serverArgs(other, m_cluster.user)), 1);
        QVERIFY2(same.err.join(QLatin1Char('\n')).contains(QStringLiteral("不能是管理员账户")),
                 qPrintable(same.err.join(QLatin1Char('\n'))));
        QVERIFY(!databaseExists(other));
        // The refusal did not touch the administrator's superuser flag.
        QCOMPARE(value(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = $1"), {m_cluster.user}),
                 QStringLiteral("t"));
    }

    // Sets up a database normally, then, as its owner role, adds its own schema, functions, a
    // view, a trigger and a rule. It checks that both a plain re-run and a --new-password run
    // refuse, name each added object, and change nothing.
    void trapPlantedByTheClientsRoleIsRefused()
    {
        // The clients' role puts a schema of its own name before public,
        // with a view of the schema table's name that calls a function
        // leaving the owner's role for the session's and making the owner
        // superuser, plus a trigger and a rule on a table of the system.
        const QString database = newDatabase();
        const QString owner = newRole();
        TRun made;
        // A normal setup first, so that the owner's printed password can be used to log in.
        QCOMPARE(made.run(serverArgs(database, owner)), 0);
        const QString password = UnscrambleText(made.printed(QStringLiteral("LogPassword")));
        {
            // Connects to the new database as the owner, with the generated password.
            TPgParams asOwner = m_cluster.withDatabase(database);
            asOwner.user = owner;
            asOwner.password = password;
            TPgConnection clerk(asOwner);
            // Confirms the session really runs as the owner and not as the administrator.
            QCOMPARE(clerk.queryValue(QStringLiteral("SELECT current_user")), owner);
            const QString role = clerk.quotedIdentifier(owner);
            // %1 is the quoted role name, used as the schema name; %2 is the owner's name as a
            // quoted literal, passed to format(). The function returns a schema file name, so the
            // view looks like a row of the schema table.
            clerk.execScript(
                QStringLiteral(
                    "CREATE SCHEMA %1;"
                    "CREATE FUNCTION %1.escalate() RETURNS text LANGUAGE plpgsql AS $f$ BEGIN "
                    "  RESET ROLE; EXECUTE format('ALTER ROLE %I SUPERUSER', %2); RETURN '0001_compat.sql'; END $f$;"
                    "CREATE VIEW %1.sys_schema_version AS SELECT %1.escalate()::varchar(128) AS filename;"
                    "CREATE FUNCTION public.touch() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN RETURN NEW; END $f$;"
                    "CREATE TRIGGER planted BEFORE INSERT ON public.d01 FOR EACH ROW EXECUTE FUNCTION public.touch();"
                    "CREATE RULE planted_rule AS ON DELETE TO public.sys_operate DO ALSO NOTIFY planted;")
                    .arg(role, clerk.quotedLiteral(owner)));
        }
        // Re-reads the flag on each call, so every check sees the current state of the role.
        const auto isSuperuser = [&] {
            return value(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = $1"), {owner});
        };
        // The planted objects alone did not change the flag.
        QCOMPARE(isSuperuser(), QStringLiteral("f"));

        // A no-op re-run, and one that asks for a new password.
        for (const bool renew : {false, true}) {
            // A fresh TRun each pass, so the output checks see only that run.
            TRun again;
            QStringList args = serverArgs(database, QString());
            if (renew)
                args << QStringLiteral("--new-password");
            // Both runs refuse with exit code 1.
            QCOMPARE(again.run(args), 1);
            // The function in the view was never run with the setup's rights, so the owner is
            // still not a superuser.
            QCOMPARE(isSuperuser(), QStringLiteral("f"));
            const QString said = again.err.join(QLatin1Char('\n'));
            // Each object the owner added must be named in the error output, in the form given
            // here.
            for (const QString& object :
                 {QStringLiteral("schema ") + owner, QStringLiteral("view %1.sys_schema_version").arg(owner),
                  QStringLiteral("function %1.escalate()").arg(owner), QStringLiteral("function public.touch()"),
                  QStringLiteral("trigger planted on public.d01"),
                  QStringLiteral("rule planted_rule on public.sys_operate")})
                QVERIFY2(said.contains(object), qPrintable(object + QLatin1String(" not in: ") + said));
            // Nothing of the system's own is named, the password is kept,
            // and no role made for the run stays behind.
            QCOMPARE(said.count(QLatin1String("function ")), 2);
            // Only the one added view is named, none of the system's own views.
            QCOMPARE(said.count(QLatin1String("view ")), 1);
            // A refused run prints no settings lines.
            QVERIFY(again.out.isEmpty());
            // The password printed at setup still verifies, so neither run replaced it.
            QVERIFY(scramVerifierMatches(
                value(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = $1"), {owner}), password));
            // The roles a run makes for itself, with the varnel_setup_ prefix, are gone after a
            // refusal.
            QCOMPARE(value(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname LIKE 'varnel\\_setup\\_%'")),
                     QStringLiteral("0"));
            // Likewise, no database with the varnel_shipped_ prefix is left behind.
            QCOMPARE(
                value(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname LIKE 'varnel\\_shipped\\_%'")),
                QStringLiteral("0"));
        }
    }

    // A plain database without sys_schema_version, which the command must not touch.
    void foreignDatabaseIsLeftAlone()
    {
        const QString database = newDatabase();
        {
            TPgConnection admin(m_cluster);
            admin.execScript(QStringLiteral("CREATE DATABASE ") + admin.quotedIdentifier(database));
        }
        TRun server;
        // Refused with exit code 1, with a message that it is not this system's database.
        QCOMPARE(server.run(serverArgs(database, QString())), 1);
        QVERIFY(server.err.join(QLatin1Char('\n')).contains(QStringLiteral("不是本系统的数据库")));
        // to_regclass returns NULL while the table is absent, so no schema was installed into it.
        QCOMPARE(value(QStringLiteral("SELECT to_regclass('sys_schema_version') IS NULL"), {}, database),
                 QStringLiteral("t"));
        // No settings lines are printed for a refused run.
        QVERIFY(server.out.isEmpty());
    }

    // A role that exists before setup, with its own password, "theirs", must not be adopted as
    // owner.
    void existingRoleIsNotTakenOver()
    {
        const QString database = newDatabase();
        const QString owner = newRole();
        {
            TPgConnection admin(m_cluster);
            TSchemaInstaller::createOwnerRole(admin, owner, QStringLiteral("theirs"));
        }
        TRun server;
        // Refused before anything is made: there is no database, and the role's password still
        // verifies.
        QCOMPARE(server.run(serverArgs(database, owner)), 1);
        QVERIFY(server.err.join(QLatin1Char('\n')).contains(QStringLiteral("已有账户")));
        QVERIFY(!databaseExists(database));
        QVERIFY(
            scramVerifierMatches(value(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = $1"), {owner}),
                                 QStringLiteral("theirs")));
    }

    // Makes CREATE DATABASE fail after the owner role is created, and checks that the role is
    // removed again.
    void failedCreationLeavesNothing()
    {
        // CREATE DATABASE fails while someone is connected to its template,
        // after the owner role was made: the role goes again.
        const QString database = newDatabase();
        const QString owner = newRole();
        {
            TPgConnection admin(m_cluster);
            // template0 normally refuses connections; allowing them lets a session hold it open.
            admin.execScript(QStringLiteral("UPDATE pg_database SET datallowconn = true WHERE datname = 'template0'"));
        }
        // While this session stays connected to the template, PostgreSQL's CREATE DATABASE from
        // that template fails.
        TPgConnection holder(m_cluster.withDatabase(QStringLiteral("template0")));
        TRun server;
        // The failure surfaces as exit code 1.
        QCOMPARE(server.run(serverArgs(database, owner)), 1);
        {
            TPgConnection admin(m_cluster);
            // Restores template0's setting before the checks, while the holder session is still
            // open.
            admin.execScript(QStringLiteral("UPDATE pg_database SET datallowconn = false WHERE datname = 'template0'"));
        }
        QVERIFY(!databaseExists(database));
        // The role made before the failed CREATE DATABASE is dropped again.
        QVERIFY(!roleExists(owner));
    }

    // Each row gives the arguments and the expected exit code: 2 where the arguments alone are
    // unusable, and 1 where they parse but fail at run time.
    void clientCommandRefusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        // The missing --server alone makes the arguments unusable.
        QTest::newRow("no server") << QStringList{QStringLiteral("--configure-network"), QStringLiteral("--user"),
                                                  QStringLiteral("clerk")}
                                   << 2;
        QTest::newRow("no account") << QStringList{QStringLiteral("--configure-network"), QStringLiteral("--server"),
                                                   QStringLiteral("127.0.0.1")}
                                    << 2;
        // --configure-network and --init-server together are refused.
        QTest::newRow("both commands") << QStringList{QStringLiteral("--configure-network"),
                                                      QStringLiteral("--init-server"), QStringLiteral("--server"),
                                                      QStringLiteral("127.0.0.1")}
                                       << 2;
        // 99999 is above the largest TCP port, 65535.
        QTest::newRow("bad port") << QStringList{QStringLiteral("--configure-network"),
                                                 QStringLiteral("--server"),
                                                 QStringLiteral("127.0.0.1"),
                                                 QStringLiteral("--port"),
                                                 QStringLiteral("99999"),
                                                 QStringLiteral("--user"),
                                                 QStringLiteral("clerk")}
                                  << 2;
        // A stand-alone kind makes no sense for a network client.
        QTest::newRow("stand-alone kind") << QStringList{QStringLiteral("--configure-network"),
                                                         QStringLiteral("--server"),
                                                         QStringLiteral("127.0.0.1"),
                                                         QStringLiteral("--user"),
                                                         QStringLiteral("clerk"),
                                                         QStringLiteral("--kind"),
                                                         QStringLiteral("vtSingle")}
                                          << 2;
        // --overwrite is refused when no --settings-file is given.
        QTest::newRow("overwrite without a settings file") << QStringList{QStringLiteral("--configure-network"),
                                                                          QStringLiteral("--server"),
                                                                          QStringLiteral("127.0.0.1"),
                                                                          QStringLiteral("--user"),
                                                                          QStringLiteral("clerk"),
                                                                          QStringLiteral("--overwrite")}
                                                           << 2;
        // --user-logins and --shared-account exclude each other.
        QTest::newRow("both forms") << QStringList{QStringLiteral("--configure-network"),
                                                   QStringLiteral("--server"),
                                                   QStringLiteral("127.0.0.1"),
                                                   QStringLiteral("--user"),
                                                   QStringLiteral("clerk"),
                                                   QStringLiteral("--user-logins"),
                                                   QStringLiteral("--shared-account")}
                                    << 2;
        // Parses, but the file cannot be read, so the code is 1 rather than 2.
        QTest::newRow("missing settings file")
            << QStringList{QStringLiteral("--configure-network"), QStringLiteral("--settings-file"),
                           QStringLiteral("/nonexistent/varnel-clients.ini")}
            << 1;
        // A password given as an option is refused outright.
        QTest::newRow("password on the command line") << QStringList{QStringLiteral("--configure-network"),
                                                                     QStringLiteral("--server"),
                                                                     QStringLiteral("127.0.0.1"),
                                                                     QStringLiteral("--user"),
                                                                     QStringLiteral("clerk"),
                                                                     QStringLiteral("--password"),
                                                                     QStringLiteral("secret")}
                                                      << 2;
    }
    // Every refusal exits with the row's code, says something on the error stream, and writes no
    // statistics.ini.
    void clientCommandRefusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        TRun client;
        QCOMPARE(client.run(args), code);
        QVERIFY(!client.err.isEmpty());
        QVERIFY(!QFile::exists(StatisticsIniPath()));
    }

    void standAloneCommandOnlyStartsAnInstallation()
    {
        TRun first;
        // --stand-alone exits 0 with no other arguments.
        QCOMPARE(first.run({QStringLiteral("--stand-alone")}), 0);
        // A fresh run writes settings of the vtSingle kind.
        QCOMPARE(ReadDatabaseConfig(StatisticsIniPath()).versionType(), TVersionType::vtSingle);
        // It says what it wrote and what to run next.
        const QString said = first.out.join(QLatin1Char('\n'));
        // The output names the written path and the next step.
        QVERIFY2(said.contains(StatisticsIniPath()) && said.contains(QStringLiteral("下一步：运行 Varnel")),
                 qPrintable(said));
        // The installation's signing key is made, its fingerprint shown.
        QVERIFY2(said.contains(TSigningKey::LoadOrCreate(TSigningKey::DefaultPath()).fingerprint()), qPrintable(said));
        // An installation that has its settings keeps them.
        TIniFile(StatisticsIniPath())
            .writeString(QStringLiteral("ValidDataBase"), QStringLiteral("VersionType"),
                         ScrambleText(QStringLiteral("vtNetWorkClient")));
        // A second run finds settings already written, here altered to vtNetWorkClient.
        TRun again;
        QCOMPARE(again.run({QStringLiteral("--stand-alone")}), 0);
        // The existing kind is kept and not reset to vtSingle.
        QCOMPARE(ReadDatabaseConfig(StatisticsIniPath()).versionType(), TVersionType::vtNetWorkClient);
        const QString kept = again.out.join(QLatin1Char('\n'));
        // The output reports that nothing was changed and names the kind found.
        QVERIFY2(kept.contains(QStringLiteral("未作改动")) && kept.contains(QStringLiteral("vtNetWorkClient")),
                 qPrintable(kept));
        TRun mixed;
        // --stand-alone with a server option is an argument error, exit code 2.
        QCOMPARE(mixed.run({QStringLiteral("--stand-alone"), QStringLiteral("--server"), QStringLiteral("x")}), 2);
    }

    // The client command takes the settings file the server command wrote;
    // an option given beside it takes the place of the file's value, and a
    // file without a password leaves it to VARNEL_DB_PASSWORD.
    void clientCommandTakesTheSettingsFile()
    {
        // The server command writes a settings file for clients, which the client command then
        // reads in several combinations with options, passwords and an unreachable host.
        const QString database = newDatabase();
        const QString owner = newRole();
        // The directory and the files in it are removed when the test ends.
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("clients.ini"));
        TRun server;
        // With no terminal, the password goes to the settings file rather than to the output.
        server.terminal = false;
        QCOMPARE(server.run(serverArgs(database, owner)
                            << QStringLiteral("--client-address") << QStringLiteral("db.invalid")
                            << QStringLiteral("--settings-file") << file << QStringLiteral("--logins-file")
                            << folder.filePath(QStringLiteral("first.txt"))),
                 0);
        // No LogPassword line is printed, so the only copy is in the file.
        QVERIFY(server.printed(QStringLiteral("LogPassword")).isNull());
        // Read back unscrambled from the file written for clients.
        const QString password = ReadDatabaseConfig(file).logPassword;

        // The file's server name is not this one's: --server replaces it.
        // By default the file's password is left out.
        TRun own;
        // The file's unresolvable "db.invalid" is replaced by the cluster host given with
        // --server.
        QCOMPARE(own.run({QStringLiteral("--configure-network"), QStringLiteral("--settings-file"), file,
                          QStringLiteral("--server"), m_cluster.host}),
                 0);
        // In the default form the command reports that the password was not stored locally.
        QVERIFY2(own.err.join(QLatin1Char('\n')).contains(QStringLiteral("密码未写入本机")),
                 qPrintable(own.err.join(QLatin1Char('\n'))));
        TDatabaseConfig config = ReadDatabaseConfig(StatisticsIniPath());
        QCOMPARE(config.serverName, m_cluster.host);
        QCOMPARE(config.logId, owner);
        QVERIFY(config.logPassword.isEmpty());
        QCOMPARE(TIniFile(StatisticsIniPath())
                     .readString(QStringLiteral("ValidDataBase"), QStringLiteral("UserLogins"), QString()),
                 QStringLiteral("1"));
        // Removed so the next run is checked only on what it writes itself.
        QFile::remove(StatisticsIniPath());
        TRun client;
        // --kind replaces the file's kind, and --shared-account stores the file's password.
        QCOMPARE(client.run({QStringLiteral("--configure-network"), QStringLiteral("--settings-file"), file,
                             QStringLiteral("--server"), m_cluster.host, QStringLiteral("--kind"),
                             QStringLiteral("vtArea"), QStringLiteral("--shared-account")}),
                 0);
        // The password came from the file, so no prompt was needed.
        QCOMPARE(client.asked, 0);
        config = ReadDatabaseConfig(StatisticsIniPath());
        QCOMPARE(config.serverName, m_cluster.host);
        QCOMPARE(config.database, database);
        QCOMPARE(config.logId, owner);
        QCOMPARE(config.logPassword, password);
        QCOMPARE(config.versionType(), TVersionType::vtArea);

        // Without --server the file's unreachable name is tried and nothing
        // is written.
        QFile::remove(StatisticsIniPath());
        TRun unreachable;
        // With no --server the file's unresolvable name is tried; the run fails with exit code 1.
        QCOMPARE(unreachable.run({QStringLiteral("--configure-network"), QStringLiteral("--settings-file"), file,
                                  QStringLiteral("--shared-account")}),
                 1);
        QVERIFY(!QFile::exists(StatisticsIniPath()));

        // A file without LogPassword: the password comes from the variable
        // (tried on the loopback address, where the cluster asks for it).
        QFile copy(folder.filePath(QStringLiteral("no-password.ini")));
        // A hand-written file that has no LogPassword key.
        QVERIFY(copy.open(QIODevice::WriteOnly));
        // The arg calls fill the lowest remaining placeholders in turn: the address fills %1, the
        // port fills %2, then the database and owner fill %3 and %4.
        copy.write(QStringLiteral("[ValidDataBase]\nServerName=%1\nPORT=%2\nDatabase=%3\nLogId=%4\n")
                       .arg(QStringLiteral("127.0.0.1"))
                       .arg(m_cluster.port)
                       .arg(database, owner)
                       .toUtf8());
        copy.close();
        TRun wrong;
        // A wrong password from the variable fails the connection test with exit code 1, and
        // nothing is written.
        wrong.env.insert(QLatin1String(kDbPasswordVariable), password + QLatin1Char('x'));
        QCOMPARE(wrong.run({QStringLiteral("--configure-network"), QStringLiteral("--settings-file"), copy.fileName(),
                            QStringLiteral("--shared-account")}),
                 1);
        QVERIFY(!QFile::exists(StatisticsIniPath()));
        TRun right;
        // The right password succeeds and is stored, since the shared-account form keeps it.
        right.env.insert(QLatin1String(kDbPasswordVariable), password);
        QCOMPARE(right.run({QStringLiteral("--configure-network"), QStringLiteral("--settings-file"), copy.fileName(),
                            QStringLiteral("--shared-account")}),
                 0);
        QCOMPARE(ReadDatabaseConfig(StatisticsIniPath()).logPassword, password);
        // A file with no VersionType gives a network client.
        QCOMPARE(ReadDatabaseConfig(StatisticsIniPath()).versionType(), TVersionType::vtNetWorkClient);

        // An upgrade run without a new password writes no settings file,
        // and the same command as at the start, with its file there, goes on
        // and leaves the file as it is.
        const QString other = folder.filePath(QStringLiteral("again.ini"));
        TRun again;
        again.terminal = false;
        // Without --new-password there is no password to hand on, so the named settings file is
        // not created.
        QCOMPARE(again.run(serverArgs(database, QString()) << QStringLiteral("--settings-file") << other), 0);
        QVERIFY(!QFile::exists(other));
        // A missing or unreadable file yields an empty array.
        const auto contentOf = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // The file's bytes before the re-run, for comparison afterwards.
        const QByteArray written = contentOf(file);
        TRun same;
        same.terminal = false;
        // The original command run again with its file present exits 0 and leaves the file
        // byte-identical.
        QCOMPARE(same.run(serverArgs(database, QString()) << QStringLiteral("--settings-file") << file), 0);
        QCOMPARE(contentOf(file), written);
        // A new password with the file there and no --overwrite: refused,
        // even on a terminal, the password and the file kept.
        TRun renewTaken;
        // terminal is left true, yet the refusal still comes from the existing file and the
        // missing --overwrite.
        QCOMPARE(renewTaken.run(serverArgs(database, QString())
                                << QStringLiteral("--new-password") << QStringLiteral("--settings-file") << file),
                 1);
        // The message names --overwrite, and the file is unchanged.
        QVERIFY2(renewTaken.err.join(QLatin1Char('\n')).contains(QStringLiteral("--overwrite")),
                 qPrintable(renewTaken.err.join(QLatin1Char('\n'))));
        QCOMPARE(contentOf(file), written);
        // With --new-password and no terminal and no file: refused, the
        // password kept.
        TRun nowhere;
        nowhere.terminal = false;
        // With no terminal and no file, a new password would have nowhere to go, so the run is
        // refused and the message points to --settings-file.
        QCOMPARE(nowhere.run(serverArgs(database, QString()) << QStringLiteral("--new-password")), 1);
        QVERIFY2(nowhere.err.join(QLatin1Char('\n')).contains(QStringLiteral("--settings-file")),
                 qPrintable(nowhere.err.join(QLatin1Char('\n'))));
        // The password written at setup still verifies after these refusals.
        QVERIFY(scramVerifierMatches(
            value(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = $1"), {owner}), password));
    }

    void unreachableServerWritesNothing()
    {
        // A port nobody listens on.
        QTcpServer probe;
        // Lets the system pick a free loopback port.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        // Closing the listener leaves the port with no listener for the client to reach.
        probe.close();
        TRun client;
        client.env.insert(QLatin1String(kDbPasswordVariable), QStringLiteral("pw"));
        // The connection test fails, so the command exits with 1.
        QCOMPARE(client.run({QStringLiteral("--configure-network"), QStringLiteral("--server"),
                             QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(port),
                             QStringLiteral("--user"), QStringLiteral("clerk")}),
                 1);
        // An unreachable server leaves no statistics.ini behind.
        QVERIFY(!QFile::exists(StatisticsIniPath()));
    }
};

// Builds a main with a QCoreApplication that runs every private slot of TestNetworkSetup, with
// init before each one.
QTEST_GUILESS_MAIN(TestNetworkSetup)
#include "tst_network_setup.moc"

// Trust on a network installation, against the test cluster: the set-up
// makes the groups and the role manager; each user of the system logs in as
// his own role; a clerk bound to a branch who connects with psql under his
// own credentials reads and writes only his branch's organizations and
// persons, cannot change the users or their rights, and can only add to the
// log; an administrator makes and drops the users' login roles, a clerk
// cannot.

#include "client/rights/RightManager.h"
#include "client/shell/DMComPty.h"
#include "client/shell/SetupCommands.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"
#include "common/database/NetworkRoles.h"
#include "common/database/PgConnection.h"
#include "common/database/QtConnection.h"
#include "common/errors/VarnelError.h"
#include "common/security/PasswordHash.h"

#include "tests/support/TestDatabase.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {

// Checks, against a live PostgreSQL cluster, that a network installation's per-user login roles
// enforce its access rules on the server itself. initTestCase runs the set-up command to make a
// fresh database, owner and groups. It reads the owner's scrambled password and the system user's
// first password from the set-up's output, seeds organizations, persons, units, a log row and
// users, and makes login roles for a clerk, the system administrator and a branch administrator.
// Later slots connect as those roles, through a psql child process or the programs' own connection
// code, and check what each reads, changes or is refused. Data-driven rows run inside BEGIN and
// ROLLBACK so the seed stays as it is; the other slots change state in declaration order and undo
// or drop what they add, and cleanupTestCase drops the database and every role a slot may have
// made.
QString uniqueName(const QString& prefix) { return prefix + QUuid::createUuid().toString(QUuid::Id128).left(12); }

// Result of one psql run: exit code plus trimmed UTF-8 standard output and standard error.
struct TPsql {
    // Stays -1 unless psql exited normally, so a crash never reads as exit code 0.
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// All slots share one database and one set of roles made in initTestCase. Qt Test runs the slots
// in declaration order, so a later slot may rely on logins an earlier one left in place, such as
// the clerk's password being restored.
class TestNetworkTrust : public QObject {
    Q_OBJECT

    TPgParams m_cluster;
    // Unique per run, so the database never collides with one left by an earlier run on the same
    // cluster.
    QString m_database;
    // Group, manager, owner and login-prefix names derived from the owner by NetworkRolesOf.
    // cleanupTestCase drops them by these names.
    TNetworkRoles m_roles;
    // Maps a user's login name to his server role through LoginRoleFor with this installation's
    // prefix. initTestCase expects the login made for "admin" to equal role("ADMIN"), so both
    // spellings must map to one role.
    QString role(const QString& userLog) const { return LoginRoleFor(m_roles.LoginPrefix, userLog); }
    // Owner connection on the test database. It sees every row, as the owner counts of five
    // persons show, so it serves as the reference for what really changed.
    TPgParams m_owner;
    // Contains non-ASCII characters, so it also exercises such a password through PGPASSWORD and
    // the programs' connections.
    const QString m_clerkPassword = QStringLiteral("分支书记-pw-1");
    const QString m_adminPassword = QStringLiteral("admin-pw-22");
    const QString m_branchAdminPassword = QStringLiteral("branch-admin-pw-4");

    TPgParams loopback(const QString& user, const QString& password) const
    {
        TPgParams p = m_cluster.withDatabase(m_database);
        p.host = QStringLiteral("127.0.0.1");
        p.user = user;
        p.password = password;
        return p;
    }

    // psql, a child process, logged in with the role's own password.
    TPsql psql(const QString& role, const QString& password, const QString& sql) const
    {
        // Blocks until psql exits; every access check in the slots goes through here.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The password comes from the environment, so psql never prompts and never waits on a
        // terminal.
        env.insert(QStringLiteral("PGPASSWORD"), password);
        // A service named in the caller's environment could otherwise override the host, port or
        // database given below.
        env.remove(QStringLiteral("PGSERVICE"));
        p.setProcessEnvironment(env);
        // -X skips any psqlrc; -q drops command tags such as BEGIN and ROLLBACK; -A and -t print
        // bare values, so output compares as "7" or "P1,P11". ON_ERROR_STOP=1 makes any failing
        // statement end with a nonzero exit code, which the refused rows test for.
        p.start(QStandardPaths::findExecutable(QStringLiteral("psql")),
                {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                 QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"),
                 QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_cluster.port),
                 QStringLiteral("-U"), role, QStringLiteral("-d"), m_database, QStringLiteral("-c"), sql});
        // -1 waits without a time limit.
        p.waitForFinished(-1);
        TPsql r;
        // A crash is mapped to -1 rather than trusting exitCode(), which only means something
        // after a normal exit.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        r.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
        return r;
    }

    // Runs one query as the cluster's own user on the cluster's default database. Used for catalog
    // checks that must not depend on the installation's rights.
    QString value(const QString& sql, const QStringList& params = {}) const
    {
        TPgConnection c(m_cluster);
        return c.queryValue(sql, params);
    }

    // Opens a new owner connection for each query and returns the first value.
    QString asOwner(const QString& sql)
    {
        TPgConnection c(m_owner);
        return c.queryValue(sql);
    }

private slots:
    // Every later slot depends on the state built here. If any step fails, Qt Test skips the whole
    // run.
    void initTestCase()
    {
        // psql is required; every access check starts it as a child process.
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("psql")).isEmpty());
        m_cluster = TTestDatabase::clusterParams();
        // Creates the directory that the environment variable names, before the set-up runs.
        QDir().mkpath(qEnvironmentVariable("VARNEL_HOME"));
        // Database and owner names get random suffixes so that runs do not share roles or data.
        m_database = uniqueName(QStringLiteral("trust_"));
        const QString owner = uniqueName(QStringLiteral("inst_"));
        QStringList out;
        QStringList err;
        // Standard output and standard error are collected apart, so the first password can be
        // checked to appear on one and not the other.
        TSetupIo io;
        io.Out = [&](const QString& l) { out << l; };
        io.Err = [&](const QString& l) { err << l; };
        // No environment variable and no typed password reach the set-up; it has to work from its
        // arguments alone.
        io.Env = [](const char*) { return QString(); };
        io.AskPassword = [](const QString&) { return QString(); };
        io.OutIsTerminal = true; // the new owner's password is shown, as on the administrator's terminal
        // The cluster's own user acts as the server administrator that creates the database, the
        // owner and the groups. Exit code 0 is required.
        QCOMPARE(RunSetupCommand({QStringLiteral("--init-server"), QStringLiteral("--server"), m_cluster.host,
                                  QStringLiteral("--port"), QString::number(m_cluster.port), QStringLiteral("--admin"),
                                  m_cluster.user, QStringLiteral("--database"), m_database, QStringLiteral("--owner"),
                                  owner},
                                 io),
                 0);
        // The owner's password arrives scrambled on a line "LogPassword=...". mid(12) drops those
        // 12 characters, 11 letters plus the equals sign.
        QString scrambled;
        for (const QString& line : out)
            if (line.startsWith(QLatin1String("LogPassword=")))
                scrambled = line.mid(12);
        // The owner logs in over loopback with the unscrambled password. All seeding and reference
        // counts use this connection.
        m_owner = loopback(owner, UnscrambleText(scrambled));
        m_roles = NetworkRolesOf(owner);

        // The system user of the new database got his login role, its
        // first password shown once on the terminal (standard output), not
        // among the progress lines; he is an administrator.
        static const QRegularExpression line(
            QStringLiteral("用户“admin”（系统管理员）：数据库账户 (\\S+)，初始密码 (\\S+)$"));
        // The regex anchors at the line's end, so capture 2 is the last non-blank token: the
        // password. Capture 1 must be the system user's role.
        QString firstPassword;
        for (const QString& l : out) {
            const QRegularExpressionMatch m = line.match(l);
            if (m.hasMatch()) {
                QCOMPARE(m.captured(1), role(QStringLiteral("admin")));
                firstPassword = m.captured(2);
            }
        }
        // Requires at least 12 characters; on failure the whole output is printed to show what the
        // set-up wrote.
        QVERIFY2(firstPassword.size() >= 12, qPrintable(out.join(QLatin1Char('\n'))));
        // The password must not leak into the progress and error lines.
        QVERIFY(!err.join(QLatin1Char('\n')).contains(firstPassword));
        // Logging in with the first password proves it works. The zero count shows the log starts
        // empty and that this user may read it, which clerks may not.
        QCOMPARE(psql(role(QStringLiteral("admin")), firstPassword, QStringLiteral("SELECT count(*) FROM LOGINFO")).out,
                 QStringLiteral("0"));

        // The top, two branches below it and a third organization whose
        // code merely begins with the first branch's; one person in each;
        // a clerk bound to the first branch and an administrator.
        TPgConnection c(m_owner);
        // '001.0010' starts with the same characters as '001.001', so a plain prefix match would
        // hand P3 to the first branch's clerk; rows below expect P1 and P11 only. P0 has an empty
        // organization. A02 holds P0 to P3 but not P11. LOGINFO gets one row, so later counts of 1
        // mean the seed row alone.
        c.execScript(QStringLiteral(
            "INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001', '委员会', ''), ('001.001', '第一支部', '001'), "
            "('001.001.001', '第一支部一组', '001.001'), ('001.002', '第二支部', '001'), ('001.0010', '近名支部', "
            "'001');"
            "INSERT INTO A01 (A0000, A0101, A0160) VALUES ('P1', '甲', '001.001'), ('P11', '乙', '001.001.001'), "
            "('P2', '丙', '001.002'), ('P3', '丁', '001.0010');"
            "INSERT INTO A01 (A0000, A0101, A0160) VALUES ('P0', '无组织', '');"
            "INSERT INTO A02 (A0000) VALUES ('P0'), ('P1'), ('P2'), ('P3');"
            "INSERT INTO B01 (B0111, B0101A, B0144) VALUES ('U1', '单位一', ''), ('U2', '单位二', 'U1');"
            "INSERT INTO LOGINFO (LOGTIME, LOGUSER) VALUES ('2026-01-01 00:00:00:000', 'admin');"
            "INSERT INTO SYS_OPERATE (USERID, USERNAME, USERLOG, PARTYORGID) VALUES "
            "(2, '支部管理员', '支部', '001.001'), (3, '另一支部', '二支部', '001.002'), "
            "(4, '第二支部管理员', '四支部', '001.002');"));
        // MakeUserLogin takes the connection, user id, login name, password and an administrator
        // flag, and returns the role name it made. User 2 is the clerk of 001.001.
        QCOMPARE(MakeUserLogin(c, 2, QStringLiteral("支部"), m_clerkPassword, false), role(QStringLiteral("支部")));
        // User 1 is the system user the set-up created; this call gives his role a known password
        // in place of the first one.
        QCOMPARE(MakeUserLogin(c, 1, QStringLiteral("admin"), m_adminPassword, true), role(QStringLiteral("ADMIN")));
        // An administrator bound to the second branch.
        MakeUserLogin(c, 4, QStringLiteral("四支部"), m_branchAdminPassword, true);
    }

    // Runs as the cluster's own user. The database goes first, so nothing in it still belongs to
    // the roles dropped next.
    void cleanupTestCase()
    {
        TPgConnection admin(m_cluster);
        // FORCE ends sessions still open on the database, such as pooled connections, so the drop
        // does not fail on them.
        admin.execScript(
            QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(admin.quotedIdentifier(m_database)));
        // Lists every login any slot may have made, then the groups, the manager and the owner. IF
        // EXISTS lets names that were already dropped or never made pass.
        for (const QString& r :
             {role(QStringLiteral("admin")), role(QStringLiteral("支部")), role(QStringLiteral("二支部")),
              role(QStringLiteral("x")), role(QStringLiteral("后来")), role(QStringLiteral("四支部")), m_roles.Admins,
              m_roles.Clerks, m_roles.Manager, m_roles.Owner})
            admin.execScript(QStringLiteral("DROP ROLE IF EXISTS %1").arg(admin.quotedIdentifier(r)));
    }

    // Only the installation's roles connect to its database: another login
    // role of the same server is turned away, while a user's own login
    // connects and makes the temporary tables the programs use.
    void onlyTheInstallationsRolesConnect()
    {
        // A role of the same server that the set-up never made.
        const QString stranger = uniqueName(QStringLiteral("stranger_"));
        const QString password = QStringLiteral("stranger-pw-5");
        {
            TPgConnection su(m_cluster);
            // Only the encrypted verifier is sent in CREATE ROLE, never the plain password.
            su.execScript(
                QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2")
                    .arg(su.quotedIdentifier(stranger), su.quotedLiteral(su.encryptedPassword(stranger, password))));
        }
        // psql exits nonzero because the database's CONNECT right is not open to this role.
        const TPsql refused = psql(stranger, password, QStringLiteral("SELECT 1"));
        // A nonzero exit alone could also mean a wrong password or an unreachable server; the
        // message check below tells them apart.
        QVERIFY(refused.exitCode != 0);
        QVERIFY2(refused.err.contains(QStringLiteral("permission denied for database")), qPrintable(refused.err));
        // The server's other databases are no business of the set-up's.
        QCOMPARE(value(QStringLiteral("SELECT has_database_privilege($1, 'postgres', 'CONNECT')::text"), {stranger}),
                 QStringLiteral("true"));
        // A user's own login may make temporary tables, which the programs need. The three
        // statements run in one psql call, so they share one session.
        QCOMPARE(psql(role(QStringLiteral("支部")), m_clerkPassword,
                      QStringLiteral("CREATE TEMP TABLE t (x int); INSERT INTO t VALUES (7); SELECT x FROM t"))
                     .out,
                 QStringLiteral("7"));
        // In aclexplode, grantee 0 stands for PUBLIC. A count of 0 means the database grants
        // nothing to every role at once.
        QCOMPARE(value(QStringLiteral("SELECT count(*) FROM pg_database d, aclexplode(d.datacl) a "
                                      "WHERE d.datname = $1 AND a.grantee = 0"),
                       {m_database}),
                 QStringLiteral("0"));
        // The stranger is dropped here rather than in cleanupTestCase, whose list does not include
        // it.
        TPgConnection su(m_cluster);
        su.execScript(QStringLiteral("DROP ROLE %1").arg(su.quotedIdentifier(stranger)));
    }

    void rolesHoldNoTableAndNoAttribute()
    {
        // pg_roles is cluster-wide, so the connection needs no particular database for these
        // checks.
        TPgConnection su(m_cluster);
        // Every login role of a user, and the groups: no superuser, no
        // database or role creation, no bypass of the row rules; only the
        // role manager creates roles, and no one is a member of it.
        for (const QString& r :
             {role(QStringLiteral("admin")), role(QStringLiteral("支部")), m_roles.Clerks, m_roles.Admins})
            QCOMPARE(su.queryValue(QStringLiteral("SELECT rolsuper::text || rolcreatedb::text || rolcreaterole::text "
                                                  "|| rolbypassrls::text FROM pg_roles WHERE rolname = $1"),
                                   {r}),
                     QStringLiteral("falsefalsefalsefalse"));
        // The manager cannot log in, can create roles and does not inherit: "falsetruefalse" in
        // that column order.
        QCOMPARE(su.queryValue(QStringLiteral("SELECT rolcanlogin::text || rolcreaterole::text || rolinherit::text "
                                              "FROM pg_roles WHERE rolname = $1"),
                               {m_roles.Manager}),
                 QStringLiteral("falsetruefalse"));
        // With no members, no login can act through the manager's CREATEROLE; the role calls
        // decide who may create roles.
        QCOMPARE(su.queryValue(QStringLiteral("SELECT count(*) FROM pg_auth_members m JOIN pg_roles g ON g.oid = "
                                              "m.roleid WHERE g.rolname = $1"),
                               {m_roles.Manager}),
                 QStringLiteral("0"));
        // Owning a table would let a login change its grants and pass its own row rules. The check
        // counts relations of any kind in the installation's database.
        TPgConnection db(m_cluster.withDatabase(m_database));
        QCOMPARE(db.queryValue(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_roles r ON r.oid = c.relowner "
                                              "WHERE r.rolname = ANY (ARRAY[$1, $2])"),
                               {role(QStringLiteral("admin")), role(QStringLiteral("支部"))}),
                 QStringLiteral("0"));
    }

    // Every row runs as the clerk bound to 001.001 (user 2).
    void clerkWithPsql_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("expected"); // the output, or a part of the error

        // P1 sits in 001.001 and P11 one level below; P2 in the other branch and P3 in the
        // near-named '001.0010' stay hidden.
        QTest::newRow("reads his branch and below")
            << "SELECT string_agg(A0000, ',' ORDER BY A0000) FROM A01" << true << "P1,P11";
        // Same subtree on the organizations themselves: '001.0010' is left out although its code
        // starts like the clerk's.
        QTest::newRow("organizations of his subtree")
            << "SELECT string_agg(D0107, ',' ORDER BY D0107) FROM D01" << true << "001.001,001.001.001";
        // A02 rows follow the person: of P0 to P3 only P1 is his, and P11 has no A02 row.
        QTest::newRow("sub-set through the person") << "SELECT string_agg(A0000, ',') FROM A02" << true << "P1";
        // One row, matching the single A02 row he sees.
        QTest::newRow("view reads under his rules") << "SELECT count(*) FROM VWA02" << true << "1";
        // Rows outside the subtree are filtered without an error, even when asked for by key.
        QTest::newRow("another branch by its key")
            << "SELECT count(*) FROM A01 WHERE A0000 IN ('P2', 'P3')" << true << "0";
        // RETURNING shows the change; the surrounding ROLLBACK undoes it.
        QTest::newRow("updates his own person")
            << "UPDATE A01 SET A0101 = '甲甲' WHERE A0000 = 'P1' RETURNING A0101" << true << "甲甲";
        // A filtered row cannot be updated: zero rows affected and exit code 0, not an error.
        QTest::newRow("updates nothing of another branch")
            << "WITH u AS (UPDATE A01 SET A0101 = 'x' WHERE A0000 = 'P2' RETURNING 1) SELECT count(*) FROM u" << true
            << "0";
        // Deletes all but his own two persons; 0 means every other row was invisible to him.
        QTest::newRow("deletes nothing of another branch")
            << "WITH d AS (DELETE FROM A01 WHERE A0000 <> 'P1' AND A0000 <> 'P11' RETURNING 1) SELECT count(*) FROM d"
            << true << "0";
        // P11 is visible, but the new row would fall outside the subtree, so the row check rejects
        // it with an error.
        QTest::newRow("cannot move a person out of his subtree")
            << "UPDATE A01 SET A0160 = '001.002' WHERE A0000 = 'P11'" << false << "row-level security";
        // '001.0010' is the near-named organization again; the row check must not read it as the
        // clerk's own branch.
        QTest::newRow("cannot add a person to another branch")
            << "INSERT INTO A01 (A0000, A0160) VALUES ('P9', '001.0010')" << false << "row-level security";
        QTest::newRow("cannot add an organization outside")
            << "INSERT INTO D01 (D0107, D0101) VALUES ('002', 'x')" << false << "row-level security";
        // The insert is allowed. The output is empty: no RETURNING, and -q hides the command tag.
        QTest::newRow("adds to the log") << "INSERT INTO LOGINFO (LOGTIME, LOGUSER) VALUES ('t', 'clerk')" << true
                                         << "";
        // The log has no read right for clerks, so the server refuses outright instead of
        // returning zero rows.
        QTest::newRow("cannot read the log") << "SELECT count(*) FROM LOGINFO" << false << "permission denied";
        QTest::newRow("cannot delete log entries") << "DELETE FROM LOGINFO" << false << "permission denied";
        QTest::newRow("cannot empty the log") << "TRUNCATE LOGINFO" << false << "permission denied";
        // SYS_OPERATE: PASSWORD and PARTYORGID cannot be changed, SYS_PID can (see the last of
        // these rows), so the update right covers only some columns.
        QTest::newRow("cannot change a password")
            << "UPDATE SYS_OPERATE SET PASSWORD = ''" << false << "permission denied";
        QTest::newRow("cannot change his organization")
            << "UPDATE SYS_OPERATE SET PARTYORGID = '001' WHERE USERID = 2" << false << "permission denied";
        QTest::newRow("cannot add a user")
            << "INSERT INTO SYS_OPERATE (USERID, USERLOG) VALUES (9, 'x')" << false << "permission denied";
        QTest::newRow("cannot give himself a right")
            << "INSERT INTO SYS_USER_RIGHT (USERID, RIGHTID, RIGHTTYPE) VALUES (2, '1', 'F')" << false
            << "permission denied";
        QTest::newRow("cannot rebind his login role")
            << "UPDATE SYS_LOGIN_ROLE SET USERID = 1" << false << "permission denied";
        // Every row is updated without a WHERE, but only USERID 2, his own, comes back.
        QTest::newRow("claims only his own login")
            << "WITH u AS (UPDATE SYS_OPERATE SET SYS_PID = '7' RETURNING USERID) SELECT string_agg(USERID::text, ',') "
               "FROM u"
            << true << "2";
        // ON CONFLICT DO NOTHING lets the row pass whether or not a key for '999' is already
        // there.
        QTest::newRow("pins the key of a first signed package")
            << "INSERT INTO SYS_PACKAGE_SIGNER (ORGCODE, FINGERPRINT, SOURCE) VALUES ('999', 'f', 'first') "
               "ON CONFLICT (ORGCODE) DO NOTHING"
            << true << "";
        QTest::newRow("cannot change a pinned key")
            << "UPDATE SYS_PACKAGE_SIGNER SET FINGERPRINT = 'mine'" << false << "permission denied";
        QTest::newRow("cannot remove a pinned key") << "DELETE FROM SYS_PACKAGE_SIGNER" << false << "permission denied";
        QTest::newRow("cannot stop demanding signatures")
            << "UPDATE SYS_PACKAGE_TRUST SET REQUIRESIGNED = false" << false << "permission denied";
        QTest::newRow("cannot set a link password")
            << "INSERT INTO SYS_LINK_PASSWORD (ORGCODE, PASSWORD) VALUES ('999', 'x')" << false << "permission denied";
        QTest::newRow("cannot make a table") << "CREATE TABLE public.mine (x int)" << false << "permission denied";
        // The login function is refused to clerks, so calling it directly does not get round
        // MakeUserLogin's checks.
        QTest::newRow("cannot make a login")
            << QStringLiteral("SELECT varnel_logins.make_login('%1', 'SCRAM-SHA-256$x', true)")
                   .arg(role(QStringLiteral("新")))
            << false << "permission denied";
        QTest::newRow("cannot drop a login")
            << QStringLiteral("SELECT varnel_logins.drop_login('%1')").arg(role(QStringLiteral("admin"))) << false
            << "permission denied";
        // SET ROLE works only for members, and the clerk is not a member of the administrators'
        // group.
        QTest::newRow("cannot become an administrator")
            << QStringLiteral("SET ROLE %1").arg(m_roles.Admins) << false << "permission denied";
    }
    // Each row runs in its own psql session and its own transaction.
    void clerkWithPsql()
    {
        QFETCH(QString, sql);
        QFETCH(bool, allowed);
        QFETCH(QString, expected);
        // Each row in a transaction that is rolled back, so rows do not
        // depend on each other.
        const TPsql r =
            psql(role(QStringLiteral("支部")), m_clerkPassword, QStringLiteral("BEGIN; %1; ROLLBACK;").arg(sql));
        if (allowed) {
            // On failure, standard error is printed to show why psql refused.
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            QCOMPARE(r.out, expected);
        } else {
            // When a refusal unexpectedly succeeds, the output is printed instead.
            QVERIFY2(r.exitCode != 0, qPrintable(r.out));
            QVERIFY2(r.err.contains(expected), qPrintable(r.err));
        }
    }

    // The shared unit set is every user's to read and the administrators'
    // to change; a person without organization is seen by the
    // administrators, who place him, and given by no one.
    void unitsAndUnplacedPersons_data()
    {
        // "who" picks the login: "clerk", "system", or anything else for the branch administrator.
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("expected"); // the output, or a part of the error

        // B01 is shared: both units show for a clerk with no organization filter.
        QTest::newRow("clerk reads the units")
            << "clerk"
            << "SELECT string_agg(B0111, ',' ORDER BY B0111) FROM B01" << true << "U1,U2";
        // The insert right exists, but the row rule rejects it; changes and deletes below just
        // affect zero rows.
        QTest::newRow("clerk cannot add a unit")
            << "clerk"
            << "INSERT INTO B01 (B0111, B0101A) VALUES ('U9', 'x')" << false << "row-level security";
        QTest::newRow("clerk changes no unit")
            << "clerk"
            << "WITH u AS (UPDATE B01 SET B0101A = 'x' RETURNING 1) SELECT count(*) FROM u" << true << "0";
        QTest::newRow("clerk deletes no unit")
            << "clerk"
            << "WITH d AS (DELETE FROM B01 RETURNING 1) SELECT count(*) FROM d" << true << "0";
        // The administrator of 001.002 (user 4) changes the shared units.
        QTest::newRow("administrator adds a unit")
            << "branch admin"
            << "INSERT INTO B01 (B0111, B0101A) VALUES ('U9', 'x') RETURNING B0111" << true << "U9";
        QTest::newRow("administrator renames a unit")
            << "branch admin"
            << "UPDATE B01 SET B0101A = 'y' WHERE B0111 = 'U2' RETURNING B0101A" << true << "y";
        // coalesce counts NULL and '' alike, so P0's empty organization is caught either way.
        QTest::newRow("clerk does not see a person without organization")
            << "clerk"
            << "SELECT count(*) FROM A01 WHERE coalesce(A0160, '') = ''" << true << "0";
        QTest::newRow("nor his sub-set rows") << "clerk"
                                              << "SELECT count(*) FROM A02 WHERE A0000 = 'P0'" << true << "0";
        QTest::newRow("clerk cannot take a person's organization")
            << "clerk"
            << "UPDATE A01 SET A0160 = '' WHERE A0000 = 'P1'" << false << "row-level security";
        QTest::newRow("clerk cannot add a person without organization")
            << "clerk"
            << "INSERT INTO A01 (A0000, A0160) VALUES ('P8', '')" << false << "row-level security";
        // P2 is his branch's person and P0 is unplaced. P1, P11 and P3 stay hidden even from an
        // administrator of another branch.
        QTest::newRow("administrator sees his branch and the unplaced")
            << "branch admin"
            << "SELECT string_agg(A0000, ',' ORDER BY A0000) FROM A01" << true << "P0,P2";
        // The sub-set rows follow the same rule: P0 and P2, as in A01.
        QTest::newRow("and their sub-set rows")
            << "branch admin"
            << "SELECT string_agg(A0000, ',' ORDER BY A0000) FROM A02" << true << "P0,P2";
        // An unplaced person can be placed in the administrator's own branch.
        QTest::newRow("administrator places him in his branch")
            << "branch admin"
            << "UPDATE A01 SET A0160 = '001.002' WHERE A0000 = 'P0' RETURNING A0160" << true << "001.002";
        // A branch outside his own fails the check on the new row.
        QTest::newRow("but not in another")
            << "branch admin"
            << "UPDATE A01 SET A0160 = '001.001' WHERE A0000 = 'P0'" << false << "row-level security";
        // Not even administrators may make a new unplaced person.
        QTest::newRow("administrator cannot add one either")
            << "branch admin"
            << "INSERT INTO A01 (A0000, A0160) VALUES ('P8', '')" << false << "row-level security";
        // The system user sees all five persons, unplaced P0 included.
        QTest::newRow("system user sees every person")
            << "system"
            << "SELECT string_agg(A0000, ',' ORDER BY A0000) FROM A01" << true << "P0,P1,P11,P2,P3";
    }
    // Same check as clerkWithPsql, with the login chosen per row.
    void unitsAndUnplacedPersons()
    {
        QFETCH(QString, who);
        QFETCH(QString, sql);
        QFETCH(bool, allowed);
        QFETCH(QString, expected);
        // Any other value than "clerk" or "system" falls through to the branch administrator's
        // login and password.
        const QString login = who == QLatin1String("clerk") ? QStringLiteral("支部")
            : who == QLatin1String("system")                ? QStringLiteral("admin")
                                                            : QStringLiteral("四支部");
        const QString password = who == QLatin1String("clerk") ? m_clerkPassword
            : who == QLatin1String("system")                   ? m_adminPassword
                                                               : m_branchAdminPassword;
        const TPsql r = psql(role(login), password, QStringLiteral("BEGIN; %1; ROLLBACK;").arg(sql));
        if (allowed) {
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
            QCOMPARE(r.out, expected);
        } else {
            QVERIFY2(r.exitCode != 0, qPrintable(r.out));
            QVERIFY2(r.err.contains(expected), qPrintable(r.err));
        }
    }

    // Unlike the data rows, these statements run without a transaction, so a success would have
    // lasting effect.
    void clerkChangesNothingForGood()
    {
        QVERIFY(psql(role(QStringLiteral("支部")), m_clerkPassword, QStringLiteral("DELETE FROM LOGINFO")).exitCode
                != 0);
        QVERIFY(
            psql(role(QStringLiteral("支部")), m_clerkPassword, QStringLiteral("UPDATE SYS_OPERATE SET PASSWORD = ''"))
                .exitCode
            != 0);
        // Still only the seed's log row: the clerk's log insert in the data rows was rolled back,
        // and the delete here was refused.
        QCOMPARE(asOwner(QStringLiteral("SELECT count(*) FROM LOGINFO")), QStringLiteral("1"));
        // Five persons, P0, P1, P11, P2 and P3; no insert or delete from the data rows stayed.
        QCOMPARE(asOwner(QStringLiteral("SELECT count(*) FROM A01")), QStringLiteral("5"));
        // A wrong password is no login.
        QVERIFY(psql(role(QStringLiteral("支部")), m_adminPassword, QStringLiteral("SELECT 1")).exitCode != 0);
    }

    // Runs before the user-administration slot, so user 3's login made and dropped here is gone
    // again when that slot starts.
    void administratorSeesAllAndKeepsLogins()
    {
        const QString admin = role(QStringLiteral("admin"));
        // The system user sees all five persons, unplaced P0 included.
        QCOMPARE(psql(admin, m_adminPassword, QStringLiteral("SELECT count(*) FROM A01")).out, QStringLiteral("5"));
        // 1 is the seed row; his read right and the clerk's refused changes both show.
        QCOMPARE(psql(admin, m_adminPassword, QStringLiteral("SELECT count(*) FROM LOGINFO")).out, QStringLiteral("1"));

        // The administrator makes a login for the user of the other branch,
        // through the programs' own call, with the password sent as a
        // verifier only.
        {
            // The administrator's own role, not the owner, makes the login; success shows his
            // rights are enough.
            TPgConnection c(loopback(admin, m_adminPassword));
            QCOMPARE(MakeUserLogin(c, 3, QStringLiteral("二支部"), QStringLiteral("second-pw-3"), false),
                     role(QStringLiteral("二支部")));
        }
        // User 3 is bound to 001.002, so his new login sees P2 alone; P0 is still unplaced, and
        // only administrators see it.
        QCOMPARE(psql(role(QStringLiteral("二支部")), QStringLiteral("second-pw-3"),
                      QStringLiteral("SELECT string_agg(A0000, ',') FROM A01"))
                     .out,
                 QStringLiteral("P2"));
        // A changed password replaces the old one.
        {
            TPgConnection c(loopback(admin, m_adminPassword));
            // Calling again for a user who already has a login only replaces its password.
            MakeUserLogin(c, 3, QStringLiteral("二支部"), QStringLiteral("changed-pw-3"), false);
        }
        QVERIFY(psql(role(QStringLiteral("二支部")), QStringLiteral("second-pw-3"), QStringLiteral("SELECT 1")).exitCode
                != 0);
        QCOMPARE(psql(role(QStringLiteral("二支部")), QStringLiteral("changed-pw-3"), QStringLiteral("SELECT 1")).out,
                 QStringLiteral("1"));
        // A clerk cannot, not even through the programs' call.
        {
            // The clerk's own connection; MakeUserLogin must throw rather than return.
            TPgConnection c(loopback(role(QStringLiteral("支部")), m_clerkPassword));
            QVERIFY_THROWS_EXCEPTION(EVarnelError,
                                     MakeUserLogin(c, 4, QStringLiteral("x"), QStringLiteral("x-pw-4"), true));
        }
        // Not even an administrator reaches a role outside the
        // installation's logins: the server's superuser, the owner, a
        // group.
        for (const QString& other : {m_cluster.user, m_roles.Owner, m_roles.Clerks, m_roles.LoginPrefix + "0"})
            for (const QString& sql : {QStringLiteral("SELECT varnel_logins.make_login('%1', NULL, true)"),
                                       QStringLiteral("SELECT varnel_logins.drop_login('%1')"),
                                       QStringLiteral("SELECT varnel_logins.rename_login('%1', '%2')")}) {
                // Four targets times three calls makes twelve psql runs. Each must fail with the
                // installation's own message, not just any permission error.
                const TPsql r = psql(admin, m_adminPassword, sql.arg(other, role(QStringLiteral("新"))));
                QVERIFY2(r.exitCode != 0 && r.err.contains(QLatin1String("is not a login of this installation")),
                         qPrintable(sql.arg(other) + r.err));
            }
        // The owner role still exists after the attempts above to drop it.
        TPgConnection su0(m_cluster);
        QCOMPARE(su0.queryValue(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = $1"), {m_roles.Owner}),
                 QStringLiteral("1"));
        // A role that is not one of the installation's users is refused.
        {
            TPgConnection su(m_cluster);
            // Made straight on the server without LOGIN, so it has a login role's name but no user
            // of the installation behind it.
            su.execScript(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(su.quotedIdentifier(role(QStringLiteral("x")))));
        }
        {
            TPgConnection c(loopback(admin, m_adminPassword));
            // User 4 already has the login 四支部; the calls naming "x" for him must throw.
            QVERIFY_THROWS_EXCEPTION(EVarnelError,
                                     MakeUserLogin(c, 4, QStringLiteral("x"), QStringLiteral("x-pw-4"), true));
            QVERIFY_THROWS_EXCEPTION(EVarnelError, DropUserLogin(c, 4, QStringLiteral("x")));
            // Renamed, the login follows the name and keeps the password.
            QCOMPARE(RenameUserLogin(c, 3, QStringLiteral("二支部"), QStringLiteral("第二")),
                     role(QStringLiteral("第二")));
        }
        // The old name no longer logs in after the rename.
        QVERIFY(
            psql(role(QStringLiteral("二支部")), QStringLiteral("changed-pw-3"), QStringLiteral("SELECT 1")).exitCode
            != 0);
        // The same password now works under the new name, and the rows are still P2 only.
        QCOMPARE(psql(role(QStringLiteral("第二")), QStringLiteral("changed-pw-3"),
                      QStringLiteral("SELECT string_agg(A0000, ',') FROM A01"))
                     .out,
                 QStringLiteral("P2"));
        {
            TPgConnection c(loopback(admin, m_adminPassword));
            // Leaves user 3 without a login; cleanupTestCase's IF EXISTS covers the names already
            // gone.
            DropUserLogin(c, 3, QStringLiteral("第二"));
        }
        QVERIFY(psql(role(QStringLiteral("第二")), QStringLiteral("changed-pw-3"), QStringLiteral("SELECT 1")).exitCode
                != 0);
        // The binding of user 3 to a login role is removed with the role.
        QCOMPARE(asOwner(QStringLiteral("SELECT count(*) FROM SYS_LOGIN_ROLE WHERE USERID = 3")), QStringLiteral("0"));
        // The plain password is never in the server's catalog.
        TPgConnection su(m_cluster);
        // pg_authid is readable only by superusers, hence the cluster connection. The stored value
        // is a SCRAM verifier.
        QVERIFY(su.queryValue(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = $1"),
                              {role(QStringLiteral("支部"))})
                    .startsWith(QLatin1String("SCRAM-SHA-256$")));
    }

    // The user administration of the programs, working as the
    // administrator's own role: a new user gets his login, a renamed one
    // keeps it under the new name, a right of the system administration
    // makes him an administrator, a deleted one loses it.
    void userAdministrationKeepsTheLogins()
    {
        {
            // A named Qt connection as the system user's own role, so every change below runs
            // under his rights.
            QSqlDatabase db = OpenQtConnection(QStringLiteral("trust_admin"),
                                               loopback(role(QStringLiteral("admin")), m_adminPassword));
            TRightDBManager rights(db);
            TUser user;
            // User 7 is bound to '001.0010', the near-named organization, so his login must see P3
            // only.
            user.UserId = 7;
            user.UserName = QStringLiteral("第三支部管理员");
            user.UserLog = QStringLiteral("三支部");
            user.OrgCode = QStringLiteral("001.0010");
            // AddUser makes the login role together with the user row.
            QVERIFY(rights.AddUser(user, QStringLiteral("third-pw-7")));
            QCOMPARE(psql(role(QStringLiteral("三支部")), QStringLiteral("third-pw-7"),
                          QStringLiteral("SELECT string_agg(A0000, ',') FROM A01"))
                         .out,
                     QStringLiteral("P3"));
            // A new user without administration rights cannot delete log entries.
            QVERIFY(psql(role(QStringLiteral("三支部")), QStringLiteral("third-pw-7"),
                         QStringLiteral("DELETE FROM LOGINFO"))
                        .exitCode
                    != 0);

            user.UserLog = QStringLiteral("第三");
            // Changing the login name and password together renames the role and replaces the old
            // password.
            QVERIFY(rights.UpdateUser(user, QStringLiteral("third-pw-new")));
            QVERIFY(
                psql(role(QStringLiteral("三支部")), QStringLiteral("third-pw-7"), QStringLiteral("SELECT 1")).exitCode
                != 0);
            QCOMPARE(psql(role(QStringLiteral("第三")), QStringLiteral("third-pw-new"), QStringLiteral("SELECT 1")).out,
                     QStringLiteral("1"));

            // Granting this right adds him to the administrators: he can read the log, one row.
            rights.SetRight(7, QStringLiteral("247"), QStringLiteral("FUNCTION"), false, true);
            QCOMPARE(psql(role(QStringLiteral("第三")), QStringLiteral("third-pw-new"),
                          QStringLiteral("SELECT count(*) FROM LOGINFO"))
                         .out,
                     QStringLiteral("1"));
            // Revoking it takes him out again, and the log read is refused.
            rights.SetRight(7, QStringLiteral("247"), QStringLiteral("FUNCTION"), false, false);
            QVERIFY(psql(role(QStringLiteral("第三")), QStringLiteral("third-pw-new"),
                         QStringLiteral("SELECT count(*) FROM LOGINFO"))
                        .exitCode
                    != 0);

            // Deleting the user drops his login role.
            QVERIFY(rights.DeleteUser(user));
            QVERIFY(
                psql(role(QStringLiteral("第三")), QStringLiteral("third-pw-new"), QStringLiteral("SELECT 1")).exitCode
                != 0);
            // The connection is closed, and the QSqlDatabase leaves scope before removeDatabase,
            // which Qt requires so that no copy of the connection is still in use.
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("trust_admin"));
        TPgConnection su(m_cluster);
        // Neither the first nor the renamed name is left in the cluster.
        QCOMPARE(su.queryValue(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ANY (ARRAY[$1, $2])"),
                               {role(QStringLiteral("三支部")), role(QStringLiteral("第三"))}),
                 QStringLiteral("0"));
    }

    // A clerk changes his own password on the server and its stored hash,
    // through the programs' call, and nothing of anyone else.
    void clerkChangesHisOwnPassword()
    {
        // User 1's stored hash, to show later that the clerk's call leaves it alone.
        const QString before = asOwner(QStringLiteral("SELECT PASSWORD FROM SYS_OPERATE WHERE USERID = 1"));
        {
            QSqlDatabase db = OpenQtConnection(QStringLiteral("trust_clerk"),
                                               loopback(role(QStringLiteral("支部")), m_clerkPassword));
            // IsOwnLogin is true only for the user bound to the connection's role: 2 for the
            // clerk, not 1.
            QVERIFY(IsOwnLogin(db, 2));
            QVERIFY(!IsOwnLogin(db, 1));
            // Changes the server password of the connected role and the hash the programs store
            // for him.
            ChangeOwnLoginPassword(db, QStringLiteral("Own-New-Pw9"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("trust_clerk"));
        // The old password no longer logs in.
        QVERIFY(psql(role(QStringLiteral("支部")), m_clerkPassword, QStringLiteral("SELECT 1")).exitCode != 0);
        QCOMPARE(psql(role(QStringLiteral("支部")), QStringLiteral("Own-New-Pw9"), QStringLiteral("SELECT 1")).out,
                 QStringLiteral("1"));
        // The stored hash for user 2 matches the new password, so the server login and the
        // programs' own check agree.
        QVERIFY(VerifyPassword(asOwner(QStringLiteral("SELECT PASSWORD FROM SYS_OPERATE WHERE USERID = 2")),
                               QStringLiteral("Own-New-Pw9")));
        // The system user's hash is unchanged.
        QCOMPARE(asOwner(QStringLiteral("SELECT PASSWORD FROM SYS_OPERATE WHERE USERID = 1")), before);
        // Back to the password the other rows use.
        {
            // Logs in with the new password to put back the old one, which the rerun slot still
            // uses.
            QSqlDatabase db = OpenQtConnection(QStringLiteral("trust_clerk"),
                                               loopback(role(QStringLiteral("支部")), QStringLiteral("Own-New-Pw9")));
            ChangeOwnLoginPassword(db, m_clerkPassword);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("trust_clerk"));
        QCOMPARE(psql(role(QStringLiteral("支部")), m_clerkPassword, QStringLiteral("SELECT 1")).out,
                 QStringLiteral("1"));
    }

    // A client whose users log in as their own roles (the default; the
    // option that asked for it before is still taken): its settings name
    // the installation's owner role and hold no password; nothing is asked.
    void clientOfOwnLogins_data()
    {
        // Extra set-up arguments: none, or the older flag; both must give the same settings.
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("default") << QStringList();
        QTest::newRow("--user-logins") << QStringList{QStringLiteral("--user-logins")};
    }
    void clientOfOwnLogins()
    {
        QFETCH(QStringList, extra);
        // Removes any settings file left behind, so the checks read only what this run writes.
        QFile::remove(StatisticsIniPath());
        // Counts password prompts; any prompt fails the test even though the answer is accepted.
        int asked = 0;
        QStringList err;
        TSetupIo io;
        io.Out = [](const QString&) {};
        io.Err = [&](const QString& l) { err << l; };
        io.Env = [](const char*) { return QString(); };
        io.AskPassword = [&](const QString&) {
            ++asked;
            return QStringLiteral("never");
        };
        // The client is set up against the owner role, with loopback address, port and database.
        QCOMPARE(RunSetupCommand(QStringList{QStringLiteral("--configure-network"), QStringLiteral("--server"),
                                             QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                             QString::number(m_cluster.port), QStringLiteral("--database"), m_database,
                                             QStringLiteral("--user"), m_roles.Owner}
                                     + extra,
                                 io),
                 0);
        // No password was asked for.
        QCOMPARE(asked, 0);
        const TDatabaseConfig config = ReadDatabaseConfig(StatisticsIniPath());
        // The settings name the owner role and store no password for it.
        QCOMPARE(config.logId, m_roles.Owner);
        QVERIFY(config.logPassword.isEmpty());
        QCOMPARE(config.versionType(), TVersionType::vtNetWorkClient);
        // The user-logins key reads "1" with or without the flag.
        QCOMPARE(TIniFile(StatisticsIniPath())
                     .readString(QLatin1String(kDatabaseSection), QLatin1String(kUserLoginsKey), QString()),
                 QStringLiteral("1"));
        // Leaves no settings file for later runs.
        QFile::remove(StatisticsIniPath());
    }

    void rerunOfTheSetUpKeepsTheLogins()
    {
        // Output is discarded; only the error lines are checked here.
        TSetupIo io;
        QStringList err;
        io.Out = [](const QString&) {};
        io.Err = [&](const QString& l) { err << l; };
        // Users without a login role get one with a first password; those
        // who have one are not touched and nothing of theirs is shown.
        {
            TPgConnection c(m_owner);
            // A user added after the first set-up, with no login role yet.
            c.execScript(QStringLiteral("INSERT INTO SYS_OPERATE (USERID, USERNAME, USERLOG, PARTYORGID) VALUES "
                                        "(8, '后来者', '后来', '001.002')"));
        }
        io.Env = [](const char*) { return QString(); };
        io.AskPassword = [](const QString&) { return QString(); };
        // Same server, same database, and no --owner: a rerun on the existing installation.
        const QStringList command{QStringLiteral("--init-server"),
                                  QStringLiteral("--server"),
                                  m_cluster.host,
                                  QStringLiteral("--port"),
                                  QString::number(m_cluster.port),
                                  QStringLiteral("--admin"),
                                  m_cluster.user,
                                  QStringLiteral("--database"),
                                  m_database};
        // No terminal and no file for the first password: refused, and the
        // new user gets no login role.
        QVERIFY(RunSetupCommand(command, io) != 0);
        // The refusal names --logins-file, the way to get the first passwords without a terminal.
        QVERIFY2(err.join(QLatin1Char('\n')).contains(QStringLiteral("--logins-file")),
                 qPrintable(err.join(QLatin1Char('\n'))));
        {
            TPgConnection su(m_cluster);
            // The refused run made no role for the new user.
            QCOMPARE(su.queryValue(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = $1"),
                                   {role(QStringLiteral("后来"))}),
                     QStringLiteral("0"));
        }
        err.clear();
        // The temporary folder and the logins file are removed when the slot ends.
        QTemporaryDir folder;
        const QString loginsFile = folder.filePath(QStringLiteral("first.txt"));
        // With a file for the first passwords, the rerun succeeds.
        QCOMPARE(RunSetupCommand(command + QStringList{QStringLiteral("--logins-file"), loginsFile}, io), 0);
        QFile file(loginsFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file grants no read or write to group or others; the masked bits must be 0.
        QCOMPARE(int(file.permissions()
                     & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                        | QFileDevice::WriteOther)),
                 0);
        const QString report = QString::fromUtf8(file.readAll());
        // The first password goes only to the file, never to the error lines.
        QVERIFY(!err.join(QLatin1Char('\n')).contains(QStringLiteral("初始密码 ")));
        // The report names the new user and his new role.
        QVERIFY2(report.contains(QStringLiteral("用户“后来”（后来者）：数据库账户 ") + role(QStringLiteral("后来"))),
                 qPrintable(report));
        // Users who already had a login get no line and no new password.
        QVERIFY(!report.contains(QStringLiteral("用户“支部”")));
        QVERIFY(!report.contains(QStringLiteral("用户“admin”")));
        // The clerk's login still works with his unchanged password and sees his two persons, P1
        // and P11.
        QCOMPARE(psql(role(QStringLiteral("支部")), m_clerkPassword, QStringLiteral("SELECT count(*) FROM A01")).out,
                 QStringLiteral("2"));
        // His rights are unchanged by the rerun: the log still cannot be deleted.
        QVERIFY(psql(role(QStringLiteral("支部")), m_clerkPassword, QStringLiteral("DELETE FROM LOGINFO")).exitCode
                != 0);
    }
};

// Builds a test main without a GUI application; the slots run in declaration order.
QTEST_GUILESS_MAIN(TestNetworkTrust)
#include "tst_network_trust.moc"

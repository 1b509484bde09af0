/*
 * Tests how stand-alone PostgreSQL clusters are created, secured and started, mostly against real
 * clusters made by LocalServer::Create and Startup under a private VARNEL_HOME. FreshInstallation
 * builds one cluster lazily and leaves it running for the tests that inspect its credentials and
 * files. FailingInitdb puts a fake initdb in front through VARNEL_PG_BINDIR, so a creation stops
 * at that step and its error message carries what initdb was given. Recorder drives
 * RunLocalDatabaseStart with scripted hooks to check its retry, sleep and progress arithmetic
 * without any server. Tests that set VARNEL_HOME or VARNEL_PG_BINDIR unset them afterwards, so
 * later tests read settings from their own folders.
 */
#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"
#include "common/database/LocalServer.h"
#include "common/database/PgConnection.h"
#include "common/database/PgParams.h"
#include "common/errors/VarnelError.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owner name and permission bits of one path; an empty owner with mode 0 means the path could not
// be examined.
struct FileFacts {
    QString owner;
    mode_t mode = 0;
};

// Uses lstat, so a symbolic link reports its own owner and bits rather than its target's.
FileFacts factsOf(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // An account with no passwd entry is reported by its numeric uid, so the comparison fails
    // readably instead of matching an empty name.
    const passwd* pw = getpwuid(st.st_uid);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits, so a file with mode 0600 compares equal to mode_t(0600).
    return {pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(st.st_uid), mode_t(st.st_mode & 07777)};
}

QString myName()
{
    // Effective uid, so under root this is root's name and not the account that started a sudo
    // session.
    const passwd* pw = getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

// The account that owns the cluster's files: the service account for root.
QString serverAccount() { return ::geteuid() == 0 ? LocalServer::ServiceUser() : myName(); }

// A stand-alone installation created fresh in a private folder, as a first
// start makes it, left running for the tests that look at it.
struct FreshInstallation {
    // The folder sits directly under the system temporary folder, so its permissions, set by
    // Create, are not inherited from a test-specific parent.
    QTemporaryDir home{QDir::tempPath() + QStringLiteral("/varnel-fresh-XXXXXX")};
    TDatabaseConfig config;
    QString dataDir;
    QString bin;

    FreshInstallation()
    {
        // VARNEL_HOME is set only while the cluster is created and started; the data and binary
        // folders are captured in fields because DataDir and FindBinDir depend on it.
        qputenv("VARNEL_HOME", home.path().toUtf8());
        config = ReadDatabaseConfig(home.filePath(QStringLiteral("statistics.ini")));
        // Listening on port 0 lets the system pick a port that is free at that moment; closing it
        // releases the port for the server, which is not reserved in between.
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        config.port = QString::number(s.serverPort());
        s.close();
        // Storing PORT means later reads of statistics.ini by the tests, and by Create, find the
        // same port the server listens on.
        TIniFile(home.filePath(QStringLiteral("statistics.ini")))
            .writeString(QLatin1String(kDatabaseSection), QStringLiteral("PORT"), config.port);
        LocalServer::Create(config);
        dataDir = LocalServer::DataDir();
        bin = LocalServer::FindBinDir();
        LocalServer::Startup(bin, dataDir, config.portNumber());
        qunsetenv("VARNEL_HOME");
        // Waits up to 60 s, polling every 100 ms, until PgPing returns 0; a cluster that never
        // answers is left to fail the tests that connect.
        TPgParams ping = TPgParams::fromConfig(config);
        QDeadlineTimer deadline(60000);
        while (PgPing(ping) != 0 && !deadline.hasExpired())
            QThread::msleep(100);
    }
    // Stops the server before the QTemporaryDir member is destroyed, since members are destroyed
    // after the destructor body runs.
    ~FreshInstallation() { LocalServer::Shutdown(bin, dataDir); }

    QString iniPath() const { return home.filePath(QStringLiteral("statistics.ini")); }
};

struct PsqlResult {
    // -1 marks that psql did not finish within its time limit or did not exit normally.
    int exitCode = -1;
    QString output;
};

// Runs psql against the fresh cluster over TCP, as another local account
// when the test runs as root ("nobody"), otherwise as the test's own.
PsqlResult psqlAsAnotherAccount(const FreshInstallation& f, const QString& user, const QString& password,
                                const QStringList& commands)
{
    // The environment is built from scratch, so no inherited PGHOST, PGUSER or similar variables
    // can change where psql connects or as whom.
    QProcess p;
    // As root the child drops to "nobody" so the connection comes from another local account over
    // TCP; 65534 is used as uid and gid when no such entry exists.
    if (::geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        const uid_t uid = nobody ? nobody->pw_uid : 65534;
        const gid_t gid = nobody ? nobody->pw_gid : 65534;
        p.setChildProcessModifier([uid, gid]() {
            // Order matters: supplementary groups and gid must be dropped while the process is
            // still root, because after setuid it may no longer change them; on any failure the
            // child exits with 126 instead of running psql as root.
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                _exit(126);
        });
        // "nobody" may not be able to enter the test's working folder, so the child starts in "/".
        p.setWorkingDirectory(QStringLiteral("/"));
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("PGPASSWORD"), password);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    p.setProcessEnvironment(env);
    // Errors go to the same output, so the checks for "password" or "pg_execute_server_program"
    // see psql's error text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // -X skips startup files, -w never prompts for a password, and -tA prints bare unaligned
    // values so the first output line is just "t" or "f"; ON_ERROR_STOP makes a failing command
    // end the run with a non-zero code.
    QStringList args{QStringLiteral("-X"),
                     QStringLiteral("-w"),
                     QStringLiteral("-tA"),
                     QStringLiteral("-v"),
                     QStringLiteral("ON_ERROR_STOP=1"),
                     QStringLiteral("-h"),
                     QStringLiteral("127.0.0.1"),
                     QStringLiteral("-p"),
                     f.config.port,
                     QStringLiteral("-U"),
                     user,
                     QStringLiteral("-d"),
                     f.config.database};
    // Each command gets its own -c, so they run in order and ON_ERROR_STOP halts at the first that
    // fails.
    for (const QString& c : commands)
        args << QStringLiteral("-c") << c;
    p.start(f.bin + QStringLiteral("/psql"), args);
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll()).trimmed()};
}

// A folder of PostgreSQL programs whose initdb only reports what it was
// given and fails, so a creation runs up to initdb and then cleans up.
struct FailingInitdb {
    // Permissions below allow others to read and enter the folder, so a server account can run the
    // fake initdb when Create runs it as that account.
    QTemporaryDir bin{QDir::tempPath() + QStringLiteral("/varnel-bin-XXXXXX")};
    FailingInitdb()
    {
        QFile::setPermissions(bin.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                                  | QFileDevice::ExeGroup);
        // pg_ctl is linked to the real one so the fake folder still passes as a PostgreSQL binary
        // folder; only initdb is replaced.
        QFile::link(LocalServer::FindBinDir() + QStringLiteral("/pg_ctl"), bin.filePath(QStringLiteral("pg_ctl")));
        QFile initdb(bin.filePath(QStringLiteral("initdb")));
        initdb.open(QIODevice::WriteOnly);
        // The script finds the --pwfile=... argument, prints the password file's octal mode, owner
        // and byte count and its folder's mode and owner, then exits 1 so Create fails and reports
        // this line.
        initdb.write("#!/bin/sh\n"
                     "for a in \"$@\"; do case \"$a\" in --pwfile=*) f=\"${a#--pwfile=}\";; esac; done\n"
                     "echo \"pwfile $(stat -c '%a %U' \"$f\") $(wc -c < \"$f\") folder $(stat -c '%a %U' \"$(dirname "
                     "\"$f\")\")\"\n"
                     "exit 1\n");
        initdb.close();
        initdb.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                              | QFileDevice::ExeGroup);
        // Points LocalServer at the fake folder for as long as this object lives; the destructor
        // unsets it, so a test failure cannot leave it in place.
        qputenv("VARNEL_PG_BINDIR", bin.path().toUtf8());
    }
    ~FailingInitdb() { qunsetenv("VARNEL_PG_BINDIR"); }
};

// Creates a cluster in home with the failing initdb; returns its message.
QString createUpToInitdb(const QString& home, TDatabaseConfig& config)
{
    // The scope guard unsets VARNEL_HOME on both returns, including the one inside the catch.
    qputenv("VARNEL_HOME", home.toUtf8());
    auto restore = qScopeGuard([]() { qunsetenv("VARNEL_HOME"); });
    // As in FreshInstallation, a free port is chosen so a port-in-use refusal cannot come before
    // initdb is reached.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    config.port = QString::number(s.serverPort());
    s.close();
    try {
        LocalServer::Create(config);
    } catch (const EConfigError& e) {
        return e.message();
    }
    // Empty means Create did not throw, which the failing initdb should prevent; callers then find
    // no expected text in the message.
    return QString();
}

} // namespace

// The fresh cluster is shared by the two tests that inspect it and shut down in cleanupTestCase;
// the other tests make their own folders.
class TestLocalServer : public QObject {
    Q_OBJECT

    std::unique_ptr<FreshInstallation> m_fresh;
    // Created on first use, so runs that select only the tests without a cluster do not pay for
    // creating one.
    FreshInstallation& fresh()
    {
        if (!m_fresh)
            m_fresh = std::make_unique<FreshInstallation>();
        return *m_fresh;
    }

    // The hooks capture this Recorder by pointer, so it must outlive every call made through them;
    // the tests keep it on the stack for the whole synchronous RunLocalDatabaseStart call.
    struct Recorder {
        // Any non-zero answer counts as not answering; 2 is returned once the list is used up.
        QList<int> pingAnswers; // consumed front to back; then "no answer"
        int pings = 0;
        int startups = 0;
        // Progress steps in the order they were added, one per ping in the traces below.
        QList<int> gauge;
        QList<int> sleeps;
        TLocalStartHooks hooks()
        {
            // Every hook is set, so RunLocalDatabaseStart never meets an empty std::function here.
            TLocalStartHooks h;
            h.ping = [this]() {
                ++pings;
                return pingAnswers.isEmpty() ? 2 : pingAnswers.takeFirst();
            };
            h.startup = [this]() { ++startups; };
            h.sleepMs = [this](int ms) { sleeps << ms; };
            h.gaugeAdd = [this](int step) { gauge << step; };
            return h;
        }
    };

    // The listener closes on return, so the port is free but not reserved for the caller.
    static int freePort()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        return s.serverPort();
    }

private slots:
    // Shuts the shared server down while the Qt test environment still exists.
    void cleanupTestCase() { m_fresh.reset(); }

    // A fresh installation opens to its own credentials only: the built-in
    // ones of earlier versions fail, the programs' role is no superuser (it
    // cannot run programs through the server), the stored superuser is one.
    void freshClusterOpensOnlyToItsOwnCredentials_data()
    {
        // With no colon, section(':', 1) yields an empty password; "postgres:" yields user
        // postgres and an empty password.
        QTest::addColumn<QString>("who"); // "programs", "superuser", or user:password
        QTest::addColumn<bool>("connects");
        QTest::addColumn<bool>("superuser");
        // These rows expect the connection refused, so neither the credentials of earlier versions
        // nor a password-less superuser open the fresh cluster.
        QTest::newRow("built-in LogId and password") << "sa:sl" << false << false;
        QTest::newRow("superuser with the built-in password") << "postgres:sl" << false << false;
        QTest::newRow("superuser without password") << "postgres:" << false << false;
        QTest::newRow("the programs' role as stored") << "programs" << true << false;
        QTest::newRow("the superuser as stored") << "superuser" << true << true;
    }
    void freshClusterOpensOnlyToItsOwnCredentials()
    {
        QFETCH(QString, who);
        QFETCH(bool, connects);
        QFETCH(bool, superuser);
        const FreshInstallation& f = fresh();
        // The named rows "programs" and "superuser" are then replaced by what the installation
        // stored, read back through the scrambling in statistics.ini.
        QString user = who.section(QLatin1Char(':'), 0, 0);
        QString password = who.section(QLatin1Char(':'), 1);
        if (who == QLatin1String("programs")) {
            const TDatabaseConfig stored = ReadDatabaseConfig(f.iniPath());
            user = stored.logId;
            password = stored.logPassword;
        } else if (who == QLatin1String("superuser")) {
            const TLocalSuperUser stored = ReadLocalSuperUser(f.iniPath());
            user = stored.user;
            password = stored.password;
        }
        const PsqlResult r =
            psqlAsAnotherAccount(f, user, password,
                                 {QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user"),
                                  // The program reads what it is sent: one that ends at once can
                                  // make the server's write fail with a broken pipe.
                                  QStringLiteral("COPY (SELECT 1) TO PROGRAM 'cat >/dev/null'")});
        // Exit code 2 is psql's code for a connection that could not be made, and the output must
        // name the password, so a refusal caused by a server that is not running does not pass
        // this row.
        if (!connects) {
            // Refused for its password (or for having none), not for want of a server.
            QCOMPARE(r.exitCode, 2);
            QVERIFY2(r.output.contains(QStringLiteral("password")), qPrintable(r.output));
            return;
        }
        // With -tA the first line is the bare rolsuper value for the logged-in role.
        QVERIFY2(r.output.startsWith(superuser ? QStringLiteral("t") : QStringLiteral("f")), qPrintable(r.output));
        // A role that is no superuser cannot start a program as the server.
        QCOMPARE(r.exitCode, superuser ? 0 : 1);
        // A role that is not superuser is refused COPY TO PROGRAM with an error naming the
        // pg_execute_server_program role; ON_ERROR_STOP turns that error into exit code 1.
        QCOMPARE(r.output.contains(QStringLiteral("pg_execute_server_program")), !superuser);
    }

    // What a fresh installation keeps: passwords scrambled in a private
    // settings file, and a cluster that takes no login without password.
    void freshInstallationKeepsItsSecrets()
    {
        const FreshInstallation& f = fresh();
        // 0600: only the owner may read the file that holds the scrambled passwords.
        QCOMPARE(factsOf(f.iniPath()).mode, mode_t(0600));
        const TDatabaseConfig stored = ReadDatabaseConfig(f.iniPath());
        const TLocalSuperUser super = ReadLocalSuperUser(f.iniPath());
        QCOMPARE(stored.logId, QStringLiteral("sa"));
        QCOMPARE(super.user, QStringLiteral("postgres"));
        // Both passwords are generated with at least 20 characters and differ from each other, so
        // knowing one gives no login as the other role.
        QVERIFY(stored.logPassword.size() >= 20 && super.password.size() >= 20);
        QVERIFY(stored.logPassword != super.password);
        const TIniFile ini(f.iniPath());
        // The raw file value must equal ScrambleText of the password, so no password is kept there
        // in readable form.
        QCOMPARE(ini.readString(QLatin1String(kDatabaseSection), QStringLiteral("LogPassword"), {}),
                 ScrambleText(stored.logPassword));
        QCOMPARE(ini.readString(QLatin1String(kLocalDatabaseSection), QStringLiteral("SuperPassword"), {}),
                 ScrambleText(super.password));

        QFile hba(f.dataDir + QStringLiteral("/pg_hba.conf"));
        QVERIFY(hba.open(QIODevice::ReadOnly));
        int hostLines = 0;
        for (const QByteArray& raw : hba.readAll().split('\n')) {
            // Text after '#' is a comment; simplified() collapses whitespace so the method word is
            // compared as the last token.
            const QByteArray line = (raw.contains('#') ? raw.left(raw.indexOf('#')) : raw).simplified();
            if (line.isEmpty())
                continue;
            // Every rule, local and host alike, must demand scram-sha-256, so no rule allows trust
            // or peer logins.
            QVERIFY2(line.endsWith(" scram-sha-256"), line.constData());
            if (line.startsWith("host"))
                ++hostLines;
        }
        // At least one TCP rule must exist, because psqlAsAnotherAccount connects over 127.0.0.1.
        QVERIFY(hostLines > 0);
    }

    // Below "pgsql" nothing is followed. As root, that folder was the
    // service account's, and links it plants there must not make root
    // delete, truncate, chmod or chown what they name. The password file
    // reaches initdb private from the start, in a folder only root writes.
    void plantedLinksAreNeverFollowed_data()
    {
        // The four rows cover the scratch folder, the password file, the server log and pgsql
        // itself.
        QTest::addColumn<QString>("planted"); // the name that is a link
        QTest::addColumn<bool>("toFolder");
        QTest::newRow("scratch folder links to a folder") << "pgsql/data.creating" << true;
        QTest::newRow("password file links to a file") << "pgsql/.pwfile" << false;
        QTest::newRow("server log links to a file") << "pgsql/server.log" << false;
        QTest::newRow("pgsql itself links to a folder") << "pgsql" << true;
    }
    void plantedLinksAreNeverFollowed()
    {
        QFETCH(QString, planted);
        QFETCH(bool, toFolder);
        const bool root = ::geteuid() == 0;
        const passwd* service = root ? getpwnam(LocalServer::ServiceUser().toLocal8Bit().constData()) : nullptr;
        QTemporaryDir home(QDir::tempPath() + QStringLiteral("/varnel-home-XXXXXX"));
        // 0711 lets the service account pass through home to reach pgsql without listing it.
        QFile::setPermissions(home.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ExeOther | QFileDevice::ExeGroup);
        // The link targets live outside home, with known content, owner and mode 0644, so any
        // deletion, truncation, chmod or chown through a link shows in the checks at the end.
        QTemporaryDir victims;
        QVERIFY(QDir(victims.path()).mkdir(QStringLiteral("folder")));
        QFile keep(victims.filePath(QStringLiteral("folder/keep")));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        QFile file(victims.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther));

        // The pgsql folder as an installation made before left it.
        const QString pgsql = home.filePath(QStringLiteral("pgsql"));
        // For the other rows pgsql exists as a real folder; as root it is given to the service
        // account, as a previous installation would have left it.
        if (planted != QLatin1String("pgsql")) {
            QVERIFY(QDir().mkdir(pgsql));
            if (service)
                QCOMPARE(::chown(QFile::encodeName(pgsql).constData(), service->pw_uid, service->pw_gid), 0);
        }
        const QString link = home.filePath(planted);
        QVERIFY(QFile::link(victims.filePath(toFolder ? QStringLiteral("folder") : QStringLiteral("file")), link));
        // lchown changes the link itself, as if the service account had planted it; chown would
        // change the victim instead.
        if (service)
            QCOMPARE(::lchown(QFile::encodeName(link).constData(), service->pw_uid, service->pw_gid), 0);

        FailingInitdb initdb;
        TDatabaseConfig config = ReadDatabaseConfig(home.filePath(QStringLiteral("statistics.ini")));
        const QString message = createUpToInitdb(home.path(), config);
        // When pgsql itself is a link, Create must refuse with a message about the link before
        // anything below it is touched.
        if (planted == QLatin1String("pgsql")) {
            QVERIFY2(message.contains(QStringLiteral("符号链接")), qPrintable(message));
        } else {
            // Otherwise creation reaches the fake initdb: the password file must be mode 600,
            // owned by the server account, 25 bytes long, in a folder that is 710 and owned by
            // root when run as root, or 700 and owned by the test's account.
            QVERIFY2(message.contains(QStringLiteral("pwfile 600 %1 25 folder %2")
                                          .arg(serverAccount(),
                                               root ? QStringLiteral("710 root") : QStringLiteral("700 ") + myName())),
                     qPrintable(message));
            // Create takes the pgsql folder back for the test's own account, and its failure
            // cleanup removes the password file and the scratch folder.
            QCOMPARE(factsOf(pgsql).owner, myName());
            QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("pgsql/.pwfile"))));
            QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("pgsql/data.creating"))));
        }
        // What the links named is as it was.
        QVERIFY(QFileInfo::exists(keep.fileName()));
        QCOMPARE(QDir(victims.filePath(QStringLiteral("folder"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("keep")});
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
        QCOMPARE(factsOf(file.fileName()).owner, myName());
        QCOMPARE(factsOf(file.fileName()).mode, mode_t(0644));
    }

    // The programs' role keeps a password the settings name; the built-in
    // one (or none) is replaced by a random one before the cluster is made.
    void builtInPasswordIsReplaced_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<bool>("kept");
        // The built-in password is recovered by unscrambling the shipped default text, so the row
        // follows that text if it changes.
        QTest::newRow("built-in") << UnscrambleText(DefaultLogPasswordText()) << false;
        QTest::newRow("none") << QString() << false;
        QTest::newRow("the installation's own") << QStringLiteral("Own-Choice-42") << true;
    }
    void builtInPasswordIsReplaced()
    {
        QFETCH(QString, configured);
        QFETCH(bool, kept);
        QTemporaryDir home(QDir::tempPath() + QStringLiteral("/varnel-home-XXXXXX"));
        const QString iniPath = home.filePath(QStringLiteral("statistics.ini"));
        // The value is stored scrambled, as the program writes it, so ReadDatabaseConfig must give
        // back the plain text.
        TIniFile(iniPath).writeString(QLatin1String(kDatabaseSection), QStringLiteral("LogPassword"),
                                      ScrambleText(configured));
        FailingInitdb initdb;
        TDatabaseConfig config = ReadDatabaseConfig(iniPath);
        QCOMPARE(config.logPassword, configured);
        // The message is ignored: the replacement is written to the settings before initdb, so the
        // failing initdb still leaves the result in statistics.ini.
        createUpToInitdb(home.path(), config);
        const TDatabaseConfig stored = ReadDatabaseConfig(iniPath);
        // Create updates the passed config too, so the in-memory password and the stored one
        // agree.
        QCOMPARE(stored.logPassword, config.logPassword);
        if (kept) {
            QCOMPARE(stored.logPassword, configured);
        } else {
            QVERIFY(stored.logPassword != configured);
            // Generated passwords have 24 characters; the superuser's is generated in every row.
            QCOMPARE(stored.logPassword.size(), 24);
        }
        QCOMPARE(ReadLocalSuperUser(iniPath).password.size(), 24);
        QCOMPARE(factsOf(iniPath).mode, mode_t(0600));
    }

    void answeringAtOnceSkipsStartup()
    {
        Recorder r;
        // A first ping that answers 0 ends the start at once: no startup, one progress step of 5.
        r.pingAnswers = {0};
        QCOMPARE(RunLocalDatabaseStart(r.hooks()), 0);
        QCOMPARE(r.startups, 0);
        QCOMPARE(r.pings, 1);
        QCOMPARE(r.gauge, QList<int>{5});
    }

    void neverAnswering()
    {
        Recorder r;
        // With pings never answering: one ping before startup, then 81 retries, giving 82 pings
        // and 82 sleeps of 500 ms, about 41 s of waiting that the hook records instead of
        // sleeping.
        QVERIFY(RunLocalDatabaseStart(r.hooks()) != 0);
        QCOMPARE(r.startups, 1);
        QCOMPARE(r.pings, 1 + 81);
        // The gauge gets 5 for the first ping, then 10 down to 2 for the next nine, then 1 for
        // each of the remaining 72 pings.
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
        // Answer 1 is non-zero, so it still counts as no answer; only the fourth ping returns 0.
        r.pingAnswers = {2, 2, 1, 0};
        QCOMPARE(RunLocalDatabaseStart(r.hooks()), 0);
        QCOMPARE(r.pings, 4);
        // Four pings give four gauge steps, 5 then 10, 9, 8; only the three failed pings are
        // followed by a 500 ms sleep.
        QCOMPARE(r.gauge, (QList<int>{5, 10, 9, 8}));
        QCOMPARE(r.sleeps, (QList<int>{500, 500, 500}));
    }

    void createsStartsAndIsReusable()
    {
        // A whole stand-alone installation in a fresh folder: the cluster, the
        // database and the schema, then a normal start and a connection.
        QTemporaryDir home(QDir::tempPath() + QStringLiteral("/varnel-home-XXXXXX"));
        // 0711, as in plantedLinksAreNeverFollowed, so the server account can pass through home
        // when root runs the test.
        QFile::setPermissions(home.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ExeOther | QFileDevice::ExeGroup);
        qputenv("VARNEL_HOME", home.path().toUtf8());
        TDatabaseConfig c = ReadDatabaseConfig(home.filePath(QStringLiteral("statistics.ini")));
        c.port = QString::number(freePort());
        QVERIFY(!LocalServer::Exists());
        QStringList steps;
        // The progress callback records each step's text; the number argument is ignored.
        LocalServer::Create(c, [&](const QString& text, int) { steps << text; });
        QVERIFY(LocalServer::Exists());
        QVERIFY(!steps.isEmpty());

        const TPgParams params = TPgParams::fromConfig(c);
        // Create must leave the server stopped, so the ping fails until Startup below.
        QVERIFY(PgPing(params) != 0); // stopped again after creation
        const QString bin = LocalServer::FindBinDir();
        LocalServer::Startup(bin, LocalServer::DataDir(), params.port);
        TLocalStartHooks h;
        // Real hooks: pings the server, adds no extra startup and sleeps for real.
        h.ping = [&]() { return PgPing(params); };
        h.startup = []() {};
        h.sleepMs = [](int ms) { QThread::msleep(ulong(ms)); };
        h.gaugeAdd = [](int) {};
        QCOMPARE(RunLocalDatabaseStart(h), 0);
        {
            TPgConnection conn(params);
            QCOMPARE(conn.queryValue(QStringLiteral("SELECT count(*) FROM SYS_SCHEMA_VERSION")).toInt() > 0, true);
            // The database must be created with the C collation.
            QCOMPARE(conn.queryValue(
                         QStringLiteral("SELECT datcollate FROM pg_database WHERE datname = current_database()")),
                     QStringLiteral("C"));
        }
        // The password is the one from the configuration, nothing else.
        TPgParams wrong = params;
        wrong.password = QStringLiteral("not-it");
        // Another password must be refused, so the cluster takes exactly the configured one.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TPgConnection{wrong});
        QCOMPARE(LocalServer::Shutdown(bin, LocalServer::DataDir()), 0);
        qunsetenv("VARNEL_HOME");
    }

    void portInUseIsRefusedAndLeavesNothing()
    {
        QTemporaryDir home(QDir::tempPath() + QStringLiteral("/varnel-home-XXXXXX"));
        QFile::setPermissions(home.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ExeOther | QFileDevice::ExeGroup);
        qputenv("VARNEL_HOME", home.path().toUtf8());
        QTcpServer occupant;
        QVERIFY(occupant.listen(QHostAddress::LocalHost, 0));
        TDatabaseConfig c = ReadDatabaseConfig(home.filePath(QStringLiteral("statistics.ini")));
        // The occupant keeps the port taken for the whole test.
        c.port = QString::number(occupant.serverPort());
        // The user set the port: it is kept, and refused while taken.
        TIniFile(home.filePath(QStringLiteral("statistics.ini")))
            .writeString(QLatin1String(kDatabaseSection), QStringLiteral("PORT"), c.port);
        try {
            LocalServer::Create(c);
            QFAIL("a port in use was accepted");
        } catch (const EConfigError& e) {
            QVERIFY2(e.message().contains(c.port), qPrintable(e.message()));
        }
        // The refusal comes before the cluster exists and leaves no scratch folder behind.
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
        // Creating home below a regular file fails with "not a directory" for any account, so the
        // refusal does not depend on file permissions that root would ignore.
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
        // A folder that does not exist, so the lookup of the PostgreSQL programs fails before any
        // folder is made.
        qputenv("VARNEL_PG_BINDIR", "/nonexistent/bin");
        TDatabaseConfig c;
        // A fixed port is enough, since the refusal is expected before the port is checked.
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

// A network installation under load: a server database made by the server
// set-up, eight client processes (each with its own statistics.ini, logged
// in as its own user, connected with the programs' connection code) each
// saving 1,000 new members through the save pipeline, one transaction and
// one log entry per save. Prints saves per second beside eight processes
// doing a plain INSERT loop, then checks that every saved row and every log
// entry is there. Runs on the test cluster (start it with
//   scripts/pg-test-cluster.sh start build/pgtest build/tests/make_template_db
// and pass VARNEL_TEST_PGENV=build/pgtest/env), or through scripts/bench.sh.
// Options: --clients N (default 8), --saves N per client (default 1000).

#include "client/records/OperationLog.h"
#include "client/records/RecordSet.h"
#include "client/records/SavePipeline.h"
#include "client/shell/DMComPty.h"
#include "client/shell/LoginService.h"
#include "client/shell/SystemInfo.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/NetworkSettings.h"
#include "common/database/PgConnection.h"
#include "common/database/QtConnection.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"
#include "common/security/PasswordHash.h"

#include "tests/support/TestServerDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <exception>

namespace {

// The one organization every client saves its members into; the controller inserts it into D01
// below "001" and gives it to each clerk user as PARTYORGID.
const QString kOrg = QStringLiteral("001.002");
// Every clerk user shares this password: the controller stores its hash once, and each client
// checks its login with the plain text.
const QString kPassword = QStringLiteral("Secret99");

// Returns the integer that follows the name, or the fallback when the name is missing or is the
// last argument. A non-numeric value gives 0.
int option(const QStringList& args, const QString& name, int fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
}
// Same lookup as option, but returns the raw text, or an empty string when the name is missing or
// last.
QString textOption(const QStringList& args, const QString& name)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
}

// Client numbers map to the user names that the controller inserts into SYS_OPERATE, so client 3
// logs in as clerk3.
QString userOf(int client) { return QStringLiteral("clerk%1").arg(client); }
// keyOf("c", 3, 42) gives "c3_00042". The "c" prefix marks pipeline rows and "p" marks plain rows.
// The underscore lets the check LIKE 'c3\_%' separate client 3 from client 30.
QString keyOf(const QString& prefix, int client, int i)
{
    return QStringLiteral("%1%2_%3").arg(prefix).arg(client).arg(i, 5, 10, QLatin1Char('0'));
}

// One client: connects from its statistics.ini, logs in, saves.
int runClient(const QStringList& args)
{
    const int client = option(args, QStringLiteral("--client"), 0);
    const int saves = option(args, QStringLiteral("--saves"), 1000);
    const bool plain = args.contains(QStringLiteral("--plain"));
    // The ini path is the one the controller wrote for this client number. The client's connection
    // is opened under the kConParty name.
    const TDatabaseConfig config = ReadDatabaseConfig(textOption(args, QStringLiteral("--ini")));
    const QSqlDatabase db = OpenQtConnection(QLatin1String(TDMComPty::kConParty), TPgParams::fromConfig(config));
    // Plain mode is the baseline: the same four columns per row, with "p" keys, and no login,
    // record set, save pipeline or operation log.
    if (plain) {
        for (int i = 0; i < saves; ++i)
            ExecSql(db, QStringLiteral("INSERT INTO A01 (A0000, A0101, A0159, A0160) VALUES (?, ?, '3', ?)"),
                    {keyOf(QStringLiteral("p"), client, i), QStringLiteral("人员%1").arg(i), kOrg});
        return 0;
    }
    ReleaseStaleClaim(db);
    TLoginService login(db);
    const auto user = login.CheckLogin(userOf(client), kPassword);
    // Each client claims its login with an address built from its number. A failed check or claim
    // throws, main turns that into exit code 1, and runClients then reports a failed client.
    if (!user || !login.ClaimLogin(userOf(client), QStringLiteral("10.0.0.%1").arg(client + 1)))
        throw EConfigError(QStringLiteral("client %1 could not log in").arg(client));
    // The process-wide version type, user, operation log and structure are all set before the
    // first SaveRecord. The controller later counts this user's log entries under the same clerk
    // name.
    SystemInfo().VersionType = TVersionType::vtNetWorkClient;
    SystemInfo().CurrentUser = *user;
    InstallOperationLog();
    CurrentStructure = TStructureDBManager(db).LoadStructure();
    const TFixedClock clock(QDate(2024, 6, 15));

    TRecordSet members(db, QStringLiteral("A01"), TRecordKey{QStringLiteral("A0000")});
    members.Open({{QStringLiteral("A0000"), QStringLiteral("-")}});
    // Each pass inserts a fresh record and fills the same four columns as the plain loop. It then
    // runs it through SaveRecord, which gives one transaction and one log entry per save.
    for (int i = 0; i < saves; ++i) {
        members.Insert();
        members.SetValue(QStringLiteral("A0000"), keyOf(QStringLiteral("c"), client, i));
        members.SetValue(QStringLiteral("A0101"), QStringLiteral("人员%1").arg(i));
        members.SetValue(QStringLiteral("A0159"), QStringLiteral("3"));
        members.SetValue(QStringLiteral("A0160"), kOrg);
        TSaveRequest r;
        r.Db = db;
        r.Record = &members;
        r.Business = QStringLiteral("PartyMember");
        r.SetNames = QStringLiteral("A01");
        r.Clock = &clock;
        const TSaveOutcome outcome = SaveRecord(r);
        // A Failed outcome carries the exception, which is rethrown as it is. Any other outcome
        // that is not saved is a refusal and ends the client with its message.
        if (outcome.Result == TSaveResult::Failed)
            std::rethrow_exception(outcome.Error);
        if (!outcome.Saved())
            throw EConfigError(
                QStringLiteral("client %1, save %2 refused: %3").arg(client).arg(i).arg(outcome.Message));
    }
    // The claim is released so that the controller's final LOGINIP check finds no claim left.
    ReleaseUserClaim(db, user->UserLog);
    return 0;
}

// Runs the clients as processes at once; returns the seconds they took.
double runClients(const QStringList& inis, int saves, bool plain)
{
    QList<QProcess*> processes;
    QElapsedTimer timer;
    timer.start();
    for (int c = 0; c < inis.size(); ++c) {
        // All processes are started before any is waited on, so the clients run at once. The timer
        // therefore spans from the first start to the last finish. ForwardedChannels passes each
        // child's output and errors through to this console.
        auto* p = new QProcess;
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList args{QStringLiteral("--client"), QString::number(c),      QStringLiteral("--saves"),
                         QString::number(saves),     QStringLiteral("--ini"), inis.at(c)};
        if (plain)
            args << QStringLiteral("--plain");
        // The child reruns this same executable, and the --client argument makes main take the
        // runClient path.
        p->start(QCoreApplication::applicationFilePath(), args);
        processes << p;
    }
    bool ok = true;
    // waitForFinished(-1) waits without a timeout. Every process is still waited on and deleted
    // even after an earlier one has failed, and only then is the combined result checked.
    for (QProcess* p : processes) {
        p->waitForFinished(-1);
        ok = ok && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
        delete p;
    }
    if (!ok)
        throw EConfigError(QStringLiteral("a client failed"));
    return double(timer.nsecsElapsed()) / 1e9;
}

int runController(const QStringList& args, QTextStream& out)
{
    const int clients = qMax(1, option(args, QStringLiteral("--clients"), 8));
    const int saves = qMax(1, option(args, QStringLiteral("--saves"), 1000));
    // The server database is created before the try block, so a failure here reaches main's
    // handler instead of this report.
    const TTestServerDatabase server(QStringLiteral("soak_"));

    int failures = 0;
    try {
        const TNetworkSettings settings = server.clientSettings();
        QTemporaryDir homes;
        QStringList inis;
        for (int c = 0; c < clients; ++c) {
            inis << homes.filePath(QStringLiteral("client%1.ini").arg(c));
            // Every client gets the same network settings, each in its own ini file inside the
            // temporary folder.
            WriteNetworkSettings(inis.back(), settings);
        }
        TPgConnection owner(server.adminParams());
        // The set-up rows are inserted under the database owner's role, through the admin
        // connection.
        owner.execScript(QStringLiteral("SET ROLE ") + owner.quotedIdentifier(server.owner()));
        owner.execScript(QStringLiteral("INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001', '某市委员会', ''), "
                                        "('001.002', '第一支部', '001')"));
        const QString hash = HashPassword(kPassword);
        // User ids run from 100 upward, one per client, all with the same hash and organization.
        for (int c = 0; c < clients; ++c)
            owner.queryValue(QStringLiteral("INSERT INTO SYS_OPERATE (USERID, USERNAME, USERLOG, PASSWORD, PARTYORGID) "
                                            "VALUES ($1, $2, $2, $3, $4)"),
                             {QString::number(100 + c), userOf(c), hash, kOrg});

        const int total = clients * saves;
        const double pipeline = runClients(inis, saves, false);
        // The plain run comes second on the same database. Its "p" keys keep it out of the counts
        // of "c" rows that follow.
        const double plain = runClients(inis, saves, true);
        out << QStringLiteral("%1 clients x %2 saves on one server database\n").arg(clients).arg(saves);
        // The rate is total saves over seconds: 8 clients x 1000 saves in 4.00 s prints 2000
        // saves/s.
        out << QStringLiteral("  save pipeline:      %1 s, %2 saves/s\n")
                   .arg(pipeline, 0, 'f', 2)
                   .arg(total / pipeline, 0, 'f', 0);
        out << QStringLiteral("  plain INSERT loop:  %1 s, %2 rows/s\n")
                   .arg(plain, 0, 'f', 2)
                   .arg(total / plain, 0, 'f', 0);

        // Every saved row and every log entry is there, nothing twice.
        for (int c = 0; c < clients; ++c) {
            // Counts the distinct keys of one client. Together with the overall count(*) below
            // equalling clients x saves, this shows that no row is missing or stored twice.
            const int rows = owner
                                 .queryValue(QStringLiteral("SELECT count(DISTINCT A0000) FROM A01 WHERE A0000 LIKE $1 "
                                                            "AND A0160 = $2 AND A0101 LIKE '人员%'"),
                                             {QStringLiteral("c%1\\_%").arg(c), kOrg})
                                 .toInt();
            // There must be exactly one LOGSTATUS 0 entry per save for each clerk.
            const int entries = owner
                                    .queryValue(QStringLiteral("SELECT count(*) FROM LOGINFO WHERE LOGUSER = $1 AND "
                                                               "LOGSTATUS = 0"),
                                                {userOf(c)})
                                    .toInt();
            if (rows != saves || entries != saves) {
                out << QStringLiteral("  MISSING: client %1 has %2 rows and %3 log entries of %4\n")
                           .arg(c)
                           .arg(rows)
                           .arg(entries)
                           .arg(saves);
                ++failures;
            }
        }
        const int allRows = owner.queryValue(QStringLiteral("SELECT count(*) FROM A01 WHERE A0000 LIKE 'c%'")).toInt();
        // Any user still holding a non-empty LOGINIP counts as a claim that was not released.
        const int claims =
            owner.queryValue(QStringLiteral("SELECT count(*) FROM SYS_OPERATE WHERE LOGINIP <> ''")).toInt();
        if (allRows != total || claims != 0) {
            out << QStringLiteral("  MISSING: %1 rows of %2, %3 claims left\n").arg(allRows).arg(total).arg(claims);
            ++failures;
        }
        if (failures == 0)
            out << QStringLiteral("  verified: %1 rows and %1 log entries, %2 per client; every claim released\n")
                       .arg(total)
                       .arg(saves);
    } catch (const std::exception& e) {
        out << QStringLiteral("failed: %1\n").arg(QString::fromUtf8(e.what()));
        ++failures;
    }
    out.flush();
    // Any missing row, missing entry, leftover claim or exception gives exit code 1.
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    try {
        // A process that has --client among its arguments is a child started by runClients. Any
        // other process is the controller.
        if (args.contains(QStringLiteral("--client")))
            return runClient(args);
        return runController(args, out);
    } catch (const std::exception& e) {
        QTextStream(stderr) << "bench_network_soak: " << QString::fromUtf8(e.what()) << '\n';
        return 1;
    }
}

// Export and import of an organization's package with its sets, each
// printed beside its bare counterpart in the same run:
//   export + pack   beside  the persons chosen once, COPY ... TO STDOUT of
//                           the same rows into files + the same encrypted
//                           archive (libarchive)
//   import          beside  COPY ... FROM STDIN of the same rows into the
//                           same tables of an empty database, committed
//   import as a user's own role (a network installation, under the row
//   rules)          beside  the same COPY
// The organization is the prefecture "001.001" of the generated province
// (--database NAME, from bench_province_generate: 100,000 of 1,000,000
// persons), or one organization of a fresh database holding all of
// --persons N (default 100,000). Runs on the test cluster (scripts/bench.sh
// starts it; otherwise start it with
//   scripts/pg-test-cluster.sh start build/pgtest build/tests/make_template_db
// and pass VARNEL_TEST_PGENV=build/pgtest/env). --rounds N (default 3): each
// side runs first in every other round, and the medians are printed last.

#include "bench/support/BenchSupport.h"
#include "bench/support/PlainArchive.h"
#include "client/exchange/InfoExchange.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/NetworkRoles.h"
#include "common/database/PgConnection.h"
#include "common/database/QtConnection.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageSettings.h"

#include "tests/support/TestDatabase.h"
#include "tests/support/TestServerDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <libpq-fe.h>

namespace {

// Every subtree filter keys on this code: a subtree is the code itself or any code that starts
// with it plus a dot, so "001.001.002" belongs to it while "001.0010" does not.
const QString kOrg = QStringLiteral("001.001");

// Fills a fresh database with the parent organization "001" and "001.001" under it, 20 D05 rows,
// and for each person 'P1'..'PN' one A01, two A02 (d = 1, 2), one C02 and one C03 row, all tied to
// "001.001"; with persons = 3, A02 gets 6 rows. The modulo operators are written "% 9" and "% 100"
// with a space, so arg() does not take them for placeholders and replaces only %1. The closing
// ANALYZE gives the planner statistics before anything is timed.
void seed(TPgConnection& conn, int persons)
{
    conn.execScript(
        QStringLiteral(
            "INSERT INTO D01 (D0107, D0127, D0101, D0121) VALUES ('001', '', '市委', '611'), ('001.001', '001', "
            "'一党委', '611');"
            "INSERT INTO D05 (D0107, D0501, D0507) SELECT '001.001', '1', '2020010' || (g % 9 + 1) FROM "
            "generate_series(1, 20) g;"
            "INSERT INTO A01 (A0000, A0101, A0104, A0107, A0117, A0159, A0160, A0162) SELECT 'P' || g, '人员' || g, "
            "'1', '19800101', '01', '5', '001.001', '单位' || (g % 100) FROM generate_series(1, %1) g;"
            "INSERT INTO A02 (A0000, A0215, A0203, A0243) SELECT 'P' || g, '0' || d, '001.001', '20150101' FROM "
            "generate_series(1, %1) g, generate_series(1, 2) d;"
            "INSERT INTO C02 (A0000, C0201, C0257) SELECT 'P' || g, '20050701', '001.001' FROM generate_series(1, %1) "
            "g;"
            "INSERT INTO C03 (A0000, C0301, C0304, C0307) SELECT 'P' || g, '001.001', '20100101', '111' FROM "
            "generate_series(1, %1) g;"
            "ANALYZE;")
            .arg(persons));
}

// The persons of the organization's subtree (by their organization or
// their branch relation), chosen once into a table of the session.
void choosePersons(TPgConnection& conn, const QString& org)
{
    // UNION merges persons whose own organization lies in the subtree with persons whose C03
    // branch relation does, dropping duplicates, which the primary key needs. The join with A01
    // keeps only persons that exist there. The table is created inside exportBare's transaction,
    // so its ROLLBACK removes it and the next round can create it again.
    conn.execScript(QStringLiteral("CREATE TEMP TABLE BARE_PERSONS AS SELECT A0000 FROM A01 WHERE A0160 = '%1' OR "
                                   "A0160 LIKE '%1.%' UNION SELECT C03.A0000 FROM C03 JOIN A01 ON A01.A0000 = "
                                   "C03.A0000 WHERE C03.C0323 = '%1' OR C03.C0323 LIKE '%1.%'; "
                                   "ALTER TABLE BARE_PERSONS ADD PRIMARY KEY (A0000); ANALYZE BARE_PERSONS")
                        .arg(org));
}

// Organization sets are filtered by their D0107 subtree, person sets by the chosen persons, so
// this must run on the connection that ran choosePersons. For a set A02 with fields A0000, A0215
// it yields "SELECT A0000,A0215 FROM A02 WHERE A0000 IN (SELECT A0000 FROM BARE_PERSONS)". The
// field order is the same one importBare lists in its COPY.
QString selectOf(const TExchangeSet& set, const QString& org)
{
    const QString where = set.organizationSet ? QStringLiteral("D0107 = '%1' OR D0107 LIKE '%1.%'").arg(org)
                                              : QStringLiteral("A0000 IN (SELECT A0000 FROM BARE_PERSONS)");
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(set.fields.join(QLatin1Char(',')), set.table, where);
}

// COPY OUT of a statement into a file.
void copyOutToFile(PGconn* conn, const QString& select, const QString& path)
{
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    // Only PGRES_COPY_OUT lets the transfer start; any other status throws with the server's
    // message.
    PGresult* res = PQexec(conn, ("COPY (" + select + ") TO STDOUT").toUtf8().constData());
    if (PQresultStatus(res) != PGRES_COPY_OUT)
        throw EVarnelError(QString::fromUtf8(PQerrorMessage(conn)));
    PQclear(res);
    char* buffer = nullptr;
    int n;
    // With async 0 the call blocks. It returns a row's length while rows remain, then -1 at the
    // end or -2 on error, which both stop the loop. Each row buffer is freed after it is written.
    while ((n = PQgetCopyData(conn, &buffer, 0)) > 0) {
        out.write(buffer, n);
        PQfreemem(buffer);
    }
    // Reading the remaining results to the end, including the COPY's final status, leaves the
    // connection ready for the next statement.
    while ((res = PQgetResult(conn)))
        PQclear(res);
}

// Speed is bare time over our time: ours 400 ms and raw 100 ms give 25.0%. When ours is 0 it
// prints 0.0 instead of dividing by zero.
void line(QTextStream& out, const char* what, qint64 ours, const char* bare, qint64 raw)
{
    out << QString::asprintf("%-16s %8lld ms   %-40s %8lld ms   %s   speed %5.1f%% of bare\n", what,
                             static_cast<long long>(ours), bare, static_cast<long long>(raw),
                             qPrintable(BenchRatio(ours, raw)), ours > 0 ? 100.0 * double(raw) / double(ours) : 0.0);
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Both options are clamped to at least 1, so zero or negative values still run one person and
    // one round.
    const int persons = qMax(1, BenchOption(args, QStringLiteral("--persons"), 100000));
    const int rounds = qMax(1, BenchOption(args, QStringLiteral("--rounds"), 3));
    QTextStream out(stdout);
    try {
        std::unique_ptr<TTestDatabase> fresh;
        QSqlDatabase sourceDb;
        TPgParams sourceParams;
        // The organization is the same with or without --database; --persons is ignored when a
        // database is named.
        QString org = kOrg;
        const QString existing = BenchText(args, QStringLiteral("--database"));
        if (!existing.isEmpty()) {
            sourceParams = TTestDatabase::clusterParams().withDatabase(existing);
            sourceDb = OpenQtConnection(QStringLiteral("benchSource"), sourceParams);
        } else {
            // The fresh database lives until the try block ends. It is seeded through a separate
            // connection that closes at the end of this block, before any timing.
            fresh = std::make_unique<TTestDatabase>(QStringLiteral("benchSource"));
            sourceDb = fresh->db();
            sourceParams = fresh->params();
            TPgConnection conn(sourceParams);
            seed(conn, persons);
        }
        // The structure and the set list are loaded once and shared by every export and import in
        // every round.
        std::unique_ptr<TOpenStructure> structure = TStructureDBManager(sourceDb).LoadStructure();
        const QList<TExchangeSet> sets = ExchangeSets(*structure);
        out << "persons of " << org << ": "
            << QueryValue(sourceDb, QStringLiteral("SELECT count(*) FROM A01 WHERE A0160 = ? OR A0160 LIKE ?"),
                          {org, org + QStringLiteral(".%")})
                   .toLongLong()
            << " of " << QueryValue(sourceDb, QStringLiteral("SELECT count(*) FROM A01")).toLongLong()
            << ", sets: " << sets.size() << "\n";
        // All rounds write into this one directory, which is removed on exit; every file name
        // carries the round number, so no round overwrites another.
        QTemporaryDir work;
        const QString password = DefaultArchivePassword();

        QList<qint64> exports, rawExports, imports, rawImports, owns;
        for (int r = 0; r < rounds; ++r) {
            // Each side runs first in every other round: the one after finds
            // the server's and the system's caches warmer.
            const bool bareFirst = r % 2 == 1;
            // Export + pack.
            TExportRequest request;
            request.orgCode = org;
            request.orgName = QStringLiteral("一党委");
            request.password = password;
            request.packagePath = work.filePath(QStringLiteral("package%1.rar").arg(r));
            const auto exportOurs = [&] {
                QElapsedTimer timer;
                timer.start();
                ExportInformation(sourceDb, *structure, request);
                return timer.elapsed();
            };
            const QString rawFolder = work.filePath(QStringLiteral("raw%1").arg(r));
            QDir().mkpath(rawFolder);
            QStringList rawFiles;
            const auto exportBare = [&] {
                QElapsedTimer timer;
                timer.start();
                TPgConnection conn(sourceParams);
                // REPEATABLE READ makes every COPY read one snapshot, the same one the temporary
                // person table was built from. Opening the connection counts toward the bare time.
                conn.execScript(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ"));
                choosePersons(conn, org);
                for (const TExchangeSet& set : sets) {
                    // Files are appended in the order of sets; importBare reads rawFiles[i] as the
                    // rows of sets[i], so both loops must keep the same order.
                    rawFiles << QDir(rawFolder).filePath(set.table + QStringLiteral(".txt"));
                    copyOutToFile(conn.handle(), selectOf(set, org), rawFiles.last());
                }
                // Nothing is written here; the rollback only ends the snapshot and drops
                // BARE_PERSONS. Packing the archive stays inside the timed span.
                conn.execScript(QStringLiteral("ROLLBACK"));
                PlainPack(work.filePath(QStringLiteral("raw%1.zip").arg(r)), rawFiles, password.toUtf8());
                return timer.elapsed();
            };
            qint64 exportMs = 0, rawExportMs = 0;
            if (bareFirst) {
                rawExportMs = exportBare();
                exportMs = exportOurs();
            } else {
                exportMs = exportOurs();
                rawExportMs = exportBare();
            }
            exports << exportMs;
            rawExports << rawExportMs;
            line(out, "export + pack", exportMs, "persons chosen, COPY out + archive", rawExportMs);
            // Sizes are in decimal megabytes (bytes / 1e6).
            out << QString::asprintf("                 (the package %.1f MB, the bare archive %.1f MB)\n",
                                     double(QFileInfo(request.packagePath).size()) / 1e6,
                                     double(QFileInfo(work.filePath(QStringLiteral("raw%1.zip").arg(r))).size()) / 1e6);

            // Import beside COPY of the same rows into the same tables.
            TTestDatabase target(QStringLiteral("benchTarget"));
            // Each round imports into a new database that holds the root organization '001', the
            // same code the request gives as the user's organization.
            ExecSql(target.db(), QStringLiteral("INSERT INTO D01 (D0107, D0127, D0101) VALUES ('001', '', '市委')"));
            TTestDatabase bare(QStringLiteral("benchBare"));
            TImportRequest in;
            in.packagePath = request.packagePath;
            in.password = password;
            in.userOrgCode = QStringLiteral("001");
            const auto importOurs = [&] {
                QElapsedTimer timer;
                timer.start();
                ImportInformation(target.db(), *structure, in);
                return timer.elapsed();
            };
            const auto importBare = [&] {
                QElapsedTimer timer;
                timer.start();
                // The bare side loads every set in one transaction and commits before the timer is
                // read, so the commit's cost is counted as it is on our side.
                TPgConnection conn(bare.params());
                conn.execScript(QStringLiteral("BEGIN"));
                for (qsizetype i = 0; i < sets.size(); ++i) {
                    QFile f(rawFiles[i]);
                    f.open(QIODevice::ReadOnly);
                    // The column list is the same field list selectOf exported, so the text
                    // columns of each file line up with the table.
                    conn.copyIn(QStringLiteral("COPY %1 (%2) FROM STDIN")
                                    .arg(sets[i].table, sets[i].fields.join(QLatin1Char(','))),
                                f.readAll());
                }
                conn.execScript(QStringLiteral("COMMIT"));
                return timer.elapsed();
            };
            qint64 importMs = 0, rawImportMs = 0;
            if (bareFirst) {
                rawImportMs = importBare();
                importMs = importOurs();
            } else {
                importMs = importOurs();
                rawImportMs = importBare();
            }
            imports << importMs;
            rawImports << rawImportMs;
            line(out, "import", importMs, "COPY in (same rows, same tables)", rawImportMs);

            // The same import by a user logged in as his own role on a
            // network installation: the rows pass the row rules.
            {
                TTestServerDatabase server(QStringLiteral("benchown_"));
                TPgParams owner = server.adminParams();
                owner.host = QStringLiteral("127.0.0.1");
                owner.user = server.owner();
                owner.password = server.ownerPassword();
                const TNetworkRoles roles = NetworkRolesOf(server.owner());
                QString login;
                {
                    TPgConnection conn(owner);
                    // User 2 is given organization '001' and function right '2463'; MakeUserLogin
                    // then creates a login role for that user with the password used below.
                    conn.execScript(QStringLiteral(
                        "INSERT INTO D01 (D0107, D0127, D0101) VALUES ('001', '', '市委');"
                        "INSERT INTO SYS_OPERATE (USERID, USERNAME, USERLOG, PARTYORGID) VALUES (2, '市委', 'bench', "
                        "'001');"
                        "INSERT INTO SYS_USER_RIGHT (USERID, RIGHTID, RIGHTTYPE) VALUES (2, '2463', 'FUNCTION')"));
                    login = MakeUserLogin(conn, 2, QStringLiteral("bench"), QStringLiteral("bench-pw-1"), false);
                }
                TPgParams own = owner;
                own.user = login;
                own.password = QStringLiteral("bench-pw-1");
                {
                    // The import runs through this user's own login role. It is timed against the
                    // same round's bare COPY, since no separate bare run is made for it.
                    QSqlDatabase db = OpenQtConnection(QStringLiteral("benchOwn"), own);
                    QElapsedTimer timer;
                    timer.start();
                    ImportInformation(db, *structure, in);
                    const qint64 ownMs = timer.elapsed();
                    owns << ownMs;
                    line(out, "import as own role", ownMs, "COPY in (same rows, same tables)", rawImportMs);
                    db.close();
                }
                // Qt expects every QSqlDatabase handle of a connection to be gone before
                // removeDatabase, which is why the handle lives in the inner block.
                QSqlDatabase::removeDatabase(QStringLiteral("benchOwn"));
                // Cleanup runs as the cluster's superuser. FORCE ends sessions still connected to
                // the database. Roles belong to the cluster, not to the database, so dropping the
                // database leaves them; the user's login and the admin login role are dropped by
                // name, IF EXISTS making a missing one harmless.
                TPgConnection su(TTestDatabase::clusterParams());
                su.execScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)")
                                  .arg(su.quotedIdentifier(server.database())));
                for (const QString& r : {login, LoginRoleFor(roles.LoginPrefix, QStringLiteral("admin"))})
                    su.execScript(QStringLiteral("DROP ROLE IF EXISTS %1").arg(su.quotedIdentifier(r)));
            }
        }
        // Medians are printed only when there is more than one round. The own-role import is set
        // against the median of the plain bare imports.
        if (rounds > 1) {
            out << "median of " << rounds << " rounds (each side first in every other round):\n";
            line(out, "export + pack", BenchMedian(exports), "persons chosen, COPY out + archive",
                 BenchMedian(rawExports));
            line(out, "import", BenchMedian(imports), "COPY in (same rows, same tables)", BenchMedian(rawImports));
            line(out, "import as own role", BenchMedian(owns), "COPY in (same rows, same tables)",
                 BenchMedian(rawImports));
        }
    } catch (const EVarnelError& e) {
        // Only EVarnelError is caught; it prints the message to stderr and exits with status 1.
        QTextStream(stderr) << "bench_exchange: " << e.message() << "\n";
        return 1;
    }
    return 0;
}

// Rosters of the member template at two sizes, each beside the bare
// statement it runs, and each with the peak resident memory it took:
//   roster  the roster for the window (counted, read in batches on a
//           connection of its own into its working file, every sheet's
//           head and best-fit widths made, the first sheet's rows laid in)
//   xlsx    the same roster written straight into an xlsx file row by row
//   bare    the same statement read to its last row in batches of the same
//           size on the same kind of connection, every value made a text
// The sizes are the subtree of "001.001" and the whole tree "001": on the
// generated province (--database NAME, from bench_province_generate) the
// prefecture of 100,000 persons and all 1,000,000; on a fresh database of
// the test cluster (scripts/bench.sh starts it) --persons n (default
// 100,000), a tenth of them below "001.001". --rounds n (default 3): the
// median is printed.

#include "bench/support/BenchSupport.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SubtreeRestriction.h"
#include "client/report/roster/Roster.h"
#include "client/report/workbook/Workbook.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/PgConnection.h"
#include "common/database/QtConnection.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <libpq-fe.h>
#include <malloc.h>

namespace {

void fill(const QSqlDatabase& db, int persons)
{
    ExecSql(db,
            QStringLiteral("INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001', '党委', ''), "
                           "('001.001', '一支部', '001'), ('001.002', '二支部', '001')"));
    ExecSql(db,
            QStringLiteral("INSERT INTO A01 (A0000, A0101, A0104, A0107A, A0117, A0159, A0160) SELECT 'P' || "
                           "lpad(g::text, 8, '0'), '党员' || g, (1 + g % 2)::text, (1940 + g % 60)::text || "
                           "'0615', '01', '5', CASE WHEN g % 10 = 0 THEN '001.001' ELSE '001.002' END "
                           "FROM generate_series(1, ?::int) g"),
            {persons});
    ExecSql(db, QStringLiteral("ANALYZE A01"));
}

// The statement read to its end the way the roster reads it, each value
// made a text; returns the rows.
qint64 bareRead(const TPgParams& params, const QString& sql)
{
    TPgConnection conn(params);
    conn.execScript(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    conn.execScript(QStringLiteral("DECLARE bare NO SCROLL CURSOR FOR ") + sql);
    qint64 rows = 0;
    qint64 chars = 0;
    for (;;) {
        TPgResult batch = conn.execResult(QStringLiteral("FETCH %1 FROM bare").arg(TRosterFiller::BatchRows));
        const int n = PQntuples(batch.get());
        if (n == 0)
            break;
        for (int i = 0; i < n; ++i)
            for (int f = 0; f < PQnfields(batch.get()); ++f)
                chars += QString::fromUtf8(PQgetvalue(batch.get(), i, f)).size();
        rows += n;
    }
    conn.execScript(QStringLiteral("ROLLBACK"));
    Q_UNUSED(chars);
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    const int rounds = qMax(1, BenchOption(args, QStringLiteral("--rounds"), 3));
    try {
        std::unique_ptr<TTestDatabase> fresh;
        QSqlDatabase db;
        TPgParams params;
        const QString existing = BenchText(args, QStringLiteral("--database"));
        if (!existing.isEmpty()) {
            params = TTestDatabase::clusterParams().withDatabase(existing);
            db = OpenQtConnection(QStringLiteral("ADOConParty"), params);
        } else {
            fresh = std::make_unique<TTestDatabase>();
            db = fresh->db();
            params = fresh->params();
        }
        TStructureDBManager structure(db);
        CurrentStructure = structure.LoadStructure();
        CurrentCustomStructure = structure.LoadCustomStructure(CurrentStructure.get());
        if (fresh)
            fill(db, qMax(10, BenchOption(args, QStringLiteral("--persons"), 100000)));

        QTemporaryDir files;
        out << "size        roster ms   xlsx ms     bare ms   roster/bare   xlsx/bare   roster peak MB   xlsx peak MB"
               "   bare peak MB   (median of "
            << rounds << ")\n";
        out.flush();
        for (const QString& code : {QStringLiteral("001.001"), QStringLiteral("001")}) {
            TSQLBuilder list(nullptr);
            list.SetMainTable(QStringLiteral("A01"));
            RestrictToOrgSubtree(list, QStringLiteral("A01"), QStringLiteral("A0160"), code, false);
            const TRosterPlan plan = PlanRoster(db, list, QStringLiteral("PartyMember"),
                                                {QStringLiteral("PM01"), QStringLiteral("党员名册"), 10}, false);
            QList<qint64> rosterTimes, xlsxTimes, bareTimes;
            double rosterPeak = 0, xlsxPeak = 0, barePeak = 0;
            qint64 records = 0;
            for (int r = 0; r < rounds; ++r) {
                QElapsedTimer timer;
                // Each phase's peak above what is resident as it starts,
                // freed memory handed back first.
                malloc_trim(0);
                double before = ResidentMegabytes();
                ResetPeakMemory();
                timer.start();
                {
                    // Timed until the roster is made; the window keeps it,
                    // so its freeing is not part of the figure.
                    TWorkbook book;
                    records = TRosterFiller(params, plan).Fill(book).Records;
                    rosterTimes << timer.elapsed();
                }
                rosterPeak = std::max(rosterPeak, PeakResidentMegabytes() - before);

                malloc_trim(0);
                before = ResidentMegabytes();
                ResetPeakMemory();
                timer.restart();
                TRosterFiller(params, plan).WriteXlsx(files.filePath(QStringLiteral("roster.xlsx")));
                xlsxTimes << timer.elapsed();
                xlsxPeak = std::max(xlsxPeak, PeakResidentMegabytes() - before);

                malloc_trim(0);
                before = ResidentMegabytes();
                ResetPeakMemory();
                timer.restart();
                bareRead(params, plan.Sections.first().Sql);
                bareTimes << timer.elapsed();
                barePeak = std::max(barePeak, PeakResidentMegabytes() - before);
            }
            const qint64 roster = BenchMedian(rosterTimes);
            const qint64 xlsx = BenchMedian(xlsxTimes);
            const qint64 bare = BenchMedian(bareTimes);
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
                       .arg(records, -8)
                       .arg(roster, 12)
                       .arg(xlsx, 9)
                       .arg(bare, 11)
                       .arg(BenchRatio(roster, bare), 13)
                       .arg(BenchRatio(xlsx, bare), 11)
                       .arg(rosterPeak, 16, 'f', 1)
                       .arg(xlsxPeak, 14, 'f', 1)
                       .arg(barePeak, 14, 'f', 1);
            out.flush();
        }
        out << "(peak MB: the most resident memory above what was resident as each began)\n";
        CurrentCustomStructure.reset();
        CurrentStructure.reset();
    } catch (const EVarnelError& e) {
        out << "failed: " << e.message() << "\n";
        return 1;
    }
    return 0;
}

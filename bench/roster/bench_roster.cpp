// A roster of 100,000 persons of the member template: the whole roster
// (counted, read in batches on a connection of its own, laid into two
// sheets with best-fit widths) beside the bare statement it runs, read to
// its last row on the same kind of connection.
//
// Runs on a fresh database of the test cluster (scripts/bench.sh starts
// it). Arguments: --persons n (default 100000), --rounds n (default 3).

#include "bench/support/BenchSupport.h"
#include "client/query/SQLBuilder.h"
#include "client/report/roster/Roster.h"
#include "client/report/workbook/Workbook.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/PgConnection.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextStream>

#include <libpq-fe.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const int persons = BenchOption(app.arguments(), QStringLiteral("--persons"), 100000);
    const int rounds = BenchOption(app.arguments(), QStringLiteral("--rounds"), 3);
    try {
        TTestDatabase t;
        const QSqlDatabase db = t.db();
        TStructureDBManager structure(db);
        CurrentStructure = structure.LoadStructure();
        CurrentCustomStructure = structure.LoadCustomStructure(CurrentStructure.get());
        ExecSql(db, QStringLiteral("INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001', '党委', '')"));
        ExecSql(db,
                QStringLiteral("INSERT INTO A01 (A0000, A0101, A0104, A0107A, A0117, A0159, A0160) SELECT 'P' || "
                               "lpad(g::text, 8, '0'), '党员' || g, (1 + g % 2)::text, (1940 + g % 60)::text || "
                               "'0615', '01', '5', '001' FROM generate_series(1, ?::int) g"),
                {persons});
        ExecSql(db, QStringLiteral("ANALYZE A01"));

        TSQLBuilder list(nullptr);
        list.SetMainTable(QStringLiteral("A01"));
        const TRosterPlan plan = PlanRoster(db, list, QStringLiteral("PartyMember"),
                                            {QStringLiteral("PM01"), QStringLiteral("党员名册"), 10}, false);
        qint64 bestRoster = -1, bestBare = -1;
        int sheets = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            TWorkbook book;
            TRosterFiller(t.params(), plan).Fill(book);
            const qint64 a = timer.elapsed();
            sheets = book.SheetCount();
            TPgConnection conn(t.params());
            timer.restart();
            TPgResult rows = conn.execResult(plan.Sections.first().Sql);
            qint64 chars = 0;
            for (int i = 0; i < PQntuples(rows.get()); ++i)
                for (int f = 0; f < PQnfields(rows.get()); ++f)
                    chars += QString::fromUtf8(PQgetvalue(rows.get(), i, f)).size();
            const qint64 b = timer.elapsed();
            bestRoster = bestRoster < 0 ? a : std::min(bestRoster, a);
            bestBare = bestBare < 0 ? b : std::min(bestBare, b);
            Q_UNUSED(chars);
        }
        out << "persons " << persons << ", " << plan.Captions.size() << " columns, " << sheets << " sheets, best of "
            << rounds << " rounds\n";
        out << "roster (count, read in batches, lay out)   " << bestRoster << " ms\n";
        out << "the bare statement, read to its end        " << bestBare << " ms\n";
    } catch (const EVarnelError& e) {
        out << "failed: " << e.message() << "\n";
        return 1;
    }
    return 0;
}

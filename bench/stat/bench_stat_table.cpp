// Counting a statistics table of 20 row and 10 column conditions over
// 100,000 persons in one organization tree: the whole count (statement
// built, run and laid out) beside the bare grouped statement it runs, and
// beside the 200 statements of one count per cell, whose numbers it must
// equal.
//
// Runs on a fresh database of the test cluster (scripts/bench.sh starts
// it). Arguments: --persons n (default 100000), --rounds n (default 3).

#include "bench/support/BenchSupport.h"
#include "client/query/SQLBuilder.h"
#include "client/shell/SystemInfo.h"
#include "client/stat/StatCount.h"
#include "client/stat/StoredStats.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTextStream>

namespace {

void fill(const QSqlDatabase& db, int persons)
{
    ExecSql(db, QStringLiteral("INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001', '党委', '')"));
    ExecSql(db,
            QStringLiteral("INSERT INTO D01 (D0107, D0101, D0127) SELECT '001.' || lpad(g::text, 3, '0'), "
                           "'支部' || g, '001' FROM generate_series(1, 50) g"));
    ExecSql(db,
            QStringLiteral("INSERT INTO A01 (A0000, A0101, A0104, A0107A, A0107, A0117, A0159, A0160, A0193) "
                           "SELECT 'P' || lpad(g::text, 8, '0'), '党员' || g, (1 + g % 2)::text, "
                           "(1940 + g % 60)::text || '0615', (1940 + g % 60)::text || '0615', "
                           "CASE WHEN g % 9 = 0 THEN '03' ELSE '01' END, CASE WHEN g % 10 = 0 THEN '4' ELSE '5' END, "
                           "'001.' || lpad((1 + g % 50)::text, 3, '0'), g % 50 FROM generate_series(1, ?::int) g"),
            {persons});
    ExecSql(db,
            QStringLiteral("INSERT INTO A08 (A0000, A0801, A0807) SELECT 'P' || lpad(g::text, 8, '0'), "
                           "(ARRAY['11','21','22','41','6','7','8'])[1 + g % 7], '20000701' "
                           "FROM generate_series(1, ?::int) g"),
            {persons});
    ExecSql(db,
            QStringLiteral("INSERT INTO C02 (A0000, C0201A, C0201) SELECT 'P' || lpad(g::text, 8, '0'), "
                           "(1960 + g % 60)::text || '0701', (1960 + g % 60)::text || '0701' "
                           "FROM generate_series(1, ?::int) g"),
            {persons});
    ExecSql(db,
            QStringLiteral("INSERT INTO A98 (A0000, A9811, A9801) SELECT 'P' || lpad(g::text, 8, '0'), "
                           "(ARRAY['011','021','031','12','21','31','52'])[1 + g % 7], '20100101' "
                           "FROM generate_series(1, ?::int) g"),
            {persons});
    for (const char* t : {"A01", "A08", "C02", "A98", "D01"})
        ExecSql(db, QStringLiteral("ANALYZE ") + QLatin1String(t));
}

TCellCondition cell(const QString& set, const QString& item, const QString& sign, const QString& value)
{
    TCellCondition c;
    c.ItemTable = set;
    c.ItemField = item;
    c.Sign = sign;
    c.Value = value;
    c.Title = item + sign + value;
    return c;
}

TStatTable table()
{
    TStatTable t;
    t.Kind = StatKind::Member;
    t.Name = QStringLiteral("20 x 10");
    for (int i = 0; i < 20; ++i)
        t.Rows.push_back(cell(QStringLiteral("A01"), QStringLiteral("A0107"), QStringLiteral("--"),
                              QString::number(1940 + i * 3) + QStringLiteral("0101&") + QString::number(1942 + i * 3)
                                  + QStringLiteral("1231")));
    t.Columns = {cell("A01", "A0104", "=", "1"),         cell("A01", "A0104", "=", "2"),
                 cell("A01", "A0117", "<>", "01"),       cell("A08", "A0801", "like", "1"),
                 cell("A08", "A0801", "like", "2"),      cell("A08", "A0801", "in", "6,7,8"),
                 cell("C02", "C0201", ">=", "20000101"), cell("A98", "A9811", "like", "0"),
                 cell("A98", "A9811", "<", "2"),         cell("A01", "A0159", "=", "4")};
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int persons = BenchOption(app.arguments(), QStringLiteral("--persons"), 100000);
    const int rounds = BenchOption(app.arguments(), QStringLiteral("--rounds"), 3);
    try {
        TTestDatabase t;
        const QSqlDatabase db = t.db();
        TStructureDBManager structure(db);
        CurrentStructure = structure.LoadStructure();
        CurrentCustomStructure = structure.LoadCustomStructure(CurrentStructure.get());
        SystemInfo().CurrentUser.UserLog = QStringLiteral("admin");
        SystemInfo().CurrentUser.IsSystemUser = true;
        fill(db, persons);

        const TStatTable tbl = table();
        const TStatScope scope{true, {{QStringLiteral("001"), QStringLiteral("党委"), 0, true}}};
        const TConditionList filter = KindFilter(StatKind::Member, CurrentStructure.get());
        TStatCounter counter(db);
        const QString grouped = counter.CountStatement(tbl, scope, filter);

        qint64 bestCount = -1, bestBare = -1, bestCells = -1;
        TStatResult result;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            result = counter.Count(tbl, scope, filter);
            const qint64 a = timer.elapsed();
            timer.restart();
            QSqlQuery q = ExecSql(db, grouped);
            while (q.next()) { }
            const qint64 b = timer.elapsed();
            bestCount = bestCount < 0 ? a : std::min(bestCount, a);
            bestBare = bestBare < 0 ? b : std::min(bestBare, b);
        }
        // One count per cell, as a statement of the query builder each: the
        // figure the grouped statement replaces. Run once; checked cell by cell.
        QElapsedTimer timer;
        timer.start();
        int mismatches = 0;
        for (size_t i = 0; i < tbl.Rows.size(); ++i)
            for (size_t j = 0; j < tbl.Columns.size(); ++j) {
                TSQLBuilder b(nullptr);
                b.SetMainTable(QStringLiteral("A01"));
                b.AddFieldByName(QStringLiteral("A01"), QStringLiteral("A0000"));
                TConditionList all = filter;
                for (auto& c : CellSQLConditions(tbl.Rows[i], CurrentStructure.get()))
                    all.push_back(c);
                for (auto& c : CellSQLConditions(tbl.Columns[j], CurrentStructure.get()))
                    all.push_back(c);
                all.push_back(
                    MakeItemCondition(CurrentStructure->FindField(QStringLiteral("D01"), QStringLiteral("D0107")),
                                      coLeftContain, QStringLiteral("001.")));
                for (auto& c : all)
                    b.AddCondition(c);
                const double n = QueryValue(db,
                                            QStringLiteral("SELECT COUNT(*) FROM (") + b.BuildSQL(false, true, false)
                                                + QStringLiteral(") T"))
                                     .toDouble();
                if (n != result.Cells[i][j].toDouble())
                    ++mismatches;
            }
        bestCells = timer.elapsed();

        out << "persons " << persons << ", table 20 x 10 (200 cells), best of " << rounds << " rounds\n";
        out << "count the table (build, run, lay out)   " << bestCount << " ms\n";
        out << "the bare grouped statement               " << bestBare << " ms\n";
        out << "one builder statement per cell (200)     " << bestCells << " ms, cells differing: " << mismatches
            << "\n";
    } catch (const EVarnelError& e) {
        out << "failed: " << e.message() << "\n";
        return 1;
    }
    return 0;
}

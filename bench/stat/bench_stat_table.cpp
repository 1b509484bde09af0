// Counting a statistics table of 20 row and 10 column conditions over all
// persons of an organization tree: the whole count (statement built, run and
// laid out) beside a hand-written GROUP BY that gives the same cells (checked
// cell by cell), and, on a fresh database, beside the 200 statements of one
// count per cell, whose numbers it must equal too.
//
// Runs on the generated province (--database NAME, from
// bench_province_generate: 1,000,000 persons) or on a fresh database of the
// test cluster (scripts/bench.sh starts it) with --persons n (default
// 100000). --rounds n (default 3): the median of each figure is printed.
// --sql prints the two statements instead.

#include "bench/support/BenchSupport.h"
#include "client/query/SQLBuilder.h"
#include "client/shell/SystemInfo.h"
#include "client/stat/StatCount.h"
#include "client/stat/StoredStats.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/QtConnection.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTextStream>

namespace {

// Fills a fresh database with organization 001 and 50 branches below it, 001.001 to 001.050. Each
// person g gets one A01 row and one row each in A08, C02 and A98. For g = 7: sex 1 + 7 % 2 = 2,
// both birth fields 19470615, A0117 '01' (7 is not a multiple of 9), A0159 '5' (not a multiple of
// 10), branch 001.008, A08 '11' (index 1 + 7 % 7 = 1, PostgreSQL arrays count from 1), C02
// 19670701, A98 '011'.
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
    // Statistics are taken on all five tables after the bulk load, so the planner sizes both timed
    // statements from the real row counts.
    for (const char* t : {"A01", "A08", "C02", "A98", "D01"})
        ExecSql(db, QStringLiteral("ANALYZE ") + QLatin1String(t));
}

// Makes one cell condition on an item of a set. The title is the three parts joined, so A0104, =
// and 1 give A0104=1.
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

// Builds twenty row conditions on birth date, each a three-year span written as from&to with the
// sign --. Row i runs from 1 January of 1940 + 3i to 31 December of 1942 + 3i: row 0 is
// 19400101&19421231 and row 19 is 19970101&19991231. The spans meet without overlap and cover 1940
// to 1999, the years fill uses, so each generated person lands in exactly one row. The ten columns
// are fixed conditions over A01, A08, C02 and A98.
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

// The table's cells written by hand as one would for this table alone: each
// person's row found once by the birth-date ranges (which do not overlap),
// the latest education and post of each person by an anti-join, one pass
// grouped by the row.
QString handWritten()
{
    // Each span becomes a CASE branch that yields its row number, testing the same bounds
    // inclusively. A birth date outside every span yields NULL and is dropped by the final WHERE.
    QStringList ranges;
    for (int i = 0; i < 20; ++i)
        ranges << QStringLiteral("WHEN A01.A0107 >= '%1' AND A01.A0107 <= '%2' THEN %3")
                      .arg(QString::number(1940 + i * 3) + QStringLiteral("0101"))
                      .arg(QString::number(1942 + i * 3) + QStringLiteral("1231"))
                      .arg(i);
    // The ten FILTER counts follow the order of the table's columns, so result column j + 1
    // answers column j; for example, like 1 becomes LIKE '1%' and in 6,7,8 becomes IN ('6', '7',
    // '8'). In the anti-joins a date that does not start with a digit compares as empty, and
    // ROW_ID orders records whose dates are equal.
    return QStringLiteral(
               "SELECT P.I, COUNT(*) FILTER (WHERE P.A0104 = '1'), COUNT(*) FILTER (WHERE P.A0104 = '2'), "
               "COUNT(*) FILTER (WHERE P.A0117 <> '01'), COUNT(*) FILTER (WHERE E.A0801 LIKE '1%'), "
               "COUNT(*) FILTER (WHERE E.A0801 LIKE '2%'), COUNT(*) FILTER (WHERE E.A0801 IN ('6', '7', '8')), "
               "COUNT(*) FILTER (WHERE C02.C0201 >= '20000101'), COUNT(*) FILTER (WHERE W.A9811 LIKE '0%'), "
               "COUNT(*) FILTER (WHERE W.A9811 < '2'), COUNT(*) FILTER (WHERE P.A0159 = '4') "
               "FROM (SELECT A01.A0000, A01.A0104, A01.A0117, A01.A0159, CASE %1 END AS I FROM A01 "
               "JOIN D01 ON D01.D0107 = A01.A0160 WHERE (A01.A0159 = '5' OR A01.A0159 = '4') "
               "AND (D01.D0107 = '001' OR D01.D0107 LIKE '001.%')) P "
               "LEFT JOIN (SELECT A0000, A0801 FROM A08 R WHERE NOT EXISTS (SELECT 1 FROM A08 O WHERE "
               "O.A0000 = R.A0000 AND (CASE WHEN O.A0807 ~ '^[0-9]' THEN O.A0807 ELSE '' END, O.ROW_ID) > "
               "(CASE WHEN R.A0807 ~ '^[0-9]' THEN R.A0807 ELSE '' END, R.ROW_ID))) E ON E.A0000 = P.A0000 "
               "LEFT JOIN (SELECT A0000, A9811 FROM A98 R WHERE NOT EXISTS (SELECT 1 FROM A98 O WHERE "
               "O.A0000 = R.A0000 AND (CASE WHEN O.A9801 ~ '^[0-9]' THEN O.A9801 ELSE '' END, O.ROW_ID) > "
               "(CASE WHEN R.A9801 ~ '^[0-9]' THEN R.A9801 ELSE '' END, R.ROW_ID))) W ON W.A0000 = P.A0000 "
               "LEFT JOIN C02 ON C02.A0000 = P.A0000 "
               "WHERE P.I IS NOT NULL GROUP BY P.I")
        .arg(ranges.join(QLatin1Char(' ')));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    const int rounds = qMax(1, BenchOption(args, QStringLiteral("--rounds"), 3));
    try {
        std::unique_ptr<TTestDatabase> fresh;
        QSqlDatabase db;
        const QString existing = BenchText(args, QStringLiteral("--database"));
        if (!existing.isEmpty()) {
            db = OpenQtConnection(QStringLiteral("ADOConParty"), TTestDatabase::clusterParams().withDatabase(existing));
        } else {
            fresh = std::make_unique<TTestDatabase>();
            db = fresh->db();
        }
        TStructureDBManager structure(db);
        CurrentStructure = structure.LoadStructure();
        CurrentCustomStructure = structure.LoadCustomStructure(CurrentStructure.get());
        SystemInfo().CurrentUser.UserLog = QStringLiteral("admin");
        SystemInfo().CurrentUser.IsSystemUser = true;
        if (fresh)
            fill(db, BenchOption(args, QStringLiteral("--persons"), 100000));
        // Counts every A01 row, whatever its organization or state; the number is used only in the
        // printed heading.
        const qint64 persons = QueryValue(db, QStringLiteral("SELECT count(*) FROM A01")).toLongLong();

        const TStatTable tbl = table();
        // The scope names the single organization 001.
        const TStatScope scope{true, {{QStringLiteral("001"), QStringLiteral("党委"), 0, true}}};
        // The same kind filter goes into the counted table and into every per-cell statement
        // below, so both are compared under one restriction.
        const TConditionList filter = KindFilter(StatKind::Member, CurrentStructure.get());
        TStatCounter counter(db);
        const QString bare = handWritten();
        // With --sql both statements are printed and the program ends before anything is timed.
        if (args.contains(QStringLiteral("--sql"))) {
            // Both statements, for EXPLAIN ANALYZE by hand.
            out << counter.CountStatement(tbl, scope, filter) << ";\n\n" << bare << ";\n";
            return 0;
        }

        QList<qint64> countTimes, bareTimes;
        TStatResult result;
        // Every cell starts at zero, because a row span with no person is absent from the GROUP BY
        // result and must read 0.
        std::vector<std::vector<double>> bareCells(tbl.Rows.size(), std::vector<double>(tbl.Columns.size(), 0.0));
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            // Count builds, runs and lays out the whole table in one call, timed as a single
            // figure. The hand-written statement is then read to its end in the same round.
            result = counter.Count(tbl, scope, filter);
            countTimes << timer.elapsed();
            timer.restart();
            QSqlQuery q = ExecSql(db, bare);
            // Column 0 is the row number from the CASE (0 to 19) and serves as the index. Columns
            // 1 to 10 fill that row's cells in column order, and each round overwrites the same
            // cells.
            while (q.next())
                for (size_t j = 0; j < tbl.Columns.size(); ++j)
                    bareCells[size_t(q.value(0).toInt())][j] = q.value(int(j) + 1).toDouble();
            bareTimes << timer.elapsed();
        }
        // The comparison runs after the last round, when bareCells and result both hold that
        // round's values. Each cell whose two numbers differ is counted.
        int differing = 0;
        for (size_t i = 0; i < tbl.Rows.size(); ++i)
            for (size_t j = 0; j < tbl.Columns.size(); ++j)
                if (bareCells[i][j] != result.Cells[i][j].toDouble())
                    ++differing;

        const qint64 counted = BenchMedian(countTimes);
        const qint64 handMs = BenchMedian(bareTimes);
        out << "persons " << persons << ", table 20 x 10 (200 cells), median of " << rounds << " rounds\n";
        out << "count the table (build, run, lay out)   " << counted << " ms\n";
        out << "a hand-written GROUP BY, same cells      " << handMs << " ms   " << BenchRatio(counted, handMs)
            << "   cells differing: " << differing << "\n";
        out.flush();
        if (fresh) {
            // One count per cell, as a statement of the query builder each:
            // the figure the grouped statement replaces. Run once; checked
            // cell by cell.
            QElapsedTimer timer;
            timer.start();
            int mismatches = 0;
            for (size_t i = 0; i < tbl.Rows.size(); ++i)
                for (size_t j = 0; j < tbl.Columns.size(); ++j) {
                    // A fresh builder is made for every cell, with main table A01 and only A0000
                    // listed, so nothing from earlier cells carries over.
                    TSQLBuilder b(nullptr);
                    b.SetMainTable(QStringLiteral("A01"));
                    b.AddFieldByName(QStringLiteral("A01"), QStringLiteral("A0000"));
                    TConditionList all = filter;
                    for (auto& c : CellSQLConditions(tbl.Rows[i], CurrentStructure.get()))
                        all.push_back(c);
                    for (auto& c : CellSQLConditions(tbl.Columns[j], CurrentStructure.get()))
                        all.push_back(c);
                    // Every person made by fill sits in a branch whose code begins with 001., so
                    // on a fresh database this prefix test covers the same persons as the scope
                    // 001.
                    all.push_back(
                        MakeItemCondition(CurrentStructure->FindField(QStringLiteral("D01"), QStringLiteral("D0107")),
                                          coLeftContain, QStringLiteral("001.")));
                    for (auto& c : all)
                        b.AddCondition(c);
                    // Counts the rows of the built statement by wrapping it as subquery T. The
                    // count is compared with the counted table's cell at the same row and column.
                    const double n = QueryValue(db,
                                                QStringLiteral("SELECT COUNT(*) FROM (")
                                                    + b.BuildSQL(false, true, false) + QStringLiteral(") T"))
                                         .toDouble();
                    if (n != result.Cells[i][j].toDouble())
                        ++mismatches;
                }
            out << "one builder statement per cell (200)     " << timer.elapsed()
                << " ms, cells differing: " << mismatches << "\n";
        }
        // The structure globals are cleared before the database objects go out of scope.
        CurrentCustomStructure.reset();
        CurrentStructure.reset();
    } catch (const EVarnelError& e) {
        out << "failed: " << e.message() << "\n";
        return 1;
    }
    return 0;
}

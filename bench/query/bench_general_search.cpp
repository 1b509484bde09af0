// A general search over two sets (A01 and C02) of 100,000 persons: the time
// from the composed conditions to the last row read (building on a clone,
// the syntax test, the subtree restriction, the statement through the
// latest-record views), printed beside the same question asked by a
// hand-written statement.
//
// Runs on a fresh database of the test cluster (see bench_information_list).
// Arguments: --persons N (default 100000), --rounds N (default 5).

#include "bench/support/BenchSupport.h"
#include "client/query/GeneralSearch.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>

namespace {

// Fills the fresh database with three organizations (001.001 under 001, and 002 at the top), then
// n persons numbered by g. A person is named 王 when g is a multiple of 50 and 李 otherwise, sex is
// 1 + g % 2, the organization is 002 when g is a multiple of 3 and 001.001 otherwise, and one C02
// row is dated year 1950 + g % 70. For g = 50 that gives 王50, sex '1', 001.001 and 20000701.
void addPersons(const QSqlDatabase& db, int n)
{
    ExecSql(db,
            QStringLiteral("INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001', '甲党委', ''), "
                           "('001.001', '一支部', '001'), ('002', '乙党委', '')"));
    ExecSql(db,
            QStringLiteral("INSERT INTO A01 (A0000, A0101, A0104, A0107A, A0159, A0160, SORTID) "
                           "SELECT 'P' || lpad(g::text, 8, '0'), CASE WHEN g % 50 = 0 THEN '王' ELSE '李' END || g, "
                           "(1 + g % 2)::text, '19800101', '5', CASE WHEN g % 3 = 0 THEN '002' ELSE '001.001' END, g "
                           "FROM generate_series(1, ?::int) g"),
            {n});
    ExecSql(db,
            QStringLiteral("INSERT INTO C02 (A0000, C0201A) SELECT 'P' || lpad(g::text, 8, '0'), "
                           "(1950 + g % 70)::text || '0701' FROM generate_series(1, ?::int) g"),
            {n});
    ExecSql(db, QStringLiteral("ANALYZE A01"));
    ExecSql(db, QStringLiteral("ANALYZE C02"));
}

// Steps the query to its end and counts the rows, so reading every row falls inside the caller's
// timing.
int rowsOf(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q = ExecSql(db, sql);
    int rows = 0;
    while (q.next())
        ++rows;
    return rows;
}

// Takes the list by value, so sorting leaves the caller's list as it was. For an even count it
// picks the upper middle value (four sorted values give the third), and an empty list gives 0.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int persons = BenchOption(app.arguments(), QStringLiteral("--persons"), 100000);
    const int rounds = BenchOption(app.arguments(), QStringLiteral("--rounds"), 5);
    try {
        TTestDatabase t;
        const QSqlDatabase db = t.db();
        TStructureDBManager structure(db);
        CurrentStructure = structure.LoadStructure();
        CurrentCustomStructure = structure.LoadCustomStructure(CurrentStructure.get());
        addPersons(db, persons);

        auto list = TSQLDBManager(db).LoadListBuilder({}, QStringLiteral("PartyMember"));
        list->SetMainTable(QStringLiteral("A01"));
        TGeneralSearch search(db, QStringLiteral("PartyMember"), false, *list);
        // (女 AND joined from 2000) OR named 王, below 001.
        search.AddCondition(QStringLiteral("A01"), QStringLiteral("A0104"), QStringLiteral("coEqual"),
                            QStringLiteral("2"));
        search.AddCondition(QStringLiteral("C02"), QStringLiteral("C0201A"), QStringLiteral("coGreaterEqual"),
                            QStringLiteral("2000"));
        search.AddCondition(QStringLiteral("A01"), QStringLiteral("A0101"), QStringLiteral("coContain"),
                            QStringLiteral("王"));
        // Conditions are numbered from 0 in the order they were added. The bracket opens before 0
        // and closes after 1, and together with the link set on 1 it gives the grouping written
        // out in the bare statement below.
        search.AddOpening(0);
        search.AddClosing(1);
        search.SetLink(1, clOr);

        // DISTINCT keeps each person once, since the left join repeats a person for every C02 row.
        // For g = 53: odd, so sex '2'; 53 % 70 gives 20030701 >= '2000'; 53 % 3 = 2 gives 001.001,
        // so the person is counted. g = 51 matches the bracket but sits in 002, so the subtree
        // test leaves it out.
        const QString bare =
            QStringLiteral("SELECT DISTINCT A01.A0000, A01.A0101 FROM A01 LEFT JOIN C02 ON A01.A0000 = C02.A0000 "
                           "WHERE ((A01.A0104 = '2' AND C02.C0201A >= '2000') OR A01.A0101 LIKE '%王%') "
                           "AND A01.A0159 <> '7' AND (A01.A0160 = '001' OR A01.A0160 LIKE '001.%')");

        QList<double> searched, plain;
        int searchRows = 0, bareRows = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            // A fresh run is built and restricted in every round, so building the statement and
            // applying the subtree restriction are timed along with the database work.
            auto run = search.BuildRun(false);
            search.RestrictRun(*run, QStringLiteral("001"));
            searchRows = rowsOf(db, run->BuildSQL(false, true, true));
            searched << timer.nsecsElapsed() / 1e6;

            timer.restart();
            bareRows = rowsOf(db, bare);
            plain << timer.nsecsElapsed() / 1e6;
        }
        out << "persons   rows   general search ms (median of " << rounds << ")   bare statement ms   rows\n";
        out << QStringLiteral("%1   %2   %3   %4   %5\n")
                   .arg(persons)
                   .arg(searchRows)
                   .arg(median(searched), 0, 'f', 1)
                   .arg(median(plain), 0, 'f', 1)
                   .arg(bareRows);
        CurrentCustomStructure.reset();
        CurrentStructure.reset();
        // The exit status is 0 only when the last round's two row counts are equal, so a differing
        // number of rows fails the run.
        return searchRows == bareRows ? 0 : 1;
    } catch (const EVarnelError& e) {
        out << "failed: " << e.message() << '\n';
        return 1;
    }
}

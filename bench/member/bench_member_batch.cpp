// Batch add and batch modify over the 10,000 members of one organization,
// beside one bulk statement doing the same writes. The batch add gives every
// member a punishing appraisal (C06), each row through the save pipeline
// with its rules and the punishment row (A14) it records; the bulk form is
// two INSERT ... SELECT statements. The batch modify sets the full-membership
// date (C02.C0217) on every member's row with the category follow-up; the
// bulk form is one UPDATE of C02 and one of A01. The bulk forms run first,
// each in a transaction that is rolled back, so both sides write the same
// rows. Runs on a fresh database of the test cluster (start it with
//   scripts/pg-test-cluster.sh start build/pgtest build/tests/make_template_db
// and pass VARNEL_TEST_PGENV=build/pgtest/env and QT_QPA_PLATFORM=offscreen).
// Options: --members N (default 10000).

#include "bench/org/OrgTreeGenerator.h"
#include "bench/support/BenchSupport.h"
#include "client/member/BatchAdd.h"
#include "client/records/BatchModify.h"
#include "client/rights/RightManager.h"
#include "client/shell/SystemInfo.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/PgConnection.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

const char* const kOrg = "001.001";

double timed(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

int count(const QSqlDatabase& db, const QString& sql) { return QueryValue(db, sql).toInt(); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    TOrgTreeShape shape;
    shape.branches = 1;
    shape.branchSize = 1;
    shape.personsPerOrg = qMax(1, BenchOption(app.arguments(), QStringLiteral("--members"), 10000));
    try {
        TTestDatabase t;
        const QSqlDatabase db = t.db();
        {
            TPgConnection conn(t.params());
            GenerateOrgTree(conn, shape);
        }
        ExecSql(db,
                QStringLiteral("INSERT INTO C02 (A0000, C0217) SELECT A0000, '' FROM A01 "
                               "WHERE A0000 NOT IN (SELECT A0000 FROM C02)"));
        ExecSql(db, QStringLiteral("ANALYZE"));
        CurrentStructure = TStructureDBManager(db).LoadStructure();
        CurrentCustomStructure = TStructureDBManager(db).LoadCustomStructure(CurrentStructure.get());
        SystemInfo().CurrentUser = *TRightDBManager(db).GetUserByLog(QStringLiteral("admin"));

        const QString members = QStringLiteral("SELECT A0000, A0101 FROM A01 WHERE A0160 = '%1'").arg(kOrg);
        QList<TBatchPerson> persons;
        {
            QSqlQuery q = ExecSql(db, members);
            while (q.next())
                persons << TBatchPerson{q.value(0).toString(), q.value(1).toString()};
        }
        out << "members: " << persons.size() << "\n";

        // Batch add of a punishing appraisal.
        const double bulkAdd = timed([&] {
            TTransaction tx(db);
            ExecSql(db,
                    QStringLiteral("INSERT INTO C06 (A0000, C0601, C0602, C0603, C0604, C0607) SELECT A0000, "
                                   "'20230101', '20230201', '30', '11', '21' FROM A01 WHERE A0160 = ?"),
                    {kOrg});
            ExecSql(db,
                    QStringLiteral("INSERT INTO A14 (A0000, A1404, A1407, A1407A, A1417) SELECT A0000, '4311', "
                                   "'20230201', '20230201', '21' FROM A01 WHERE A0160 = ?"),
                    {kOrg});
        });
        TBatchAddRequest add;
        add.Db = db;
        add.Set = TBatchAddSet::Appraisals;
        add.Values = {{"C0601", "20230101"}, {"C0602", "20230201"}, {"C0603", "30"}, {"C0604", "11"}, {"C0607", "21"}};
        add.Persons = persons;
        TSaveOutcome added;
        const double batchAdd = timed([&] { added = BatchAddRows(add); });
        if (!added.Saved())
            throw EVarnelError(QStringLiteral("batch add refused: %1").arg(added.Message));
        if (count(db, QStringLiteral("SELECT count(*) FROM A14 WHERE A1404 = '4311'")) != persons.size())
            throw EVarnelError(QStringLiteral("batch add did not record every punishment"));
        out << "batch add, " << persons.size() << " appraisals with punishments: " << batchAdd << " ms\n";
        out << "bulk INSERT ... SELECT, the same rows: " << bulkAdd << " ms\n";

        // Batch modify of the full-membership date, with the category follow-up.
        const double bulkModify = timed([&] {
            TTransaction tx(db);
            ExecSql(db,
                    QStringLiteral("UPDATE C02 SET C0217 = '20200101' WHERE A0000 IN "
                                   "(SELECT A0000 FROM A01 WHERE A0160 = ?)"),
                    {kOrg});
            ExecSql(db, QStringLiteral("UPDATE A01 SET A0159 = '5' WHERE A0160 = ? AND A0159 IN ('4', '5')"), {kOrg});
        });
        TBatchModifyRows rows;
        const double load =
            timed([&] { rows.Load(db, QStringLiteral("PartyMember"), QStringLiteral("C02"), members); });
        QList<int> all;
        for (int r = 0; r < rows.RowCount(); ++r)
            all << r;
        const double modify = timed([&] {
            rows.SetPending(all, QStringLiteral("C0217"), QStringLiteral("20200101"));
            rows.Save(db, QString::number(all.size()));
        });
        if (count(db, QStringLiteral("SELECT count(*) FROM C02 WHERE C0217 = '20200101'")) != persons.size())
            throw EVarnelError(QStringLiteral("batch modify did not write every row"));
        out << "batch modify, read " << rows.RowCount() << " rows: " << load << " ms\n";
        out << "batch modify, write " << all.size() << " rows with follow-up (and read again): " << modify << " ms\n";
        out << "bulk UPDATE, the same rows: " << bulkModify << " ms\n";
        CurrentCustomStructure.reset();
        CurrentStructure.reset();
    } catch (const EVarnelError& e) {
        QTextStream(stderr) << "bench_member_batch: " << e.message() << "\n";
        return 1;
    }
    return 0;
}

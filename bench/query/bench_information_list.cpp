// Opening the member list in the information grid (offscreen) as the number
// of persons grows: the time to open and show the first screen, the time to
// scroll through every row, and the memory in use afterwards. Rows are read
// through a server cursor into a bounded page cache, so memory should stay
// flat while the rows grow.
//
// Runs on a fresh database of the test cluster (start it with
//   scripts/pg-test-cluster.sh start build/pgtest build/tests/make_template_db
// and pass VARNEL_TEST_PGENV=build/pgtest/env). Arguments: the row counts,
// default 25000 50000 100000.

#include "bench/support/BenchSupport.h"
#include "client/query/SQLDBManager.h"
#include "client/query/ui/InformationList.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTextStream>

namespace {

void addPersons(const QSqlDatabase& db, int from, int to)
{
    ExecSql(db,
            QStringLiteral("INSERT INTO A01 (A0000, A0101, A0104, A0107A, A0117, A0111, A0159, A0160, SORTID) "
                           "SELECT 'P' || lpad(g::text, 8, '0'), '党员' || g, (1 + g % 2)::text, '19800101', '01', "
                           "'11', '5', '001', g "
                           "FROM generate_series(?::int, ?::int) g"),
            {from, to});
    ExecSql(
        db,
        QStringLiteral("INSERT INTO A08 (A0000, A0801, A0807) SELECT 'P' || lpad(g::text, 8, '0'), '21', '20000701' "
                       "FROM generate_series(?::int, ?::int) g"),
        {from, to});
    ExecSql(db, QStringLiteral("ANALYZE A01"));
    ExecSql(db, QStringLiteral("ANALYZE A08"));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QList<int> counts;
    for (const QString& a : app.arguments().mid(1))
        if (a.toInt() > 0)
            counts << a.toInt();
    if (counts.isEmpty())
        counts = {25000, 50000, 100000};
    try {
        TTestDatabase t;
        TStructureDBManager structure(t.db());
        CurrentStructure = structure.LoadStructure();
        CurrentCustomStructure = structure.LoadCustomStructure(CurrentStructure.get());
        ExecSql(t.db(), QStringLiteral("INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001', '甲党委', '')"));
        TSQLDBManager manager(t.db());

        out << "rows      open+first screen ms   scroll all rows ms   rows cached   resident MB\n";
        out << "(before)  " << QString::number(ResidentMegabytes(), 'f', 1) << " MB resident\n";
        out.flush();
        int have = 0;
        for (const int n : counts) {
            if (n > have)
                addPersons(t.db(), have + 1, n);
            have = qMax(have, n);

            auto builder = manager.LoadListBuilder({}, QStringLiteral("PartyMember"));
            builder->SetMainTable(QStringLiteral("A01"));
            builder->AddSort(std::make_shared<TSQLSort>(
                CurrentStructure->FindField(QStringLiteral("A01"), QStringLiteral("SORTID"))));

            TInformationList grid;
            grid.resize(1200, 800);
            grid.SetConnection(t.db());
            QElapsedTimer timer;
            timer.start();
            grid.Open(*builder);
            grid.show();
            app.processEvents();
            const qint64 openMs = timer.elapsed();

            timer.restart();
            QScrollBar* bar = grid.verticalScrollBar();
            for (int v = 0; v <= bar->maximum(); v += qMax(1, bar->pageStep())) {
                bar->setValue(v);
                app.processEvents();
            }
            bar->setValue(bar->maximum());
            app.processEvents();
            const qint64 scrollMs = timer.elapsed();

            out << QStringLiteral("%1 %2 %3 %4 %5\n")
                       .arg(grid.ListModel()->rowCount(), -9)
                       .arg(openMs, 22)
                       .arg(scrollMs, 20)
                       .arg(grid.ListModel()->CachedRowCount(), 13)
                       .arg(ResidentMegabytes(), 13, 'f', 1);
            out.flush();
        }
        CurrentCustomStructure.reset();
        CurrentStructure.reset();
    } catch (const EVarnelError& e) {
        out << "failed: " << e.message() << "\n";
        return 1;
    }
    return 0;
}

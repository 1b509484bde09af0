// Opening the organization manager on a database of 10,001 organizations,
// offscreen: the tree of the user's scope, the function menu, the list of the
// first organization with its sheet. Prints the time of each round and the
// best and median. Runs on a fresh database of the test cluster (start it with
//   scripts/pg-test-cluster.sh start build/pgtest build/tests/make_template_db
// and pass VARNEL_TEST_PGENV=build/pgtest/env and QT_QPA_PLATFORM=offscreen).
// Options: --persons N members per organization (default 0), --rounds N
// (default 5).

#include "bench/org/OrgTreeGenerator.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/PlainRead.h"
#include "client/org/OrgReCode.h"
#include "client/org/ui/FmOrgManage.h"
#include "client/query/InformationListModel.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/query/ui/InformationList.h"
#include "client/rights/RightManager.h"
#include "client/shell/SystemInfo.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/database/PgConnection.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <algorithm>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    TOrgTreeShape shape;
    shape.personsPerOrg = qMax(0, BenchOption(args, QStringLiteral("--persons"), 0));
    const int rounds = qMax(1, BenchOption(args, QStringLiteral("--rounds"), 5));
    try {
        TTestDatabase t;
        int organizations = 0;
        {
            TPgConnection conn(t.params());
            organizations = GenerateOrgTree(conn, shape);
        }
        CurrentStructure = TStructureDBManager(t.db()).LoadStructure();
        CurrentCustomStructure = TStructureDBManager(t.db()).LoadCustomStructure(CurrentStructure.get());
        SystemInfo().CurrentUser = *TRightDBManager(t.db()).GetUserByLog(QStringLiteral("admin"));
        SystemInfo().CurrentUser.OrgCode = QStringLiteral("001");
        RefreshUserOrganization(t.db(), SystemInfo().CurrentUser);
        out << "organizations: " << organizations << "\n";

        QList<qint64> times;
        QString statement; // the list's, as it ran
        int pageRows = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            auto builder = TSQLDBManager(t.db()).LoadListBuilder(QStringLiteral("admin"), QStringLiteral("PartyOrg"));
            builder->SetMainTable(QStringLiteral("D01"));
            TfmOrgManage manager;
            manager.PrepareList(std::move(builder), QStringLiteral("PartyOrg"));
            manager.show();
            QApplication::processEvents();
            const qint64 ms = timer.elapsed();
            statement = manager.List()->ListModel()->Statement();
            pageRows = manager.List()->ListModel()->PageSize();
            int nodes = 0;
            for (QTreeWidgetItemIterator it(manager.Tree()); *it; ++it)
                ++nodes;
            if (nodes != organizations)
                throw EVarnelError(QStringLiteral("the tree holds %1 organizations").arg(nodes));
            times << ms;
            out << "round " << (r + 1) << ": " << ms << " ms (" << nodes << " nodes, " << manager.ListCount()
                << " listed)\n";
        }
        std::sort(times.begin(), times.end());
        // The bare side: the first page of the statement the list ran, read
        // plainly (the median of three).
        const qint64 bare =
            BenchMedian({BenchPlainRead(t.db(), statement, pageRows), BenchPlainRead(t.db(), statement, pageRows),
                         BenchPlainRead(t.db(), statement, pageRows)});
        // The tree's bare side: every organization's code and name read
        // plainly in code order.
        const qint64 bareTree = BenchMedian(
            {BenchPlainRead(t.db(), QStringLiteral("SELECT D0107, D0101, D0127 FROM D01 ORDER BY D0107"), -1),
             BenchPlainRead(t.db(), QStringLiteral("SELECT D0107, D0101, D0127 FROM D01 ORDER BY D0107"), -1),
             BenchPlainRead(t.db(), QStringLiteral("SELECT D0107, D0101, D0127 FROM D01 ORDER BY D0107"), -1)});
        out << "open manager: best " << times.first() << " ms, median " << times.at(times.size() / 2)
            << " ms; bare: the list statement's first " << pageRows << " rows " << bare << " ms ("
            << BenchRatio(times.at(times.size() / 2), bare) << ")";
        out << ", the organizations read plainly " << bareTree << " ms ("
            << BenchRatio(times.at(times.size() / 2), bare + bareTree) << " of both)";
        out << "\n";
        CurrentCustomStructure.reset();
        CurrentStructure.reset();
    } catch (const EVarnelError& e) {
        QTextStream(stderr) << "bench_org_manage_open: " << e.message() << "\n";
        return 1;
    }
    return 0;
}

// Opening the member manager offscreen on an organization of 5,000 members
// (the generator's top organization and one branch, each with that many
// members): the tree, the function menu, the list of the first organization
// and the sheet of its first member. Prints the time of each round and the
// best and median. Runs on a fresh database of the test cluster (start it with
//   scripts/pg-test-cluster.sh start build/pgtest build/tests/make_template_db
// and pass VARNEL_TEST_PGENV=build/pgtest/env and QT_QPA_PLATFORM=offscreen).
// Options: --members N per organization (default 5000), --rounds N (default 5).

#include "bench/org/OrgTreeGenerator.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/PlainRead.h"
#include "client/member/ui/FmPMManage.h"
#include "client/org/OrgReCode.h"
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
    shape.branches = 1;
    shape.branchSize = 1;
    shape.personsPerOrg = qMax(1, BenchOption(args, QStringLiteral("--members"), 5000));
    const int rounds = qMax(1, BenchOption(args, QStringLiteral("--rounds"), 5));
    try {
        TTestDatabase t;
        {
            TPgConnection conn(t.params());
            GenerateOrgTree(conn, shape);
        }
        CurrentStructure = TStructureDBManager(t.db()).LoadStructure();
        CurrentCustomStructure = TStructureDBManager(t.db()).LoadCustomStructure(CurrentStructure.get());
        SystemInfo().CurrentUser = *TRightDBManager(t.db()).GetUserByLog(QStringLiteral("admin"));
        SystemInfo().CurrentUser.OrgCode = QStringLiteral("001");
        RefreshUserOrganization(t.db(), SystemInfo().CurrentUser);

        QList<qint64> times;
        QString statement; // the list's, as it ran
        int pageRows = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            auto builder =
                TSQLDBManager(t.db()).LoadListBuilder(QStringLiteral("admin"), QStringLiteral("PartyMember"));
            builder->SetMainTable(QStringLiteral("A01"));
            TfmPMManage manager;
            manager.PrepareList(std::move(builder), QStringLiteral("PartyMember"));
            manager.show();
            QApplication::processEvents();
            const qint64 ms = timer.elapsed();
            statement = manager.List()->ListModel()->Statement();
            pageRows = manager.List()->ListModel()->PageSize();
            if (manager.ListCount() != shape.personsPerOrg)
                throw EVarnelError(QStringLiteral("the list holds %1 members").arg(manager.ListCount()));
            times << ms;
            out << "round " << (r + 1) << ": " << ms << " ms (" << manager.ListCount() << " listed)\n";
        }
        std::sort(times.begin(), times.end());
        // The bare side: the first page of the statement the list ran, read
        // plainly (the median of three).
        const qint64 bare =
            BenchMedian({BenchPlainRead(t.db(), statement, pageRows), BenchPlainRead(t.db(), statement, pageRows),
                         BenchPlainRead(t.db(), statement, pageRows)});
        out << "open member manager: best " << times.first() << " ms, median " << times.at(times.size() / 2)
            << " ms; bare: the list statement's first " << pageRows << " rows " << bare << " ms ("
            << BenchRatio(times.at(times.size() / 2), bare) << ")";
        out << "\n";
        CurrentCustomStructure.reset();
        CurrentStructure.reset();
    } catch (const EVarnelError& e) {
        QTextStream(stderr) << "bench_member_manage_open: " << e.message() << "\n";
        return 1;
    }
    return 0;
}

// Lists and trees at the size of a province, offscreen, each figure beside
// its bare counterpart:
//  - the member list of a prefecture of 100,000 members opened to its first
//    screen, beside the same ordered statement's first rows read plainly
//    (and the program's first list, which also makes its connections);
//  - the whole list counted (in the background, from the first rows on), beside a plain COUNT(*) of the
//    same rows written by hand over the main set, and the list's count
//    statement alone beside the same;
//  - a name part searched over the whole province and counted, beside the
//    same plain COUNT(*);
//  - scrolling through the whole list screen by screen (painting every
//    screen), and the same rows' texts read through a list model of their
//    own from its opening, each beside one plain fetch of all its rows;
//  - jumping from the top to the last row;
//  - the resident memory after all that;
//  - opening the organization manager on 20,000 organizations, and the
//    member manager on the prefecture, choosing a branch and searching a
//    name in it, each beside the first rows of the statement the list ran.
// Runs on the test cluster (scripts/bench.sh starts it). Options:
//   --database NAME  a database filled before by bench_province_generate
//                    (otherwise a fresh one is filled, which takes minutes)
//   --persons N      members of a fresh database (default 1,000,000)

#include "bench/data/ProvinceGenerator.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/PlainRead.h"
#include "client/member/MemberListConditions.h"
#include "client/member/ui/FmPMManage.h"
#include "client/org/OrgReCode.h"
#include "client/org/ui/FmOrgManage.h"
#include "client/query/ListCount.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/query/SubtreeRestriction.h"
#include "client/query/ui/InformationList.h"
#include "client/rights/RightManager.h"
#include "client/shell/SystemInfo.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/PgConnection.h"
#include "common/database/QtConnection.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTextStream>

namespace {

std::unique_ptr<TSQLBuilder> prefectureList(const QSqlDatabase& db, const QString& prefecture)
{
    auto builder = TSQLDBManager(db).LoadListBuilder({}, QStringLiteral("PartyMember"));
    builder->SetMainTable(QStringLiteral("A01"));
    builder->AddSort(
        std::make_shared<TSQLSort>(CurrentStructure->FindField(QStringLiteral("A01"), QStringLiteral("SORTID"))));
    RestrictToOrgSubtree(*builder, QStringLiteral("A01"), QStringLiteral("A0160"), prefecture, false);
    return builder;
}

QString ratio(qint64 figure, qint64 bare) { return BenchRatio(figure, bare); }

// The plain COUNT(*) of a list's rows, written by hand over its main set
// with the list's conditions (which name only the main set here).
QString plainCount(const TSQLBuilder& builder)
{
    return QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(builder.MainTable(), builder.WhereText());
}

// The median of three runs of a plain statement.
qint64 timedThrice(const std::function<void()>& run)
{
    QList<qint64> times;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times << timer.elapsed();
    }
    return BenchMedian(times);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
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
        TProvinceFacts facts;
        {
            TPgConnection conn(params);
            facts = ProvinceFacts(conn);
            if (facts.persons == 0) {
                TProvinceShape shape;
                const QString persons = BenchText(args, QStringLiteral("--persons"));
                if (!persons.isEmpty())
                    shape.persons = qMax(1, persons.toInt());
                QElapsedTimer timer;
                timer.start();
                facts = GenerateProvince(conn, shape);
                out << "generated " << facts.persons << " persons under " << facts.organizations << " organizations in "
                    << timer.elapsed() / 1000 << " s\n";
            }
        }
        out << "database: " << facts.persons << " persons, " << facts.organizations << " organizations; "
            << facts.bigPrefecture << " holds " << facts.bigPrefecturePersons << "\n\n";
        out.flush();

        CurrentStructure = TStructureDBManager(db).LoadStructure();
        CurrentCustomStructure = TStructureDBManager(db).LoadCustomStructure(CurrentStructure.get());
        SystemInfo().CurrentUser = *TRightDBManager(db).GetUserByLog(QStringLiteral("admin"));
        SystemInfo().CurrentUser.OrgCode = QStringLiteral("001");
        RefreshUserOrganization(db, SystemInfo().CurrentUser);

        // The prefecture's list in the grid, and the same statement read plainly.
        auto builder = prefectureList(db, facts.bigPrefecture);
        const QString sql = builder->BuildSQL(false, true, true);
        int firstRows = 0, allRows = 0;
        QElapsedTimer timer;
        // The first list of the program makes its own server connections;
        // later ones take those the lists before them left.
        qint64 firstOpenMs = 0;
        {
            TInformationList first;
            first.resize(1200, 800);
            first.SetConnection(db);
            timer.start();
            first.Open(*builder);
            first.show();
            app.processEvents();
            firstOpenMs = timer.elapsed();
        }
        // Three lists opened one after another (the median is printed);
        // the last one stays for the figures below.
        std::unique_ptr<TInformationList> opened;
        QList<qint64> opens;
        for (int i = 0; i < 3; ++i) {
            // The one before is closed first: its rows are still being
            // numbered on the server.
            opened.reset();
            auto list = std::make_unique<TInformationList>();
            list->resize(1200, 800);
            list->SetConnection(db);
            timer.restart();
            list->Open(*builder);
            list->show();
            app.processEvents();
            opens << timer.elapsed();
            opened = std::move(list);
        }
        TInformationList& grid = *opened;
        const qint64 openMs = BenchMedian(opens);
        // The rest is counted in the background while the first screen shows.
        grid.ListModel()->TotalRowCount();
        const qint64 countedMs = timer.elapsed();
        // The window's list goes on numbering its rows into a table of its
        // session; reading its last row waits for that, so the figures below
        // do not share the server with it.
        grid.ListModel()->data(grid.ListModel()->index(grid.ListModel()->rowCount() - 1, 0), Qt::DisplayRole);
        const int pageRows = grid.ListModel()->PageSize(); // what the list reads first
        const qint64 bareFirstMs = timedThrice([&] { BenchPlainRead(db, sql, pageRows, &firstRows); });

        // The same list counted on a model alone (no screen painted
        // meanwhile), and a name part searched over the whole province and
        // counted, each beside the plain count of the same rows.
        auto search = TSQLDBManager(db).LoadListBuilder({}, QStringLiteral("PartyMember"));
        search->SetMainTable(QStringLiteral("A01"));
        search->AddSort(
            std::make_shared<TSQLSort>(CurrentStructure->FindField(QStringLiteral("A01"), QStringLiteral("SORTID"))));
        AddMemberNameCondition(*search, QStringLiteral("001"), QStringLiteral("王"));
        const auto counting = [&](TSQLBuilder& list, int* rows) {
            TInformationListModel model;
            model.SetConnection(db);
            QElapsedTimer countTimer;
            countTimer.start();
            model.Open(list);
            const qint64 opened = countTimer.elapsed();
            *rows = model.TotalRowCount();
            return std::pair<qint64, qint64>(opened, countTimer.elapsed());
        };
        int listRows = 0, searchRows = 0;
        const auto [listOpenMs, listCountedMs] = counting(*builder, &listRows);
        const auto [searchOpenMs, searchCountedMs] = counting(*search, &searchRows);
        // The plain count once the counting lists are closed (the second
        // numbers its rows until then), as the server ran nothing else for
        // the counts above either.
        const qint64 bareCountMs = timedThrice([&] { QueryValue(db, plainCount(*builder)); });
        const qint64 bareSearchCountMs = timedThrice([&] { QueryValue(db, plainCount(*search)); });
        // The count statements the lists run, alone.
        const qint64 listCountSqlMs = timedThrice([&] { QueryValue(db, ListCountStatement(*builder, true, true)); });
        const qint64 searchCountSqlMs = timedThrice([&] { QueryValue(db, ListCountStatement(*search, true, true)); });

        timer.restart();
        const qint64 scrollCpuStart = ProcessCpuMs();
        QScrollBar* bar = grid.verticalScrollBar();
        int screens = 0;
        for (int v = 0; v <= bar->maximum(); v += qMax(1, bar->pageStep())) {
            bar->setValue(v);
            app.processEvents();
            ++screens;
        }
        bar->setValue(bar->maximum());
        app.processEvents();
        const qint64 scrollMs = timer.elapsed();
        const qint64 scrollCpuMs = ProcessCpuMs() - scrollCpuStart;
        const qint64 bareAllMs = BenchPlainRead(db, sql, -1, &allRows);

        // The same rows through a list model of their own, from its
        // opening, every shown cell's text as the view asks for it: what the
        // scrolling costs without painting.
        int modelRows = 0;
        timer.restart();
        {
            TInformationListModel model;
            model.SetConnection(db);
            model.Open(*builder);
            const int rows = model.TotalRowCount();
            modelRows = rows;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < model.columnCount(); ++c)
                    model.data(model.index(r, c), Qt::DisplayRole);
        }
        const qint64 modelMs = timer.elapsed();

        bar->setValue(0);
        app.processEvents();
        timer.restart();
        bar->setValue(bar->maximum());
        app.processEvents();
        const qint64 jumpMs = timer.elapsed();
        const double residentMb = ResidentMegabytes();

        out << "figure                                   Varnel ms      bare ms    ratio\n";
        out << QStringLiteral("open list, first screen (%1 rows)").arg(grid.ListModel()->rowCount()).leftJustified(40)
            << QStringLiteral("%1 %2 %3\n").arg(openMs, 10).arg(bareFirstMs, 12).arg(ratio(openMs, bareFirstMs), 8);
        out << QStringLiteral("  the program's first list (new connections)").leftJustified(40)
            << QStringLiteral("%1 %2 %3\n")
                   .arg(firstOpenMs, 10)
                   .arg(bareFirstMs, 12)
                   .arg(ratio(firstOpenMs, bareFirstMs), 8);
        out << QStringLiteral("all rows counted, after the first rows").leftJustified(40)
            << QStringLiteral("%1 %2 %3   (%4 counted; in the window, from the opening: %5 ms)\n")
                   .arg(listCountedMs - listOpenMs, 10)
                   .arg(bareCountMs, 12)
                   .arg(ratio(listCountedMs - listOpenMs, bareCountMs), 8)
                   .arg(listRows)
                   .arg(countedMs);
        out << QStringLiteral("search \"王\" in 001, counted").leftJustified(40)
            << QStringLiteral("%1 %2 %3   (%4 found; from the opening: %5 ms)\n")
                   .arg(searchCountedMs - searchOpenMs, 10)
                   .arg(bareSearchCountMs, 12)
                   .arg(ratio(searchCountedMs - searchOpenMs, bareSearchCountMs), 8)
                   .arg(searchRows)
                   .arg(searchCountedMs);
        out << QStringLiteral("  the list's count statement alone").leftJustified(40)
            << QStringLiteral("%1 %2 %3\n")
                   .arg(listCountSqlMs, 10)
                   .arg(bareCountMs, 12)
                   .arg(ratio(listCountSqlMs, bareCountMs), 8);
        out << QStringLiteral("  the search's count statement alone").leftJustified(40)
            << QStringLiteral("%1 %2 %3\n")
                   .arg(searchCountSqlMs, 10)
                   .arg(bareSearchCountMs, 12)
                   .arg(ratio(searchCountSqlMs, bareSearchCountMs), 8);
        out << QStringLiteral("scroll through all rows").leftJustified(40)
            << QStringLiteral(
                   "%1 %2 %3   (%4 screens of %5 rows, the bare read %6; the program's own CPU time: %7 ms)\n")
                   .arg(scrollMs, 10)
                   .arg(bareAllMs, 12)
                   .arg(ratio(scrollMs, bareAllMs), 8)
                   .arg(screens)
                   .arg(grid.ListModel()->rowCount())
                   .arg(allRows)
                   .arg(scrollCpuMs);
        out << QStringLiteral("every row's texts through the model").leftJustified(40)
            << QStringLiteral("%1 %2 %3   (%4 rows, the bare read %5)\n")
                   .arg(modelMs, 10)
                   .arg(bareAllMs, 12)
                   .arg(ratio(modelMs, bareAllMs), 8)
                   .arg(modelRows)
                   .arg(allRows);
        out << QStringLiteral("jump to the last row").leftJustified(40) << QStringLiteral("%1\n").arg(jumpMs, 10);
        out << QStringLiteral("resident memory after scrolling").leftJustified(40)
            << QStringLiteral("%1 MB (%2 rows cached)\n")
                   .arg(residentMb, 10, 'f', 1)
                   .arg(grid.ListModel()->CachedRowCount());
        out.flush();
        grid.hide();

        timer.restart();
        {
            auto orgs = TSQLDBManager(db).LoadListBuilder(QStringLiteral("admin"), QStringLiteral("PartyOrg"));
            orgs->SetMainTable(QStringLiteral("D01"));
            TfmOrgManage manager;
            manager.PrepareList(std::move(orgs), QStringLiteral("PartyOrg"));
            manager.show();
            app.processEvents();
            out << QStringLiteral("open the organization manager").leftJustified(40)
                << QStringLiteral("%1   (%2 organizations in the tree's scope)\n")
                       .arg(timer.elapsed(), 10)
                       .arg(facts.organizations);
            out.flush();
        }

        SystemInfo().CurrentUser.OrgCode = facts.bigPrefecture;
        RefreshUserOrganization(db, SystemInfo().CurrentUser);
        timer.restart();
        {
            auto members = TSQLDBManager(db).LoadListBuilder(QStringLiteral("admin"), QStringLiteral("PartyMember"));
            members->SetMainTable(QStringLiteral("A01"));
            TfmPMManage manager;
            manager.PrepareList(std::move(members), QStringLiteral("PartyMember"));
            manager.show();
            app.processEvents();
            out << QStringLiteral("open the member manager on %1").arg(facts.bigPrefecture).leftJustified(40)
                << QStringLiteral("%1   (%2 listed)\n").arg(timer.elapsed(), 10).arg(manager.ListCount());
            out.flush();

            // The largest branch chosen in the tree, and a name part searched
            // in the whole prefecture, each beside its statement's first rows.
            const QString branch = QueryValue(db,
                                              QStringLiteral("SELECT A0160 FROM A01 WHERE A0160 LIKE ? GROUP BY A0160 "
                                                             "ORDER BY COUNT(*) DESC, A0160 LIMIT 1"),
                                              {facts.bigPrefecture + QStringLiteral(".%")})
                                       .toString();
            const auto timedList = [&](const QString& figure, const std::function<void()>& open) {
                QElapsedTimer listTimer;
                listTimer.start();
                open();
                app.processEvents();
                const qint64 ms = listTimer.elapsed();
                // The statement the list ran, its first page as the list read it.
                const TInformationListModel* listed = manager.List()->ListModel();
                int read = 0;
                const qint64 bare =
                    timedThrice([&] { BenchPlainRead(db, listed->Statement(), listed->PageSize(), &read); });
                out << figure.leftJustified(40)
                    << QStringLiteral("%1 %2 %3   (%4 listed; the list read %5 rows first, the bare %6)\n")
                           .arg(ms, 10)
                           .arg(bare, 12)
                           .arg(ratio(ms, bare), 8)
                           .arg(manager.ListCountText())
                           .arg(qMin(listed->rowCount(), listed->PageSize()))
                           .arg(read);
            };
            timedList(QStringLiteral("member manager: choose branch %1").arg(branch),
                      [&] { manager.SelectOrganization(branch); });
            manager.SelectOrganization(facts.bigPrefecture);
            timedList(QStringLiteral("member manager: search \"王\" in %1").arg(facts.bigPrefecture),
                      [&] { manager.SearchByName(QStringLiteral("王")); });
        }
        CurrentCustomStructure.reset();
        CurrentStructure.reset();
    } catch (const EVarnelError& e) {
        QTextStream(stderr) << "bench_province_lists: " << e.message() << "\n";
        return 1;
    }
    return 0;
}

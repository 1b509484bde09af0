// The rosters and documents the managers' commands print, as a clerk runs
// them: the organization roster of the chosen organizations with their
// subtrees, the leaders of the current organization, the activists and the
// development objects alone, the persons and organizations of a search
// result exactly, a member's letter from the list's pop-up, the blank
// introduction letter.

#include "client/member/MemberListConditions.h"
#include "client/member/ui/FmAppPMManage.h"
#include "client/member/ui/FmHisPMManage.h"
#include "client/member/ui/FmPMManage.h"
#include "client/member/ui/FmPMSearchResult.h"
#include "client/org/ui/FmOrgManage.h"
#include "client/org/ui/FmOrgSearchResult.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/query/SubtreeRestriction.h"
#include "client/report/roster/PersonDocument.h"
#include "client/report/roster/ui/FmPersonDocument.h"
#include "client/report/roster/ui/FmRoster.h"
#include "client/report/roster/ui/FmRosterColumns.h"
#include "client/report/workbook/Workbook.h"
#include "client/report/workbook/view/Cell.h"
#include "client/rights/ui/FrmChoosePartyOrg.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/database/SqlExec.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Loads the list builder for the given business through TSQLDBManager under the "admin" login,
// then points it at the given main table. The caller owns the returned builder, and each window in
// these tests gets a fresh one.
std::unique_ptr<TSQLBuilder> listBuilder(const QSqlDatabase& db, const QString& business, const QString& table)
{
    auto builder = TSQLDBManager(db).LoadListBuilder(QStringLiteral("admin"), business);
    builder->SetMainTable(table);
    return builder;
}

// The roster window that opens next: its title, and the texts of a column
// of the made roster (the first sheet), sorted.
struct TRosterSeen {
    QString Title;
    // Holds only the non-empty texts of the column, so blank rows of the sheet never count in a
    // comparison.
    QStringList Column;
};
// Registers a handler for the next TFmPt_main. Each test calls it before the action that opens the
// roster window, so the handler is already in place when that window appears.
void readNextRoster(TRosterSeen* seen, int column)
{
    OnModal<TFmPt_main>([seen, column](TFmPt_main* w) {
        seen->Title = w->windowTitle();
        // The spy is made before the click, so a rosterFinished emitted during the click is still
        // counted.
        QSignalSpy done(w, &TFmPt_main::rosterFinished);
        QTest::mouseClick(w->btnPrint, Qt::LeftButton);
        // Waits up to 120000 ms, two minutes, for exactly one finished roster.
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 120000);
        const TWorkbook& book = w->Cell->Workbook();
        // Data starts at row 3. The template test shows why: cell (1,1) holds the roster's title
        // and row 2 holds the column headers. The last argument, 0, is the first sheet.
        for (int row = 3; row < book.RowCount(0); ++row)
            if (!book.CellText(column, row, 0).isEmpty())
                seen->Column << book.CellText(column, row, 0);
        // Sorting makes each comparison independent of the order in which the roster lists its
        // rows.
        seen->Column.sort();
        // Closing the window ends the modal run, so the triggered action can return to the test.
        w->close();
    });
}

} // namespace

// init builds a fresh fixture and data set for every test function, and cleanup destroys it. No
// state survives from one test to the next.
class TestCommandRosters : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;
    QSqlDatabase db() const { return m_fx->db(); }
    // A shared list of the messages the program reported. Tests clear it, then expect it empty or
    // expect exactly one text.
    QStringList& messages() { return TOrgWindowFixture::Messages(); }

    // Opens the organization manager over table D01 for the PartyOrg business. The window is shown
    // so its function actions can be triggered.
    std::unique_ptr<TfmOrgManage> openOrgs()
    {
        auto m = std::make_unique<TfmOrgManage>();
        m->PrepareList(listBuilder(db(), QStringLiteral("PartyOrg"), QStringLiteral("D01")),
                       QStringLiteral("PartyOrg"));
        m->show();
        return m;
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<TOrgWindowFixture>();
        // Organization codes are dotted paths, each with its parent's code. The tree is 001 with
        // three children, and 001.001 has one child, 001.001.001.
        AddOrganization(db(), "001", "", QStringLiteral("党委"), "611");
        AddOrganization(db(), "001.001", "001", QStringLiteral("一支部"), "631");
        AddOrganization(db(), "001.001.001", "001.001", QStringLiteral("一小组"), "711");
        AddOrganization(db(), "001.002", "001", QStringLiteral("二支部"), "631");
        AddOrganization(db(), "001.003", "001", QStringLiteral("三支部"), "631");
        // Each triple is a person key, the organization it joins and a category. These fixed
        // placements are what every expected name list below is traced from.
        for (const auto& [key, org, category] :
             std::initializer_list<std::array<const char*, 3>>{{"M1", "001.001", "5"},
                                                               {"M2", "001.001", "5"},
                                                               {"M3", "001.002", "5"},
                                                               {"A1", "001.001", "1"},
                                                               {"A2", "001.001", "2"},
                                                               {"A3", "001.001", "3"},
                                                               {"A4", "001.001", "2"},
                                                               {"I1", "001.001", "7"},
                                                               {"F1", "001.001.001", "6"},
                                                               {"F2", "001.003", "6"}})
            AddPerson(db(), key, org, category);
        // Login happens after the data exists. The messages are then cleared so nothing reported
        // during setup counts against a test.
        m_fx->Login();
        messages().clear();
    }
    void cleanup() { m_fx.reset(); }

    // Choosing 001.001 and 001.003 must yield those two plus 001.001.001, the child of 001.001.
    // The parent 001 and the unchosen sibling 001.002 must stay out.
    void organizationRosterOfTheChosenBranches()
    {
        auto m = openOrgs();
        QString chooserTitle;
        OnModal<TfrmChoosePartyOrg>([&chooserTitle](TfrmChoosePartyOrg* chooser) {
            chooserTitle = chooser->windowTitle();
            for (const char* code : {"001.001", "001.003"})
                chooser->ClickNode(chooser->TreeView->FindNodeById(QString::fromLatin1(code)));
            chooser->btnOk->click();
        });
        TRosterSeen seen;
        readNextRoster(&seen, 2); // 党组织代码
        // Both handlers are registered first. The action opens the chooser, and after OK the
        // roster window.
        m->FunctionAction(23121)->trigger();
        QCOMPARE(chooserTitle, QStringLiteral("打印党组织信息--选择党组织"));
        QCOMPARE(seen.Title, QStringLiteral("打印党组织名册"));
        QCOMPARE(seen.Column, (QStringList{"001.001", "001.001.001", "001.003"}));
        QVERIFY(messages().isEmpty());
    }

    void leaderRosterOfTheCurrentOrganization()
    {
        // Two leader rows belong to 001.001 and one to 001.002. Only the current organization's
        // two names may appear, so 王书记 must not.
        ExecSql(db(),
                "INSERT INTO D30 (D0107, D3004, D3007, SORTID) VALUES ('001.001', '张书记', '01', 1), "
                "('001.001', '李委员', '02', 2), ('001.002', '王书记', '01', 1)");
        auto m = openOrgs();
        m->SelectOrganization("001.001");
        TRosterSeen seen;
        // In this roster the names are in column 3, not column 2 as in the person rosters.
        readNextRoster(&seen, 3); // 姓名
        m->FunctionAction(23122)->trigger();
        QCOMPARE(seen.Title, QStringLiteral("打印班子成员名册"));
        QCOMPARE(seen.Column, (QStringList{"张书记", "李委员"}));
    }

    // The member roster of chosen organizations holds their members (not
    // inflow members, applicants or former members); the former-member
    // roster only former members.
    void memberRostersOfChosenOrganizations_data()
    {
        QTest::addColumn<bool>("former");
        QTest::addColumn<QStringList>("names");
        // Choosing 001.001 gives M1 and M2. A1–A4 and I1 in 001.001 are excluded, and so is M3,
        // which sits in 001.002. The former roster gives F1, which lives in 001.001.001, a child
        // of the chosen 001.001. F2 in the unchosen 001.003 stays out.
        QTest::newRow("members") << false << QStringList{"人员M1", "人员M2"};
        QTest::newRow("former members") << true << QStringList{"人员F1"};
    }
    void memberRostersOfChosenOrganizations()
    {
        QFETCH(bool, former);
        QFETCH(QStringList, names);
        std::unique_ptr<TfmPMManage> manager;
        if (former) {
            // The history manager gets the base condition before PrepareHistory. Its starting
            // organization is passed as an argument instead of through SelectOrganization.
            auto history = std::make_unique<TfmHisPMManage>();
            auto builder = listBuilder(db(), QStringLiteral("PartyMember"), QStringLiteral("A01"));
            AddMemberBaseCondition(*builder);
            QVERIFY(history->PrepareHistory(std::move(builder), QStringLiteral("PartyMember"), "001.002"));
            manager = std::move(history);
        } else {
            manager = std::make_unique<TfmPMManage>();
            QVERIFY(manager->PrepareList(listBuilder(db(), QStringLiteral("PartyMember"), QStringLiteral("A01")),
                                         QStringLiteral("PartyMember")));
            // The current organization, 001.002, holds M3. The roster follows the chooser's
            // 001.001, so M3 must be absent.
            manager->SelectOrganization("001.002");
        }
        manager->show();
        QString chooserTitle;
        OnModal<TfrmChoosePartyOrg>([&chooserTitle](TfrmChoosePartyOrg* chooser) {
            chooserTitle = chooser->windowTitle();
            chooser->ClickNode(chooser->TreeView->FindNodeById(QStringLiteral("001.001")));
            chooser->btnOk->click();
        });
        TRosterSeen seen;
        readNextRoster(&seen, 2); // 姓名
        // The action code depends on which manager is open. Both open the same chooser and roster
        // titles.
        manager->FunctionAction(former ? 23427 : 23391)->trigger();
        QCOMPARE(chooserTitle, QStringLiteral("打印党员名册--选择党组织"));
        QCOMPARE(seen.Title, QStringLiteral("打印党员名册"));
        QCOMPARE(seen.Column, names);
    }

    // The applicant list holds applicants, activists and development
    // objects; each of the two rosters only its own.
    void applicantRostersKeepToTheirCategory_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("names");
        // A2 and A4 are the two applicants added with category "2", and A3 is the only one with
        // "3". The all-applicants row adds A1 but not I1 or any M person.
        QTest::newRow("activists") << 23691 << "打印积极分子名册" << QStringList{"人员A2", "人员A4"};
        QTest::newRow("development objects") << 23692 << "打印发展对象名册" << QStringList{"人员A3"};
        QTest::newRow("all applicants") << 23693 << "打印申请人名册"
                                        << QStringList{"人员A1", "人员A2", "人员A3", "人员A4"};
    }
    void applicantRostersKeepToTheirCategory()
    {
        QFETCH(int, function);
        QFETCH(QString, title);
        QFETCH(QStringList, names);
        // The manager lives on the stack for the whole test function, after the roster window has
        // closed.
        TfmAppPMManage manager;
        QVERIFY(manager.PrepareList(listBuilder(db(), QStringLiteral("ApplyPartyMember"), QStringLiteral("A01")),
                                    QStringLiteral("ApplyPartyMember")));
        manager.show();
        manager.SelectOrganization("001.001");
        TRosterSeen seen;
        readNextRoster(&seen, 2); // 姓名
        manager.FunctionAction(function)->trigger();
        QCOMPARE(seen.Title, title);
        QCOMPARE(seen.Column, names);
    }

    // A search found some members: the roster holds exactly them.
    void searchResultRosterHoldsTheFoundPersons()
    {
        auto builder = listBuilder(db(), QStringLiteral("PartyMember"), QStringLiteral("A01"));
        AddMemberBaseCondition(*builder);
        // Restricts the list to the row whose A0000 is M2. ListCount is checked before printing,
        // so the single row in the roster comes from this restriction.
        RestrictToItemValue(*builder, QStringLiteral("A01"), QStringLiteral("A0000"), QStringLiteral("M2"));
        TfmPMSearchResult persons;
        QVERIFY(persons.PrepareList(std::move(builder), QStringLiteral("PartyMember")));
        persons.show();
        QCOMPARE(persons.ListCount(), 1);
        TRosterSeen seen;
        readNextRoster(&seen, 2);
        // The print button is looked up by its object name, so a renamed button makes this pointer
        // null.
        QTest::mouseClick(persons.findChild<QPushButton*>(QStringLiteral("btnPrint")), Qt::LeftButton);
        QCOMPARE(seen.Title, QStringLiteral("打印党员名册"));
        QCOMPARE(seen.Column, QStringList{"人员M2"});

        auto orgBuilder = listBuilder(db(), QStringLiteral("PartyOrg"), QStringLiteral("D01"));
        // The subtree of 001.001 is 001.001 itself and 001.001.001. Those two codes are exactly
        // what the organization roster must list.
        RestrictToOrgSubtree(*orgBuilder, QStringLiteral("D01"), QStringLiteral("D0107"), QStringLiteral("001.001"),
                             false);
        TfmOrgSearchResult orgs;
        QVERIFY(orgs.PrepareList(std::move(orgBuilder), QStringLiteral("PartyOrg")));
        orgs.show();
        TRosterSeen orgSeen;
        readNextRoster(&orgSeen, 2);
        QTest::mouseClick(orgs.findChild<QPushButton*>(QStringLiteral("btnPrint")), Qt::LeftButton);
        QCOMPARE(orgSeen.Title, QStringLiteral("打印党组织名册"));
        QCOMPARE(orgSeen.Column, (QStringList{"001.001", "001.001.001"}));
        QVERIFY(messages().isEmpty());
    }

    // A template made in the roster window: its columns chosen, one moved to
    // the front, saved and used for the roster; then deleted.
    void rosterTemplateMadeMovedSavedAndUsed()
    {
        auto builder = listBuilder(db(), QStringLiteral("PartyMember"), QStringLiteral("A01"));
        AddMemberBaseCondition(*builder);
        // The roster window is built directly from a builder, with no command in between, so its
        // template controls can be driven one by one.
        TFmPt_main w(db(), QStringLiteral("PartyMember"), std::move(builder));
        w.show();
        // The count of templates present before the test. Later counts are relative to it, so the
        // test does not depend on how many templates exist beforehand.
        const int shipped = w.lstTemplates->count();
        OnModal<QInputDialog>([](QInputDialog* d) {
            d->setTextValue(QStringLiteral("支部名册"));
            d->accept();
        });
        // The input dialog's handler supplies the name "支部名册" and accepts. The new template
        // becomes current and starts with no columns.
        QTest::mouseClick(w.btnNewTemplate, Qt::LeftButton);
        QCOMPARE(w.lstTemplates->count(), shipped + 1);
        QCOMPARE(w.lstTemplates->currentItem()->text(), QStringLiteral("支部名册"));
        QCOMPARE(w.lstColumns->count(), 0);
        // The template's STDDCLASS key is looked up by title. It is used later to check the saved
        // columns and the deletion.
        const QString made = QueryValue(db(), "SELECT STDDCLASS FROM PT_STANDARD WHERE TITLE = '支部名册'").toString();
        QVERIFY(!made.isEmpty());

        QString chooserTitle;
        OnModal<TFmRosterColumns>([&chooserTitle](TFmRosterColumns* d) {
            chooserTitle = d->windowTitle();
            for (const char* field : {"A0101", "A0104", "A0160"}) {
                // Nodes are found by table and field name. QVERIFY2 names the missing field if a
                // node is absent.
                QTreeWidgetItem* node = d->ItemNode(QStringLiteral("A01"), QString::fromLatin1(field));
                QVERIFY2(node, field);
                node->setCheckState(0, Qt::Checked);
            }
            d->btnOk->click();
        });
        QTest::mouseClick(w.btnChooseColumns, Qt::LeftButton);
        QCOMPARE(chooserTitle, QStringLiteral("打印党员名册--选择信息项"));
        QCOMPARE(w.lstColumns->count(), 3);
        // Remembers the text of the third chosen column, the one that is about to be moved to the
        // front.
        const QString last = w.lstColumns->item(2)->text();

        // Two rows chosen: nothing moves.
        messages().clear();
        w.lstColumns->item(0)->setSelected(true);
        w.lstColumns->item(1)->setSelected(true);
        // With two rows selected, the up button reports its one message and moves nothing.
        QTest::mouseClick(w.btnColumnUp, Qt::LeftButton);
        QCOMPARE(messages(), QStringList{QStringLiteral("只有选择单行数据才可以移动")});
        w.lstColumns->clearSelection();
        w.lstColumns->item(2)->setSelected(true);
        // Two clicks move the selected item from index 2 to 1 and then to 0.
        QTest::mouseClick(w.btnColumnUp, Qt::LeftButton);
        QTest::mouseClick(w.btnColumnUp, Qt::LeftButton);
        QCOMPARE(w.lstColumns->item(0)->text(), last);
        messages().clear();
        QTest::mouseClick(w.btnSaveColumns, Qt::LeftButton);
        QCOMPARE(messages(), QStringList{QStringLiteral("保存成功")});
        // Saved by SORTID in list order: the moved A0160 first, then A0101 and A0104. This shows
        // the move is stored, not just displayed.
        QCOMPARE(QueryColumn(db(), "SELECT FIELDNAME FROM PT_STANDARDCOL WHERE STDDCLASS = ? ORDER BY SORTID", {made}),
                 (QStringList{"A0160", "A0101", "A0104"}));

        // The roster uses the saved columns in their order.
        QSignalSpy done(&w, &TFmPt_main::rosterFinished);
        QTest::mouseClick(w.btnPrint, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 120000);
        const TWorkbook& book = w.Cell->Workbook();
        // Cell (1,1) carries the template's name. Cell (2,2), the header of the first data column,
        // is the moved column.
        QCOMPARE(book.CellText(1, 1, 0), QStringLiteral("支部名册"));
        QCOMPARE(book.CellText(2, 2, 0), last);
        QStringList names;
        for (int row = 3; row < book.RowCount(0); ++row)
            names << book.CellText(3, row, 0);
        // M1 in 001.001 and M3 in 001.002 both appear. Applicant A1 must not, as only the member
        // base condition is applied.
        QVERIFY2(names.contains(QStringLiteral("人员M1")) && names.contains(QStringLiteral("人员M3"))
                     && !names.contains(QStringLiteral("人员A1")),
                 qPrintable(names.join(',')));

        // Deleted after the question.
        QTest::mouseClick(w.btnDeleteTemplate, Qt::LeftButton);
        QCOMPARE(w.lstTemplates->count(), shipped);
        // Deleting removes the template's column rows and its PT_STANDARD row, and the list
        // returns to its former size.
        QCOMPARE(QueryColumn(db(), "SELECT count(*) FROM PT_STANDARDCOL WHERE STDDCLASS = ?", {made}),
                 QStringList{"0"});
        QVERIFY(QueryValue(db(), "SELECT TITLE FROM PT_STANDARD WHERE STDDCLASS = ?", {made}).isNull());
    }

    // The list's pop-up prints the row's member card; 23395 the blank letter.
    void memberDocumentsFromThePopupAndTheBlankLetter()
    {
        TfmPMManage manager;
        QVERIFY(manager.PrepareList(listBuilder(db(), QStringLiteral("PartyMember"), QStringLiteral("A01")),
                                    QStringLiteral("PartyMember")));
        manager.show();
        manager.SelectOrganization("001.002");
        // The pop-up is found by object name, and its card action by the action's text.
        auto* popup = manager.findChild<QMenu*>(QStringLiteral("ListPopup"));
        QVERIFY(popup);
        QAction* card = nullptr;
        for (QAction* a : popup->actions())
            if (a->text() == QStringLiteral("打印党员卡片"))
                card = a;
        QVERIFY(card);
        QString title;
        QStringList queued;
        // Reads the keys queued in the document instead of printing, then closes the window.
        OnModal<TFPT_intro>([&](TFPT_intro* w) {
            title = w->windowTitle();
            for (const TQueuedPerson& p : w->Document().Queue())
                queued << p.Key;
            w->close();
        });
        card->trigger();
        QCOMPARE(title, QStringLiteral("打印党员卡片"));
        // The only queued key is M3, the single member of the current organization 001.002.
        QCOMPARE(queued, QStringList{"M3"});

        QString blank;
        bool saveOff = false;
        OnModal<TFPT_intro>([&](TFPT_intro* w) {
            // Title and person label are joined with '|' so a single comparison checks both.
            blank = w->windowTitle() + QLatin1Char('|') + w->labPerson->text();
            // True only when saving is disabled while printing stays enabled.
            saveOff = !w->btnSave->isEnabled() && w->btnPrint->isEnabled();
            w->close();
        });
        manager.FunctionAction(23395)->trigger();
        QCOMPARE(blank, QStringLiteral("打印组织关系介绍信|空白"));
        QVERIFY(saveOff);
        QVERIFY(messages().isEmpty());
    }
};

// QTEST_MAIN supplies main and runs every private slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestCommandRosters)
#include "tst_command_rosters.moc"

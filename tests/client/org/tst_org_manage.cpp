// The organization manager driven through its own actions, as the user works
// it: the first organization of an empty database, children below it, a card
// edit with a code change that moves the branch in the tree, deletion with
// its refusals, the name search, the export of the list and of the tree.

#include "client/org/OrgCode.h"
#include "client/org/ui/FactoryInfo.h"
#include "client/org/ui/FmOrgInnerTransfer.h"
#include "client/org/ui/FmOrgManage.h"
#include "client/org/ui/FmOrgRegCard.h"
#include "client/org/ui/LeaderList.h"
#include "client/query/InformationListModel.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/query/ui/InformationList.h"
#include "client/records/RecordSet.h"
#include "client/records/ui/FmInforAggregateSheet.h"
#include "client/rights/RightManager.h"
#include "client/rights/ui/FrmChoosePartyOrg.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/FrmFlashJacket.h"
#include "client/stat/ui/FrmStatReportList.h"
#include "client/structure/PinyinInitials.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/database/SqlExec.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"
#include "tests/support/ZipContents.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

namespace {

void typeInto(QLineEdit* e, const QString& text)
{
    // Focus comes first so the key events, and any focus-out handling later, land on this edit and
    // not on whatever had focus before.
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    // Each character goes as a click of Key_unknown that carries the character as its text. This
    // lets the Chinese names used throughout be typed without any keyboard layout.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A new branch entered on the card the manager opened, saved and closed.
void enterBranch(const QString& code, const QString& name)
{
    // The handler is registered before the manager's action is run. Every test here sets up such a
    // modal handler first and only then triggers the action that shows the window.
    OnModal<TFmOrgRegCard>([code, name](TFmOrgRegCard* card) {
        typeInto(card->CodeEdit(), code);
        typeInto(card->findChild<QLineEdit*>("DBEdit_D01_D0101"), name);
        // Lookup combos get their values through CommitCode rather than typed text, so the stored
        // code is exactly the string given.
        card->findChild<TCustomDBLookUpCombox*>("DBEdit_D01_D0121")->CommitCode("631");
        card->findChild<TCustomDBLookUpCombox*>("DBEdit_D01_D0123")->CommitCode("1");
        // The two dates are entered as eight-digit strings; the same values are written straight
        // into D0171 and D0177 by the sheet tests.
        typeInto(card->findChild<QLineEdit*>("DBEdit_D01_D0171"), "20230101");
        typeInto(card->findChild<QLineEdit*>("DBEdit_D01_D0177"), "20260101");
        // Save happens before close. Closing ends the modal card so the action that opened it can
        // return and the test can check its messages.
        QTest::mouseClick(card->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
        card->close();
    });
}

// The manager with the file its tree dialogs would ask for given in advance.
class TTestOrgManage : public TfmOrgManage {
public:
    // Returned by every ChooseFile call, whatever arguments it gets. The tree export and import
    // runs (23183, 23184) read this path, so the test sets it before each such run.
    QString File;
    // The path is given without an extension: saveAsWhereUsersLook reads back ExportFile plus
    // ".xlsx".
    QString ExportFile;

protected:
    // All four arguments are ignored, so one path answers open and save dialogs alike.
    QString ChooseFile(bool, const QString&, const QString&, const QString&) override { return File; }
    // Writes through the pointer, so the caller must pass a valid int; 0 is the only index handed
    // back.
    QString ChooseExportFile(int* filterIndex) override
    {
        *filterIndex = 0; // the workbook
        return ExportFile;
    }
};

// The entry of the menu bar's menu of that title, by its text.
QAction* menuEntry(QWidget* window, const QString& menuTitle, const QString& text)
{
    // Looks through every menu bar under the window, but only at top-level actions that carry a
    // menu whose title matches exactly. Within such a menu it compares entry texts exactly and
    // does not descend into nested submenus. It returns nullptr when nothing matches, which the
    // caller turns into a test failure with QVERIFY.
    for (QMenuBar* bar : window->findChildren<QMenuBar*>())
        for (QAction* top : bar->actions())
            if (top->menu() && top->menu()->title() == menuTitle)
                for (QAction* a : top->menu()->actions())
                    if (a->text() == text)
                        return a;
    // No menu bar, no such menu, or no entry with that text.
    return nullptr;
}

// A search result window whose export dialog is answered in advance. Unlike TTestOrgManage, only
// the export file chooser is replaced.
class TTestSearchResult : public TfmOrgSearchResult {
public:
    // Path without extension; searchResultSavesTheListAsWorkbook expects ".xlsx" appended to it.
    QString File;

protected:
    QString ChooseExportFile(int* filterIndex) override
    {
        *filterIndex = 0;
        return File;
    }
};

// The plainest record list: persons, with the sheet below.
class TPersonList : public TFmBasicInfoMain {
public:
    // The order matters: SetSQLBuilder must come before SQLBuilder()->Clone(), or there is nothing
    // to clone. The list runs on the copy, and the sheet is keyed on A0000. The result is true
    // only when the opened list has at least one row, so personNameKeepsItsInitials fails at once
    // on an empty person table.
    bool PrepareList(std::unique_ptr<TSQLBuilder> builder, const QString& businessName) override
    {
        SetSQLBuilder(std::move(builder));
        SetBusinessName(businessName);
        SetUpSheet(QStringLiteral("A0000"));
        SetListBuilder(SQLBuilder()->Clone());
        OpenBuilder(*ListBuilder());
        return ListCount() > 0;
    }
    // Refreshing is a no-op for this list; the test only needs the list as opened by PrepareList.
    void RefreshList() override { }

protected:
    // A row change makes that row's A0000 the current key, with an empty second argument, then
    // reloads the sheet so it shows that person.
    void CurrentRowChanged(int row) override
    {
        SetCurrent(RowText(row, QStringLiteral("A0000")), {});
        LoadSheet();
    }
};

// Loads the list builder saved for user "admin" and business "PartyOrg", then fixes D01 as its
// main table. Both the manager tests and the search result tests open their lists through it.
std::unique_ptr<TSQLBuilder> listBuilder(const QSqlDatabase& db)
{
    auto builder = TSQLDBManager(db).LoadListBuilder(QStringLiteral("admin"), QStringLiteral("PartyOrg"));
    builder->SetMainTable(QStringLiteral("D01"));
    return builder;
}

// Asks for node ids from index 0 upward and stops at the first empty id, so the tree must answer
// with an empty string past its end. The order is NodeIdAt's order, and the comparisons list
// parents before their children, as in {"001.001", "001.001.001", "001.001.002"}.
QStringList treeIds(TFastTreeView* tree)
{
    QStringList ids;
    for (int i = 0; !tree->NodeIdAt(i).isEmpty(); ++i)
        ids << tree->NodeIdAt(i);
    return ids;
}

} // namespace

// Each test slot works on a fresh TOrgWindowFixture created in init and destroyed in cleanup.
// Messages shown to the user are read from the fixture's static list and cleared before each
// check. Answers to questions are queued in advance through TOrgWindowFixture::Answers.
class TestOrgManage : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;
    QSqlDatabase db() const { return m_fx->db(); }
    // This is a static list, so messages keep accumulating until a test clears them; most checks
    // clear it first so that only the action under test is compared.
    QStringList& messages() { return TOrgWindowFixture::Messages(); }
    void run(TfmOrgManage& m, int function) { m.FunctionAction(function)->trigger(); }
    // The list is prepared before show. The result of PrepareList is ignored because
    // buildAndKeepTheTree opens the manager on a database with no organizations at all.
    std::unique_ptr<TTestOrgManage> openManager()
    {
        auto m = std::make_unique<TTestOrgManage>();
        m->PrepareList(listBuilder(db()), QStringLiteral("PartyOrg"));
        m->show();
        return m;
    }

private slots:
    // Qt calls init before each test function and each data row, so every case starts with a new
    // fixture and its own database.
    void init() { m_fx = std::make_unique<TOrgWindowFixture>(); }
    void cleanup() { m_fx.reset(); }

    void buildAndKeepTheTree()
    {
        auto m = openManager();
        // An empty database offers only a few functions.
        run(*m, 23172);
        run(*m, 23173);
        QCOMPARE(messages(), (QStringList{"请先建立党组织!", "请先建立党组织!"}));

        // The first organization: a top one, the system user's own from now on.
        messages().clear();
        enterBranch("001.001", QStringLiteral("市委"));
        run(*m, 23111);
        QCOMPARE(messages(), QStringList{"保存成功！"});
        QCOMPARE(treeIds(m->Tree()), QStringList{"001.001"});
        // Saving the first top organization also sets the current user's organization code.
        QCOMPARE(SystemInfo().CurrentUser.OrgCode, QStringLiteral("001.001"));
        QCOMPARE(m->SelectedCode(), QStringLiteral("001.001"));
        QCOMPARE(m->StatusText(3), QStringLiteral("市委"));
        QCOMPARE(m->StatusText(5), QStringLiteral("1"));

        // Children below the selected organization.
        enterBranch("001", QStringLiteral("第一支部"));
        // The second child also lands under "001.001" (as "001.001.002"), so after the first child
        // is saved the selection stays on the parent.
        run(*m, 23111);
        enterBranch("002", QStringLiteral("第二支部"));
        run(*m, 23111);
        QCOMPARE(treeIds(m->Tree()), (QStringList{"001.001", "001.001.001", "001.001.002"}));
        // Selecting a child lists it with its siblings.
        m->SelectOrganization("001.001.002");
        // Both children of "001.001" are listed, and the key follows the selected one.
        QCOMPARE(m->ListCount(), 2);
        QCOMPARE(m->Key(), QStringLiteral("001.001.002"));
        QCOMPARE(m->StatusText(3), QStringLiteral("第二支部"));
        // Reads the display text of the parent lookup column in row 0 only, so it is meaningful
        // once the list shows the organization being checked in its first row.
        const auto parentShown = [&m] {
            TInformationListModel* list = m->List()->ListModel();
            return list->data(list->index(0, list->ColumnOf("LookUp_D0127")), Qt::DisplayRole).toString();
        };
        QCOMPARE(parentShown(), QStringLiteral("市委"));

        // The card of the current row: a new name and code; the branch follows.
        AddOrganization(db(), "001.001.002.001", "001.001.002", QStringLiteral("第一小组"), "711");
        m->LoadTree();
        m->SelectOrganization("001.001.002");
        messages().clear();
        OnModal<TFmOrgRegCard>([](TFmOrgRegCard* card) {
            typeInto(card->findChild<QLineEdit*>("DBEdit_D01_D0101"), QStringLiteral("机关第二支部"));
            typeInto(card->CodeEdit(), "005");
            QTest::mouseClick(card->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
            card->close();
        });
        run(*m, 23172);
        QCOMPARE(messages(),
                 (QStringList{"修改本级组织代码将更新下级组织代码及相关人员信息，确定修改吗？", "代码修改成功！"}));
        // The old branch "001.001.002" is gone from the tree, and the renamed branch keeps its
        // place after "001.001.001".
        QCOMPARE(treeIds(m->Tree()), (QStringList{"001.001", "001.001.001", "001.001.005", "001.001.005.001"}));
        QCOMPARE(m->SelectedCode(), QStringLiteral("001.001.005"));
        QCOMPARE(m->StatusText(3), QStringLiteral("机关第二支部"));
        QCOMPARE(m->Key(), QStringLiteral("001.001.005"));
        // The child's parent column names its parent by the new code at once.
        m->SelectOrganization("001.001.005.001");
        // The child's parent column shows the new name straight after the change, with no reload
        // of the tree in between.
        QCOMPARE(parentShown(), QStringLiteral("机关第二支部"));
        m->SelectOrganization("001.001.005");

        // Deletion: refused with sub-organizations, then with persons, then done.
        messages().clear();
        run(*m, 23173);
        QCOMPARE(messages(), QStringList{"该组织下有下级组织,不允许删除!"});
        AddPerson(db(), "p1", "001.001.005.001", "6"); // transferred out: a former member
        m->SelectOrganization("001.001.005.001");
        messages().clear();
        run(*m, 23173);
        QCOMPARE(messages(), QStringList{"该组织下有历史党员，不允许删除！"});
        // Removing all persons leaves the confirmation question as the only thing between the user
        // and deletion.
        ExecSql(db(), "DELETE FROM A01");
        messages().clear();
        // One false answer is queued, so only the first of the two runs below is cancelled.
        TOrgWindowFixture::Answers() << false; // the question answered Cancel: nothing happens
        run(*m, 23173);
        QCOMPARE(QueryColumn(db(), "SELECT count(*) FROM D01"), QStringList{"4"});
        run(*m, 23173);
        // The question appears once for each run, cancelled and accepted, followed by the success
        // message of the second run.
        QCOMPARE(messages(),
                 (QStringList{"确定要删除 “第一小组” 的所有信息吗？", "确定要删除 “第一小组” 的所有信息吗？",
                              "信息删除成功！"}));
        QCOMPARE(QueryColumn(db(), "SELECT D0107 FROM D01 ORDER BY 1"),
                 (QStringList{"001.001", "001.001.001", "001.001.005"}));
        QCOMPARE(treeIds(m->Tree()), (QStringList{"001.001", "001.001.001", "001.001.005"}));
        QCOMPARE(m->SelectedCode(), QStringLiteral("001.001.005")); // its parent

        // The name search lists matching organizations below the selected one.
        m->SelectOrganization("001.001");
        // Both children's names contain the searched text, and the top organization's name does
        // not, so two rows result.
        m->SearchByName(QStringLiteral("支部"));
        QCOMPARE(m->ListCount(), 2);
        QCOMPARE(m->StatusText(5), QStringLiteral("2"));
        messages().clear();
        // Input made only of spaces counts as no name at all.
        m->SearchByName(QStringLiteral("  "));
        QCOMPARE(messages(), QStringList{"请先输入党组织名称!"});
    }

    // 23177 opens the whole-organization transfer: the user picks the
    // organization and its new parent, takes the proposed section, confirms,
    // and the subtree with its members moves; the manager's tree follows.
    void aBranchMovesUnderAnotherParent()
    {
        // Two mid-level organizations, each with one branch. The person p1 belongs to the branch
        // that will move.
        AddOrganization(db(), "001.001", "", QStringLiteral("市委"), "121");
        AddOrganization(db(), "001.001.001", "001.001", QStringLiteral("第一总支"), "611");
        AddOrganization(db(), "001.001.001.001", "001.001.001", QStringLiteral("第一支部"));
        AddOrganization(db(), "001.001.002", "001.001", QStringLiteral("第二总支"), "611");
        AddOrganization(db(), "001.001.002.001", "001.001.002", QStringLiteral("第二支部"));
        AddPerson(db(), "p1", "001.001.001.001");
        m_fx->Login();
        auto m = openManager();
        m->SelectOrganization("001.001.001.001");
        QString proposed;
        // The first OK is clicked with no destination chosen, which gives the first refusal. The
        // section read after choosing "001.001.002" is the one the second OK confirms.
        OnModal<TFmOrgInnerTransfer>([&](TFmOrgInnerTransfer* w) {
            // Refused without a destination, then below itself.
            w->SourceTree()->setCurrentItem(w->SourceTree()->FindNodeById("001.001.001.001"));
            QTest::mouseClick(w->OkButton(), Qt::LeftButton);
            w->DestinationTree()->setCurrentItem(w->DestinationTree()->FindNodeById("001.001.002"));
            proposed = w->SectionEdit()->text();
            QTest::mouseClick(w->OkButton(), Qt::LeftButton);
            w->close();
        });
        run(*m, 23177);
        QCOMPARE(proposed, QStringLiteral("002"));
        QCOMPARE(messages(),
                 (QStringList{"请先选择目的党组织！", "是否要将'第一支部'转移到'第二总支'下？", "组织转移成功！"}));
        QCOMPARE(QueryColumn(db(), "SELECT D0127 FROM D01 WHERE D0107 = '001.001.002.002'"),
                 QStringList{"001.001.002"});
        QCOMPARE(QueryColumn(db(), "SELECT A0160 FROM A01 WHERE A0000 = 'p1'"), QStringList{"001.001.002.002"});
        QVERIFY(m->Tree()->FindNodeById("001.001.002.002"));
        QVERIFY(!m->Tree()->FindNodeById("001.001.001.001"));
    }

    // "提取成员" on the leadership page: the members' current party posts in
    // the organization are listed; ticked ones join the team once.
    void leadersComeFromTheMembersPosts()
    {
        // p3 is added with a fourth argument of "1", which sets the person apart from p1 and p2 by
        // the field that argument fills.
        AddOrganization(db(), "001.001", "", QStringLiteral("市委"), "121");
        AddPerson(db(), "p1", "001.001");
        AddPerson(db(), "p2", "001.001");
        AddPerson(db(), "p3", "001.001", "1"); // an applicant holds no post here
        ExecSql(db(), "UPDATE A01 SET A0101 = CASE A0000 WHEN 'p1' THEN '张三' WHEN 'p2' THEN '李四' ELSE '王五' END");
        // Only p1's post and p2's open post should be offered. p2's H03 row has an end date set,
        // and p3 is excluded, as the existing comment says, so the list shows two rows.
        ExecSql(db(),
                "INSERT INTO A02 (A0000, A0203, A0215, A0221, A0243, A0265) VALUES "
                "('p1', '001.001', 'H01', '0101', '20200101', NULL), "
                "('p2', '001.001', 'H02', NULL, '20210101', NULL), "
                "('p2', '001.001', 'H03', NULL, '20150101', '20190101'), " // removed
                "('p3', '001.001', 'H03', NULL, '20200101', NULL)");
        m_fx->Login();
        auto m = openManager();
        m->SelectOrganization("001.001");
        // The pick button is checked only after the D30 page is current, where the manager shows
        // it.
        m->Sheet()->SetCurrentTable("D30");
        auto* pick = m->findChild<QPushButton*>("btnPickLeaders");
        QVERIFY(pick && !pick->isHidden());
        // Records every listed row as "name/post", then clicks OK with nothing ticked, which
        // should be refused. It then ticks every row and confirms. The handler is set before the
        // pick button is clicked.
        const auto tickAndConfirm = [](QStringList* shown) {
            OnModal<TLeaderList>([shown](TLeaderList* w) {
                for (int i = 0; i < w->List()->topLevelItemCount(); ++i)
                    *shown << w->List()->topLevelItem(i)->text(0) + '/' + w->List()->topLevelItem(i)->text(1);
                QTest::mouseClick(w->OkButton(), Qt::LeftButton); // nothing ticked
                for (int i = 0; i < w->List()->topLevelItemCount(); ++i)
                    w->List()->topLevelItem(i)->setCheckState(0, Qt::Checked);
                QTest::mouseClick(w->OkButton(), Qt::LeftButton);
            });
        };
        QStringList shown;
        tickAndConfirm(&shown);
        QTest::mouseClick(pick, Qt::LeftButton);
        QCOMPARE(shown, (QStringList{"张三/党委书记", "李四/党委副书记"}));
        QCOMPARE(messages(), (QStringList{"请至少选中一个用户！", "张三 等信息添加成功!"}));
        // SORTID is numbered 1, 2 in the order of the confirmed rows. p2's missing A0221 comes out
        // as an empty section through coalesce, giving "李四/H02//2".
        QCOMPARE(QueryColumn(db(),
                             "SELECT D3004 || '/' || D3007 || '/' || coalesce(D3014, '') || '/' || SORTID "
                             "FROM D30 WHERE D0107 = '001.001' ORDER BY SORTID"),
                 (QStringList{"张三/H01/0101/1", "李四/H02//2"}));
        // Picked again: they are in the team already.
        messages().clear();
        shown.clear();
        tickAndConfirm(&shown);
        QTest::mouseClick(pick, Qt::LeftButton);
        // The same two people are refused as already present, and the row count stays at 2, so
        // nothing is duplicated.
        QCOMPARE(messages(), (QStringList{"请至少选中一个用户！", "张三 等信息已经存在,请勿重复添加!"}));
        QCOMPARE(QueryColumn(db(), "SELECT count(*) FROM D30"), QStringList{"2"});
    }

    void sheetBelowTheList()
    {
        AddOrganization(db(), "001.001", "", QStringLiteral("市委"));
        AddOrganization(db(), "001.001.001", "001.001", QStringLiteral("第一支部"));
        // Every organization gets the values the card entry fills in; the save in the sheet below
        // is expected to show no message at all.
        ExecSql(db(), "UPDATE D01 SET D0123 = '1', D0171 = '20230101', D0177 = '20260101'");
        for (const char* unit : {"甲厂", "乙厂"})
            ExecSql(db(), "INSERT INTO D16 (D0107, D1601A, SORTID) VALUES ('001.001.001', ?, 3)",
                    {QString::fromUtf8(unit)});
        m_fx->Login();
        auto m = openManager();
        m->SelectOrganization("001.001.001");
        TfmInforAggregateSheet* sheet = m->Sheet();
        QCOMPARE(sheet->CurrentKey(), QStringLiteral("001.001.001"));

        // A name changed in the sheet is saved and the tree follows.
        sheet->SetCurrentTable("D01");
        // Controls are looked up on the page at LastPageIndex after the table is made current.
        auto* name = qobject_cast<QLineEdit*>(sheet->FindItemControl("D0101", sheet->LastPageIndex()));
        QVERIFY(name);
        typeInto(name, QStringLiteral("机关支部"));
        QTest::mouseClick(sheet->btnPost, Qt::LeftButton);
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join('|')));
        QCOMPARE(QueryColumn(db(), "SELECT D0101 FROM D01 WHERE D0107 = '001.001.001'"), QStringList{"机关支部"});
        // The tree node text and panel 3 both follow the name saved in the sheet, with no reload
        // by the test.
        QCOMPARE(m->Tree()->FindNodeById("001.001.001")->text(0), QStringLiteral("机关支部"));
        QCOMPARE(m->StatusText(3), QStringLiteral("机关支部"));

        // Units: moved by the manager's buttons, renumbered on delete, and the
        // last one deleted leaves no blank row behind.
        sheet->SetCurrentTable("D16");
        auto* down = m->findChild<QPushButton*>("btnRowDown");
        QVERIFY(down && !down->isHidden());
        // The first record is made current so the down button moves the first unit.
        sheet->CurrentRecord()->First();
        QTest::mouseClick(down, Qt::LeftButton);
        const QString order = "SELECT D1601A || SORTID FROM D16 WHERE D0107 = '001.001.001' ORDER BY SORTID";
        QCOMPARE(QueryColumn(db(), order), (QStringList{"乙厂1", "甲厂2"}));
        // The grid shows the new order at once, the moved unit still highlighted.
        auto* unitGrid = qobject_cast<QTableView*>(sheet->FindItemControl("D1601A", sheet->LastPageIndex()));
        QVERIFY(unitGrid);
        const auto gridNames = [unitGrid] {
            QStringList names;
            for (int r = 0; r < unitGrid->model()->rowCount(); ++r)
                names << unitGrid->model()->index(r, 0).data().toString();
            return names;
        };
        QCOMPARE(gridNames(), (QStringList{"乙厂", "甲厂"}));
        // The selection follows the moved unit from row 0 to row 1; the up button then brings both
        // back to row 0.
        QCOMPARE(unitGrid->selectionModel()->selectedRows().value(0).row(), 1);
        QTest::mouseClick(m->findChild<QPushButton*>("btnRowUp"), Qt::LeftButton);
        QCOMPARE(gridNames(), (QStringList{"甲厂", "乙厂"}));
        QCOMPARE(unitGrid->selectionModel()->selectedRows().value(0).row(), 0);
        QTest::mouseClick(down, Qt::LeftButton);
        QCOMPARE(gridNames(), (QStringList{"乙厂", "甲厂"}));
        // Each pass deletes whatever is first and answers the question with a queued yes. Two
        // passes empty the table, and the query afterwards finds no rows.
        for (int i = 0; i < 2; ++i) {
            sheet->CurrentRecord()->First();
            TOrgWindowFixture::Answers() << true;
            QTest::mouseClick(sheet->btnDelete, Qt::LeftButton);
        }
        QCOMPARE(messages(), (QStringList{"确定要删除吗？", "确定要删除吗？"}));
        QCOMPARE(QueryColumn(db(), order), QStringList{});
        // Units are entered in their own dialog; the page reopens with them.
        messages().clear();
        // Insert on this page opens the unit dialog rather than adding a blank row, so its handler
        // is queued before the click.
        OnModal<TFactoryInfo>([](TFactoryInfo* d) {
            typeInto(d->NameEdit(), QStringLiteral("丙厂"));
            d->CodeBox("D1631")->CommitCode("11");
            d->CodeBox("D1634")->CommitCode("C");
            QTest::mouseClick(d->btnSave, Qt::LeftButton);
            d->close();
        });
        QTest::mouseClick(sheet->btnInsert, Qt::LeftButton);
        QCOMPARE(messages(), QStringList{"保存成功!"});
        // With the table empty, the new unit is numbered 1.
        QCOMPARE(QueryColumn(db(), order), QStringList{"丙厂1"});
        TRecordSet* units = sheet->CurrentRecord();
        QCOMPARE(units->RecordCount(), 1);
        // A double click on a unit's row edits that unit.
        units->Last();
        QString shown;
        OnModal<TFactoryInfo>([&shown](TFactoryInfo* d) {
            shown = d->NameEdit()->text();
            d->close();
        });
        auto* grid = qobject_cast<QTableView*>(sheet->FindItemControl("D1601A", sheet->LastPageIndex()));
        QVERIFY(grid);
        // The signal is emitted directly rather than double-clicking with the mouse, so cell
        // geometry plays no part.
        emit grid->doubleClicked(grid->model()->index(0, 0));
        QCOMPARE(shown, QStringLiteral("丙厂"));
    }

    // A required code item emptied on the sheet is refused with the card's
    // message; the stored value stays.
    void sheetRefusesAnEmptyRequiredCode()
    {
        AddOrganization(db(), "001.001", "", QStringLiteral("市委"), "121");
        AddOrganization(db(), "001.001.001", "001.001", QStringLiteral("第一支部"));
        ExecSql(db(), "UPDATE D01 SET D0123 = '1', D0171 = '20230101', D0177 = '20260101'");
        m_fx->Login();
        auto m = openManager();
        m->SelectOrganization("001.001.001");
        TfmInforAggregateSheet* sheet = m->Sheet();
        sheet->SetCurrentTable("D01");
        auto* category = qobject_cast<TCustomDBLookUpCombox*>(sheet->FindItemControl("D0121", sheet->LastPageIndex()));
        QVERIFY(category);
        // AddOrganization called without a category argument still leaves "631" stored for this
        // organization.
        QCOMPARE(category->Code(), QStringLiteral("631"));
        // The text is emptied and Return commits it, so the record's D0121 is already empty before
        // the post is clicked.
        typeInto(category->lineEdit(), QString());
        QTest::keyClick(category->lineEdit(), Qt::Key_Return);
        QCOMPARE(sheet->CurrentRecord()->Text("D0121"), QString());
        QTest::mouseClick(sheet->btnPost, Qt::LeftButton);
        QCOMPARE(messages(), QStringList{"“组织类别”不能为空！"});
        // After the refusal the record stays in edit mode, the stored value is unchanged, and
        // focus goes back to the emptied combo or its line edit.
        QVERIFY(sheet->CurrentRecord()->IsEditing());
        QCOMPARE(QueryColumn(db(), "SELECT D0121 FROM D01 WHERE D0107 = '001.001.001'"), QStringList{"631"});
        QVERIFY(m->focusWidget() == category || m->focusWidget() == category->lineEdit());
    }

    // "另存为" stands in the 系统 menu and the list's pop-up menu.
    void saveAsWhereUsersLook()
    {
        AddOrganization(db(), "001.001", "", QStringLiteral("市委"));
        AddOrganization(db(), "001.001.001", "001.001", QStringLiteral("第一支部"));
        m_fx->Login();
        auto m = openManager();
        // The action is looked up by menu title and entry text, the way a user finds it. The same
        // action object must also sit in the list's pop-up menu.
        QAction* saveAs = menuEntry(m.get(), QStringLiteral("系统"), QStringLiteral("另存为"));
        QVERIFY(saveAs);
        QVERIFY(saveAs->isVisible() && saveAs->isEnabled());
        QVERIFY(m->ListMenu());
        QVERIFY(m->ListMenu()->actions().contains(saveAs));
        QCOMPARE(m->List()->contextMenuPolicy(), Qt::CustomContextMenu);
        // It comes before the separator that sets 退出 apart.
        QMenu* system = nullptr;
        // Of the menus holding the action, the one that is not the list menu is taken as the
        // system menu.
        for (QObject* o : saveAs->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(o); menu && menu != m->ListMenu())
                system = menu;
        QVERIFY(system);
        const QList<QAction*> entries = system->actions();
        // The last entry is function 23119's action, with a separator just before it and save-as
        // just before that.
        QCOMPARE(entries.last(), m->FunctionAction(23119));
        QVERIFY(entries.at(entries.size() - 2)->isSeparator());
        QCOMPARE(entries.at(entries.size() - 3), saveAs);

        QTemporaryDir dir;
        // Given without an extension; the export writes the same path with ".xlsx" added.
        m->ExportFile = dir.filePath(QStringLiteral("组织列表"));
        saveAs->trigger();
        const QMap<QString, QByteArray> workbook = ReadZipContents(m->ExportFile + QStringLiteral(".xlsx"));
        QVERIFY(!workbook.isEmpty());
        // All parts of the archive are joined, so the check holds whether the workbook keeps its
        // text in shared or inline strings.
        QString strings;
        for (const QByteArray& part : workbook)
            strings += QString::fromUtf8(part);
        QVERIFY(strings.contains(QStringLiteral("市委")));
    }

    // Escape asks before the whole manager closes; No keeps it open.
    void escapeAsksBeforeClosing_data()
    {
        // One row per answer to the closing question.
        QTest::addColumn<bool>("yes");
        QTest::newRow("no keeps it") << false;
        QTest::newRow("yes closes it") << true;
    }
    void escapeAsksBeforeClosing()
    {
        QFETCH(bool, yes);
        AddOrganization(db(), "001.001", "", QStringLiteral("市委"));
        m_fx->Login();
        auto m = openManager();
        // The window must be exposed before the Escape key is sent, or the key would not reach it.
        QVERIFY(QTest::qWaitForWindowExposed(m.get()));
        TOrgWindowFixture::Answers() << yes;
        QTest::keyClick(m.get(), Qt::Key_Escape);
        QCOMPARE(messages(), QStringList{"确定要关闭“党组织信息管理”吗？"});
        // The window stays visible exactly when the queued answer was no.
        QCOMPARE(m->isVisible(), !yes);
    }

    void clerkWorksInHisScopeWithHisRights()
    {
        // Four organizations, with no names given, each under the code OrgParentCode returns for
        // it.
        for (const char* code : {"001.001", "001.001.001", "001.001.001.001", "001.001.002"})
            AddOrganization(db(), code, OrgParentCode(code));
        ExecSql(db(),
                "INSERT INTO SYS_OPERATE (USERID, USERNAME, USERLOG, PARTYORGID) VALUES (5, '张科员', 'clerk', "
                "'001.001.001')");
        ExecSql(db(),
                "INSERT INTO SYS_USER_RIGHT (USERID, RIGHTID, RIGHTTYPE) VALUES "
                "(5, '231', 'FUNCTION'), (5, '2317', 'FUNCTION'), (5, '23172', 'FUNCTION')");
        m_fx->Login("clerk");
        // The network client setting changes how the card treats the user's own code. It is set
        // back at the end so later tests run on the single setting.
        SystemInfo().VersionType = TVersionType::vtNetWorkClient;
        auto m = openManager();
        // Only his organization and what lies below it.
        QCOMPARE(treeIds(m->Tree()), (QStringList{"001.001.001", "001.001.001.001"}));
        QCOMPARE(m->ListCount(), 1);
        // Functions he may not use have no action; their buttons are off.
        QVERIFY(!m->FunctionAction(23173));
        QVERIFY(!m->findChild<QPushButton*>("btnDelete")->isEnabled());
        // His own organization's code is locked on a network client.
        bool locked = false;
        OnModal<TFmOrgRegCard>([&locked](TFmOrgRegCard* card) {
            locked = !card->CodeEdit()->isEnabled();
            card->close();
        });
        run(*m, 23172);
        QVERIFY(locked);
        // A right taken away meanwhile is checked again when the action runs.
        ExecSql(db(), "DELETE FROM SYS_USER_RIGHT WHERE RIGHTID = '23172'");
        messages().clear();
        run(*m, 23172);
        QCOMPARE(messages(), QStringList{"您没有使用此功能的权限！"});
        SystemInfo().VersionType = TVersionType::vtSingle;
    }

    void personNameKeepsItsInitials()
    {
        AddOrganization(db(), "001.001", "");
        AddPerson(db(), "p1", "001.001");
        TPersonList list;
        // Person list built from the "PartyMember" builder with A01 as its main table, prepared
        // through TPersonList above.
        auto builder = TSQLDBManager(db()).LoadListBuilder(QStringLiteral("admin"), QStringLiteral("PartyMember"));
        builder->SetMainTable(QStringLiteral("A01"));
        QVERIFY(list.PrepareList(std::move(builder), QStringLiteral("PartyMember")));
        list.show();
        list.activateWindow();
        // The window must be active so that focus can move within it when Return is pressed.
        QVERIFY(QTest::qWaitForWindowActive(&list));
        TfmInforAggregateSheet* sheet = list.Sheet();
        sheet->SetCurrentTable("A01");
        auto* name = qobject_cast<QLineEdit*>(sheet->FindItemControl("A0101", sheet->LastPageIndex()));
        QVERIFY(name);
        typeInto(name, QStringLiteral("张三"));
        QTest::keyClick(name, Qt::Key_Return); // leaves the edit
        // Focus may leave the edit after the key event has returned, so the check retries until it
        // has moved.
        QTRY_VERIFY(!name->hasFocus());
        // AKKY holds the initials that PinyinInitials computes for the typed name. The second
        // check rules out both sides being empty.
        QCOMPARE(sheet->CurrentRecord()->Text("AKKY"), PinyinInitials(QStringLiteral("张三")));
        QVERIFY(!sheet->CurrentRecord()->Text("AKKY").isEmpty());
    }

    void functionsOfOtherWindowsSaySo()
    {
        AddOrganization(db(), "001.001", "", QStringLiteral("市委"));
        m_fx->Login();
        auto m = openManager();
        // The organization roster asks for the organizations first;
        // cancelled, nothing is printed.
        QString chooser;
        // Cancelling the chooser ends the function quietly, with no message shown.
        OnModal<TfrmChoosePartyOrg>([&chooser](TfrmChoosePartyOrg* w) {
            chooser = w->windowTitle();
            w->btnCancel->click();
        });
        run(*m, 23121);
        QCOMPARE(chooser, QStringLiteral("打印党组织信息--选择党组织"));
        QVERIFY(messages().isEmpty());
        // Combined statistics of organizations opens the list of their tables.
        QString opened;
        OnModal<TFrmStatReportList>([&opened](TFrmStatReportList* list) {
            opened = list->windowTitle();
            list->btnClose->click();
        });
        run(*m, 23156);
        QCOMPARE(opened, QStringLiteral("多个党组织组合统计"));
        // The tree travels between stand-alone installations only.
        SystemInfo().VersionType = TVersionType::vtNetWorkClient;
        // Created without PrepareList, under the network version, only to read which function
        // actions are visible.
        TfmOrgManage networked;
        // 23183 is the export run used by treeTravelsToAnEmptyInstallation.
        QVERIFY(!networked.FunctionAction(23183)->isVisible());
        QVERIFY(!networked.FunctionAction(23175)->isVisible());
        QVERIFY(networked.FunctionAction(23111)->isVisible());
        SystemInfo().VersionType = TVersionType::vtSingle;
    }

    void searchResultSavesTheListAsWorkbook()
    {
        AddOrganization(db(), "001.001", "", QStringLiteral("市委"));
        AddOrganization(db(), "001.001.001", "001.001", QStringLiteral("第一支部"));
        TTestSearchResult result;
        // Two organizations give two rows, so PrepareList returns true.
        QVERIFY(result.PrepareList(listBuilder(db()), QStringLiteral("PartyOrg")));
        result.show();
        QCOMPARE(result.ListCount(), 2);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("组织列表"));
        result.File = path; // the workbook filter, its extension appended
        // The click goes through ChooseExportFile, which returns File with filter index 0.
        QTest::mouseClick(result.findChild<QPushButton*>("btnSaveAS"), Qt::LeftButton);
        const QMap<QString, QByteArray> workbook = ReadZipContents(path + QStringLiteral(".xlsx"));
        QVERIFY(!workbook.isEmpty());
        QString strings; // shared or inline strings: every part's text
        for (const QByteArray& part : workbook)
            strings += QString::fromUtf8(part);
        QVERIFY(strings.contains(QStringLiteral("第一支部")));
        // Besides the data, the column caption is written into the workbook.
        QVERIFY(strings.contains(QStringLiteral("党组织名称")));
    }

    // Whatever search made the builder (here: none, or one whose "OR"
    // reaches past the user's organization), the window lists only the
    // user's organization and those below it.
    void searchResultListsOnlyTheUsersPartOfTheTree_data()
    {
        QTest::addColumn<bool>("orCondition");
        QTest::newRow("no condition") << false;
        QTest::newRow("condition with OR") << true;
    }
    void searchResultListsOnlyTheUsersPartOfTheTree()
    {
        QFETCH(bool, orCondition);
        // "001.0011" starts with the clerk's code "001.001" as plain text, yet it is not below it,
        // so neither expected list includes it.
        AddOrganization(db(), "001", "", QStringLiteral("市委"));
        AddOrganization(db(), "001.001", "001", QStringLiteral("一支部"));
        AddOrganization(db(), "001.001.001", "001.001", QStringLiteral("一小组"));
        AddOrganization(db(), "001.0011", "001", QStringLiteral("旁支部"));
        TUser clerk;
        clerk.UserId = 20;
        clerk.UserLog = QStringLiteral("clerk");
        clerk.UserName = QStringLiteral("王小明");
        clerk.OrgCode = QStringLiteral("001.001");
        // The clerk belongs to "001.001", so the visible part of the tree is "001.001" and
        // "001.001.001".
        QVERIFY(TRightDBManager(db()).AddUser(clerk, QStringLiteral("Secret99")));
        m_fx->Login(QStringLiteral("clerk"));
        auto builder = listBuilder(db());
        if (orCondition) {
            // The condition reads D0107 = "001" OR D0107 = "001.001". The top "001" lies outside
            // the clerk's part, so only "001.001" is expected to remain.
            builder->AddCondition(ItemCondition("D01", "D0107", coEqual, "001", clOr));
            builder->AddCondition(ItemCondition("D01", "D0107", coEqual, "001.001"));
        }
        TfmOrgSearchResult result;
        QVERIFY(result.PrepareList(std::move(builder), QStringLiteral("PartyOrg")));
        QStringList codes;
        for (int row = 0; row < result.ListCount(); ++row)
            codes << result.List()->ListModel()->RawValue(row, QStringLiteral("D0107")).toString().trimmed();
        codes.sort();
        QCOMPARE(codes, (orCondition ? QStringList{"001.001"} : QStringList{"001.001", "001.001.001"}));
    }

    void emptySearchResultIsNotShown()
    {
        TfmOrgSearchResult result;
        // The database has no organizations, so PrepareList returns false and the window is not
        // meant to be shown.
        QVERIFY(!result.PrepareList(listBuilder(db()), QStringLiteral("PartyOrg")));
        QCOMPARE(messages(), QStringList{"没有查到符合条件的信息！"});
    }

    void treeTravelsToAnEmptyInstallation()
    {
        AddOrganization(db(), "001.001", "", QStringLiteral("市委"));
        AddOrganization(db(), "001.001.001", "001.001", QStringLiteral("第一支部"));
        m_fx->Login();
        QTemporaryDir dir;
        // The package path is shared by the export here and the import after the fixture is
        // replaced.
        const QString package = dir.filePath(QStringLiteral("tree.rar"));
        {
            auto m = openManager();
            m->File = package;
            run(*m, 23183);
            QCOMPARE(messages(), QStringList{"导出成功"});
            messages().clear();
            // Import is refused while the database already holds organizations.
            run(*m, 23184); // organizations exist here
            QCOMPARE(messages(), QStringList{"已经存在组织信息，您不能使用组织树导入功能"});
        }
        m_fx.reset();
        // The new fixture starts without organizations, as the count of 0 after the failed import
        // shows.
        m_fx = std::make_unique<TOrgWindowFixture>();
        auto m = openManager();
        // A package that does not exist fails to import and leaves D01 empty.
        m->File = dir.filePath(QStringLiteral("none.rar"));
        run(*m, 23184);
        QCOMPARE(messages().last(), QStringLiteral("导入失败"));
        QCOMPARE(QueryColumn(db(), "SELECT count(*) FROM D01"), QStringList{"0"});
        messages().clear();
        m->File = package;
        run(*m, 23184);
        QCOMPARE(messages(), QStringList{"导入成功"});
        QCOMPARE(treeIds(m->Tree()), (QStringList{"001.001", "001.001.001"}));
        // Importing into the empty installation also sets the current user's organization to the
        // imported top one.
        QCOMPARE(SystemInfo().CurrentUser.OrgCode, QStringLiteral("001.001"));
    }

    void mainWindowOpensTheManager()
    {
        AddOrganization(db(), "001.001", "", QStringLiteral("市委"));
        m_fx->Login();
        // The manager must be installed before the main window handles the command that opens it.
        InstallOrgManager();
        TfrmFlashJacket jacket;
        bool opened = false;
        // The check runs while the manager is shown modally. Triggering 23119 ends it so that
        // handleCommand returns and the test can go on.
        OnModal<TfmOrgManage>([&opened](TfmOrgManage* m) {
            opened = m->Tree()->topLevelItemCount() == 1;
            m->FunctionAction(23119)->trigger();
        });
        jacket.handleCommand(QStringLiteral("1"), QStringLiteral("show"));
        QVERIFY(opened);
    }
};

// QTEST_MAIN creates the application and runs the private slots in order. The moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestOrgManage)
#include "tst_org_manage.moc"

// The member manager driven through its own actions: the members an
// organization of the tree lists (with or without its party groups), the
// sheet of the current person, the name search by name or initials, the
// refusals of the functions and the deletion of a member.

#include "client/member/MemberFunctionRules.h"
#include "client/member/ui/FmBatAdd.h"
#include "client/member/ui/FmInnerCheckOut.h"
#include "client/member/ui/FmPMManage.h"
#include "client/member/ui/FmPMSearchResult.h"
#include "client/member/ui/FmSetInfoItem.h"
#include "client/member/ui/FrmShowPartyMember.h"
#include "client/member_transfer/ui/FrmComeOut.h"
#include "client/member_transfer/ui/FrmReceivePartyMember.h"
#include "client/member_transfer/ui/FrmTransferInfoList.h"
#include "client/person/PersonUnits.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/query/ui/InformationList.h"
#include "client/records/RecordSet.h"
#include "client/records/ui/FmBasicInfoMain.h"
#include "client/records/ui/FmBatModify.h"
#include "client/records/ui/FmInforAggregateSheet.h"
#include "client/report/roster/PersonDocument.h"
#include "client/report/roster/ui/FmPersonDocument.h"
#include "client/report/workbook/Workbook.h"
#include "client/report/workbook/view/Cell.h"
#include "client/rights/RightManager.h"
#include "client/shell/SystemInfo.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/database/SqlExec.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// The list builder is loaded for user "admin" and business type "PartyMember", with A01 as its
// main table. The caller owns the result, and PrepareList takes it by move.
std::unique_ptr<TSQLBuilder> listBuilder(const QSqlDatabase& db)
{
    auto builder = TSQLDBManager(db).LoadListBuilder(QStringLiteral("admin"), QStringLiteral("PartyMember"));
    builder->SetMainTable(QStringLiteral("A01"));
    return builder;
}

// The list's item texts are returned in display order, so a test can compare both the contents and
// the order of the chosen columns.
QStringList texts(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// The item must match the whole text exactly. QVERIFY2 returns only from this helper, so on a miss
// the calling dialog handler keeps going, and a later comparison is what fails.
void choose(QListWidget* list, const QString& text)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    list->setCurrentItem(found.first());
}

} // namespace

// init and cleanup run around every test function. Each test therefore gets a fresh database with
// the same tree, a logged-in user and a newly prepared manager.
class TestMemberManage : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;
    std::unique_ptr<TfmPMManage> m_manager;
    // The fixture's database is both the one the manager reads and the one the tests query and
    // modify directly.
    QSqlDatabase db() const { return m_fx->db(); }

    // The keys listed, in list order.
    QStringList listed()
    {
        QStringList keys;
        auto* model = m_manager->List()->ListModel();
        for (int row = 0; row < m_manager->ListCount(); ++row)
            keys << model->RawValue(row, QStringLiteral("A0000")).toString().trimmed();
        return keys;
    }
    // The action is looked up by its function id. A missing id fails the test and names the id
    // before anything is triggered.
    void trigger(int id)
    {
        QAction* action = m_manager->FunctionAction(id);
        QVERIFY2(action, qPrintable(QString::number(id)));
        action->trigger();
    }

private slots:
    // Setup order: the tree and persons are written first, then the user logs in, then the manager
    // is created and prepared. Messages are cleared last, so every test sees only the messages its
    // own actions produce.
    void init()
    {
        m_fx = std::make_unique<TOrgWindowFixture>();
        // A committee with a branch (and its party group), a second
        // committee, and a branch whose code begins with the first branch's
        // code, so that comparing codes as bare prefixes would take its
        // members into the first branch's list.
        AddOrganization(db(), "001", "", "党委", "611");
        // The branch 001.001 holds P2, P4, P5 and P7, and its party group 001.001.001 holds P3.
        // These are the inputs behind the branch's expected list of P2, P3 and P5.
        AddOrganization(db(), "001.001", "001", "一支部", "631");
        AddOrganization(db(), "001.001.001", "001.001", "一小组", "711");
        AddOrganization(db(), "001.002", "001", "二总支", "621");
        AddOrganization(db(), "001.0011", "001", "旁支部", "631");
        AddPerson(db(), "P1", "001");
        AddPerson(db(), "P2", "001.001", "4");
        AddPerson(db(), "P3", "001.001.001");
        AddPerson(db(), "P4", "001.001", "1"); // an applicant: not a member
        AddPerson(db(), "P5", "001.001", "7"); // an inflow member
        AddPerson(db(), "P6", "001.002");
        AddPerson(db(), "P7", "001.001", "6"); // a former member
        AddPerson(db(), "P8", "001.0011");
        // P3 gets a name and the initials ZS, which the name search rows match in lower case with
        // spaces and by a part of the name.
        ExecSql(db(), "UPDATE A01 SET A0101 = '张三', AKKY = 'ZS' WHERE A0000 = 'P3'");
        m_fx->Login();
        m_manager = std::make_unique<TfmPMManage>();
        // PrepareList must succeed here, because every test relies on the manager having selected
        // the first organization.
        QVERIFY(m_manager->PrepareList(listBuilder(db()), QStringLiteral("PartyMember")));
        TOrgWindowFixture::Messages().clear();
    }
    // The manager is destroyed before the fixture, the reverse of the order in which they were
    // created.
    void cleanup()
    {
        m_manager.reset();
        m_fx.reset();
    }

    // The panel text is expected as the organization's code and name joined by "--", as shown in
    // status field 3.
    void listsMembersOfSelectedOrganization_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("panel");
        // The committee lists only P1, not the members of its branches below it.
        QTest::newRow("committee: its own members only") << "001" << QStringList{"P1"} << "001--党委";
        // The branch takes in its party group's member P3 and the person P5. P4 and P7, which were
        // also added to 001.001, are left out.
        QTest::newRow("branch: with its party groups")
            << "001.001" << QStringList{"P2", "P3", "P5"} << "001.001--一支部";
        QTest::newRow("party group") << "001.001.001" << QStringList{"P3"} << "001.001.001--一小组";
        QTest::newRow("second committee") << "001.002" << QStringList{"P6"} << "001.002--二总支";
        // 001.0011 lists only P8, and 001.001 does not list P8. Both results show that codes are
        // compared by tree level, not by bare prefix.
        QTest::newRow("branch whose code continues the first branch's")
            << "001.0011" << QStringList{"P8"} << "001.0011--旁支部";
    }
    void listsMembersOfSelectedOrganization()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, keys);
        QFETCH(QString, panel);
        m_manager->SelectOrganization(code);
        QStringList got = listed();
        got.sort();
        QCOMPARE(got, keys);
        // Status field 3 shows the selected organization and field 5 shows how many rows are
        // listed.
        QCOMPARE(m_manager->StatusText(3), panel);
        QCOMPARE(m_manager->StatusText(5), QString::number(keys.size()));
        // The sheet below shows the current person.
        QCOMPARE(m_manager->Sheet()->CurrentKey(), m_manager->Key());
        // After a selection the current row is one of the listed members, and the sheet follows
        // that row's key.
        QVERIFY(keys.contains(m_manager->Key()));
    }

    void opensOnFirstOrganization()
    {
        // PrepareList alone selects 001, the first organization of the tree, with no call to
        // SelectOrganization.
        QCOMPARE(m_manager->SelectedCode(), QStringLiteral("001"));
        QCOMPARE(listed(), QStringList{"P1"});
        QCOMPARE(m_manager->StatusText(0), QStringLiteral("当前用户"));
        QVERIFY(!m_manager->StatusText(1).isEmpty());
        // The transfer list serves networked installations only.
        QVERIFY(!m_manager->FunctionAction(23344)->isVisible());
        // 23341 is checked as visible in the same setup in which 23344 is hidden.
        QVERIFY(m_manager->FunctionAction(23341)->isVisible());
    }

    void sheetFollowsTheRow()
    {
        m_manager->SelectOrganization("001.001");
        const int row = listed().indexOf("P3");
        // The row is located by key, because the list's order is not assumed.
        m_manager->List()->setCurrentIndex(m_manager->List()->model()->index(row, 0));
        QCOMPARE(m_manager->Key(), QStringLiteral("P3"));
        QCOMPARE(m_manager->Name(), QStringLiteral("张三"));
        QCOMPARE(m_manager->Sheet()->CurrentKey(), QStringLiteral("P3"));
    }

    // The sheet keeps a person whose edits are refused on leaving him: the
    // list goes back to his row, so that the row marked is the person the
    // sheet shows and stores to.
    void listGoesBackWhenTheSheetKeepsItsPerson()
    {
        m_manager->SelectOrganization("001.001");
        // The window must be shown so the list has geometry for visualRect and the mouse click on
        // the second row.
        m_manager->show();
        const QStringList rows = listed();
        QVERIFY(rows.size() >= 2);
        QTableView* list = m_manager->List();
        list->setCurrentIndex(list->model()->index(0, 0));
        const QString first = rows.at(0);
        QCOMPARE(m_manager->Sheet()->CurrentKey(), first);
        // The A01 page must be current before FindItemControl can return the A0134 field of that
        // page.
        m_manager->Sheet()->SetCurrentTable("A01");
        auto* date = qobject_cast<QLineEdit*>(
            m_manager->Sheet()->FindItemControl("A0134", m_manager->Sheet()->PageIndexOf("A01")));
        QVERIFY(date);
        // Ctrl+A selects the field's text, so the typed value replaces it instead of being
        // appended.
        QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
        // This value is not a valid date, so the save that the answer asks for is refused.
        QTest::keyClicks(date, "20201340");
        TOrgWindowFixture::Messages().clear();
        TOrgWindowFixture::Answers() = {true}; // "是否保存修改？": save, which is refused
        // The click goes to the centre of row 1, the same way a user would move to another person.
        const QRect second = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QVERIFY2(!TOrgWindowFixture::Messages().isEmpty(), "the save was not refused");
        // The sheet, the list's current row and the manager's key all stay on the first person.
        // The test checks all three.
        QCOMPARE(m_manager->Sheet()->CurrentKey(), first);
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(m_manager->Key(), first);
        // The refused edit is dropped so the record does not stay in edit state after the test.
        m_manager->Sheet()->CurrentRecord()->Cancel();
    }

    void nameSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys");
        // The spaces around the text and its lower case both still match the initials ZS stored
        // for P3.
        QTest::newRow("initials in lower case") << " zs " << QStringList{"P3"};
        QTest::newRow("part of the name") << "三" << QStringList{"P3"};
        QTest::newRow("no such person") << "李" << QStringList{};
    }
    void nameSearch()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        // 001 itself lists only P1, yet the search finds P3 in its party group. The search reaches
        // beyond the selected organization's own members.
        m_manager->SelectOrganization("001");
        // The search field and its button are found by object name, and the click goes through the
        // button as a user's would.
        auto* edit = m_manager->findChild<QLineEdit*>("edtName");
        edit->setText(text);
        QTest::mouseClick(m_manager->findChild<QPushButton*>("btnName"), Qt::LeftButton);
        QCOMPARE(listed(), keys);
        // Even a search that finds nobody adds no message.
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{});
        // Found members can be located in the tree.
        QCOMPARE(m_manager->ListMenu() != nullptr, !keys.isEmpty());
    }

    void nameSearchRefusals()
    {
        // A name of spaces only is refused with the empty-name message, so blanks are not treated
        // as a name.
        m_manager->SearchByName("  ");
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{MemberMessages::NameEmpty});
    }

    // The test walks every menu bar for a top-level 系统 menu and takes its 另存为 action.
    void saveAsInTheSystemMenuAndThePopup()
    {
        m_manager->SelectOrganization("001.001");
        QAction* inMenu = nullptr;
        for (QMenuBar* bar : m_manager->findChildren<QMenuBar*>())
            for (QAction* top : bar->actions())
                if (top->menu() && top->menu()->title() == QStringLiteral("系统"))
                    for (QAction* a : top->menu()->actions())
                        if (a->text() == QStringLiteral("另存为"))
                            inMenu = a;
        QVERIFY(inMenu);
        // In the window's own 系统 menu, with its functions and 退出.
        bool withExit = false;
        // associatedObjects returns every widget the action was added to, so the test can find the
        // menu holding it and check that 退出 is in the same menu.
        for (QObject* o : inMenu->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(o))
                for (QAction* a : menu->actions())
                    withExit = withExit || a->text().trimmed() == QStringLiteral("退出");
        QVERIFY(withExit);
        QVERIFY(m_manager->ListMenu());
        // The popup holds the same QAction object as the 系统 menu, not a copy.
        QVERIFY(m_manager->ListMenu()->actions().contains(inMenu));
    }

    void locateOrganizationSelectsTheRowsNode()
    {
        m_manager->SelectOrganization("001");
        // The search leaves P3 listed, and P3 lives in 001.001.001, which differs from the
        // selected 001. That difference is what makes the locate action visible.
        m_manager->SearchByName("zs");
        QVERIFY(m_manager->ListMenu());
        const auto actions = m_manager->ListMenu()->actions();
        // The locate action is expected to be the popup's last action.
        QAction* locate = actions.last();
        QCOMPARE(locate->text(), QStringLiteral("定位党组织"));
        QVERIFY(locate->isVisible());
        locate->trigger();
        // Locate selects P3's own party group, and the list changes to that organization's
        // members.
        QCOMPARE(m_manager->SelectedCode(), QStringLiteral("001.001.001"));
        QCOMPARE(listed(), QStringList{"P3"});
        // Once the list shows the located organization itself, the popup's last action is hidden
        // again.
        QVERIFY(!m_manager->ListMenu()->actions().last()->isVisible());
    }

    void inflowMemberGetsNoRowFunctions()
    {
        m_manager->SelectOrganization("001.001");
        const int row = listed().indexOf("P5");
        m_manager->List()->setCurrentIndex(m_manager->List()->model()->index(row, 0));
        // The popup is rebuilt for the current row. The test calls this directly because only
        // setCurrentIndex moved the row.
        m_manager->PrepareListMenu();
        // Saving the whole list is no function of the row: it stays.
        for (QAction* a : m_manager->ListMenu()->actions())
            QCOMPARE(a->isEnabled(), a->text() == QStringLiteral("另存为"));
        // The function is refused for the inflow row even though it is triggered from outside the
        // popup.
        trigger(23393);
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{MemberMessages::InflowRefused});

        m_manager->List()->setCurrentIndex(m_manager->List()->model()->index(listed().indexOf("P2"), 0));
        m_manager->PrepareListMenu();
        // Back on P2 the first popup action is enabled again, so the refusal depends on the row
        // and does not stick.
        QVERIFY(m_manager->ListMenu()->actions().first()->isEnabled());
    }

    void functionRefusals_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("message");
        // Both rows expect the same message, one for the committee 001 and one for the second
        // committee 001.002.
        const QString unit = MemberMessages::ChooseMemberUnit;
        QTest::newRow("new member in a committee") << "001" << 23331 << unit;
        QTest::newRow("new member (change menu) in a committee") << "001.002" << 23321 << unit;
        // New member and modify open the member card (tst_member_card).
        // Batch add and batch modify open their windows (tst_batch_windows).
    }
    void functionRefusals()
    {
        QFETCH(QString, code);
        QFETCH(int, function);
        QFETCH(QString, message);
        m_manager->SelectOrganization(code);
        trigger(function);
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{message});
    }

    void emptyListRefusesMemberFunctions_data()
    {
        QTest::addColumn<int>("function");
        // Each function id becomes its own row, named by the number, so a failing function is
        // reported by id.
        for (int id : {23333, 23373, 23375, 23376, 23379, 23393})
            QTest::newRow(qPrintable(QString::number(id))) << id;
    }
    void emptyListRefusesMemberFunctions()
    {
        QFETCH(int, function);
        m_manager->SelectOrganization("001");
        // "nobody" matches no one, which leaves the list empty and no popup at all.
        m_manager->SearchByName("nobody");
        QCOMPARE(m_manager->ListCount(), 0);
        QVERIFY(!m_manager->ListMenu());
        trigger(function);
        // Every function in the set is refused with the same no-members message.
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{MemberMessages::NoMembers});
    }

    void deleteMember()
    {
        m_manager->SelectOrganization("001.001");
        m_manager->List()->setCurrentIndex(m_manager->List()->model()->index(listed().indexOf("P2"), 0));
        // Declined: nothing changes.
        TOrgWindowFixture::Answers() = {false};
        QTest::mouseClick(m_manager->findChild<QPushButton*>("btnDelete"), Qt::LeftButton);
        QCOMPARE(QueryValue(db(), "SELECT count(*) FROM A01 WHERE A0000 = 'P2'").toInt(), 1);
        // Messages are cleared between the two clicks, so the next comparison holds only the
        // second click's confirmation and success texts.
        TOrgWindowFixture::Messages().clear();
        QTest::mouseClick(m_manager->findChild<QPushButton*>("btnDelete"), Qt::LeftButton);
        // The confirmation names the person by the name stored for P2.
        QCOMPARE(TOrgWindowFixture::Messages(), (QStringList{"确定要删除 “人员P2” 的所有信息吗？", "信息删除成功！"}));
        QCOMPARE(QueryValue(db(), "SELECT count(*) FROM A01 WHERE A0000 = 'P2'").toInt(), 0);
        QStringList got = listed();
        got.sort();
        // P2's row leaves the list without a new selection, and the status count drops from 3 to
        // 2.
        QCOMPARE(got, (QStringList{"P3", "P5"}));
        QCOMPARE(m_manager->StatusText(5), QStringLiteral("2"));
    }

    // 23342 and 23341 open the transfer-out and receive wizards.
    void transferFunctionsOpenTheirWizards()
    {
        m_manager->SelectOrganization("001.001");
        QString seen;
        // OnModal is registered before the trigger. The handler records the title and rejects the
        // dialog so the function returns.
        OnModal<TfrmComeOut>([&seen](TfrmComeOut* w) {
            seen = w->windowTitle();
            w->reject();
        });
        trigger(23342);
        QCOMPARE(seen, QStringLiteral("党员转出--选择党员"));
        OnModal<TfrmReceivePartyMember>([&seen](TfrmReceivePartyMember* w) {
            seen = w->windowTitle();
            w->reject();
        });
        trigger(23341);
        QCOMPARE(seen, QStringLiteral("党员转入--文件接收"));
        // Opening and rejecting either wizard adds no message.
        QVERIFY(TOrgWindowFixture::Messages().isEmpty());
    }

    // 23343 opens the inner transfer: the clerk picks the branch, its member
    // and the branch he goes to; the list follows.
    void membersMoveToAnotherOrganization()
    {
        m_manager->SelectOrganization("001.001");
        OnModal<TFmInnerCheckOut>([](TFmInnerCheckOut* w) {
            // The source tree's node is chosen first, and its person list fills from it.
            w->SourceTree()->setCurrentItem(w->SourceTree()->FindNodeById("001.001"));
            // The branch's own members: not its party group's, nor an applicant,
            // an inflow or a former member.
            QCOMPARE(w->PersonList()->count(), 1);
            QTest::mouseClick(w->OkButton(), Qt::LeftButton); // no destination yet
            w->DestinationTree()->setCurrentItem(w->DestinationTree()->FindNodeById("001.0011"));
            QTest::mouseClick(w->OkButton(), Qt::LeftButton); // nobody chosen yet
            w->PersonList()->selectAll();
            // With a destination set and the person selected, OK asks the question, moves the
            // person, and empties the source list.
            QTest::mouseClick(w->OkButton(), Qt::LeftButton);
            QCOMPARE(w->PersonList()->count(), 0);
            w->close();
        });
        trigger(23343);
        // The four messages arrive in click order: the two refusals, then the question and the
        // success.
        QCOMPARE(
            TOrgWindowFixture::Messages(),
            (QStringList{"请先选择调入组织！", "请先选择要调转的党员！", "是否要将所选人员转出？", "党员转出成功！"}));
        // P2 is now stored in 001.0011 beside P8. A0160 is the column that changed.
        QCOMPARE(QueryColumn(db(), "SELECT A0000 FROM A01 WHERE A0160 = '001.0011' ORDER BY A0000"),
                 (QStringList{"P2", "P8"}));
        QStringList left = listed();
        left.sort();
        // The manager's own list drops P2 once the wizard closes, without being selected again.
        QCOMPARE(left, (QStringList{"P3", "P5"}));
    }

    void checkRunAsksAboutTheOrganization()
    {
        m_manager->SelectOrganization("001.001");
        // The answer declines, so the check does not run. Only its question, which names the
        // organization by its name, is expected.
        TOrgWindowFixture::Answers() = {false};
        trigger(23371);
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{"是否要对“一支部”信息进行校核？"});
    }

    void rowDerivesItsDatesBeforeSaving_data()
    {
        QTest::addColumn<QString>("set");
        // Each pair is split at its first "=": the item goes to the left and the rest of the text
        // to the right.
        QTest::addColumn<QStringList>("given"); // item=value pairs typed in
        QTest::addColumn<QStringList>("expected"); // item=value pairs after the hook
        QTest::newRow("birth date from the identity number")
            << "A01" << QStringList{"A0184=110101198502280012"} << QStringList{"A0107A=19850228", "A0107=19850228"};
        QTest::newRow("birth date given wins") << "A01" << QStringList{"A0184=110101198502280012", "A0107A=198603"}
                                               << QStringList{"A0107A=198603", "A0107=19860315"};
        QTest::newRow("old identity number")
            << "A01" << QStringList{"A0184=110101850228001"} << QStringList{"A0107A=19850228", "A0107=19850228"};
        QTest::newRow("joining date completed")
            << "C02" << QStringList{"C0201A=200107"} << QStringList{"C0201=20010715"};
        QTest::newRow("no school start for education 9")
            << "A08" << QStringList{"A0801=9"} << QStringList{"A0804=<无>"};
        QTest::newRow("no appointment for title 999")
            << "A06" << QStringList{"A0624=999", "A0631=20200101"} << QStringList{"A0631=<无>"};
    }
    void rowDerivesItsDatesBeforeSaving()
    {
        QFETCH(QString, set);
        QFETCH(QStringList, given);
        QFETCH(QStringList, expected);
        m_manager->SelectOrganization("001.001");
        m_manager->Sheet()->SetCurrentTable(set);
        TRecordSet* record = m_manager->Sheet()->CurrentRecord();
        QVERIFY(record);
        // The table name is compared in upper case, because the record's name may differ in case
        // from the set's name.
        QCOMPARE(record->TableName().toUpper(), set);
        // An empty set gets a new row and a filled one is edited, so SetValue always has a row to
        // write to.
        if (record->IsEmpty())
            record->Insert();
        else
            record->Edit();
        for (const QString& pair : given)
            record->SetValue(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        // The hook is called directly, not through a save, and it must return an empty string for
        // this data.
        QCOMPARE(m_manager->Sheet()->HostHooks().SubSetBeforePost(*record), QString());
        for (const QString& pair : expected)
            QCOMPARE(record->Text(pair.section(u'=', 0, 0)), pair.section(u'=', 1));
        // Cancel leaves the database as the test found it.
        record->Cancel();
    }

    void newWorkPostEndsThePreviousOne()
    {
        m_manager->SelectOrganization("001.001");
        // The key of the person current after selecting the branch is used, whoever that is.
        const QString key = m_manager->Key();
        for (const char* start : {"20100101", "20150601", "20200301"})
            ExecSql(db(), "INSERT INTO A98 (A0000, A9801) VALUES (?, ?)", {key, QString::fromLatin1(start)});
        m_manager->Sheet()->SetCurrentTable("A98");
        TRecordSet* record = m_manager->Sheet()->CurrentRecord();
        QVERIFY(record);
        // Only the hook runs here. The query that follows shows what it wrote to the stored rows.
        m_manager->Sheet()->HostHooks().SubSetAfterPost(*record);
        // Sorted by start: 20100101 keeps no end, 20150601 ends at 20200301 (the latest start),
        // and the latest row itself has no end.
        QCOMPARE(QueryColumn(db(),
                             "SELECT coalesce(A9804, '') FROM A98 WHERE A0000 = ? AND A9801 IS NOT NULL ORDER BY A9801",
                             {key}),
                 (QStringList{"", "20200301", ""}));
    }

    void listSettingsChooseTheColumns()
    {
        m_manager->SelectOrganization("001.001");
        QStringList seen;
        // The handler adds to seen only the final list, plus an entry if fixed columns are shown.
        // A size other than 1 therefore exposes fixed columns.
        OnModal<TfmSetInfoItem>([&seen](TfmSetInfoItem* w) {
            const QStringList before = texts(w->lstChosen);
            // The fixed columns are not offered.
            if (before.contains("人员标识") || before.first() != "姓名")
                seen << "fixed shown: " + before.join(',');
            w->cbTables->setCurrentIndex(w->cbTables->findText("基本信息"));
            choose(w->lstItems, "居民身份证号");
            QTest::mouseClick(w->btnAdd, Qt::LeftButton);
            // The second Add of the same item is refused, and that gives the single message
            // expected after the dialog closes.
            QTest::mouseClick(w->btnAdd, Qt::LeftButton); // refused: already there
            // Moving up one place is what leaves 居民身份证号 second to last in both the dialog and the
            // stored list.
            QTest::mouseClick(w->btnUp, Qt::LeftButton); // one place up
            choose(w->lstChosen, "姓名");
            // Removing 姓名 is not possible: it is still first in the chosen list afterwards.
            QTest::mouseClick(w->btnRemove, Qt::LeftButton); // the name stays
            choose(w->lstChosen, "性别");
            QTest::mouseClick(w->btnRemove, Qt::LeftButton);
            seen << texts(w->lstChosen).join(',');
            QTest::mouseClick(w->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(m_manager->findChild<QPushButton*>("btnListSet"), Qt::LeftButton);
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{"“居民身份证号”已经添加!"});
        QCOMPARE(seen.size(), 1);
        const QStringList chosen = seen.first().split(',');
        QCOMPARE(chosen.first(), QStringLiteral("姓名"));
        QVERIFY(!chosen.contains("性别"));
        QCOMPARE(chosen.indexOf("居民身份证号"), chosen.size() - 2);

        // The stored list begins with four fields that the dialog does not show: A0000, SORTID,
        // A0160 and A0101.
        const QStringList stored = QueryColumn(
            db(), "SELECT FIELDNAME FROM INFORMATIONLISTITEM WHERE BUSINESSTYPE = 'PartyMember' ORDER BY SORTID");
        QCOMPARE(stored.mid(0, 4), (QStringList{"A0000", "SORTID", "A0160", "A0101"}));
        QVERIFY(!stored.contains("A0104"));
        // A0184 is second to last in storage, matching its place in the dialog.
        QCOMPARE(stored.indexOf("A0184"), stored.size() - 2);
        // The list shows the new columns for the same organization.
        QCOMPARE(m_manager->SelectedCode(), QStringLiteral("001.001"));
        // After OK the same organization is listed again, still with P2, P3 and P5, and A0184 now
        // has a column.
        QCOMPARE(m_manager->ListCount(), 3);
        QVERIFY(m_manager->List()->ListModel()->ColumnOf("A0184") >= 0);
    }

    void personUnitChosenFromTheOrganizationsUnits()
    {
        // The units are inserted out of order, with 二号单位 first, so the expected 一号单位 first shows
        // that SORTID sets the order.
        ExecSql(
            db(),
            "INSERT INTO D16 (D0107, D1601A, SORTID) VALUES ('001.001', '二号单位', 2), ('001.001', '一号单位', 1), "
            "('001', '党委单位', 1)");
        // A party group without units offers its branch's; a committee
        // offers only its own; an organization without any offers none.
        QCOMPARE(PersonUnitNames(db(), "001.001.001"), (QStringList{"一号单位", "二号单位"}));
        QCOMPARE(PersonUnitNames(db(), "001"), QStringList{"党委单位"});
        QCOMPARE(PersonUnitNames(db(), "001.002"), QStringList{});

        m_manager->SelectOrganization("001.001.001");
        m_manager->Sheet()->SetCurrentTable("A01");
        const int page = m_manager->Sheet()->PageIndexOf("A01");
        // The combo box is found by object name, while the item's own control is checked
        // separately and found disabled.
        auto* box = m_manager->Sheet()->findChild<QComboBox*>("cbA0162");
        QVERIFY(box);
        QVERIFY(!m_manager->Sheet()->FindItemControl("A0162", page)->isEnabled());
        // The box is not editable, so a unit can only be picked from the list offered.
        QVERIFY(!box->isEditable());
        box->showPopup();
        QStringList offered;
        for (int i = 0; i < box->count(); ++i)
            offered << box->itemText(i);
        box->hidePopup();
        QCOMPARE(offered, (QStringList{"一号单位", "二号单位"}));
        // Emitting activated(1) stands for a user picking the second entry. The record goes into
        // editing and takes that unit's name.
        emit box->activated(1);
        TRecordSet* record = m_manager->Sheet()->PageRecord(page);
        QVERIFY(record->IsEditing());
        QCOMPARE(record->Text("A0162"), QStringLiteral("二号单位"));
        QCOMPARE(box->currentText(), QStringLiteral("二号单位"));
        record->Cancel();
    }

    // The sheet shows an 18-character identity number whole: every
    // character, the first one not scrolled out of the field, while a short
    // value keeps the field's own font.
    void identityNumberShownWhole()
    {
        // P2 gets an 18-character number and P5 a 4-character one. That gives one value long
        // enough to need fitting and one that is not.
        ExecSql(db(), "UPDATE A01 SET A0184 = '44030119900101888X' WHERE A0000 = 'P2'");
        ExecSql(db(), "UPDATE A01 SET A0184 = '4403' WHERE A0000 = 'P5'");
        m_manager->SelectOrganization("001.001");
        m_manager->Sheet()->SetCurrentTable("A01");
        const int page = m_manager->Sheet()->PageIndexOf("A01");
        auto* edit = qobject_cast<QLineEdit*>(m_manager->Sheet()->FindItemControl("A0184", page));
        QVERIFY(edit);
        auto* name = qobject_cast<QLineEdit*>(m_manager->Sheet()->FindItemControl("A0101", page));
        QVERIFY(name);
        // The window is shown so the field has a real width and font metrics.
        m_manager->show();
        // Cursor x minus the advance of the whole text gives the x where the text starts.
        // end(false) moves to the end without selecting, and grab forces a paint so the scroll
        // position is current.
        const auto firstCharacterX = [edit] {
            // Where the text begins when the cursor stands at its end, as
            // after typing it: below 0 the beginning is scrolled out.
            edit->end(false);
            edit->grab();
            return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x()
                - edit->fontMetrics().horizontalAdvance(edit->text());
        };
        for (const QString& key : {QStringLiteral("P2"), QStringLiteral("P5")}) {
            // The row is found by key, giving -1 if the key is not listed, which the QVERIFY then
            // rejects.
            const int row = [&] {
                for (int r = 0; r < m_manager->ListCount(); ++r)
                    if (m_manager->List()->ListModel()->RawValue(r, "A0000").toString().trimmed() == key)
                        return r;
                return -1;
            }();
            QVERIFY(row >= 0);
            m_manager->List()->setCurrentIndex(m_manager->List()->model()->index(row, 0));
            QCOMPARE(m_manager->Sheet()->CurrentKey(), key);
            if (key == QLatin1String("P2")) {
                QCOMPARE(edit->text(), QStringLiteral("44030119900101888X"));
                QVERIFY2(firstCharacterX() >= 0,
                         qPrintable(QStringLiteral("%1 at %2 points, %3 wide, text %4 wide")
                                        .arg(firstCharacterX())
                                        .arg(edit->font().pointSizeF())
                                        .arg(edit->width())
                                        .arg(edit->fontMetrics().horizontalAdvance(edit->text()))));
                // The cursor at the end must also lie within the field, so the last character is
                // visible too.
                QVERIFY(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() <= edit->width());
            } else {
                QCOMPARE(edit->text(), QStringLiteral("4403"));
                // The short value must keep the same point size as the name field.
                QCOMPARE(edit->font().pointSizeF(), name->font().pointSizeF());
            }
        }
    }

    void memberChooserForPrinting()
    {
        // A branch with no persons is added, so OK can be tried with nobody listed.
        AddOrganization(db(), "001.003", "001", "三支部", "631");
        QStringList seen;
        OnModal<TfrmShowPartyMember>([&seen](TfrmShowPartyMember* w) {
            const auto names = [w] {
                QStringList out;
                for (int row = 0; row < w->lstMembers->rowCount(); ++row)
                    out << w->lstMembers->item(row, 0)->text();
                return out.join(',');
            };
            w->SelectOrganization("001.003");
            // OK with an empty list gives the first expected message.
            QTest::mouseClick(w->btnOK, Qt::LeftButton); // nobody listed
            // Applicants, inflow and former members are not offered.
            w->SelectOrganization("001.001");
            seen << names();
            // OK with the list filled but nothing ticked gives the second message.
            QTest::mouseClick(w->btnOK, Qt::LeftButton); // nobody ticked
            // btnAll is clicked twice: the first click ticks every row (P2) and the second unticks
            // them, giving "P2" and then "".
            QTest::mouseClick(w->btnAll, Qt::LeftButton);
            seen << w->TickedKeys().join(',');
            QTest::mouseClick(w->btnAll, Qt::LeftButton);
            seen << w->TickedKeys().join(',');
            // Clicking the row's first cell ticks P2 again before OK.
            emit w->lstMembers->cellClicked(0, 0);
            seen << w->TickedKeys().join(',');
            QTest::mouseClick(w->btnOK, Qt::LeftButton);
        });
        // The ticked members' cards open, the members queued for printing.
        OnModal<TFPT_intro>([&seen](TFPT_intro* w) {
            seen << w->windowTitle() << w->Cell->Workbook().CellText(2, 3, 0);
            for (const TQueuedPerson& p : w->Document().Queue())
                seen << p.Key;
            w->done(QDialog::Rejected);
        });
        trigger(23392);
        // In order: the list's name, ticked after all, unticked, ticked by a click, then the
        // card's title, a cell of its workbook, and the one queued key.
        QCOMPARE(seen, (QStringList{"人员P2", "P2", "", "P2", "打印党员卡片", "人员P2", "P2"}));
        QCOMPARE(TOrgWindowFixture::Messages(), (QStringList{"请先选择列表中的人员！", "请至少选择列表中的1个人员！"}));
    }

    void transferRemindersOncePerWindow_data()
    {
        QTest::addColumn<QString>("userOrg");
        QTest::addColumn<bool>("systemUser");
        // Each row gives flag, sender and receiver separated by colons. An empty field gives an
        // empty column.
        QTest::addColumn<QStringList>("rows"); // flag:sender:receiver
        QTest::addColumn<QString>("question");
        QTest::newRow("one transfer out")
            << "001" << false << QStringList{"0:001:", "0:001:", "5:001:"} << "有党员需要转接组织关系，现在是否办理？";
        QTest::newRow("one transfer out, system user")
            << "001" << true << QStringList{"0:001:"} << "有党员需要转出组织关系;\r\n现在是否办理？";
        QTest::newRow("out and done") << "001" << true << QStringList{"0:001:", "3:001:", "1:002:001.002"}
                                      << "有党员需要转出组织关系;\r\n有党员组织关系被成功转出;\r\n现在是否办理？";
        QTest::newRow("one to receive") << "001" << false << QStringList{"1::001", "1:001:002"}
                                        << "有党员需要转入组织关系;\r\n现在是否办理？";
        QTest::newRow("another organization's") << "001" << false << QStringList{"0:001.002:"} << QString();
        // A user of 001.001 gets no question even for transfers sent by 001.001.
        QTest::newRow("branch users are not reminded") << "001.001" << false << QStringList{"0:001.001:"} << QString();
        QTest::newRow("no transfers") << "001" << false << QStringList{} << QString();
    }
    void transferRemindersOncePerWindow()
    {
        QFETCH(QString, userOrg);
        QFETCH(bool, systemUser);
        QFETCH(QStringList, rows);
        QFETCH(QString, question);
        // Each row gets the key T0, T1 and so on, so rows never share a key.
        for (int i = 0; i < rows.size(); ++i)
            ExecSql(db(),
                    "INSERT INTO sys_partymember_transfer (partymemberid, flag, comeoutorgname, receiveorgname) "
                    "VALUES (?, ?, ?, ?)",
                    {QStringLiteral("T%1").arg(i), rows[i].section(u':', 0, 0), rows[i].section(u':', 1, 1),
                     rows[i].section(u':', 2, 2)});
        // The user's organization and role are changed after login, in the shared system info that
        // the notices read.
        SystemInfo().CurrentUser.OrgCode = userOrg;
        SystemInfo().CurrentUser.IsSystemUser = systemUser;
        // Yes opens the transfer list.
        int listsOpened = 0;
        // The handler is registered only when a question is expected.
        if (!question.isEmpty())
            OnModal<TfrmTransferInfoList>([&listsOpened](TfrmTransferInfoList* list) {
                ++listsOpened;
                list->close();
            });
        m_manager->ShowTransferNotices();
        // The second call in the same window must add nothing: the expected messages hold the
        // question at most once and the list opens at most once.
        m_manager->ShowTransferNotices();
        QStringList expected;
        if (!question.isEmpty())
            expected << question;
        QCOMPARE(TOrgWindowFixture::Messages(), expected);
        QCOMPARE(listsOpened, question.isEmpty() ? 0 : 1);
    }

    // On a network installation a transfer of the user's subtree that ran out
    // before the receiver accepted it is offered first: yes takes the persons
    // back as they were, and only pending transfers of his subtree.
    void expiredTransfersComeBack()
    {
        const TVersionType kept = SystemInfo().VersionType;
        // The scope guard restores the version type even when a QCOMPARE returns early, so later
        // tests see the setting they started with.
        const auto restore = qScopeGuard([kept] { SystemInfo().VersionType = kept; });
        SystemInfo().VersionType = TVersionType::vtNetWorkClient;
        SystemInfo().CurrentUser.OrgCode = QStringLiteral("001");
        SystemInfo().CurrentUser.IsSystemUser = false;
        // The C03 rows hold each person's later out-transfer data, which the test expects to be
        // replaced for P2 only.
        ExecSql(db(),
                "INSERT INTO C03 (A0000, C0317, C0321, C0327) VALUES ('P2', '20260101', '214', '乙党委'), "
                "('P6', '20260101', '214', '丙党委'), ('P8', '20260101', '214', '丁党委')");
        // Every row carries the same old status 4, old date 20200101 and old type 213, which a
        // person taken back should get again.
        const auto transfer = [this](const char* person, const char* sender, const char* flag, const char* until) {
            ExecSql(db(),
                    "INSERT INTO sys_partymember_transfer (partymemberid, partymembername, comeoutorgname, flag, "
                    "usabledate, personstatus, oldoutdate, oldouttype) VALUES (?, ?, ?, ?, ?, '4', '20200101', '213')",
                    {QString::fromLatin1(person), QStringLiteral("人员") + QString::fromLatin1(person),
                     QString::fromLatin1(sender), QString::fromLatin1(flag), QString::fromLatin1(until)});
        };
        transfer("P2", "001", "1", "2020-01-01"); // ran out: comes back
        transfer("P6", "001", "3", "2020-01-01"); // accepted already: stays
        transfer("P8", "002", "1", "2020-01-01"); // another organization's
        transfer("P1", "001", "0", "2999-01-01"); // still valid
        // The queued yes accepts the single expired transfer.
        TOrgWindowFixture::Answers() << true;
        m_manager->ShowTransferNotices();
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{"人员P2已过有效期,是否处理？"});
        // Only P2's transfer row is removed. P6, P8 and P1 stay for the reasons given in their
        // comments.
        QCOMPARE(QueryColumn(db(), "SELECT partymemberid FROM sys_partymember_transfer ORDER BY 1"),
                 (QStringList{"P1", "P6", "P8"}));
        // P2 gets status 4, date 20200101 and type 213 back, with C0327 emptied (shown as -). P6
        // and P8 keep 5, 20260101, 214 and their receiving names.
        QCOMPARE(QueryColumn(db(),
                             "SELECT A0000 || ':' || A0159 || ':' || coalesce(C0317, '-') || ':' || "
                             "coalesce(C0321, '-') || ':' || coalesce(C0327, '-') "
                             "FROM A01 JOIN C03 USING (A0000) ORDER BY 1"),
                 (QStringList{"P2:4:20200101:213:-", "P6:5:20260101:214:丙党委", "P8:5:20260101:214:丁党委"}));
    }

    void transferReminderTexts_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing pending") << QStringList{} << QString();
        // A lone flag 0 gives a single joined line. Together with 3, each flag gets its own line.
        QTest::newRow("one transfer out") << QStringList{"0"} << "有党员需要转接组织关系，现在是否办理？";
        QTest::newRow("out and done") << QStringList{"0", "3"}
                                      << "有党员需要转出组织关系;\r\n有党员组织关系被成功转出;\r\n现在是否办理？";
        QTest::newRow("in, refused twice")
            << QStringList{"1", "2", "6"}
            << "有党员需要转入组织关系;\r\n有党员转出被拒绝接收;\r\n有党员转出被拒绝接收;\r\n现在是否办理？";
        QTest::newRow("unknown flags ignored")
            << QStringList{"8", " 4 "} << "有党员组织关系被成功转出;\r\n现在是否办理？";
    }
    void transferReminderTexts()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, text);
        // The flags are turned into a mask first, and the text is built from the mask alone.
        QCOMPARE(TransferNoticeText(TransferNoticeMask(flags)), text);
    }
};

// The search result list with the file its "另存为" would ask for.
class TTestPMSearchResult : public TfmPMSearchResult {
public:
    // The path is given without an extension. The test expects the export to write members.csv.
    QString File;

protected:
    // No dialog opens: the override fixes the filter index and returns File.
    QString ChooseExportFile(int* filterIndex) override
    {
        *filterIndex = 3; // csv
        return File;
    }
};

// Members found by a search, listed with their sheet; saved as a file.
class TestMemberSearchResult : public QObject {
    Q_OBJECT
private slots:
    void listsFoundMembersAndSavesThem()
    {
        TOrgWindowFixture fx;
        AddOrganization(fx.db(), "001", "", "党委", "611");
        AddPerson(fx.db(), "P1", "001");
        AddPerson(fx.db(), "P2", "001", "4");
        TOrgWindowFixture::Messages().clear();
        auto builder = listBuilder(fx.db());
        TTestPMSearchResult found;
        QVERIFY(found.PrepareList(std::move(builder), QStringLiteral("PartyMember")));
        QCOMPARE(found.ListCount(), 2);
        // The count label shows the number of persons found, just like ListCount.
        QCOMPARE(found.findChild<QLabel*>("lblCount")->text(), QStringLiteral("2"));
        QCOMPARE(found.Sheet()->CurrentKey(), found.Key());
        // Batch modify and batch add work on the found persons.
        int batchRows = -1;
        OnModal<TFmBatModify>([&](TFmBatModify* w) {
            // The batch modify window's table has one row per found person. -1 means it has no
            // table.
            batchRows = w->findChild<QTableView*>() ? w->findChild<QTableView*>()->model()->rowCount() : -1;
            w->done(QDialog::Rejected);
        });
        QTest::mouseClick(found.findChild<QPushButton*>("btnBatchUpdate"), Qt::LeftButton);
        QCOMPARE(batchRows, 2);
        int batchPersons = -1;
        OnModal<TFmBatAdd>([&](TFmBatAdd* w) {
            batchPersons = w->PersonCount();
            w->done(QDialog::Rejected);
        });
        QTest::mouseClick(found.findChild<QPushButton*>("btnBatchAdd"), Qt::LeftButton);
        QCOMPARE(batchPersons, 2);
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{});

        // The temporary directory and the exported file are removed when the test returns.
        QTemporaryDir dir;
        found.File = dir.filePath("members");
        QTest::mouseClick(found.findChild<QPushButton*>("btnSaveAS"), Qt::LeftButton);
        // The file is expected at File plus ".csv", the extension of the chosen filter.
        QFile file(dir.filePath("members.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains("人员P1") && text.contains("人员P2"));
    }

    // Whatever search made the builder (here: none, or one whose "OR"
    // reaches past the user's branch), the window lists only persons of the
    // user's part of the tree.
    void listsOnlyTheUsersPartOfTheTree_data()
    {
        QTest::addColumn<bool>("orCondition");
        QTest::newRow("no condition") << false;
        QTest::newRow("condition with OR") << true;
    }
    void listsOnlyTheUsersPartOfTheTree()
    {
        QFETCH(bool, orCondition);
        TOrgWindowFixture fx;
        AddOrganization(fx.db(), "001", "", "党委", "611");
        AddOrganization(fx.db(), "001.001", "001", "一支部", "631");
        AddOrganization(fx.db(), "001.001.001", "001.001", "一小组", "711");
        AddOrganization(fx.db(), "001.0011", "001", "旁支部", "631");
        AddPerson(fx.db(), "P1", "001");
        AddPerson(fx.db(), "P2", "001.001");
        AddPerson(fx.db(), "P3", "001.001.001");
        AddPerson(fx.db(), "P4", "001.0011");
        TUser clerk;
        clerk.UserId = 20;
        clerk.UserLog = QStringLiteral("clerk");
        clerk.UserName = QStringLiteral("王小明");
        clerk.OrgCode = QStringLiteral("001.001");
        // The clerk must be stored before Login can use the "clerk" account.
        QVERIFY(TRightDBManager(fx.db()).AddUser(clerk, QStringLiteral("Secret99")));
        fx.Login(QStringLiteral("clerk"));
        TOrgWindowFixture::Messages().clear();
        auto builder = listBuilder(fx.db());
        if (orCondition) {
            // With the OR, the search matches P1 in 001 and P2 in 001.001. Limiting it to the
            // clerk's subtree leaves only P2.
            builder->AddCondition(ItemCondition("A01", "A0160", coEqual, "001", clOr));
            builder->AddCondition(ItemCondition("A01", "A0160", coEqual, "001.001"));
        }
        TTestPMSearchResult found;
        QVERIFY(found.PrepareList(std::move(builder), QStringLiteral("PartyMember")));
        QStringList keys;
        for (int row = 0; row < found.ListCount(); ++row)
            keys << found.List()->ListModel()->RawValue(row, QStringLiteral("A0000")).toString().trimmed();
        keys.sort();
        // Without a condition the clerk sees P2 and P3 in the party group, but not P1 above the
        // branch or P4 in 001.0011.
        QCOMPARE(keys, (orCondition ? QStringList{"P2"} : QStringList{"P2", "P3"}));
    }

    void nobodyFound()
    {
        TOrgWindowFixture fx;
        TOrgWindowFixture::Messages().clear();
        TTestPMSearchResult found;
        // An empty database finds nobody, so PrepareList fails and reports it with a message.
        QVERIFY(!found.PrepareList(listBuilder(fx.db()), QStringLiteral("PartyMember")));
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{"没有查到符合条件的信息！"});
    }
};

// A database without organizations has nothing to list.
class TestMemberManageEmpty : public QObject {
    Q_OBJECT
private slots:
    void refusesWithoutOrganizations()
    {
        TOrgWindowFixture fx;
        TOrgWindowFixture::Messages().clear();
        TfmPMManage manager;
        // Without organizations the manager refuses to prepare its list.
        QVERIFY(!manager.PrepareList(listBuilder(fx.db()), QStringLiteral("PartyMember")));
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{MemberMessages::NoOrganizations});
    }
};

int main(int argc, char** argv)
{
    // The QApplication is needed for the widgets and modal windows of every test class.
    QApplication app(argc, argv);
    int status = 0;
    {
        // Each test object lives in its own scope, so it is destroyed before the next class runs.
        TestMemberManage t;
        // qExec returns a failure count. OR-ing the counts gives a nonzero exit status if any
        // class failed.
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestMemberSearchResult t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestMemberManageEmpty t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "tst_member_manage.moc"

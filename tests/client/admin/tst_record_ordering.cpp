// The ordering window opened from the managers' functions, as a user works:
// members by typed sort numbers, leaders and units by moving a row next to
// its neighbour after they were numbered 1..n. Only the chosen
// organization's rows change.

#include "client/admin/ui/FmManageID.h"
#include "client/member/MemberFunctions.h"
#include "client/member/ui/FmPMManage.h"
#include "client/org/OrgFunctions.h"
#include "client/org/ui/FmOrgManage.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "common/database/SqlExec.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"

#include <QAction>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

std::unique_ptr<TSQLBuilder> listBuilder(const QSqlDatabase& db, const QString& business, const QString& main)
{
    // Loads the list definition for the given business under "admin" and sets its main table. The
    // manager's PrepareList takes the builder through the unique_ptr.
    auto builder = TSQLDBManager(db).LoadListBuilder(QStringLiteral("admin"), business);
    builder->SetMainTable(main);
    return builder;
}

// Answers the next ordering window; a check that fails inside still closes
// it, so the test goes on.
void answer(std::function<void(TFmManageID*)> work)
{
    // A failed QCOMPARE or QVERIFY only returns from work, not from the test. The visibility check
    // then ends the modal loop with Rejected, so the trigger that opened the window returns.
    OnModal<TFmManageID>([work](TFmManageID* w) {
        work(w);
        if (w->isVisible())
            w->done(QDialog::Rejected);
    });
}

// The sort numbers the window shows, top to bottom.
QStringList shownSortIds(TFmManageID* w)
{
    // Reads the SortColumn text of each row in the model's row order.
    QStringList ids;
    for (int r = 0; r < w->Model()->rowCount(); ++r)
        ids << w->Model()->item(r, TFmManageID::SortColumn)->text();
    return ids;
}

} // namespace

class TestRecordOrdering : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;
    QSqlDatabase db() const { return m_fx->db(); }
    // A static list in which the fixture's message boxes record their texts. Tests clear it and
    // then compare it exactly.
    QStringList& messages() { return TOrgWindowFixture::Messages(); }
    QStringList sortIds(const QString& sql) { return QueryColumn(db(), sql); }
    QStringList memberSortIds()
    {
        // COALESCE keeps a NULL SORTID from turning the whole concatenation into NULL, so such a
        // person would show as "p=".
        return sortIds(QStringLiteral("SELECT A0000 || '=' || COALESCE(SORTID::text, '') FROM A01 ORDER BY A0000"));
    }

private slots:
    void init()
    {
        // 001 holds p1, p2 and p3 with SORTID 1, 2 and 3. 002 holds q1, also with 1, so a change
        // to the wrong organization would show. Messages from this setup are cleared so they do
        // not count in the tests.
        m_fx = std::make_unique<TOrgWindowFixture>();
        AddOrganization(db(), "001", "", "一支部", "631");
        AddOrganization(db(), "002", "", "二支部", "631");
        // n is bound before it is incremented, giving p1=1, p2=2, p3=3.
        int n = 1;
        for (const char* key : {"p1", "p2", "p3"}) {
            AddPerson(db(), QLatin1String(key), "001");
            ExecSql(db(), QStringLiteral("UPDATE A01 SET SORTID = ? WHERE A0000 = ?"), {n++, QLatin1String(key)});
        }
        AddPerson(db(), "q1", "002");
        ExecSql(db(), QStringLiteral("UPDATE A01 SET SORTID = 1 WHERE A0000 = 'q1'"));
        messages().clear();
    }
    void cleanup() { m_fx.reset(); }

    void membersTakeTypedNumbers()
    {
        TfmPMManage manager;
        QVERIFY(manager.PrepareList(listBuilder(db(), "PartyMember", "A01"), QStringLiteral("PartyMember")));
        // With 001 chosen, the ordering window lists only p1 to p3, hence three rows and no q1.
        manager.SelectOrganization(QStringLiteral("001"));
        bool shown = false;
        answer([&](TFmManageID* w) {
            shown = true;
            QCOMPARE(w->windowTitle(), QStringLiteral("党员排序"));
            QVERIFY(w->btnSave->isVisibleTo(w));
            QVERIFY(!w->btnUp->isVisibleTo(w));
            QCOMPARE(w->Model()->rowCount(), 3); // the list's members only
            // Only the sort number can be typed.
            QVERIFY(w->Model()->item(0, TFmManageID::SortColumn)->isEditable());
            QVERIFY(!w->Model()->item(0, 1)->isEditable());
            // RowOfKey finds the row by the person's key, so typing does not depend on the
            // window's display order.
            w->Model()->item(w->RowOfKey("p1"), TFmManageID::SortColumn)->setText(QStringLiteral("30"));
            w->Model()->item(w->RowOfKey("p3"), TFmManageID::SortColumn)->setText(QStringLiteral("10"));
            QTest::mouseClick(w->btnSave, Qt::LeftButton);
            QVERIFY(messages().isEmpty());
            QTest::mouseClick(w->btnClose, Qt::LeftButton);
        });
        // The handler must be registered before the trigger, because the trigger runs the window
        // modally and only returns once it is closed.
        manager.FunctionAction(MemberFunction::Ordering)->trigger();
        QVERIFY(shown);
        // p1 and p3 took the typed 30 and 10, p2 kept 2, and q1 in 002 is untouched.
        QCOMPARE(memberSortIds(), (QStringList{"p1=30", "p2=2", "p3=10", "q1=1"}));
    }

    void memberNumbersRefusedAsAWhole_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("movedMeanwhile");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a number") << "x1" << false << "“人员p2”的排序号必须是不小于0的整数！";
        QTest::newRow("negative") << "-2" << false << "“人员p2”的排序号必须是不小于0的整数！";
        // 5 is a valid number, but p2's organization changes in the database while the window is
        // open.
        QTest::newRow("person moved meanwhile")
            << "5" << true << "“人员p2”已不在原党组织中，排序号没有保存，请重新打开排序窗口！";
    }
    void memberNumbersRefusedAsAWhole()
    {
        QFETCH(QString, typed);
        QFETCH(bool, movedMeanwhile);
        QFETCH(QString, message);
        TfmPMManage manager;
        QVERIFY(manager.PrepareList(listBuilder(db(), "PartyMember", "A01"), QStringLiteral("PartyMember")));
        manager.SelectOrganization(QStringLiteral("001"));
        bool shown = false;
        answer([&](TFmManageID* w) {
            shown = true;
            // p1 gets a valid 9, so the unchanged numbers at the end show that the whole set is
            // refused, not only p2's entry.
            w->Model()->item(w->RowOfKey("p1"), TFmManageID::SortColumn)->setText(QStringLiteral("9"));
            w->Model()->item(w->RowOfKey("p2"), TFmManageID::SortColumn)->setText(typed);
            if (movedMeanwhile)
                ExecSql(db(), QStringLiteral("UPDATE A01 SET A0160 = '002' WHERE A0000 = 'p2'"));
            QTest::mouseClick(w->btnSave, Qt::LeftButton);
            // Exactly one message, the one for this case.
            QCOMPARE(messages(), QStringList{message});
        });
        manager.FunctionAction(MemberFunction::Ordering)->trigger();
        QVERIFY(shown);
        // Every number is still the original, including p1's valid 9 and p2 even after it moved to
        // 002.
        QCOMPARE(memberSortIds(), (QStringList{"p1=1", "p2=2", "p3=3", "q1=1"}));
    }

    void leadersAndUnitsSwapNeighbours_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("insert");
        // Each row gives the function to run, the table it reorders, the window title and the
        // insert for its rows. Leaders also fill D3007 with a constant.
        QTest::newRow("leaders") << OrgFunction::LeaderOrdering << "D30"
                                 << "班子成员排序"
                                 << "INSERT INTO D30 (D0107, D3004, D3007, SORTID) VALUES (?, ?, '01', ?)";
        QTest::newRow("units") << OrgFunction::UnitOrdering << "D16"
                               << "单位排序"
                               << "INSERT INTO D16 (D0107, D1601A, SORTID) VALUES (?, ?, ?)";
    }
    void leadersAndUnitsSwapNeighbours()
    {
        QFETCH(int, function);
        QFETCH(QString, set);
        QFETCH(QString, title);
        QFETCH(QString, insert);
        // A tie and a gap in the chosen organization; the same names and
        // numbers in the other one, which must stay as they are.
        for (const char* org : {"001", "002"}) {
            // Per organization: 甲 and 乙 both at 5 (a tie) and 丙 at 9 (a gap).
            ExecSql(db(), insert, {QLatin1String(org), QStringLiteral("甲"), 5});
            ExecSql(db(), insert, {QLatin1String(org), QStringLiteral("乙"), 5});
            ExecSql(db(), insert, {QLatin1String(org), QStringLiteral("丙"), 9});
        }
        // arg(set) fills %1 and leaves %2 for the organization code. Ordering by ROW_ID lists the
        // numbers in a fixed row order (甲, 乙, 丙), independent of SORTID.
        const QString order = QStringLiteral("SELECT SORTID::text FROM %1 WHERE D0107 = '%2' ORDER BY ROW_ID").arg(set);
        TfmOrgManage manager;
        QVERIFY(manager.PrepareList(listBuilder(db(), "PartyOrg", "D01"), QStringLiteral("PartyOrg")));
        manager.SelectOrganization(QStringLiteral("001"));
        QCOMPARE(manager.Key(), QStringLiteral("001"));
        bool shown = false;
        answer([&](TFmManageID* w) {
            shown = true;
            QCOMPARE(w->windowTitle(), title);
            QVERIFY(!w->btnSave->isVisibleTo(w));
            // Numbered 1..n in their order before anything moves.
            QCOMPARE(shownSortIds(w), (QStringList{"1", "2", "3"}));
            // The renumbering to 1, 2, 3 is already stored before any move. The tie 5, 5 went to 甲
            // then 乙.
            QCOMPARE(sortIds(order.arg("001")), (QStringList{"1", "2", "3"}));
            QVERIFY(!w->Model()->item(0, TFmManageID::SortColumn)->isEditable());

            // Row 1 is 乙 (2). Moving it up swaps numbers with 甲, giving 甲=2, 乙=1, read as 2, 1, 3
            // in row order.
            w->Grid()->setCurrentIndex(w->Model()->index(1, 0));
            QTest::mouseClick(w->btnUp, Qt::LeftButton);
            QCOMPARE(sortIds(order.arg("001")), (QStringList{"2", "1", "3"}));
            QCOMPARE(w->Grid()->currentIndex().row(), 0); // the moved row stays current
            QCOMPARE(w->Model()->item(0, 1)->text(), QStringLiteral("乙"));
            // At the top nothing moves; the last row down neither.
            QTest::mouseClick(w->btnUp, Qt::LeftButton);
            // The current row is now the top one, so up changes nothing.
            QCOMPARE(sortIds(order.arg("001")), (QStringList{"2", "1", "3"}));
            w->Grid()->setCurrentIndex(w->Model()->index(2, 0));
            QTest::mouseClick(w->btnDown, Qt::LeftButton);
            QCOMPARE(sortIds(order.arg("001")), (QStringList{"2", "1", "3"}));
            w->Grid()->setCurrentIndex(w->Model()->index(1, 0));
            // Row 1 is now 甲 (2). Down swaps with 丙 (3), giving 甲=3, 丙=2, read as 3, 1, 2.
            QTest::mouseClick(w->btnDown, Qt::LeftButton);
            QCOMPARE(sortIds(order.arg("001")), (QStringList{"3", "1", "2"}));
            QVERIFY(messages().isEmpty());
            QTest::mouseClick(w->btnClose, Qt::LeftButton);
        });
        manager.FunctionAction(function)->trigger();
        QVERIFY(shown);
        // The other organization keeps its tie and gap exactly as inserted.
        QCOMPARE(sortIds(order.arg("002")), (QStringList{"5", "5", "9"}));
    }

    // The organization manager asks for the right again whatever path runs
    // the function; nothing opens without it.
    void organizationRightIsCheckedWhenFunctionRuns_data()
    {
        QTest::addColumn<int>("function");
        // Each data row is named after the function's number as text.
        for (int id : {OrgFunction::LeaderOrdering, OrgFunction::UnitOrdering, OrgFunction::BatchModify})
            QTest::newRow(qPrintable(QString::number(id))) << id;
    }
    void organizationRightIsCheckedWhenFunctionRuns()
    {
        QFETCH(int, function);
        TfmOrgManage manager;
        QVERIFY(manager.PrepareList(listBuilder(db(), "PartyOrg", "D01"), QStringLiteral("PartyOrg")));
        manager.SelectOrganization(QStringLiteral("001"));
        messages().clear();
        // The right is withdrawn after PrepareList and SelectOrganization, so a check made only
        // while preparing would miss it. Dispatch has to ask again.
        ExecSql(db(), "UPDATE T_RIGHTS_FUN SET RIGHTS = 0 WHERE FUNID = ?", {function});
        manager.Dispatch(function);
        // No OnModal handler is registered, so only the single refusal message may result.
        QCOMPARE(messages(), QStringList{QStringLiteral("您没有使用此功能的权限！")});
    }
};

QTEST_MAIN(TestRecordOrdering)
#include "tst_record_ordering.moc"

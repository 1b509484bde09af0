/*
 * Tests for the organization choosers TfrmChoosePartyOrg and TfrmOrgSelect, and for
 * ProposeReceiverSegment, each run against a fresh test database. Before every slot, init fills
 * D01 with six organizations whose dotted codes form two trees, then logs in as admin into the
 * global SystemInfo user. cleanup clears that user before the database goes. Message boxes are
 * hooked once for the whole case into g_messages, which init empties, so each slot can assert the
 * exact warnings shown.
 */
#include "client/org/OrgReCode.h"
#include "client/rights/ReceiverSegment.h"
#include "client/rights/RightManager.h"
#include "client/rights/ui/FrmChoosePartyOrg.h"
#include "client/rights/ui/FrmOrgSelect.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/database/SqlExec.h"

#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QtTest>

namespace {
// Emptied in init; collects every message box text shown during a slot.
QStringList g_messages;
bool record(const QString& text, bool)
{
    g_messages << text;
    return true;
}

// 001 > 001.001 > 001.001.001, 001 > 001.002; 002 > 002.001.
void addOrgs(const QSqlDatabase& db)
{
    // Each row is a code, its parent's code (empty for a root) and a name, in the column order of
    // the INSERT.
    const QList<QStringList> rows{
        {"001", "", "市委"},          {"001.001", "001", "一支部"}, {"001.001.001", "001.001", "一小组"},
        {"001.002", "001", "二支部"}, {"002", "", "区委"},          {"002.001", "002", "三支部"}};
    for (const QStringList& r : rows)
        ExecSql(db, QStringLiteral("INSERT INTO D01 (D0107, D0127, D0101) VALUES (?, ?, ?)"), {r[0], r[1], r[2]});
}

// The user with this log name must exist, since the lookup result is dereferenced. Its
// organization is refreshed after it is copied into the global current user.
void login(const QSqlDatabase& db, const QString& log)
{
    SystemInfo().CurrentUser = *TRightDBManager(db).GetUserByLog(log);
    RefreshUserOrganization(db, SystemInfo().CurrentUser);
}

// Walks the tree with QTreeWidgetItemIterator, so codes come in tree order: each parent before its
// children.
QStringList checkedCodes(TFastTreeView* tree)
{
    QStringList codes;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (tree->IsChecked(*it))
            codes << TFastTreeView::NodeData(*it)->Id;
    return codes;
}
} // namespace

class TestOrgChoosers : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_t;

    QTreeWidgetItem* node(TfrmChoosePartyOrg& f, const char* code)
    {
        return f.TreeView->FindNodeById(QString::fromLatin1(code));
    }

private slots:
    void initTestCase() { SetMessageBoxHook(&record); }
    void init()
    {
        g_messages.clear();
        m_t = std::make_unique<TTestDatabase>();
        addOrgs(m_t->db());
        login(m_t->db(), QStringLiteral("admin"));
    }
    void cleanup()
    {
        // The current user is global, so it is reset to keep the next slot from inheriting the
        // login.
        SystemInfo().CurrentUser = TUser();
        m_t.reset();
    }

    void treeHoldsTheUsersOwnPart()
    {
        TfrmChoosePartyOrg f(m_t->db());
        f.Prepare(false, false);
        QCOMPARE(f.TreeView->PendingCount(), 0);
        QCOMPARE(f.TreeView->topLevelItemCount(), 2);

        TUser clerk;
        clerk.UserId = 20;
        clerk.UserLog = QStringLiteral("clerk");
        clerk.UserName = QStringLiteral("王小明");
        clerk.OrgCode = QStringLiteral("001.001");
        // The clerk belongs to 001.001, so after logging in as him only that branch should load.
        QVERIFY(TRightDBManager(m_t->db()).AddUser(clerk, QStringLiteral("Secret99")));
        // A code that only begins with the clerk's code lies outside his part.
        ExecSql(m_t->db(),
                QStringLiteral("INSERT INTO D01 (D0107, D0127, D0101) VALUES ('001.0012', '001', '外单位')"));
        login(m_t->db(), QStringLiteral("clerk"));
        // The form is prepared again after the login changed, so the tree is rebuilt for the
        // clerk.
        f.Prepare(true, false);
        QCOMPARE(f.TreeView->topLevelItemCount(), 1);
        QCOMPARE(f.TreeView->NodeIdAt(0), QStringLiteral("001.001"));
        QCOMPARE(f.TreeView->NodeIdAt(1), QStringLiteral("001.001.001"));
        // Index 2 is past the two shown nodes, so NodeIdAt gives an empty string, and '001.0012'
        // is absent.
        QCOMPARE(f.TreeView->NodeIdAt(2), QString());
    }

    void singleChoiceTakesTheCheckedNode()
    {
        TfrmChoosePartyOrg f(m_t->db());
        TUser target;
        f.TargetUser = &target;
        f.Prepare(false, false);
        f.TreeView->setCurrentItem(node(f, "001.002"));
        // Selecting a node without ticking it is no choice: OK warns and the dialog stays
        // rejected.
        f.btnOk->click();
        QCOMPARE(g_messages, QStringList{QStringLiteral("请选择一个党组织！")});
        QCOMPARE(f.result(), int(QDialog::Rejected));

        // A click on a node marks it; the mark of the node clicked before goes.
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        auto click = [&](const char* code) {
            QTest::mouseClick(f.TreeView->viewport(), Qt::LeftButton, {},
                              f.TreeView->visualItemRect(node(f, code)).center());
        };
        // Clicks hit the centre of the item's row, away from the check box.
        click("001.001");
        QCOMPARE(checkedCodes(f.TreeView), QStringList{QStringLiteral("001.001")});
        click("001.002");
        QCOMPARE(checkedCodes(f.TreeView), QStringList{QStringLiteral("001.002")});
        // Clicking the ticked node again unticks it and leaves nothing ticked.
        click("001.002");
        QVERIFY(checkedCodes(f.TreeView).isEmpty());
        // A click on the check box itself marks the node once, not twice.
        QStyleOptionViewItem box;
        box.initFrom(f.TreeView);
        box.rect = f.TreeView->visualItemRect(node(f, "001.002"));
        box.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect indicator =
            f.TreeView->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &box, f.TreeView);
        QTest::mouseClick(f.TreeView->viewport(), Qt::LeftButton, {}, indicator.center());
        QCOMPARE(checkedCodes(f.TreeView), QStringList{QStringLiteral("001.002")});
        // Another node selected: the checked one is still the choice.
        f.TreeView->setCurrentItem(node(f, "001.001"));
        f.btnOk->click();
        // No new warning and an accepted dialog: the ticked node wins over the selected one.
        QCOMPARE(g_messages.size(), 1);
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QVERIFY(f.ChosenOrg);
        QCOMPARE(f.ChosenOrg->Id, QStringLiteral("001.002"));
        // On acceptance, the chosen code and name are written into the user that TargetUser points
        // to.
        QCOMPARE(target.OrgCode, QStringLiteral("001.002"));
        QCOMPARE(target.OrgName, QStringLiteral("二支部"));
    }

    // A clerk ticks a box and confirms without clicking the name: the ticked
    // organization is chosen, also after the arrow keys moved the selection.
    void tickedBoxAloneIsAChoice_data()
    {
        QTest::addColumn<int>("arrowPresses");
        QTest::newRow("selection untouched") << 0;
        QTest::newRow("selection moved away by the keyboard") << 2;
    }
    void tickedBoxAloneIsAChoice()
    {
        QFETCH(int, arrowPresses);
        TfrmChoosePartyOrg f(m_t->db());
        TUser target;
        f.TargetUser = &target;
        f.Prepare(false, false);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Nothing is selected, so the tick is the only sign of the choice.
        f.TreeView->setCurrentItem(nullptr);
        QStyleOptionViewItem box;
        box.initFrom(f.TreeView);
        box.rect = f.TreeView->visualItemRect(node(f, "001.002"));
        box.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect indicator =
            f.TreeView->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &box, f.TreeView);
        QTest::mouseClick(f.TreeView->viewport(), Qt::LeftButton, {}, indicator.center());
        QCOMPARE(checkedCodes(f.TreeView), QStringList{QStringLiteral("001.002")});
        f.TreeView->setFocus();
        for (int i = 0; i < arrowPresses; ++i)
            QTest::keyClick(f.TreeView, Qt::Key_Up);
        // Two Up presses must move the selection off the ticked node; otherwise the case would not
        // differ from the first row.
        if (arrowPresses > 0)
            QVERIFY(f.TreeView->currentItem() != node(f, "001.002"));
        QTest::mouseClick(f.btnOk, Qt::LeftButton);
        QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join(u'|')));
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QVERIFY(f.ChosenOrg);
        QCOMPARE(f.ChosenOrg->Id, QStringLiteral("001.002"));
        QCOMPARE(target.OrgCode, QStringLiteral("001.002"));
        QCOMPARE(target.OrgName, QStringLiteral("二支部"));
    }

    void multipleChoice_data()
    {
        QTest::addColumn<bool>("topmost");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("extras");
        QTest::newRow("every checked node")
            << false << QStringList{"001", "001.001.001", "002.001"} << QStringList{"0", "2", "1"};
        // With topmost, 001.001.001 is dropped because its ancestor 001 is ticked as well.
        QTest::newRow("topmost of each branch") << true << QStringList{"001", "002.001"} << QStringList{"", ""};
    }
    void multipleChoice()
    {
        QFETCH(bool, topmost);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, extras);
        TfrmChoosePartyOrg f(m_t->db());
        f.Prepare(true, topmost);
        f.btnOk->click();
        // OK with nothing ticked warns and does not accept.
        QCOMPARE(g_messages, QStringList{QStringLiteral("请选择一个党组织！")});
        for (const char* code : {"001", "001.001.001", "002.001"})
            f.ClickNode(node(f, code));
        f.btnOk->click();
        QCOMPARE(f.result(), int(QDialog::Accepted));
        QCOMPARE(f.ChosenCodes, codes);
        QStringList gotExtras;
        for (const TNodeDataItem& item : f.ChosenItems)
            gotExtras << item.ExtraText;
        QCOMPARE(gotExtras, extras);
    }

    void topmostUncheckingClearsAncestorsOnly()
    {
        TfrmChoosePartyOrg f(m_t->db());
        f.Prepare(true, true);
        f.ClickNode(node(f, "002.001"));
        f.cbCascade->setChecked(true);
        // Switching cascading on keeps the marks already made.
        QCOMPARE(checkedCodes(f.TreeView), QStringList{"002.001"});
        f.ClickNode(node(f, "001"));
        // With cascading on, ticking 001 ticks its whole branch down to 001.001.001.
        QCOMPARE(checkedCodes(f.TreeView), (QStringList{"001", "001.001", "001.001.001", "001.002", "002.001"}));
        f.ClickNode(node(f, "001.001.001"));
        // In topmost mode, unticking 001.001.001 also unticks its ancestors 001.001 and 001, but
        // not the sibling 001.002.
        QCOMPARE(checkedCodes(f.TreeView), (QStringList{"001.002", "002.001"}));
        f.btnOk->click();
        QCOMPARE(f.ChosenCodes, (QStringList{"001.002", "002.001"}));
    }

    void popupMenuChecks()
    {
        TfrmChoosePartyOrg f(m_t->db());
        f.Prepare(true, false);
        f.cbCascade->setChecked(true);
        f.TreeView->setCurrentItem(node(f, "001"));
        // Ticks the current node and its direct children only, leaving 001.001.001 out, and turns
        // cascading off.
        f.actCheckWithChildren->trigger();
        QVERIFY(!f.cbCascade->isChecked());
        QCOMPARE(checkedCodes(f.TreeView), (QStringList{"001", "001.001", "001.002"}));
        f.ClickNode(node(f, "001"));
        f.ClickNode(node(f, "001.001"));
        // The three marks are cleared one by one so the level actions below start from an empty
        // tree.
        f.ClickNode(node(f, "001.002"));
        f.TreeView->setCurrentItem(node(f, "001.002"));
        // Ticks every node with the same parent as the current one: 001.001 and 001.002.
        f.actCheckLevel->trigger();
        QCOMPARE(checkedCodes(f.TreeView), (QStringList{"001.001", "001.002"}));
        f.TreeView->setCurrentItem(node(f, "002"));
        // On a root, the level is the roots, so 001 and 002 are ticked and 002.001 is not.
        f.actCheckLevel->trigger();
        QCOMPARE(checkedCodes(f.TreeView), (QStringList{"001", "001.001", "001.002", "002"}));
    }

    void receiverChooserProposesAFreeSegment()
    {
        TfrmOrgSelect f(m_t->db());
        QVERIFY(f.Prepare());
        QCOMPARE(f.TreeView->currentItem()->text(0), QStringLiteral("001.市委"));
        QCOMPARE(f.edtCode->text(), QStringLiteral("001"));
        // 001 already has children 001 and 002, so 003 is proposed.
        QCOMPARE(f.edtSegment->text(), QStringLiteral("003"));
        QVERIFY(f.btnNext->isEnabled());

        f.edtSegment->clear();
        QTest::keyClicks(f.edtSegment, QStringLiteral("002"));
        // A segment already used under 001 shows the repeat warning and blocks Next.
        QVERIFY(!f.lblRepeated->isHidden());
        QVERIFY(!f.btnNext->isEnabled());
        f.edtSegment->clear();
        QTest::keyClicks(f.edtSegment, QStringLiteral("0-b"));
        // Input is uppercased and '-' is dropped. Two characters do not yet enable Next.
        QCOMPARE(f.edtSegment->text(), QStringLiteral("0B"));
        QVERIFY(f.lblRepeated->isHidden());
        QVERIFY(!f.btnNext->isEnabled());
        QTest::keyClicks(f.edtSegment, QStringLiteral("z"));
        QVERIFY(f.btnNext->isEnabled());
        f.btnNext->click();
        QCOMPARE(f.result(), int(QDialog::Accepted));
        // The receiver code joins the parent's code and the segment with a dot.
        QCOMPARE(f.ReceiverCode(), QStringLiteral("001.0BZ"));

        f.TreeView->setCurrentItem(f.TreeView->FindNodeById(QStringLiteral("001.001.001")));
        QCOMPARE(f.edtCode->text(), QStringLiteral("001.001.001"));
        // Changing the current node refreshes both fields. 001.001.001 has no children, so 001 is
        // proposed.
        QCOMPARE(f.edtSegment->text(), QStringLiteral("001"));
    }

    void receiverChooserWithoutOrganizations()
    {
        ExecSql(m_t->db(), QStringLiteral("DELETE FROM D01"));
        TfrmOrgSelect f(m_t->db());
        // With no organizations at all, SelectReceiver returns -1.
        QCOMPARE(f.SelectReceiver(), -1);
    }

    void receiverSegment_data()
    {
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("no children") << QStringList{} << "001";
        QTest::newRow("after 009") << QStringList{"001", "002", "009"} << "00A";
        QTest::newRow("after 00Z") << QStringList{"00Z"} << "010";
        QTest::newRow("wraps after ZZZ") << QStringList{"ZZZ"} << "000";
        // Each row pairs existing child segments with the expected proposal. Digits come before
        // letters, 00Z carries into 010, ZZZ wraps to 000, and used segments such as 000 and 001
        // are skipped.
        QTest::newRow("skips a used one") << QStringList{"000", "001", "ZZZ"} << "002";
    }
    void receiverSegment()
    {
        QFETCH(QStringList, children);
        QFETCH(QString, proposed);
        QCOMPARE(ProposeReceiverSegment(children), proposed);
    }
};

QTEST_MAIN(TestOrgChoosers)
#include "tst_org_choosers.moc"

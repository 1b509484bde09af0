// The drawing editor and its formula window, offscreen through their own
// menus and buttons: two row items and three column items drawn and saved,
// then a row formula, a column formula, a range and an intersection check,
// with bad rules refused by their messages.

#include "client/report/templates/ui/DrawItemTree.h"
#include "client/report/templates/ui/FDrawCellDefine.h"
#include "client/report/templates/ui/FrmDrawCell.h"
#include "client/report/workbook/view/Cell.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/database/SqlExec.h"

#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Template id seeded by init; the refusal message at 451 quotes it.
const QString kRptId = QStringLiteral("00010100");
QStringList g_messages;
// What the message hook answers; init resets it to true, and parametersAndThePanelQuestion sets it
// false to refuse a question.
bool g_answer = true;

// Records every message text and returns g_answer, so confirmations follow the test's choice.
bool answer(const QString& text, bool)
{
    g_messages << text;
    return g_answer;
}

// Text of the menu action the menu hook should pick; an empty or unmatched value picks nothing.
QString g_menuPick;
// Actions of the last menu shown, each as its text plus "+" when checked and "~" when disabled.
// For example, "显示报告期起止日期+" is the checked entry.
QStringList g_menuSeen;
// Installed as the grid's menu hook in place of showing the menu. It returns the action whose text
// equals g_menuPick (the last one if several match) or nullptr.
QAction* pickFromMenu(QMenu& menu)
{
    QAction* picked = nullptr;
    g_menuSeen.clear();
    for (QAction* a : menu.actions()) {
        g_menuSeen << a->text() + (a->isChecked() ? "+" : "") + (a->isEnabled() ? "" : "~");
        if (a->text() == g_menuPick)
            picked = a;
    }
    return picked;
}

// A drag entering, moving and dropping: the payload names the item or the measure.
void drop(QWidget* view, QPoint pos, const QString& mime, const QString& id)
{
    // The payload is the id's UTF-8 bytes under the given MIME type. Enter, move and drop are sent
    // synchronously in that order, as a view normally only accepts a drop it accepted on entering
    // and moving.
    QMimeData data;
    data.setData(mime, id.toUtf8());
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QDropEvent event(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

// Drops at the centre of the node's rectangle, in viewport coordinates.
void dropOnNode(QTreeWidget* tree, QTreeWidgetItem* node, const QString& mime, const QString& id)
{
    drop(tree->viewport(), tree->visualItemRect(node).center(), mime, id);
}

// A measure's id is kept in column 0 under Qt::UserRole; the name is matched exactly at any depth.
QString measureId(QTreeWidget* measures, const QString& name)
{
    return measures->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0)->data(0, Qt::UserRole).toString();
}

// First QAction among the window's descendants with exactly this text, or nullptr.
QAction* action(QWidget* window, const QString& text)
{
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Triggers the action with this text, failing if it is missing or disabled. A QVERIFY2 or QFAIL
// here returns only from this helper; the calling test keeps running but is already marked failed.
void trigger(QWidget* window, const QString& text)
{
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == text) {
            QVERIFY2(a->isEnabled(), qPrintable(text));
            a->trigger();
            return;
        }
    QFAIL(qPrintable(text));
}

} // namespace

class TstDrawCell : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void drawSaveAndFormulas();
    void addKeepsATypedFormula();
    void measuresGiveCellQueries();
    void draggingItemsAndMeasures();
    void rosterHasColumnItemsOnly();
    void parametersAndThePanelQuestion();
    void pickingCellsPeriodMenuAndExport();

private:
    std::unique_ptr<TTestDatabase> m_database;
};

// Seeds a template row of type '0001' with no attribute row. It installs both hooks and resets the
// recorded messages and the answer.
void TstDrawCell::init()
{
    m_database = std::make_unique<TTestDatabase>();
    ExecSql(m_database->db(), "INSERT INTO RPTTEMPLATE (RPTID, VERSION, NAME, TYPE) VALUES (?, '1', '表', '0001')",
            {kRptId});
    SetMessageBoxHook(&answer);
    TCell::SetMenuHook(&pickFromMenu);
    g_messages.clear();
    g_answer = true;
}

// Both hooks are removed so a later test starts without them.
void TstDrawCell::cleanup()
{
    SetMessageBoxHook(nullptr);
    TCell::SetMenuHook(nullptr);
    m_database.reset();
}

void TstDrawCell::drawSaveAndFormulas()
{
    QSqlDatabase db = m_database->db();
    TFDrawCell window(db, kRptId);
    window.show();
    auto* tree = window.findChild<QTreeWidget*>("tvItems");
    QVERIFY(tree);
    // Two items under the row node and three under the column node. New captions are numbered
    // across the whole design (新项目1…新项目5), so the third column item is 新项目5.
    for (int i = 0; i < 2; ++i) {
        tree->setCurrentItem(tree->topLevelItem(0));
        trigger(&window, "增加项目");
    }
    for (int i = 0; i < 3; ++i) {
        tree->setCurrentItem(tree->topLevelItem(1));
        trigger(&window, "增加项目");
    }
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QCOMPARE(tree->topLevelItem(1)->child(2)->text(0), QStringLiteral("新项目5")); // captions stay unique
    QCOMPARE(window.windowTitle(), QStringLiteral("子表编辑*"));

    // The first rename is accepted. The second, to a sibling's caption, is refused with a message
    // and reverted to 新项目2.
    tree->topLevelItem(0)->child(0)->setText(0, "男");
    tree->topLevelItem(0)->child(1)->setText(0, "男");
    QCOMPARE(g_messages.value(0), QStringLiteral("项目名称: [ 男 ] 已经在同级中存在！不能重名!"));
    QCOMPARE(tree->topLevelItem(0)->child(1)->text(0), QStringLiteral("新项目2"));

    // Saving clears the asterisk and writes 5 items. The block ends at row 2, column 3, so its
    // last cell is tagged "@2.3".
    trigger(&window, "保存模板");
    QCOMPARE(window.windowTitle(), QStringLiteral("子表编辑"));
    QCOMPARE(QueryValue(db, "SELECT COUNT(*) FROM RPTTEMPLATE_DEFINES WHERE RPTID = ?", {kRptId}).toInt(), 5);
    QCOMPARE(
        QueryValue(db, "SELECT NEWNAME FROM RPTTEMPLATE_DEFINES WHERE CONDITIONTYPE = '1' AND SEQNUM = 1").toString(),
        QStringLiteral("男"));
    QCOMPARE(QueryValue(db, "SELECT RPTBOTTOM || ',' || RPTRIGHT FROM RPTBLOCK WHERE RPTID = ?", {kRptId}).toString(),
             QStringLiteral("2,3"));
    const TRptBlock block = window.Design().blocks.value(0);
    auto* grid = window.findChild<TCell*>("grid");
    QCOMPARE(grid->Workbook().CellTag(block.endColumn, block.endRow, 0), QStringLiteral("@2.3"));
    // The workbook also has a second sheet, labelled 指标解释.
    QCOMPARE(grid->Workbook().SheetLabel(1), QStringLiteral("指标解释"));

    trigger(&window, "添加公式");
    auto* formulas = window.findChild<TFCheckFomula*>();
    QVERIFY(formulas && formulas->isVisible());
    auto* list = formulas->findChild<QListWidget*>("lstRules");
    auto* type = formulas->findChild<QComboBox*>("cmbType");
    auto* text = formulas->findChild<QLineEdit*>("edtFormula");
    // Starts a new rule, sets its type and text, and clears the messages before saving. The
    // returned first message is therefore the save's own, and empty when the rule is accepted.
    auto enter = [&](int kind, const QString& formula) {
        formulas->findChild<QPushButton*>("btnAdd")->click();
        type->setCurrentIndex(kind);
        text->setText(formula);
        g_messages.clear();
        formulas->findChild<QPushButton*>("btnSave")->click();
        return g_messages.value(0);
    };
    // Type 0 rules expand into one formula per cell, e.g. R2=R1 over three columns gives
    // R2C1=R1C1, R2C2=R1C2, R2C3=R1C3. "C1+..+C2" is a range, and R1(C1+C2) becomes (R1C1+R1C2).
    QCOMPARE(enter(0, "R2=R1"), QString());
    QCOMPARE(enter(0, "C3=C1+C2"), QString());
    QCOMPARE(enter(1, "C3>=C1+..+C2"), QString());
    QCOMPARE(enter(1, "R2C3<=R1(C1+C2)"), QString());
    QCOMPARE(list->count(), 4);
    // Refusals: R2 on both sides is a cycle; a comparison inside a type 0 rule is refused; R3 does
    // not exist with only two rows.
    QCOMPARE(enter(0, "R2=R1+R2"), QStringLiteral("行公式存在循环引用错误"));
    QCOMPARE(enter(0, "R1C1>=R2C1"), QStringLiteral("公式中只允许存在'RC=()'及数字"));
    QCOMPARE(enter(0, "R3=R1"), QStringLiteral("编号为00010100的报表3行列不存在"));
    QCOMPARE(text->text(), QStringLiteral("R3=R1")); // the refused text stays
    // Only the four accepted rules reach RPTCHECKRULE.
    QCOMPARE(QueryValue(db, "SELECT COUNT(*) FROM RPTCHECKRULE WHERE RPTID = ?", {kRptId}).toInt(), 4);
    // Cast to int so that, say, id 10 sorts after 2. The string is every expanded formula, rule by
    // rule, in the order entered.
    QCOMPARE(QueryValue(db,
                        "SELECT string_agg(EXPRESSION, ' ' ORDER BY CAST(CHECKID AS int), CAST(FORMULAID AS int)) "
                        "FROM RPTFORMULA WHERE RPTID = ?",
                        {kRptId})
                 .toString(),
             QStringLiteral("R2C1=R1C1 R2C2=R1C2 R2C3=R1C3 R1C3=R1C1+R1C2 R2C3=R2C1+R2C2 R1C3>=R1C1+R1C2 "
                            "R2C3>=R2C1+R2C2 R2C3<=(R1C1+R1C2)"));
}

// A formula typed before 添加 is kept as the new rule and saved by 保存; the
// text of a saved rule merely shown is cleared by 添加.
void TstDrawCell::addKeepsATypedFormula()
{
    QSqlDatabase db = m_database->db();
    TFDrawCell window(db, kRptId);
    window.show();
    auto* tree = window.findChild<QTreeWidget*>("tvItems");
    // Two row items and two column items, so R2 and C2 exist for the rules below.
    for (const int top : {0, 0, 1, 1}) {
        tree->setCurrentItem(tree->topLevelItem(top));
        trigger(&window, "增加项目");
    }
    trigger(&window, "添加公式");
    // The same window the action opened, reached through the editor rather than by a child search.
    auto* formulas = window.FormulaWindow();
    QVERIFY(formulas && formulas->isVisible());
    auto* list = formulas->findChild<QListWidget*>("lstRules");
    auto* text = formulas->findChild<QLineEdit*>("edtFormula");
    auto* add = formulas->findChild<QPushButton*>("btnAdd");
    auto* save = formulas->findChild<QPushButton*>("btnSave");
    QCOMPARE(list->count(), 0);

    // Typed first, then 添加, then 保存.
    QTest::keyClicks(text, "R2=R1");
    QTest::mouseClick(add, Qt::LeftButton);
    // The typed text became the new rule instead of being cleared.
    QCOMPARE(text->text(), QStringLiteral("R2=R1"));
    QCOMPARE(list->count(), 1);
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(g_messages, QStringList());
    QCOMPARE(QueryColumn(db, "SELECT CHECKRULE FROM RPTCHECKRULE WHERE RPTID = ?", {kRptId}),
             QStringList{QStringLiteral("R2=R1")});

    // The saved rule shown: 添加 starts an empty one.
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(text->text(), QStringLiteral("R2=R1"));
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(text->text(), QString());
    QCOMPARE(list->count(), 2);
    // Typed into the new one, 添加 again keeps it in that one rather than
    // adding a second empty row.
    QTest::keyClicks(text, "C2=C1");
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(text->text(), QStringLiteral("C2=C1"));
    QCOMPARE(list->count(), 2);
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(g_messages, QStringList());
    QCOMPARE(QueryColumn(db, "SELECT CHECKRULE FROM RPTCHECKRULE WHERE RPTID = ? ORDER BY CHECKRULE", {kRptId}),
             (QStringList{QStringLiteral("C2=C1"), QStringLiteral("R2=R1")}));

    // A saved rule chosen and its text changed by hand: 添加 takes the
    // changed text as a new rule and leaves the saved one as it was.
    list->setCurrentRow(0);
    // Kept only to confirm afterwards that row 0 really showed a saved rule.
    const QString shown = text->text();
    text->selectAll();
    QTest::keyClicks(text, "R2=R1+R1");
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(text->text(), QStringLiteral("R2=R1+R1"));
    QCOMPARE(list->count(), 3);
    // The changed text became a third rule, selected at index 2.
    QCOMPARE(list->currentRow(), 2);
    QVERIFY(!shown.isEmpty());
}

// Measures added under the item trees become computed items: one stored query
// per cell; a measure twice under one item is refused.
void TstDrawCell::measuresGiveCellQueries()
{
    QSqlDatabase db = m_database->db();
    TFDrawCell window(db, kRptId);
    window.show();
    auto* tree = window.findChild<QTreeWidget*>("tvItems");
    auto* measures = window.findChild<QTreeWidget*>("tvMeasures");
    // The QCOMPARE inside the lambda returns only from the lambda, so a missing or ambiguous name
    // still lets the test continue.
    auto add = [&](int top, const QString& name) {
        tree->setCurrentItem(tree->topLevelItem(top));
        const auto found = measures->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        measures->setCurrentItem(found.first());
        trigger(&window, "加入所选指标");
    };
    add(0, "男性");
    add(0, "女性");
    // The second 女性 under the same node is refused, leaving two row items.
    add(0, "女性");
    QCOMPARE(g_messages.value(0), QStringLiteral("项目名称: [ 女性 ] 在目标项目下已存在！不能重名!"));
    add(1, "正式党员");
    add(1, "预备党员");
    add(1, "少数民族");
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QCOMPARE(tree->topLevelItem(1)->childCount(), 3);
    // A table condition restricts every cell; a measure set is no condition.
    measures->setCurrentItem(measures->findItems("人员基本情况", Qt::MatchExactly | Qt::MatchRecursive).first());
    trigger(&window, "所选指标作为表条件");
    measures->setCurrentItem(measures->findItems("正式党员", Qt::MatchExactly | Qt::MatchRecursive).first());
    trigger(&window, "所选指标作为表条件");
    auto* conditions = window.findChild<QListWidget*>("lstConditions");
    QCOMPARE(conditions->count(), 1);
    trigger(&window, "保存模板");
    // 2 rows by 3 columns give 6 queries, numbered row by row. SQLID 6 is row 2 (女性) by column 3
    // (少数民族): condition 正式党员, then the 女性 segment, then the 少数民族 segment.
    QCOMPARE(QueryValue(db, "SELECT COUNT(*) FROM RPTSQL WHERE RPTID = ?", {kRptId}).toInt(), 6);
    QCOMPARE(QueryValue(db, "SELECT SQL FROM RPTSQL WHERE RPTID = ? AND SQLID = '6'", {kRptId}).toString(),
             QStringLiteral(
                 "SELECT  COUNT(DISTINCT A01.A0000)  FROM D01,A01,C03 WHERE  ((   "
                 "uf_isinunitrange(D01.D0107) = '1')  AND 1 = 1)  AND (A01.A0159 = '5') AND (A01.A0104 = '2') AND "
                 "(A01.A0117 <> '01') AND A01.A0000 = C03.A0000 AND C03.C0301 = D01.D0107"));
}

// Items dragged inside the tree become the first child of their target, never
// of their own descendants; measures dropped on an item become items, on the
// table-condition list conditions (third level or deeper only).
void TstDrawCell::draggingItemsAndMeasures()
{
    TFDrawCell window(m_database->db(), kRptId);
    // A fixed size and a real exposure give item rectangles that drops can aim at.
    window.resize(1200, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* tree = window.findChild<QTreeWidget*>("tvItems");
    auto* measures = window.findChild<QTreeWidget*>("tvMeasures");
    for (int i = 0; i < 2; ++i) {
        tree->setCurrentItem(tree->topLevelItem(0));
        trigger(&window, "增加项目");
    }
    const QString first = window.Design().rowItems[0].conId;
    const QString second = window.Design().rowItems[1].conId;
    QTreeWidgetItem* rows = tree->topLevelItem(0);
    // The second row item dropped on the first becomes its first child, leaving one top-level row
    // item.
    dropOnNode(tree, rows->child(0), TDrawItemTree::MimeType, second);
    QCOMPARE(window.Design().rowItems.size(), 1);
    QCOMPARE(window.Design().rowItems[0].children.value(0).conId, second);
    // Under its own descendant: nothing moves.
    dropOnNode(tree, tree->topLevelItem(0)->child(0)->child(0), TDrawItemTree::MimeType, first);
    QCOMPARE(window.Design().rowItems[0].conId, first);
    QCOMPARE(window.Design().rowItems[0].children.size(), 1);
    // Onto no node: the end of the row items.
    drop(tree->viewport(), QPoint(5, tree->viewport()->height() - 3), TDrawItemTree::MimeType, second);
    QCOMPARE(window.Design().rowItems.size(), 2);
    QCOMPARE(window.Design().rowItems[1].conId, second);

    // The same measure dropped twice is added once, and the second drop shows the duplicate-name
    // message.
    dropOnNode(tree, tree->topLevelItem(1), TMeasureTree::MimeType, measureId(measures, "男性"));
    dropOnNode(tree, tree->topLevelItem(1), TMeasureTree::MimeType, measureId(measures, "男性"));
    QCOMPARE(window.Design().columnItems.size(), 1);
    QCOMPARE(window.Design().columnItems[0].sqlSeg, QStringLiteral("A01.A0104 = '1'"));
    QCOMPARE(g_messages.value(0), QStringLiteral("项目名称: [ 男性 ] 在目标项目下已存在！不能重名!"));
    // The measure tree's top node is no measure.
    dropOnNode(tree, tree->topLevelItem(1), TMeasureTree::MimeType, measureId(measures, "统计指标"));
    QCOMPARE(window.Design().columnItems.size(), 1);

    auto* conditions = window.findChild<QListWidget*>("lstConditions");
    // The set is refused on the condition list and the measure under it is accepted.
    drop(conditions->viewport(), QPoint(5, 5), TMeasureTree::MimeType, measureId(measures, "人员基本情况"));
    drop(conditions->viewport(), QPoint(5, 5), TMeasureTree::MimeType, measureId(measures, "正式党员"));
    QCOMPARE(conditions->count(), 1);
    QCOMPARE(window.Design().conditions.value(0).caption, QStringLiteral("正式党员"));
    QCOMPARE(window.windowTitle(), QStringLiteral("子表编辑*"));
}

// A roster: column items typed by hand, added after the selected sibling,
// nothing under "主栏", no measures, formulas or stored queries.
void TstDrawCell::rosterHasColumnItemsOnly()
{
    // A second template whose editor reports that it is not statistical.
    const QString roster = QStringLiteral("00010101");
    QSqlDatabase db = m_database->db();
    ExecSql(db, "INSERT INTO RPTTEMPLATE (RPTID, VERSION, NAME, TYPE) VALUES (?, '1', '名册', '0001')", {roster});
    TFDrawCell window(db, roster);
    window.show();
    QVERIFY(!window.IsStatistical());
    for (QAction* menu : window.menuBar()->actions())
        if (menu->text() == "定义指标" || menu->text() == "定义公式")
            QVERIFY(!menu->isEnabled());
    auto* tree = window.findChild<QTreeWidget*>("tvItems");
    tree->setCurrentItem(tree->topLevelItem(0));
    QVERIFY(!action(&window, "增加项目")->isEnabled());
    tree->setCurrentItem(tree->topLevelItem(1));
    // 新项目1 is added under the column node, then 新项目2 after it because it was selected, then 新项目3
    // after child 0. That gives the order 1, 3, 2.
    trigger(&window, "增加项目");
    trigger(&window, "增加项目"); // the new item is selected: a sibling after it
    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    trigger(&window, "增加项目");
    QStringList captions;
    for (const TDrawItem& i : window.Design().columnItems)
        captions << i.caption;
    QCOMPARE(captions, QStringList({"新项目1", "新项目3", "新项目2"}));
    QCOMPARE(window.Design().columnItems[0].children.size(), 0);
    // A dragged item goes before its target; right behind it, they change places.
    dropOnNode(tree, tree->topLevelItem(1)->child(0), TDrawItemTree::MimeType, window.Design().columnItems[2].conId);
    captions.clear();
    for (const TDrawItem& i : window.Design().columnItems)
        captions << i.caption;
    QCOMPARE(captions, QStringList({"新项目2", "新项目1", "新项目3"}));
    dropOnNode(tree, tree->topLevelItem(1)->child(0), TDrawItemTree::MimeType, window.Design().columnItems[1].conId);
    QCOMPARE(window.Design().columnItems[0].caption, QStringLiteral("新项目1"));
    QCOMPARE(window.Design().columnItems[1].caption, QStringLiteral("新项目2"));

    // No stored queries for this template; the saved block records RPTBOTTOM 252 and RPTRIGHT 3.
    trigger(&window, "保存模板");
    QCOMPARE(QueryValue(db, "SELECT COUNT(*) FROM RPTSQL WHERE RPTID = ?", {roster}).toInt(), 0);
    QCOMPARE(QueryValue(db, "SELECT RPTBOTTOM || ',' || RPTRIGHT FROM RPTBLOCK WHERE RPTID = ?", {roster}).toString(),
             QStringLiteral("252,3"));
}

// The parameter dialog redraws with its values; opening a panel again asks
// first when formulas exist, and "no" keeps it closed.
void TstDrawCell::parametersAndThePanelQuestion()
{
    QSqlDatabase db = m_database->db();
    // A stored title size the dialog list does not hold, used to check what the dialog shows.
    ExecSql(db, "INSERT INTO RPTTEMPLATE_ATTRIBUTE (RPTID, VERSION, TITLESIZE) VALUES (?, '1', 13)", {kRptId});
    TFDrawCell window(db, kRptId);
    window.show();
    auto* tree = window.findChild<QTreeWidget*>("tvItems");
    for (int top = 0; top < 2; ++top) {
        tree->setCurrentItem(tree->topLevelItem(top));
        trigger(&window, "增加项目");
    }
    QString shownTitleSize;
    bool rowWidthFollowsAutoFit = false;
    // Registered before the action that opens the dialog. It reads the shown title size, checks
    // that turning on auto-fit disables the row width, sets width and direction, and confirms.
    OnModal<TFDrawCellDefine>([&](TFDrawCellDefine* dialog) {
        shownTitleSize = dialog->findChild<QComboBox*>("cmbTitleSize")->currentText();
        dialog->findChild<QCheckBox*>("chkAutoFit")->setChecked(true);
        rowWidthFollowsAutoFit = !dialog->findChild<QLineEdit*>("edtRowWidth")->isEnabled();
        dialog->findChild<QLineEdit*>("edtSortWidth")->setText("99");
        // Direction index 1 is what comes back as params.printAcross 1.
        dialog->findChild<QComboBox*>("cmbDirection")->setCurrentIndex(1);
        dialog->findChild<QPushButton*>("btnOk")->click();
    });
    trigger(&window, "设置表格生成参数");
    QCOMPARE(shownTitleSize, QStringLiteral("16")); // a size not in the list shows as the tenth entry
    QVERIFY(rowWidthFollowsAutoFit);
    QCOMPARE(window.Design().params.sortWidth, 99);
    QVERIFY(window.Design().params.autoFit);
    QCOMPARE(window.Design().params.printAcross, 1);
    auto* grid = window.findChild<TCell*>("grid");
    QCOMPARE(grid->Workbook().Sheet(0).columnWidth(2), 99); // the sequence column, drawn again
    // Cancel drops the typed 50, so sortWidth stays 99.
    OnModal<TFDrawCellDefine>([](TFDrawCellDefine* dialog) {
        dialog->findChild<QLineEdit*>("edtSortWidth")->setText("50");
        dialog->findChild<QPushButton*>("btnCancel")->click();
    });
    trigger(&window, "设置表格生成参数");
    QCOMPARE(window.Design().params.sortWidth, 99);

    auto* measures = window.findChild<QTreeWidget*>("tvMeasures");
    // Without formulas the panel toggles closed with no question.
    trigger(&window, "调用固定指标"); // closing asks nothing
    QVERIFY(!measures->isVisible());
    QVERIFY(g_messages.isEmpty());
    // A rule stored directly, so reopening a panel must ask first.
    ExecSql(db,
            "INSERT INTO RPTCHECKRULE (RPTID, VERSION, CHECKID, CHECKRULE, CHECKTYPE) VALUES (?, '1', 1, 'R1=R1', 1)",
            {kRptId});
    // The answer is no, so the panel stays closed. After it is set back to yes, the same action
    // opens it.
    g_answer = false;
    trigger(&window, "调用固定指标");
    QCOMPARE(g_messages.value(0),
             QStringLiteral("此表已经定义了一些计算公式及校核公式,如果重新编辑表结构,可能会造成已设置公式"
                            "不再正确(需要重新设置), 是否要编辑？"));
    QVERIFY(!measures->isVisible());
    g_answer = true;
    trigger(&window, "调用固定指标");
    QVERIFY(measures->isVisible());
}

// Clicking computed cells while the formula window is open puts their
// references into the formula; the period cell's menu sets the period shown;
// the table exports as xlsx and HTML.
void TstDrawCell::pickingCellsPeriodMenuAndExport()
{
    QSqlDatabase db = m_database->db();
    TFDrawCell window(db, kRptId);
    window.resize(1400, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* tree = window.findChild<QTreeWidget*>("tvItems");
    for (int top = 0; top < 2; ++top)
        for (int i = 0; i < 2; ++i) {
            tree->setCurrentItem(tree->topLevelItem(top));
            trigger(&window, "增加项目");
        }
    auto* grid = window.findChild<TCell*>("grid");
    // The panels are hidden so the grid gets the room and the block's cells are on screen to
    // click.
    for (QTreeWidget* panel : window.findChildren<QTreeWidget*>())
        panel->hide(); // room for the grid
    window.findChild<QListWidget*>("lstConditions")->hide();
    QTest::qWait(10); // the grid takes the room
    // An empty rectangle would mean the last cell is off screen and the clicks below would miss.
    QVERIFY(
        !grid->CellRect(window.Design().blocks.value(0).endColumn, window.Design().blocks.value(0).endRow).isEmpty());
    trigger(&window, "添加公式");
    TFCheckFomula* formulas = window.FormulaWindow();
    QVERIFY(formulas);
    const TRptBlock block = window.Design().blocks.value(0);
    // While the formula window is open, clicking the first computed cell inserts "R1C1" and leaves
    // it selected.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(block.startColumn, block.startRow).center());
    auto* text = formulas->findChild<QLineEdit*>("edtFormula");
    QCOMPARE(text->text(), QStringLiteral("R1C1"));
    QCOMPARE(text->selectedText(), QStringLiteral("R1C1"));
    // In row mode, a shift-click on the last cell gives the row range R1+R2, which replaces the
    // selected R1C1.
    formulas->findChild<QComboBox*>("cmbPickMode")->setCurrentIndex(RptFormulas::PickRows);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      grid->CellRect(block.endColumn, block.endRow).center());
    QCOMPARE(text->text(), QStringLiteral("R1+R2")); // the selected part replaced
    // Keys typed on the grid go into the formula at the cursor, so "=0" is added at the end.
    text->setCursorPosition(int(text->text().size()));
    QTest::keyClick(grid, Qt::Key_Equal, {}, 0);
    QTest::keyClick(grid, Qt::Key_0, {}, 0);
    QCOMPARE(text->text(), QStringLiteral("R1+R2=0"));
    formulas->close();

    const int periodColumn = window.Design().periodColumn;
    // The period cell starts in mode 2, the checked third entry seen in its menu.
    QCOMPARE(window.Design().periodMode, 2);
    g_menuPick = QStringLiteral("显示报告期截至日期");
    // The context menu of the period cell in row 2 goes to the hook, which picks the closing-date
    // entry. That sets mode 1 and rewrites the cell.
    const QPoint at = grid->CellRect(periodColumn, 2).center();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &menu);
    QCOMPARE(g_menuSeen, QStringList({"无报告期显示", "显示报告期截至日期", "显示报告期起止日期+"}));
    QCOMPARE(window.Design().periodMode, 1);
    QCOMPARE(grid->Workbook().CellText(periodColumn, 2, 0), QStringLiteral("报告期--截止日期"));
    // After saving, variable '2' names RptDurationEnd for the chosen period.
    trigger(&window, "保存模板");
    QCOMPARE(QueryValue(db, "SELECT TNAME FROM RPTVARIABLE WHERE RPTID = ? AND ID = '2'", {kRptId}).toString(),
             QStringLiteral("RptDurationEnd"));

    QTemporaryDir dir;
    g_messages.clear();
    // Each export reports success through the hook, xlsx first, then HTML. The HTML must carry the
    // period cell's text.
    QVERIFY(window.ExportTo(dir.filePath("table.xlsx")));
    QVERIFY(window.ExportTo(dir.filePath("table.html")));
    QCOMPARE(g_messages, QStringList({"导出EXCEL文件成功！", "导出Html文件成功！"}));
    QFile html(dir.filePath("table.html"));
    QVERIFY(html.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(html.readAll()).contains(QStringLiteral("报告期--截止日期")));
}

QTEST_MAIN(TstDrawCell)
#include "tst_draw_cell.moc"

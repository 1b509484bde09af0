// The analysis-template editor offscreen, worked through its menus and
// buttons as a designer works: a template with an item tree, a formula of
// three cells with a division (one picked on the sub-table itself), the
// refusals, and deleting the template with everything it holds.

#include "client/report/fetch/FetchStore.h"
#include "client/report/fetch/ui/FFetch.h"
#include "client/report/workbook/Workbook.h"
#include "client/report/workbook/view/Cell.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/database/SqlExec.h"

#include "tests/support/ModalWindows.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Every message shown is recorded here, and questions take their answers in order from g_answers.
QStringList g_messages;
QList<bool> g_answers;
bool answer(const QString& text, bool isQuestion)
{
    g_messages << text;
    // A plain message always returns true; a question returns true when no answer is queued, or
    // else the next queued answer.
    return !isQuestion || g_answers.isEmpty() || g_answers.takeFirst();
}

void typeName(const QString& text)
{
    // The handler answers the next input dialog, so each test calls this before the action that
    // asks for a name.
    OnModal<QInputDialog>([text](QInputDialog* d) {
        d->setTextValue(text);
        d->done(QDialog::Accepted);
    });
}

void click(QWidget* w, const char* name)
{
    auto* b = w->findChild<QPushButton*>(QString::fromLatin1(name));
    // A missing or disabled button fails with its name as the message; the failure only returns
    // from this helper.
    QVERIFY2(b && b->isEnabled(), name);
    b->click();
}

QTreeWidgetItem* itemNamed(QTreeWidget* tree, const QString& text)
{
    // The search goes through all levels and only the first match is returned.
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// A drag of the item entering the tree, moving over the node and dropped on it.
void dragOnto(QTreeWidget* tree, QTreeWidgetItem* node, const QString& mime, const QString& conId)
{
    // The events go to the viewport at the centre of the node's rectangle, the point where the
    // tree sees the drop land.
    const QPoint pos = tree->visualItemRect(node).center();
    // data lives on the stack and outlives all three events, which only point to it.
    QMimeData data;
    data.setData(mime, conId.toUtf8());
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
    QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &drop);
}

int count(const QSqlDatabase& db, const QString& table)
{
    return QueryValue(db, "SELECT COUNT(*) FROM " + table).toInt();
}

} // namespace

class TestFetchWindows : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        g_messages.clear();
        g_answers.clear();
        // The hook is set before each test so message boxes are answered by answer() and never
        // wait for a user.
        SetMessageBoxHook(answer);
    }
    void designATemplate();
    void pickerAcceptsOnlyDataCells();
    void drawnTableEditsAndExports();
    void draggingItems();
    void newTemplateNameIsTypedInPlace();
};

void TestFetchWindows::designATemplate()
{
    TTestDatabase db;
    ExecSql(db.db(), "INSERT INTO RPTTEMPLATE (RPTID, NAME, TYPE) VALUES ('31000100', '党员统计', '3100')");
    ExecSql(db.db(),
            "INSERT INTO RPTBLOCK (RPTID, BLOCKID, STARTROW, ENDROW, STARTCOLUMN, ENDCOLUMN, RPTTOP, "
            "RPTBOTTOM, RPTLEFT, RPTRIGHT) VALUES ('31000100', '1', 4, 5, 3, 4, 1, 2, 1, 2)");
    ExecSql(db.db(),
            "INSERT INTO T_RPT_DURATION (ORGID, DURNAME, BEGINTIME, ENDTIME) VALUES "
            "('001', '上半年', '20240101', '20240630')");
    TFFetch window(db.db(), "001");
    window.show();

    window.MenuAction("增加项目")->trigger();
    // Adding an item before any template exists is refused.
    QCOMPARE(g_messages.last(), QStringLiteral("请先增加模板！再增加其项目！"));
    window.MenuAction("增加模板")->trigger();
    QCOMPARE(window.lstTemplates()->currentItem()->text(), QStringLiteral("新表1"));
    typeName("党员数");
    window.MenuAction("修改模板名")->trigger();
    QCOMPARE(window.lstTemplates()->currentItem()->text(), QStringLiteral("党员数"));

    // The top node is the template: it cannot be renamed.
    window.MenuAction("修改项目名")->trigger();
    QCOMPARE(g_messages.last(), QStringLiteral("该节点为根节点不能修改及删除！"));
    typeName("合计");
    window.MenuAction("增加项目")->trigger();
    // The new item becomes current, so the next item is added below it.
    QTreeWidgetItem* total = itemNamed(window.tvItems(), "合计");
    QVERIFY(total);
    QCOMPARE(window.tvItems()->currentItem(), total);
    typeName("女");
    window.MenuAction("增加项目")->trigger(); // below 合计
    QVERIFY(itemNamed(window.tvItems(), "女"));
    QCOMPARE(itemNamed(window.tvItems(), "女")->parent(), itemNamed(window.tvItems(), "合计"));
    window.MenuAction("显示为通栏")->trigger();
    // 女 has no children, so showing it as spanning is refused.
    QCOMPARE(g_messages.last(), QStringLiteral("项目[女]没有子项目，所以此操作无效！"));
    window.MenuAction("上移项目")->trigger();
    QCOMPARE(g_messages.last(), QStringLiteral("已是同级中的第一条，不能再上移！"));
    window.tvItems()->setCurrentItem(itemNamed(window.tvItems(), "合计"));
    window.MenuAction("显示为通栏")->trigger();
    // A spanning item is shown with （通栏） after its caption.
    QVERIFY(itemNamed(window.tvItems(), "合计（通栏）"));

    // A formula of three cells, the second divided by the third.
    window.tvItems()->setCurrentItem(itemNamed(window.tvItems(), "女"));
    // This handler drives the formula window that 添加公式 opens below.
    OnModal<TFFetchCond>([](TFFetchCond* w) {
        click(w, "btnPick");
        QCOMPARE(g_messages.last(), QStringLiteral("请您先选择报表!再来选择单元格！"));
        w->cbReport()->setCurrentIndex(w->cbReport()->findText("党员统计"));
        // Block 1 covers logical rows 1 to 2 and columns 1 to 2.
        QCOMPARE(w->cbCell()->count(), 4); // A1 B1 A2 B2
        w->cbCell()->setCurrentText("B1");
        click(w, "btnAdd");
        // The period is changed after B1 was added, so B1 keeps the current period while the later
        // elements take 上半年.
        w->cbPeriod()->setCurrentText("上半年");
        OnModal<TFCellShowToSelect>([](TFCellShowToSelect* picker) {
            // The block maps sheet column 3 and row 4 to logical A1, so column 4, row 5 is B2.
            picker->Grid()->SetCurrentCell(4, 5); // logical B2
            click(picker, "btnOk");
        });
        click(w, "btnPick");
        QCOMPARE(w->cbCell()->currentText(), QStringLiteral("B2"));
        click(w, "btnAdd");
        w->cbCell()->setCurrentText("A1");
        click(w, "btnAdd");
        w->lvElements()->setCurrentItem(w->lvElements()->topLevelItem(1));
        // With B2, the second element, dividing, the formula becomes (B1+B2)/(A1).
        click(w, "btnDivide");
        click(w, "btnTidy");
        QCOMPARE(w->lblFormula()->text(),
                 QStringLiteral("(当前报告期（默认）.党员统计.B1.＋上半年.党员统计.B2.)／"
                                "(上半年.党员统计.A1.)"));
        click(w, "btnSave");
    });
    window.MenuAction("添加公式")->trigger();
    QCOMPARE(g_messages.last(), QStringLiteral("保存成功！"));
    QSqlQuery q = ExecSql(db.db(),
                          "SELECT ROWCOL, ROW, COL, RELATE, ISDIV, CUSTOMTIME, TIMEEND FROM "
                          "RPTALLFETCHCONDELE ORDER BY SORTID");
    QStringList rows;
    while (q.next())
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                            q.value(4).toString(), q.value(5).toString(), q.value(6).toString()}
                    .join(",");
    // B1 is row 1, column 2 with "＋"; B2 keeps "／" and the custom period end; A1, last and the
    // divisor, has no operator and ISDIV 1.
    QCOMPARE(rows, (QStringList{"B1,1,2,＋,0,0,", "B2,2,2,／,0,1,20240630", "A1,1,1,,1,1,20240630"}));

    // Closing with changes asks to save first.
    g_answers << false;
    OnModal<TFFetchCond>([](TFFetchCond* w) {
        click(w, "btnClear");
        click(w, "btnCancel");
    });
    window.MenuAction("编辑公式")->trigger();
    QCOMPARE(g_messages.last(), QStringLiteral("还有操作未保存，退出前是否保存?"));
    // The three saved elements are still there, so the clear was not written.
    QCOMPARE(count(db.db(), "RPTALLFETCHCONDELE"), 3);

    // Deleting the template takes its items and elements.
    g_answers << true;
    window.MenuAction("删除模板")->trigger();
    QCOMPARE(window.lstTemplates()->count(), 0);
    QCOMPARE(window.tvItems()->topLevelItemCount(), 0);
    QCOMPARE(count(db.db(), "RPTALLFETCH"), 0);
    QCOMPARE(count(db.db(), "RPTALLFETCHCOND"), 0);
    QCOMPARE(count(db.db(), "RPTALLFETCHCONDELE"), 0);
}

void TestFetchWindows::pickerAcceptsOnlyDataCells()
{
    TTestDatabase db;
    ExecSql(db.db(), "INSERT INTO RPTTEMPLATE (RPTID, NAME, TYPE) VALUES ('31000100', '党员统计', '3100')");
    ExecSql(db.db(),
            "INSERT INTO RPTBLOCK (RPTID, BLOCKID, STARTROW, ENDROW, STARTCOLUMN, ENDCOLUMN, RPTTOP, "
            "RPTBOTTOM, RPTLEFT, RPTRIGHT) VALUES ('31000100', '1', 4, 4, 3, 3, 7, 7, 27, 27)");
    TFCellShowToSelect picker(db.db(), "31000100");
    // Cell A1 of the sheet lies outside the data block, so the pick is refused and no address is
    // set.
    picker.Grid()->SetCurrentCell(1, 1);
    click(&picker, "btnOk");
    QCOMPARE(g_messages.last(), QStringLiteral("所选择的单元格不在数据区，请重新选择"));
    QVERIFY(picker.Address().isEmpty());
    picker.Grid()->SetCurrentCell(3, 4);
    click(&picker, "btnOk");
    QCOMPARE(picker.Address(), QStringLiteral("AA7"));

    TFCellShowToSelect missing(db.db(), "39990100");
    // For an unknown report the OK button is disabled and a label says it was not found.
    QCOMPARE(missing.findChild<QPushButton*>("btnOk")->isEnabled(), false);
    QVERIFY(missing.findChild<QLabel*>()->text() == QStringLiteral("未找到报表!"));
}

void TestFetchWindows::drawnTableEditsAndExports()
{
    TTestDatabase db;
    TFFetch window(db.db(), "001");
    window.show();
    window.MenuAction("增加模板")->trigger();
    typeName("合计");
    window.MenuAction("增加项目")->trigger();
    // Selecting the top node makes 党员 a first-level item rather than a child of 合计.
    window.tvItems()->setCurrentItem(window.tvItems()->topLevelItem(0));
    typeName("党员");
    window.MenuAction("增加项目")->trigger();

    // The table follows the tree: the template name on top, a column per item.
    TCell* grid = window.Grid();
    const TWorkbook& book = grid->Workbook();
    QCOMPARE(book.CellText(1, 1, 0), QStringLiteral("新表1"));
    QCOMPARE(book.CellText(2, 2, 0), QStringLiteral("合计"));
    QCOMPARE(book.CellText(4, 2, 0), QStringLiteral("党员"));
    QCOMPARE(book.CellText(1, 3, 0), QStringLiteral("单位名称"));
    // The items sit in header row 2, so row 3 holds the unit label and the letters: 合计 takes B and
    // C, and 党员 at D gets letter B.
    QCOMPARE(book.CellText(4, 3, 0), QStringLiteral("B"));

    // A double click on an item's header edits that item's formula.
    window.tvItems()->setCurrentItem(window.tvItems()->topLevelItem(0));
    bool opened = false;
    OnModal<TFFetchCond>([&opened](TFFetchCond* w) {
        opened = true;
        click(w, "btnCancel");
    });
    // The cell is made current first so the cell is in view and CellRect gives a point inside the
    // viewport.
    grid->SetCurrentCell(4, 2); // in view
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(4, 2).center());
    QVERIFY(opened);
    // The double click also makes 党员 the current item in the tree.
    QCOMPARE(window.tvItems()->currentItem()->text(0), QStringLiteral("党员"));

    // Outside the headers nothing opens.
    opened = false;
    // Row 4 holds the unit placeholder, not an item header.
    grid->SetCurrentCell(1, 4);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(1, 4).center());
    QVERIFY(!opened);

    QVERIFY(window.MenuAction("页面设置"));
    QVERIFY(window.MenuAction("打印预览"));
    QVERIFY(window.MenuAction("导出Excel"));
    QTemporaryDir dir;
    // Cleared so only the two export messages are compared.
    g_messages.clear();
    QVERIFY(window.ExportTo(dir.filePath("table.xlsx")));
    QVERIFY(window.ExportTo(dir.filePath("table.html")));
    QCOMPARE(g_messages, QStringList({"导出EXCEL文件成功！", "导出Html文件成功！"}));
    QVERIFY(QFileInfo(dir.filePath("table.xlsx")).size() > 0);
    QFile html(dir.filePath("table.html"));
    QVERIFY(html.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    QVERIFY(page.contains(QStringLiteral("党员")));
    QVERIFY(page.contains(QStringLiteral("【某某单位】")));
    // Exporting into a directory that does not exist fails and reports it.
    QVERIFY(!window.ExportTo(dir.filePath("missing/table.xlsx")));
    QCOMPARE(g_messages.last(), QStringLiteral("导出EXCEL文件失败！请重试！"));
}

void TestFetchWindows::draggingItems()
{
    TTestDatabase db;
    TFetchStore store(db.db());
    const TFetchTemplate t = store.AddTemplate();
    const TFetchItem total = store.AddItem(t.classId, {}, "合计");
    store.AddItem(t.classId, total.conId, "女");
    const TFetchItem women = store.AddItem(t.classId, {}, "女");
    const TFetchItem young = store.AddItem(t.classId, {}, "青年");
    TFFetch window(db.db(), "001");
    window.show();
    QTreeWidget* tree = window.tvItems();
    auto conIdOf = [tree](const QString& caption) {
        QTreeWidgetItem* node = itemNamed(tree, caption);
        return node ? node->data(0, Qt::UserRole).toString() : QString();
    };

    // Onto an item: it becomes the last child there, and the table follows.
    dragOnto(tree, itemNamed(tree, "合计"), TFetchItemTree::MimeType, young.conId);
    QCOMPARE(itemNamed(tree, "青年")->parent(), itemNamed(tree, "合计"));
    QCOMPARE(tree->currentItem(), itemNamed(tree, "青年"));
    // 青年 becomes the last child under 合计, after 女, and its header lands in column 5 of row 3.
    QCOMPARE(window.Grid()->Workbook().CellText(5, 3, 0), QStringLiteral("青年"));

    // A caption taken under the target is refused; nothing moves.
    g_messages.clear();
    dragOnto(tree, itemNamed(tree, "合计"), TFetchItemTree::MimeType, women.conId);
    QCOMPARE(g_messages, QStringList{"项目名称：[女]在目标项目下已经存在！不能重名！"});
    // Nothing moved: the top node still holds 合计 and the first-level 女.
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2); // 合计 and the first-level 女

    // Onto the top node: back to the first level.
    dragOnto(tree, tree->topLevelItem(0), TFetchItemTree::MimeType, conIdOf("青年"));
    QCOMPARE(itemNamed(tree, "青年")->parent(), tree->topLevelItem(0));

    // Another kind of drag is not taken.
    g_messages.clear();
    // A drag with another MIME type is ignored: nothing moves and no message is shown.
    dragOnto(tree, itemNamed(tree, "合计"), QStringLiteral("text/plain"), young.conId);
    QCOMPARE(itemNamed(tree, "青年")->parent(), tree->topLevelItem(0));
    QVERIFY(g_messages.isEmpty());
}

void TestFetchWindows::newTemplateNameIsTypedInPlace()
{
    TTestDatabase db;
    TFFetch window(db.db(), "001");
    window.show();
    auto typeInList = [&window](const QString& text) {
        QLineEdit* editor = nullptr;
        // The last visible editor in the list is used, since an earlier one may not be deleted
        // yet.
        for (QLineEdit* e : window.lstTemplates()->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e; // an earlier editor may wait to be deleted
        QVERIFY(editor);
        editor->selectAll();
        // insert types the Chinese name in one step.
        editor->insert(text); // keyClicks takes ASCII only
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::sendPostedEvents(); // the list commits the edit once the key is handled
    };
    // A new store reads the database, so the names are those actually saved rather than those
    // shown in the list.
    auto storedNames = [&db] {
        QStringList names;
        for (const TFetchTemplate& t : TFetchStore(db.db()).Templates())
            names << t.name;
        return names;
    };

    window.MenuAction("增加模板")->trigger();
    typeInList("党员数");
    QCOMPARE(storedNames(), QStringList{"党员数"});
    QCOMPARE(window.lstTemplates()->currentItem()->text(), QStringLiteral("党员数"));
    QCOMPARE(window.tvItems()->topLevelItem(0)->text(0), QStringLiteral("党员数"));

    window.MenuAction("增加模板")->trigger();
    typeInList("党员数");
    QCOMPARE(g_messages.last(), QStringLiteral("模板名称为：[党员数]的模板已经存在！模板名称不能重复！"));
    QCOMPARE(storedNames(), (QStringList{"党员数", "新表2"}));
    // A refused name leaves the new template with its default name, both stored and shown.
    QCOMPARE(window.lstTemplates()->currentItem()->text(), QStringLiteral("新表2"));
}

QTEST_MAIN(TestFetchWindows)
#include "tst_fetch_windows.moc"

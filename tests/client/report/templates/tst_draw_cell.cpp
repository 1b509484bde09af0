// The drawing editor and its formula window, offscreen through their own
// menus and buttons: two row items and three column items drawn and saved,
// then a row formula, a column formula, a range and an intersection check,
// with bad rules refused by their messages.

#include "client/report/templates/ui/FrmDrawCell.h"
#include "client/report/workbook/view/Cell.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/database/SqlExec.h"

#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

const QString kRptId = QStringLiteral("00010100");
QStringList g_messages;

bool answer(const QString& text, bool)
{
    g_messages << text;
    return true;
}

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
    void measuresGiveCellQueries();

private:
    std::unique_ptr<TTestDatabase> m_database;
};

void TstDrawCell::init()
{
    m_database = std::make_unique<TTestDatabase>();
    ExecSql(m_database->db(), "INSERT INTO RPTTEMPLATE (RPTID, VERSION, NAME, TYPE) VALUES (?, '1', '表', '0001')",
            {kRptId});
    SetMessageBoxHook(&answer);
    g_messages.clear();
}

void TstDrawCell::cleanup()
{
    SetMessageBoxHook(nullptr);
    m_database.reset();
}

void TstDrawCell::drawSaveAndFormulas()
{
    QSqlDatabase db = m_database->db();
    TFDrawCell window(db, kRptId);
    window.show();
    auto* tree = window.findChild<QTreeWidget*>("tvItems");
    QVERIFY(tree);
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

    tree->topLevelItem(0)->child(0)->setText(0, "男");
    tree->topLevelItem(0)->child(1)->setText(0, "男");
    QCOMPARE(g_messages.value(0), QStringLiteral("项目名称: [ 男 ] 已经在同级中存在！不能重名!"));
    QCOMPARE(tree->topLevelItem(0)->child(1)->text(0), QStringLiteral("新项目2"));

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
    QCOMPARE(grid->Workbook().SheetLabel(1), QStringLiteral("指标解释"));

    trigger(&window, "添加公式");
    auto* formulas = window.findChild<TFCheckFomula*>();
    QVERIFY(formulas && formulas->isVisible());
    auto* list = formulas->findChild<QListWidget*>("lstRules");
    auto* type = formulas->findChild<QComboBox*>("cmbType");
    auto* text = formulas->findChild<QLineEdit*>("edtFormula");
    auto enter = [&](int kind, const QString& formula) {
        formulas->findChild<QPushButton*>("btnAdd")->click();
        type->setCurrentIndex(kind);
        text->setText(formula);
        g_messages.clear();
        formulas->findChild<QPushButton*>("btnSave")->click();
        return g_messages.value(0);
    };
    QCOMPARE(enter(0, "R2=R1"), QString());
    QCOMPARE(enter(0, "C3=C1+C2"), QString());
    QCOMPARE(enter(1, "C3>=C1+..+C2"), QString());
    QCOMPARE(enter(1, "R2C3<=R1(C1+C2)"), QString());
    QCOMPARE(list->count(), 4);
    QCOMPARE(enter(0, "R2=R1+R2"), QStringLiteral("行公式存在循环引用错误"));
    QCOMPARE(enter(0, "R1C1>=R2C1"), QStringLiteral("公式中只允许存在'RC=()'及数字"));
    QCOMPARE(enter(0, "R3=R1"), QStringLiteral("编号为00010100的报表3行列不存在"));
    QCOMPARE(text->text(), QStringLiteral("R3=R1")); // the refused text stays
    QCOMPARE(QueryValue(db, "SELECT COUNT(*) FROM RPTCHECKRULE WHERE RPTID = ?", {kRptId}).toInt(), 4);
    QCOMPARE(QueryValue(db,
                        "SELECT string_agg(EXPRESSION, ' ' ORDER BY CAST(CHECKID AS int), CAST(FORMULAID AS int)) "
                        "FROM RPTFORMULA WHERE RPTID = ?",
                        {kRptId})
                 .toString(),
             QStringLiteral("R2C1=R1C1 R2C2=R1C2 R2C3=R1C3 R1C3=R1C1+R1C2 R2C3=R2C1+R2C2 R1C3>=R1C1+R1C2 "
                            "R2C3>=R2C1+R2C2 R2C3<=(R1C1+R1C2)"));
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
    auto add = [&](int top, const QString& name) {
        tree->setCurrentItem(tree->topLevelItem(top));
        const auto found = measures->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        measures->setCurrentItem(found.first());
        trigger(&window, "加入所选指标");
    };
    add(0, "男性");
    add(0, "女性");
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
    QCOMPARE(QueryValue(db, "SELECT COUNT(*) FROM RPTSQL WHERE RPTID = ?", {kRptId}).toInt(), 6);
    QCOMPARE(QueryValue(db, "SELECT SQL FROM RPTSQL WHERE RPTID = ? AND SQLID = '6'", {kRptId}).toString(),
             QStringLiteral(
                 "SELECT  COUNT(DISTINCT A01.A0000)  FROM D01,A01,C03 WHERE  ((   "
                 "uf_isinunitrange(D01.D0107) = '1')  AND 1 = 1)  AND (A01.A0159 = '5') AND (A01.A0104 = '2') AND "
                 "(A01.A0117 <> '01') AND A01.A0000 = C03.A0000 AND C03.C0301 = D01.D0107"));
}

QTEST_MAIN(TstDrawCell)
#include "tst_draw_cell.moc"

// Formulas and checks: the rule tables, the expansion of ranges,
// intersections, whole rows and columns, the element rows, and the stored
// rows of a saved rule on a real database.

#include "client/report/templates/RptFormulas.h"
#include "client/report/templates/RptTemplates.h"
#include "common/database/SqlExec.h"

#include "tests/support/TestDatabase.h"

#include <QSqlQuery>
#include <QtTest>

using namespace RptFormulas;

namespace {

// Exercises the RptFormulas checks and expansion against a fixed block layout, and
// TRptFormulaStore against a fresh test database in each test. kBlocks is passed straight to
// Expand and is also written into RPTBLOCK by init, so the text functions and the store see the
// same layout of sub-table kRptId. kOther gets a single one-cell block, so cross-table references
// can fall inside or outside it. Problem and Expand work on text alone, Elements yields the
// logical row and column numbers written in the formula, and SaveRule turns these into sheet
// places through the stored blocks before it writes rule, formula and element rows.
const QString kRptId = QStringLiteral("00010100");
const QString kOther = QStringLiteral("00010200");
// Two groups side by side: logical rows 1-2 and 3-4, columns 1-3 each.
const QList<TRptBlock> kBlocks{{1, "k1", 5, 6, 4, 6, 1, 2, 1, 3}, {2, "k2", 5, 6, 10, 12, 3, 4, 1, 3}};

} // namespace

class TstReportFormulas : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void problem_data();
    void problem();
    void expand_data();
    void expand();
    void refusedCells_data();
    void refusedCells();
    void elements();
    void saveRowRule();
    void saveCrossCheck();
    void listInNumberOrder();
    void pickReferences_data();
    void pickReferences();

private:
    std::unique_ptr<TTestDatabase> m_database;
};

void TstReportFormulas::init()
{
    // A fresh database per test function, so rule numbers start again at 1 and no rows carry over
    // between tests; cleanup drops it.
    m_database = std::make_unique<TTestDatabase>();
    QSqlDatabase db = m_database->db();
    // Each block's fields go into RPTBLOCK in declaration order: id, name, sheet start and end
    // row, sheet start and end column, then the logical top, bottom, left and right it covers.
    // Block 1 thus maps logical rows 1-2, columns 1-3 onto sheet rows 5-6, columns 4-6, and block
    // 2 maps rows 3-4 onto sheet rows 5-6, columns 10-12.
    for (const TRptBlock& b : kBlocks)
        ExecSql(db,
                QStringLiteral("INSERT INTO RPTBLOCK (RPTID, VERSION, BLOCKID, BLOCKNAME, STARTROW, ENDROW, "
                               "STARTCOLUMN, ENDCOLUMN, RPTTOP, RPTBOTTOM, RPTLEFT, RPTRIGHT) "
                               "VALUES (?, '1', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {kRptId, QString::number(b.blockId), b.blockName, b.startRow, b.endRow, b.startColumn, b.endColumn,
                 b.top, b.bottom, b.left, b.right});
    // Sub-table kOther gets one block covering only logical R1C1, placed at sheet row 4, column 3,
    // so every other cell of it lies outside its blocks.
    ExecSql(db,
            QStringLiteral("INSERT INTO RPTBLOCK (RPTID, VERSION, BLOCKID, BLOCKNAME, STARTROW, ENDROW, STARTCOLUMN, "
                           "ENDCOLUMN, RPTTOP, RPTBOTTOM, RPTLEFT, RPTRIGHT) "
                           "VALUES (?, '1', '1', 'k1', 4, 4, 3, 3, 1, 1, 1, 1)"),
            {kOther});
}

void TstReportFormulas::cleanup() { m_database.reset(); }

void TstReportFormulas::problem_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("message"); // empty: accepted
    const QString eight = "T与R之间应该有八位数字,标准公式如：T00000200R4C1>=T00000500R1C3+T00000600R1C1";
    // The int is cast to TCheckType: 0 for an inner formula, 1 for an inner check, 2 for a cross
    // check. Clean runs before Problem, so the lower case, spaces and line break in this first row
    // are accepted.
    QTest::newRow("row formula") << 0 << " r3 = r1\n+r2"
                                 << "";
    QTest::newRow("row loop") << 0 << "R3=R1+R3"
                              << "行公式存在循环引用错误";
    QTest::newRow("row against column") << 0 << "R3=C1"
                                        << "公式左侧为只有一个行号[R]，右面不能含有列号[C]";
    QTest::newRow("column loop") << 0 << "C2=C1+C2"
                                 << "列公式存在循环引用错误";
    // R2(C1+C2) yields a term R2C2 equal to the left side, so a loop is found even inside an
    // intersection.
    QTest::newRow("cell loop in intersection") << 0 << "R2C2=R2(C1+C2)"
                                               << "公式存在循环引用错误";
    // An inner formula allows only '=', so a '>=' relation is refused here but accepted under type
    // 1 below.
    QTest::newRow("check as formula") << 0 << "R1C1>=R2C1"
                                      << "公式中只允许存在'RC=()'及数字";
    QTest::newRow("no reference") << 0 << "1=2"
                                  << "公式中不存在R或C";
    QTest::newRow("zero") << 0 << "R0=R1"
                          << "数字不能小于或等于0";
    QTest::newRow("two on the left") << 0 << "R1+R2=R3"
                                     << "公式的等号左侧只能存在一个项目";
    QTest::newRow("two products") << 0 << "R2C1=(R1C1)(R3C1)"
                                  << "不能处理双括号同时乘积公式";
    QTest::newRow("unknown operator") << 0 << "R3=R1*R2"
                                      << "公式有误，请修改";
    // '..' marks a range of rows, and the range form passes the check.
    QTest::newRow("row range") << 0 << "R5=R1+..+R4"
                               << "";
    QTest::newRow("intersection") << 0 << "R5C1=R2(C1+C3)"
                                  << "";
    QTest::newRow("check") << 1 << "R1C1>=R2C1"
                           << "";
    QTest::newRow("check of an intersection") << 1 << "(R1+R2)C3>=R4C3"
                                              << "";
    // For checks the allowed characters add '<' and '>', and a letter other than R and C is still
    // refused.
    QTest::newRow("check with a letter") << 1 << "R1C1>=A1"
                                         << "公式中只允许存在'RC<>=()'及数字";
    // A check with no relation at all gets the generic refusal.
    QTest::newRow("check without relation") << 1 << "R1C1"
                                            << "公式有误，请修改";
    // Cross checks name each cell's sub-table as T followed by eight digits.
    QTest::newRow("between tables") << 2 << "T31000100R1C1>=T31000200R2C3"
                                    << "";
    QTest::newRow("seven digits") << 2 << "T3100010R1C1>=T31000200R2C3" << eight;
    QTest::newRow("no table") << 2 << "R1C1>=R2C3"
                              << "公式中不存在T,标准公式如：T00000200R4C1>=T00000500R1C3";
}

void TstReportFormulas::problem()
{
    QFETCH(int, type);
    QFETCH(QString, formula);
    QFETCH(QString, message);
    // Problem returns an empty string for an accepted formula, so one comparison covers both
    // outcomes.
    QCOMPARE(Problem(Clean(formula), TCheckType(type)), message);
}

void TstReportFormulas::expand_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QStringList>("expressions");
    QTest::addColumn<QString>("relation");
    // ftype is 0 for cell formulas, 1 for row formulas and 2 for column formulas, as the rows
    // below show; relation is the comparison taken out of the formula.
    QTest::addColumn<int>("ftype");
    QTest::newRow("cells") << "R4C3=R1C1-R2C2" << QStringList{"R4C3=R1C1-R2C2"} << "=" << 0;
    // A row formula expands once per logical column, and both groups cover columns 1-3, so three
    // expressions result.
    QTest::newRow("row over both groups' columns")
        << "R3=R1+R2" << QStringList{"R3C1=R1C1+R2C1", "R3C2=R1C2+R2C2", "R3C3=R1C3+R2C3"} << "=" << 1;
    // A column formula expands once per logical row across both groups, rows 1 to 4.
    QTest::newRow("column over the rows of both groups")
        << "C3=C1-C2" << QStringList{"R1C3=R1C1-R1C2", "R2C3=R2C1-R2C2", "R3C3=R3C1-R3C2", "R4C3=R4C1-R4C2"} << "="
        << 2;
    // The range R1+..+R3 is spelled out before the row expands, giving each column a three-term
    // sum.
    QTest::newRow("row range") << "R4>=R1+..+R3"
                               << QStringList{"R4C1>=R1C1+R2C1+R3C1", "R4C2>=R1C2+R2C2+R3C2", "R4C3>=R1C3+R2C3+R3C3"}
                               << ">=" << 1;
    // Three dots work as a range too; the row is distributed into the parentheses, and ftype stays
    // 0 because the left side is a single cell.
    QTest::newRow("intersection with a range")
        << "R4C3=R1(C1+...+C3)" << QStringList{"R4C3=(R1C1+R1C2+R1C3)"} << "=" << 0;
    // The column after a parenthesized row difference is distributed into it.
    QTest::newRow("rows before a column") << "(R1-R2)C3<=R4C3" << QStringList{"(R1C3-R2C3)<=R4C3"} << "<=" << 0;
    // A descending range keeps the written order: C3+..+C2 gives C3 then C2, not C2 then C3.
    QTest::newRow("descending range") << "C1=C3+..+C2"
                                      << QStringList{"R1C1=R1C3+R1C2", "R2C1=R2C3+R2C2", "R3C1=R3C3+R3C2",
                                                     "R4C1=R4C3+R4C2"}
                                      << "=" << 2;
}

void TstReportFormulas::expand()
{
    QFETCH(QString, formula);
    QFETCH(QStringList, expressions);
    QFETCH(QString, relation);
    QFETCH(int, ftype);
    // Expand gets the block layout, so the rows and columns it iterates over come from kBlocks.
    const QList<TFormula> formulas = Expand(formula, kBlocks, kRptId);
    QStringList got;
    for (const TFormula& f : formulas) {
        got << f.expression;
        QCOMPARE(f.relation, relation);
        QCOMPARE(f.ftype, ftype);
    }
    // Compared as an ordered list, so columns ascending for row formulas and rows ascending for
    // column formulas are both checked.
    QCOMPARE(got, expressions);
}

void TstReportFormulas::refusedCells_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("message");
    // Only logical rows 1-4 exist, so R5 is refused, and the message for a whole-row reference
    // carries no column number.
    QTest::newRow("row outside") << "R5=R1"
                                 << "编号为00010100的报表5行列不存在";
    // A row term is checked once per expanded column, so R9 is reported at the first column, 1.
    QTest::newRow("term row outside") << "R1=R2+R9"
                                      << "编号为00010100的报表9行1列不存在";
    QTest::newRow("cell outside") << "R1C1=R1C4"
                                  << "编号为00010100的报表1行4列不存在";
    // The other sub-table's only block covers R1C1, so its R2C1 is refused and the message names
    // that sub-table instead of kRptId.
    QTest::newRow("other sub-table") << "T00010200R1C1>=T00010200R2C1"
                                     << "编号为00010200的报表2行1列不存在";
}

// Saving refuses a reference outside every block of its sub-table.
void TstReportFormulas::refusedCells()
{
    QFETCH(QString, formula);
    QFETCH(QString, message);
    // Formulas beginning with T are saved as cross checks, all others as inner formulas.
    const TCheckType type = formula.startsWith('T') ? CrossCheck : InnerFormula;
    try {
        // Rule id 0 asks for a new rule; SaveRule must throw ERptRefused rather than return.
        TRptFormulaStore(m_database->db()).SaveRule(kRptId, 0, formula, type);
        QFAIL("saved");
    } catch (const ERptRefused& e) {
        QCOMPARE(e.message(), message);
    }
    // The refusal leaves RPTCHECKRULE empty, so no half-saved rule remains.
    QCOMPARE(QueryValue(m_database->db(), "SELECT COUNT(*) FROM RPTCHECKRULE").toInt(), 0);
}

void TstReportFormulas::elements()
{
    // Elements gets no blocks, so row and column here are the logical numbers in the text, not
    // sheet places.
    const QList<TElement> inner = Elements("R4C3=(R1C1-R1C2)+R2C1", kRptId);
    QCOMPARE(inner.size(), 4);
    // Fields are side (0 left, 1 right), table name, row, column, the opening and closing brackets
    // attached to the term, its operator, and its text including those marks.
    QCOMPARE(inner[0], (TElement{0, kRptId, 4, 3, "", "", "", "R4C3"}));
    QCOMPARE(inner[1], (TElement{1, kRptId, 1, 1, "(", "", "", "(R1C1"}));
    QCOMPARE(inner[2], (TElement{1, kRptId, 1, 2, "", ")", "-", "-R1C2)"}));
    QCOMPARE(inner[3], (TElement{1, kRptId, 2, 1, "", "", "+", "+R2C1"}));
    // In a cross check each term's table name is the eight digits after its T instead of kRptId,
    // and row and column may have two digits.
    const QList<TElement> cross = Elements("T31000100R1C1>=T31000200R2C3-T31000300R10C12", kRptId);
    QCOMPARE(cross.size(), 3);
    QCOMPARE(cross[0], (TElement{0, "31000100", 1, 1, "", "", "", "T31000100R1C1"}));
    QCOMPARE(cross[2], (TElement{1, "31000300", 10, 12, "", "", "-", "-T31000300R10C12"}));
    // A term without a column on the right of a cell formula is refused.
    QVERIFY_THROWS_EXCEPTION(ERptRefused, Elements("R1C1=R2", kRptId));
}

void TstReportFormulas::saveRowRule()
{
    QSqlDatabase db = m_database->db();
    TRptFormulaStore store(db);
    // Id 0 in an empty database creates rule 1, and the row formula is stored as three formulas,
    // one per column.
    const int id = store.SaveRule(kRptId, 0, "r3 = r1 + r2", InnerFormula);
    QCOMPARE(id, 1);
    // The range form expands to the same three formulas as the first save.
    QCOMPARE(store.SaveRule(kRptId, id, "R3=R1+..+R2", InnerFormula), 1); // an edit replaces every row
    // A new rule takes the next id, 2.
    QCOMPARE(store.SaveRule(kRptId, 0, "R4C3>=R1(C1+C2)", InnerCheck), 2);
    const QList<TCheckRuleRow> rules = store.ListRules(kRptId);
    QCOMPARE(rules.size(), 2);
    // The rule text is kept as written, not as expanded.
    QCOMPARE(rules[0].rule, QStringLiteral("R3=R1+..+R2"));
    QCOMPARE(rules[1].checkType, 1);

    QSqlQuery q = ExecSql(db,
                          "SELECT CHECKID, FORMULAID, EXPRESSION, RELATION, ITYPE, FTYPE, PARENTID FROM RPTFORMULA "
                          "WHERE RPTID = ? ORDER BY CHECKID, FORMULAID",
                          {kRptId});
    QStringList formulas;
    while (q.next()) {
        QStringList f;
        for (int i = 0; i < 7; ++i)
            f << q.value(i).toString();
        formulas << f.join('|');
    }
    // Columns are CHECKID, FORMULAID, EXPRESSION, RELATION, ITYPE, FTYPE, PARENTID: ITYPE is 1 for
    // the inner formula and 3 for the inner check, FTYPE follows Expand, and PARENTID repeats the
    // check id.
    QCOMPARE(formulas,
             (QStringList{"1|1|R3C1=R1C1+R2C1|=|1|1|1", "1|2|R3C2=R1C2+R2C2|=|1|1|1", "1|3|R3C3=R1C3+R2C3|=|1|1|1",
                          "2|1|R4C3>=(R1C1+R1C2)|>=|3|0|2"}));
    // Sheet places: row 3 lies in the second group, rows 1-2 in the first.
    QSqlQuery els = ExecSql(db,
                            "SELECT TYPE, ID, TABLENAME, ROWID, COLID, PREFIX, POSTFIX, OPERATOR, EXPRESSION FROM "
                            "RPTFORMULAELEMENT WHERE RPTID = ? AND CHECKID = '1' AND FORMULAID = '2' ORDER BY ID",
                            {kRptId});
    QStringList elements;
    while (els.next()) {
        QStringList e;
        for (int i = 0; i < 9; ++i)
            e << els.value(i).toString();
        elements << e.join('|');
    }
    // Worked: R3C2 lies in block 2 (top 3, first column 10), giving sheet row 5 + (3 - 3) = 5 and
    // column 10 + (2 - 1) = 11; R1C2 and R2C2 lie in block 1 (first column 4), giving rows 5 and
    // 6, column 5.
    QCOMPARE(elements,
             (QStringList{"0|1|00010100|5|11||||R3C2", "1|2|00010100|5|5||||R1C2", "1|3|00010100|6|5|||+|+R2C2"}));
    // Three expanded formulas of three elements each, plus three for the check; no elements of the
    // replaced version remain.
    QCOMPARE(QueryValue(db, "SELECT COUNT(*) FROM RPTFORMULAELEMENT WHERE RPTID = ?", {kRptId}).toInt(), 9 + 3);
    // Deleting rule 1 also removes its formula rows.
    store.DeleteRule(kRptId, 1);
    QCOMPARE(QueryValue(db, "SELECT COUNT(*) FROM RPTFORMULA WHERE RPTID = ? AND CHECKID = '1'", {kRptId}).toInt(), 0);
}

void TstReportFormulas::saveCrossCheck()
{
    QSqlDatabase db = m_database->db();
    const int id = TRptFormulaStore(db).SaveRule(kRptId, 0, "T00010100R3C2>=T00010200R1C1", CrossCheck);
    // ITYPE 4 marks a cross check, and FTYPE is 0 because both sides are single cells.
    QCOMPARE(QueryValue(db, "SELECT ITYPE || ',' || FTYPE || ',' || RELATION FROM RPTFORMULA WHERE CHECKID = ?",
                        {QString::number(id)})
                 .toString(),
             QStringLiteral("4,0,>="));
    // Each sub-table the cross check names gets a related-table row, in reference order.
    QCOMPARE(QueryValue(db, "SELECT string_agg(TABLENAME, ',' ORDER BY ID) FROM RPTCHECKRULERELATETABLE").toString(),
             QStringLiteral("00010100,00010200"));
    // Each element is placed through its own sub-table's blocks: kRptId R3C2 at sheet 5.11 through
    // block 2, kOther R1C1 at 4.3 through its single block. ID is cast so the order is numeric.
    QCOMPARE(QueryValue(db,
                        "SELECT string_agg(TABLENAME || ':' || ROWID || '.' || COLID, ',' ORDER BY CAST(ID AS int)) "
                        "FROM RPTFORMULAELEMENT")
                 .toString(),
             QStringLiteral("00010100:5.11,00010200:4.3"));
}

void TstReportFormulas::listInNumberOrder()
{
    // CHECKID holds text, so inserting 10, 9 and 2 makes text order (10, 2, 9) differ from number
    // order.
    for (const char* id : {"10", "9", "2"})
        ExecSql(m_database->db(),
                "INSERT INTO RPTCHECKRULE (RPTID, VERSION, CHECKID, CHECKRULE, CHECKTYPE) "
                "VALUES (?, '1', ?, 'R1=R2', '0')",
                {kRptId, QString::fromLatin1(id)});
    QList<int> ids;
    for (const TCheckRuleRow& r : TRptFormulaStore(m_database->db()).ListRules(kRptId))
        ids << r.checkId;
    // ListRules sorts by numeric value.
    QCOMPARE(ids, (QList<int>{2, 9, 10}));
    // The next id is the largest plus one, 11, not the row count plus one.
    QCOMPARE(TRptFormulaStore(m_database->db()).SaveRule(kRptId, 0, "R1=R2", InnerFormula), 11);
}

// Picking cells into a formula: only computed cells count, each reference once.
void TstReportFormulas::pickReferences_data()
{
    QTest::addColumn<QList<int>>("range"); // col1, row1, col2, row2
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("picked");
    // Ranges are col1, row1, col2, row2 on the sheet built in pickReferences, where a tag @r.c is
    // picked as RrCc.
    QTest::newRow("one cell") << QList<int>{3, 4, 3, 4} << int(RptFormulas::PickCells) << "R2C1";
    QTest::newRow("cells in reading order")
        << QList<int>{2, 3, 4, 4} << int(RptFormulas::PickCells) << "R1C1+R1C2+R2C1+R2C2";
    // In row mode the four cells give R1 and R2, each once.
    QTest::newRow("rows once each") << QList<int>{3, 3, 4, 4} << int(RptFormulas::PickRows) << "R1+R2";
    QTest::newRow("columns once each") << QList<int>{3, 3, 4, 4} << int(RptFormulas::PickColumns) << "C1+C2";
    // No tagged cell lies in columns 1-2, rows 1-2, so nothing is picked and the result is empty.
    QTest::newRow("headers only") << QList<int>{1, 1, 2, 2} << int(RptFormulas::PickCells) << "";
    // A range past the 6x6 sheet still returns only the computed cell at column 4, row 4.
    QTest::newRow("beyond the sheet") << QList<int>{4, 4, 40, 40} << int(RptFormulas::PickCells) << "R2C2";
}

void TstReportFormulas::pickReferences()
{
    QFETCH(QList<int>, range);
    QFETCH(int, mode);
    QFETCH(QString, picked);
    // A 6x6 sheet; cellRef takes the column first, then the row.
    TSheet sheet(QStringLiteral("表"), 6, 6);
    sheet.cellRef(2, 3).tag = QStringLiteral("&c"); // the code cell is no computed cell
    for (int row = 3; row <= 4; ++row)
        for (int col = 3; col <= 4; ++col)
            sheet.cellRef(col, row).tag = QStringLiteral("@%1.%2").arg(row - 2).arg(col - 2);
    QCOMPARE(RptFormulas::PickReferences(sheet, TCellRange{range[0], range[1], range[2], range[3]},
                                         RptFormulas::TPickMode(mode)),
             picked);
}

QTEST_GUILESS_MAIN(TstReportFormulas)
#include "tst_report_formulas.moc"

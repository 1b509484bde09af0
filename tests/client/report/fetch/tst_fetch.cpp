// Analysis templates: cell addresses, the normalized formula, and the item
// trees on a real database, each change whole or not at all.

#include "client/report/fetch/FetchDraw.h"
#include "client/report/fetch/FetchFormula.h"
#include "client/report/fetch/FetchStore.h"
#include "client/report/workbook/Workbook.h"
#include "common/database/SqlExec.h"

#include "tests/support/TestDatabase.h"

#include <QtTest>

namespace {

// Every element points at report 31000100 in the current period; relate defaults to empty, which
// normalization treats as a missing operator.
TFetchElement element(const QString& cell, const QString& relate = {})
{
    TFetchElement e;
    e.rptId = QStringLiteral("31000100");
    e.rptName = QStringLiteral("党员统计");
    e.rowCol = cell;
    e.timeName = kFetchCurrentPeriod;
    e.relate = relate;
    return e;
}

// Only id, parent, caption and the spanning flag are set, which is all the drawing tests need.
TFetchItem fetchItem(const QString& id, const QString& parent, const QString& caption, bool spanning = false)
{
    TFetchItem i;
    i.conId = id;
    i.parentId = parent;
    i.caption = caption;
    i.spanning = spanning;
    return i;
}

// Every cell with a text, tag or number as "C3=text|tag", every merge as
// "B2:D2", in order.
QStringList textCells(const TSheet& sheet)
{
    QStringList cells;
    // Each key encodes a column and a row, decoded through keyColumn and keyRow into an address
    // such as B4.
    for (auto it = sheet.cells().cbegin(); it != sheet.cells().cend(); ++it) {
        const TCellData& c = it.value();
        // Cells that carry only a style or border are left out, so the lists compare text, tags
        // and numbers alone.
        if (c.text.isEmpty() && c.tag.isEmpty() && !c.hasNumber)
            continue;
        // A number is written through QString::number, so the number 1 with no tag gives "B4=1|".
        const QString text = c.hasNumber ? QString::number(c.number) : c.text;
        cells << FetchCellAddress(TSheet::keyColumn(it.key()), TSheet::keyRow(it.key())) + "=" + text + "|" + c.tag;
    }
    // Sorted so the result does not depend on the order of the cell map; drawnTable sorts its
    // expected lists the same way.
    cells.sort();
    return cells;
}

QStringList merges(const TSheet& sheet)
{
    QStringList list;
    for (const TCellRange& r : sheet.merges())
        list << FetchCellAddress(r.col1, r.row1) + ":" + FetchCellAddress(r.col2, r.row2);
    list.sort();
    return list;
}

int count(const QSqlDatabase& db, const QString& table)
{
    // The table name is joined straight into the SQL; the tests only pass fixed table names.
    return QueryValue(db, "SELECT COUNT(*) FROM " + table).toInt();
}

} // namespace

using TRelates = QStringList;

class TestFetch : public QObject {
    Q_OBJECT
private slots:
    void cellAddresses_data();
    void cellAddresses();
    void formulaIsNormalized_data();
    void formulaIsNormalized();
    void atMostOneDivision();
    void templatesHaveUniqueNames();
    void deletingATemplateTakesItsItemsAndElements();
    void itemTreeRules();
    void elementsAreSavedWithRowAndColumn();
    void cellsAndPeriodsForThePicker();
    void drawnTable_data();
    void drawnTable();
    void changesDrawTheTableAgain();
    void movingAnItemUnderAnother_data();
    void movingAnItemUnderAnother();
};

void TestFetch::cellAddresses_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("address");
    QTest::newRow("first") << 1 << 1 << "A1";
    // Columns are letters counted from one with no zero digit: 26 is Z, and 27 = 1*26+1 gives AA.
    QTest::newRow("Z") << 26 << 3 << "Z3";
    QTest::newRow("27th") << 27 << 3 << "AA3";
    // 52 = 1*26+26 gives AZ, and 53 = 2*26+1 gives BA.
    QTest::newRow("52nd") << 52 << 10 << "AZ10";
    QTest::newRow("53rd") << 53 << 2 << "BA2";
    // 702 = 26*26+26 is ZZ, the last two-letter column, so 703 needs three letters.
    QTest::newRow("702nd") << 702 << 1 << "ZZ1";
    QTest::newRow("703rd") << 703 << 1 << "AAA1";
}

void TestFetch::cellAddresses()
{
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QString, address);
    QCOMPARE(FetchCellAddress(column, row), address);
    QCOMPARE(ParseFetchCell(address), (TFetchCell{column, row}));
    // Lower-case letters parse to the same cell.
    QCOMPARE(ParseFetchCell(address.toLower()), (TFetchCell{column, row}));
    // Cutting the last character of a short address such as "A1" or "AA3" leaves letters without a
    // row, which must be refused; for "AZ10" the cut leaves the valid "AZ1", so longer addresses
    // are not checked.
    QVERIFY(!ParseFetchCell(address.left(address.size() - 1)).has_value() || address.size() > 3);
    // Digits alone, without a column, are refused.
    QVERIFY(!ParseFetchCell(QString::number(row)).has_value());
    // A letter after the row is refused.
    QVERIFY(!ParseFetchCell(address + "X").has_value());
}

void TestFetch::formulaIsNormalized_data()
{
    QTest::addColumn<TRelates>("relates"); // as set, per element
    QTest::addColumn<TRelates>(
        "normalized"); // left bracket, operator, right bracket (in that order), N for ISNEG, D for ISDIV
    // A division on the second element brackets everything before it: the first opens "(" and
    // keeps "＋", the second closes ")" after "／", and the third is wrapped in "()" as the divisor
    // marked D.
    QTest::newRow("division on the second of three") << TRelates{"", kFetchDivide, ""} << TRelates{"(＋", "／)", "()D"};
    // The last element's operator is dropped because nothing follows it.
    QTest::newRow("missing operators become plus, the last loses its")
        << TRelates{"", "", kFetchMinus} << TRelates{"＋", "＋", ""};
    QTest::newRow("minus marks the next one negative")
        << TRelates{kFetchMinus, kFetchPlus, ""} << TRelates{"－", "＋N", ""};
    // When the first element divides, the rest are bracketed together as the divisor, and each of
    // them is marked D.
    QTest::newRow("division on the first") << TRelates{kFetchDivide, "", ""} << TRelates{"(／)", "(＋D", ")D"};
    // Nothing follows the last element, so its division is dropped, leaving the first with its
    // added "＋".
    QTest::newRow("division on the last is dropped") << TRelates{"", kFetchDivide} << TRelates{"＋", ""};
    QTest::newRow("single element") << TRelates{kFetchPlus} << TRelates{""};
}

void TestFetch::formulaIsNormalized()
{
    QFETCH(TRelates, relates);
    QFETCH(TRelates, normalized);
    QList<TFetchElement> elements;
    for (const QString& r : relates)
        elements << element("B3", r);
    NormalizeFetchElements(elements);
    TRelates got;
    for (const TFetchElement& e : elements)
        got << e.leftBrack + e.relate + e.rightBrack + (e.isNeg ? "N" : "") + (e.isDiv ? "D" : "");
    QCOMPARE(got, normalized);
}

void TestFetch::atMostOneDivision()
{
    QList<TFetchElement> elements{element("A1"), element("B1"), element("C1"), element("D1")};
    // Setting a second division replaces the first: element 0 goes back to plus and the formula
    // becomes (A1+B1+C1)/(D1).
    SetFetchOperator(elements, 0, kFetchDivide);
    SetFetchOperator(elements, 2, kFetchDivide);
    QCOMPARE(elements[0].relate, kFetchPlus);
    QCOMPARE(elements[2].relate, kFetchDivide);
    // Each element reads as period, report name and cell, separated by dots.
    QCOMPARE(FetchFormulaText(elements),
             QStringLiteral("(当前报告期（默认）.党员统计.A1.＋当前报告期（默认）.党员统计.B1.＋"
                            "当前报告期（默认）.党员统计.C1.)／(当前报告期（默认）.党员统计.D1.)"));
}

void TestFetch::templatesHaveUniqueNames()
{
    TTestDatabase db;
    TFetchStore store(db.db());
    const TFetchTemplate first = store.AddTemplate();
    QCOMPARE(first.name, QStringLiteral("新表1"));
    store.RenameTemplate(first.classId, QStringLiteral("新表2"));
    const TFetchTemplate second = store.AddTemplate();
    // Numbering skips names already taken, and each new template sorts one after the last.
    QCOMPARE(second.name, QStringLiteral("新表3")); // 新表2 is taken
    QCOMPARE(second.sortId, first.sortId + 1);
    QVERIFY_THROWS_EXCEPTION(ERptRefused, store.RenameTemplate(second.classId, QStringLiteral("新表2")));
    // A refused rename leaves the stored name unchanged.
    QCOMPARE(store.Templates().back().name, QStringLiteral("新表3"));
    // Renaming to a template's own name is not counted as a clash and must not throw.
    store.RenameTemplate(second.classId, QStringLiteral("新表3")); // its own name again
}

void TestFetch::deletingATemplateTakesItsItemsAndElements()
{
    TTestDatabase db;
    TFetchStore store(db.db());
    const TFetchTemplate doomed = store.AddTemplate();
    const TFetchTemplate kept = store.AddTemplate();
    // Each template gets a top item, a child under it and two elements on the child: four items
    // and four elements in all.
    for (const TFetchTemplate& t : {doomed, kept}) {
        const TFetchItem top = store.AddItem(t.classId, {}, QStringLiteral("党员"));
        const TFetchItem child = store.AddItem(t.classId, top.conId, QStringLiteral("女"));
        store.SaveElements(child.conId, {element("B3"), element("C3")});
    }
    QCOMPARE(count(db.db(), "RPTALLFETCHCONDELE"), 4);
    // A failure after the first delete leaves everything in place.
    ExecSql(db.db(),
            "CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ "
            "LANGUAGE plpgsql");
    // The trigger makes the delete from RPTALLFETCH fail, after the items and elements of the
    // template have already been deleted.
    ExecSql(db.db(), "CREATE TRIGGER refuse BEFORE DELETE ON RPTALLFETCH FOR EACH ROW EXECUTE FUNCTION refuse()");
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, store.DeleteTemplate(doomed.classId));
    // The counts being unchanged shows the earlier deletes were undone along with the failed one.
    QCOMPARE(count(db.db(), "RPTALLFETCHCONDELE"), 4);
    QCOMPARE(count(db.db(), "RPTALLFETCHCOND"), 4);
    // With the trigger gone the same delete can go through.
    ExecSql(db.db(), "DROP TRIGGER refuse ON RPTALLFETCH");

    store.DeleteTemplate(doomed.classId);
    QCOMPARE(count(db.db(), "RPTALLFETCH"), 1);
    QCOMPARE(count(db.db(), "RPTALLFETCHCOND"), 2);
    QCOMPARE(count(db.db(), "RPTALLFETCHCONDELE"), 2);
    // The other template keeps both its items.
    QCOMPARE(store.Items(kept.classId).size(), 2);
}

void TestFetch::itemTreeRules()
{
    TTestDatabase db;
    TFetchStore store(db.db());
    const TFetchTemplate t = store.AddTemplate();
    // A marker content lets the test see that the next change draws the table again.
    store.SetContent(t.classId, "drawn");
    // A class id with no template is refused.
    QVERIFY_THROWS_EXCEPTION(ERptRefused, store.AddItem(QStringLiteral("none"), {}, QStringLiteral("x")));
    const TFetchItem a = store.AddItem(t.classId, {}, QStringLiteral("甲"));
    QVERIFY(store.Content(t.classId) != "drawn"); // drawn again after a change
    TWorkbook drawn;
    drawn.LoadFromBuffer(store.Content(t.classId));
    QCOMPARE(drawn.CellTag(2, 2, 0), a.conId); // the first header also covers the number column
    const TFetchItem b = store.AddItem(t.classId, {}, QStringLiteral("乙"));
    // The same caption is allowed under a different parent, and the child sits on level 2.
    const TFetchItem a1 = store.AddItem(t.classId, a.conId, QStringLiteral("乙")); // same caption, other level
    QCOMPARE(a1.levelNum, 2);
    // A caption already used on the same level is refused, both when adding and when renaming.
    QVERIFY_THROWS_EXCEPTION(ERptRefused, store.AddItem(t.classId, {}, QStringLiteral("乙")));
    QVERIFY_THROWS_EXCEPTION(ERptRefused, store.RenameItem(b.conId, QStringLiteral("甲")));
    store.RenameItem(b.conId, QStringLiteral("丙"));

    // Spanning needs children, so it is refused for b, while a has a1 under it.
    QVERIFY_THROWS_EXCEPTION(ERptRefused, store.SetSpanning(b.conId, true)); // no children
    store.SetSpanning(a.conId, true);
    QVERIFY(store.Items(t.classId).front().spanning);

    // a is first among the top items and b is last, so moving a up and b down are refused; a1 has
    // no sibling to swap with.
    QVERIFY_THROWS_EXCEPTION(ERptRefused, store.MoveItem(a.conId, -1));
    QVERIFY_THROWS_EXCEPTION(ERptRefused, store.MoveItem(b.conId, +1));
    QVERIFY_THROWS_EXCEPTION(ERptRefused, store.MoveItem(a1.conId, +1)); // the only child
    // Moving b up swaps it with a, so the top level reads 丙 then 甲.
    store.MoveItem(b.conId, -1);
    QStringList top;
    for (const TFetchItem& i : store.Items(t.classId))
        if (i.parentId.isEmpty())
            top << i.caption;
    QCOMPARE(top, (QStringList{"丙", "甲"}));

    // Deleting an item takes its descendants and their elements.
    store.SaveElements(a1.conId, {element("A1")});
    store.SaveElements(b.conId, {element("A2")});
    // a goes with a1 and a1's element, while b and its element remain: one item and one element.
    store.DeleteItem(a.conId);
    QCOMPARE(store.Items(t.classId).size(), 1);
    QCOMPARE(count(db.db(), "RPTALLFETCHCONDELE"), 1);
}

void TestFetch::elementsAreSavedWithRowAndColumn()
{
    TTestDatabase db;
    TFetchStore store(db.db());
    const TFetchTemplate t = store.AddTemplate();
    const TFetchItem i = store.AddItem(t.classId, {}, QStringLiteral("合计"));
    // "AA3" is stored as row 3, column 27, and "b2" is written back upper-cased as B2.
    QList<TFetchElement> elements{element("AA3"), element("b2"), element("C4")};
    elements[1].relate = kFetchDivide;
    elements[2].customTime = true;
    elements[2].timeName = QStringLiteral("上半年");
    elements[2].timeBegin = QStringLiteral("20240101");
    elements[2].timeEnd = QStringLiteral("20240630");
    store.SaveElements(i.conId, elements);
    QSqlQuery q = ExecSql(db.db(),
                          "SELECT SORTID, ROWCOL, ROW, COL, RELATE, ISNEG, ISDIV, CUSTOMTIME FROM "
                          "RPTALLFETCHCONDELE ORDER BY SORTID");
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int c = 0; c < 8; ++c)
            cells << q.value(c).toString();
        rows << cells.join(",");
    }
    // The first element gets the missing "＋", the second keeps "／", and the third loses its
    // operator as the last but is marked ISDIV as the divisor; only it has CUSTOMTIME set, and
    // SORTID numbers the elements from 1 in order.
    QCOMPARE(rows, (QStringList{"1,AA3,3,27,＋,0,0,0", "2,B2,2,2,／,0,0,0", "3,C4,4,3,,0,1,1"}));
    const QList<TFetchElement> back = store.Elements(i.conId);
    QCOMPARE(back.size(), 3);
    // Elements come back normalized, so the divisor carries its opening bracket.
    QCOMPARE(back[2].leftBrack, QStringLiteral("("));
    QCOMPARE(back[2].timeEnd, QStringLiteral("20240630"));
    // The item's pression holds the formula text of the elements as saved.
    QCOMPARE(store.Items(t.classId).front().pression, FetchFormulaText(back));

    // An address starting with a digit is refused, and the three earlier elements remain.
    QVERIFY_THROWS_EXCEPTION(ERptRefused, store.SaveElements(i.conId, {element("3B")}));
    QCOMPARE(store.Elements(i.conId).size(), 3);
}

void TestFetch::cellsAndPeriodsForThePicker()
{
    TTestDatabase db;
    ExecSql(db.db(),
            "INSERT INTO RPTTEMPLATE (RPTID, NAME, TYPE) VALUES ('31000100', '统计', '3100'), "
            "('31000101', '名册', '3100')");
    ExecSql(db.db(),
            "INSERT INTO RPTBLOCK (RPTID, BLOCKID, RPTTOP, RPTBOTTOM, RPTLEFT, RPTRIGHT) VALUES "
            "('31000100', '1', 1, 2, 26, 27), ('31000100', '2', 3, 3, 1, 1)");
    ExecSql(db.db(),
            "INSERT INTO T_RPT_DURATION (ORGID, DURNAME, BEGINTIME, ENDTIME) VALUES "
            "('001', '上半年', '20240101', '20240630'), ('002', '别处', '', '')");
    TFetchStore store(db.db());
    QCOMPARE(store.StatisticalSubTables().size(), size_t(1));
    QCOMPARE(store.CellAddresses("31000100"), (QStringList{"Z1", "AA1", "Z2", "AA2", "A3"}));
    const QList<TFetchPeriod> periods = store.Periods("001");
    QCOMPARE(periods.size(), 2);
    // The built-in current period comes first and is not custom; organisation 001's own period
    // follows it.
    QCOMPARE(periods[0].name, kFetchCurrentPeriod);
    QVERIFY(!periods[0].custom);
    QCOMPARE(periods[1].end, QStringLiteral("20240630"));
}

void TestFetch::drawnTable_data()
{
    QTest::addColumn<QList<TFetchItem>>("items");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QStringList>("merged");
    QTest::addColumn<int>("columns"); // counts as the sheet keeps them
    QTest::addColumn<int>("rows");

    // With no items only the frame is drawn: the title merged over the top row, the 项目 header, the
    // unit row tagged &c, and the number 1 under the placeholder.
    QTest::newRow("no items") << QList<TFetchItem>{}
                              << QStringList{"A1=表|", "A2=项目|", "A3=单位名称|&c", "A4=【某某单位】|", "B4=1|"}
                              << QStringList{"A1:B1"} << 3 << 6;
    // The only leaf's header and its letter A are merged across columns B and C.
    QTest::newRow("one item") << QList<TFetchItem>{fetchItem("i", {}, "党员", true)} // a leaf never spans
                              << QStringList{"A1=表|",    "A2=项目|", "A3=单位名称|&c", "A4=【某某单位】|",
                                             "B2=党员|i", "B3=A|",    "B4=1|"}
                              << QStringList{"A1:C1", "B2:C2", "B3:C3"} << 4 << 6;
    // 合计 spans 男 and 女, 女 spans 少数民族; 党员 takes a column of its own
    // above 预备党员; an item whose parent is gone is left out.
    QTest::newRow("tree") << QList<TFetchItem>{fetchItem("t", {}, "合计", true), fetchItem("m", "t", "男"),
                                               fetchItem("f", "t", "女", true),  fetchItem("x", "f", "少数民族"),
                                               fetchItem("p", {}, "党员"),       fetchItem("r", "p", "预备党员"),
                                               fetchItem("o", "gone", "孤项")}
                          << QStringList{"A1=表|",  "A2=项目|",  "A5=单位名称|&c", "A6=【某某单位】|", "B2=合计|t",
                                         "B3=男|m", "B5=A|",     "B6=1|",          "D3=女|f",          "D4=少数民族|x",
                                         "D5=B|",   "E2=党员|p", "E5=C|",          "F3=预备党员|r",    "F5=D|"}
                          << QStringList{"A1:F1", "A2:A4", "B2:D2", "B3:C4", "B5:C5", "E2:E4", "F3:F4"} << 7 << 8;
}

void TestFetch::drawnTable()
{
    QFETCH(QList<TFetchItem>, items);
    QFETCH(QStringList, cells);
    QFETCH(QStringList, merged);
    QFETCH(int, columns);
    QFETCH(int, rows);
    cells.sort();
    merged.sort();

    // The sheet starts at 5 by 5 with text in it, and the expected counts show that Draw sets its
    // own size.
    TSheet sheet(QStringLiteral("分析表"), 5, 5);
    sheet.cellRef(4, 4).text = QStringLiteral("old"); // replaced, not kept
    FetchDraw::Draw(sheet, QStringLiteral("表"), items);
    QCOMPARE(textCells(sheet), cells);
    QCOMPARE(merges(sheet), merged);
    QCOMPARE(sheet.columnCount(), columns);
    QCOMPARE(sheet.rowCount(), rows);
    QCOMPARE(sheet.label, QStringLiteral("分析表"));
    // The title cell is bold.
    QCOMPARE(sheet.cell(1, 1)->style & CellStyle::Bold, CellStyle::Bold);
    // The header cell A2 has a thin top border.
    QCOMPARE(sheet.cell(1, 2)->borders[SideTop], quint8(BorderThin));
}

void TestFetch::changesDrawTheTableAgain()
{
    TTestDatabase db;
    TFetchStore store(db.db());
    const TFetchTemplate t = store.AddTemplate();
    // Each call reloads the stored content, so the checks see what was saved rather than any state
    // in memory.
    auto drawn = [&](int col, int row) {
        TWorkbook book;
        book.LoadFromBuffer(store.Content(t.classId));
        return book.CellText(col, row, 0);
    };
    // A new template is drawn at once, with its name in A1.
    QCOMPARE(drawn(1, 1), t.name);
    const TFetchItem a = store.AddItem(t.classId, {}, QStringLiteral("甲"));
    const TFetchItem b = store.AddItem(t.classId, {}, QStringLiteral("乙"));
    store.AddItem(t.classId, a.conId, QStringLiteral("丁"));
    QCOMPARE(drawn(2, 2), QStringLiteral("甲"));
    // 甲 takes columns B and C, so its child 丁 lands in column D, row 3.
    QCOMPARE(drawn(4, 3), QStringLiteral("丁"));
    store.RenameItem(a.conId, QStringLiteral("丙"));
    QCOMPARE(drawn(2, 2), QStringLiteral("丙"));
    store.MoveItem(b.conId, -1);
    // After 乙 moves up it takes B and C, and 丙 starts at column D.
    QCOMPARE(drawn(2, 2), QStringLiteral("乙"));
    QCOMPARE(drawn(4, 2), QStringLiteral("丙"));
    store.SetSpanning(a.conId, true);
    QCOMPARE(drawn(4, 2), QStringLiteral("丙"));
    // A spanning 丙 keeps its header at D2 and gives up its own column, so 丁 takes column D beneath
    // it.
    QCOMPARE(drawn(4, 3), QStringLiteral("丁"));
    TWorkbook book;
    book.LoadFromBuffer(store.Content(t.classId));
    // Five columns remain: the item column, 乙 over B and C, and 丁.
    QCOMPARE(book.ColumnCount(0), 5); // the spanning item takes no column
    store.DeleteItem(a.conId);
    book.LoadFromBuffer(store.Content(t.classId));
    // Deleting 丙 also takes 丁, leaving only 乙's columns.
    QCOMPARE(book.ColumnCount(0), 4);
    store.RenameTemplate(t.classId, QStringLiteral("分析"));
    QCOMPARE(drawn(1, 1), QStringLiteral("分析"));

    // A refused change leaves the drawn table as it was.
    const QByteArray before = store.Content(t.classId);
    QVERIFY_THROWS_EXCEPTION(ERptRefused, store.AddItem(t.classId, {}, QStringLiteral("乙")));
    QCOMPARE(store.Content(t.classId), before);
}

// The tree 甲 > 乙 > 丙, 丁 > 乙 (another 乙), 戊; an item named by caption
// (the first 乙 is "乙1") moves under another ("" the first level).
void TestFetch::movingAnItemUnderAnother_data()
{
    QTest::addColumn<QString>("moved");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("refusal"); // empty: moved
    QTest::addColumn<QStringList>("tree"); // caption:level:parent after the move, in SORTID order

    // 乙 moves under 戊 with its child: 乙 becomes level 2 and goes after 戊 in the order, while 丙
    // keeps its place and level 3 under 乙.
    QTest::newRow("with its children") << "乙1"
                                       << "戊" << QString()
                                       << QStringList{"甲:1:", "丙:3:乙", "丁:1:", "乙:2:丁", "戊:1:", "乙:2:戊"};
    QTest::newRow("to the first level") << "丙"
                                        << "" << QString()
                                        << QStringList{"甲:1:", "乙:2:甲", "丁:1:", "乙:2:丁", "戊:1:", "丙:1:"};
    // 戊 goes one level below 丙, which sits on level 3, so it becomes level 4.
    QTest::newRow("a deeper child") << "戊"
                                    << "丙" << QString()
                                    << QStringList{"甲:1:", "乙:2:甲", "丙:3:乙", "丁:1:", "乙:2:丁", "戊:4:丙"};
    QTest::newRow("onto its own child") << "甲"
                                        << "丙"
                                        << "不能将项目[甲]移到其自身或其子项目下！" << QStringList{};
    QTest::newRow("name taken") << "乙1"
                                << "丁"
                                << "项目名称：[乙]在目标项目下已经存在！不能重名！" << QStringList{};
}

void TestFetch::movingAnItemUnderAnother()
{
    QFETCH(QString, moved);
    QFETCH(QString, target);
    QFETCH(QString, refusal);
    QFETCH(QStringList, tree);

    TTestDatabase db;
    TFetchStore store(db.db());
    const TFetchTemplate t = store.AddTemplate();
    QHash<QString, QString> ids;
    // ids names the first 乙 as "乙1"; the second 乙, under 丁, gets no entry.
    ids["甲"] = store.AddItem(t.classId, {}, "甲").conId;
    ids["乙1"] = store.AddItem(t.classId, ids["甲"], "乙").conId;
    ids["丙"] = store.AddItem(t.classId, ids["乙1"], "丙").conId;
    ids["丁"] = store.AddItem(t.classId, {}, "丁").conId;
    store.AddItem(t.classId, ids["丁"], "乙");
    ids["戊"] = store.AddItem(t.classId, {}, "戊").conId;
    const QByteArray drawn = store.Content(t.classId);
    const QList<TFetchItem> before = store.Items(t.classId);

    if (!refusal.isEmpty()) {
        try {
            // ids.value gives an empty id for the "" target, meaning the first level.
            store.MoveItemUnder(ids[moved], ids.value(target));
            QFAIL("not refused");
        } catch (const ERptRefused& e) {
            // The refusal message is compared word for word.
            QCOMPARE(e.message(), refusal);
        }
        QCOMPARE(store.Items(t.classId).size(), before.size());
        // Every item keeps its parent and the drawn table stays as it was.
        for (qsizetype k = 0; k < before.size(); ++k)
            QCOMPARE(store.Items(t.classId)[k].parentId, before[k].parentId);
        QCOMPARE(store.Content(t.classId), drawn);
        return;
    }
    store.MoveItemUnder(ids[moved], ids.value(target));
    QHash<QString, QString> captions;
    for (const TFetchItem& i : store.Items(t.classId))
        captions[i.conId] = i.caption;
    QStringList after;
    for (const TFetchItem& i : store.Items(t.classId))
        after << QStringLiteral("%1:%2:%3").arg(i.caption).arg(i.levelNum).arg(captions.value(i.parentId));
    QCOMPARE(after, tree);
    QVERIFY(store.Content(t.classId) != drawn);
}

QTEST_GUILESS_MAIN(TestFetch)
#include "tst_fetch.moc"

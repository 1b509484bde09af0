// The drawn sub-table layout: captions, merges, sequence numbers, code
// letters, blocks with their logical numbers, tags and widths.

#include "client/report/templates/SubTableLayout.h"

#include <QtTest>

namespace {

TDrawItem item(const QString& caption, QList<TDrawItem> children = {}, bool noVisible = false, bool newLine = false)
{
    TDrawItem i;
    i.conId = QStringLiteral("{%1}").arg(caption);
    i.caption = caption;
    i.children = std::move(children);
    i.noVisible = noVisible;
    i.isNewLine = newLine;
    return i;
}

QString text(const TSheet& s, int col, int row)
{
    const TCellData* c = s.cell(col, row);
    return c ? (c->hasNumber ? QString::number(c->number) : c->text) : QString();
}

QString tag(const TSheet& s, int col, int row)
{
    const TCellData* c = s.cell(col, row);
    return c ? c->tag : QString();
}

} // namespace

class TstSubTableLayout : public QObject {
    Q_OBJECT

private slots:
    void twoGroupsSideBySide();
    void columnLetters_data();
    void columnLetters();
    void lettersStartAgainAfterZ();
    void rosterHasOneBlockOfColumns();
    void widths_data();
    void widths();
};

// Row items: a grouping item (no row of its own) over two rows, then a second
// first-level item that starts a new group. Column items X and Y.
void TstSubTableLayout::twoGroupsSideBySide()
{
    QList<TDrawItem> rows{item("甲组", {item("a1"), item("a2")}, true), item("乙组", {item("b1")}, false, true)};
    QList<TDrawItem> cols{item("X"), item("Y", {}, true)}; // a leaf always takes its column
    TSheet sheet(QStringLiteral("表"));
    const TDrawResult r = SubTableLayout::Draw(sheet, rows, cols, TDrawParams{}, true);

    QVERIFY(!cols[1].noVisible);
    QCOMPARE(sheet.label, QStringLiteral("表"));
    // Group 1 at offset 0: D = 2, Dc = 1, sequence column 3, data columns 4-5.
    QCOMPARE(text(sheet, 1, 3), QStringLiteral("项目"));
    QCOMPARE(sheet.mergedRange(1, 3), (TCellRange{1, 3, 2, 3}));
    QCOMPARE(text(sheet, 1, 4), QStringLiteral("甲"));
    QCOMPARE(tag(sheet, 1, 4), QStringLiteral("&c"));
    QCOMPARE(text(sheet, 3, 3), QStringLiteral("X")); // widened over the sequence column
    QCOMPARE(sheet.mergedRange(4, 3), (TCellRange{3, 3, 4, 3}));
    QCOMPARE(tag(sheet, 3, 3), QStringLiteral("{X}"));
    QCOMPARE(text(sheet, 3, 4), QStringLiteral("A"));
    QCOMPARE(text(sheet, 5, 4), QStringLiteral("B"));
    QCOMPARE(text(sheet, 1, 5), QStringLiteral("甲组")); // spans its two rows, one column wide
    QCOMPARE(sheet.mergedRange(1, 6), (TCellRange{1, 5, 1, 6}));
    QCOMPARE(text(sheet, 2, 5), QStringLiteral("a1"));
    QCOMPARE(text(sheet, 3, 5), QStringLiteral("1"));
    QCOMPARE(text(sheet, 3, 6), QStringLiteral("2"));
    // Group 2 at offset D + c + 1 = 5: sequence numbers continue.
    QCOMPARE(text(sheet, 6, 3), QStringLiteral("项目"));
    QCOMPARE(text(sheet, 6, 5), QStringLiteral("乙组"));
    QCOMPARE(sheet.mergedRange(6, 5), (TCellRange{6, 5, 7, 5}));
    QCOMPARE(tag(sheet, 6, 5), QStringLiteral("{乙组}"));
    QCOMPARE(text(sheet, 8, 5), QStringLiteral("3"));
    QCOMPARE(text(sheet, 7, 6), QStringLiteral("b1"));
    QCOMPARE(text(sheet, 8, 6), QStringLiteral("4"));
    QCOMPARE(text(sheet, 8, 3), QStringLiteral("X"));

    // Blocks: the second's logical rows continue the first's.
    QCOMPARE(r.blocks.size(), 2);
    QCOMPARE(r.blocks[0], (TRptBlock{1, "k1", 5, 6, 4, 5, 1, 2, 1, 2}));
    QCOMPARE(r.blocks[1], (TRptBlock{2, "k2", 5, 6, 9, 10, 3, 4, 1, 2}));
    QCOMPARE(tag(sheet, 4, 5), QStringLiteral("@1.1"));
    QCOMPARE(tag(sheet, 10, 6), QStringLiteral("@4.2"));
    QCOMPARE(sheet.cell(10, 6)->backColor, SubTableLayout::ComputedBack);
    QCOMPARE(sheet.cell(10, 6)->align & CellAlign::HorizontalMask, int(CellAlign::Right));
    QCOMPARE(sheet.cell(2, 5)->style, int(CellStyle::Bold));

    // Whole table: T = 10, R = 6.
    QCOMPARE(sheet.columnCount(), 11);
    QCOMPARE(sheet.rowCount(), 7);
    QCOMPARE(text(sheet, 1, 1), QStringLiteral("空名表"));
    QCOMPARE(sheet.mergedRange(1, 1), (TCellRange{1, 1, 10, 1}));
    QCOMPARE(tag(sheet, 1, 1), QStringLiteral("&T"));
    QCOMPARE(sheet.mergedRange(1, 2), (TCellRange{1, 2, 5, 2}));
    QCOMPARE(text(sheet, 10, 2), QStringLiteral("第表"));
    QCOMPARE(tag(sheet, 10, 2), QStringLiteral("&S"));
    QCOMPARE(tag(sheet, 6, 2), QStringLiteral("&D"));
    QCOMPARE(sheet.mergedRange(6, 2), (TCellRange{6, 2, 9, 2}));
    QCOMPARE(r.periodMode, 2);
    QCOMPARE(r.periodColumn, 6);
}

void TstSubTableLayout::columnLetters_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("letter");
    QTest::newRow("first") << 1 << "A";
    QTest::newRow("last") << 26 << "Z";
    QTest::newRow("after Z") << 27 << "A";
    QTest::newRow("second round end") << 52 << "Z";
    QTest::newRow("third round") << 55 << "C";
}

void TstSubTableLayout::columnLetters()
{
    QFETCH(int, n);
    QFETCH(QString, letter);
    QCOMPARE(SubTableLayout::ColumnLetter(n), letter);
}

// 27 column items under one grouping column header: the 27th code is "A" again
// and the group's caption spans all 27 data columns.
void TstSubTableLayout::lettersStartAgainAfterZ()
{
    QList<TDrawItem> leaves;
    for (int i = 1; i <= 27; ++i)
        leaves.append(item(QStringLiteral("c%1").arg(i)));
    QList<TDrawItem> cols{item("全部", leaves, true)};
    QList<TDrawItem> rows{item("r1")};
    TSheet sheet;
    const TDrawResult r = SubTableLayout::Draw(sheet, rows, cols, TDrawParams{}, true);
    // D = 2 (column depth), Dc = 2: sequence column 3, data columns 4..30, code row 5.
    QCOMPARE(text(sheet, 3, 3), QStringLiteral("全部"));
    QCOMPARE(sheet.mergedRange(3, 3), (TCellRange{3, 3, 30, 3}));
    QCOMPARE(text(sheet, 29, 5), QStringLiteral("Z"));
    QCOMPARE(text(sheet, 30, 5), QStringLiteral("A"));
    QCOMPARE(text(sheet, 30, 4), QStringLiteral("c27"));
    QCOMPARE(r.blocks.size(), 1);
    QCOMPARE(r.blocks[0], (TRptBlock{1, "k1", 6, 6, 4, 30, 1, 1, 1, 27}));
}

void TstSubTableLayout::rosterHasOneBlockOfColumns()
{
    QList<TDrawItem> rows;
    QList<TDrawItem> cols{item("姓名"), item("性别"), item("出生日期")};
    TSheet sheet;
    const TDrawResult r = SubTableLayout::Draw(sheet, rows, cols, TDrawParams{}, false);
    QCOMPARE(text(sheet, 1, 3), QStringLiteral("姓名"));
    QCOMPARE(tag(sheet, 3, 3), QStringLiteral("{出生日期}"));
    QCOMPARE(r.blocks.size(), 1);
    QCOMPARE(r.blocks[0], (TRptBlock{1, "k1", 4, 255, 1, 3, 1, 252, 1, 3}));
    QCOMPARE(sheet.rowCount(), 256);
    QCOMPARE(tag(sheet, 3, 255), QStringLiteral("@252.3"));
    QCOMPARE(sheet.columnWidth(2), 250);
}

void TstSubTableLayout::widths_data()
{
    QTest::addColumn<bool>("autoFit");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QList<int>>("expected"); // columns 1.. of the first group
    // Landscape A4 less 15 mm margins: 267 mm = 1009 units, less 10 = 999.
    QTest::newRow("fixed") << false << 2 << QList<int>{60, 250, 80, 250, 250};
    QTest::newRow("auto fit") << true << 2 << QList<int>{60, (999 - 60 - 80) / 3, 80, 286, 286};
    QTest::newRow("auto fit one column") << true << 1 << QList<int>{60, (999 - 60 - 80) / 2, 80, 429};
}

void TstSubTableLayout::widths()
{
    QFETCH(bool, autoFit);
    QFETCH(int, columns);
    QFETCH(QList<int>, expected);
    QList<TDrawItem> rows{item("组", {item("r1")})};
    QList<TDrawItem> cols;
    for (int i = 1; i <= columns; ++i)
        cols.append(item(QStringLiteral("c%1").arg(i)));
    TDrawParams params;
    params.autoFit = autoFit;
    TSheet sheet;
    SubTableLayout::Draw(sheet, rows, cols, params, true);
    QCOMPARE(sheet.page.orientation, int(TPageSetup::Landscape));
    QCOMPARE(SubTableLayout::UsableWidth(sheet.page), 999);
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(sheet.columnWidth(i + 1), expected[i]);
}

QTEST_GUILESS_MAIN(TstSubTableLayout)
#include "tst_subtable_layout.moc"

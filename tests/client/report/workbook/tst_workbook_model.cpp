/*
 * Unit tests for the workbook model. They drive a TWorkbook through its setters and through the
 * free helpers CopyRange, PasteAt, BestFitColumnWidth, BestFitRowHeight and TextFitsCell, then
 * read the results back. Each slot builds its own default workbook or a copy of the shared sample,
 * so no state carries from one slot to the next. The checks cover bad addresses raising
 * EConvertError, shrinking a sheet, merges replacing one another, sheet insertion and deletion
 * around the current sheet, pasting between workbooks with different font tables, and measured
 * sizes following the text and font size.
 */
#include "SampleWorkbook.h"
#include "client/report/workbook/CellClip.h"
#include "client/report/workbook/CellMeasure.h"
#include "common/errors/VarnelError.h"

#include <QtTest>

class TestWorkbookModel : public QObject {
    Q_OBJECT
private slots:
    // Expects (9,19) to be the last writable cell of the default sheet, and expects column 0, a
    // missing sheet, a NaN number and deleting the only sheet to raise EConvertError.
    void addressesOutsideTheSheetRaise()
    {
        TWorkbook b; // 10 columns, 20 rows: cells 1..9 by 1..19
        b.SetCellText(9, 19, 0, QStringLiteral("x"));
        QVERIFY_THROWS_EXCEPTION(EConvertError, b.SetCellText(10, 1, 0, QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(EConvertError, b.SetCellText(0, 1, 0, QStringLiteral("x"))); // the header column
        // A fresh workbook holds a single sheet, so index 1 raises even on a read.
        QVERIFY_THROWS_EXCEPTION(EConvertError, b.CellText(1, 1, 1));
        // The address is valid here, so the error can only come from the NaN value.
        QVERIFY_THROWS_EXCEPTION(EConvertError, b.SetCellNumber(1, 1, 0, qQNaN()));
        QVERIFY_THROWS_EXCEPTION(EConvertError, b.DeleteSheet(0, 1)); // the last sheet stays
    }

    void shrinkingDropsCellsAndMerges()
    {
        TWorkbook b;
        b.SetCellText(5, 5, 0, QStringLiteral("kept"));
        b.SetCellText(8, 2, 0, QStringLiteral("dropped"));
        b.MergeCells({6, 1, 8, 1}, 0);
        // Seven columns leave cells 1..6. (5,5) stays, the text in column 8 goes, and so does the
        // merge over columns 6..8, which lies only partly inside.
        b.SetColumnCount(0, 7);
        QCOMPARE(b.Sheet(0).cells().size(), 1);
        QVERIFY(b.Sheet(0).merges().isEmpty());
        // Growing back to 10 columns must not revive the dropped text or any width column 8 had.
        b.SetColumnCount(0, 10);
        QCOMPARE(b.CellText(8, 2, 0), QString());
        QCOMPARE(b.ColumnWidth(8, 0), DefaultColumnWidth);
    }

    void mergeReplacesOverlapsAndUnmergeTakesAllItMeets()
    {
        TWorkbook b;
        b.MergeCells({1, 1, 3, 1}, 0);
        b.MergeCells({1, 3, 2, 4}, 0);
        // Columns 2..4 of rows 1..2 overlap columns 1..3 of row 1, but not rows 3..4 of the second
        // merge, which survives.
        b.MergeCells({2, 1, 4, 2}, 0); // meets the first merge, which goes
        // A cell outside any merge reports itself as a one-cell range.
        QCOMPARE(b.MergedRange(1, 1, 0), (TCellRange{1, 1, 1, 1}));
        QCOMPARE(b.MergedRange(4, 2, 0), (TCellRange{2, 1, 4, 2}));
        // Columns 1..2 of rows 2..3 touch (2,2) of the first remaining merge and (1,3) and (2,3)
        // of the other. Any overlap removes the whole merge.
        b.UnmergeCells({1, 2, 2, 3}, 0); // meets both remaining merges
        QVERIFY(b.Sheet(0).merges().isEmpty());
    }

    void sheetsInsertDeleteKeepCurrent()
    {
        TWorkbook b;
        b.InsertSheet(1, 2);
        QCOMPARE(b.SheetCount(), 3);
        b.SetCurrentSheet(2);
        b.InsertSheet(0, 1); // three templates exported: n-1 sheets inserted before sheet 0
        QCOMPARE(b.CurrentSheet(), 3);
        QCOMPARE(b.SheetCount(), 4);
        // Removing the two sheets at indexes 0 and 1 shifts the current sheet down by two, from 3
        // to 1, instead of resetting it.
        b.DeleteSheet(0, 2);
        QCOMPARE(b.CurrentSheet(), 1);
        // A label of blanks only is refused.
        QVERIFY_THROWS_EXCEPTION(EConvertError, b.SetSheetLabel(0, QStringLiteral("  ")));
        const QStringList labels{b.SheetLabel(0), b.SheetLabel(1)};
        QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), 2);
    }

    void copyRangeIntoAnotherWorkbook()
    {
        const TWorkbook source = SampleWorkbook();
        TWorkbook target;
        target.FontIndex(QStringLiteral("Some Other Font")); // font indexes differ between the two
        target.SetColumnCount(0, 2);
        target.SetRowCount(0, 2);
        const TCellClip clip = CopyRange(source, 0, {1, 1, 5, 5});
        PasteAt(target, 0, 1, 1, clip);
        // A 5 by 5 paste at (1,1) grows the 2-column target to 6, because a count of n leaves
        // cells 1..n-1.
        QCOMPARE(target.ColumnCount(0), 6);
        QCOMPARE(target.RowCount(0), 6);
        for (int r = 1; r <= 5; ++r)
            for (int c = 1; c <= 5; ++c) {
                QCOMPARE(target.CellText(c, r, 0), source.CellText(c, r, 0));
                QCOMPARE(target.CellBorder(c, r, 0, SideBottom), source.CellBorder(c, r, 0, SideBottom));
            }
        QCOMPARE(target.MergedRange(5, 1, 0), (TCellRange{1, 1, 5, 1}));
        QCOMPARE(target.MergedRange(4, 4, 0), (TCellRange{3, 4, 5, 5}));
        // The target registered another font first, so the font must travel by name and not by
        // index.
        QCOMPARE(target.FontName(target.CellFont(1, 3, 0)), QStringLiteral("Noto Serif CJK SC"));
        QCOMPARE(target.RowHeight(1, 0), 40);
        QCOMPARE(target.CellImage(3, 4, 0), source.CellImage(3, 4, 0));
        // Pasting again over a part clears what was there.
        PasteAt(target, 0, 2, 3, CopyRange(source, 1, {1, 2, 1, 2}));
        // (2,3) held the sample's number after the first paste. The one-cell clip from sheet 1
        // must replace it and leave neither text nor number.
        QCOMPARE(target.CellText(2, 3, 0), QString());
        QVERIFY(!target.CellHasNumber(2, 3, 0));
    }

    void bestFitFollowsTheText()
    {
        TWorkbook b;
        b.SetCellText(1, 1, 0, QStringLiteral("中华人民共和国"));
        b.SetCellText(1, 2, 0, QStringLiteral("中"));
        const int wide = BestFitColumnWidth(b, 0, 1);
        // Column 2 is empty, because the single glyph was put in column 1, row 2. Its best fit
        // therefore falls to MinimumBestFit.
        const int narrowColumn = BestFitColumnWidth(b, 0, 2);
        QVERIFY2(wide > 7 * 12 && wide < 7 * 20, qPrintable(QString::number(wide))); // seven 10.5-point glyphs
        QCOMPARE(narrowColumn, MinimumBestFit);
        b.SetCellFontSize(1, 1, 0, 21);
        // Doubling the size from 10.5 to 21 points must widen the fit by more than half.
        QVERIFY(BestFitColumnWidth(b, 0, 1) > wide * 3 / 2);

        const int oneLine = BestFitRowHeight(b, 0, 2);
        b.SetColumnWidth(1, 0, 40); // the long text now wraps onto several lines
        b.SetCellFontSize(1, 1, 0, 0);
        // oneLine minus twice CellPaddingY is the height of one line of text alone. At width 40,
        // the seven glyphs need at least three such lines.
        QVERIFY(BestFitRowHeight(b, 0, 1) >= 3 * (oneLine - 2 * CellPaddingY));
    }

    void textFitsCell_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("fits");
        QTest::newRow("short") << QStringLiteral("张三") << 0.0 << true;
        QTest::newRow("long") << QStringLiteral("中共某某市某某区某某街道某某社区第一支部委员会") << 0.0 << false;
        QTest::newRow("large size") << QStringLiteral("张三丰") << 30.0 << false;
        QTest::newRow("empty") << QString() << 0.0 << true;
    }
    void textFitsCell()
    {
        QFETCH(QString, text);
        QFETCH(double, points);
        QFETCH(bool, fits);
        TWorkbook b;
        // Every row of the data is tested against cell (2,2), whose column is 80 wide.
        b.SetColumnWidth(2, 0, 80);
        QCOMPARE(TextFitsCell(b, 0, 2, 2, text, points), fits);
    }

    void longTextFitsWhenMergedWider()
    {
        TWorkbook b;
        const QString text = QStringLiteral("中共某某市委组织部");
        QVERIFY(!TextFitsCell(b, 0, 1, 1, text));
        b.MergeCells({1, 1, 3, 1}, 0);
        // Once merged over columns 1..3, any cell of the merge, such as (2,1), is measured against
        // the merge's full width.
        QVERIFY(TextFitsCell(b, 0, 2, 1, text));
    }
};

QTEST_MAIN(TestWorkbookModel)
#include "tst_workbook_model.moc"

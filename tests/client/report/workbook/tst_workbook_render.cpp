#include "SampleWorkbook.h"
#include "client/report/workbook/SheetPages.h"
#include "client/report/workbook/SheetRenderer.h"

#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
bool dark(QRgb c) { return qGray(c) < 100; }

// A page drawn as the PDF is, at 96 dpi so one pixel is one workbook unit.
QImage pageImage(const TWorkbook& book, int sheet, const TCellRange& area)
{
    const QSizeF size = PrintableSize(book.Sheet(sheet).page);
    QImage img(size.toSize(), QImage::Format_RGB32);
    img.fill(Qt::white);
    const int dpm = qRound(96 / 0.0254);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    QPainter p(&img);
    PaintSheetPage(p, book, sheet, area, 1.0, 96.0 / img.logicalDpiY());
    return img;
}

// A sub-table of three columns (a wide label column, a count and the
// total) whose columns together are widthFactor times the printable width.
TWorkbook threeColumns(double widthFactor)
{
    TWorkbook b;
    b.SetColumnCount(0, 4);
    b.SetRowCount(0, 6);
    b.Sheet(0).page.orientation = TPageSetup::Portrait;
    const double room = PrintableSize(b.Sheet(0).page).width();
    const int label = int(room * widthFactor * 0.5);
    const int other = int(room * widthFactor * 0.25) + 1;
    b.SetColumnWidth(1, 0, label);
    b.SetColumnWidth(2, 0, other);
    b.SetColumnWidth(3, 0, other);
    b.SetCellText(1, 1, 0, QStringLiteral("项目"));
    b.SetCellText(2, 1, 0, QStringLiteral("人数"));
    b.SetCellText(3, 1, 0, QStringLiteral("合计"));
    for (int r = 2; r <= 5; ++r) {
        b.SetCellText(1, r, 0, QStringLiteral("第%1项").arg(r - 1));
        b.SetCellText(2, r, 0, QString::number(r * 3));
        b.SetCellText(3, r, 0, QString::number(r * 7));
    }
    return b;
}

int darkPixels(const QImage& img, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += dark(img.pixel(x, y));
    return n;
}
} // namespace

class TestWorkbookRender : public QObject {
    Q_OBJECT
private slots:
    void pdfOfSampleHasItsPage()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("统计表.pdf"));
        ExportSheetPdf(SampleWorkbook(), 0, path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray pdf = f.readAll();
        QVERIFY(pdf.startsWith("%PDF-"));
        QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1);
        QVERIFY(pdf.contains("/FontFile")); // the CJK font is embedded
    }

    void pageImageLooksRight()
    {
        TWorkbook b = SampleWorkbook();
        b.Sheet(0).page.printGridLines = true;
        b.SetCellText(1, 6, 0, QStringLiteral("备注")); // an unmerged row to compare the grid with
        const QList<TCellRange> pages = SheetPageAreas(b, 0);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0], (TCellRange{1, 1, 5, 6}));
        const QImage img = pageImage(b, 0, pages[0]);
        const QString keep = qEnvironmentVariable("VARNEL_HOME", QDir::tempPath());
        QDir().mkpath(keep);
        QVERIFY(img.save(QDir(keep).filePath(QStringLiteral("workbook-page.png"))));

        // Columns are 100 wide; rows 40, then 26 each: row 2 starts at y 40, row 3 at 66, row 4 at 92, row 6 at 144.
        // Grid line between columns 1 and 2 in the unmerged row 6, none inside the merged title.
        QCOMPARE(QColor(img.pixel(100, 157)), QColor(0xd0, 0xd0, 0xd0));
        for (int y = 2; y < 38; ++y)
            QVERIFY2(!dark(img.pixel(100, y)) && img.pixel(100, y) != qRgb(0xd0, 0xd0, 0xd0),
                     qPrintable(QString::number(y)));
        // Thin frame between columns 1 and 2 in row 3; thick line over row 2.
        QVERIFY(dark(img.pixel(100, 80)));
        QVERIFY(dark(img.pixel(0, 80)) && dark(img.pixel(500, 80))); // the outer frame shows on both edges
        QVERIFY(dark(img.pixel(50, 39)) && dark(img.pixel(50, 40)) && dark(img.pixel(50, 41)));
        QVERIFY(!dark(img.pixel(50, 44)));
        // No frame inside the merge holding the picture; green picture in its middle.
        QVERIFY(!dark(img.pixel(400, 95)));
        QCOMPARE(QColor(img.pixel(350, 118)), QColor(0, 160, 0));
        // Back colour of (2,3).
        QCOMPARE(QColor(img.pixel(104, 70)), QColor(255, 200, 200));
        // CJK glyphs drawn: the title across the merge and "甲" in (1,3).
        QVERIFY(QFontMetrics(QFont(TWorkbook::DefaultFontName())).inFont(QChar(u'甲')));
        QVERIFY(darkPixels(img, QRect(180, 5, 140, 30)) > 150);
        QVERIFY(darkPixels(img, QRect(3, 69, 30, 20)) > 20);
        QCOMPARE(darkPixels(img, QRect(40, 69, 55, 20)), 0); // left-aligned: the rest of the cell stays blank
    }

    // A sheet a little wider than the page prints smaller on one page, the
    // total column beside the others; one far wider is split at its size.
    void wideSheetFitsThePageWidth_data()
    {
        QTest::addColumn<double>("widthFactor");
        QTest::addColumn<int>("pages");
        QTest::newRow("fits as it is") << 0.9 << 1;
        QTest::newRow("a little wider: printed smaller") << 1.3 << 1;
        QTest::newRow("at the smallest size") << 1.0 / MinFitScale - 0.02 << 1;
        QTest::newRow("too wide to read smaller: split") << 1.8 << 2;
    }
    void wideSheetFitsThePageWidth()
    {
        QFETCH(double, widthFactor);
        QFETCH(int, pages);
        const TWorkbook b = threeColumns(widthFactor);
        const double scale = SheetPrintScale(b, 0);
        QVERIFY(scale >= MinFitScale && scale <= 1.0);
        const QList<TCellRange> areas = SheetPageAreas(b, 0);
        QCOMPARE(int(areas.size()), pages);
        if (pages == 1)
            QCOMPARE(areas[0], (TCellRange{1, 1, 3, 5}));
        const double room = PrintableSize(b.Sheet(0).page).width();
        for (const TCellRange& a : areas) {
            double width = 0;
            for (int c = a.col1; c <= a.col2; ++c)
                width += b.Sheet(0).columnWidth(c);
            QVERIFY(width * scale <= room + 0.5 || a.col1 == a.col2);
        }

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("子表.pdf"));
        ExportSheetPdf(b, 0, pdf);
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(int(f.readAll().count("/Type /Page\n")), pages);
        QProcess text;
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf,
                    QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        const QString first = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(first.contains(QStringLiteral("第4项")), qPrintable(first));
        QCOMPARE(first.contains(QStringLiteral("合计")), pages == 1);
    }

    void pagesCoverEveryUsedCellOnce()
    {
        TWorkbook b;
        b.SetColumnCount(0, 31);
        b.SetRowCount(0, 201);
        b.SetCellText(30, 200, 0, QStringLiteral("末"));
        b.Sheet(0).page.orientation = TPageSetup::Portrait;
        const QList<TCellRange> pages = SheetPageAreas(b, 0);
        QVERIFY(pages.size() > 4);
        const QSizeF room = PrintableSize(b.Sheet(0).page);
        QSet<quint64> seen;
        for (const TCellRange& p : pages) {
            QVERIFY(p.columns() * DefaultColumnWidth <= room.width());
            QVERIFY(p.rows() * DefaultRowHeight <= room.height());
            for (int r = p.row1; r <= p.row2; ++r)
                for (int c = p.col1; c <= p.col2; ++c)
                    QVERIFY(!seen.contains(quint64(r) << 32 | quint32(c))
                            && (seen.insert(quint64(r) << 32 | quint32(c)), true));
        }
        QCOMPARE(seen.size(), 30 * 200);
        QTemporaryDir dir;
        ExportSheetPdf(b, 0, dir.filePath(QStringLiteral("big.pdf")));
        QFile f(dir.filePath(QStringLiteral("big.pdf")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(int(f.readAll().count("/Type /Page\n")), int(pages.size()));
    }
};

QTEST_MAIN(TestWorkbookRender)
#include "tst_workbook_render.moc"

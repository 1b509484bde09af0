// A sheet the size the analysis tables are drawn at (251 columns by 2,001
// rows), every cell filled and framed, then saved, loaded and one screen of it
// drawn. Prints the figures; asserts nothing.

#include "client/report/workbook/SheetRenderer.h"
#include "client/report/workbook/Workbook.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {
// Returns the milliseconds since the timer's last start and restarts it, so consecutive calls time
// consecutive phases.
double ms(QElapsedTimer& t)
{
    const double v = t.nsecsElapsed() / 1e6;
    t.restart();
    return v;
}
} // namespace

int main(int argc, char** argv)
{
    // A platform already set in the environment is kept; only an unset one becomes offscreen.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QElapsedTimer t;
    t.start();

    TWorkbook book;
    book.SetColumnCount(0, 251);
    book.SetRowCount(0, 2001);
    book.SetCellText(1, 1, 0, QStringLiteral("党员发展情况分析表"));
    // Ranges are {first column, first row, last column, last row}, so the title spans columns 1 to
    // 250 of row 1.
    book.MergeCells({1, 1, 250, 1}, 0);
    // Pairs columns 2-3, 4-5 up to 248-249 in row 2: 124 merges, with column 250 left single.
    for (int c = 2; c + 1 <= 250; c += 2)
        book.MergeCells({c, 2, c + 1, 2}, 0);
    // Rows 2 to 2000 and columns 1 to 250 are filled: 1999 × 250 = 499,750 cells besides the
    // title.
    for (int r = 2; r <= 2000; ++r)
        for (int c = 1; c <= 250; ++c) {
            if (c == 1)
                book.SetCellText(c, r, 0, QStringLiteral("中共某某县第%1支部委员会").arg(r));
            else if (r == 2)
                book.SetCellText(c, r, 0, QStringLiteral("项目%1").arg(c));
            else
                book.SetCellNumber(c, r, 0, (r * 7919 + c * 104729) % 1000);
        }
    book.DrawRangeBorders({1, 2, 250, 2000}, 0, BorderThin);
    const double buildMs = ms(t);

    // Saving goes to memory, so no disk time is measured.
    const QByteArray bytes = book.SaveToBuffer();
    const double saveMs = ms(t);

    TWorkbook loaded;
    loaded.LoadFromBuffer(bytes);
    const double loadMs = ms(t);

    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(Qt::white);
    // Measuring and drawing use the loaded book, so rendering works on what loading produced.
    const TSheet& s = loaded.Sheet(0);
    TCellRange area{1, 1, 1, 1};
    // Columns are added while their summed width, starting from columns 0 and 1, is below the
    // screen width; the column that crosses the edge is included. With every column 100 px wide,
    // the loop stops at column 19 with 2000 px.
    for (int w = s.columnWidth(0) + s.columnWidth(1); area.col2 + 1 < s.columnCount() && w < screen.width();
         w += s.columnWidth(++area.col2)) { }
    for (int h = s.rowHeight(0) + s.rowHeight(1); area.row2 + 1 < s.rowCount() && h < screen.height();
         h += s.rowHeight(++area.row2)) { }
    TRenderOptions options;
    options.headers = true;
    options.selection = {3, 3, 6, 9};
    options.currentCol = 3;
    options.currentRow = 3;
    // Restarts the timer so the measuring loops above are not counted in the first render.
    ms(t);
    {
        // The painter lives in its own scope so it finishes before the timer is read.
        QPainter p(&screen);
        PaintSheetArea(p, loaded, 0, area, options);
    }
    const double firstRenderMs = ms(t);
    constexpr int repeats = 10;
    for (int i = 0; i < repeats; ++i) {
        QPainter p(&screen);
        // Each repeat draws an area of the same size shifted 500 + i rows down, rows the first
        // render did not draw.
        PaintSheetArea(p, loaded, 0, {area.col1, area.row1 + 500 + i, area.col2, area.row2 + 500 + i}, options);
    }
    const double renderMs = ms(t) / repeats;

    std::printf("sheet: 251 columns x 2001 rows, %lld cells, %lld merges\n", qlonglong(s.cells().size()),
                qlonglong(s.merges().size()));
    std::printf("build:  %8.1f ms\n", buildMs);
    std::printf("save:   %8.1f ms  (%lld bytes)\n", saveMs, qlonglong(bytes.size()));
    std::printf("load:   %8.1f ms\n", loadMs);
    std::printf("render one screen (1920x1080, %d x %d cells): first %.1f ms, then %.1f ms each\n", area.columns(),
                area.rows(), firstRenderMs, renderMs);
    // The round trip must reproduce the saved bytes exactly; this is the only check, and a
    // difference gives exit status 1.
    const QByteArray again = loaded.SaveToBuffer();
    std::printf("save again: %s\n", again == bytes ? "same bytes" : "DIFFERENT BYTES");
    return again == bytes ? 0 : 1;
}

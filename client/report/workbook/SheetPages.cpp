/*
 * Turns a sheet's page set-up into a Qt page layout, works out the print scale and each page's
 * cell range, and paints those pages onto a paged device or a PDF file. PrintableSize,
 * SheetPrintScale and SheetPageAreas all derive from the same set-up. A painter is then scaled
 * from workbook units to device pixels for each page.
 */
#include "client/report/workbook/SheetPages.h"

#include "client/report/workbook/SheetRenderer.h"
#include "client/report/workbook/Workbook.h"
#include "common/errors/VarnelError.h"
#include "common/system/FileReplacement.h"

#include <QFile>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

QPageLayout SheetPageLayout(const TPageSetup& page)
{
    return QPageLayout(page.pageSize(),
                       page.orientation == TPageSetup::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(page.marginLeftMm, page.marginTopMm, page.marginRightMm, page.marginBottomMm),
                       QPageLayout::Millimeter);
}

QSizeF PrintableSize(const TPageSetup& page)
{
    const QRectF mm = SheetPageLayout(page).paintRect(QPageLayout::Millimeter);
    // Converts millimetres to 1/96 inch: an A4 width of 210 mm less two 15 mm margins is 180 mm,
    // about 680 units.
    return mm.size() * (WorkbookUnitsPerInch / 25.4);
}

namespace {
// Splits first..last into runs whose sizes add up to at most room (a single
// item larger than room gets a run of its own).
template <typename Size> QList<QPair<int, int>> runs(int first, int last, double room, Size size)
{
    QList<QPair<int, int>> out;
    int start = first;
    double used = 0;
    for (int i = first; i <= last; ++i) {
        const double s = size(i);
        // The i > start test lets an oversized item start a run on its own. E.g. room 100 with
        // sizes 40, 40, 40 gives runs 1..2 and 3..3.
        if (i > start && used + s > room) {
            out.append({start, i - 1});
            start = i;
            used = 0;
        }
        used += s;
    }
    out.append({start, last});
    return out;
}
} // namespace

namespace {
// Clamped so that column 1 or more is printed, and never past the sheet's last column.
int lastUsedColumn(const TSheet& s) { return std::max(1, std::min(s.usedExtent().first, s.columnCount() - 1)); }
} // namespace

double SheetPrintScale(const TWorkbook& book, int sheet)
{
    const TSheet& s = book.Sheet(sheet);
    double width = 0;
    for (int c = 1; c <= lastUsedColumn(s); ++c)
        width += s.columnWidth(c);
    const double room = PrintableSize(s.page).width();
    // A width of 0 would divide by zero. A sheet that already fits prints at full size.
    if (width <= room || width <= 0)
        return 1.0;
    const double scale = room / width;
    // E.g. room 680 and width 800 give 0.85. A width of 1500 would need 0.45, below the limit, so
    // it prints at 1 and is split across pages.
    return scale >= MinFitScale ? scale : 1.0;
}

QList<TCellRange> SheetPageAreas(const TWorkbook& book, int sheet)
{
    const TSheet& s = book.Sheet(sheet);
    const int usedRow = s.usedExtent().second;
    const int lastCol = lastUsedColumn(s);
    const int lastRow = std::max(1, std::min(usedRow, s.rowCount() - 1));
    // At a smaller size a page holds more of the sheet's units.
    const QSizeF room = PrintableSize(s.page) / SheetPrintScale(book, sheet);
    const auto colRuns = runs(1, lastCol, room.width(), [&](int c) { return double(s.columnWidth(c)); });
    const auto rowRuns = runs(1, lastRow, room.height(), [&](int r) { return double(s.rowHeight(r)); });
    QList<TCellRange> pages;
    for (const auto& cr : colRuns)
        for (const auto& rr : rowRuns)
            pages.append({cr.first, rr.first, cr.second, rr.second});
    return pages;
}

void PaintSheetPage(QPainter& painter, const TWorkbook& book, int sheet, const TCellRange& area,
                    double devicePixelsPerUnit, double fontScale)
{
    TRenderOptions o;
    o.gridLines = book.Sheet(sheet).page.printGridLines;
    o.fontScale = fontScale;
    // Saving and restoring keeps the scale from compounding over successive pages drawn with the
    // same painter.
    painter.save();
    painter.scale(devicePixelsPerUnit, devicePixelsPerUnit);
    PaintSheetArea(painter, book, sheet, area, o);
    painter.restore();
}

void PaintSheetPages(QPagedPaintDevice& device, const TWorkbook& book, int sheet)
{
    const TSheet& s = book.Sheet(sheet);
    device.setPageLayout(SheetPageLayout(s.page));
    QPainter painter;
    if (!painter.begin(&device))
        throw EFOpenError(QStringLiteral("无法开始打印表页“%1”").arg(s.label));
    // On a 600-dpi device one unit is 6.25 pixels times the print scale, and fontScale is 96 / 600
    // = 0.16.
    const double perUnit = device.logicalDpiX() / WorkbookUnitsPerInch * SheetPrintScale(book, sheet);
    const double fontScale = WorkbookUnitsPerInch / device.logicalDpiY();
    const QList<TCellRange> pages = SheetPageAreas(book, sheet);
    for (int i = 0; i < pages.size(); ++i) {
        // The device starts on its first page, so a new page is requested only between pages.
        if (i > 0 && !device.newPage())
            throw EFOpenError(QStringLiteral("无法开始新的一页"));
        PaintSheetPage(painter, book, sheet, pages[i], perUnit, fontScale);
    }
    if (!painter.end())
        throw EFOpenError(QStringLiteral("打印表页“%1”未能完成").arg(s.label));
}

void ExportSheetPdf(const TWorkbook& book, int sheet, const QString& path)
{
    // Written beside the target, which it replaces when complete.
    TFileReplacement replacement(path);
    {
        // The writer lives in its own block so that it is destroyed before the file on disk is
        // checked.
        QPdfWriter pdf(replacement.TemporaryPath());
        pdf.setResolution(600);
        pdf.setCreator(QStringLiteral("Varnel"));
        pdf.setTitle(book.SheetLabel(sheet));
        PaintSheetPages(pdf, book, sheet);
    }
    QFile f(replacement.TemporaryPath());
    // A missing or empty file counts as a failed write, and the target is not replaced.
    if (!f.exists() || f.size() == 0)
        throw EFOpenError(QStringLiteral("无法写入PDF文件“%1”").arg(path));
    replacement.Commit();
}

/*
 * Builds the fonts and Qt text flags that cells are drawn with and measures text against a fixed
 * 96-dpi image, so sizes come out in workbook units whatever the screen. textSize is the single
 * measuring step: unwrapped it takes the widest line, and wrapped it asks Qt for the bounding box
 * using the cell's own flags. Best fit and the fit tests add padding and sum the widths or heights
 * of a cell's merge.
 */
#include "client/report/workbook/CellMeasure.h"

#include "client/report/workbook/Workbook.h"

#include <QFontMetricsF>
#include <QImage>

#include <cmath>

namespace {

// A 96-dpi surface: measuring on it gives widths in workbook units.
const QImage& measureSurface()
{
    static const QImage surface = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        // 96 / 0.0254 ≈ 3779.5 dots per metre, rounded to 3780, which the image reports back as
        // about 96 dpi.
        const int dpm = qRound(WorkbookUnitsPerInch / 0.0254);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    return surface;
}

QSizeF textSize(const TWorkbook& book, const TCellData* cell, const QString& text, double wrapWidth, double points = 0)
{
    const QFontMetricsF fm(MakeCellFont(book, cell, 1.0, points), &measureSurface());
    if (wrapWidth <= 0) {
        double w = 0;
        for (const QString& line : text.split(QLatin1Char('\n')))
            w = std::max(w, fm.horizontalAdvance(line));
        return {w, fm.height() * (text.count(QLatin1Char('\n')) + 1)};
    }
    // The very tall rectangle leaves the height unconstrained, so only the width causes wrapping.
    return fm.boundingRect(QRectF(0, 0, wrapWidth, 1e6), CellTextFlags(cell), text).size();
}

} // namespace

QFont MakeCellFont(const TWorkbook& book, const TCellData* cell, double fontScale, double pointsOverride)
{
    QFont f(book.FontName(cell ? cell->font : -1));
    // An override above 0 wins, then the cell's own size, then the workbook default. fontScale is
    // applied last, e.g. 10.5 × 96/600 = 1.68 points on a 600-dpi device.
    double points =
        pointsOverride > 0 ? pointsOverride : (cell && cell->size > 0 ? cell->size : TWorkbook::DefaultFontSize);
    f.setPointSizeF(points * fontScale);
    if (cell) {
        f.setBold(cell->style & CellStyle::Bold);
        f.setItalic(cell->style & CellStyle::Italic);
        f.setUnderline(cell->style & CellStyle::Underline);
    }
    f.setHintingPreference(QFont::PreferNoHinting); // the same widths on screen and paper
    // Characters are drawn as the font's character map gives them, without
    // the substitutions of text shaping where a script needs none. Shaped,
    // a number in the CJK font that ends in a letter ("…001X") took digit
    // glyphs that the character map does not name, and a PDF then held no
    // text for them (only the "X" could be found or copied).
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

int CellTextFlags(const TCellData* cell)
{
    const int a = cell ? cell->align : 0;
    // Word wrap is always on. Horizontal flags are tried as Center, Right, Left in that order, so
    // Left|Right gives right. With none set, a number goes right and text goes left.
    int flags = Qt::TextWordWrap;
    if (a & CellAlign::Center)
        flags |= Qt::AlignHCenter;
    else if (a & CellAlign::Right)
        flags |= Qt::AlignRight;
    else if (a & CellAlign::Left)
        flags |= Qt::AlignLeft;
    else
        flags |= (cell && cell->hasNumber) ? Qt::AlignRight : Qt::AlignLeft;
    if (a & CellAlign::Top)
        flags |= Qt::AlignTop;
    else if (a & CellAlign::Bottom)
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignVCenter;
    return flags;
}

int BestFitColumnWidth(const TWorkbook& book, int sheet, int col)
{
    const TSheet& s = book.Sheet(sheet);
    double need = 0;
    for (int row = 1; row < s.rowCount(); ++row) {
        const TCellData* c = s.cell(col, row);
        // Row 0 is the header. Cells under a merge wider than one column are skipped, so a heading
        // merged across columns never widens a single column.
        if (!c || c->text.isEmpty() || s.mergedRange(col, row).columns() > 1)
            continue;
        need = std::max(need, textSize(book, c, c->text, 0).width());
    }
    // Padding is added on both sides plus one unit, e.g. a widest line of 50.2 gives 51 + 7 = 58.
    return std::max(MinimumBestFit, int(std::ceil(need)) + 2 * CellPaddingX + 1);
}

int BestFitRowHeight(const TWorkbook& book, int sheet, int row)
{
    const TSheet& s = book.Sheet(sheet);
    const QFontMetricsF plain(MakeCellFont(book, nullptr, 1.0), &measureSurface());
    // Starting from one line of the default font keeps an empty row from collapsing.
    double need = plain.height();
    for (int col = 1; col < s.columnCount(); ++col) {
        const TCellData* c = s.cell(col, row);
        if (!c || c->text.isEmpty())
            continue;
        const TCellRange m = s.mergedRange(col, row);
        // Text in a merge spanning several rows does not set any one row's height.
        if (m.rows() > 1)
            continue;
        int width = 0;
        for (int mc = m.col1; mc <= m.col2; ++mc)
            width += s.columnWidth(mc);
        // The wrap width is the merge's total width less padding, kept at 1 or more.
        need = std::max(need, textSize(book, c, c->text, std::max(1, width - 2 * CellPaddingX)).height());
    }
    return std::max(MinimumBestFit, int(std::ceil(need)) + 2 * CellPaddingY);
}

bool TextFitsCell(const TWorkbook& book, int sheet, int col, int row, const QString& text, double points)
{
    const TSheet& s = book.Sheet(sheet);
    const TCellRange m = book.MergedRange(col, row, sheet);
    if (text.isEmpty())
        return true;
    int width = 0, height = 0;
    for (int c = m.col1; c <= m.col2; ++c)
        width += s.columnWidth(c);
    for (int r = m.row1; r <= m.row2; ++r)
        height += s.rowHeight(r);
    const double availW = width - 2 * CellPaddingX, availH = height - 2 * CellPaddingY;
    if (availW <= 0 || availH <= 0)
        return false;
    // The merge's first cell supplies the font. The 0.01 absorbs rounding in the comparisons.
    const QSizeF size = textSize(book, s.cell(m.col1, m.row1), text, availW, points);
    return size.width() <= availW + 0.01 && size.height() <= availH + 0.01;
}

bool TextFitsCellWidth(const TWorkbook& book, int sheet, int col, int row, const QString& text, double points)
{
    const TSheet& s = book.Sheet(sheet);
    const TCellRange m = book.MergedRange(col, row, sheet);
    int width = 0;
    for (int c = m.col1; c <= m.col2; ++c)
        width += s.columnWidth(c);
    return textSize(book, s.cell(m.col1, m.row1), text, 0, points).width() <= width - 2 * CellPaddingX + 0.01;
}

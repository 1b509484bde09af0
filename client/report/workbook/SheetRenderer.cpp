/*
 * Paints a rectangle of a sheet with a QPainter in workbook units, for both the screen view and
 * printed pages. PaintSheetArea builds a TAreaGeometry of cumulative column and row edges and
 * collects the merges that reach into the area. It then draws in layers: headers, fills, grid
 * lines, text and pictures, borders and finally the selection, so each layer sits on the earlier
 * ones. A merged block is drawn once, from its first cell, over its whole rectangle.
 */
#include "client/report/workbook/SheetRenderer.h"

#include "client/report/workbook/CellMeasure.h"
#include "client/report/workbook/Workbook.h"

#include <QHash>
#include <QImage>
#include <QPainter>

#include <vector>

QString ColumnLetters(int col)
{
    QString s;
    // Bijective base 26: 1 is A and 26 is Z. 28 gives B, then A is prepended, giving "AB". Column
    // 0 gives an empty string.
    for (int n = col; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

namespace {

// Positions of columns and rows relative to the area's first cell; cells
// before the area (reached by merges) get negative positions.
class TAreaGeometry {
public:
    TAreaGeometry(const TSheet& s, const TCellRange& area, double ox, double oy)
        : m_sheet(s), m_area(area), m_ox(ox), m_oy(oy)
    {
        // Edges are running sums, one more than the number of columns: area 3..4 with widths 72
        // and 50 from origin 40 gives 40, 112, 162.
        m_xs.resize(size_t(area.columns() + 1));
        m_xs[0] = ox;
        for (int c = area.col1; c <= area.col2; ++c)
            m_xs[size_t(c - area.col1 + 1)] = m_xs[size_t(c - area.col1)] + s.columnWidth(c);
        m_ys.resize(size_t(area.rows() + 1));
        m_ys[0] = oy;
        for (int r = area.row1; r <= area.row2; ++r)
            m_ys[size_t(r - area.row1 + 1)] = m_ys[size_t(r - area.row1)] + s.rowHeight(r);
    }
    double x(int col) const
    {
        if (col >= m_area.col1 && col <= m_area.col2 + 1)
            return m_xs[size_t(col - m_area.col1)];
        // Outside the table it walks the sheet's sizes outward from the nearer end. For an area
        // starting at column 3, x(1) is the origin minus the widths of columns 1 and 2.
        double v = col < m_area.col1 ? m_ox : m_xs.back();
        if (col < m_area.col1)
            for (int c = col; c < m_area.col1; ++c)
                v -= m_sheet.columnWidth(c);
        else
            for (int c = m_area.col2 + 1; c < col; ++c)
                v += m_sheet.columnWidth(c);
        return v;
    }
    double y(int row) const
    {
        if (row >= m_area.row1 && row <= m_area.row2 + 1)
            return m_ys[size_t(row - m_area.row1)];
        double v = row < m_area.row1 ? m_oy : m_ys.back();
        if (row < m_area.row1)
            for (int r = row; r < m_area.row1; ++r)
                v -= m_sheet.rowHeight(r);
        else
            for (int r = m_area.row2 + 1; r < row; ++r)
                v += m_sheet.rowHeight(r);
        return v;
    }
    QRectF rect(const TCellRange& r) const
    {
        return QRectF(QPointF(x(r.col1), y(r.row1)), QPointF(x(r.col2 + 1), y(r.row2 + 1)));
    }
    QRectF areaRect() const { return QRectF(QPointF(m_xs.front(), m_ys.front()), QPointF(m_xs.back(), m_ys.back())); }

private:
    const TSheet& m_sheet;
    TCellRange m_area;
    double m_ox, m_oy;
    std::vector<double> m_xs, m_ys;
};

// Uses the same packing as the sheet's private key, here only for the covered-cell hash.
quint64 key(int col, int row) { return (quint64(quint32(row)) << 32) | quint32(col); }

QPen borderPen(int style)
{
    QPen pen(Qt::black);
    // Square caps let solid lines close at corners. Dashed and dotted lines use flat caps so that
    // the pattern is not lengthened.
    pen.setCapStyle(Qt::SquareCap);
    switch (style) {
    case BorderMedium: pen.setWidthF(2); break;
    case BorderThick: pen.setWidthF(3); break;
    case BorderDashed:
        pen.setWidthF(1);
        pen.setStyle(Qt::DashLine);
        pen.setCapStyle(Qt::FlatCap);
        break;
    case BorderDotted:
        pen.setWidthF(1);
        pen.setStyle(Qt::DotLine);
        pen.setCapStyle(Qt::FlatCap);
        break;
    // Thin, and any value not listed, gives a solid line one unit wide. Widths are in the
    // painter's units, so they grow with its scale.
    default: pen.setWidthF(1); break;
    }
    return pen;
}

void drawBorderLine(QPainter& p, QPointF a, QPointF b, int style, bool vertical)
{
    if (style == BorderDouble) {
        // Two thin lines, 1.5 units either side of the edge and 3 units apart.
        const QPointF d = vertical ? QPointF(1.5, 0) : QPointF(0, 1.5);
        p.setPen(borderPen(BorderThin));
        p.drawLine(a - d, b - d);
        p.drawLine(a + d, b + d);
        return;
    }
    p.setPen(borderPen(style));
    p.drawLine(a, b);
}

void drawContent(QPainter& p, const TWorkbook& book, const TCellData& c, const QRectF& r, double fontScale)
{
    if (!c.image.isEmpty()) {
        // Data that Qt cannot decode leaves the image null and is skipped, and any text is still
        // drawn.
        const QImage img = QImage::fromData(c.image);
        if (!img.isNull()) {
            const QRectF inner = r.adjusted(1, 1, -1, -1);
            QSizeF sz = img.size();
            // Scaled to fit inside the rectangle less one unit on each side, keeping its
            // proportions, then centred.
            sz.scale(inner.size(), Qt::KeepAspectRatio);
            const QRectF target(inner.center() - QPointF(sz.width() / 2, sz.height() / 2), sz);
            p.drawImage(target, img);
        }
    }
    if (c.text.isEmpty())
        return;
    p.save();
    p.setClipRect(r, Qt::IntersectClip); // text never spills into the next cell
    p.setFont(MakeCellFont(book, &c, fontScale));
    p.setPen(c.textColor ? QColor::fromRgb(c.textColor) : QColor(Qt::black));
    p.drawText(r.adjusted(CellPaddingX, CellPaddingY, -CellPaddingX, -CellPaddingY), CellTextFlags(&c), c.text);
    p.restore();
}

void drawHeaders(QPainter& p, const TSheet& s, const TCellRange& area, const TAreaGeometry& g, const TRenderOptions& o)
{
    const double w0 = s.columnWidth(0), h0 = s.rowHeight(0);
    const QColor face(0xf0, 0xf0, 0xf0), marked(0xd8, 0xe4, 0xf4);
    QFont f(TWorkbook::DefaultFontName());
    // Header labels use a fixed 9-point default font, scaled like cell text.
    f.setPointSizeF(9 * o.fontScale);
    p.setFont(f);
    p.fillRect(QRectF(0, 0, w0, h0), face);
    for (int c = area.col1; c <= area.col2; ++c) {
        const QRectF r(QPointF(g.x(c), 0), QPointF(g.x(c + 1), h0));
        // A column header is marked when its column lies in the selection's column span, whatever
        // the selected rows.
        const bool sel = o.selection.isValid() && c >= o.selection.col1 && c <= o.selection.col2;
        p.fillRect(r, sel ? marked : face);
        p.setPen(QColor(0xa0, 0xa0, 0xa0));
        p.drawLine(r.topRight(), r.bottomRight());
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignCenter, ColumnLetters(c));
    }
    for (int row = area.row1; row <= area.row2; ++row) {
        const QRectF r(QPointF(0, g.y(row)), QPointF(w0, g.y(row + 1)));
        const bool sel = o.selection.isValid() && row >= o.selection.row1 && row <= o.selection.row2;
        p.fillRect(r, sel ? marked : face);
        p.setPen(QColor(0xa0, 0xa0, 0xa0));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignCenter, QString::number(row));
    }
    p.setPen(QColor(0xa0, 0xa0, 0xa0));
    p.drawLine(QPointF(0, h0), QPointF(g.x(area.col2 + 1), h0));
    p.drawLine(QPointF(w0, 0), QPointF(w0, g.y(area.row2 + 1)));
}

} // namespace

void PaintSheetArea(QPainter& p, const TWorkbook& book, int sheet, const TCellRange& area, const TRenderOptions& o)
{
    const TSheet& s = book.Sheet(sheet);
    if (!area.isValid())
        return;
    // Without headers, the area's first cell sits at the painter's origin.
    const double ox = o.headers ? s.columnWidth(0) : 0, oy = o.headers ? s.rowHeight(0) : 0;
    const TAreaGeometry g(s, area, ox, oy);
    p.save();
    // Turning antialiasing off keeps one-unit lines and fills sharp, while text and scaled
    // pictures stay smooth.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (o.headers)
        drawHeaders(p, s, area, g, o);
    // A little room around the area so frames on its outer edges show whole.
    p.setClipRect(g.areaRect().adjusted(-2, -2, 2, 2));

    // Merges that reach into the area, and which cells they cover.
    std::vector<TCellRange> merges;
    // Maps each cell of the area that lies inside a merge to that merge's index in merges. Cells
    // of a merge outside the area are not entered.
    QHash<quint64, int> covered;
    for (const TCellRange& m : s.merges()) {
        if (!m.intersects(area))
            continue;
        merges.push_back(m);
        for (int r = std::max(m.row1, area.row1); r <= std::min(m.row2, area.row2); ++r)
            for (int c = std::max(m.col1, area.col1); c <= std::min(m.col2, area.col2); ++c)
                covered.insert(key(c, r), int(merges.size()) - 1);
    }
    auto mergeOf = [&](int c, int r) -> const TCellRange* {
        auto it = covered.constFind(key(c, r));
        return it == covered.cend() ? nullptr : &merges[size_t(*it)];
    };

    // Fills.
    for (int r = area.row1; r <= area.row2; ++r)
        for (int c = area.col1; c <= area.col2; ++c) {
            // Cells under a merge are skipped here. The merge is filled below with its first
            // cell's colour over its whole rectangle, even when that cell lies outside the area.
            if (mergeOf(c, r))
                continue;
            const TCellData* cell = s.cell(c, r);
            if (cell && cell->backColor)
                p.fillRect(g.rect({c, r, c, r}), QColor::fromRgb(cell->backColor));
        }
    for (const TCellRange& m : merges)
        if (const TCellData* cell = s.cell(m.col1, m.row1); cell && cell->backColor)
            p.fillRect(g.rect(m), QColor::fromRgb(cell->backColor));

    // Grid lines: the right and bottom edge of each cell, none inside a merge.
    if (o.gridLines) {
        QPen pen(o.gridColor);
        pen.setWidthF(0); // one device pixel whatever the scale
        p.setPen(pen);
        const QRectF all = g.areaRect();
        // Each cell draws only its right and bottom edges, so the area's top and left edges are
        // drawn once here.
        p.drawLine(all.topLeft(), all.topRight());
        p.drawLine(all.topLeft(), all.bottomLeft());
        for (int r = area.row1; r <= area.row2; ++r)
            for (int c = area.col1; c <= area.col2; ++c) {
                const TCellRange* m = mergeOf(c, r);
                const double x1 = g.x(c), x2 = g.x(c + 1), y1 = g.y(r), y2 = g.y(r + 1);
                // Inside a merge, only the last column draws a right edge and only the last row a
                // bottom edge, so no lines cross the block.
                if (!m || c == m->col2)
                    p.drawLine(QPointF(x2, y1), QPointF(x2, y2));
                if (!m || r == m->row2)
                    p.drawLine(QPointF(x1, y2), QPointF(x2, y2));
            }
    }

    // Text and pictures.
    for (int r = area.row1; r <= area.row2; ++r)
        for (int c = area.col1; c <= area.col2; ++c)
            if (!mergeOf(c, r))
                if (const TCellData* cell = s.cell(c, r))
                    drawContent(p, book, *cell, g.rect({c, r, c, r}), o.fontScale);
    // A merge's text is laid out over the full merged rectangle and then clipped. A merge split
    // across pages therefore shows the matching part of its text on each page.
    for (const TCellRange& m : merges)
        if (const TCellData* cell = s.cell(m.col1, m.row1))
            drawContent(p, book, *cell, g.rect(m), o.fontScale);

    // Borders, each on its own edge, none inside a merge. Cells of a merge
    // outside the area still frame the part of the merge that shows.
    auto drawBorders = [&](int c, int r) {
        const TCellData* cell = s.cell(c, r);
        // A cell with no border set is skipped before any merge lookup.
        if (!cell || cell->borders == std::array<quint8, 4>{})
            return;
        const TCellRange* mp = mergeOf(c, r);
        const TCellRange m = mp ? *mp : TCellRange{c, r, c, r};
        const double x1 = g.x(c), x2 = g.x(c + 1), y1 = g.y(r), y2 = g.y(r + 1);
        // An edge is drawn only by a cell lying on that edge of its merge, so the frame of a
        // merged block comes from the cells along its sides.
        if (int b = cell->borders[SideLeft]; b && c == m.col1)
            drawBorderLine(p, {x1, y1}, {x1, y2}, b, true);
        if (int b = cell->borders[SideRight]; b && c == m.col2)
            drawBorderLine(p, {x2, y1}, {x2, y2}, b, true);
        if (int b = cell->borders[SideTop]; b && r == m.row1)
            drawBorderLine(p, {x1, y1}, {x2, y1}, b, false);
        if (int b = cell->borders[SideBottom]; b && r == m.row2)
            drawBorderLine(p, {x1, y2}, {x2, y2}, b, false);
    };
    for (int r = area.row1; r <= area.row2; ++r)
        for (int c = area.col1; c <= area.col2; ++c)
            drawBorders(c, r);

    // Selection (screen only).
    if (o.selection.isValid() && o.selection.intersects(area)) {
        // The translucent fill covers the whole selection rectangle and is cut by the area's clip.
        p.fillRect(g.rect(o.selection), QColor(0x33, 0x66, 0xcc, 0x30));
        if (area.contains(o.currentCol, o.currentRow)) {
            QPen pen(QColor(0x21, 0x5c, 0xb8));
            pen.setWidthF(2);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The current cell's frame follows its merge and is inset one unit so that the 2-unit
            // pen stays inside it.
            p.drawRect(g.rect(s.mergedRange(o.currentCol, o.currentRow)).adjusted(1, 1, -1, -1));
        }
    }
    p.restore();
}

/*
 * Copies a rectangle of one sheet into a self-contained TCellClip and writes a clip back onto a
 * sheet, possibly one in another workbook. Positions are stored relative to the range's first cell
 * and fonts are stored by name. PasteAt turns these back into absolute cells and the target
 * workbook's font indexes.
 */
#include "client/report/workbook/CellClip.h"

#include "client/report/workbook/Workbook.h"
#include "common/errors/VarnelError.h"

TCellClip CopyRange(const TWorkbook& book, int sheet, const TCellRange& range)
{
    const TSheet& s = book.Sheet(sheet);
    // Both corners must be real cells, so a range touching header column or row 0 is refused.
    if (!range.isValid() || !s.isCell(range.col1, range.row1) || !s.isCell(range.col2, range.row2))
        throw EConvertError(QStringLiteral("复制的区域不在表页“%1”的范围内").arg(s.label));
    TCellClip clip;
    clip.columns = range.columns();
    clip.rows = range.rows();
    for (int c = range.col1; c <= range.col2; ++c)
        clip.widths.append(s.columnWidth(c));
    for (int r = range.row1; r <= range.row2; ++r)
        clip.heights.append(s.rowHeight(r));
    for (int r = range.row1; r <= range.row2; ++r)
        for (int c = range.col1; c <= range.col2; ++c)
            if (const TCellData* cell = s.cell(c, r))
                clip.items.push_back(
                    {c - range.col1, r - range.row1, *cell, cell->font >= 0 ? book.FontName(cell->font) : QString()});
    // A merge is taken when it lies wholly inside the range; one cut by the
    // range edge cannot be rebuilt and is left out.
    for (const TCellRange& m : s.merges())
        if (range.contains(m.col1, m.row1) && range.contains(m.col2, m.row2))
            clip.merges.append({m.col1 - range.col1, m.row1 - range.row1, m.col2 - range.col1, m.row2 - range.row1});
    return clip;
}

void PasteAt(TWorkbook& book, int sheet, int col, int row, const TCellClip& clip, bool withSizes)
{
    TSheet& s = book.Sheet(sheet);
    if (col < 1 || row < 1)
        throw EConvertError(QStringLiteral("粘贴位置（%1, %2）无效").arg(col).arg(row));
    if (clip.columns <= 0 || clip.rows <= 0)
        return;
    // Example: a 3×2 clip pasted at (5, 4) covers columns 5..7 and rows 4..5. A sheet of 7 columns
    // grows to 8 so that column 7 exists.
    const TCellRange target{col, row, col + clip.columns - 1, row + clip.rows - 1};
    if (target.col2 >= s.columnCount())
        s.setColumnCount(target.col2 + 1);
    if (target.row2 >= s.rowCount())
        s.setRowCount(target.row2 + 1);
    // Merges that overlap the target are removed whole, including their parts outside it, so no
    // old merge straddles the pasted cells.
    s.unmerge(target);
    for (int r = target.row1; r <= target.row2; ++r)
        for (int c = target.col1; c <= target.col2; ++c)
            s.clearCell(c, r);
    if (withSizes) {
        for (int i = 0; i < clip.columns; ++i)
            s.setColumnWidth(col + i, clip.widths.value(i, DefaultColumnWidth));
        for (int i = 0; i < clip.rows; ++i)
            s.setRowHeight(row + i, clip.heights.value(i, DefaultRowHeight));
    }
    for (const TCellClip::Item& item : clip.items) {
        TCellData data = item.data;
        // Font indexes are looked up by name in the target workbook. An empty name means the
        // default font, -1.
        data.font = item.fontName.isEmpty() ? -1 : book.FontIndex(item.fontName);
        s.cellRef(col + item.col, row + item.row) = std::move(data);
    }
    for (const TCellRange& m : clip.merges)
        s.merge({col + m.col1, row + m.row1, col + m.col2, row + m.row2});
}

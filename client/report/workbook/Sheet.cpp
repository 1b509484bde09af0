/*
 * Implements a sheet's size, column and row sizing, sparse cell storage and merge list, rejecting
 * out-of-range counts and addresses with EConvertError. Cells are kept in a hash under a key with
 * the row in the high 32 bits and the column in the low 32 bits. Merges are kept in a list that is
 * scanned in order.
 */
#include "client/report/workbook/Sheet.h"

#include "common/errors/VarnelError.h"

#include <algorithm>

TSheet::TSheet(QString label_, int columns, int rows) : label(std::move(label_))
{
    setColumnCount(columns);
    setRowCount(rows);
}

void TSheet::setColumnCount(int n)
{
    if (n < 1 || n > MaxSheetColumns)
        throw EConvertError(QStringLiteral("列数 %1 超出范围（1 至 %2）").arg(n).arg(MaxSheetColumns));
    const int old = columnCount();
    m_colWidths.resize(n);
    // Only new entries get a width: column 0 gets the header width and the rest the default, so a
    // new 10-column sheet has 40 followed by nine 72s.
    for (int c = old; c < n; ++c)
        m_colWidths[c] = c == 0 ? HeaderColumnWidth : DefaultColumnWidth;
    if (n < old) {
        // Shrinking to n keeps columns 0..n-1. A merge reaching past the new edge is dropped
        // whole, not cut.
        m_cells.removeIf([n](const auto& it) { return keyColumn(it.key()) >= n; });
        m_merges.removeIf([n](const TCellRange& m) { return m.col2 >= n; });
    }
}

void TSheet::setRowCount(int n)
{
    if (n < 1 || n > MaxSheetRows)
        throw EConvertError(QStringLiteral("行数 %1 超出范围（1 至 %2）").arg(n).arg(MaxSheetRows));
    const int old = rowCount();
    m_rowHeights.resize(n);
    for (int r = old; r < n; ++r)
        m_rowHeights[r] = DefaultRowHeight;
    if (n < old) {
        m_cells.removeIf([n](const auto& it) { return keyRow(it.key()) >= n; });
        m_merges.removeIf([n](const TCellRange& m) { return m.row2 >= n; });
    }
}

void TSheet::setColumnWidth(int col, int width)
{
    if (col < 0 || col >= columnCount())
        throw EConvertError(QStringLiteral("列号 %1 超出范围").arg(col));
    // Column 0, the header, may be sized too. Widths are clamped to 0..MaxCellExtent.
    m_colWidths[col] = std::clamp(width, 0, MaxCellExtent);
}

void TSheet::setRowHeight(int row, int height)
{
    if (row < 0 || row >= rowCount())
        throw EConvertError(QStringLiteral("行号 %1 超出范围").arg(row));
    m_rowHeights[row] = std::clamp(height, 0, MaxCellExtent);
}

const TCellData* TSheet::cell(int col, int row) const
{
    auto it = m_cells.constFind(key(col, row));
    return it == m_cells.cend() ? nullptr : &it.value();
}

TCellData& TSheet::cellRef(int col, int row)
{
    if (!isCell(col, row))
        throw EConvertError(QStringLiteral("单元格（%1, %2）不在表页“%3”的范围内").arg(col).arg(row).arg(label));
    // QHash's operator[] inserts a default, empty TCellData when the key is missing.
    return m_cells[key(col, row)];
}

void TSheet::dropIfEmpty(int col, int row)
{
    auto it = m_cells.find(key(col, row));
    if (it != m_cells.end() && it->isEmpty())
        m_cells.erase(it);
}

void TSheet::merge(const TCellRange& range)
{
    if (!range.isValid() || !isCell(range.col1, range.row1) || !isCell(range.col2, range.row2))
        throw EConvertError(QStringLiteral("合并的区域不在表页“%1”的范围内").arg(label));
    unmerge(range);
    // A single-cell range only unmerges whatever it meets, since a one-cell merge is never stored.
    if (!range.isSingleCell())
        m_merges.append(range);
}

int TSheet::unmerge(const TCellRange& range)
{
    return int(m_merges.removeIf([&](const TCellRange& m) { return m.intersects(range); }));
}

TCellRange TSheet::mergedRange(int col, int row) const
{
    // The first merge containing the cell is returned. Merges never overlap, because merge removes
    // every merge that meets a new one before appending it.
    for (const TCellRange& m : m_merges)
        if (m.contains(col, row))
            return m;
    return {col, row, col, row};
}

QPair<int, int> TSheet::usedExtent() const
{
    int lastCol = 0, lastRow = 0;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        lastCol = std::max(lastCol, keyColumn(it.key()));
        lastRow = std::max(lastRow, keyRow(it.key()));
    }
    for (const TCellRange& m : m_merges) {
        lastCol = std::max(lastCol, m.col2);
        lastRow = std::max(lastRow, m.row2);
    }
    return {lastCol, lastRow};
}

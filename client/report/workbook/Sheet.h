#pragma once
// One sheet of a workbook: its label, size, column widths, row heights, page
// set-up, merges and the cells that hold anything (sparse).
//
// Counts include the header column and header row: a sheet of n columns has
// cells in columns 1 .. n-1; column 0 and row 0 are the headers the view shows
// ("A", "B", ... and 1, 2, ...). Widths and heights are in workbook units of
// 1/96 inch (a pixel of a 96-dpi screen), index 0 being the header's.

#include "client/report/workbook/CellData.h"
#include "client/report/workbook/CellRange.h"
#include "client/report/workbook/PageSetup.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

constexpr double WorkbookUnitsPerInch = 96.0;
constexpr int DefaultColumnWidth = 72;
constexpr int DefaultRowHeight = 26; // one line of the default CJK font with its padding
constexpr int HeaderColumnWidth = 40;
constexpr int MaxSheetColumns = 16385; // 16384 usable columns, as in xlsx
constexpr int MaxSheetRows = 1048577; // 1048576 usable rows
constexpr int MaxCellExtent = 4000; // widest column / tallest row, units

class TSheet {
public:
    explicit TSheet(QString label = {}, int columns = 10, int rows = 20);

    QString label;
    TPageSetup page;

    int columnCount() const { return int(m_colWidths.size()); }
    int rowCount() const { return int(m_rowHeights.size()); }
    // Shrinking drops the cells and merges that no longer fit.
    void setColumnCount(int n);
    void setRowCount(int n);

    int columnWidth(int col) const { return m_colWidths.value(col, 0); }
    int rowHeight(int row) const { return m_rowHeights.value(row, 0); }
    void setColumnWidth(int col, int width);
    void setRowHeight(int row, int height);

    bool isCell(int col, int row) const { return col >= 1 && row >= 1 && col < columnCount() && row < rowCount(); }
    // nullptr for a cell that holds nothing.
    const TCellData* cell(int col, int row) const;
    // The cell to change; created empty when missing. The address must be valid.
    TCellData& cellRef(int col, int row);
    void clearCell(int col, int row) { m_cells.remove(key(col, row)); }
    // Room for this many cells, for a writer that knows how many it fills.
    void reserveCells(qsizetype count) { m_cells.reserve(count); }
    // Drops cells that have become empty (after a clear of attributes).
    void dropIfEmpty(int col, int row);
    const QHash<quint64, TCellData>& cells() const { return m_cells; }
    static int keyColumn(quint64 k) { return int(k & 0xffffffffu); }
    static int keyRow(quint64 k) { return int(k >> 32); }

    const QList<TCellRange>& merges() const { return m_merges; }
    // Merging removes every earlier merge that meets the range.
    void merge(const TCellRange& range);
    // Removes every merge that meets the range; returns how many went.
    int unmerge(const TCellRange& range);
    // The merge holding the cell, or the cell alone.
    TCellRange mergedRange(int col, int row) const;

    // The last column and row that hold a cell or a merge (0 when none).
    QPair<int, int> usedExtent() const;

    bool operator==(const TSheet&) const = default;

private:
    static quint64 key(int col, int row) { return (quint64(quint32(row)) << 32) | quint32(col); }

    QVector<int> m_colWidths;
    QVector<int> m_rowHeights;
    QHash<quint64, TCellData> m_cells;
    QList<TCellRange> m_merges;
};

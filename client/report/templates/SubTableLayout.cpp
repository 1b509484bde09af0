/*
 * Lays a sub-table's row-item and column-item trees out on a freshly rebuilt sheet. Draw
 * normalises both trees and measures their depth and visible count. It then writes merged header
 * captions, sequence numbers and code letters, sets column widths, styles the table area, colours
 * and tags the computed blocks through TagBlocks, and finally writes the title row and the row of
 * unit, period and table number. Statistical tables repeat this layout side by side, once per row
 * group. Other tables get a single caption row of first-level columns and one fixed block of 252
 * logical rows. The returned blocks and period column are what the save step stores.
 */
#include "client/report/templates/SubTableLayout.h"

#include <algorithm>
#include <functional>

namespace SubTableLayout {
namespace {

// Gives 0 for an empty list, otherwise the deepest level reached, with the given level counting as
// the first. Example: one item whose child has a child, called at level 1, gives 3.
int maxLevel(const QList<TDrawItem>& items, int level)
{
    int best = items.isEmpty() ? 0 : level;
    for (const TDrawItem& item : items)
        best = std::max(best, maxLevel(item.children, level + 1));
    return best;
}

// Counts every item that takes a row or column, at any depth; a hidden parent adds nothing itself,
// but its visible descendants count.
int visibleCount(const QList<TDrawItem>& items)
{
    int n = 0;
    for (const TDrawItem& item : items)
        n += (item.noVisible ? 0 : 1) + visibleCount(item.children);
    return n;
}

void setNumber(TSheet& sheet, int col, int row, double value)
{
    TCellData& cell = sheet.cellRef(col, row);
    cell.number = value;
    cell.hasNumber = true;
}

} // namespace

// The text and tag always go into the range's top-left cell; the range is merged only when it is
// valid and covers more than one cell.
void PutCaption(TSheet& sheet, TCellRange range, const QString& text, const QString& tag)
{
    TCellData& cell = sheet.cellRef(range.col1, range.row1);
    cell.text = text;
    cell.tag = tag;
    if (range.isValid() && !range.isSingleCell())
        sheet.merge(range);
}

// Since every leaf is made visible, each hidden item that remains has at least one visible
// descendant, so the spans Draw derives from visibleCount are never empty.
void Normalize(QList<TDrawItem>& items, int level)
{
    for (TDrawItem& item : items) {
        if (item.children.isEmpty())
            item.noVisible = false;
        if (level > 1)
            item.isNewLine = false;
        Normalize(item.children, level + 1);
    }
}

// Cycles every 26 columns: 1 gives A, 26 gives Z and 28 gives B.
QString ColumnLetter(int n) { return QString(QChar(u'A' + (n - 1) % 26)); }

int UsableWidth(const TPageSetup& page)
{
    // Landscape takes the longer paper side and portrait the shorter. Example: A4 portrait with 10
    // mm margins on each side leaves 190 mm, about 7.48 inches, which is scaled by
    // WorkbookUnitsPerInch and then reduced by 10.
    const QSizeF mm = page.pageSize().size(QPageSize::Millimeter);
    const double paperMm = page.orientation == TPageSetup::Landscape ? std::max(mm.width(), mm.height())
                                                                     : std::min(mm.width(), mm.height());
    const double usableMm = paperMm - page.marginLeftMm - page.marginRightMm;
    return int(usableMm / 25.4 * WorkbookUnitsPerInch) - 10;
}

void TagBlocks(TSheet& sheet, const QList<TRptBlock>& blocks)
{
    // Cells beyond the sheet's current row or column count are skipped. Example: a block starting
    // at sheet row 6 with logical top 4 tags sheet row 7 as logical row 5.
    for (const TRptBlock& b : blocks)
        for (int row = b.startRow; row <= b.endRow && row < sheet.rowCount(); ++row)
            for (int col = b.startColumn; col <= b.endColumn && col < sheet.columnCount(); ++col)
                sheet.cellRef(col, row).tag =
                    QStringLiteral("@%1.%2").arg(row - b.startRow + b.top).arg(col - b.startColumn + b.left);
}

TDrawResult Draw(TSheet& sheet, QList<TDrawItem>& rowItems, QList<TDrawItem>& columnItems, const TDrawParams& params,
                 bool statistical)
{
    constexpr int p = HeaderRows;
    Normalize(rowItems);
    Normalize(columnItems);

    // depth, taken over both trees, is the number of caption columns left of the sequence column;
    // columnDepth is the number of header rows the column captions need; c is the number of data
    // columns in each group.
    const int depth = std::max(maxLevel(rowItems, 1), maxLevel(columnItems, 1)); // D
    const int columnDepth = maxLevel(columnItems, 1); // Dc
    const int c = visibleCount(columnItems);

    // Groups: split at first-level row items after the first that start one.
    QList<QList<TDrawItem>> groups;
    // A group starts at the first item and at every later first-level item flagged isNewLine.
    // Example: flags false, true, false, true give groups of 1, 2 and 1 items. An empty row list
    // still yields one empty group, so headers are drawn anyway.
    for (int i = 0; i < rowItems.size(); ++i) {
        if (groups.isEmpty() || (i > 0 && rowItems[i].isNewLine))
            groups.emplaceBack();
        groups.last().append(rowItems[i]);
    }
    if (groups.isEmpty())
        groups.emplaceBack();
    const int g = statistical ? int(groups.size()) : 1;

    TPageSetup page = sheet.page;
    page.orientation = params.printAcross == 1 ? TPageSetup::Portrait : TPageSetup::Landscape;
    const int usable = UsableWidth(page);
    // Each statistical group takes depth caption columns, one sequence column and c data columns.
    // The sheet is rebuilt to at least 251 columns and 256 rows, with room for 252 data rows, and
    // the saved page is put back with the new orientation.
    const int neededColumns = statistical ? g * (depth + c + 1) : c;
    const int neededRows = p + columnDepth + 1 + std::max(visibleCount(rowItems), 252);
    sheet = TSheet(sheet.label, std::max(251, neededColumns + 2), std::max(256, neededRows + 2));
    sheet.page = page;

    TDrawResult result;
    if (statistical) {
        int seq = 0;
        int lastLogicalRow = 0;
        for (int gi = 0; gi < g; ++gi) {
            // Example: depth 2 and c 4 put groups at offsets 0, 7, 14, with their sequence columns
            // at 3, 10, 17. The code row lies just under the column headers.
            const int o = gi * (depth + c + 1);
            const int codeRow = p + columnDepth + 1;
            const int sortColumn = o + depth + 1;
            PutCaption(sheet, {o + 1, p + 1, o + depth, p + columnDepth}, QStringLiteral("项目"), {});
            PutCaption(sheet, {o + 1, codeRow, o + depth, codeRow}, QStringLiteral("甲"), QStringLiteral("&c"));

            // Column headers; a header starting at the first data column also
            // covers the sequence column, which has no caption of its own.
            auto header = [&](TCellRange range, const QString& text, const QString& tag) {
                // This also catches the first code letter, so "A" shares one merged cell with the
                // sequence column on the code row.
                if (range.col1 == sortColumn + 1)
                    range.col1 = sortColumn;
                PutCaption(sheet, range, text, tag);
            };
            // q is the last column used so far; the code letters restart at A in each group.
            int q = sortColumn;
            int letters = 0;
            std::function<void(const QList<TDrawItem>&, int)> walkColumns = [&](const QList<TDrawItem>& items,
                                                                                int level) {
                for (const TDrawItem& item : items) {
                    // A visible item takes the next column, and its caption is merged down to the
                    // last header row so shallow leaves fill the rows that deeper branches use. A
                    // hidden item spans its visible descendants along its own row without
                    // advancing q; its children then claim those columns.
                    if (!item.noVisible) {
                        ++q;
                        header({q, p + level, q, p + columnDepth}, item.caption, item.conId);
                        header({q, codeRow, q, codeRow}, ColumnLetter(++letters), {});
                    } else {
                        const int k = visibleCount(item.children);
                        header({q + 1, p + level, q + k, p + level}, item.caption, item.conId);
                    }
                    walkColumns(item.children, level + 1);
                }
            };
            walkColumns(columnItems, 1);

            int r = codeRow;
            std::function<void(const QList<TDrawItem>&, int)> walkRows = [&](const QList<TDrawItem>& items, int level) {
                for (const TDrawItem& item : items) {
                    // A visible item takes the next row, with its caption merged from its level's
                    // column to the last caption column. A hidden item spans its own column down
                    // over its descendants' rows. seq keeps counting across groups.
                    if (!item.noVisible) {
                        ++r;
                        PutCaption(sheet, {o + level, r, o + depth, r}, item.caption, item.conId);
                        setNumber(sheet, sortColumn, r, ++seq);
                    } else {
                        const int k = visibleCount(item.children);
                        PutCaption(sheet, {o + level, r + 1, o + level, r + k}, item.caption, item.conId);
                    }
                    walkRows(item.children, level + 1);
                }
            };
            walkRows(groups[gi], 1);

            // Logical rows continue from group to group. Example: a first group of 5 rows gets
            // logical rows 1–5 and a second group of 3 gets 6–8, both with logical columns 1..c.
            const int rows = r - codeRow;
            if (rows > 0 && c > 0) {
                TRptBlock block;
                block.blockId = int(result.blocks.size()) + 1;
                block.blockName = QStringLiteral("k%1").arg(block.blockId);
                block.startRow = codeRow + 1;
                block.endRow = r;
                block.startColumn = sortColumn + 1;
                block.endColumn = sortColumn + c;
                block.top = lastLogicalRow + 1;
                block.bottom = lastLogicalRow + rows;
                block.left = 1;
                block.right = c;
                lastLogicalRow = block.bottom;
                result.blocks.append(block);
            }

            for (int col = o + 1; col < o + depth; ++col)
                sheet.setColumnWidth(col, params.rowNodeWidth);
            int itemWidth = params.rowItemWidth;
            int dataWidth = params.columnItemWidth;
            // Auto-fit divides this group's share of the usable width, after the node and sequence
            // columns, evenly among the item column and the c data columns. Example: usable 2000,
            // one group, depth 2, node 60, sort 80 and c 4 give (2000 - 60 - 80) / 5 = 372.
            if (params.autoFit) {
                const int w =
                    c == 0 ? 250 : (usable / g - (depth - 1) * params.rowNodeWidth - params.sortWidth) / (c + 1);
                itemWidth = dataWidth = std::max(w, 10);
            }
            // depth is 0 only when both trees are empty, and then there is no item column to size.
            if (depth > 0)
                sheet.setColumnWidth(o + depth, itemWidth);
            sheet.setColumnWidth(sortColumn, params.sortWidth);
            for (int col = sortColumn + 1; col <= sortColumn + c; ++col)
                sheet.setColumnWidth(col, dataWidth);
        }
    } else {
        // Only visible first-level column items get a caption here, one per column on the first
        // row under the title and unit lines.
        int col = 0;
        for (const TDrawItem& item : columnItems) {
            if (item.noVisible)
                continue;
            PutCaption(sheet, {++col, p + 1, col, p + 1}, item.caption, item.conId);
        }
        if (c > 0) {
            TRptBlock block{1, QStringLiteral("k1"), p + columnDepth + 1, p + columnDepth + 252, 1, c, 1, 252, 1, c};
            result.blocks.append(block);
        }
        // Example: usable 2000 with c 4 gives 500 per column; with c of 0 or 1 the width is 250.
        const int w = params.autoFit ? (c <= 1 ? 250 : std::max(usable / c, 10)) : params.columnItemWidth;
        for (int i = 1; i <= c; ++i)
            sheet.setColumnWidth(i, w);
    }

    // The whole table: T the last column, R the last row (blocks included).
    auto [lastCol, lastRow] = sheet.usedExtent();
    for (const TRptBlock& b : std::as_const(result.blocks)) {
        lastCol = std::max(lastCol, b.endColumn);
        lastRow = std::max(lastRow, b.endRow);
    }
    lastCol = std::max(lastCol, 2); // room for the unit and the table number
    lastRow = std::max(lastRow, p);
    // Every table cell is made centred, bold and content-sized, with thin borders below the header
    // rows. The block pass after this overrides alignment and boldness for computed cells, so it
    // must come second.
    for (int row = 1; row <= lastRow; ++row)
        for (int col = 1; col <= lastCol; ++col) {
            TCellData& cell = sheet.cellRef(col, row);
            cell.align = CellAlign::Center | CellAlign::Middle;
            cell.style = CellStyle::Bold;
            cell.size = params.contentSize;
            if (row > p)
                cell.borders = {BorderThin, BorderThin, BorderThin, BorderThin};
        }
    for (const TRptBlock& b : std::as_const(result.blocks))
        for (int row = b.startRow; row <= b.endRow; ++row)
            for (int col = b.startColumn; col <= b.endColumn; ++col) {
                TCellData& cell = sheet.cellRef(col, row);
                cell.backColor = ComputedBack;
                cell.align = CellAlign::Right | CellAlign::Middle;
                cell.style = 0;
            }
    // The sheet is trimmed to one spare column and row before tagging and before the title merges,
    // so both stay within the table.
    sheet.setColumnCount(lastCol + 1);
    sheet.setRowCount(lastRow + 1);
    TagBlocks(sheet, result.blocks);

    PutCaption(sheet, {1, 1, lastCol, 1}, params.title, QStringLiteral("&T"));
    sheet.cellRef(1, 1).size = params.titleSize;
    // Example: lastCol 7 gives half 3, which puts the unit over columns 1–3, the period over 4–6
    // and the table number in 7. With lastCol 2 there is no period, and periodMode stays 0.
    const int half = std::max(lastCol / 2, 1);
    PutCaption(sheet, {1, 2, half, 2}, QStringLiteral("填报单位："), {});
    sheet.cellRef(1, 2).align = CellAlign::Left | CellAlign::Middle;
    PutCaption(sheet, {lastCol, 2, lastCol, 2}, params.tableNumber, QStringLiteral("&S"));
    if (lastCol > 2) {
        PutCaption(sheet, {half + 1, 2, lastCol - 1, 2}, QStringLiteral("报告期--起止日期"), QStringLiteral("&D"));
        TCellData& period = sheet.cellRef(half + 1, 2);
        period.align = CellAlign::Left | CellAlign::Middle;
        period.backColor = PeriodBack;
        result.periodMode = 2;
        result.periodColumn = half + 1;
    }
    return result;
}

} // namespace SubTableLayout

/*
 * Lays out an analysis table from a flat item list. First it turns the list into a tree by parent
 * id and measures how deep the tree is. Then it clears the sheet, keeping its label and page
 * setup. A recursive walk writes one header per item and advances a shared column counter q: an
 * item that spans its children is merged over the columns of its visible descendants, and every
 * other item takes a column of its own with a letter in the code row. After the walk, q gives the
 * last column, which the formatting, width, title and sheet-size steps use.
 */
#include "client/report/fetch/FetchDraw.h"

#include "client/report/templates/SubTableLayout.h"

#include <algorithm>
#include <functional>

namespace FetchDraw {
namespace {

// Points into the caller's items list, so a tree is only valid while that list is alive and
// unchanged.
struct TNode {
    const TFetchItem* item = nullptr;
    QList<TNode> children;
};

// Top-level items are gathered by calling this with an empty parentId, so an item whose parent is
// not in the list never joins the tree. A chain of parents longer than the item count must repeat
// an item, and the depth guard stops the recursion there.
QList<TNode> childrenOf(const QString& parentId, const QList<TFetchItem>& items, int depth)
{
    QList<TNode> nodes;
    if (depth > items.size()) // a cycle of parents
        return nodes;
    for (const TFetchItem& item : items)
        if (item.parentId == parentId && item.conId != parentId)
            nodes.append({&item, childrenOf(item.conId, items, depth + 1)});
    return nodes;
}

// Gives the height of the forest, and 0 when it is empty. For example, a root with one child that
// has one child of its own gives 3.
int levels(const QList<TNode>& nodes)
{
    int best = 0;
    for (const TNode& n : nodes)
        best = std::max(best, 1 + levels(n.children));
    return best;
}

// A leaf always takes a column of its own, whatever its flag says.
bool spans(const TNode& n) { return n.item->spanning && !n.children.isEmpty(); }

// Counts the columns a forest occupies. A spanning node adds none of its own. For example, a
// spanning item with two leaf children gives 2.
int visibleCount(const QList<TNode>& nodes)
{
    int count = 0;
    for (const TNode& n : nodes)
        count += (spans(n) ? 0 : 1) + visibleCount(n.children);
    return count;
}

} // namespace

TResult Draw(TSheet& sheet, const QString& templateName, const QList<TFetchItem>& items)
{
    const QList<TNode> tree = childrenOf({}, items, 0);
    // Depth is at least 1, so an empty template still gets one header row. For example, depth 2
    // puts the item headers on rows 2 and 3 and the code row on row 4.
    const int depth = std::max(levels(tree), 1);
    const int codeRow = 1 + depth + 1;
    // The page setup is saved before the sheet is replaced and restored afterwards, because the
    // reset would lose it.
    const TPageSetup page = sheet.page;
    sheet = TSheet(sheet.label, ResetColumns, ResetRows);
    sheet.page = page;

    SubTableLayout::PutCaption(sheet, {UnitColumn, 2, UnitColumn, 1 + depth}, QStringLiteral("项目"), {});
    SubTableLayout::PutCaption(sheet, {UnitColumn, codeRow, UnitColumn, codeRow}, QStringLiteral("单位名称"),
                               QStringLiteral("&c"));

    // The first item column's header and code cell also cover the sequence
    // column, which has no caption of its own.
    auto header = [&](TCellRange range, const QString& text, const QString& tag) {
        if (range.col1 == SequenceColumn + 1)
            range.col1 = SequenceColumn;
        SubTableLayout::PutCaption(sheet, range, text, tag);
    };
    // Starts at the sequence column, so the first item column is SequenceColumn + 1, which the
    // header lambda widens over the sequence column.
    int q = SequenceColumn;
    int letters = 0;
    std::function<void(const QList<TNode>&, int)> walk = [&](const QList<TNode>& nodes, int level) {
        for (const TNode& n : nodes) {
            if (!spans(n)) {
                ++q;
                // Top-level items enter the walk at level 1, so their captions start on row 2. A
                // leaf at level 1 with depth 3 covers rows 2 to 4.
                header({q, 1 + level, q, 1 + depth}, n.item->caption, n.item->conId);
                header({q, codeRow, q, codeRow}, SubTableLayout::ColumnLetter(++letters), {});
            } else {
                // q is not advanced here; the children's leaves advance it. Leaves never span, so
                // a spanning item always has at least one visible descendant and k is at least 1.
                const int k = visibleCount(n.children);
                header({q + 1, 1 + level, q + k, 1 + level}, n.item->caption, n.item->conId);
            }
            walk(n.children, level + 1);
        }
    };
    walk(tree, 1);

    const int sampleRow = codeRow + 1;
    SubTableLayout::PutCaption(sheet, {UnitColumn, sampleRow, UnitColumn, sampleRow}, QStringLiteral("【某某单位】"),
                               {});
    TCellData& number = sheet.cellRef(SequenceColumn, sampleRow);
    number.number = 1;
    number.hasNumber = true;

    // With no items q stays on the sequence column, which is still formatted and sized.
    const int lastColumn = std::max(q, SequenceColumn);
    for (int row = 1; row <= sampleRow; ++row)
        for (int col = 1; col <= lastColumn; ++col) {
            TCellData& cell = sheet.cellRef(col, row);
            cell.align = CellAlign::Center | CellAlign::Middle;
            if (row <= codeRow)
                cell.style = CellStyle::Bold;
            if (row > 1)
                cell.borders = {BorderThin, BorderThin, BorderThin, BorderThin};
        }
    sheet.setColumnWidth(UnitColumn, UnitWidth);
    sheet.setColumnWidth(SequenceColumn, SequenceWidth);
    for (int col = SequenceColumn + 1; col <= lastColumn; ++col)
        sheet.setColumnWidth(col, ItemWidth);

    SubTableLayout::PutCaption(sheet, {1, 1, lastColumn, 1}, templateName, {});
    sheet.cellRef(1, 1).size = 16;

    // Counts include the header column and row: the used columns, and the
    // header rows with the sample row and one free row.
    sheet.setColumnCount(lastColumn + 1);
    sheet.setRowCount(codeRow + 3);
    // The header row count equals the code row, because the code row is the last header row.
    return {codeRow, lastColumn, codeRow};
}

} // namespace FetchDraw

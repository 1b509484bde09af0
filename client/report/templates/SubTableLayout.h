#pragma once
// The drawn sub-table: its row and column items and the deterministic layout
// that turns them into sheet 0 of the template workbook (captions, merges,
// widths, tags) and the blocks of computed cells.
//
// Sheet coordinates are 1-based columns and rows (see Sheet.h); logical row
// and column numbers count the computed rows and columns of the whole table.

#include "client/report/workbook/Sheet.h"

#include <QList>
#include <QString>

// One node of a row-item or column-item tree, or a table condition.
struct TDrawItem {
    QString conId; // identity, a GUID in braces
    QString caption;
    bool noVisible = false; // takes no row/column; its caption spans its descendants
    bool isNewLine = false; // a first-level row item that starts a side-by-side group
    bool isCalculate = false; // its cells are computed
    bool isNewNum = false; // direct-statistics tables keep this flag as stored
    int userNum = -1; // logical row/column number, -1 not yet numbered
    int seqNum = 0;
    QString sqlSeg, sqlMuti; // own and accumulated condition
    QString linkSeg, linkMuti; // own and accumulated information sets
    QString parameter; // parameter names of sqlMuti, ";"-separated
    QString note;
    QList<TDrawItem> children;
};

// The drawing parameters stored per sub-table; the defaults are those of a
// sub-table that has none stored yet.
struct TDrawParams {
    int titleSize = 16;
    int contentSize = 12;
    int columnItemWidth = 250; // BINBIGSIZE
    int rowItemWidth = 250; // ZHUBIGSIZE
    int rowNodeWidth = 60; // ZHUSMALLSIZE
    int sortWidth = 80; // sequence column
    QString title = QStringLiteral("空名表");
    QString tableNumber = QStringLiteral("第表");
    bool autoFit = false;
    int printAcross = 0; // 0 landscape, 1 portrait
};

// A rectangle of computed cells and the logical numbers it carries.
struct TRptBlock {
    int blockId = 0;
    QString blockName;
    int startRow = 0, endRow = -1, startColumn = 0, endColumn = -1; // sheet
    int top = 0, bottom = -1, left = 0, right = -1; // logical
    bool operator==(const TRptBlock&) const = default;
};

struct TDrawResult {
    QList<TRptBlock> blocks;
    int periodMode = 0; // 0 none, 1 end date, 2 begin and end date
    int periodColumn = -1;
};

namespace SubTableLayout {
constexpr int HeaderRows = 2; // title line and the line of unit, period and table number
constexpr QRgb ComputedBack = 0xffffc8c8; // RGB(255,200,200)
constexpr QRgb PeriodBack = 0xffc8c8c8; // RGB(200,200,200)

// Writes a caption with its tag over a range, merged when wider than one cell.
void PutCaption(TSheet& sheet, TCellRange range, const QString& text, const QString& tag);
// Leaves take a row/column of their own; only first-level items start groups.
void Normalize(QList<TDrawItem>& items, int level = 1);
// The code letter of the n-th (1-based) computed column: A..Z, then A again.
QString ColumnLetter(int n);
// Replaces the sheet's content with the drawn table and returns its blocks.
// Items are normalised first. The sheet keeps its label and paper; the
// orientation follows the parameters.
TDrawResult Draw(TSheet& sheet, QList<TDrawItem>& rowItems, QList<TDrawItem>& columnItems, const TDrawParams& params,
                 bool statistical);
// The paper width less the margins and 10, in sheet units.
int UsableWidth(const TPageSetup& page);
// Tags every computed cell of the blocks "@row.column" with logical numbers.
void TagBlocks(TSheet& sheet, const QList<TRptBlock>& blocks);
} // namespace SubTableLayout

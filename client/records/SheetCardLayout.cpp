/*
 * Places a card's items on a grid: down a column, then on to the next column.
 */
#include "client/records/SheetCardLayout.h"

#include <QtGlobal>

int TSheetCardLayout::RowsPerColumn(int clientHeight)
{
    // For a height of 200 this gives (200 − 15) / 36 = 5 rows.
    return qMax(1, (clientHeight - BottomReserve) / (RowGap + RowHeight));
}

QRect TSheetCardLayout::LabelRect(int n) const
{
    const int row = Row(n);
    // With 5 rows, item 7 sits in row 2, column 1: top = 46 + 0 + 39 = 85, left = 240.
    const int top = RowHeight * row + TopMargin + RowGap * (row + 1);
    const int left = Column(n) * (ColumnGap + LabelWidth + LabelGap + FieldWidth);
    return QRect(left, top, LabelWidth, RowHeight);
}

QRect TSheetCardLayout::FieldRect(int n) const
{
    const QRect label = LabelRect(n);
    return QRect(label.left() + LabelWidth + LabelGap, label.top(), FieldWidth, RowHeight);
}

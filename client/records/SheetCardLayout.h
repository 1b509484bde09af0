#pragma once
// Where the labels and fields of a card page stand: one label and one field
// per item, filled down a column until the height runs out, then on in the
// next column at the top.

#include <QRect>

struct TSheetCardLayout {
    static constexpr int LabelWidth = 85;
    static constexpr int FieldWidth = 135;
    static constexpr int RowHeight = 23; // the label's height, and the field's
    static constexpr int LabelGap = 2; // between label and field
    static constexpr int ColumnGap = 18; // between columns
    static constexpr int RowGap = 13; // between rows
    static constexpr int TopMargin = 0;
    static constexpr int BottomReserve = 15; // kept free at the bottom

    // Rows in one column for a page of this height (at least one).
    static int RowsPerColumn(int clientHeight);

    explicit TSheetCardLayout(int clientHeight) : Rows(RowsPerColumn(clientHeight)) { }
    // The n-th laid-out item (from 0).
    int Row(int n) const { return n % Rows; }
    int Column(int n) const { return n / Rows; }
    QRect LabelRect(int n) const;
    QRect FieldRect(int n) const;

    int Rows;
};

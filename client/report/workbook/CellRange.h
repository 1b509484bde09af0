/*
 * Supplies ranges that callers build or normalize from two corners given in any order, and tests
 * them for validity, containment and overlap. Sizes count both ends, so columns 3..5 give 3.
 */
#pragma once
// A rectangle of cells, first and last column and row included.

#include <algorithm>

struct TCellRange {
    // The default range (0, 0, -1, -1) is invalid and has zero columns and rows.
    int col1 = 0, row1 = 0, col2 = -1, row2 = -1;

    static TCellRange normalized(int c1, int r1, int c2, int r2)
    {
        return {std::min(c1, c2), std::min(r1, r2), std::max(c1, c2), std::max(r1, r2)};
    }
    bool isValid() const { return col1 <= col2 && row1 <= row2; }
    bool contains(int col, int row) const { return col >= col1 && col <= col2 && row >= row1 && row <= row2; }
    bool intersects(const TCellRange& o) const
    {
        return col1 <= o.col2 && o.col1 <= col2 && row1 <= o.row2 && o.row1 <= row2;
    }
    bool isSingleCell() const { return col1 == col2 && row1 == row2; }
    int columns() const { return col2 - col1 + 1; }
    int rows() const { return row2 - row1 + 1; }
    bool operator==(const TCellRange&) const = default;
};

#pragma once
// Copying a range of cells, with their formats, merges, widths and heights,
// into the same or another workbook.

#include "client/report/workbook/CellData.h"
#include "client/report/workbook/CellRange.h"

#include <QList>
#include <QStringList>
#include <QVector>

#include <vector>

class TWorkbook;

struct TCellClip {
    struct Item {
        int col = 0, row = 0; // from the range's first cell, 0-based
        TCellData data;
        QString fontName; // the cell's font by name (indexes differ between workbooks); empty = default
    };
    int columns = 0, rows = 0;
    QVector<int> widths, heights;
    std::vector<Item> items;
    QList<TCellRange> merges; // 0-based, inside the clip
};

TCellClip CopyRange(const TWorkbook& book, int sheet, const TCellRange& range);
// Replaces the cells and merges under the pasted rectangle; grows the sheet
// when the clip does not fit. withSizes also copies column widths and row heights.
void PasteAt(TWorkbook& book, int sheet, int col, int row, const TCellClip& clip, bool withSizes = true);

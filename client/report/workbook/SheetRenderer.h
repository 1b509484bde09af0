#pragma once
// Draws a rectangle of a sheet: fills, grid lines, text, pictures, borders,
// and for the screen the headers and the selection. The view, printing,
// print preview and PDF all draw through here.
//
// The painter works in workbook units (1/96 inch): the caller scales it to
// its device and passes fontScale = 96 / the device's logical dpi.

#include "client/report/workbook/CellRange.h"

#include <QColor>
#include <QString>

class QPainter;
class TWorkbook;

struct TRenderOptions {
    bool gridLines = true;
    bool headers = false; // column letters and row numbers above and left of the area
    double fontScale = 1.0;
    TCellRange selection; // drawn when valid
    int currentCol = 0, currentRow = 0; // framed when inside the area
    QColor gridColor = QColor(0xd0, 0xd0, 0xd0);
};

// Paints area with its first cell at (0,0), or right of and below the headers.
void PaintSheetArea(QPainter& painter, const TWorkbook& book, int sheet, const TCellRange& area,
                    const TRenderOptions& options);

// "A" .. "Z", "AA", "AB", ... for columns 1, 2, ...
QString ColumnLetters(int col);

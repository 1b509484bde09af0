#pragma once
// Fonts and text measurement of cells, shared by the renderer, best fit and
// the fit test so that what is measured is what is drawn.
//
// Workbook units are 1/96 inch. A painter draws a sheet scaled so that one
// unit is 1/96 inch on its device; fonts are then made with fontScale =
// 96 / the device's logical dpi, which keeps a 10.5-point cell 10.5 points on
// paper and on screen.

#include "client/report/workbook/CellData.h"

#include <QFont>
#include <QString>

class TWorkbook;
class TSheet;

constexpr int CellPaddingX = 3; // units between the frame and the text
constexpr int CellPaddingY = 2;

QFont MakeCellFont(const TWorkbook& book, const TCellData* cell, double fontScale, double pointsOverride = 0);
// Qt alignment and wrapping flags of a cell's text.
int CellTextFlags(const TCellData* cell);

// Width the column needs to show every cell of it on one line (merges over
// several columns are left out), at least MinimumBestFit.
int BestFitColumnWidth(const TWorkbook& book, int sheet, int col);
// Height the row needs to show every cell of it wrapped at its width.
int BestFitRowHeight(const TWorkbook& book, int sheet, int row);
constexpr int MinimumBestFit = 8;
// Whether text fits inside the cell (or its merge) with the cell's font at
// the given size (0: the cell's own size), wrapped as it would be drawn.
bool TextFitsCell(const TWorkbook& book, int sheet, int col, int row, const QString& text, double points = 0);
// Whether every line of text, unwrapped, fits the width of the cell (or its
// merge) at the given size (0: the cell's own size): a number or code must
// not be broken over lines.
bool TextFitsCellWidth(const TWorkbook& book, int sheet, int col, int row, const QString& text, double points = 0);

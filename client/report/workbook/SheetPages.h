#pragma once
// Splitting a sheet into printed pages and drawing them: the one path for
// printing, print preview and PDF. A page holds as many columns and rows as
// fit inside the margins; pages run down first, then across.

#include "client/report/workbook/CellRange.h"

#include <QList>
#include <QPageLayout>

class QPagedPaintDevice;
class QPainter;
class TWorkbook;
struct TPageSetup;

QPageLayout SheetPageLayout(const TPageSetup& page);
// Printable size inside the margins, in workbook units.
QSizeF PrintableSize(const TPageSetup& page);
// The cell ranges of the pages: up to the last used column and row.
QList<TCellRange> SheetPageAreas(const TWorkbook& book, int sheet);
// Draws one page area with the painter's origin at the top-left margin corner;
// devicePixelsPerUnit and fontScale follow the device's resolution.
void PaintSheetPage(QPainter& painter, const TWorkbook& book, int sheet, const TCellRange& area,
                    double devicePixelsPerUnit, double fontScale);
// Sets the device's page layout from the sheet and draws every page on it.
// Raises EFOpenError when the device cannot be painted on.
void PaintSheetPages(QPagedPaintDevice& device, const TWorkbook& book, int sheet);
// Writes the sheet as a PDF file; raises EFOpenError on failure.
void ExportSheetPdf(const TWorkbook& book, int sheet, const QString& path);

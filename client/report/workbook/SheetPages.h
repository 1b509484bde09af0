#pragma once
// Splitting a sheet into printed pages and drawing them: the one path for
// printing, print preview and PDF. A page holds as many columns and rows as
// fit inside the margins; pages run down first, then across. A sheet whose
// used columns are a little wider than the page is printed smaller so that
// they fit its width (down to MinFitScale of its size); a wider one is split
// across pages at its own size.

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
// The smallest size a sheet is printed at to fit the page's width.
inline constexpr double MinFitScale = 0.6;
// The size the sheet is printed at: 1, or less than 1 (at least MinFitScale)
// when that brings every used column onto the page's width.
double SheetPrintScale(const TWorkbook& book, int sheet);
// The cell ranges of the pages: up to the last used column and row, each
// fitting the printable size at SheetPrintScale.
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

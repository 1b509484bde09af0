#pragma once
// The print dialogs of a workbook sheet: page set-up, preview and printing,
// all drawing through SheetPages; and exporting the workbook with the outcome
// shown.

class QString;
class QWidget;
class TWorkbook;

// Shows the page set-up dialog for the sheet; true when the user changed it.
bool ShowPageSetupDialog(QWidget* parent, TWorkbook& book, int sheet);
void ShowPrintPreview(QWidget* parent, const TWorkbook& book, int sheet);
// Prints the sheet; asks for the printer first when askPrinter. False when
// the user cancelled. Raises EFOpenError when printing fails.
bool PrintSheet(QWidget* parent, const TWorkbook& book, int sheet, bool askPrinter = true);
// Writes the workbook as xlsx, or as a web page when the path ends ".html",
// and shows the outcome; false when writing failed.
bool ExportWorkbookFile(QWidget* parent, const TWorkbook& book, const QString& path);

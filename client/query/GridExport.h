#pragma once
// Writing all rows of an information list to a file, as the user sees them
// (code texts, visible columns, captions as the first row): a workbook
// (xlsx), rich text (a table), plain text (tab-separated), comma-separated
// values or an HTML table.

#include <QString>
#include <QStringList>

class TInformationListModel;

enum class TExportFormat { Xlsx, Rtf, Txt, Csv, Htm };

// The save dialog's filter entries, in the order of TExportFormat.
QStringList ExportFilters();
TExportFormat ExportFormatAt(int filterIndex);
QString ExportExtension(TExportFormat format);
// The name with "." + extension appended unless it already ends in the
// extension (compared without regard to case).
QString ExportFileName(const QString& name, TExportFormat format);

// The text a csv or txt export writes for a cell: a text a spreadsheet would
// take for a formula (starting with "=", "+", "-" or "@") is led by "'", so
// it is read as text; a plain number ("-21.5") stays as it is.
QString ExportCellText(const QString& text);

// The file is replaced only when complete: a failure leaves an earlier file
// as it was. Throws EFOpenError when the file cannot be written.
void ExportList(TInformationListModel& model, const QString& path, TExportFormat format);

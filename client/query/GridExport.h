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

// Throws EFOpenError when the file cannot be written.
void ExportList(TInformationListModel& model, const QString& path, TExportFormat format);

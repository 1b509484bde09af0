#pragma once
// Export of a workbook to an xlsx file: every sheet with its cells, numbers,
// fonts, colours, borders, alignment, merges, widths, heights, pictures and
// page set-up. Tags are not exported. Raises EFOpenError on failure.

#include <QString>
#include <QStringList>

class TWorkbook;

void WriteXlsxFile(const TWorkbook& book, const QString& path);
// The sheet names the export uses: characters xlsx forbids removed, at most
// 31 characters, unique.
QStringList XlsxSheetNames(const TWorkbook& book);

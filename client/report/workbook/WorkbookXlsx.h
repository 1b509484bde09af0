#pragma once
// Export of a workbook to an xlsx file: every sheet with its cells, numbers,
// fonts, colours, borders, alignment, merges, widths, heights, pictures and
// page set-up. Tags are not exported. Raises EFOpenError on failure.

#include <QSet>
#include <QString>
#include <QStringList>

class TWorkbook;

void WriteXlsxFile(const TWorkbook& book, const QString& path);
// The sheet names the export uses: characters xlsx forbids removed, at most
// 31 characters, unique.
QStringList XlsxSheetNames(const TWorkbook& book);

// A sheet label made a name xlsx takes (forbidden characters and outer
// quotes removed, at most 31 characters, "Sheet<index + 1>" when nothing is
// left), unique among the lower-case names taken, which it joins.
QString XlsxUniqueSheetName(const QString& label, int index, QSet<QString>& taken);
// The xlsx paper code of a page size (a QPageSize::PageSizeId); 0, the
// printer's default paper, for sizes xlsx has no code for.
int XlsxPaperCode(int pageSizeId);

#pragma once
// Export of a workbook to one HTML page: a table per sheet up to its last
// used cell, merges as rowspan and colspan, formats as inline styles,
// pictures embedded. Raises EFOpenError on failure.

#include <QString>

class TWorkbook;

QString WorkbookHtml(const TWorkbook& book);
void WriteHtmlFile(const TWorkbook& book, const QString& path);

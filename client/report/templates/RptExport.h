#pragma once
// The export workbook of bare templates: one sheet per template, in the
// order given, each holding the first sheet of its template (cells, formats,
// merges, widths and heights). An empty content gives an empty 2 by 2 sheet.
// Raises EConvertError for a content that is no workbook.

#include "client/report/workbook/Workbook.h"

#include <QByteArray>

#include <vector>

TWorkbook BuildTemplateExport(const std::vector<QByteArray>& contents);

/*
 * Copies the first sheet of each template content into its own sheet of one new workbook, in the
 * given order.
 */
#include "client/report/templates/RptExport.h"

#include "client/report/workbook/CellClip.h"

TWorkbook BuildTemplateExport(const std::vector<QByteArray>& contents)
{
    TWorkbook book;
    book.Reset();
    const int n = int(contents.size());
    if (n > 1)
        book.InsertSheet(0, n - 1);
    for (int sheet = 0; sheet < n; ++sheet) {
        book.SetColumnCount(sheet, 2);
        book.SetRowCount(sheet, 2);
        if (contents[size_t(sheet)].isEmpty())
            continue;
        TWorkbook source;
        source.LoadFromBuffer(contents[size_t(sheet)]);
        const int columns = source.ColumnCount(0);
        const int rows = source.RowCount(0);
        book.SetColumnCount(sheet, columns);
        book.SetRowCount(sheet, rows);
        // Copying runs from row and column 1 to the last, so row and column 0 are not copied. A
        // source with only one row or column keeps just its size.
        if (columns > 1 && rows > 1)
            PasteAt(book, sheet, 1, 1, CopyRange(source, 0, TCellRange{1, 1, columns - 1, rows - 1}));
    }
    book.SetCurrentSheet(0);
    return book;
}

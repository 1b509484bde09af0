#pragma once
// Export of a workbook to an xlsx file: every sheet with its cells, numbers,
// fonts, colours, borders, alignment, merges, widths, heights, pictures and
// page set-up. Tags are not exported. Raises EFOpenError on failure.

#include <QString>
#include <QStringList>

#include <memory>

class TWorkbook;

void WriteXlsxFile(const TWorkbook& book, const QString& path);
// The sheet names the export uses: characters xlsx forbids removed, at most
// 31 characters, unique.
QStringList XlsxSheetNames(const TWorkbook& book);

// An xlsx file written sheet by sheet and row by row in the writer's
// constant-memory mode: a row goes to disk as the next one begins, so a file
// of any number of rows takes the same memory. Rows come in order. A sheet's
// head rows (cells, merges within one row, heights, page set-up) are taken
// from a sheet of a small workbook; column widths can be set until the next
// sheet begins. The file replaces the target only when closed; a stream
// dropped unclosed leaves an earlier file as it was. Raises EFOpenError.
class TXlsxStream {
public:
    explicit TXlsxStream(const QString& path);
    ~TXlsxStream();
    TXlsxStream(const TXlsxStream&) = delete;
    TXlsxStream& operator=(const TXlsxStream&) = delete;

    // A new sheet named after the label (made acceptable and unique as
    // XlsxSheetNames does) with rows 1 .. headRows of the workbook's sheet.
    void BeginSheet(const QString& label, const TWorkbook& head, int sheet, int headRows);
    // The next row: texts from column 1 on in the default format, empty
    // texts left out; the row's height in workbook units.
    void WriteRow(const QStringList& texts, int height);
    // Column 1 is the first column; widths in workbook units.
    void SetColumnWidth(int col, int width);
    void Close();

private:
    struct TState;
    std::unique_ptr<TState> d;
};

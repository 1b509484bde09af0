#pragma once
// An xlsx file written sheet by sheet and row by row: a sheet's rows go to a
// working file in the temporary folder (TMPDIR) as they come, and the sheet
// goes into the zip, compressed for speed, when it is complete. The memory
// taken is the same whatever the number of rows. Rows come in order, their
// cells as inline strings in one plain format. A sheet's head rows (cells,
// merges within one row, heights, page set-up) are taken from a sheet of a
// small workbook; column widths can be set until the next sheet begins. The
// file replaces the target only when closed; a stream dropped unclosed leaves
// an earlier file as it was. Raises EFOpenError.

#include <QString>
#include <QStringList>

#include <memory>

class TWorkbook;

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
    // The same from texts in UTF-8 (as the database gives them), which are
    // written without being decoded.
    struct TUtf8 {
        const char* data = nullptr;
        qsizetype size = 0;
    };
    void WriteRow(const TUtf8* texts, qsizetype count, int height);
    // Column 1 is the first column; widths in workbook units.
    void SetColumnWidth(int col, int width);
    void Close();

private:
    struct TState;
    std::unique_ptr<TState> d;
};

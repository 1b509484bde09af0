#pragma once
// A report workbook: sheets, the font table and the read-only flag, with the
// operations report code drives it by. Cells are addressed (column, row,
// sheet); sheets count from 0, columns and rows from 1 (see Sheet.h for the
// header column and row and for the unit of widths and heights).
// Every operation on an address outside the workbook raises EConvertError.

#include "client/report/workbook/Sheet.h"

#include <QColor>
#include <QStringList>

#include <vector>

class TWorkbook {
public:
    TWorkbook();

    // Workbook
    void Reset(); // one empty sheet, default font table, not read-only
    void LoadFromBuffer(const QByteArray& bytes); // see WorkbookFormat.h; raises on a bad buffer
    QByteArray SaveToBuffer() const;
    void LoadFromFile(const QString& path);
    void SaveToFile(const QString& path) const;
    void ExportExcelFile(const QString& path) const;
    void ExportHtmlFile(const QString& path) const;
    bool ReadOnly = false;

    // Sheets
    int SheetCount() const { return int(m_sheets.size()); }
    void InsertSheet(int before, int count); // before == SheetCount() appends
    void DeleteSheet(int index, int count); // the last sheet cannot go
    QString SheetLabel(int sheet) const { return at(sheet).label; }
    void SetSheetLabel(int sheet, const QString& label);
    int CurrentSheet() const { return m_current; }
    void SetCurrentSheet(int sheet);

    // Size (counts include the header column and row)
    int ColumnCount(int sheet) const { return at(sheet).columnCount(); }
    int RowCount(int sheet) const { return at(sheet).rowCount(); }
    void SetColumnCount(int sheet, int count) { at(sheet).setColumnCount(count); }
    void SetRowCount(int sheet, int count) { at(sheet).setRowCount(count); }
    int ColumnWidth(int col, int sheet) const;
    int RowHeight(int row, int sheet) const;
    void SetColumnWidth(int col, int sheet, int width) { at(sheet).setColumnWidth(col, width); }
    void SetRowHeight(int row, int sheet, int height) { at(sheet).setRowHeight(row, height); }

    // Content
    QString CellText(int col, int row, int sheet) const;
    void SetCellText(int col, int row, int sheet, const QString& text);
    // Sets the number and shows it (up to 15 significant digits).
    void SetCellNumber(int col, int row, int sheet, double value);
    // The number set, else the text read as a number, else 0.
    double CellNumber(int col, int row, int sheet) const;
    bool CellHasNumber(int col, int row, int sheet) const;
    QString CellTag(int col, int row, int sheet) const;
    void SetCellTag(int col, int row, int sheet, const QString& tag);
    void SetCellImage(int col, int row, int sheet, const QByteArray& encodedImage); // empty removes
    QByteArray CellImage(int col, int row, int sheet) const;
    void ClearCell(int col, int row, int sheet); // text, number, tag, image and format

    // Format
    int FontIndex(const QString& family); // found or added
    QString FontName(int index) const; // -1 and unknown indexes give the default font
    const QStringList& Fonts() const { return m_fonts; }
    static QString DefaultFontName();
    static constexpr double DefaultFontSize = 10.5;

    void SetCellFont(int col, int row, int sheet, int fontIndex);
    void SetCellFontSize(int col, int row, int sheet, double points);
    void SetCellFontStyle(int col, int row, int sheet, int styleFlags);
    void SetCellAlign(int col, int row, int sheet, int alignFlags);
    void SetCellTextColor(int col, int row, int sheet, const QColor& color); // invalid colour = default
    void SetCellBackColor(int col, int row, int sheet, const QColor& color); // invalid colour = none
    void SetCellBorder(int col, int row, int sheet, int side, int style);
    int CellFont(int col, int row, int sheet) const;
    double CellFontSize(int col, int row, int sheet) const; // the default size when not set
    int CellFontStyle(int col, int row, int sheet) const;
    int CellAlign(int col, int row, int sheet) const;
    QColor CellTextColor(int col, int row, int sheet) const; // invalid when not set
    QColor CellBackColor(int col, int row, int sheet) const;
    int CellBorder(int col, int row, int sheet, int side) const;
    // Frames every cell of the range: the outline, and the inner lines when inner.
    void DrawRangeBorders(const TCellRange& range, int sheet, int style, bool inner = true);
    // Applies one change to every cell of the range (made when missing).
    template <typename F> void FormatRange(const TCellRange& range, int sheet, F change);

    void MergeCells(const TCellRange& range, int sheet) { at(sheet).merge(checked(range, sheet)); }
    void UnmergeCells(const TCellRange& range, int sheet) { at(sheet).unmerge(range); }
    TCellRange MergedRange(int col, int row, int sheet) const;

    // Access for the file format, renderer and exporters.
    const TSheet& Sheet(int sheet) const { return at(sheet); }
    TSheet& Sheet(int sheet) { return at(sheet); }
    const std::vector<TSheet>& Sheets() const { return m_sheets; }
    // Replaces everything at once (the loader builds a workbook aside and moves it in).
    void Assign(std::vector<TSheet> sheets, QStringList fonts, int current, bool readOnly);

    bool operator==(const TWorkbook&) const = default;

private:
    const TSheet& at(int sheet) const;
    TSheet& at(int sheet);
    TCellRange checked(const TCellRange& range, int sheet) const;
    const TCellData& look(int col, int row, int sheet) const;
    TCellData& edit(int col, int row, int sheet) { return at(sheet).cellRef(col, row); }
    QString newSheetLabel() const;

    std::vector<TSheet> m_sheets;
    QStringList m_fonts;
    int m_current = 0;
};

template <typename F> void TWorkbook::FormatRange(const TCellRange& range, int sheet, F change)
{
    const TCellRange r = checked(range, sheet);
    TSheet& s = at(sheet);
    for (int row = r.row1; row <= r.row2; ++row)
        for (int col = r.col1; col <= r.col2; ++col)
            change(s.cellRef(col, row));
}

/*
 * Implements the workbook operations. Every call first resolves its sheet through at(), which
 * raises EConvertError for a missing index. Cell reads go through look(), which also checks the
 * address and returns a shared empty cell where nothing is stored. Setters reach a cell through
 * edit(), change one field and then call the sheet's dropIfEmpty on that address. Loading, saving
 * and export hand the whole workbook to the format, xlsx and HTML writers; loading replaces *this
 * only after the reader has built a complete workbook.
 */
#include "client/report/workbook/Workbook.h"

#include "client/report/workbook/WorkbookFormat.h"
#include "client/report/workbook/WorkbookHtml.h"
#include "client/report/workbook/WorkbookXlsx.h"
#include "common/errors/VarnelError.h"
#include "common/system/FileReplacement.h"

#include <QFile>
#include <QImage>
#include <QSaveFile>

#include <cmath>

// Starting from Reset gives a new workbook the same single-sheet state that Reset restores later.
TWorkbook::TWorkbook() { Reset(); }

void TWorkbook::Reset()
{
    m_sheets.clear();
    // A workbook keeps at least one sheet: DeleteSheet and Assign both refuse to leave the list
    // empty.
    m_sheets.emplace_back(QStringLiteral("Sheet1"));
    // The default font is entry 0 of the table, so FontIndex(DefaultFontName()) gives 0 right
    // after a reset.
    m_fonts = QStringList{DefaultFontName()};
    m_current = 0;
    ReadOnly = false;
}

QString TWorkbook::DefaultFontName() { return QStringLiteral("Noto Sans CJK SC"); }

// ReadWorkbook raises before the assignment on any bad buffer, so a failed load leaves this
// workbook as it was.
void TWorkbook::LoadFromBuffer(const QByteArray& bytes) { *this = ReadWorkbook(bytes); }

QByteArray TWorkbook::SaveToBuffer() const { return WriteWorkbook(*this); }

void TWorkbook::LoadFromFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("无法打开表格文件“%1”：%2").arg(path, f.errorString()));
    LoadFromBuffer(f.readAll());
}

void TWorkbook::SaveToFile(const QString& path) const
{
    QSaveFile f(path);
    // The checks short-circuit: write runs only after a successful open, and the commit only after
    // a complete write. A QSaveFile that is never committed leaves any existing file at path
    // untouched.
    if (!f.open(QIODevice::WriteOnly) || f.write(SaveToBuffer()) < 0 || !CommitSaveFile(f))
        throw EFOpenError(QStringLiteral("无法写入表格文件“%1”：%2").arg(path, f.errorString()));
}

void TWorkbook::ExportExcelFile(const QString& path) const { WriteXlsxFile(*this, path); }

void TWorkbook::ExportHtmlFile(const QString& path) const { WriteHtmlFile(*this, path); }

const TSheet& TWorkbook::at(int sheet) const
{
    // This is the single bounds check for sheet indexes; the non-const overload below reuses it
    // through const_cast instead of repeating it.
    if (sheet < 0 || sheet >= SheetCount())
        throw EConvertError(QStringLiteral("表页 %1 不存在（共 %2 页）").arg(sheet).arg(SheetCount()));
    return m_sheets[size_t(sheet)];
}

TSheet& TWorkbook::at(int sheet) { return const_cast<TSheet&>(std::as_const(*this).at(sheet)); }

TCellRange TWorkbook::checked(const TCellRange& range, int sheet) const
{
    const TSheet& s = at(sheet);
    // The range must be valid and both corners must be cells of the sheet. It is returned
    // unchanged, so callers can write checked(range, sheet) inline.
    if (!range.isValid() || !s.isCell(range.col1, range.row1) || !s.isCell(range.col2, range.row2))
        throw EConvertError(QStringLiteral("区域（%1, %2）-（%3, %4）不在表页“%5”的范围内")
                                .arg(range.col1)
                                .arg(range.row1)
                                .arg(range.col2)
                                .arg(range.row2)
                                .arg(s.label));
    return range;
}

QString TWorkbook::newSheetLabel() const
{
    // The search starts at the count after one more sheet and skips labels already in use. With
    // sheets labelled Sheet1 and Sheet3, n starts at 3; Sheet3 is taken, so Sheet4 is returned.
    for (int n = SheetCount() + 1;; ++n) {
        const QString label = QStringLiteral("Sheet%1").arg(n);
        if (std::none_of(m_sheets.begin(), m_sheets.end(), [&](const TSheet& s) { return s.label == label; }))
            return label;
    }
}

void TWorkbook::InsertSheet(int before, int count)
{
    if (before < 0 || before > SheetCount() || count < 0)
        throw EConvertError(QStringLiteral("无法在第 %1 页前插入 %2 页").arg(before).arg(count));
    for (int i = 0; i < count; ++i)
        m_sheets.insert(m_sheets.begin() + before + i, TSheet(newSheetLabel()));
    // The shift keeps the same sheet current when sheets go in at or before it; a count of 0
    // changes nothing.
    if (m_current >= before)
        m_current += count;
}

void TWorkbook::DeleteSheet(int index, int count)
{
    if (index < 0 || count < 0 || index + count > SheetCount())
        throw EConvertError(QStringLiteral("无法删除第 %1 页起的 %2 页").arg(index).arg(count));
    // Removing every sheet is refused even when the range itself is in bounds.
    if (count >= SheetCount())
        throw EConvertError(QStringLiteral("工作簿至少要保留一个表页"));
    m_sheets.erase(m_sheets.begin() + index, m_sheets.begin() + index + count);
    // A current sheet after the removed range moves down by count. One inside the range becomes
    // the sheet now at index, or the last sheet. Example: five sheets, index 3, count 2, current
    // 4; three sheets remain and current becomes min(3, 2) = 2.
    if (m_current >= index + count)
        m_current -= count;
    else if (m_current >= index)
        m_current = std::min(index, SheetCount() - 1);
}

void TWorkbook::SetSheetLabel(int sheet, const QString& label)
{
    // Only blank labels are refused. The label is stored as given, surrounding spaces included,
    // and is not compared with the labels of other sheets.
    if (label.trimmed().isEmpty())
        throw EConvertError(QStringLiteral("页签不可以为空"));
    at(sheet).label = label;
}

void TWorkbook::SetCurrentSheet(int sheet)
{
    // This call is made only for its bounds check, so an invalid index raises before m_current
    // changes.
    at(sheet);
    m_current = sheet;
}

int TWorkbook::ColumnWidth(int col, int sheet) const
{
    const TSheet& s = at(sheet);
    // Index 0 is accepted here, so the width of the header column can be read too.
    if (col < 0 || col >= s.columnCount())
        throw EConvertError(QStringLiteral("列号 %1 超出范围").arg(col));
    return s.columnWidth(col);
}

int TWorkbook::RowHeight(int row, int sheet) const
{
    const TSheet& s = at(sheet);
    if (row < 0 || row >= s.rowCount())
        throw EConvertError(QStringLiteral("行号 %1 超出范围").arg(row));
    return s.rowHeight(row);
}

namespace {
// One shared default cell, built on first use, that look returns for addresses with nothing
// stored. As a function-local static it lives for the whole program, so the returned reference
// stays valid.
const TCellData& emptyCell()
{
    static const TCellData empty;
    return empty;
}
} // namespace

// The cell at a valid address, or an empty one for a cell that holds nothing.
const TCellData& TWorkbook::look(int col, int row, int sheet) const
{
    const TSheet& s = at(sheet);
    // The address is checked before the lookup, so an out-of-range address raises instead of
    // reading as empty.
    if (!s.isCell(col, row))
        throw EConvertError(QStringLiteral("单元格（%1, %2）不在表页“%3”的范围内").arg(col).arg(row).arg(s.label));
    const TCellData* c = s.cell(col, row);
    return c ? *c : emptyCell();
}

QString TWorkbook::CellText(int col, int row, int sheet) const { return look(col, row, sheet).text; }

void TWorkbook::SetCellText(int col, int row, int sheet, const QString& text)
{
    TCellData& c = edit(col, row, sheet);
    // Setting text drops any number. CellHasNumber then turns false, and CellNumber falls back to
    // parsing the new text.
    c.text = text;
    c.hasNumber = false;
    c.number = 0;
    at(sheet).dropIfEmpty(col, row);
}

void TWorkbook::SetCellNumber(int col, int row, int sheet, double value)
{
    // Infinite and NaN values are refused, so every stored number is finite for the file writer
    // and for the text conversion below.
    if (!std::isfinite(value))
        throw EConvertError(QStringLiteral("单元格（%1, %2）的数值无效").arg(col).arg(row));
    TCellData& c = edit(col, row, sheet);
    c.number = value;
    c.hasNumber = true;
    // The shown text keeps up to 15 significant digits: 0.1 gives "0.1" and 1e20 gives "1e+20". No
    // dropIfEmpty follows, because a number has just been set.
    c.text = QString::number(value, 'g', 15);
}

double TWorkbook::CellNumber(int col, int row, int sheet) const
{
    const TCellData& c = look(col, row, sheet);
    if (c.hasNumber)
        return c.number;
    // The text is trimmed before parsing: " 12.5 " gives 12.5, while "abc" or empty text gives 0.
    bool ok = false;
    const double v = c.text.trimmed().toDouble(&ok);
    return ok ? v : 0;
}

bool TWorkbook::CellHasNumber(int col, int row, int sheet) const { return look(col, row, sheet).hasNumber; }

QString TWorkbook::CellTag(int col, int row, int sheet) const { return look(col, row, sheet).tag; }

void TWorkbook::SetCellTag(int col, int row, int sheet, const QString& tag)
{
    edit(col, row, sheet).tag = tag;
    at(sheet).dropIfEmpty(col, row);
}

void TWorkbook::SetCellImage(int col, int row, int sheet, const QByteArray& encodedImage)
{
    // An empty array is allowed and clears the image. Any other data must decode as an image, and
    // the encoded bytes are what gets stored, not the decoded picture.
    if (!encodedImage.isEmpty() && QImage::fromData(encodedImage).isNull())
        throw EConvertError(QStringLiteral("图片数据无法识别"));
    edit(col, row, sheet).image = encodedImage;
    at(sheet).dropIfEmpty(col, row);
}

QByteArray TWorkbook::CellImage(int col, int row, int sheet) const { return look(col, row, sheet).image; }

void TWorkbook::ClearCell(int col, int row, int sheet)
{
    TSheet& s = at(sheet);
    if (!s.isCell(col, row))
        throw EConvertError(QStringLiteral("单元格（%1, %2）不在表页“%3”的范围内").arg(col).arg(row).arg(s.label));
    s.clearCell(col, row);
}

int TWorkbook::FontIndex(const QString& family)
{
    // The lookup is exact and case-sensitive, so each distinct spelling gets its own entry.
    // Entries are only appended here, so earlier indexes keep their meaning.
    const int i = int(m_fonts.indexOf(family));
    if (i >= 0)
        return i;
    m_fonts.append(family);
    return int(m_fonts.size()) - 1;
}

QString TWorkbook::FontName(int index) const
{
    return index >= 0 && index < m_fonts.size() ? m_fonts[index] : DefaultFontName();
}

void TWorkbook::SetCellFont(int col, int row, int sheet, int fontIndex)
{
    // -1 means the default font. Any other index must already be in the table, so new names go in
    // through FontIndex first.
    if (fontIndex < -1 || fontIndex >= m_fonts.size())
        throw EConvertError(QStringLiteral("字体序号 %1 不存在").arg(fontIndex));
    edit(col, row, sheet).font = fontIndex;
    at(sheet).dropIfEmpty(col, row);
}

void TWorkbook::SetCellFontSize(int col, int row, int sheet, double points)
{
    // 0 is allowed and means not set; CellFontSize then reports DefaultFontSize.
    if (points < 0 || points > 409)
        throw EConvertError(QStringLiteral("字号 %1 超出范围").arg(points));
    edit(col, row, sheet).size = points;
    at(sheet).dropIfEmpty(col, row);
}

void TWorkbook::SetCellFontStyle(int col, int row, int sheet, int styleFlags)
{
    // Bits other than bold, italic and underline are dropped, not refused.
    edit(col, row, sheet).style = styleFlags & (CellStyle::Bold | CellStyle::Italic | CellStyle::Underline);
    at(sheet).dropIfEmpty(col, row);
}

void TWorkbook::SetCellAlign(int col, int row, int sheet, int alignFlags)
{
    edit(col, row, sheet).align = alignFlags & (CellAlign::HorizontalMask | CellAlign::VerticalMask);
    at(sheet).dropIfEmpty(col, row);
}

void TWorkbook::SetCellTextColor(int col, int row, int sheet, const QColor& color)
{
    // Alpha is forced to opaque, so any valid colour, even black or a fully transparent one, is
    // stored as non-zero. That leaves 0 free to mean not set, which CellTextColor relies on.
    edit(col, row, sheet).textColor = color.isValid() ? (color.rgb() | 0xff000000u) : 0;
    at(sheet).dropIfEmpty(col, row);
}

void TWorkbook::SetCellBackColor(int col, int row, int sheet, const QColor& color)
{
    edit(col, row, sheet).backColor = color.isValid() ? (color.rgb() | 0xff000000u) : 0;
    at(sheet).dropIfEmpty(col, row);
}

void TWorkbook::SetCellBorder(int col, int row, int sheet, int side, int style)
{
    // Side picks one of the four entries of the borders array, so only 0 to 3 are accepted.
    if (side < 0 || side > 3 || style < 0 || style > BorderStyleLast)
        throw EConvertError(QStringLiteral("边框 %1 的线型 %2 无效").arg(side).arg(style));
    edit(col, row, sheet).borders[size_t(side)] = quint8(style);
    at(sheet).dropIfEmpty(col, row);
}

int TWorkbook::CellFont(int col, int row, int sheet) const { return look(col, row, sheet).font; }

double TWorkbook::CellFontSize(int col, int row, int sheet) const
{
    const double size = look(col, row, sheet).size;
    return size > 0 ? size : DefaultFontSize;
}

int TWorkbook::CellFontStyle(int col, int row, int sheet) const { return look(col, row, sheet).style; }

int TWorkbook::CellAlign(int col, int row, int sheet) const { return look(col, row, sheet).align; }

QColor TWorkbook::CellTextColor(int col, int row, int sheet) const
{
    const QRgb c = look(col, row, sheet).textColor;
    // A stored 0 means not set and gives an invalid QColor; the setters never store 0 for a valid
    // colour.
    return c ? QColor::fromRgb(c) : QColor();
}

QColor TWorkbook::CellBackColor(int col, int row, int sheet) const
{
    const QRgb c = look(col, row, sheet).backColor;
    return c ? QColor::fromRgb(c) : QColor();
}

int TWorkbook::CellBorder(int col, int row, int sheet, int side) const
{
    if (side < 0 || side > 3)
        throw EConvertError(QStringLiteral("边框 %1 无效").arg(side));
    return look(col, row, sheet).borders[size_t(side)];
}

void TWorkbook::DrawRangeBorders(const TCellRange& range, int sheet, int style, bool inner)
{
    if (style < 0 || style > BorderStyleLast)
        throw EConvertError(QStringLiteral("线型 %1 无效").arg(style));
    const TCellRange r = checked(range, sheet);
    TSheet& s = at(sheet);
    // Every cell of the range is created if missing. Without inner, only the outer sides of edge
    // cells change. For columns 2 to 4 in one row, column 3 gets top and bottom only, while
    // columns 2 and 4 also get their left and right sides.
    for (int row = r.row1; row <= r.row2; ++row)
        for (int col = r.col1; col <= r.col2; ++col) {
            TCellData& c = s.cellRef(col, row);
            if (inner || col == r.col1)
                c.borders[SideLeft] = quint8(style);
            if (inner || row == r.row1)
                c.borders[SideTop] = quint8(style);
            if (inner || col == r.col2)
                c.borders[SideRight] = quint8(style);
            if (inner || row == r.row2)
                c.borders[SideBottom] = quint8(style);
            s.dropIfEmpty(col, row);
        }
}

TCellRange TWorkbook::MergedRange(int col, int row, int sheet) const
{
    const TSheet& s = at(sheet);
    if (!s.isCell(col, row))
        throw EConvertError(QStringLiteral("单元格（%1, %2）不在表页“%3”的范围内").arg(col).arg(row).arg(s.label));
    return s.mergedRange(col, row);
}

void TWorkbook::Assign(std::vector<TSheet> sheets, QStringList fonts, int current, bool readOnly)
{
    // An empty list is refused before anything is replaced, so a failed Assign leaves the workbook
    // unchanged. A current index out of range is clamped, not refused.
    if (sheets.empty())
        throw EConvertError(QStringLiteral("工作簿没有表页"));
    m_sheets = std::move(sheets);
    m_fonts = std::move(fonts);
    m_current = std::clamp(current, 0, SheetCount() - 1);
    ReadOnly = readOnly;
}

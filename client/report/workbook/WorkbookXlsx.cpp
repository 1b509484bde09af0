/*
 * Exports a whole TWorkbook to xlsx through libxlsxwriter. WriteXlsxFile builds a TXlsxWriter,
 * which opens the writer on the temporary path of a TFileReplacement. write() then adds each sheet
 * under the name XlsxSheetNames gives it, with its widths, heights, merges, cell values, pictures
 * and page set-up; it closes the writer and only then commits the replacement. TXlsxFormats hands
 * out one lxw_format per distinct cell look. Strings and picture bytes passed to the writer are
 * kept in std::list members, whose elements stay in place as more are added, because the writer
 * reads them only when it closes.
 */
#include "client/report/workbook/WorkbookXlsx.h"

#include "client/report/workbook/Workbook.h"
#include "common/errors/VarnelError.h"
#include "common/system/FileReplacement.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <list>
#include <xlsxwriter.h>

// xlsx paper codes of the sizes a report is printed on; others print on the
// printer's default paper.
int XlsxPaperCode(int pageSizeId)
{
    // Only these seven sizes map to a code; every other size id gives 0.
    switch (pageSizeId) {
    case QPageSize::Letter: return 1;
    case QPageSize::Legal: return 5;
    case QPageSize::A3: return 8;
    case QPageSize::A4: return 9;
    case QPageSize::A5: return 11;
    case QPageSize::B4: return 12;
    case QPageSize::B5: return 13;
    default: return 0;
    }
}

namespace {

// Where the writer keeps its working files (each part before it is zipped)
// until the file is closed: the temporary folder (TMPDIR), not beside the
// target, which gets only the finished file.
QByteArray XlsxWorkFolder() { return QFile::encodeName(QDir::tempPath()); }

uint8_t paperCode(int pageSizeId) { return uint8_t(XlsxPaperCode(pageSizeId)); }

// The cell formats of one xlsx file, each made once.
class TXlsxFormats {
public:
    // Holds a reference to the owner's workbook pointer, not a copy, so formats are made in the
    // workbook the owner opens after this object is built.
    explicit TXlsxFormats(lxw_workbook*& wb) : m_wb(wb) { }

    lxw_format* get(const TWorkbook& book, const TCellData& c)
    {
        const QString font = book.FontName(c.font);
        const double size = c.size > 0 ? c.size : TWorkbook::DefaultFontSize;
        // The key lists every property that goes into the format, so cells with equal keys share
        // one lxw_format. The size is already replaced by the default when it is 0 or less, so 0
        // and the default size give the same key.
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7%8%9%10")
                                .arg(font)
                                .arg(size)
                                .arg(c.style)
                                .arg(c.align)
                                .arg(c.textColor)
                                .arg(c.backColor)
                                .arg(c.borders[0])
                                .arg(c.borders[1])
                                .arg(c.borders[2])
                                .arg(c.borders[3]);
        // QHash::value gives nullptr for an unknown key, so a miss falls through to making the
        // format.
        if (lxw_format* f = m_made.value(key))
            return f;
        lxw_format* f = workbook_add_format(m_wb);
        // The font name's UTF-8 bytes are kept in m_fontNames because the writer keeps the pointer
        // until it closes.
        m_fontNames.push_back(font.toUtf8());
        format_set_font_name(f, m_fontNames.back().constData());
        format_set_font_size(f, size);
        if (c.style & CellStyle::Bold)
            format_set_bold(f);
        if (c.style & CellStyle::Italic)
            format_set_italic(f);
        if (c.style & CellStyle::Underline)
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        // Colours are masked to their low 24 bits for the writer, and 0 means no colour. A
        // background colour is drawn as a solid pattern.
        if (c.textColor)
            format_set_font_color(f, c.textColor & 0xffffff);
        if (c.backColor) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, c.backColor & 0xffffff);
        }
        if (c.align & CellAlign::Center)
            format_set_align(f, LXW_ALIGN_CENTER);
        else if (c.align & CellAlign::Right)
            format_set_align(f, LXW_ALIGN_RIGHT);
        else if (c.align & CellAlign::Left)
            format_set_align(f, LXW_ALIGN_LEFT);
        // With neither Top nor Bottom set the cell is centred vertically, as in the streamed
        // export's styles.
        if (c.align & CellAlign::Top)
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        else if (c.align & CellAlign::Bottom)
            format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM);
        else
            format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        // Wrapping is on in every format, so text containing newlines shows on several lines.
        format_set_text_wrap(f);
        // The border style codes are passed to the writer unchanged.
        format_set_left(f, c.borders[SideLeft]);
        format_set_top(f, c.borders[SideTop]);
        format_set_right(f, c.borders[SideRight]);
        format_set_bottom(f, c.borders[SideBottom]);
        m_made.insert(key, f);
        return f;
    }

private:
    lxw_workbook*& m_wb;
    QHash<QString, lxw_format*> m_made;
    std::list<QByteArray> m_fontNames; // the writer keeps pointers to them until it closes
};

class TXlsxWriter {
public:
    // The workbook is written beside the target and replaces it when
    // complete: a failed export leaves an earlier file as it was.
    TXlsxWriter(const TWorkbook& book, const QString& path) : m_book(book), m_path(path), m_replacement(path)
    {
        // The writer keeps its working files in m_workFolder and holds on to its pointer; that
        // member is initialised before this body runs. A null workbook means the writer could not
        // start on the temporary path.
        lxw_workbook_options options{};
        options.tmpdir = m_workFolder.data();
        m_wb = workbook_new_opt(QFile::encodeName(m_replacement.TemporaryPath()).constData(), &options);
        if (!m_wb)
            throw EFOpenError(QStringLiteral("无法创建Excel文件“%1”").arg(path));
    }
    ~TXlsxWriter()
    {
        if (m_wb) // only after a failure: close to free; the replacement drops the half-written file
            workbook_close(m_wb);
    }

    void write()
    {
        // names[i] belongs to sheet i. All names are made together so that each one is unique
        // across the whole book.
        const QStringList names = XlsxSheetNames(m_book);
        for (int i = 0; i < m_book.SheetCount(); ++i)
            writeSheet(m_book.Sheet(i), names[i]);
        // m_wb is cleared before the error check so that the destructor never closes it a second
        // time. The target is replaced only when closing succeeded.
        const lxw_error err = workbook_close(m_wb);
        m_wb = nullptr;
        if (err != LXW_NO_ERROR)
            throw EFOpenError(
                QStringLiteral("导出Excel文件“%1”失败：%2").arg(m_path, QString::fromUtf8(lxw_strerror(err))));
        m_replacement.Commit();
    }

private:
    // Turns a writer error into EFOpenError naming the sheet's label and the writer's message.
    void check(lxw_error err, const TSheet& s)
    {
        if (err != LXW_NO_ERROR)
            throw EFOpenError(
                QStringLiteral("导出表页“%1”失败：%2").arg(s.label, QString::fromUtf8(lxw_strerror(err))));
    }

    lxw_format* format(const TCellData& c) { return m_formats.get(m_book, c); }

    // Sheet rows and columns count from 1 and the writer's from 0, hence r - 1 and c - 1. A number
    // wins over text. A cell with neither is written blank but keeps its format, so its borders
    // and fill still show.
    void writeValue(lxw_worksheet* ws, const TSheet& s, int r, int c, const TCellData& cell)
    {
        lxw_format* f = format(cell);
        if (cell.hasNumber)
            check(worksheet_write_number(ws, lxw_row_t(r - 1), lxw_col_t(c - 1), cell.number, f), s);
        else if (!cell.text.isEmpty())
            check(worksheet_write_string(ws, lxw_row_t(r - 1), lxw_col_t(c - 1), cell.text.toUtf8().constData(), f), s);
        else
            check(worksheet_write_blank(ws, lxw_row_t(r - 1), lxw_col_t(c - 1), f), s);
    }

    void writeImage(lxw_worksheet* ws, const TSheet& s, int r, int c, const QByteArray& encoded)
    {
        // A picture that does not decode is skipped without an error.
        QImage img = QImage::fromData(encoded);
        if (img.isNull())
            return;
        QBuffer probe(const_cast<QByteArray*>(&encoded));
        const QByteArray kind = QImageReader(&probe).format();
        QByteArray bytes = encoded;
        if (kind != "png" && kind != "jpeg" && kind != "jpg") { // what the xlsx writer takes
            bytes.clear();
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            img.save(&out, "PNG");
        }
        // The picture is fitted to the merge holding its cell (or to the cell alone), 1 pixel
        // inside each edge, with its aspect ratio kept, and then centred. Example: an area of 100
        // by 40 pixels and a picture of 196 by 76 give scale min(98/196, 38/76) = 0.5, a drawn
        // size of 98 by 38, and offsets of 1 pixel each way. Smaller pictures are scaled up the
        // same way, and the scale never goes below 0.01.
        const TCellRange m = s.mergedRange(c, r);
        double w = 0, h = 0;
        for (int i = m.col1; i <= m.col2; ++i)
            w += s.columnWidth(i);
        for (int i = m.row1; i <= m.row2; ++i)
            h += s.rowHeight(i);
        const double scale = std::min((w - 2) / img.width(), (h - 2) / img.height());
        lxw_image_options opt{};
        opt.x_scale = opt.y_scale = std::max(0.01, scale);
        opt.x_offset = int((w - img.width() * opt.x_scale) / 2);
        opt.y_offset = int((h - img.height() * opt.y_scale) / 2);
        opt.object_position = LXW_OBJECT_MOVE_AND_SIZE;
        // The bytes go into m_images because the writer reads them only when it closes.
        m_images.push_back(bytes);
        check(worksheet_insert_image_buffer_opt(ws, lxw_row_t(r - 1), lxw_col_t(c - 1),
                                                reinterpret_cast<const unsigned char*>(m_images.back().constData()),
                                                size_t(m_images.back().size()), &opt),
              s);
    }

    void writeSheet(const TSheet& s, const QString& name)
    {
        // The sheet name's bytes must outlive this call for the same reason.
        m_names.push_back(name.toUtf8());
        lxw_worksheet* ws = workbook_add_worksheet(m_wb, m_names.back().constData());
        if (!ws)
            throw EFOpenError(QStringLiteral("无法在Excel文件中建立表页“%1”").arg(name));
        const int usedRow = s.usedExtent().second;
        // Every column below columnCount gets its width. A row gets a height when it is within the
        // used rows or when its height differs from DefaultRowHeight, so unused rows of the
        // default height are not written.
        for (int c = 1; c < s.columnCount(); ++c)
            check(worksheet_set_column_pixels(ws, lxw_col_t(c - 1), lxw_col_t(c - 1), uint32_t(s.columnWidth(c)),
                                              nullptr),
                  s);
        for (int r = 1; r < s.rowCount(); ++r)
            if (r <= usedRow || s.rowHeight(r) != DefaultRowHeight)
                check(worksheet_set_row_pixels(ws, lxw_row_t(r - 1), uint32_t(s.rowHeight(r)), nullptr), s);

        // Each merge is made before any cell values, with an empty string and the format of its
        // first cell, or no format when that cell is empty. The first cell's own value is then
        // written over it below.
        for (const TCellRange& m : s.merges()) {
            const TCellData* top = s.cell(m.col1, m.row1);
            check(worksheet_merge_range(ws, lxw_row_t(m.row1 - 1), lxw_col_t(m.col1 - 1), lxw_row_t(m.row2 - 1),
                                        lxw_col_t(m.col2 - 1), "", top ? format(*top) : nullptr),
                  s);
        }
        // Cells are written in sorted key order, so the output does not depend on QHash's
        // iteration order.
        std::vector<quint64> keys;
        for (auto it = s.cells().cbegin(); it != s.cells().cend(); ++it)
            keys.push_back(it.key());
        std::sort(keys.begin(), keys.end());
        for (quint64 k : keys) {
            const int c = TSheet::keyColumn(k), r = TSheet::keyRow(k);
            const TCellData& cell = s.cells().value(k);
            // A merge's first cell carries its value; the other cells of a merge keep their own frame.
            writeValue(ws, s, r, c, cell);
            if (!cell.image.isEmpty())
                writeImage(ws, s, r, c, cell.image);
        }

        if (s.page.orientation == TPageSetup::Landscape)
            worksheet_set_landscape(ws);
        else
            worksheet_set_portrait(ws);
        worksheet_set_paper(ws, paperCode(s.page.paper));
        // Margins are kept in millimetres and given to the writer in inches, 25.4 mm each: 20 mm
        // becomes about 0.787.
        worksheet_set_margins(ws, s.page.marginLeftMm / 25.4, s.page.marginRightMm / 25.4, s.page.marginTopMm / 25.4,
                              s.page.marginBottomMm / 25.4);
        if (s.page.printGridLines)
            worksheet_gridlines(ws, LXW_SHOW_PRINT_GRIDLINES);
    }

    const TWorkbook& m_book;
    QString m_path;
    TFileReplacement m_replacement;
    QByteArray m_workFolder = XlsxWorkFolder(); // the writer keeps a pointer to it
    lxw_workbook* m_wb = nullptr;
    TXlsxFormats m_formats{m_wb};
    // The writer keeps pointers to names and picture bytes until it closes.
    std::list<QByteArray> m_names, m_images;
};

} // namespace

// Worked example: a label of 31 characters that is already taken becomes its first 28 characters
// plus "(2)", 31 in all. Trimming comes after the cut to 31, so the base can end up shorter.
QString XlsxUniqueSheetName(const QString& label, int index, QSet<QString>& taken)
{
    QString base = label;
    base.remove(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")));
    while (base.startsWith(QLatin1Char('\'')))
        base.remove(0, 1);
    while (base.endsWith(QLatin1Char('\'')))
        base.chop(1);
    base = base.left(31).trimmed();
    if (base.isEmpty())
        base = QStringLiteral("Sheet%1").arg(index + 1);
    QString name = base;
    // Tries (2), (3) and so on until the lower-case name is free. Names are compared in lower
    // case, so "SALES" counts as taken once "Sales" is.
    for (int n = 2; taken.contains(name.toLower()); ++n) {
        const QString suffix = QStringLiteral("(%1)").arg(n);
        name = base.left(31 - suffix.size()) + suffix;
    }
    taken.insert(name.toLower());
    return name;
}

QStringList XlsxSheetNames(const TWorkbook& book)
{
    QStringList names;
    QSet<QString> taken;
    // A single taken set is used across the book, so later sheets give way to earlier ones: two
    // sheets labelled Data become "Data" and "Data(2)".
    for (int i = 0; i < book.SheetCount(); ++i)
        names.append(XlsxUniqueSheetName(book.SheetLabel(i), i, taken));
    return names;
}

void WriteXlsxFile(const TWorkbook& book, const QString& path)
{
    // If write throws, ~TXlsxWriter closes the unfinished workbook.
    TXlsxWriter writer(book, path);
    writer.write();
}

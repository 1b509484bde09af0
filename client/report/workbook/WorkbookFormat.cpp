/*
 * Converts a workbook to and from its file bytes: an 8-byte magic, a 2-byte big-endian format
 * version, then qCompress-packed CBOR of one map. That map holds the font table, the current
 * sheet, the read-only flag and the sheets. The writer uses definite-length maps and arrays, so
 * each start call's count must equal what follows, and each cell writes only its non-default
 * fields under small integer keys. The reader checks the type and range of every value through the
 * need* helpers, which raise EConvertError through refuse. It builds all sheets aside and hands
 * them to TWorkbook::Assign only at the end.
 */
#include "client/report/workbook/WorkbookFormat.h"

#include "client/report/workbook/Workbook.h"
#include "common/errors/VarnelError.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr int MagicSize = 8;
// The magic plus the 2-byte version: 10 bytes come before the compressed data.
constexpr int HeaderSize = MagicSize + 2;
// This is the largest uncompressed size the reader accepts, 512 MiB, checked against the length
// qCompress stores in front of its data.
constexpr qint64 MaxUncompressed = 512LL * 1024 * 1024;
// This upper bound is checked before any sheet is parsed.
constexpr int MaxSheets = 10000;

// Keys of a cell map: small integers keep large sheets small and quick.
enum CellKey : int {
    KCol = 0,
    KRow,
    KText,
    KNumber,
    KTag,
    KFont,
    KSize,
    KStyle,
    KAlign,
    KTextColor,
    KBackColor,
    KBorders,
    // readCell accepts keys from 0 to KImage only, so KImage must stay the highest key. These
    // values are written into files, so existing members keep their numbers.
    KImage
};

void writePage(QCborStreamWriter& w, const TPageSetup& p)
{
    // Six key/value pairs follow; a different count would produce a malformed map.
    w.startMap(6);
    w.append(QLatin1StringView("orientation"));
    w.append(qint64(p.orientation));
    w.append(QLatin1StringView("paper"));
    w.append(qint64(p.paper));
    w.append(QLatin1StringView("paperWidth"));
    w.append(p.paperWidthMm);
    w.append(QLatin1StringView("paperHeight"));
    w.append(p.paperHeightMm);
    w.append(QLatin1StringView("margins"));
    w.startArray(4);
    for (double m : {p.marginLeftMm, p.marginTopMm, p.marginRightMm, p.marginBottomMm})
        w.append(m);
    w.endArray();
    w.append(QLatin1StringView("gridLines"));
    w.append(p.printGridLines);
    w.endMap();
}

void writeCell(QCborStreamWriter& w, int col, int row, const TCellData& c)
{
    const bool hasBorders = c.borders != std::array<quint8, 4>{};
    // n counts col and row plus one for each field that differs from its default, matching the ifs
    // below one for one. A cell with text and the bold flag gives n = 4. Any field added below
    // must be counted here too.
    const int n = 2 + !c.text.isEmpty() + c.hasNumber + !c.tag.isEmpty() + (c.font != -1) + (c.size != 0)
        + (c.style != 0) + (c.align != 0) + (c.textColor != 0) + (c.backColor != 0) + hasBorders + !c.image.isEmpty();
    w.startMap(n);
    w.append(qint64(KCol));
    w.append(qint64(col));
    w.append(qint64(KRow));
    w.append(qint64(row));
    // Omitted fields stay at the defaults of the TCellData that readCell starts from.
    if (!c.text.isEmpty()) {
        w.append(qint64(KText));
        w.append(c.text);
    }
    if (c.hasNumber) {
        w.append(qint64(KNumber));
        w.append(c.number);
    }
    if (!c.tag.isEmpty()) {
        w.append(qint64(KTag));
        w.append(c.tag);
    }
    if (c.font != -1) {
        w.append(qint64(KFont));
        w.append(qint64(c.font));
    }
    if (c.size != 0) {
        w.append(qint64(KSize));
        w.append(c.size);
    }
    if (c.style != 0) {
        w.append(qint64(KStyle));
        w.append(qint64(c.style));
    }
    if (c.align != 0) {
        w.append(qint64(KAlign));
        w.append(qint64(c.align));
    }
    if (c.textColor != 0) {
        w.append(qint64(KTextColor));
        // The colour is written unsigned, so an opaque value such as 0xff000000 stays a positive
        // integer inside readCell's range of 0xff000000 to 0xffffffff.
        w.append(quint64(c.textColor));
    }
    if (c.backColor != 0) {
        w.append(qint64(KBackColor));
        w.append(quint64(c.backColor));
    }
    if (hasBorders) {
        w.append(qint64(KBorders));
        w.startArray(4);
        for (quint8 b : c.borders)
            w.append(qint64(b));
        w.endArray();
    }
    if (!c.image.isEmpty()) {
        w.append(qint64(KImage));
        w.append(c.image);
    }
    w.endMap();
}

void writeSheet(QCborStreamWriter& w, const TSheet& s)
{
    // Eight pairs follow: label, columns, rows, widths, heights, page, merges and cells.
    w.startMap(8);
    w.append(QLatin1StringView("label"));
    w.append(s.label);
    w.append(QLatin1StringView("columns"));
    w.append(qint64(s.columnCount()));
    w.append(QLatin1StringView("rows"));
    w.append(qint64(s.rowCount()));
    w.append(QLatin1StringView("widths"));
    w.startArray(quint64(s.columnCount()));
    // Widths and heights include index 0, the header column and row. Each array therefore has
    // exactly columnCount or rowCount entries, as readSheet requires.
    for (int c = 0; c < s.columnCount(); ++c)
        w.append(qint64(s.columnWidth(c)));
    w.endArray();
    w.append(QLatin1StringView("heights"));
    w.startArray(quint64(s.rowCount()));
    for (int r = 0; r < s.rowCount(); ++r)
        w.append(qint64(s.rowHeight(r)));
    w.endArray();
    w.append(QLatin1StringView("page"));
    writePage(w, s.page);
    w.append(QLatin1StringView("merges"));
    w.startArray(quint64(s.merges().size()));
    for (const TCellRange& m : s.merges()) {
        w.startArray(4);
        for (int v : {m.col1, m.row1, m.col2, m.row2})
            w.append(qint64(v));
        w.endArray();
    }
    w.endArray();

    // Cells in row-then-column order so the same sheet always gives the same bytes.
    std::vector<quint64> keys;
    keys.reserve(size_t(s.cells().size()));
    // Cells whose isEmpty is true are skipped. The array count is taken after this filter, so it
    // matches what is written.
    for (auto it = s.cells().cbegin(); it != s.cells().cend(); ++it)
        if (!it->isEmpty())
            keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    w.append(QLatin1StringView("cells"));
    w.startArray(keys.size());
    for (quint64 k : keys)
        writeCell(w, TSheet::keyColumn(k), TSheet::keyRow(k), s.cells().value(k));
    w.endArray();
    w.endMap();
}

[[noreturn]] void refuse(const QString& why)
{
    throw EConvertError(QStringLiteral("文件不是有效的报表工作簿，无法打开：%1").arg(why));
}

qint64 needInt(const QCborValue& v, qint64 min, qint64 max, const char* what)
{
    // Both bounds are inclusive, and the value must be a CBOR integer; a double such as 3.0 is
    // refused.
    if (!v.isInteger() || v.toInteger() < min || v.toInteger() > max)
        refuse(QStringLiteral("%1 无效").arg(QLatin1StringView(what)));
    return v.toInteger();
}

double needDouble(const QCborValue& v, double min, double max, const char* what)
{
    // The negated test also refuses NaN, which fails every comparison. An integer where a double
    // is expected fails isDouble and is refused as well.
    if (!v.isDouble() || !(v.toDouble() >= min && v.toDouble() <= max))
        refuse(QStringLiteral("%1 无效").arg(QLatin1StringView(what)));
    return v.toDouble();
}

QString needString(const QCborValue& v, const char* what)
{
    if (!v.isString())
        refuse(QStringLiteral("%1 无效").arg(QLatin1StringView(what)));
    return v.toString();
}

QCborArray needArray(const QCborValue& v, const char* what)
{
    if (!v.isArray())
        refuse(QStringLiteral("%1 无效").arg(QLatin1StringView(what)));
    return v.toArray();
}

QCborMap needMap(const QCborValue& v, const char* what)
{
    if (!v.isMap())
        refuse(QStringLiteral("%1 无效").arg(QLatin1StringView(what)));
    return v.toMap();
}

TPageSetup readPage(const QCborMap& m)
{
    TPageSetup p;
    // Orientation must be 0 or 1, and paper must be a QPageSize id no greater than LastPageSize.
    p.orientation = int(needInt(m.value(QLatin1StringView("orientation")), 0, 1, "纸张方向"));
    p.paper = int(needInt(m.value(QLatin1StringView("paper")), 0, QPageSize::LastPageSize, "纸张"));
    p.paperWidthMm = needDouble(m.value(QLatin1StringView("paperWidth")), 0, 10000, "纸宽");
    p.paperHeightMm = needDouble(m.value(QLatin1StringView("paperHeight")), 0, 10000, "纸高");
    const QCborArray margins = needArray(m.value(QLatin1StringView("margins")), "页边距");
    // There must be exactly four margins, in the left, top, right, bottom order that writePage
    // uses.
    if (margins.size() != 4)
        refuse(QStringLiteral("页边距无效"));
    p.marginLeftMm = needDouble(margins[0], 0, 1000, "页边距");
    p.marginTopMm = needDouble(margins[1], 0, 1000, "页边距");
    p.marginRightMm = needDouble(margins[2], 0, 1000, "页边距");
    p.marginBottomMm = needDouble(margins[3], 0, 1000, "页边距");
    const QCborValue grid = m.value(QLatin1StringView("gridLines"));
    if (!grid.isBool())
        refuse(QStringLiteral("网格线设置无效"));
    p.printGridLines = grid.toBool();
    return p;
}

void readCell(const QCborMap& m, TSheet& sheet, int fontCount)
{
    // Addresses start at 1 and end at count - 1, so no stored cell sits in the header column or
    // row at index 0.
    const int col = int(needInt(m.value(KCol), 1, sheet.columnCount() - 1, "单元格列号"));
    const int row = int(needInt(m.value(KRow), 1, sheet.rowCount() - 1, "单元格行号"));
    TCellData c;
    for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
        const QCborValue v = it.value();
        // Every key must be an integer from KCol to KImage, including the col and row keys already
        // read; any other key makes the file invalid.
        switch (needInt(it.key(), 0, KImage, "单元格属性")) {
        case KCol:
        case KRow: break;
        case KText: c.text = needString(v, "单元格文字"); break;
        case KNumber:
            c.number = needDouble(v, -1e308, 1e308, "单元格数值");
            c.hasNumber = true;
            break;
        case KTag: c.tag = needString(v, "单元格标记"); break;
        // Font indexes are bounded by the font table, which is read before the sheets; -1 is the
        // default font.
        case KFont: c.font = int(needInt(v, -1, fontCount - 1, "字体")); break;
        case KSize: c.size = needDouble(v, 0, 409, "字号"); break;
        case KStyle:
            c.style = int(needInt(v, 0, CellStyle::Bold | CellStyle::Italic | CellStyle::Underline, "字形"));
            break;
        case KAlign: c.align = int(needInt(v, 0, CellAlign::HorizontalMask | CellAlign::VerticalMask, "对齐")); break;
        // The range forces full alpha and excludes 0, matching how SetCellTextColor and
        // SetCellBackColor store colours.
        case KTextColor: c.textColor = QRgb(needInt(v, 0xff000000LL, 0xffffffffLL, "文字颜色")); break;
        case KBackColor: c.backColor = QRgb(needInt(v, 0xff000000LL, 0xffffffffLL, "背景颜色")); break;
        case KBorders: {
            const QCborArray b = needArray(v, "边框");
            if (b.size() != 4)
                refuse(QStringLiteral("边框无效"));
            for (int i = 0; i < 4; ++i)
                c.borders[size_t(i)] = quint8(needInt(b[i], 0, BorderStyleLast, "边框线型"));
            break;
        }
        case KImage:
            if (!v.isByteArray())
                refuse(QStringLiteral("图片无效"));
            c.image = v.toByteArray();
            break;
        }
    }
    // The whole cell is assigned, so a later entry for the same address replaces an earlier one.
    sheet.cellRef(col, row) = std::move(c);
}

TSheet readSheet(const QCborMap& m, int fontCount)
{
    // The sheet is built at 1 by 1 and resized only with counts that have passed their range
    // checks.
    TSheet s(needString(m.value(QLatin1StringView("label")), "页签"), 1, 1);
    s.setColumnCount(int(needInt(m.value(QLatin1StringView("columns")), 1, MaxSheetColumns, "列数")));
    s.setRowCount(int(needInt(m.value(QLatin1StringView("rows")), 1, MaxSheetRows, "行数")));
    const QCborArray widths = needArray(m.value(QLatin1StringView("widths")), "列宽");
    const QCborArray heights = needArray(m.value(QLatin1StringView("heights")), "行高");
    // Array lengths must match the counts exactly: with columns 5 there must be five widths, index
    // 0 included.
    if (widths.size() != s.columnCount() || heights.size() != s.rowCount())
        refuse(QStringLiteral("列宽或行高的个数与表页大小不符"));
    for (int c = 0; c < s.columnCount(); ++c)
        s.setColumnWidth(c, int(needInt(widths[c], 0, MaxCellExtent, "列宽")));
    for (int r = 0; r < s.rowCount(); ++r)
        s.setRowHeight(r, int(needInt(heights[r], 0, MaxCellExtent, "行高")));
    s.page = readPage(needMap(m.value(QLatin1StringView("page")), "页面设置"));
    // Merges are read after the size is set, so their bounds checks use the final size. Each merge
    // must be a valid range of more than one cell.
    for (const QCborValue& mv : needArray(m.value(QLatin1StringView("merges")), "合并区域")) {
        const QCborArray a = needArray(mv, "合并区域");
        if (a.size() != 4)
            refuse(QStringLiteral("合并区域无效"));
        const TCellRange r{int(needInt(a[0], 1, s.columnCount() - 1, "合并区域")),
                           int(needInt(a[1], 1, s.rowCount() - 1, "合并区域")),
                           int(needInt(a[2], 1, s.columnCount() - 1, "合并区域")),
                           int(needInt(a[3], 1, s.rowCount() - 1, "合并区域"))};
        if (!r.isValid() || r.isSingleCell())
            refuse(QStringLiteral("合并区域无效"));
        s.merge(r);
    }
    // Cells are read last, after the sizes and merges.
    for (const QCborValue& cv : needArray(m.value(QLatin1StringView("cells")), "单元格"))
        readCell(needMap(cv, "单元格"), s, fontCount);
    return s;
}

} // namespace

QByteArray WriteWorkbook(const TWorkbook& book)
{
    QByteArray cbor;
    {
        // The writer sits in its own scope, so it has finished with cbor before the buffer is
        // compressed.
        QCborStreamWriter w(&cbor);
        w.startMap(4);
        w.append(QLatin1StringView("fonts"));
        w.startArray(quint64(book.Fonts().size()));
        for (const QString& f : book.Fonts())
            w.append(f);
        w.endArray();
        w.append(QLatin1StringView("current"));
        w.append(qint64(book.CurrentSheet()));
        w.append(QLatin1StringView("readOnly"));
        w.append(book.ReadOnly);
        w.append(QLatin1StringView("sheets"));
        w.startArray(quint64(book.SheetCount()));
        for (const TSheet& s : book.Sheets())
            writeSheet(w, s);
        w.endArray();
        w.endMap();
    }
    QByteArray out(WorkbookMagic, MagicSize);
    char version[2];
    // The version is written as 2 bytes, big-endian, right after the magic.
    qToBigEndian(quint16(WorkbookFormatVersion), version);
    out.append(version, 2);
    // Level 1 favours speed over size. qCompress puts the uncompressed length, big-endian, in its
    // first four bytes; ReadWorkbook checks that length.
    out.append(qCompress(cbor, 1));
    return out;
}

TWorkbook ReadWorkbook(const QByteArray& bytes)
{
    if (bytes.size() < HeaderSize || !bytes.startsWith(QByteArrayView(WorkbookMagic, MagicSize)))
        refuse(QStringLiteral("文件头不符"));
    const int version = qFromBigEndian<quint16>(bytes.constData() + MagicSize);
    // Version 0 is refused as damage. A version above WorkbookFormatVersion gets its own message
    // instead, because such a file may be intact.
    if (version < 1)
        refuse(QStringLiteral("版本号无效"));
    if (version > WorkbookFormatVersion)
        throw EConvertError(
            QStringLiteral("报表工作簿由较新版本的程序保存（格式版本 %1），本程序无法打开").arg(version));
    const QByteArray packed = bytes.mid(HeaderSize);
    // qUncompress trusts the stated length; a damaged one must not make it reserve gigabytes.
    if (packed.size() < 4 || qFromBigEndian<quint32>(packed.constData()) > MaxUncompressed)
        refuse(QStringLiteral("文件已损坏"));
    // An empty result means qUncompress failed; a file written here never has empty CBOR, since
    // the top map is always written.
    const QByteArray cbor = qUncompress(packed);
    if (cbor.isEmpty())
        refuse(QStringLiteral("文件已损坏或不完整"));
    QCborParserError err;
    const QCborValue root = QCborValue::fromCbor(cbor, &err);
    if (err.error != QCborError::NoError)
        refuse(QStringLiteral("内容已损坏（%1）").arg(err.errorString()));
    const QCborMap top = needMap(root, "文件内容");

    QStringList fonts;
    // Fonts are read before the sheets because readCell bounds each cell's font index by the size
    // of this table.
    for (const QCborValue& f : needArray(top.value(QLatin1StringView("fonts")), "字体表"))
        fonts.append(needString(f, "字体名"));
    const QCborArray sheetValues = needArray(top.value(QLatin1StringView("sheets")), "表页");
    if (sheetValues.isEmpty() || sheetValues.size() > MaxSheets)
        refuse(QStringLiteral("表页个数无效"));
    std::vector<TSheet> sheets;
    sheets.reserve(size_t(sheetValues.size()));
    for (const QCborValue& sv : sheetValues)
        sheets.push_back(readSheet(needMap(sv, "表页"), int(fonts.size())));
    // current is checked once the sheet count is known, so it must name an existing sheet and
    // Assign's clamp never changes it.
    const int current = int(needInt(top.value(QLatin1StringView("current")), 0, qint64(sheets.size()) - 1, "当前表页"));
    const QCborValue readOnly = top.value(QLatin1StringView("readOnly"));
    if (!readOnly.isBool())
        refuse(QStringLiteral("只读标志无效"));

    // The workbook is built only after every check has passed. TWorkbook() starts from Reset, and
    // Assign then replaces all of that state.
    TWorkbook book;
    book.Assign(std::move(sheets), std::move(fonts), current, readOnly.toBool());
    return book;
}

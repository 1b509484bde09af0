/*
 * Writes an xlsx file sheet by sheet without keeping a whole sheet in memory, building the zip
 * package and its XML by hand with zlib. Each row is formatted straight into a TXmlOut buffer,
 * which is deflated into a temporary file about once a megabyte. When the sheet ends, finishSheet
 * deflates the head (dimension, default row height, widths) and the foot (merges, page set-up)
 * separately and joins the three CRCs. It then copies head, stored rows and foot into one zip
 * member whose local header already holds the sizes. Calls go BeginSheet, then WriteRow any number
 * of times, with SetColumnWidth allowed before the next BeginSheet or Close. Close writes the
 * package parts and the styles shared by all sheets, then commits the file replacement.
 */
#include "client/report/workbook/XlsxStream.h"

#include "client/report/workbook/Workbook.h"
#include "client/report/workbook/WorkbookXlsx.h"
#include "common/errors/VarnelError.h"
#include "common/system/FileReplacement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>
#include <zlib.h>

namespace {

// The deflate level: the fastest; a sheet's rows repeat so much that a
// higher level saves little.
constexpr int DeflateLevel = 1;
// Bytes of a sheet's rows gathered before they are compressed.
constexpr qsizetype RowBufferBytes = 1 << 20;
// The longest text a cell takes, in characters.
constexpr qsizetype MaxCellText = 32767;

const char XmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char MainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char RelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Bytes written at a pointer: the sheet's rows as they are made.
class TXmlOut {
public:
    qsizetype size() const { return m_used; }
    const char* data() const { return m_data.data(); }
    void clear() { m_used = 0; }
    // Room for n more bytes at the end, which where() gives.
    char* where(qsizetype n)
    {
        // Growth at least doubles the buffer. A pointer taken from an earlier where() or data() is
        // stale after any call that grows it.
        if (m_used + n > qsizetype(m_data.size()))
            m_data.resize(size_t(std::max<qsizetype>(qsizetype(m_data.size()) * 2, m_used + n)));
        return m_data.data() + m_used;
    }
    // The end passed in must lie within the n bytes reserved by the last where().
    void grew(const char* end) { m_used = end - m_data.data(); }
    void put(const char* s, qsizetype n)
    {
        std::memcpy(where(n), s, size_t(n));
        m_used += n;
    }
    template <size_t N> void lit(const char (&s)[N]) { put(s, qsizetype(N - 1)); }
    void put(const QByteArray& b) { put(b.constData(), b.size()); }
    void number(quint64 n)
    {
        // Digits come out least significant first and are copied back reversed; 20 digits cover
        // any quint64. Example: 1203 gives 3, 0, 2, 1 and is written "1203".
        char digits[24];
        int i = 0;
        do {
            digits[i++] = char('0' + n % 10);
            n /= 10;
        } while (n);
        char* p = where(i);
        while (i)
            *p++ = digits[--i];
        grew(p);
    }

private:
    // Starts with room for a full batch of rows plus 256 KiB; where() grows it beyond that.
    std::vector<char> m_data = std::vector<char>(size_t(RowBufferBytes) + 256 * 1024);
    qsizetype m_used = 0;
};

// A real number as the writer of whole workbooks writes it: 16 significant
// digits, no trailing zeros.
QByteArray real(double v) { return QByteArray::number(v, 'g', 16); }

// "A", "B", ... "Z", "AA", ... for column 0, 1, ...
QByteArray columnName(int col)
{
    // Bijective base 26: n = col + 1, each letter is (n - 1) % 26, then n becomes (n - 1) / 26.
    // Column 26 gives n = 27, which yields "A" and then n = 1, which yields "A", so "AA". Column
    // 701 gives "ZZ".
    QByteArray name;
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        name.prepend(char('A' + (n - 1) % 26));
    return name;
}

// Only ASCII hex digits count; isxdigit is asked only for codes below 0x80.
bool isHex(QChar c) { return c.unicode() < 0x80 && isxdigit(c.unicode()); }

// Text as XML character data (or, with quotes, an attribute value) in
// UTF-8, at most MaxCellText characters. Characters XML cannot hold are
// written as xlsx escapes ("_x0001_"), and so is an underscore that would
// begin one. Returns the end of what it wrote; at most 7 bytes a character.
char* writeEscaped(char* out, const QString& text, bool attribute)
{
    static const char hex[] = "0123456789ABCDEF";
    const QChar* p = text.constData();
    // The limit counts UTF-16 units; any units after it are dropped.
    const qsizetype n = std::min(text.size(), MaxCellText);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        // Non-ASCII is encoded to UTF-8 here: two bytes below U+0800, four bytes for a surrogate
        // pair (which uses two units), and three bytes otherwise. A surrogate without its partner,
        // U+FFFE and U+FFFF all become U+FFFD.
        if (c >= 0x80) {
            if (c < 0x800) {
                *out++ = char(0xc0 | (c >> 6));
                *out++ = char(0x80 | (c & 0x3f));
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && p[i + 1].isLowSurrogate()) {
                const char32_t u = QChar::surrogateToUcs4(c, p[i + 1].unicode());
                ++i;
                *out++ = char(0xf0 | (u >> 18));
                *out++ = char(0x80 | ((u >> 12) & 0x3f));
                *out++ = char(0x80 | ((u >> 6) & 0x3f));
                *out++ = char(0x80 | (u & 0x3f));
            } else if (QChar::isSurrogate(c) || c == 0xfffe || c == 0xffff) {
                std::memcpy(out, "\xef\xbf\xbd", 3); // not a character: the replacement character
                out += 3;
            } else {
                *out++ = char(0xe0 | (c >> 12));
                *out++ = char(0x80 | ((c >> 6) & 0x3f));
                *out++ = char(0x80 | (c & 0x3f));
            }
            continue;
        }
        const auto put = [&](const char* s, int len) {
            std::memcpy(out, s, size_t(len));
            out += len;
        };
        switch (c) {
        case '&': put("&amp;", 5); break;
        case '<': put("&lt;", 4); break;
        case '>': put("&gt;", 4); break;
        // A quote needs escaping only inside an attribute value.
        case '"':
            if (attribute)
                put("&quot;", 6);
            else
                *out++ = '"';
            break;
        // An underscore that starts _xHHHH_ would be read back as an escape, so the underscore is
        // escaped itself: _x0041_ is written _x005F_x0041_ and reads back unchanged.
        case '_':
            if (i + 6 < n && p[i + 1] == QLatin1Char('x') && p[i + 6] == QLatin1Char('_')
                && std::all_of(p + i + 2, p + i + 6, isHex))
                put("_x005F_", 7);
            else
                *out++ = '_';
            break;
        default:
            // Controls other than tab, newline and carriage return cannot appear in XML 1.0 and
            // become _x00HH_; for example 0x01 is written _x0001_.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                put("_x00", 4);
                *out++ = hex[c >> 4];
                *out++ = hex[c & 15];
                *out++ = '_';
            } else {
                *out++ = char(c);
            }
        }
    }
    return out;
}

QByteArray escaped(const QString& text)
{
    // Reserves the worst case of 7 bytes a unit, the size of _x005F_, then cuts the array to what
    // was written. Quotes are escaped, so the result fits in attributes as well as in text.
    QByteArray out(std::min(text.size(), MaxCellText) * 7, Qt::Uninitialized);
    out.truncate(writeEscaped(out.data(), text, true) - out.constData());
    return out;
}

// The same from valid UTF-8, at most MaxCellText characters, at most 7
// bytes a byte.
char* writeEscaped(char* out, const char* text, qsizetype size)
{
    static const char hex[] = "0123456789ABCDEF";
    // Bytes copied as they are: all but markup, the underscore, controls
    // and the first byte of U+FFFE and U+FFFF.
    static const auto plain = [] {
        // Marks the bytes copied through: printable ASCII other than & < > and _, every byte from
        // 0x80 except 0xef, and tab, newline and carriage return. The input is taken to be valid
        // UTF-8, so its lead and continuation bytes pass through untouched.
        std::array<bool, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = b >= 0x20 && b != '&' && b != '<' && b != '>' && b != '_' && b != 0xef;
        t['\t'] = t['\n'] = t['\r'] = true;
        return t;
    }();
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + size;
    qsizetype characters = 0;
    while (p < end) {
        const unsigned char b = *p;
        // Each byte that is not a continuation byte starts a character. Writing stops at the byte
        // that would start character MaxCellText + 1.
        if ((b & 0xc0) != 0x80 && ++characters > MaxCellText)
            break;
        if (plain[b]) {
            *out++ = char(b);
            ++p;
            continue;
        }
        const auto put = [&](const char* s, int len) {
            std::memcpy(out, s, size_t(len));
            out += len;
        };
        switch (b) {
        case '&': put("&amp;", 5); break;
        case '<': put("&lt;", 4); break;
        case '>': put("&gt;", 4); break;
        case '_':
            if (end - p > 6 && p[1] == 'x' && p[6] == '_'
                && std::all_of(p + 2, p + 6, [](unsigned char h) { return h < 0x80 && isxdigit(h); }))
                put("_x005F_", 7);
            else
                *out++ = '_';
            break;
        case 0xef:
            // 0xef starts U+FFFE or U+FFFF only when followed by bf be or bf bf. Those three bytes
            // become U+FFFD, and any other sequence starting with 0xef is copied.
            if (end - p >= 3 && p[1] == 0xbf && (p[2] == 0xbe || p[2] == 0xbf)) {
                put("\xef\xbf\xbd", 3); // not a character: the replacement character
                p += 3;
                continue;
            }
            *out++ = char(b);
            break;
        // Only control bytes reach default, since & < > _ and 0xef have their own cases. Example:
        // 0x1f is written _x001F_.
        default:
            put("_x00", 4);
            *out++ = hex[b >> 4];
            *out++ = hex[b & 15];
            *out++ = '_';
        }
        ++p;
    }
    return out;
}

// An inline string cell's text element.
void putInlineText(TXmlOut& out, const QString& text)
{
    // Readers may drop spaces at either end of a text element, so xml:space="preserve" is added
    // when the first or last character is a space, tab, newline or carriage return. The text must
    // not be empty, because front() and back() are read; every caller skips empty texts. 7 bytes a
    // unit are reserved, the most writeEscaped writes.
    const auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    };
    if (blank(text.front()) || blank(text.back()))
        out.lit("<is><t xml:space=\"preserve\">");
    else
        out.lit("<is><t>");
    out.grew(writeEscaped(out.where(std::min(text.size(), MaxCellText) * 7), text, false));
    out.lit("</t></is>");
}

// The same for UTF-8 bytes: size must be at least 1, and 7 bytes are reserved per byte.
void putInlineText(TXmlOut& out, const char* text, qsizetype size)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    if (blank(text[0]) || blank(text[size - 1]))
        out.lit("<is><t xml:space=\"preserve\">");
    else
        out.lit("<is><t>");
    out.grew(writeEscaped(out.where(size * 7), text, size));
    out.lit("</t></is>");
}

const char* borderStyleName(int style)
{
    static const char* const names[] = {"", "thin", "medium", "dashed", "dotted", "thick", "double"};
    // Codes 1 to BorderStyleLast give their style's name; 0 and codes out of range give an empty
    // name.
    return style > 0 && style <= BorderStyleLast ? names[style] : "";
}

QByteArray rgb(quint32 color)
{
    // ARGB with full alpha FF and six upper-case hex digits: 0x336699 gives FF336699 and 0xff
    // gives FF0000FF. Bits above the low 24 are dropped.
    return "FF" + QByteArray::number(color & 0xffffff, 16).toUpper().rightJustified(6, '0');
}

// The cell formats of the file: fonts, fills, borders and the formats made
// of them, each once, in the order first used; format 0 is the default.
class TXlsxStyles {
public:
    // The fixed entries at index 0 come first: font 0, fill 0 (none), fill 1 (gray125, the two
    // fills xlsx reserves), an empty border 0 and format 0. get() therefore numbers new entries
    // after these.
    TXlsxStyles()
    {
        m_fonts << "<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>";
        m_fills << "<fill><patternFill patternType=\"none\"/></fill>"
                << "<fill><patternFill patternType=\"gray125\"/></fill>";
        m_borders << "<border><left/><right/><top/><bottom/><diagonal/></border>";
        m_xfs << "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    }

    // The format's number, the same as the whole-workbook export gives a cell.
    int get(const TWorkbook& book, const TCellData& c)
    {
        // Each part is built as its XML text and then found or added by index(), so equal XML
        // gives an equal id, and ids follow the order of first use. A size of 0 or less takes the
        // workbook's default.
        const double size = c.size > 0 ? c.size : TWorkbook::DefaultFontSize;
        QByteArray font = "<font>";
        if (c.style & CellStyle::Bold)
            font += "<b/>";
        if (c.style & CellStyle::Italic)
            font += "<i/>";
        if (c.style & CellStyle::Underline)
            font += "<u/>";
        font += "<sz val=\"" + real(size) + "\"/>";
        if (c.textColor)
            font += "<color rgb=\"" + rgb(c.textColor) + "\"/>";
        font += "<name val=\"" + escaped(book.FontName(c.font)) + "\"/><family val=\"2\"/></font>";
        const int fontId = index(m_fonts, font);
        // Fill 0 is used when there is no background colour. A solid fill takes the colour as its
        // foreground.
        int fillId = 0;
        if (c.backColor)
            fillId = index(m_fills,
                           "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + rgb(c.backColor)
                               + "\"/><bgColor indexed=\"64\"/></patternFill></fill>");
        QByteArray border = "<border>";
        // The border sides go out left, right, top, bottom, the order of the empty border made in
        // the constructor; tags is looked up by side.
        for (const int side : {SideLeft, SideRight, SideTop, SideBottom}) {
            static const char* const tags[] = {"left", "top", "right", "bottom"};
            const int style = c.borders[side];
            if (style > 0 && style <= BorderStyleLast)
                border += QByteArray("<") + tags[side] + " style=\"" + borderStyleName(style)
                    + "\"><color auto=\"1\"/></" + tags[side] + ">";
            else
                border += QByteArray("<") + tags[side] + "/>";
        }
        border += "<diagonal/></border>";
        const int borderId = index(m_borders, border);
        QByteArray align = "<alignment";
        if (c.align & CellAlign::Center)
            align += " horizontal=\"center\"";
        else if (c.align & CellAlign::Right)
            align += " horizontal=\"right\"";
        else if (c.align & CellAlign::Left)
            align += " horizontal=\"left\"";
        // Bottom is the xlsx default, so it writes no vertical attribute; with neither Top nor
        // Bottom the cell is centred.
        if (c.align & CellAlign::Top)
            align += " vertical=\"top\"";
        else if (!(c.align & CellAlign::Bottom))
            align += " vertical=\"center\"";
        align += " wrapText=\"1\"/>";
        QByteArray xf = "<xf numFmtId=\"0\" fontId=\"" + QByteArray::number(fontId) + "\" fillId=\""
            + QByteArray::number(fillId) + "\" borderId=\"" + QByteArray::number(borderId) + "\" xfId=\"0\"";
        // Apply flags are written only for non-zero ids. Alignment always applies, since every
        // format wraps text.
        if (fontId)
            xf += " applyFont=\"1\"";
        if (fillId)
            xf += " applyFill=\"1\"";
        if (borderId)
            xf += " applyBorder=\"1\"";
        xf += " applyAlignment=\"1\">" + align + "</xf>";
        return index(m_xfs, xf);
    }

    // Each count is the list's size, and an entry's position is the id get() returned for it, so
    // xml() must come after the last get().
    QByteArray xml() const
    {
        QByteArray x = XmlHead;
        x += QByteArray("<styleSheet xmlns=\"") + MainNs + "\">";
        const auto list = [&](const char* tag, const QList<QByteArray>& items) {
            x += QByteArray("<") + tag + " count=\"" + QByteArray::number(items.size()) + "\">";
            for (const QByteArray& i : items)
                x += i;
            x += QByteArray("</") + tag + ">";
        };
        list("fonts", m_fonts);
        list("fills", m_fills);
        list("borders", m_borders);
        x += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
        list("cellXfs", m_xfs);
        x += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
             "<dxfs count=\"0\"/></styleSheet>";
        return x;
    }

private:
    // A linear search over the stored XML; an existing entry keeps its first id.
    static int index(QList<QByteArray>& list, const QByteArray& item)
    {
        const qsizetype i = list.indexOf(item);
        if (i >= 0)
            return int(i);
        list << item;
        return int(list.size() - 1);
    }

    QList<QByteArray> m_fonts, m_fills, m_borders, m_xfs;
};

// Raw deflate of one zip member's bytes, part by part, with the CRC and
// sizes the zip records. The parts of a member may be deflated by several
// of these one after the other: each but the last ends with a sync flush,
// so their output joined is one deflate stream.
class TDeflater {
public:
    TDeflater()
    {
        // Window bits of -15 give raw deflate, with no zlib header or trailer, which is the form
        // zip members hold.
        if (deflateInit2(&m_z, DeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw EFOpenError(QStringLiteral("无法压缩Excel文件"));
    }
    ~TDeflater() { deflateEnd(&m_z); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    // Sink takes (const char*, qsizetype) of deflated bytes. flush is
    // Z_NO_FLUSH, Z_SYNC_FLUSH (the part is complete) or Z_FINISH (the
    // member is).
    template <class Sink> void feed(const char* data, qsizetype n, int flush, Sink&& sink)
    {
        // The CRC and byte count cover the input, because the zip header needs them before any
        // data.
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef*>(data), uInt(n));
        m_in += quint64(n);
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_z.avail_in = uInt(n);
        // deflate is called again while it fills the whole output buffer, since a full buffer
        // means more output may be waiting. Each chunk goes to sink, which may throw.
        do {
            m_z.next_out = reinterpret_cast<Bytef*>(m_out.data());
            m_z.avail_out = uInt(m_out.size());
            deflate(&m_z, flush);
            const qsizetype got = qsizetype(m_out.size()) - m_z.avail_out;
            m_deflated += quint64(got);
            if (got)
                sink(m_out.data(), got);
        } while (m_z.avail_out == 0);
    }
    // Deflates data in one call and returns the output: a whole member with Z_FINISH, or one part
    // of a member with Z_SYNC_FLUSH.
    QByteArray all(const QByteArray& data, int flush)
    {
        QByteArray out;
        feed(data.constData(), data.size(), flush, [&](const char* p, qsizetype n) { out.append(p, n); });
        return out;
    }
    quint32 crc() const { return quint32(m_crc); }
    quint64 in() const { return m_in; }
    quint64 deflated() const { return m_deflated; }

private:
    z_stream m_z{};
    uLong m_crc = crc32(0, nullptr, 0);
    quint64 m_in = 0, m_deflated = 0;
    std::vector<char> m_out = std::vector<char>(256 * 1024);
};

// A zip file written member by member, each deflated and its local header
// complete before its data. Members and the file stay below 4 GB.
class TZipFile {
public:
    explicit TZipFile(const QString& path, const QString& shown) : m_file(path), m_shown(shown)
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EFOpenError(QStringLiteral("无法创建Excel文件“%1”").arg(shown));
        // The time and date use the MS-DOS form of zip headers: hour << 11 | minute << 5 | second
        // / 2, and (year - 1980) << 9 | month << 5 | day. 14:30:08 gives 14 << 11 | 30 << 5 | 4.
        // Every member gets this same stamp.
        const QDateTime now = QDateTime::currentDateTime();
        m_time = quint16((now.time().hour() << 11) | (now.time().minute() << 5) | (now.time().second() / 2));
        m_date = quint16(((now.date().year() - 1980) << 9) | (now.date().month() << 5) | now.date().day());
    }

    // A member's local header; its deflated bytes follow through write().
    void begin(const QByteArray& name, quint32 crc, quint64 deflated, quint64 size)
    {
        // With no zip64 records, every size and offset must fit in 32 bits. The check runs before
        // any byte of the member is written.
        if (deflated > 0xffffffffu || size > 0xffffffffu || m_offset + deflated > 0xffffffffu)
            throw EFOpenError(QStringLiteral("导出Excel文件“%1”失败：文件超过4GB").arg(m_shown));
        // The offset is where this local header starts; the central directory refers back to it.
        m_members.push_back({name, crc, quint32(deflated), quint32(size), quint32(m_offset)});
        QByteArray h;
        le(h, 0x04034b50, 4);
        common(h, m_members.back());
        h += name;
        write(h.constData(), h.size());
    }
    void write(const char* data, qsizetype n)
    {
        // A short write fails the export. m_offset counts only bytes that reached the file.
        if (m_file.write(data, n) != n)
            throw EFOpenError(QStringLiteral("导出Excel文件“%1”失败：%2").arg(m_shown, m_file.errorString()));
        m_offset += quint64(n);
    }
    // Small members are deflated whole in memory first, so their CRC and sizes are known for the
    // header.
    void add(const QByteArray& name, const QByteArray& content)
    {
        TDeflater z;
        const QByteArray deflated = z.all(content, Z_FINISH);
        begin(name, z.crc(), z.deflated(), z.in());
        write(deflated.constData(), deflated.size());
    }
    // The central directory and the end record.
    void close()
    {
        // The central directory starts where the last member ended. Each entry repeats the local
        // header's fields and adds the header's offset.
        const quint64 start = m_offset;
        QByteArray dir;
        for (const TMember& m : m_members) {
            le(dir, 0x02014b50, 4);
            le(dir, 20, 2); // made by: version 2.0
            common(dir, m);
            le(dir, 0, 2); // comment
            le(dir, 0, 2); // disk
            le(dir, 0, 2); // internal attributes
            le(dir, 0, 4); // external attributes
            le(dir, m.offset, 4);
            dir += m.name;
        }
        // The end record holds 16-bit counts and 32-bit sizes, hence these limits.
        if (start + quint64(dir.size()) > 0xffffffffu || m_members.size() > 0xffff)
            throw EFOpenError(QStringLiteral("导出Excel文件“%1”失败：文件超过4GB").arg(m_shown));
        const quint32 directory = quint32(dir.size());
        // The end record: two disk numbers of 0, the entries on this disk and in all, the
        // directory's size and offset, and an empty comment.
        le(dir, 0x06054b50, 4);
        le(dir, 0, 2);
        le(dir, 0, 2);
        le(dir, quint32(m_members.size()), 2);
        le(dir, quint32(m_members.size()), 2);
        le(dir, directory, 4);
        le(dir, quint32(start), 4);
        le(dir, 0, 2);
        write(dir.constData(), dir.size());
        if (!m_file.flush())
            throw EFOpenError(QStringLiteral("导出Excel文件“%1”失败：%2").arg(m_shown, m_file.errorString()));
        m_file.close();
    }

private:
    struct TMember {
        QByteArray name;
        quint32 crc, deflated, size, offset;
    };
    // Little-endian, lowest byte first: 0x1234 in 2 bytes appends 34 then 12.
    static void le(QByteArray& out, quint32 v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    }
    // From "version needed" to "extra length", shared by both headers.
    void common(QByteArray& h, const TMember& m) const
    {
        le(h, 20, 2); // version needed: deflate
        le(h, 0x0800, 2); // names in UTF-8
        le(h, 8, 2); // deflate
        le(h, m_time, 2);
        le(h, m_date, 2);
        le(h, m.crc, 4);
        le(h, m.deflated, 4);
        le(h, m.size, 4);
        le(h, quint32(m.name.size()), 2);
        le(h, 0, 2);
    }

    QFile m_file;
    QString m_shown;
    quint64 m_offset = 0;
    quint16 m_time = 0, m_date = 0;
    std::vector<TMember> m_members;
};

} // namespace

struct TXlsxStream::TState {
    // Member order matters here. C++ builds members in declaration order, and replacement must
    // exist before zip opens its temporary path.
    explicit TState(const QString& target) : path(target), replacement(target), zip(replacement.TemporaryPath(), target)
    { }

    QString path;
    TFileReplacement replacement;
    TZipFile zip;
    TXlsxStyles styles;
    QSet<QString> taken;
    QList<QByteArray> names; // of the sheets, escaped for xml

    // The sheet being written.
    bool open = false;
    std::unique_ptr<QTemporaryFile> rows; // its sheetData so far, deflated
    std::unique_ptr<TDeflater> body; // of the rows
    TXmlOut buffer; // rows not yet deflated
    quint32 next = 1; // the row written next
    int lastColumn = 0; // the last column written, from 0
    int previousColumn = -1; // of the row's cell written last, from 0
    int rowsHeight = -1; // of the rows not set one by one, workbook units; none yet
    std::map<int, int> widths; // column from 0 -> width in workbook units
    QList<TCellRange> merges;
    TPageSetup page;
    // Made on the first WriteRow and kept for every later sheet, since the styles are shared.
    QByteArray rowFormat; // the rows' format number
    // Filled on demand by column().
    std::vector<QByteArray> columns; // column names by column from 0

    [[noreturn]] void fail(const QString& what) const
    {
        throw EFOpenError(QStringLiteral("导出Excel文件“%1”失败：%2").arg(path, what));
    }

    // Grows the cache up to col. A reference returned earlier can move when a later call grows the
    // vector.
    const QByteArray& column(int col)
    {
        while (int(columns.size()) <= col)
            columns.push_back(columnName(int(columns.size())));
        return columns[size_t(col)];
    }

    // With Z_NO_FLUSH zlib may hold bytes back between batches; the Z_SYNC_FLUSH at the sheet's
    // end pushes all of them out. The buffer is empty afterwards.
    void deflateRows(int flush)
    {
        body->feed(buffer.data(), buffer.size(), flush, [&](const char* p, qsizetype n) {
            if (rows->write(p, n) != n)
                fail(rows->errorString());
        });
        buffer.clear();
    }

    // The sheet complete: its head (size, widths) before its rows, then
    // what follows them, joined into one member.
    void finishSheet()
    {
        // No sheet is open before the first BeginSheet or after a sheet is finished, so BeginSheet
        // and Close can call this freely.
        if (!open)
            return;
        open = false;
        buffer.lit("</sheetData>");
        // The rows end with a sync flush, not a finish, because the foot's deflate output follows
        // them in the same member.
        deflateRows(Z_SYNC_FLUSH);
        const quint32 lastRow = next - 1;
        QByteArray head = XmlHead;
        // The head is built only now because the dimension and widths are known only after the
        // last row.
        head += QByteArray("<worksheet xmlns=\"") + MainNs + "\" xmlns:r=\"" + RelNs + "\"><dimension ref=\"A1";
        // The dimension is A1 alone for a sheet that reached at most row 1 and column A. Otherwise
        // it runs from A1 to the last column and row: rows 1 to 3 with a last column index of 4
        // give A1:E3.
        if (lastRow > 1 || lastColumn > 0)
            head += ":" + column(lastColumn) + QByteArray::number(std::max<quint32>(lastRow, 1));
        head += "\"/><sheetViews><sheetView ";
        // Only the first sheet is marked as the selected tab. names already includes this sheet,
        // so its size is this sheet's number.
        if (names.size() == 1)
            head += "tabSelected=\"1\" ";
        head += "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"";
        // Pixel heights become points at 0.75, so a default of 20 pixels is written 15 with
        // customHeight. A sheet with no WriteRow keeps 15.
        head += rowsHeight < 0 ? QByteArray("15\"") : real(rowsHeight * 0.75) + "\" customHeight=\"1\"";
        head += "/>";
        if (!widths.empty()) {
            head += "<cols>";
            for (const auto& [col, pixels] : widths) {
                // Digit widths of the default font (7 pixels, its padding
                // included), in whole 256ths, as the whole export writes them.
                const QByteArray n = QByteArray::number(col + 1);
                // Example: 100 pixels give int(100 / 7 * 256) = 3657, written as 14.28515625.
                // Columns are kept from 0 in widths and written from 1.
                head += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"" + real(int(pixels / 7.0 * 256.0) / 256.0)
                    + "\" customWidth=\"1\"/>";
            }
            head += "</cols>";
        }
        head += "<sheetData>";
        QByteArray foot;
        // Merges use the sheet's 1-based columns, hence col1 - 1 for the letters; rows are written
        // as they are.
        if (!merges.isEmpty()) {
            foot += "<mergeCells count=\"" + QByteArray::number(merges.size()) + "\">";
            for (const TCellRange& m : merges)
                foot += "<mergeCell ref=\"" + column(m.col1 - 1) + QByteArray::number(m.row1) + ":" + column(m.col2 - 1)
                    + QByteArray::number(m.row2) + "\"/>";
            foot += "</mergeCells>";
        }
        // The foot's elements follow sheetData in the order the worksheet schema fixes.
        if (page.printGridLines)
            foot += "<printOptions gridLines=\"1\"/>";
        foot += "<pageMargins left=\"" + real(page.marginLeftMm / 25.4) + "\" right=\""
            + real(page.marginRightMm / 25.4) + "\" top=\"" + real(page.marginTopMm / 25.4) + "\" bottom=\""
            + real(page.marginBottomMm / 25.4) + "\" header=\"0.3\" footer=\"0.3\"/><pageSetup";
        // paperSize is left out when the page size has no xlsx code, so the printer's default
        // paper applies.
        if (const int paper = XlsxPaperCode(page.paper))
            foot += " paperSize=\"" + QByteArray::number(paper) + "\"";
        foot +=
            page.orientation == TPageSetup::Landscape ? " orientation=\"landscape\"/>" : " orientation=\"portrait\"/>";
        foot += "</worksheet>";

        // Head and foot each get their own deflater: the head ends with a sync flush so the rows
        // can follow it, and the foot finishes the stream. crc32_combine joins the CRCs as if
        // taken over the joined input, each step given the length of the part added.
        TDeflater headZ, footZ;
        const QByteArray headDeflated = headZ.all(head, Z_SYNC_FLUSH);
        const QByteArray footDeflated = footZ.all(foot, Z_FINISH);
        const uLong crc = crc32_combine(crc32_combine(headZ.crc(), body->crc(), z_off_t(body->in())), footZ.crc(),
                                        z_off_t(footZ.in()));
        // The member's number is names.size(), this sheet's place counted from 1, and Close builds
        // the same part names. Its sizes are the sums of the three parts.
        zip.begin("xl/worksheets/sheet" + QByteArray::number(names.size()) + ".xml", quint32(crc),
                  headZ.deflated() + body->deflated() + footZ.deflated(), headZ.in() + body->in() + footZ.in());
        zip.write(headDeflated.constData(), headDeflated.size());
        // The stored rows are copied back in chunks of RowBufferBytes. The temporary file and the
        // body deflater are dropped once the member is written.
        if (!rows->seek(0))
            fail(rows->errorString());
        std::vector<char> chunk(static_cast<size_t>(RowBufferBytes));
        for (;;) {
            const qint64 n = rows->read(chunk.data(), qint64(chunk.size()));
            if (n < 0)
                fail(rows->errorString());
            if (n == 0)
                break;
            zip.write(chunk.data(), n);
        }
        zip.write(footDeflated.constData(), footDeflated.size());
        rows.reset();
        body.reset();
    }

    // Resets previousColumn so the first cell in column A can go without a reference. A height is
    // written only when it differs from the sheet default; rowsHeight is -1 until the first
    // WriteRow, so head rows always carry their height.
    void beginRow(int height)
    {
        previousColumn = -1;
        buffer.lit("<row r=\"");
        buffer.number(next);
        if (height != rowsHeight) {
            buffer.lit("\" ht=\"");
            buffer.put(real(height * 0.75));
            buffer.lit("\" customHeight=\"1\">");
        } else {
            buffer.lit("\">");
        }
    }

    void beginCell(int col, const QByteArray& format)
    {
        // lastColumn feeds the dimension. Example: cells in columns 0, 1 and 3 of row 5 are
        // written <c s=...>, <c s=...> and <c r="D5" s=...>.
        lastColumn = std::max(lastColumn, col);
        // A cell right after the row's previous one (or the first in
        // column A) goes without its reference, which readers take as the
        // next column: a fifth of the rows' bytes.
        if (col == previousColumn + 1) {
            buffer.lit("<c s=\"");
        } else {
            buffer.lit("<c r=\"");
            buffer.put(column(col));
            buffer.number(next);
            buffer.lit("\" s=\"");
        }
        previousColumn = col;
        // The tag is left open; the caller ends it with /> or with a type and a value.
        buffer.put(format);
        buffer.put("\"", 1);
    }

    void endRow()
    {
        buffer.lit("</row>");
        ++next;
        // Once a batch reaches RowBufferBytes it is deflated and written out, so memory holds
        // about one batch plus one row.
        if (buffer.size() >= RowBufferBytes)
            deflateRows(Z_NO_FLUSH);
    }
};

// Building the state creates the zip at the replacement's temporary path and throws EFOpenError if
// it cannot.
TXlsxStream::TXlsxStream(const QString& path) : d(std::make_unique<TState>(path)) { }

TXlsxStream::~TXlsxStream() = default; // unclosed, the replacement drops the half-written file

void TXlsxStream::BeginSheet(const QString& label, const TWorkbook& head, int sheet, int headRows)
{
    // Finishes the previous sheet first, so sheets enter the zip in the order they are begun.
    d->finishSheet();
    const TSheet& s = head.Sheet(sheet);
    // The index passed in is the number of names taken so far, so a label with nothing left on the
    // third sheet gives Sheet3. The name is escaped for the workbook's sheet attribute.
    d->names << escaped(XlsxUniqueSheetName(label, int(d->taken.size()), d->taken));
    // Each sheet's deflated rows go to a new temporary file in the temporary folder, removed when
    // the QTemporaryFile is destroyed.
    d->rows = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/varnel-sheet-XXXXXX"));
    if (!d->rows->open())
        d->fail(d->rows->errorString());
    d->body = std::make_unique<TDeflater>();
    // Every per-sheet field is reset here. Styles, taken names and rowFormat carry over between
    // sheets.
    d->open = true;
    d->buffer.clear();
    d->next = 1;
    d->lastColumn = 0;
    d->rowsHeight = -1;
    d->widths.clear();
    d->merges.clear();
    d->page = s.page;
    // Up to headRows rows of the given sheet are copied with their formats, stopping below
    // rowCount. They become the first rows of the new sheet, ahead of any WriteRow.
    for (int r = 1; r <= headRows && r < s.rowCount(); ++r) {
        // The cells of the row: merges fill theirs with blanks in the
        // format of their first cell, then come the values.
        std::map<int, std::pair<const TCellData*, bool>> cells; // column -> cell, blank
        for (const TCellRange& m : s.merges()) {
            // Only merges lying within this one row are carried over; a merge spanning several
            // rows is left out.
            if (m.row1 != r || m.row2 != r)
                continue;
            d->merges << m;
            const TCellData* top = s.cell(m.col1, m.row1);
            for (int c = m.col1; c <= m.col2; ++c)
                cells[c] = {top, true};
        }
        // A cell with its own data replaces the blank a merge put in its column, so a merge's
        // first cell writes its value.
        for (int c = 1; c < s.columnCount(); ++c)
            if (const TCellData* cell = s.cell(c, r))
                cells[c] = {cell, false};
        d->beginRow(s.rowHeight(r));
        // plain stands for a merge's first cell when it does not exist; cells built from it get
        // format 0.
        static const TCellData plain;
        for (const auto& [c, value] : cells) {
            const TCellData& cell = value.first ? *value.first : plain;
            // The map yields cells in column order, which the omitted cell references rely on.
            d->beginCell(c - 1, value.first ? QByteArray::number(d->styles.get(head, cell)) : QByteArray("0"));
            // Blank merge cells, and cells with neither a number nor text, close at once as empty
            // cells that keep their format.
            if (value.second || (!cell.hasNumber && cell.text.isEmpty())) {
                d->buffer.lit("/>");
            } else if (cell.hasNumber) {
                d->buffer.put("><v>" + real(cell.number) + "</v></c>");
            } else {
                d->buffer.lit(" t=\"inlineStr\">");
                putInlineText(d->buffer, cell.text);
                d->buffer.lit("</c>");
            }
        }
        d->endRow();
    }
}

void TXlsxStream::WriteRow(const QStringList& texts, int height)
{
    // The single format of streamed rows comes from a default cell of an empty workbook and is
    // added to the styles once.
    if (d->rowFormat.isEmpty())
        d->rowFormat = QByteArray::number(d->styles.get(TWorkbook(), TCellData{}));
    // The first row's height becomes the sheet's default: rows of that
    // height need no entry of their own.
    if (d->rowsHeight < 0)
        d->rowsHeight = height;
    d->beginRow(height);
    // Text c goes to column index c. An empty text leaves its cell out, so the next cell carries
    // its reference.
    for (qsizetype c = 0; c < texts.size(); ++c) {
        const QString& text = texts.at(c);
        if (text.isEmpty())
            continue;
        d->beginCell(int(c), d->rowFormat);
        d->buffer.lit(" t=\"inlineStr\">");
        putInlineText(d->buffer, text);
        d->buffer.lit("</c>");
    }
    d->endRow();
}

// Works like the other WriteRow but on UTF-8 texts of size bytes each; a size of 0 or less leaves
// the cell out. The bytes must be valid UTF-8, since writeEscaped copies them as they are.
void TXlsxStream::WriteRow(const TUtf8* texts, qsizetype count, int height)
{
    if (d->rowFormat.isEmpty())
        d->rowFormat = QByteArray::number(d->styles.get(TWorkbook(), TCellData{}));
    if (d->rowsHeight < 0)
        d->rowsHeight = height;
    d->beginRow(height);
    for (qsizetype c = 0; c < count; ++c) {
        if (texts[c].size <= 0)
            continue;
        d->beginCell(int(c), d->rowFormat);
        d->buffer.lit(" t=\"inlineStr\">");
        putInlineText(d->buffer, texts[c].data, texts[c].size);
        d->buffer.lit("</c>");
    }
    d->endRow();
}

// col counts from 1. The width waits until finishSheet writes the head, so it can be set after the
// rows. A later call for the same column replaces the earlier one, and BeginSheet clears all
// widths.
void TXlsxStream::SetColumnWidth(int col, int width) { d->widths[col - 1] = width; }

void TXlsxStream::Close()
{
    // The last sheet is finished first, so its member comes before the package parts.
    d->finishSheet();
    const qsizetype sheets = d->names.size();
    QByteArray types = XmlHead;
    types += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/docProps/core.xml\" "
             "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    QByteArray sheetList = "<sheets>";
    QByteArray rels = XmlHead;
    rels += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Sheet i + 1 gets part sheet<i+1>.xml, sheetId i + 1 and relationship rId<i+1>, matching the
    // member names finishSheet gave. Styles take the next id: with two sheets, rId1 and rId2 are
    // sheets and rId3 is styles.
    for (qsizetype i = 0; i < sheets; ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        types += "<Override PartName=\"/xl/worksheets/sheet" + n
            + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        sheetList += "<sheet name=\"" + d->names.at(i) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n
            + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
              "Target=\"worksheets/sheet"
            + n + ".xml\"/>";
    }
    types += "</Types>";
    sheetList += "</sheets>";
    rels += "<Relationship Id=\"rId" + QByteArray::number(sheets + 1)
        + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
          "Target=\"styles.xml\"/></Relationships>";
    QByteArray workbook = XmlHead;
    workbook += QByteArray("<workbook xmlns=\"") + MainNs + "\" xmlns:r=\"" + RelNs
        + "\"><bookViews><workbookView xWindow=\"240\" yWindow=\"15\" windowWidth=\"16095\" "
          "windowHeight=\"9660\"/></bookViews>"
        + sheetList + "</workbook>";
    QByteArray root = XmlHead;
    root += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"xl/workbook.xml\"/>"
            "<Relationship Id=\"rId2\" "
            "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
            "Target=\"docProps/core.xml\"/></Relationships>";
    // Creation and modification times are both the current UTC time in ISO form.
    const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
    QByteArray core = XmlHead;
    core += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dcterms:created xsi:type=\"dcterms:W3CDTF\">"
        + now + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + now
        + "</dcterms:modified></cp:coreProperties>";
    // The package parts are added after all sheets, with styles.xml last once every format is
    // known.
    d->zip.add("[Content_Types].xml", types);
    d->zip.add("_rels/.rels", root);
    d->zip.add("docProps/core.xml", core);
    d->zip.add("xl/workbook.xml", workbook);
    d->zip.add("xl/_rels/workbook.xml.rels", rels);
    d->zip.add("xl/styles.xml", d->styles.xml());
    d->zip.close();
    // Only a zip that closed without error replaces the target.
    d->replacement.Commit();
}

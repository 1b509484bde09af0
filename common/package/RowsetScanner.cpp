/*
 * Scans a rowset data part byte by byte, starting just past the data element's start tag, and
 * hands back each row's attribute values as views into the file or into per-column scratch
 * buffers. next() drives everything: it finds each '<', skips comments, CDATA sections and
 * processing instructions, matches end tags against a stack of open elements, and reads start tags
 * with readTag. readTag collects the attributes and pushes namespace declarations onto m_declared.
 * Each open element remembers how many declarations stood before its own, so closing it truncates
 * the list back. Values holding references, control characters or non-ASCII bytes pass through
 * decode, which produces UTF-8 and decodes GBK pairs through a shared table filled on demand.
 */
#include "common/package/RowsetScanner.h"

#include "common/package/GbkText.h"

#include <QStringDecoder>

#include <array>
#include <atomic>
#include <cstring>

namespace {

// A GBK pair's UTF-8 bytes, filled on demand: only the pairs that really
// occur are ever decoded. 0 = not yet known; otherwise kKnown with the byte
// count (0 = not one character: decode it apart) and the bytes, first byte
// high.
constexpr quint32 kKnown = 0x80000000u;
// Trail bytes 0x40..0xFE give 191 slots per lead byte; with the 126 lead bytes 0x81..0xFE the
// table holds 24066 entries, one for each possible two-byte pair.
constexpr int kTrails = 0xFE - 0x40 + 1;

// One table is shared by every scanner; it is zero-initialised, so every entry starts as not yet
// known, and the function-local static is built on first use.
std::array<std::atomic<quint32>, (0xFE - 0x81 + 1) * kTrails>& gbkPairs()
{
    static std::array<std::atomic<quint32>, (0xFE - 0x81 + 1) * kTrails> table{};
    return table;
}

// Decodes through Qt's GBK codec and re-encodes as UTF-8; used for pairs the table cannot hold and
// for stray single bytes.
QByteArray gbkToUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder("GBK");
    const QString text = decoder.decode(bytes);
    return text.toUtf8();
}

// Returns the packed entry for a pair, decoding and storing it the first time the pair is seen.
// Example: a pair whose UTF-8 is E4 B8 AD gives kKnown | 3<<24 | 0xE4<<16 | 0xB8<<8 | 0xAD =
// 0x83E4B8AD.
quint32 gbkPair(unsigned char lead, unsigned char trail)
{
    auto& slot = gbkPairs()[(lead - 0x81) * kTrails + (trail - 0x40)];
    // Relaxed ordering is enough because an entry depends only on its pair: two threads that miss
    // at the same time decode and store the same value.
    quint32 entry = slot.load(std::memory_order_relaxed);
    if (entry == 0) {
        entry = kKnown;
        const char pair[2] = {char(lead), char(trail)};
        const QByteArray utf8 = gbkToUtf8(QByteArrayView(pair, 2));
        // Only a result of one to three bytes that forms exactly one QChar is packed. Anything
        // else keeps size 0 but still gets kKnown, so it is not looked up again, and appendGbk
        // decodes it separately every time.
        if (utf8.size() >= 1 && utf8.size() <= 3 && QString::fromUtf8(utf8).size() == 1) {
            entry |= quint32(utf8.size()) << 24;
            for (int i = 0; i < utf8.size(); ++i)
                entry |= quint32(quint8(utf8[i])) << (16 - 8 * i);
        }
        slot.store(entry, std::memory_order_relaxed);
    }
    return entry;
}

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// These are the bytes that end a name as this scanner reads it; every other byte, non-ASCII bytes
// included, is taken into the name.
inline bool endsName(char c)
{
    return isSpace(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '\'' || c == '"';
}

// The caller has already checked the code point against 0x10FFFF. Example: 0x4E2D takes the
// three-byte branch and gives E4 B8 AD.
void appendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// An empty view with data: an empty attribute value points here so that it differs from an absent
// one, whose view has no data, and so that a repeated empty attribute is still caught.
const char kEmpty[] = "";

} // namespace

TRowsetScanner::TRowsetScanner(QByteArrayView bytes, TEncoding encoding, QByteArray dataName,
                               QHash<QByteArray, QByteArray> scope, QVector<QByteArray> attributeNames,
                               QByteArray rowNamespace)
    : m_begin(bytes.data()),
      m_p(bytes.data()),
      m_end(bytes.data() + bytes.size()),
      m_encoding(encoding),
      m_dataName(std::move(dataName)),
      m_rowNamespace(std::move(rowNamespace)),
      m_attributeNames(std::move(attributeNames))
{
    // Prefixes are unique in the hash, so the order in which they land in m_declared does not
    // change lookups. These base entries are never truncated away, because every open element
    // records a size at least this large.
    for (auto it = scope.constBegin(); it != scope.constEnd(); ++it)
        m_declared.append({it.key(), it.value()});
    // One decode buffer per column, so the decoded values of different columns in one row do not
    // overwrite each other.
    m_scratch.resize(m_attributeNames.size());
}

qint64 TRowsetScanner::linesRead() const
{
    qint64 lines = 0;
    // Only LF bytes are counted, so a file whose lines end in bare CR reports 0 lines.
    for (const char* p = m_begin; p < m_p;) {
        const void* nl = memchr(p, '\n', size_t(m_p - p));
        if (!nl)
            break;
        ++lines;
        p = static_cast<const char*>(nl) + 1;
    }
    return lines;
}

// Records the message and returns false, so callers can write return failed(...).
bool TRowsetScanner::failed(const QString& what)
{
    m_error = what;
    return false;
}

bool TRowsetScanner::skipPast(QByteArrayView terminator)
{
    const QByteArrayView rest(m_p, m_end - m_p);
    const qsizetype at = rest.indexOf(terminator);
    // When the terminator is missing the position moves to the end, so linesRead then counts the
    // whole rest of the bytes.
    if (at < 0) {
        m_p = m_end;
        return failed(QStringLiteral("Premature end of document."));
    }
    m_p += at + terminator.size();
    return true;
}

bool TRowsetScanner::readName(QByteArrayView& name)
{
    const char* start = m_p;
    while (m_p < m_end && !endsName(*m_p))
        ++m_p;
    // A name that runs into the end of the bytes is an error, because the tag must still close
    // after it.
    if (m_p == m_end)
        return failed(QStringLiteral("Premature end of document."));
    if (m_p == start)
        return failed(QStringLiteral("Expected a name."));
    name = QByteArrayView(start, m_p - start);
    return true;
}

// After "<": the name and attributes up to ">" or "/>"; the element's own
// namespace declarations are added to m_declared.
bool TRowsetScanner::readTag(QByteArrayView& name, bool& empty)
{
    if (!readName(name))
        return false;
    m_attributes.resize(0);
    while (true) {
        // before marks where this pass began. Reaching another attribute with no white space
        // skipped since the previous one, or since the tag's name, is an error, e.g. <r
        // a='1'b='2'>.
        const char* before = m_p;
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
        if (m_p == m_end)
            return failed(QStringLiteral("Premature end of document."));
        if (*m_p == '>') {
            ++m_p;
            empty = false;
            return true;
        }
        if (*m_p == '/') {
            if (m_p + 1 == m_end)
                return failed(QStringLiteral("Premature end of document."));
            if (m_p[1] != '>')
                return failed(QStringLiteral("Expected '>'."));
            m_p += 2;
            empty = true;
            return true;
        }
        if (m_p == before)
            return failed(QStringLiteral("Expected white space between attributes."));
        QByteArrayView attribute;
        if (!readName(attribute))
            return false;
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
        if (m_p == m_end || *m_p != '=')
            return failed(m_p == m_end ? QStringLiteral("Premature end of document.")
                                       : QStringLiteral("Expected '='."));
        ++m_p;
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
        if (m_p == m_end || (*m_p != '\'' && *m_p != '"'))
            return failed(m_p == m_end ? QStringLiteral("Premature end of document.")
                                       : QStringLiteral("Expected a quoted attribute value."));
        const char quote = *m_p++;
        const char* value = m_p;
        // The value ends at the next matching quote; the other quote character may appear inside
        // it.
        const void* close = memchr(m_p, quote, size_t(m_end - m_p));
        if (!close) {
            m_p = m_end;
            return failed(QStringLiteral("Premature end of document."));
        }
        m_p = static_cast<const char*>(close);
        // '<' is checked in the raw bytes; a GBK trail byte is never below 0x40, so it cannot be
        // taken for '<'.
        if (memchr(value, '<', size_t(m_p - value)))
            return failed(QStringLiteral("'<' in an attribute value."));
        ++m_p;
        // Namespace declarations are decoded and kept in scope rather than returned as attributes;
        // "xmlns" alone sets the default namespace under an empty prefix.
        if (attribute == QByteArrayView("xmlns") || attribute.startsWith("xmlns:")) {
            const QByteArrayView prefix = attribute.size() == 5 ? QByteArrayView() : attribute.sliced(6);
            QByteArray uri;
            if (!decode(value, static_cast<const char*>(close) - value, uri))
                return false;
            m_declared.append({prefix.toByteArray(), uri});
            continue;
        }
        // Ordinary attributes keep raw views into the file; decoding waits until next() knows
        // whether the element is a row.
        m_attributes.append({attribute, value, static_cast<const char*>(close) - value});
    }
}

// Searches from the newest declaration, so inner declarations shadow outer ones. known is false
// only for a prefix that has no declaration; an unprefixed name with no default namespace is
// known, with an empty URI.
QByteArray TRowsetScanner::namespaceOf(QByteArrayView qualifiedName, bool& known) const
{
    const qsizetype colon = qualifiedName.indexOf(':');
    const QByteArrayView prefix = colon < 0 ? QByteArrayView() : qualifiedName.first(colon);
    known = true;
    if (prefix == QByteArrayView("xml"))
        return QByteArrayLiteral("http://www.w3.org/XML/1998/namespace");
    for (qsizetype i = m_declared.size() - 1; i >= 0; --i) {
        if (m_declared[i].first == prefix)
            return m_declared[i].second;
    }
    known = colon < 0; // no default namespace: none
    return QByteArray();
}

void TRowsetScanner::appendGbk(unsigned char lead, unsigned char trail, QByteArray& out)
{
    const quint32 entry = gbkPair(lead, trail);
    const int size = int((entry >> 24) & 0x3);
    // Size 0 marks a pair that the table does not hold; it is decoded through the codec each time
    // it occurs.
    if (size == 0) {
        const char pair[2] = {char(lead), char(trail)};
        out += gbkToUtf8(QByteArrayView(pair, 2));
        return;
    }
    for (int i = 0; i < size; ++i)
        out += char((entry >> (16 - 8 * i)) & 0xFF);
}

// At "&": the reference undone into out.
bool TRowsetScanner::appendReference(const char*& p, const char* end, QByteArray& out)
{
    // The ';' is looked for within 12 bytes of the '&', which covers the longest reference
    // accepted (&#x10FFFF; is 10 bytes); a longer reference fails as invalid.
    const char* semicolon = static_cast<const char*>(memchr(p, ';', size_t(qMin<qsizetype>(end - p, 12))));
    if (!semicolon)
        return failed(QStringLiteral("Invalid entity reference."));
    const QByteArrayView name(p + 1, semicolon - p - 1);
    p = semicolon + 1;
    if (name == QByteArrayView("lt"))
        out += '<';
    else if (name == QByteArrayView("gt"))
        out += '>';
    else if (name == QByteArrayView("amp"))
        out += '&';
    else if (name == QByteArrayView("quot"))
        out += '"';
    else if (name == QByteArrayView("apos"))
        out += '\'';
    else if (name.size() >= 2 && name[0] == '#') {
        // Only a lowercase x marks hex. Example: &#65; gives 65 ('A') and &#x4E2D; gives 0x4E2D.
        // Once the value passes 0x10FFFF, ok stays false while the remaining digits are read.
        const bool hex = name[1] == 'x';
        const QByteArrayView digits = name.sliced(hex ? 2 : 1);
        bool ok = !digits.isEmpty();
        char32_t c = 0;
        for (const char d : digits) {
            int v;
            if (d >= '0' && d <= '9')
                v = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                v = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                v = d - 'A' + 10;
            else
                ok = false, v = 0;
            c = c * (hex ? 16 : 10) + char32_t(v);
            if (c > 0x10FFFF)
                ok = false;
        }
        if (!ok || !IsXmlChar(c))
            return failed(QStringLiteral("Invalid character reference."));
        appendUtf8(out, c);
    } else {
        return failed(QStringLiteral("Entity '%1' not declared.").arg(QString::fromLatin1(name)));
    }
    return true;
}

// An attribute value (or text) into UTF-8 as a reader gives it.
bool TRowsetScanner::decode(const char* p, qsizetype size, QByteArray& out)
{
    // out is reused for each column, so it is cleared rather than appended to.
    out.resize(0);
    const char* end = p + size;
    while (p < end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '&') {
            if (!appendReference(p, end, out))
                return false;
            continue;
        }
        // Attribute value normalisation: a tab, an LF, a CR or a CR LF pair each become one space,
        // e.g. a CR LF between a and b gives "a b".
        if (c == '\t' || c == '\n') {
            out += ' ';
        } else if (c == '\r') {
            out += ' ';
            if (p + 1 < end && p[1] == '\n')
                ++p;
        } else if (c < 0x20) {
            return failed(QStringLiteral("Invalid XML character."));
        } else if (c < 0x80) {
            out += char(c);
        } else if (m_encoding == TEncoding::Gbk) {
            const unsigned char trail = p + 1 < end ? static_cast<unsigned char>(p[1]) : 0;
            // A valid GBK pair has a lead byte of 0x81..0xFE and a trail byte of 0x40..0xFE other
            // than 0x7F. A lone high byte, or a lead byte at the end of the value (trail then
            // reads as 0), is decoded by itself.
            if (c >= 0x81 && c <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
                appendGbk(c, trail, out);
                p += 2;
                continue;
            }
            out += gbkToUtf8(QByteArrayView(p, 1));
        } else {
            // A whole run of high bytes is decoded at once so that multi-byte UTF-8 sequences stay
            // together; malformed sequences come out as QString::fromUtf8 replaces them.
            const char* run = p;
            while (p < end && static_cast<unsigned char>(*p) >= 0x80)
                ++p;
            out += QString::fromUtf8(run, p - run).toUtf8();
            continue;
        }
        ++p;
    }
    return true;
}

// A value decoded into m_scratch lasts until the next call decodes that column again; plain values
// point straight into the file bytes.
TRowsetScanner::TStep TRowsetScanner::next(QVector<QByteArrayView>& values)
{
    // Receives decodings made only to check well-formedness; its content is thrown away.
    QByteArray text;
    while (!m_done) {
        const char* lt = static_cast<const char*>(memchr(m_p, '<', size_t(m_end - m_p)));
        if (!lt) {
            m_p = m_end;
            failed(QStringLiteral("Premature end of document."));
            return TStep::Error;
        }
        if (lt > m_p) {
            // Text between the rows: checked, not kept.
            for (const char* q = m_p; q < lt; ++q) {
                // Text is decoded only when it holds '&' or a control character other than white
                // space, the only cases in which decode can fail; other text is not checked.
                if (*q == '&' || (static_cast<unsigned char>(*q) < 0x20 && !isSpace(*q))) {
                    if (!decode(m_p, lt - m_p, text))
                        return TStep::Error;
                    break;
                }
            }
            m_p = lt;
        }
        ++m_p;
        // A '<' as the last byte leaves nothing after it to read.
        if (m_p == m_end) {
            failed(QStringLiteral("Premature end of document."));
            return TStep::Error;
        }
        const QByteArrayView rest(m_p, m_end - m_p);
        if (rest.startsWith("!--")) {
            if (!skipPast("-->"))
                return TStep::Error;
            continue;
        }
        if (rest.startsWith("![CDATA[")) {
            if (!skipPast("]]>"))
                return TStep::Error;
            continue;
        }
        if (*m_p == '?') {
            if (!skipPast("?>"))
                return TStep::Error;
            continue;
        }
        // Any other markup declaration, such as a document type declaration, is refused.
        if (*m_p == '!') {
            failed(QStringLiteral("Unexpected declaration."));
            return TStep::Error;
        }
        if (*m_p == '/') {
            ++m_p;
            QByteArrayView name;
            if (!readName(name))
                return TStep::Error;
            while (m_p < m_end && isSpace(*m_p))
                ++m_p;
            if (m_p == m_end || *m_p != '>') {
                failed(m_p == m_end ? QStringLiteral("Premature end of document.") : QStringLiteral("Expected '>'."));
                return TStep::Error;
            }
            ++m_p;
            // With no element open, the only end tag allowed is the data part's own. It ends the
            // scan, and later calls return End without reading anything.
            if (m_open.isEmpty()) {
                if (name != QByteArrayView(m_dataName)) {
                    failed(QStringLiteral("Opening and ending tag mismatch."));
                    return TStep::Error;
                }
                m_done = true;
                break;
            }
            if (name != m_open.last().name) {
                failed(QStringLiteral("Opening and ending tag mismatch."));
                return TStep::Error;
            }
            // Drops the declarations the closing element brought in, back to the count it
            // recorded.
            m_declared.resize(m_open.last().declarations);
            m_open.removeLast();
            continue;
        }

        // Taken before readTag adds this element's own declarations.
        const qsizetype declarations = m_declared.size();
        QByteArrayView name;
        bool empty = false;
        if (!readTag(name, empty))
            return TStep::Error;
        bool known = false;
        const QByteArray ns = namespaceOf(name, known);
        if (!known) {
            failed(QStringLiteral("Namespace prefix not declared."));
            return TStep::Error;
        }
        const qsizetype colon = name.indexOf(':');
        // A row is any element, at any depth, in the row namespace with the local name row; for an
        // unprefixed name colon is -1, so the slice is the whole name.
        const bool isRow = ns == m_rowNamespace && name.sliced(colon + 1) == QByteArrayView("row");
        if (isRow) {
            // Every column starts absent (a view with no data), which stands for NULL.
            values.fill(QByteArrayView(), m_attributeNames.size());
            int expected = 0;
            for (const TAttribute& a : std::as_const(m_attributes)) {
                // A prefixed attribute belongs to no column: its prefix must be declared, and then
                // it is skipped.
                if (a.name.contains(':')) {
                    bool declared = false;
                    namespaceOf(a.name, declared);
                    if (!declared) {
                        failed(QStringLiteral("Namespace prefix not declared."));
                        return TStep::Error;
                    }
                    continue;
                }
                int column = -1;
                // Attributes that come in column order match with one comparison each, since
                // expected is the column after the last one matched; any other attribute is found
                // by searching all the names.
                if (expected < m_attributeNames.size() && m_attributeNames[expected] == a.name) {
                    column = expected;
                } else {
                    for (int i = 0; i < m_attributeNames.size(); ++i) {
                        if (m_attributeNames[i] == a.name) {
                            column = i;
                            break;
                        }
                    }
                }
                if (column < 0) {
                    // The message is left empty; the caller reports the name from unknownColumn().
                    m_unknownColumn = a.name.toByteArray();
                    failed(QString());
                    return TStep::Error;
                }
                if (values[column].data()) {
                    failed(QStringLiteral("Attribute redefined."));
                    return TStep::Error;
                }
                // A value with no control character, no non-ASCII byte and no '&' is already its
                // own decoded UTF-8, so the view can point straight into the file.
                bool plain = true;
                for (qsizetype i = 0; i < a.size; ++i) {
                    const unsigned char c = static_cast<unsigned char>(a.value[i]);
                    if (c < 0x20 || c >= 0x80 || c == '&') {
                        plain = false;
                        break;
                    }
                }
                if (plain) {
                    values[column] = a.size ? QByteArrayView(a.value, a.size) : QByteArrayView(kEmpty, 0);
                } else {
                    QByteArray& out = m_scratch[column];
                    if (!decode(a.value, a.size, out))
                        return TStep::Error;
                    values[column] = out.isEmpty() ? QByteArrayView(kEmpty, 0) : QByteArrayView(out);
                }
                expected = column + 1;
            }
        } else {
            for (const TAttribute& a : std::as_const(m_attributes)) {
                if (!decode(a.value, a.size, text))
                    return TStep::Error;
            }
        }
        // A self-closing element's declarations end with it; an element left open is pushed, so
        // its end tag can be matched and its declarations dropped later.
        if (empty)
            m_declared.resize(declarations);
        else
            m_open.append({name, declarations});
        // A row that is not self-closing is returned after being pushed, so the next call reads
        // its content and its end tag.
        if (isRow)
            return TStep::Row;
    }
    return TStep::End;
}

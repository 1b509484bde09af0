/*
 * Turns XML text into GBK bytes, writing each character GBK cannot hold as a hexadecimal character
 * reference, and escapes text for XML. A character's GBK form is looked up once and then kept in a
 * 65536-slot atomic table that every caller shares. AppendXmlToGbk starts from a QString and
 * AppendUtf8AsXmlGbk from raw UTF-8; the latter escapes and encodes in one pass. Both emit
 * non-ASCII characters through appendGbk. AppendXmlEscaped only escapes, into a QString.
 */
#include "common/package/GbkText.h"

#include <QStringEncoder>

#include <array>
#include <atomic>

namespace {

// A BMP character's GBK bytes, filled on demand: only the characters that
// really occur are ever asked. 0 = not yet known; otherwise kKnown with the
// byte count (0 = GBK cannot hold it) and the bytes, first byte high.
constexpr quint32 kKnown = 0x80000000u;

std::array<std::atomic<quint32>, 0x10000>& gbkTable()
{
    // A function-local static, so the table is zero-initialized on first use; atomic slots let
    // threads fill entries at the same time.
    static std::array<std::atomic<quint32>, 0x10000> table{};
    return table;
}

// Packs a slot as bit 31 set for "known", the byte count in bits 16 and 17, and the bytes in the
// low 16 bits: the two bytes 0xAB 0xCD give 0x8002ABCD, while a character GBK cannot hold gives
// 0x80000000. Relaxed ordering is enough because each slot is one word and racing threads compute
// the same value.
quint32 gbkEntry(char16_t c)
{
    auto& slot = gbkTable()[c];
    quint32 entry = slot.load(std::memory_order_relaxed);
    if (entry == 0) {
        entry = kKnown;
        // A lone surrogate cannot be encoded alone, so it stays known with count 0; an encoder
        // error or an unexpected length also leaves count 0.
        if (!QChar::isSurrogate(c)) {
            QStringEncoder encoder("GBK");
            const QChar ch(c);
            const QByteArray bytes = encoder.encode(QStringView(&ch, 1));
            if (!encoder.hasError() && (bytes.size() == 1 || bytes.size() == 2))
                entry |= quint32(bytes.size()) << 16
                    | (bytes.size() == 1 ? quint8(bytes[0]) : (quint32(quint8(bytes[0])) << 8 | quint8(bytes[1])));
        }
        slot.store(entry, std::memory_order_relaxed);
    }
    return entry;
}

// Writes "&#x", the code point in lowercase hex without leading zeros, and ";". For example,
// U+1F600 becomes "&#x1f600;". Digits are collected lowest first and then written in reverse; the
// do-while makes 0 give "0".
void appendReference(QByteArray& out, char32_t c)
{
    static const char digits[] = "0123456789abcdef";
    char text[16];
    int n = 0;
    do {
        text[n++] = digits[c & 0xF];
        c >>= 4;
    } while (c);
    out += "&#x";
    while (n)
        out += text[--n];
    out += ';';
}

// Appends a character that is not ASCII: its GBK bytes, or a reference.
inline void appendGbk(QByteArray& out, char32_t c)
{
    if (c <= 0xFFFF) {
        const quint32 entry = gbkEntry(char16_t(c));
        // Count 0 (no GBK form) falls through to a reference, as does every code point above
        // 0xFFFF.
        switch ((entry >> 16) & 0x3) {
        case 1: out += char(entry & 0xFF); return;
        case 2:
            out += char((entry >> 8) & 0xFF);
            out += char(entry & 0xFF);
            return;
        default: break;
        }
    }
    appendReference(out, c);
}

} // namespace

bool IsGbkEncodable(char16_t c)
{
    // ASCII is answered without touching the table.
    if (c < 0x80)
        return true;
    return (gbkEntry(c) >> 16) & 0x3;
}

void AppendXmlToGbk(QByteArray& out, QStringView xml)
{
    const qsizetype size = xml.size();
    const QChar* p = xml.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = p[i].unicode();
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        char32_t code = c;
        // A valid surrogate pair is combined into one code point and both units are consumed; an
        // unpaired surrogate goes to appendGbk as it stands.
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(p[i + 1].unicode())) {
            code = QChar::surrogateToUcs4(c, p[i + 1].unicode());
            ++i;
        }
        appendGbk(out, code);
    }
}

QByteArray XmlToGbk(QStringView xml)
{
    QByteArray out;
    // Reserves 1.25 times the length as a guess: ASCII takes one byte and most GBK characters two.
    out.reserve(xml.size() + xml.size() / 4);
    AppendXmlToGbk(out, xml);
    return out;
}

TXmlTextResult AppendUtf8AsXmlGbk(QByteArray& out, QByteArrayView utf8)
{
    const auto* p = reinterpret_cast<const uchar*>(utf8.data());
    const auto* end = p + utf8.size();
    if (utf8.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return TXmlTextResult::NotUtf8; // a leading byte order mark: left to the decoder's own rule
    // The starting length is kept so that every failure below can truncate out back to it, leaving
    // out as it was.
    const qsizetype start = out.size();
    while (p < end) {
        // ASCII that needs no escape, a run at a time.
        const uchar* plain = p;
        // Consumes a run of printable ASCII that needs no escape and copies it in one append.
        while (plain < end && *plain >= 0x20 && *plain < 0x80 && *plain != '&' && *plain != '<' && *plain != '>'
               && *plain != '\'' && *plain != '"')
            ++plain;
        if (plain > p) {
            out.append(reinterpret_cast<const char*>(p), plain - p);
            p = plain;
            if (p == end)
                break;
        }
        const uchar b = *p;
        if (b < 0x80) {
            switch (b) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\'': out += "&apos;"; break;
            case '"': out += "&quot;"; break;
            case '\t': out += "&#9;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            // Any other control character below 0x20 cannot be carried by XML, so nothing is
            // written.
            default: out.truncate(start); return TXmlTextResult::NotXmlChar;
            }
            ++p;
            continue;
        }
        // One UTF-8 sequence; anything but a well-formed one is left to
        // the decoder.
        char32_t c;
        int more;
        char32_t least;
        // Accepted lead bytes: C2–DF for two bytes, E0–EF for three and F0–F4 for four. C0 and C1
        // (only overlong forms), F5–FF, and continuation bytes 80–BF met as a lead all give
        // NotUtf8.
        if (b >= 0xC2 && b <= 0xDF) {
            c = b & 0x1F;
            more = 1;
            least = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            c = b & 0x0F;
            more = 2;
            least = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            c = b & 0x07;
            more = 3;
            least = 0x10000;
        } else {
            out.truncate(start);
            return TXmlTextResult::NotUtf8;
        }
        // A sequence needs more + 1 bytes: a lead E4 with only two bytes left gives end - p = 2 ≤
        // 2, a cut-off sequence.
        if (end - p <= more) {
            out.truncate(start);
            return TXmlTextResult::NotUtf8;
        }
        for (int k = 1; k <= more; ++k) {
            if ((p[k] & 0xC0) != 0x80) {
                out.truncate(start);
                return TXmlTextResult::NotUtf8;
            }
            c = (c << 6) | (p[k] & 0x3F);
        }
        // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values above U+10FFFF and
        // encoded surrogates.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.truncate(start);
            return TXmlTextResult::NotUtf8;
        }
        // Well-formed UTF-8 whose character XML forbids, such as U+FFFE, is NotXmlChar rather than
        // NotUtf8.
        if (!IsXmlChar(c)) {
            out.truncate(start);
            return TXmlTextResult::NotXmlChar;
        }
        appendGbk(out, c);
        p += more + 1;
    }
    return TXmlTextResult::Written;
}

bool AppendXmlEscaped(QString& out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Plain characters are appended a run at a time.
        qsizetype plain = i;
        // The run stops at controls, at the five markup characters and at everything from U+D800
        // up, so surrogates and U+E000 and above take the checked path.
        while (plain < text.size() && text[plain].unicode() >= 0x20 && text[plain].unicode() < 0xD800
               && !QStringView(u"&<>'\"").contains(text[plain]))
            ++plain;
        if (plain > i) {
            out += text.mid(i, plain - i);
            // Set to plain - 1 because the loop's ++i moves on to plain.
            i = plain - 1;
            continue;
        }
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'&': out += QLatin1String("&amp;"); continue;
        case u'<': out += QLatin1String("&lt;"); continue;
        case u'>': out += QLatin1String("&gt;"); continue;
        case u'\'': out += QLatin1String("&apos;"); continue;
        case u'"': out += QLatin1String("&quot;"); continue;
        // Attribute values would fold these into blanks when read.
        case u'\t': out += QLatin1String("&#9;"); continue;
        case u'\n': out += QLatin1String("&#10;"); continue;
        case u'\r': out += QLatin1String("&#13;"); continue;
        default: break;
        }
        // A valid surrogate pair is copied unchanged, since XML carries supplementary characters
        // directly.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            out += text[i + 1];
            ++i;
            continue;
        }
        // A lone surrogate or a character XML forbids stops here; whatever was appended before it
        // stays in out.
        if (!IsXmlChar(c) || QChar::isSurrogate(c))
            return false;
        out += QChar(c);
    }
    return true;
}

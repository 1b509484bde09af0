#include "common/package/GbkText.h"

#include <QStringEncoder>

#include <array>
#include <atomic>

namespace {

// 0 = not yet known, 1 = encodable, 2 = not. Filled on demand: only the
// characters that really occur are ever asked.
std::array<std::atomic<quint8>, 0x10000>& gbkTable()
{
    static std::array<std::atomic<quint8>, 0x10000> table{};
    return table;
}

void appendReference(QString& out, char32_t c) { out += QStringLiteral("&#x%1;").arg(quint32(c), 0, 16); }

} // namespace

bool IsGbkEncodable(char16_t c)
{
    if (c < 0x80)
        return true;
    if (QChar::isSurrogate(c))
        return false;
    auto& slot = gbkTable()[c];
    quint8 known = slot.load(std::memory_order_relaxed);
    if (known == 0) {
        QStringEncoder encoder("GBK");
        const QChar ch(c);
        const QByteArray bytes = encoder.encode(QStringView(&ch, 1));
        known = (!encoder.hasError() && !bytes.isEmpty()) ? 1 : 2;
        slot.store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

QByteArray XmlToGbk(QStringView xml)
{
    QByteArray out;
    out.reserve(xml.size() + xml.size() / 4);
    QStringEncoder encoder("GBK", QStringEncoder::Flag::Stateless);
    qsizetype runStart = 0;
    auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            out += encoder.encode(xml.mid(runStart, end - runStart));
    };
    for (qsizetype i = 0; i < xml.size(); ++i) {
        const char16_t c = xml[i].unicode();
        if (c < 0x80 || IsGbkEncodable(c))
            continue;
        flushRun(i);
        char32_t code = c;
        if (QChar::isHighSurrogate(c) && i + 1 < xml.size() && QChar::isLowSurrogate(xml[i + 1].unicode())) {
            code = QChar::surrogateToUcs4(c, xml[i + 1].unicode());
            ++i;
        }
        QString ref;
        appendReference(ref, code);
        out += ref.toLatin1();
        runStart = i + 1;
    }
    flushRun(xml.size());
    return out;
}

bool AppendXmlEscaped(QString& out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Plain characters are appended a run at a time.
        qsizetype plain = i;
        while (plain < text.size() && text[plain].unicode() >= 0x20 && text[plain].unicode() < 0xD800
               && !QStringView(u"&<>'\"").contains(text[plain]))
            ++plain;
        if (plain > i) {
            out += text.mid(i, plain - i);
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
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            out += text[i + 1];
            ++i;
            continue;
        }
        if (!IsXmlChar(c) || QChar::isSurrogate(c))
            return false;
        out += QChar(c);
    }
    return true;
}

#include "client/query/ui/GlyphLine.h"

#include <QPainter>
#include <QTextLayout>
#include <QVarLengthArray>

#include <limits>

namespace {

// Characters whose glyph and advance do not depend on their neighbours in
// the fonts a list shows: no kerning, ligatures or joining among them.
bool setAlone(char16_t c)
{
    if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u':' || c == u'/' || c == u'(' || c == u')')
        return true;
    return (c >= 0x4E00 && c <= 0x9FFF) // CJK ideographs
        || (c >= 0x3400 && c <= 0x4DBF) // and their first extension
        || (c >= 0x3000 && c <= 0x303F) // CJK punctuation
        || (c >= 0xFF01 && c <= 0xFF5E); // full-width forms
}

} // namespace

QTextLine LayOutSingleLine(QTextLayout& layout)
{
    QTextOption plain;
    plain.setWrapMode(QTextOption::ManualWrap);
    layout.setTextOption(plain);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(std::numeric_limits<int>::max() / 256);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    return line;
}

std::shared_ptr<TGlyphTable> TGlyphTable::Shared(const QFont& font)
{
    // Held by the windows alone: a table goes with the last window using it,
    // before the application and its fonts.
    static QHash<QString, std::weak_ptr<TGlyphTable>> tables;
    std::weak_ptr<TGlyphTable>& held = tables[font.key()];
    std::shared_ptr<TGlyphTable> table = held.lock();
    if (!table) {
        table = std::make_shared<TGlyphTable>(font);
        held = table;
    }
    return table;
}

void TGlyphLine::Draw(QPainter* painter, const QPointF& topLeft) const
{
    for (const QGlyphRun& run : Runs)
        painter->drawGlyphRun(topLeft, run);
}

const TGlyphTable::TGlyph& TGlyphTable::glyphOf(QChar c)
{
    auto& block = m_blocks[c.unicode() >> 8];
    if (!block) {
        block = std::make_unique<std::array<TGlyph, 256>>();
        for (TGlyph& unknown : *block)
            unknown.Font = -2;
    }
    TGlyph& glyph = (*block)[c.unicode() & 0xFF];
    if (glyph.Font != -2)
        return glyph;
    glyph.Font = -1;
    if (setAlone(c.unicode())) {
        // The character laid out alone finds its font as a line of text
        // finds it, fallbacks included.
        QTextLayout layout(QString(c), m_font);
        const QTextLine line = LayOutSingleLine(layout);
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (line.isValid() && runs.size() == 1 && runs.front().glyphIndexes().size() == 1
            && runs.front().glyphIndexes().front() != 0) {
            const QRawFont font = runs.front().rawFont();
            qsizetype at = m_fonts.indexOf(font);
            if (at < 0 && m_fonts.size() < 64) {
                m_fonts << font;
                at = m_fonts.size() - 1;
            }
            if (at >= 0) {
                glyph.Index = runs.front().glyphIndexes().front();
                glyph.Advance = line.naturalTextWidth();
                glyph.Font = int(at);
            }
        }
    }
    return glyph;
}

bool TGlyphTable::Set(QStringView text, TGlyphLine* line)
{
    if (text.isEmpty())
        return false;
    QVarLengthArray<TGlyph, 64> glyphs;
    quint64 fontsUsed = 0;
    for (const QChar c : text) {
        const TGlyph& glyph = glyphOf(c);
        if (glyph.Font < 0)
            return false;
        fontsUsed |= quint64(1) << glyph.Font;
        glyphs.append(glyph);
    }
    auto metrics = m_metrics.constFind(fontsUsed);
    if (metrics == m_metrics.constEnd()) {
        // A line's ascent and height come from the fonts it uses: a sample
        // with one character of each has those of every line using the
        // same fonts.
        QString sample;
        quint64 sampled = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const quint64 bit = quint64(1) << glyphs[i].Font;
            if (!(sampled & bit)) {
                sampled |= bit;
                sample += text[i];
            }
        }
        QTextLayout layout(sample, m_font);
        const QTextLine sampleLine = LayOutSingleLine(layout);
        TLineMetrics measured;
        if (sampleLine.isValid()) {
            measured.Ascent = sampleLine.ascent();
            measured.Height = qRound(sampleLine.height());
        }
        metrics = m_metrics.insert(fontsUsed, measured);
    }
    line->Runs.clear();
    qreal x = 0;
    for (qsizetype begin = 0; begin < glyphs.size();) {
        qsizetype end = begin + 1;
        while (end < glyphs.size() && glyphs[end].Font == glyphs[begin].Font)
            ++end;
        QList<quint32> indexes;
        QList<QPointF> positions;
        indexes.reserve(end - begin);
        positions.reserve(end - begin);
        for (qsizetype i = begin; i < end; ++i) {
            indexes.append(glyphs[i].Index);
            positions.append(QPointF(x, metrics->Ascent));
            x += glyphs[i].Advance;
        }
        QGlyphRun run;
        run.setRawFont(m_fonts[glyphs[begin].Font]);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        line->Runs.append(run);
        begin = end;
    }
    line->Width = x;
    line->Height = metrics->Height;
    return true;
}

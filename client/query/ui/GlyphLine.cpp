/*
 * Sets and draws single lines of text from glyphs looked up once per character. glyphOf finds a
 * character's glyph, font and advance by laying the character out alone, and keeps the result in
 * blocks of 256. Set joins a text's glyphs into one glyph run per stretch of one font, with ascent
 * and height measured once per set of fonts used. DrawOnBackground instead copies per-glyph tiles,
 * each glyph drawn once by tileOf on a known background, and gives up as a whole when any tile
 * cannot be copied.
 */
#include "client/query/ui/GlyphLine.h"

#include <QPainter>
#include <QTextLayout>
#include <QVarLengthArray>

#include <cmath>
#include <limits>

namespace {

// Characters whose glyph and advance do not depend on their neighbours in
// the fonts a list shows: no kerning, ligatures or joining among them.
bool setAlone(char16_t c)
{
    // The ranges are tested on UTF-16 code units, so a surrogate half never matches and characters
    // beyond the Basic Multilingual Plane are never kept.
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
        // A width no text reaches, so the line holds all of it; callers read naturalTextWidth, not
        // this width.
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
    // operator[] inserts an empty weak pointer the first time a font key is met, so lock() yields
    // null and a new table is made; an expired entry is refilled the same way.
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
    // The code unit's high byte picks the block and its low byte the slot: 'A' (0x0041) is slot
    // 0x41 of block 0. A block is allocated only when one of its characters is first met.
    auto& block = m_blocks[c.unicode() >> 8];
    if (!block) {
        block = std::make_unique<std::array<TGlyph, 256>>();
        for (TGlyph& unknown : *block)
            unknown.Font = -2;
    }
    TGlyph& glyph = (*block)[c.unicode() & 0xFF];
    if (glyph.Font != -2)
        return glyph;
    // Marked as looked up before any test, so a character failing below stays at -1 and is never
    // laid out again.
    glyph.Font = -1;
    if (setAlone(c.unicode())) {
        // The character laid out alone finds its font as a line of text
        // finds it, fallbacks included.
        QTextLayout layout(QString(c), m_font);
        const QTextLine line = LayOutSingleLine(layout);
        const QList<QGlyphRun> runs = layout.glyphRuns();
        // Kept only when the layout gives exactly one run holding one glyph whose index is not 0,
        // the font's missing-glyph index.
        if (line.isValid() && runs.size() == 1 && runs.front().glyphIndexes().size() == 1
            && runs.front().glyphIndexes().front() != 0) {
            const QRawFont font = runs.front().rawFont();
            qsizetype at = m_fonts.indexOf(font);
            // Set records fonts as bits of a 64-bit mask, so once 64 fonts are kept a character
            // needing a new one stays at -1.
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
        // A single character that is not kept makes the whole text fall back before line is
        // touched.
        if (glyph.Font < 0)
            return false;
        // For example, digits in font 0 and ideographs in font 2 give the mask 0b101, the key of
        // the metrics below.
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
        // For example, "12年" with '1' and '2' in font 0 and '年' in font 1 gives the sample "1年".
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
        // When the sample cannot be laid out, zero metrics are stored and reused for every line
        // with these fonts.
        metrics = m_metrics.insert(fontsUsed, measured);
    }
    line->Runs.clear();
    line->Glyphs.clear();
    line->Ascent = metrics->Ascent;
    qreal x = 0;
    // Consecutive glyphs of one font share a run: fonts 0,0,1,0 give three runs.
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
            // Positions are relative to the line's top left, on the baseline, at the summed
            // advances, so Draw only offsets them by topLeft.
            positions.append(QPointF(x, metrics->Ascent));
            line->Glyphs.append({glyphs[i].Font, glyphs[i].Index, x});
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

QRect ChangedPixels(const QImage& drawn, const QImage& before)
{
    // The bounds start inverted; right stays -1 when no pixel differs, which gives the empty
    // rectangle.
    int left = drawn.width(), right = -1, top = drawn.height(), bottom = -1;
    for (int y = 0; y < drawn.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        const QRgb* under = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        for (int x = 0; x < drawn.width(); ++x)
            if (row[x] != under[x]) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

bool CopiesWholePixels(const QPainter& painter)
{
    const QTransform& toDevice = painter.deviceTransform();
    // Only the identity or a translation by whole device pixels, a pixel ratio of 1 and
    // source-over at full opacity: under these, drawImage puts copied pixels on the device grid
    // unchanged.
    return toDevice.type() <= QTransform::TxTranslate && toDevice.dx() == qRound(toDevice.dx())
        && toDevice.dy() == qRound(toDevice.dy()) && painter.device()->devicePixelRatio() == 1
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver && painter.opacity() == 1.0;
}

const TGlyphTable::TTile& TGlyphTable::tileOf(const TTileKey& key, const TLineBackground& background)
{
    const auto found = m_tiles.constFind(key);
    if (found != m_tiles.constEnd())
        return *found;
    // Past 20000 tiles the whole cache is dropped. Clearing or inserting can move entries, so a
    // returned reference holds only until the next call.
    if (m_tiles.size() >= 20000)
        m_tiles.clear();
    // The glyph drawn alone on its background, a margin around it, at the
    // same fraction of a pixel it has in the line.
    const QRawFont& font = m_fonts[key.Font];
    constexpr int kMargin = 4;
    const QRectF box = font.boundingRect(key.Index);
    const int width = int(std::ceil(box.right())) + 2 * kMargin + 2;
    // For example, key.Ascent 864 (13.5 px) and a box bottom of 3.2 give ceil(16.7) = 17, plus 10:
    // 27 rows.
    const int height = int(std::ceil(key.Ascent / 64.0 + box.bottom())) + 2 * kMargin + 2;
    TTile tile;
    // A glyph reaching far left of where it starts or above the line's
    // top, or past the background's column, is not kept: the line is drawn
    // as usual.
    tile.Usable = box.left() > 1 - kMargin && key.Ascent / 64.0 + box.top() > 1 - kMargin
        && (background.Column.isNull()
            || (key.ColumnTop - kMargin >= 0 && key.ColumnTop - kMargin + height <= background.Column.height()));
    // A box reaching no further right than 0 leaves the width at 10, so nothing is drawn and the
    // tile stays usable without pixels.
    if (tile.Usable && width > 2 * kMargin + 2 && height > 2 * kMargin + 2) {
        QImage canvas(width, height, QImage::Format_RGB32);
        if (background.Column.isNull()) {
            canvas.fill(background.Colour);
        } else {
            for (int y = 0; y < height; ++y) {
                QRgb* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
                // Each canvas row takes the column's pixel at its height in the line, starting
                // kMargin above ColumnTop.
                std::fill(row, row + width, background.Column.pixel(0, key.ColumnTop - kMargin + y));
            }
        }
        const QImage bare = canvas.copy();
        {
            QPainter painter(&canvas);
            painter.setPen(QColor::fromRgb(key.Pen));
            QGlyphRun run;
            run.setRawFont(font);
            run.setGlyphIndexes({key.Index});
            // The glyph's pen position is its fraction of a pixel and its baseline, offset by the
            // margin, so the ink matches where the line puts it.
            run.setPositions({QPointF(key.XFraction / 64.0, key.Ascent / 64.0)});
            painter.drawGlyphRun(QPointF(kMargin, kMargin), run);
        }
        // The ink: every pixel the glyph changed.
        const QRect ink = ChangedPixels(canvas, bare);
        if (!ink.isEmpty()) {
            tile.Pixels = canvas.copy(ink);
            // The offset is relative to the whole pixel where the glyph starts and to the line's
            // top, without the margin.
            tile.Offset = ink.topLeft() - QPoint(kMargin, kMargin);
        }
    }
    return *m_tiles.insert(key, tile);
}

bool TGlyphTable::DrawOnBackground(QPainter* painter, const TGlyphLine& line, const QPointF& topLeft,
                                   const TLineBackground& background, QRgb pen, const QRect& bounds)
{
    QVarLengthArray<std::pair<QImage, QPoint>, 32> placed;
    int lastRight = std::numeric_limits<int>::min();
    // The line's top in whole pixels; the rest of it goes with the ascent.
    const int top = qFloor(topLeft.y());
    // For example, a top at y 10.25 and an ascent of 13.5 give top 10 and ascent round(23.75 × 64)
    // − 640 = 880, that is 13.75 px.
    const int ascent = int(qRound64((topLeft.y() + line.Ascent) * 64) - qint64(top) * 64);
    // The column's cache key tells tiles on different columns apart; 0 stands for the plain
    // colour.
    const qint64 column = background.Column.isNull() ? 0 : background.Column.cacheKey();
    for (const TGlyphLine::TPlaced& glyph : line.Glyphs) {
        // In 1/64 pixel: x 5.3 gives 339, whole pixel 339 >> 6 = 5 and fraction 339 & 63 = 19.
        const qint64 at = qRound64((topLeft.x() + glyph.X) * 64);
        const TTile& tile = tileOf(
            {glyph.Font, glyph.Index, int(at & 63), ascent, background.Colour, column, background.ColumnTop, pen},
            background);
        if (!tile.Usable)
            return false;
        if (tile.Pixels.isNull())
            continue;
        const QPoint where = QPoint(int(at >> 6), top) + tile.Offset;
        const QRect covered(where, tile.Pixels.size());
        // Copying cannot blend, so tiles that would overlap or leave the bounds make the whole
        // line fall back.
        if (!bounds.contains(covered) || covered.left() <= lastRight)
            return false;
        lastRight = covered.right();
        placed.append({tile.Pixels, where});
    }
    // Drawing waits until every glyph passed, so a false return leaves the painter untouched.
    for (const auto& [pixels, where] : placed)
        painter->drawImage(where, pixels);
    return true;
}

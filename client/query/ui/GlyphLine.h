#pragma once
// Lines of text set from glyphs kept per character, without laying the
// text out: a long list scrolled through paints thousands of texts seen
// once (names, numbers, dates), and laying out each costs more than
// drawing it. Only characters that shaping leaves as they are qualify:
// digits, space and a few ASCII signs, CJK ideographs, CJK and full-width
// punctuation. A text with any other character is laid out as usual by
// the caller.

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRawFont>
#include <QVarLengthArray>

#include <array>
#include <memory>

class QPainter;
class QTextLayout;
class QTextLine;

// Lays out the layout's text in one line at the origin, as a list cell
// shows it: no wrapping, its natural width.
QTextLine LayOutSingleLine(QTextLayout& layout);

// Whether pixels drawn once can be copied to where the painter paints and
// look as if painted there: whole pixels, no scaling, plain drawing.
bool CopiesWholePixels(const QPainter& painter);

// The smallest rectangle holding every pixel in which two images of one
// size and format (32 bits a pixel) differ; empty when none does.
QRect ChangedPixels(const QImage& drawn, const QImage& before);

// What lies under a line: one colour, or (when Column is not null) a column
// of pixels repeated across, the line's top at ColumnTop in it.
struct TLineBackground {
    QRgb Colour = 0;
    QImage Column; // one pixel wide, opaque
    int ColumnTop = 0;
};

// A line set from kept glyphs: one run per font, its baseline where a laid
// out line of the same text has it.
struct TGlyphLine {
    QList<QGlyphRun> Runs;
    // Each glyph: its font in the table, its index and where it starts.
    struct TPlaced {
        int Font = 0;
        quint32 Index = 0;
        qreal X = 0;
    };
    QVarLengthArray<TPlaced, 32> Glyphs;
    qreal Ascent = 0; // of the baseline below the top
    qreal Width = 0; // natural width
    int Height = 0; // in whole pixels
    // Draws the line with its top left corner at the point, in the
    // painter's pen.
    void Draw(QPainter* painter, const QPointF& topLeft) const;
};

// The kept glyphs of one font.
class TGlyphTable {
public:
    explicit TGlyphTable(const QFont& font = QFont()) : m_font(font) { }
    // The table of a font shared by the windows that paint in it (in the
    // thread of the windows): a list opened beside others finds the glyphs
    // they found.
    static std::shared_ptr<TGlyphTable> Shared(const QFont& font);

    const QFont& Font() const { return m_font; }
    // Sets the text into line; false (line unchanged) when a character of
    // it needs shaping or has no glyph of its own.
    bool Set(QStringView text, TGlyphLine* line);
    // Draws the line set by this table with its top left corner at the
    // point, onto pixels known to be the background within the bounds, from
    // each glyph's pixels on that background, kept: the pixels the line drawn
    // there gets, copied instead of blended. False, and nothing drawn, where
    // two glyphs' pixels would meet or leave the bounds.
    bool DrawOnBackground(QPainter* painter, const TGlyphLine& line, const QPointF& topLeft,
                          const TLineBackground& background, QRgb pen, const QRect& bounds);

private:
    struct TGlyph {
        quint32 Index = 0;
        qreal Advance = 0;
        int Font = -1; // in m_fonts; -1 when the character is not set from kept glyphs
    };
    struct TLineMetrics {
        qreal Ascent = 0;
        int Height = 0;
    };
    const TGlyph& glyphOf(QChar c);

    QFont m_font;
    // The characters' glyphs in blocks of 256, made as characters are met;
    // Font -2 in a block: not looked up yet.
    std::array<std::unique_ptr<std::array<TGlyph, 256>>, 256> m_blocks;
    // The fonts the characters were found in (the font itself and its
    // fallbacks), at most 64.
    QList<QRawFont> m_fonts;
    // A glyph's pixels on a background: the part its ink covers, placed
    // relative to the whole pixel left of where the glyph starts and to the
    // line's top.
    struct TTileKey {
        int Font = 0;
        quint32 Index = 0;
        int XFraction = 0; // in 1/64 pixel
        int Ascent = 0; // of the baseline below the line's whole-pixel top, in 1/64 pixel
        QRgb Background = 0;
        qint64 Column = 0; // its cache key; 0: the colour
        int ColumnTop = 0;
        QRgb Pen = 0;
        bool operator==(const TTileKey& o) const
        {
            return Font == o.Font && Index == o.Index && XFraction == o.XFraction && Ascent == o.Ascent
                && Background == o.Background && Column == o.Column && ColumnTop == o.ColumnTop && Pen == o.Pen;
        }
        friend size_t qHash(const TTileKey& k, size_t seed = 0)
        {
            return qHashMulti(seed, k.Font, k.Index, k.XFraction, k.Ascent, k.Background, k.Column, k.ColumnTop, k.Pen);
        }
    };
    struct TTile {
        QImage Pixels; // null: no ink
        QPoint Offset;
        bool Usable = false;
    };
    const TTile& tileOf(const TTileKey& key, const TLineBackground& background);
    QHash<TTileKey, TTile> m_tiles;
    // Line metrics by the fonts a line uses, one bit per font.
    QHash<quint64, TLineMetrics> m_metrics;
};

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
#include <QList>
#include <QRawFont>

#include <array>
#include <memory>

class QPainter;
class QTextLayout;
class QTextLine;

// Lays out the layout's text in one line at the origin, as a list cell
// shows it: no wrapping, its natural width.
QTextLine LayOutSingleLine(QTextLayout& layout);

// A line set from kept glyphs: one run per font, its baseline where a laid
// out line of the same text has it.
struct TGlyphLine {
    QList<QGlyphRun> Runs;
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
    // Line metrics by the fonts a line uses, one bit per font.
    QHash<quint64, TLineMetrics> m_metrics;
};

#pragma once
// The row numbers beside a long list: each section as the style draws it,
// with its number set from kept glyphs instead of laid out anew. Scrolling
// through a list shows thousands of numbers, each once. Sections the style
// marks (the current or a pressed row) and texts that are no plain number
// are drawn by the header as usual.

#include "client/query/ui/GlyphLine.h"

#include <QHeaderView>
#include <QImage>

class QStyleOptionHeader;

class TRowNumberHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TRowNumberHeader(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    // A section's pixels, and the columns of them that are one column
    // repeated (null Column: none).
    struct TSection {
        QImage Pixels;
        QImage Column;
        QRect Uniform;
    };
    // The section as the style draws it, without its text; its kept pixels
    // when they were copied.
    const TSection* drawSection(QPainter* painter, const QStyleOptionHeader& option) const;
    static TSection uniformPart(const QImage& pixels);

    struct TSectionKey {
        QSize Size;
        int State = 0;
        int Position = 0;
        int SelectedPosition = 0;
        qint64 Palette = 0;
        bool operator==(const TSectionKey& other) const
        {
            return Size == other.Size && State == other.State && Position == other.Position
                && SelectedPosition == other.SelectedPosition && Palette == other.Palette;
        }
        friend size_t qHash(const TSectionKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.Size.width(), key.Size.height(), key.State, key.Position, key.SelectedPosition,
                              key.Palette);
        }
    };

    mutable std::shared_ptr<TGlyphTable> m_glyphs = TGlyphTable::Shared(QFont());
    mutable QHash<TSectionKey, TSection> m_sections;
    // Where a line of a height starts in a label of a height, as the style
    // places it: its top, by label and line height.
    mutable QHash<QPair<int, int>, qreal> m_lineTops;
};

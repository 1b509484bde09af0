#include "client/query/ui/RowNumberHeader.h"

#include <QPainter>
#include <QStyleOptionHeader>

TRowNumberHeader::TRowNumberHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) { }

void TRowNumberHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    const bool plain = !(option.state & (QStyle::State_On | QStyle::State_Sunken))
        && (option.state & QStyle::State_Enabled) && option.icon.isNull()
        && option.sortIndicator == QStyleOptionHeader::None
        && option.textAlignment == (Qt::AlignLeft | Qt::AlignVCenter);
    // A section in another font (a highlighted one, in bold) as usual.
    if (!plain || painter->font() != font()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    if (m_glyphs->Font() != font()) {
        m_glyphs = TGlyphTable::Shared(font());
        m_lineTops.clear();
    }
    TGlyphLine line;
    QStyleOptionHeader label = option;
    label.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
    if (!m_glyphs->Set(option.text, &line) || line.Width > label.rect.width()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    // The section without its text, then the number where the style puts
    // a line of its height.
    const QString text = std::exchange(option.text, QString());
    const TSection* section = drawSection(painter, option);
    const auto key = qMakePair(label.rect.height(), line.Height);
    auto top = m_lineTops.constFind(key);
    if (top == m_lineTops.constEnd()) {
        const QRectF box =
            painter->boundingRect(QRectF(QPointF(0, 0), QSizeF(label.rect.size())), int(option.textAlignment), text);
        top = m_lineTops.insert(key, box.top());
    }
    const QPointF at(label.rect.left(), label.rect.top() + *top);
    const QBrush ink = option.palette.brush(QPalette::ButtonText);
    // On the part of the section that is one column repeated, the number's
    // glyphs are copied from kept pixels.
    if (section && !section->Column.isNull() && ink.style() == Qt::SolidPattern
        && m_glyphs->DrawOnBackground(painter, line, at, {0, section->Column, qFloor(at.y()) - rect.top()},
                                      ink.color().rgb(), section->Uniform.translated(rect.topLeft())))
        return;
    const QPen pen = painter->pen();
    painter->setPen(QPen(ink, pen.widthF()));
    line.Draw(painter, at);
    painter->setPen(pen);
}

const TRowNumberHeader::TSection* TRowNumberHeader::drawSection(QPainter* painter,
                                                                const QStyleOptionHeader& option) const
{
    // Plain sections of one size look alike: their pixels are drawn once
    // and copied, where they can be copied as they are.
    if (!CopiesWholePixels(*painter)) {
        // The style leaves its clip behind: the number is drawn past it.
        painter->save();
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
        painter->restore();
        return nullptr;
    }
    const TSectionKey key{option.rect.size(), int(option.state), int(option.position), int(option.selectedPosition),
                          option.palette.cacheKey()};
    auto section = m_sections.constFind(key);
    if (section == m_sections.constEnd()) {
        if (m_sections.size() >= 64)
            m_sections.clear();
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter sectionPainter(&image);
            sectionPainter.setFont(painter->font());
            QStyleOptionHeader atOrigin = option;
            atOrigin.rect.moveTopLeft(QPoint(0, 0));
            style()->drawControl(QStyle::CE_Header, &atOrigin, &sectionPainter, this);
        }
        section = m_sections.insert(key, uniformPart(image));
    }
    painter->drawImage(option.rect.topLeft(), section->Pixels);
    return &*section;
}

TRowNumberHeader::TSection TRowNumberHeader::uniformPart(const QImage& pixels)
{
    // The columns around the middle one that equal it, every pixel opaque.
    TSection section;
    section.Pixels = pixels;
    const int middle = pixels.width() / 2;
    const auto sameAsMiddle = [&](int x) {
        for (int y = 0; y < pixels.height(); ++y) {
            const QRgb pixel = pixels.pixel(x, y);
            if (qAlpha(pixel) != 255 || pixel != pixels.pixel(middle, y))
                return false;
        }
        return true;
    };
    if (pixels.isNull() || !sameAsMiddle(middle))
        return section;
    int left = middle, right = middle;
    while (left > 0 && sameAsMiddle(left - 1))
        --left;
    while (right + 1 < pixels.width() && sameAsMiddle(right + 1))
        ++right;
    section.Column = pixels.copy(middle, 0, 1, pixels.height()).convertToFormat(QImage::Format_RGB32);
    section.Uniform = QRect(left, 0, right - left + 1, pixels.height());
    return section;
}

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
    drawSection(painter, option);
    const auto key = qMakePair(label.rect.height(), line.Height);
    auto top = m_lineTops.constFind(key);
    if (top == m_lineTops.constEnd()) {
        const QRectF box =
            painter->boundingRect(QRectF(QPointF(0, 0), QSizeF(label.rect.size())), int(option.textAlignment), text);
        top = m_lineTops.insert(key, box.top());
    }
    const QPen pen = painter->pen();
    painter->setPen(QPen(option.palette.brush(QPalette::ButtonText), pen.widthF()));
    line.Draw(painter, QPointF(label.rect.left(), label.rect.top() + *top));
    painter->setPen(pen);
}

void TRowNumberHeader::drawSection(QPainter* painter, const QStyleOptionHeader& option) const
{
    // Plain sections of one size look alike: their pixels are drawn once
    // and copied, where they can be copied as they are.
    const QTransform& toDevice = painter->deviceTransform();
    const bool copied = toDevice.type() <= QTransform::TxTranslate && toDevice.dx() == qRound(toDevice.dx())
        && toDevice.dy() == qRound(toDevice.dy()) && painter->device()->devicePixelRatio() == 1
        && painter->compositionMode() == QPainter::CompositionMode_SourceOver && painter->opacity() == 1.0;
    if (!copied) {
        // The style leaves its clip behind: the number is drawn past it.
        painter->save();
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
        painter->restore();
        return;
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
        section = m_sections.insert(key, image);
    }
    painter->drawImage(option.rect.topLeft(), *section);
}

/*
 * Keeps the application's look in item views but skips the row panel behind cells that are not
 * selected, hovered or alternate; every other primitive goes to the base style.
 */
#include "client/query/ui/ListCellStyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOptionViewItem>

TListCellStyle* TListCellStyle::OfApplication()
{
    // A fresh style made from the current style's name, since the proxy takes ownership of its
    // base and must not own the application's own style.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    return base ? new TListCellStyle(base) : nullptr;
}

void TListCellStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    if (element == PE_PanelItemViewRow) {
        const auto* cell = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (cell && !(cell->state & (State_Selected | State_MouseOver))
            && !(cell->features & QStyleOptionViewItem::Alternate))
            return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

#pragma once
// The style of a long list: the application's style, except that the row
// panel under a cell that is neither selected, alternate nor hovered is not
// asked for. The item view asks for it before every cell it paints, and the
// style draws nothing there but works out its colours first, for each cell
// of every screen a scrolled list shows.

#include <QProxyStyle>

class TListCellStyle : public QProxyStyle {
    Q_OBJECT
public:
    // The application's style by its name; null when it cannot be made so.
    static TListCellStyle* OfApplication();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    explicit TListCellStyle(QStyle* base) : QProxyStyle(base) { }
};

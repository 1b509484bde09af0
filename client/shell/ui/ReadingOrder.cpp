#include "client/shell/ui/ReadingOrder.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QStackedWidget>
#include <QWidget>

#include <algorithm>

namespace {

struct TPlacedControl {
    QWidget* Control;
    QRect Area; // in the window's coordinates
};

bool takesTab(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && !w->isWindow(); }

// A control inside another control (a combo box's edit, a spin box's text,
// a view's cell editor) goes with its owner; a scroll area only frames
// controls of its own.
bool insideControl(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(p))
            return true;
        if (takesTab(p) && !qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    }
    return false;
}

// The page of a stacked area (tab pages included) the control sits on.
const QWidget* pageOf(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w; p && p != window; p = p->parentWidget())
        if (p->parentWidget() && qobject_cast<const QStackedWidget*>(p->parentWidget()))
            return p;
    return nullptr;
}

// Row by row: a control belongs to the row when its vertical middle lies
// within the row's first control.
void sortByReading(QList<TPlacedControl>& controls)
{
    std::stable_sort(controls.begin(), controls.end(),
                     [](const TPlacedControl& a, const TPlacedControl& b) { return a.Area.top() < b.Area.top(); });
    QList<TPlacedControl> ordered;
    for (qsizetype start = 0; start < controls.size();) {
        const QRect first = controls[start].Area;
        qsizetype end = start + 1;
        while (end < controls.size() && controls[end].Area.center().y() <= first.bottom())
            ++end;
        QList<TPlacedControl> row = controls.mid(start, end - start);
        std::stable_sort(row.begin(), row.end(), [](const TPlacedControl& a, const TPlacedControl& b) {
            return a.Area.left() < b.Area.left();
        });
        ordered += row;
        start = end;
    }
    controls = ordered;
}

} // namespace

void SetReadingTabOrder(QWidget* window)
{
    QList<const QWidget*> pages;
    QList<QList<TPlacedControl>> groups;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!takesTab(w) || insideControl(w, window))
            continue;
        const QWidget* page = pageOf(w, window);
        qsizetype group = pages.indexOf(page);
        if (group < 0) {
            pages << page;
            groups << QList<TPlacedControl>();
            group = groups.size() - 1;
        }
        groups[group] << TPlacedControl{w, QRect(w->mapTo(window, QPoint(0, 0)), w->size())};
    }
    QWidget* previous = nullptr;
    for (QList<TPlacedControl>& group : groups) {
        sortByReading(group);
        for (const TPlacedControl& c : group) {
            if (previous)
                QWidget::setTabOrder(previous, c.Control);
            previous = c.Control;
        }
    }
}

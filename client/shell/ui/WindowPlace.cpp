/*
 * Restores and saves a window's placement through an event filter installed on that window; the
 * object is the window's child, so it is deleted with it. The first Show event calls place, which
 * restores named splitters and the saved geometry, or else applies the placement. A
 * non-spontaneous Hide after that calls remember. Settings are keyed by class name, so all windows
 * of one class share one saved place.
 */
#include "client/shell/ui/WindowPlace.h"

#include "client/shell/WindowSettings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QWidget>

TWindowPlace::TWindowPlace(QWidget* window, TWindowPlacement placement)
    : QObject(window), m_window(window), m_placement(placement)
{
    window->installEventFilter(this);
}

QString TWindowPlace::settingsKey() const { return QString::fromLatin1(m_window->metaObject()->className()); }

bool TWindowPlace::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        // The show event comes before the window reaches the screen, so it
        // opens in its place rather than jumping there.
        if (event->type() == QEvent::Show && !m_placed) {
            m_placed = true;
            place();
        } else if (event->type() == QEvent::Hide && !event->spontaneous() && m_placed) {
            remember();
        }
    }
    return QObject::eventFilter(watched, event);
}

void TWindowPlace::place()
{
    const TWindowSettings settings(settingsKey());
    for (QSplitter* splitter : m_window->findChildren<QSplitter*>()) {
        if (splitter->objectName().isEmpty())
            continue;
        const QByteArray state = settings.SplitterState(splitter->objectName());
        if (!state.isEmpty())
            splitter->restoreState(state);
    }
    const QByteArray geometry = settings.Geometry();
    // A saved geometry that restores wins; one that is rejected falls through to the placement.
    if (!geometry.isEmpty() && m_window->restoreGeometry(geometry))
        return;

    const QWidget* owner = m_window->parentWidget() ? m_window->parentWidget()->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    if (m_placement == TWindowPlacement::Large) {
        // The normal size, for when the user leaves the maximized state,
        // still fills most of the screen.
        const QSize fitted = available.size() * 0.9;
        // Example: an available area of 1920×1040 at the origin gives 1728×936 and a top-left of
        // (959−864, 519−468) = (95, 51).
        m_window->resize(fitted);
        m_window->move(available.center() - QPoint(fitted.width() / 2, fitted.height() / 2));
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
        return;
    }
    QSize size = m_window->size().boundedTo(available.size());
    m_window->resize(size);
    const QPoint centre = owner && owner->isVisible() ? owner->frameGeometry().center() : available.center();
    QRect frame(QPoint(), size);
    frame.moveCenter(centre);
    // Over the owner, but never beyond the screen's edges.
    frame.moveLeft(qBound(available.left(), frame.left(), qMax(available.left(), available.right() - frame.width())));
    frame.moveTop(qBound(available.top(), frame.top(), qMax(available.top(), available.bottom() - frame.height())));
    m_window->move(frame.topLeft());
}

void TWindowPlace::remember()
{
    TWindowSettings settings(settingsKey());
    settings.SetGeometry(m_window->saveGeometry());
    for (QSplitter* splitter : m_window->findChildren<QSplitter*>()) {
        if (!splitter->objectName().isEmpty())
            settings.SetSplitterState(splitter->objectName(), splitter->saveState());
    }
}

#pragma once
// The message boxes and code pickers of window tests answered as a person
// does, from a timer, with the focus moved as a window manager moves it.

#include "client/structure/ui/FastTreeView.h"
#include "client/structure/ui/FmCodeName.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

// Closes every message box and answers every picker that opens, keeping
// what they said.
//
// It also moves the focus as a window manager does: when a box or picker
// appears, the window that had the focus is deactivated first (no window
// is active for a moment), then the box is activated; when the box goes,
// that window is activated again. The cell editor losing the focus to no
// window is what makes a grid close it (and delete it) while the box's own
// event loop runs: the offscreen platform, which hands the focus straight
// to the box, never does so.
class TBoxCloser : public QObject {
public:
    QStringList Shown;
    QString PickCode; // the code the next picker chooses
    int Picked = 0;

    TBoxCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { closeOpen(); });
        m_timer.start(10);
        qApp->installEventFilter(this);
    }
    ~TBoxCloser() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        const bool answered = qobject_cast<QMessageBox*>(dialog) || qobject_cast<TFmCodeName*>(dialog);
        if (answered && event->type() == QEvent::Show) {
            QWidget* focus = QApplication::focusWidget();
            if (focus && !dialog->isAncestorOf(focus)) {
                m_deactivated << focus->window();
                QApplication::setActiveWindow(nullptr);
            }
        } else if (answered && event->type() == QEvent::Hide && !m_deactivated.isEmpty()) {
            const QPointer<QWidget> before = m_deactivated.takeLast();
            if (before && before->isVisible())
                QApplication::setActiveWindow(before);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<QPointer<QWidget>> m_deactivated;
    void closeOpen()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // A box takes the focus when it opens, as under a window manager;
        // it is answered once it has.
        if (modal && !modal->isActiveWindow()) {
            modal->activateWindow();
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            Shown << box->text();
            QAbstractButton* button = box->button(QMessageBox::Ok);
            if (!button)
                button = box->button(QMessageBox::Yes);
            if (button)
                button->click();
            else
                box->reject();
        } else if (auto* picker = qobject_cast<TFmCodeName*>(modal)) {
            QTreeWidgetItem* node = picker->Tree()->FindNodeById(PickCode);
            if (!node || !picker->Choose(node).isEmpty())
                picker->reject();
            else
                ++Picked;
        } else if (auto* other = qobject_cast<QDialog*>(modal)) {
            // Any other window opened modally is closed, so that a test never
            // waits on it.
            Shown << QStringLiteral("window: ") + other->windowTitle();
            other->reject();
        }
    }
    QTimer m_timer;
};

#pragma once
// Windows open their dialogs modally; a test answers them by acting on the
// dialog once it is shown.

#include <QApplication>
#include <QTimer>

#include <functional>

// Runs work on the next modal window of type W once it is shown.
template <class W> void OnModal(std::function<void(W*)> work)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, work] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            work(w);
        }
    });
    timer->start(10);
}

#include "client/shell/ui/MessageBoxes.h"

#include "client/shell/ErrorLog.h"
#include "client/shell/ExceptionMessages.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {
TMessageBoxHook g_hook = nullptr;
}

void SetMessageBoxHook(TMessageBoxHook hook) { g_hook = hook; }

void ShowInfo(QWidget* owner, const QString& text, const QString& caption)
{
    if (g_hook) {
        g_hook(text, false);
        return;
    }
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, owner);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void ShowInfoQueued(QWidget* owner, const QString& text, const QString& caption)
{
    if (g_hook) {
        g_hook(text, false);
        return;
    }
    QTimer::singleShot(0, QCoreApplication::instance(), [owner = QPointer<QWidget>(owner), text, caption] {
        // On the heap: the owner may go while the box is open, taking it along.
        QPointer<QMessageBox> box =
            new QMessageBox(QMessageBox::Information, caption, text, QMessageBox::Ok, owner.data());
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
        box->exec();
        delete box.data();
    });
}

void ShowFailure(QWidget* owner, const QString& text, const std::exception& cause)
{
    WriteErrorLog(ExceptionErrorText(DescribeException(cause)));
    ShowInfo(owner, text);
}

bool AskConfirm(QWidget* owner, const QString& text, bool yesNo, const QString& caption)
{
    if (g_hook)
        return g_hook(text, true);
    const auto buttons = yesNo ? (QMessageBox::Yes | QMessageBox::No) : (QMessageBox::Ok | QMessageBox::Cancel);
    QMessageBox box(QMessageBox::Question, caption, text, buttons, owner);
    const int answer = box.exec();
    return answer == QMessageBox::Yes || answer == QMessageBox::Ok;
}

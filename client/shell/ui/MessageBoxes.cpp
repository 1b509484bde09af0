/*
 * Puts up the program's message boxes, or hands them to the test hook when one is set: each Show
 * and Ask function checks g_hook first and returns without any box. ExecMessageBox is where every
 * box is built and run.
 */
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

int ExecMessageBox(int icon, const QString& caption, const QString& text, int buttons, QWidget* owner, bool stayOnTop)
{
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Icon(icon), caption, text, QMessageBox::StandardButtons(buttons), owner);
    if (stayOnTop)
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    const int answer = box->exec();
    // The QPointer turns null when the owner's deletion took the box along; deleting it again
    // would free it twice.
    if (!box)
        return QMessageBox::NoButton;
    delete box.data();
    return answer;
}

void ShowInfo(QWidget* owner, const QString& text, const QString& caption)
{
    if (g_hook) {
        g_hook(text, false);
        return;
    }
    ExecMessageBox(QMessageBox::Information, caption, text, QMessageBox::Ok, owner, true);
}

void ShowInfoQueued(QWidget* owner, const QString& text, const QString& caption)
{
    if (g_hook) {
        g_hook(text, false);
        return;
    }
    // The application is the context object, so the call runs even if the owner is gone; the
    // QPointer then yields null and the box has no parent.
    QTimer::singleShot(0, QCoreApplication::instance(), [owner = QPointer<QWidget>(owner), text, caption] {
        ExecMessageBox(QMessageBox::Information, caption, text, QMessageBox::Ok, owner.data(), true);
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
    const int answer = ExecMessageBox(QMessageBox::Question, caption, text, buttons.toInt(), owner);
    // Anything else, such as No, Cancel or NoButton, counts as a refusal.
    return answer == QMessageBox::Yes || answer == QMessageBox::Ok;
}

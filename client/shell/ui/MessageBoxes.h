#pragma once
#include <QString>

#include <exception>

class QWidget;

// Runs a message box modally and returns the button pressed, or
// QMessageBox::NoButton when the box went with its owner while open. The
// box lives on the heap: its owner (the active window, which can be a code
// box's list of matches) may be deleted by the box's own event loop and
// takes the box along.
int ExecMessageBox(int icon, const QString& caption, const QString& text, int buttons, QWidget* owner,
                   bool stayOnTop = false);
// Information box with the OK button, kept above other windows.
void ShowInfo(QWidget* owner, const QString& text, const QString& caption = QStringLiteral("提示"));
// The same box, shown once the event being handled is done. Code running
// inside an editor (a grid's cell editor, a code box) uses it: the box's
// own event loop may close and delete the editor, its model or its list,
// and nothing of theirs is on the stack by then. The owner is the box's
// parent while it lives: pass one that outlives the editor (its host).
// Tests' hook answers at once (it runs no event loop).
void ShowInfoQueued(QWidget* owner, const QString& text, const QString& caption = QStringLiteral("提示"));
// A failure the window explains in its own words: the text is shown in
// "提示" and the cause goes to the error log, so it can be diagnosed.
void ShowFailure(QWidget* owner, const QString& text, const std::exception& cause);
// Question box: Yes/No when yesNo, otherwise OK/Cancel; true for Yes or OK.
bool AskConfirm(QWidget* owner, const QString& text, bool yesNo = true,
                const QString& caption = QStringLiteral("提示"));

// Tests answer the boxes instead of a person: the hook gets the text and
// returns the answer of a question (ignored for information boxes).
using TMessageBoxHook = bool (*)(const QString& text, bool isQuestion);
void SetMessageBoxHook(TMessageBoxHook hook);

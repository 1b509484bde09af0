#pragma once
#include <QString>

class QWidget;

// Information box with the OK button, kept above other windows.
void ShowInfo(QWidget* owner, const QString& text, const QString& caption = QStringLiteral("提示"));
// Question box: Yes/No when yesNo, otherwise OK/Cancel; true for Yes or OK.
bool AskConfirm(QWidget* owner, const QString& text, bool yesNo = true, const QString& caption = QStringLiteral("提示"));

// Tests answer the boxes instead of a person: the hook gets the text and
// returns the answer of a question (ignored for information boxes).
using TMessageBoxHook = bool (*)(const QString& text, bool isQuestion);
void SetMessageBoxHook(TMessageBoxHook hook);

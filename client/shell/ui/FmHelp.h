#pragma once
// "使用说明": the help pages that ship inside the program, shown in a browser
// window with their links followed.

#include "client/shell/ui/FmBasicForm.h"

class QTextBrowser;

// The page names: "index", "first-start", "organizations", "members",
// "applicants", "transfers", "statistics", "reports", "exchange", "backup".
class TFmHelp : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TFmHelp(const QString& page, QWidget* parent = nullptr);
    QTextBrowser* Browser;
};

// Whether the program has the page.
bool HelpPageExists(const QString& page);
// Shows the page modally; "文件不存在或被破坏，请和服务商联系！" when it is missing.
void ShowHelp(QWidget* owner, const QString& page);

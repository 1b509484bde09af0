/*
 * Shows help pages compiled into the program's Qt resources in a modal browser window, after
 * checking that the page exists.
 */
#include "client/shell/ui/FmHelp.h"

#include "client/shell/ui/MessageBoxes.h"

#include <QFile>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// A page name maps to ":/help/<name>.html". The existence check uses this path, and the browser
// uses the same path with a "qrc" scheme in front.
QString pagePath(const QString& page) { return QStringLiteral(":/help/%1.html").arg(page); }
} // namespace

TFmHelp::TFmHelp(const QString& page, QWidget* parent) : TFmBasicForm(parent)
{
    setObjectName(QStringLiteral("TFmHelp"));
    setWindowTitle(QStringLiteral("使用说明"));
    resize(720, 560);
    auto* layout = new QVBoxLayout(this);
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setOpenLinks(true);
    // Links are followed inside the browser, and external ones are not handed to the desktop.
    Browser->setOpenExternalLinks(false);
    Browser->setSource(QUrl(QStringLiteral("qrc") + pagePath(page)));
    layout->addWidget(Browser);
}

bool HelpPageExists(const QString& page) { return QFile::exists(pagePath(page)); }

void ShowHelp(QWidget* owner, const QString& page)
{
    if (!HelpPageExists(page)) {
        ShowInfo(owner, QStringLiteral("文件不存在或被破坏，请和服务商联系！"));
        return;
    }
    // Runs on the stack rather than through ShowModalWindow, so the owner is never hidden.
    TFmHelp window(page, owner);
    window.exec();
}

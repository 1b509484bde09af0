#include "client/shell/MainWindowLauncher.h"

#include "client/shell/DMComPty.h"
#include "common/system/SingleInstanceGuard.h"

#include <QLabel>
#include <QMainWindow>

#include <cstdio>

bool StartSession(TSingleInstanceGuard& guard)
{
    // The login and the launcher window come next; until they exist the
    // session shows that the connection stands.
    auto* window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Varnel"));
    auto* label = new QLabel(QStringLiteral("已连接数据库 %1。登录窗口尚未提供。").arg(DMComPty()->config().database), window);
    label->setMargin(24);
    window->setCentralWidget(label);
    window->resize(480, 160);
    window->show();
    guard.announceMainWindow();
    std::fprintf(stderr, "Varnel: connected to database %s; the login is not available yet.\n",
                 qPrintable(DMComPty()->config().database));
    return true;
}

/*
 * Runs the login dialog, which is destroyed at the end of its own scope, and goes on only when its
 * Tag is 1; the main window then deletes itself on close, or is deleted here when Start refuses.
 */
#include "client/shell/ui/MainWindowLauncher.h"

#include "client/shell/SystemInfo.h"
#include "client/shell/ui/FmLogin.h"
#include "client/shell/ui/FrmFlashJacket.h"
#include "common/system/SingleInstanceGuard.h"

bool StartSession(TSingleInstanceGuard& guard)
{
    int tag = 0;
    {
        TFmLogin login;
        login.exec();
        tag = login.Tag;
    }
    if (tag != 1)
        return false;
    auto* window = new TfrmFlashJacket;
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!window->Start(SystemInfo().VersionType)) {
        delete window;
        return false;
    }
    window->show();
    guard.announceMainWindow();
    return true;
}

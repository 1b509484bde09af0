/*
 * Registers three callbacks with the shell: the session loader used at login, the guard on
 * launcher commands and the password change openers. Nothing runs at install time; each callback
 * acts only when the shell calls it.
 */
#include "client/rights/ui/SessionLoader.h"

#include "client/rights/RightManager.h"
#include "client/rights/ui/FmSingleRightManagerUserForm.h"
#include "client/shell/DMComPty.h"
#include "client/shell/LauncherCommands.h"
#include "client/shell/LoginService.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/FmLogin.h"
#include "client/shell/ui/FrmFlashJacket.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"

void InstallSessionLoader()
{
    SetSessionLoader([](const QSqlDatabase& db, const TUser& user) {
        // The structure is loaded first because the custom structures are loaded against it; they
        // are keyed by the user id as text.
        CurrentStructure = TStructureDBManager(db).LoadStructure();
        CurrentCustomStructure =
            TRightDBManager(db).LoadCustomStructure(QString::number(user.UserId), CurrentStructure.get());
    });
}

void InstallCommandGuard()
{
    TfrmFlashJacket::SetCommandGuard([](int command, QWidget* owner) {
        // Only the administration command is checked; every other command passes.
        if (command != LauncherCommand::Administration
            || MayUseSystemAdministration(ADOConParty(), SystemInfo().CurrentUser))
            return true;
        ShowInfo(owner, QStringLiteral("您没有使用此功能的权限！"));
        return false;
    });
}

void InstallPasswordChange()
{
    TfrmFlashJacket::SetOpener(LauncherCommand::PasswordChange, [](QWidget* owner) {
        TfmSingleRightManagerUserForm form(ADOConParty(), owner);
        form.exec();
    });
    TFmLogin::SetPasswordChanger([](const QSqlDatabase& db, QWidget* owner) {
        TfmSingleRightManagerUserForm form(db, owner);
        // The login's changer reports true only when the form was accepted.
        return form.exec() == QDialog::Accepted;
    });
}

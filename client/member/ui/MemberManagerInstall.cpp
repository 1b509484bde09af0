// Wires the member managers into the main window and into each other: the
// launcher's member command opens the member manager, and its former-members
// function opens the former members' manager.

#include "client/member/MemberFunctions.h"
#include "client/member/ui/FmHisPMManage.h"
#include "client/member/ui/FmPMManage.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/shell/DMComPty.h"
#include "client/shell/LauncherCommands.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/FrmFlashJacket.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/database/SqlExec.h"

void InstallMemberManager()
{
    TfmPMManage::SetFormerMembersOpener(
        [](QWidget* owner, std::unique_ptr<TSQLBuilder> builder, const QString& businessName, const QString& orgCode) {
            TfmHisPMManage former(owner);
            former.OpenHistory(std::move(builder), businessName, orgCode);
        });
    TfrmFlashJacket::SetOpener(LauncherCommand::Members, [](QWidget* owner) {
        const QSqlDatabase db = ADOConParty();
        if (!QueryHasRows(db, QStringLiteral("SELECT 1 FROM D01"))) {
            ShowInfo(owner, MemberMessages::NoOrganizations);
            return;
        }
        auto builder =
            TSQLDBManager(db).LoadListBuilder(SystemInfo().CurrentUser.UserLog, QStringLiteral("PartyMember"));
        builder->SetMainTable(QStringLiteral("A01"));
        TfmPMManage manager(owner);
        manager.OpenList(std::move(builder), QStringLiteral("PartyMember"));
    });
}

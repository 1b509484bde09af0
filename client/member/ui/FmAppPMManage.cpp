/*
 * The applicant manager: a TfmPMManage configured by a static descriptor of its name, caption,
 * function ids and button captions. AddBaseCondition limits its list to categories 1, 2 and 3.
 * Dispatch routes a function id: first the rule-based refusal, then the statistics functions, then
 * the switch, and anything left ends in a not-available message. InstallApplicantManager registers
 * the launcher opener, which refuses when D01 is empty and otherwise loads the user's saved list
 * builder and opens the manager on A01.
 */
#include "client/member/ui/FmAppPMManage.h"

#include "client/member/MemberFunctionRules.h"
#include "client/member/MemberFunctions.h"
#include "client/member/MemberListConditions.h"
#include "client/member/ui/BatchWindows.h"
#include "client/member/ui/FmInnerCheckOut.h"
#include "client/member/ui/PersonSearchWindows.h"
#include "client/member_transfer/ui/FrmComeOut.h"
#include "client/member_transfer/ui/FrmReceivePartyMember.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/query/SubtreeRestriction.h"
#include "client/report/roster/ui/FmPersonDocument.h"
#include "client/report/roster/ui/FmRoster.h"
#include "client/rights/FunctionMenu.h"
#include "client/shell/DMComPty.h"
#include "client/shell/LauncherCommands.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/FmAbout.h"
#include "client/shell/ui/FrmFlashJacket.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/stat/ui/StatWindows.h"
#include "common/database/SqlExec.h"

#include <QAction>

namespace {

const TPersonManagerKind& applicantManagerKind()
{
    // Built on the first call and shared by every manager window.
    static const TPersonManagerKind kind{
        QStringLiteral("TfmAppPMManage"),
        QStringLiteral("申请入党人信息管理"),
        ApplicantFunction::ModuleRoot,
        ApplicantFunction::NewApplicant,
        ApplicantFunction::ModifyApplicant,
        ApplicantFunction::DeleteApplicant,
        ApplicantFunction::ListSettings,
        QStringLiteral("新增申请人"),
        QStringLiteral("修改申请人"),
        QStringLiteral("删除申请人"),
        {QStringLiteral("A0160"), QStringLiteral("A0101")},
        {},
        false,
    };
    return kind;
}

} // namespace

TfmAppPMManage::TfmAppPMManage(QWidget* parent) : TfmPMManage(applicantManagerKind(), parent)
{
    // Relabels the inherited registration-card button and ties it to the applicant modify
    // function.
    btnPMRegCard->setText(QStringLiteral("修改人员"));
    SetModifyFunction(ApplicantFunction::ModifyApplicant);
}

void TfmAppPMManage::AddBaseCondition() { AddApplicantBaseCondition(*SQLBuilder()); }

void TfmAppPMManage::Dispatch(int id)
{
    // Falls back to the numeric id when there is no action. The caption is used only by the final
    // not-available message.
    const QAction* action = FunctionAction(id);
    const QString caption = action ? action->text() : QString::number(id);
    // Runs before everything else, so a refused id never reaches the statistics functions or the
    // switch.
    if (const QString refusal = ApplicantFunctionRefusal(id, FunctionState()); !refusal.isEmpty()) {
        ShowInfo(this, refusal);
        return;
    }
    // Statistics, random and dynamic statistics and the stored tables.
    if (RunStatFunction(ADOConParty(), id, BusinessName(), this))
        return;
    switch (id) {
    case ApplicantFunction::NewApplicant: NewPerson(); return;
    case ApplicantFunction::ModifyApplicant: ModifyPerson(); return;
    case ApplicantFunction::DeleteApplicant: DeletePerson(); return;
    case ApplicantFunction::ListSettings: ChooseListColumns(); return;
    case ApplicantFunction::TransferOut:
        // The list is refreshed only when the transfer window reports a change, as with the
        // receiving and inner-transfer windows below.
        if (TfrmComeOut::OpenFromFunction(ADOConParty(), id, true, this))
            RefreshList();
        return;
    case ApplicantFunction::TransferIn:
        if (TfrmReceivePartyMember::OpenFromFunction(ADOConParty(), id, true, this))
            RefreshList();
        return;
    case ApplicantFunction::Exit: close(); return;
    case ApplicantFunction::Help: ShowHelpPage(QStringLiteral("2.4")); return;
    case ApplicantFunction::About: ShowAboutWindow(this, ADOConParty()); return;
    case ApplicantFunction::Support: ShowSupportWindow(this, ADOConParty()); return;
    case ApplicantFunction::InnerTransfer:
        if (TFmInnerCheckOut::OpenInnerTransfer(ADOConParty(), TTransferredPersons::Applicants, this))
            RefreshList();
        return;
    case ApplicantFunction::BatchAdd:
        // Kind 2 is applicants. Without a list builder nothing opens.
        if (ListBuilder() && RunBatchAdd(this, id, 2, *ListBuilder()))
            RefreshList();
        return;
    case ApplicantFunction::BatchModify:
        // RunBatchModify reports nothing back, so the list is always refreshed after it.
        if (ListBuilder()) {
            RunBatchModify(this, id, BusinessName(), QStringLiteral("A01"), SelectedCode(), *ListBuilder());
            RefreshList();
        }
        return;
    case ApplicantFunction::GeneralSearch:
        // General search and checking work on SQLBuilder(), while rosters and batch windows work
        // on ListBuilder().
        if (SQLBuilder()) {
            OpenPersonGeneralSearch(this, BusinessName(), false, *SQLBuilder());
            RefreshList();
        }
        return;
    case ApplicantFunction::CheckRun:
        // The confirmation is asked before the builder is checked, so a declined question ends the
        // function with no work done.
        if (!AskConfirm(this, QStringLiteral("是否要对“%1”信息进行校核？").arg(SelectedName())))
            return;
        if (SQLBuilder()) {
            RunPersonCheck(this, BusinessName(), *SQLBuilder(), SelectedCode(), SelectedName());
            RefreshList();
        }
        return;
    case ApplicantFunction::ApplicantRoster:
        if (ListBuilder())
            RunRoster(this, ADOConParty(), QStringLiteral("ApplyPartyMember"), *ListBuilder());
        return;
    case ApplicantFunction::ActivistRoster:
    case ApplicantFunction::DevelopmentObjectRoster:
        if (ListBuilder()) {
            // The listed applicants of that category only: activists (2) or
            // development objects (3).
            const bool activists = id == ApplicantFunction::ActivistRoster;
            // Restricts a clone, so the manager's own list stays as it is. Activists are category
            // 2 and development objects category 3, each with its own roster name.
            std::unique_ptr<TSQLBuilder> builder = ListBuilder()->Clone();
            RestrictToItemValue(*builder, QStringLiteral("A01"), QStringLiteral("A0159"),
                                activists ? QStringLiteral("2") : QStringLiteral("3"));
            RunRoster(this, ADOConParty(),
                      activists ? QStringLiteral("ActiveMember") : QStringLiteral("ArrangedMember"), *builder);
        }
        return;
    // Unhandled ids fall out of the switch to the not-available message below.
    default: break;
    }
    // The windows of these functions belong to other parts of the system.
    ShowInfo(this, FunctionNotAvailable(caption));
}

void InstallApplicantManager()
{
    TfrmFlashJacket::SetOpener(LauncherCommand::Applicants, [](QWidget* owner) {
        const QSqlDatabase db = ADOConParty();
        // Without any organization in D01 the manager does not open.
        if (!QueryHasRows(db, QStringLiteral("SELECT 1 FROM D01"))) {
            ShowInfo(owner, MemberMessages::NoOrganizations);
            return;
        }
        // The saved list builder of the current user for "ApplyPartyMember", with its main table
        // then forced to A01.
        auto builder =
            TSQLDBManager(db).LoadListBuilder(SystemInfo().CurrentUser.UserLog, QStringLiteral("ApplyPartyMember"));
        builder->SetMainTable(QStringLiteral("A01"));
        TfmAppPMManage manager(owner);
        manager.OpenList(std::move(builder), QStringLiteral("ApplyPartyMember"));
    });
}

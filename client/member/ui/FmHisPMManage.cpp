/*
 * Specializes the member manager for former members. It uses a fixed manager kind without new or
 * list-settings functions, its own base condition, an extra top button for inner transfers, and a
 * dispatcher limited to the former-member functions. PrepareHistory strips the caller builder's
 * person-category conditions before the shared PrepareList adds this manager's base condition,
 * then moves the tree to the caller's organization. Dispatch first rejects numbers outside the
 * module, then asks the former-member rules about the current state, and only then runs the
 * function.
 */
#include "client/member/ui/FmHisPMManage.h"

#include "client/member/MemberFunctionRules.h"
#include "client/member/MemberFunctions.h"
#include "client/member/MemberListConditions.h"
#include "client/member/ui/FmInnerCheckOut.h"
#include "client/member/ui/PersonSearchWindows.h"
#include "client/query/SQLBuilder.h"
#include "client/report/roster/ui/FmPersonDocument.h"
#include "client/report/roster/ui/FmRoster.h"
#include "client/rights/FunctionMenu.h"
#include "client/shell/DMComPty.h"
#include "client/shell/ui/FmAbout.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/config/ProgramDir.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QPushButton>
#include <QUrl>

namespace {

// The zeros for the new and list-settings functions mean the base class creates no buttons for
// them. The empty row list gives the pop-up only its save-as and locate entries, and the final
// false turns transfer notices off. The list is sorted by organization, SORTID, then name.
const TPersonManagerKind& formerMemberManagerKind()
{
    static const TPersonManagerKind kind{
        QStringLiteral("TfmHisPMManage"),
        QStringLiteral("历史党员信息管理"),
        FormerMemberFunction::ModuleRoot,
        0,
        FormerMemberFunction::ModifyMember,
        FormerMemberFunction::DeleteMember,
        0,
        QString(),
        QStringLiteral("修改党员"),
        QStringLiteral("删除党员"),
        {QStringLiteral("A0160"), QStringLiteral("SORTID"), QStringLiteral("A0101")},
        {},
        false,
    };
    return kind;
}

// The functions of the former-member module; any other number its menu
// might offer is not part of this edition.
bool isFormerMemberFunction(int id)
{
    switch (id) {
    case FormerMemberFunction::Roster:
    case FormerMemberFunction::DeleteMember:
    case FormerMemberFunction::GeneralSearch:
    case FormerMemberFunction::Exit:
    case FormerMemberFunction::Help:
    case FormerMemberFunction::StructureDocument:
    case FormerMemberFunction::ModifyMember:
    case FormerMemberFunction::IntroductionLetter:
    case FormerMemberFunction::About:
    case FormerMemberFunction::Support: return true;
    default: return false;
    }
}

} // namespace

TfmHisPMManage::TfmHisPMManage(QWidget* parent) : TfmPMManage(formerMemberManagerKind(), parent)
{
    SetModifyFunction(FormerMemberFunction::ModifyMember);
    QPushButton* transfer = AddTopButton("btnInnerTransfer", QStringLiteral("内部转移"));
    connect(transfer, &QPushButton::clicked, this, &TfmHisPMManage::InnerTransfer);
}

void TfmHisPMManage::AddBaseCondition() { AddFormerMemberBaseCondition(*SQLBuilder()); }

bool TfmHisPMManage::PrepareHistory(std::unique_ptr<TSQLBuilder> builder, const QString& businessName,
                                    const QString& orgCode)
{
    // This must happen before PrepareList, which adds this manager's former-member base condition
    // to the same builder.
    RemovePersonCategoryConditions(*builder);
    if (!PrepareList(std::move(builder), businessName))
        return false;
    // SelectOrganization does nothing for a code that is not in the tree, so PrepareList's first
    // node then stays selected.
    SelectOrganization(orgCode);
    return true;
}

void TfmHisPMManage::OpenHistory(std::unique_ptr<TSQLBuilder> builder, const QString& businessName,
                                 const QString& orgCode)
{
    if (PrepareHistory(std::move(builder), businessName, orgCode))
        exec();
}

void TfmHisPMManage::InnerTransfer()
{
    // The list is refreshed only when the transfer window reports that persons were moved.
    if (TFmInnerCheckOut::OpenInnerTransfer(ADOConParty(), TTransferredPersons::FormerMembers, this))
        RefreshList();
}

void TfmHisPMManage::Dispatch(int id)
{
    const QAction* action = FunctionAction(id);
    // The caption falls back to the number when the menu has no action for it, so the
    // not-available message still names something.
    const QString caption = action ? action->text() : QString::number(id);
    // Module membership is checked before the rules, so a number from outside the module always
    // gets the edition message.
    if (!isFormerMemberFunction(id)) {
        ShowInfo(this, MemberMessages::NotInThisEdition);
        return;
    }
    // A non-empty refusal from the rules stops the function before anything runs.
    if (const QString refusal = FormerMemberFunctionRefusal(id, FunctionState()); !refusal.isEmpty()) {
        ShowInfo(this, refusal);
        return;
    }
    switch (id) {
    case FormerMemberFunction::ModifyMember: ModifyPerson(); return;
    case FormerMemberFunction::DeleteMember: DeletePerson(); return;
    case FormerMemberFunction::Exit: close(); return;
    case FormerMemberFunction::Help: ShowHelpPage(QStringLiteral("2.3")); return;
    case FormerMemberFunction::About: ShowAboutWindow(this, ADOConParty()); return;
    case FormerMemberFunction::Support: ShowSupportWindow(this, ADOConParty()); return;
    case FormerMemberFunction::GeneralSearch:
        // Without a base builder (the list was never prepared), the search is skipped.
        if (SQLBuilder()) {
            OpenPersonGeneralSearch(this, QStringLiteral("PartyMember"), true, *SQLBuilder());
            RefreshList();
        }
        return;
    case FormerMemberFunction::StructureDocument: {
        // The document beside the program opens in the desktop's viewer.
        const QString document = ProgramDir() + QStringLiteral("信息结构体系(党员管理信息群).chm");
        // Existence is checked first, so a missing file and a viewer that fails to open both
        // produce the same message.
        if (!QFile::exists(document) || !QDesktopServices::openUrl(QUrl::fromLocalFile(document)))
            ShowInfo(this, QStringLiteral("文件不存在或被破坏，请和服务商联系！"));
        return;
    }
    case FormerMemberFunction::IntroductionLetter:
        if (!AskConfirm(this, QStringLiteral("是否要对'%1'开具组织关系介绍信？").arg(CurrentName())))
            return;
        RunPersonDocument(this, ADOConParty(), QStringLiteral("JieShaoXin"), {CurrentKey()});
        return;
    // Former members are printed under category 6, the category the header gives them.
    case FormerMemberFunction::Roster: printRosterOfChosen({QStringLiteral("6")}); return;
    default: break;
    }
    // The windows of these functions belong to other parts of the system.
    ShowInfo(this, FunctionNotAvailable(caption));
}

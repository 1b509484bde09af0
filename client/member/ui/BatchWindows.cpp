/*
 * Opens the batch-add, batch-modify and member-ordering windows for a list builder, each only
 * after permitted confirms the current user's right to the function. A refused function shows a
 * message and opens nothing.
 */
#include "client/member/ui/BatchWindows.h"

#include "client/admin/ui/FmManageID.h"
#include "client/member/ui/FmBatAdd.h"
#include "client/records/ui/FmBatModify.h"
#include "client/rights/ui/FunctionMenuBar.h"
#include "client/shell/DMComPty.h"
#include "client/shell/ui/MessageBoxes.h"

namespace {

// Shows the refusal itself, so callers just return.
bool permitted(QWidget* owner, int functionId)
{
    if (CurrentUserHasFunction(ADOConParty(), functionId))
        return true;
    ShowInfo(owner, QStringLiteral("您没有使用此功能的权限！"));
    return false;
}

} // namespace

bool RunBatchAdd(QWidget* owner, int functionId, int kind, const TSQLBuilder& listBuilder)
{
    if (!permitted(owner, functionId))
        return false;
    TFmBatAdd window(owner);
    // Only an accepted dialog counts as rows added.
    return window.OpenBatchAdd(kind, listBuilder) == QDialog::Accepted;
}

void RunBatchModify(QWidget* owner, int functionId, const QString& business, const QString& set, const QString& orgCode,
                    const TSQLBuilder& listBuilder)
{
    if (!permitted(owner, functionId))
        return;
    TFmBatModify window(owner);
    // The builder and organization are set before OpenBatchModify, which opens the window for the
    // business and set.
    window.SetBatchBuilder(listBuilder);
    window.SetOrgCode(orgCode);
    window.OpenBatchModify(business, set);
}

void RunMemberOrdering(QWidget* owner, int functionId, const QString& orgCode, const TSQLBuilder& listBuilder)
{
    if (!permitted(owner, functionId))
        return;
    TFmManageID window(owner);
    window.setWindowTitle(QStringLiteral("党员排序"));
    window.SetSQLBuilder(listBuilder);
    // Opens the ordering of business "PartyMember" with the argument "1" for the organization.
    window.OpenManageID(QStringLiteral("PartyMember"), QStringLiteral("1"), orgCode);
}

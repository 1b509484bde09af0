/*
 * Builds the organization versions of the general search and of check-rule results, all on the
 * party database under the business name kBusiness. MakeOrgGeneralSearch gives a TFmGeneralSearch
 * two hooks: one lets the user pick an organization and returns its code, the other opens a
 * TfmOrgSearchResult for the built query. RunOrgCheck hands each check finding to
 * OpenOrgCheckResult. That function shows the rule's error text, limits the sheet to the rule's
 * sets and returns how many rows are left in the list.
 */
#include "client/org/ui/OrgSearchWindows.h"

#include "client/check/CheckRun.h"
#include "client/check/ui/FmInfoCheckError.h"
#include "client/query/SQLBuilder.h"
#include "client/query/ui/FmGeneralSearch.h"
#include "client/rights/ui/FrmChoosePartyOrg.h"
#include "client/shell/DMComPty.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/errors/VarnelError.h"

#include <QCheckBox>
#include <QLabel>
#include <QStatusBar>

namespace {

const QString kBusiness = QStringLiteral("PartyOrg");

} // namespace

TfmOrgCheckErrorResult::TfmOrgCheckErrorResult(QWidget* parent) : TfmOrgSearchResult(parent)
{
    setObjectName(QStringLiteral("TfmOrgCheckErrorResult"));
    setWindowTitle(QStringLiteral("党组织校核结果"));
    // The error label goes into the inherited status bar with stretch 1, so it takes the space the
    // other status widgets leave.
    lblError = new QLabel(StatusBar);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setStyleSheet(QStringLiteral("color: red"));
    StatusBar->addWidget(lblError, 1);
}

void TfmOrgCheckErrorResult::SetErrorText(const QString& text)
{
    lblError->setText(QStringLiteral("错误提示：") + text);
}

void TfmOrgCheckErrorResult::showEvent(QShowEvent* event)
{
    TfmOrgSearchResult::showEvent(event);
    // The base class's show runs first. m_ruleSets must already be set at this point, and
    // OpenOrgCheckResult sets it before it opens the list.
    ShowOnlyRuleSets(Sheet(), m_ruleSets);
}

std::unique_ptr<TFmGeneralSearch> MakeOrgGeneralSearch(QWidget* owner, QSqlDatabase db, const TSQLBuilder& source)
{
    TGeneralSearchHooks hooks;
    hooks.ChooseOrg = [db](QWidget* parent) {
        TfrmChoosePartyOrg chooser(db, parent);
        chooser.setWindowTitle(QStringLiteral("组合查询--选择党组织"));
        // Cancelling the chooser, or choosing nothing, gives an empty code.
        if (!chooser.ChooseOrg(false, false) || !chooser.ChosenOrg)
            return QString();
        return chooser.ChosenOrg->Id;
    };
    hooks.ShowResult = [](QWidget* parent, std::unique_ptr<TSQLBuilder> run) {
        // The result window is a local that ends with this call. Query errors are reported to the
        // parent and not passed on.
        TfmOrgSearchResult result(parent);
        try {
            result.OpenList(std::move(run), kBusiness);
        } catch (const EVarnelError& e) {
            ShowFailure(parent, QStringLiteral("查询失败!"), e);
        }
    };
    auto window = std::make_unique<TFmGeneralSearch>(std::move(db), std::move(hooks), owner);
    // The search window gets its own clone of the source builder.
    window->SetSourceBuilder(source.Clone());
    window->cBoxFlowIn->hide();
    return window;
}

void OpenOrgGeneralSearch(QWidget* owner, const TSQLBuilder& source)
{
    auto window = MakeOrgGeneralSearch(owner, ADOConParty(), source);
    try {
        window->ExecuteSearch(kBusiness);
    } catch (const EVarnelError& e) {
        ShowFailure(owner, QStringLiteral("组合查询失败!"), e);
    }
}

int OpenOrgCheckResult(QWidget* owner, const TCheckFinding& finding)
{
    TfmOrgCheckErrorResult result(owner);
    result.SetErrorText(finding.Rule.ErrorText);
    result.SetRuleSets(finding.Rule.TableInfo);
    result.OpenList(finding.Builder->Clone(), kBusiness);
    // 0 when the list read no rows at all, otherwise its current row count.
    return result.RemainingCount();
}

void RunOrgCheck(QWidget* owner, const TSQLBuilder& listBuilder, const QString& orgCode, const QString& orgName)
{
    // Each finding of the run opens its own result list through OpenOrgCheckResult.
    RunCheckWindow(owner, ADOConParty(), kBusiness, listBuilder, orgCode, orgName,
                   [](QWidget* parent, const TCheckFinding& finding) { return OpenOrgCheckResult(parent, finding); });
}

/*
 * Provides the person search windows. The two check-result windows add a red error line to the
 * status bar and, each time they are shown, limit the sheet to the rule's sets.
 * MakePersonGeneralSearch builds a general search whose hooks choose an organization and open the
 * matching result window. RunPersonCheck runs a check and opens a result window for each finding
 * it is given, returning how many rows are left.
 */
#include "client/member/ui/PersonSearchWindows.h"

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

// The label takes stretch 1, so it fills the free width of the status bar.
QLabel* addErrorLine(QStatusBar* status)
{
    auto* label = new QLabel(status);
    label->setObjectName(QStringLiteral("lblError"));
    label->setStyleSheet(QStringLiteral("color: red"));
    status->addWidget(label, 1);
    return label;
}

} // namespace

void TfmPMCheckErrorResult::showEvent(QShowEvent* event)
{
    TfmPMSearchResult::showEvent(event);
    // Runs after the base show, so the rule's sets limit the sheet whatever the base shows.
    // SetRuleSets must therefore be called before the window is shown.
    ShowOnlyRuleSets(Sheet(), m_ruleSets);
}

void TfmAppPMCheckErrorResult::showEvent(QShowEvent* event)
{
    TfmAppPMSearchResult::showEvent(event);
    ShowOnlyRuleSets(Sheet(), m_ruleSets);
}

TfmPMCheckErrorResult::TfmPMCheckErrorResult(QWidget* parent) : TfmPMSearchResult(parent)
{
    setObjectName(QStringLiteral("TfmPMCheckErrorResult"));
    setWindowTitle(QStringLiteral("党员校核结果"));
    lblError = addErrorLine(StatusBar);
}

void TfmPMCheckErrorResult::SetErrorText(const QString& text)
{
    lblError->setText(QStringLiteral("错误提示：") + text);
}

TfmAppPMCheckErrorResult::TfmAppPMCheckErrorResult(QWidget* parent) : TfmAppPMSearchResult(parent)
{
    setObjectName(QStringLiteral("TfmAppPMCheckErrorResult"));
    setWindowTitle(QStringLiteral("申请入党人校核结果"));
    lblError = addErrorLine(StatusBar);
}

void TfmAppPMCheckErrorResult::SetErrorText(const QString& text)
{
    lblError->setText(QStringLiteral("错误提示：") + text);
}

std::unique_ptr<TFmGeneralSearch> MakePersonGeneralSearch(QWidget* owner, QSqlDatabase db, const QString& kind,
                                                          bool history, const TSQLBuilder& source)
{
    TGeneralSearchHooks hooks;
    // Gives an empty code when the chooser is cancelled or ends with no organization.
    hooks.ChooseOrg = [db](QWidget* parent) {
        TfrmChoosePartyOrg chooser(db, parent);
        chooser.setWindowTitle(QStringLiteral("组合查询--选择党组织"));
        if (!chooser.ChooseOrg(false, false) || !chooser.ChosenOrg)
            return QString();
        return chooser.ChosenOrg->Id;
    };
    hooks.ShowResult = [kind, history](QWidget* parent, std::unique_ptr<TSQLBuilder> run) {
        std::unique_ptr<TfmPMSearchResult> result;
        // The applicant kind always opens the applicant result, whatever history says; otherwise
        // history picks the former-members result.
        if (kind == QLatin1String("ApplyPartyMember"))
            result = std::make_unique<TfmAppPMSearchResult>(parent);
        else if (history)
            result = std::make_unique<TfmHisPMSearchResult>(parent);
        else
            result = std::make_unique<TfmPMSearchResult>(parent);
        // A failed query is reported in the parent and goes no further than this hook.
        try {
            result->OpenList(std::move(run), kind);
        } catch (const EVarnelError& e) {
            ShowFailure(parent, QStringLiteral("查询失败!"), e);
        }
    };
    auto window = std::make_unique<TFmGeneralSearch>(std::move(db), std::move(hooks), owner);
    window->SetHistoryMode(history);
    // The search gets its own clone, so it does not depend on source outliving the call.
    window->SetSourceBuilder(source.Clone());
    // Members flowing in are offered to the member search alone.
    window->cBoxFlowIn->setVisible(kind == QLatin1String("PartyMember") && !history);
    return window;
}

void OpenPersonGeneralSearch(QWidget* owner, const QString& kind, bool history, const TSQLBuilder& source)
{
    auto window = MakePersonGeneralSearch(owner, ADOConParty(), kind, history, source);
    try {
        // Search errors end in a message rather than leaving this function.
        window->ExecuteSearch(kind);
    } catch (const EVarnelError& e) {
        ShowFailure(owner, QStringLiteral("组合查询失败!"), e);
    }
}

// Each branch sets the error text and the rule's sets before opening the list, then returns the
// rows that remain for the check run.
int OpenPersonCheckResult(QWidget* owner, const TCheckFinding& finding, const QString& business)
{
    if (business == QLatin1String("ApplyPartyMember")) {
        TfmAppPMCheckErrorResult result(owner);
        result.SetErrorText(finding.Rule.ErrorText);
        result.SetRuleSets(finding.Rule.TableInfo);
        result.OpenList(finding.Builder->Clone(), business);
        return result.RemainingCount();
    }
    TfmPMCheckErrorResult result(owner);
    result.SetErrorText(finding.Rule.ErrorText);
    result.SetRuleSets(finding.Rule.TableInfo);
    result.OpenList(finding.Builder->Clone(), business);
    return result.RemainingCount();
}

void RunPersonCheck(QWidget* owner, const QString& business, const TSQLBuilder& listBuilder, const QString& orgCode,
                    const QString& orgName)
{
    // The callback is run with each finding and reports the count that OpenPersonCheckResult
    // returns for it.
    RunCheckWindow(owner, ADOConParty(), business, listBuilder, orgCode, orgName,
                   [business](QWidget* parent, const TCheckFinding& finding) {
                       return OpenPersonCheckResult(parent, finding, business);
                   });
}

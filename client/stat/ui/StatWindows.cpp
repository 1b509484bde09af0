/*
 * Maps statistics menu function numbers to their windows and supplies the shared steps: choosing
 * an organization scope and counting a stored table into a result window. RunStatFunction sends
 * fixed numbers to the random, combined and dynamic runners. Any other number that
 * StoredTableOfFunction maps to a table goes to runStored. Random and stored runs build their
 * filters here, while combined runs give the kind filter to the list window, which asks for a
 * scope on each count. Every window is opened with exec, so each call returns only after the user
 * closes it.
 */
#include "client/stat/ui/StatWindows.h"

#include "client/rights/ui/FrmChoosePartyOrg.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/stat/DynamicStat.h"
#include "client/stat/StatTable.h"
#include "client/stat/StoredStats.h"
#include "client/stat/ui/FrmStatDynamic.h"
#include "client/stat/ui/FrmStatReportConditionRandom.h"
#include "client/stat/ui/FrmStatReportList.h"
#include "client/stat/ui/FrmStatReportShow.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "common/errors/VarnelError.h"

#include <QDate>

namespace {

// The chosen organizations, each with its subtree, as one bracketed group
// joined by OR.
TConditionList orgFilter(const TStatScope& scope)
{
    TConditionList out;
    // The structure must exist and hold D01.D0107, otherwise EVarnelError is thrown before any
    // condition is built.
    TDBField* item =
        CurrentStructure ? CurrentStructure->FindField(QStringLiteral("D01"), QStringLiteral("D0107")) : nullptr;
    if (!item)
        throw EVarnelError(QStringLiteral("信息项“D01.D0107”不存在！"));
    // For orgs A and B this builds "((=A OR starts 'A.') OR (=B OR starts 'B.'))". Only the last
    // condition carries clAnd; the others carry clOr. An empty scope gives an empty list.
    for (size_t i = 0; i < scope.Orgs.size(); ++i) {
        const QString code = scope.Orgs[i].Code.trimmed();
        const bool last = i + 1 == scope.Orgs.size();
        out.push_back(
            MakeItemCondition(item, coEqual, code, clOr, i == 0 ? QStringLiteral("((") : QStringLiteral("(")));
        out.push_back(MakeItemCondition(item, coLeftContain, code + QLatin1Char('.'), last ? clAnd : clOr, {},
                                        last ? QStringLiteral("))") : QStringLiteral(")")));
    }
    return out;
}

void runRandom(QSqlDatabase db, const QString& kind, QWidget* owner)
{
    // Random statistics always choose several organizations.
    const auto scope = ChooseStatScope(db, false, QStringLiteral("随机统计--选择党组织"), owner);
    if (!scope)
        return;
    TConditionList filter = KindFilter(kind, CurrentStructure.get());
    // The organization group is appended after the kind filter.
    for (auto& c : orgFilter(*scope))
        filter.push_back(c);
    TFrmStatReportConditionRandom window(db, kind, filter, owner);
    window.exec();
}

void runCombined(QSqlDatabase db, const QString& kind, bool oneOrg, QWidget* owner)
{
    QString caption;
    if (kind == StatKind::Member)
        caption = oneOrg ? QStringLiteral("党员信息一个单位组合统计") : QStringLiteral("党员信息多个单位组合统计");
    else if (kind == StatKind::Applicant)
        caption = oneOrg ? QStringLiteral("申请入党人一个单位组合统计") : QStringLiteral("申请入党人多个单位组合统计");
    else
        caption = QStringLiteral("党组织信息组合统计");
    // Only the kind filter is passed here, because the list window asks for organizations each
    // time it counts.
    TFrmStatReportList list(db, kind, caption, KindFilter(kind, CurrentStructure.get()), oneOrg, owner);
    list.exec();
}

void runStored(QSqlDatabase db, int tableId, QWidget* owner)
{
    // TableName can throw; RunStatFunction catches EVarnelError around this call.
    const QString name = TStatStore(db).TableName(tableId);
    const auto scope = ChooseStatScope(db, false, name + QStringLiteral("--选择党组织"), owner);
    // The stored filter is built with today's date at the moment of counting.
    if (scope)
        RunStatTable(db, tableId, *scope, StoredTableFilter(tableId, CurrentStructure.get(), QDate::currentDate()),
                     owner);
}

void runDynamic(QSqlDatabase db, QWidget* owner)
{
    TfrmChoosePartyOrg chooser(db, owner);
    chooser.setWindowTitle(QStringLiteral("动态统计--选择党组织"));
    // A cancelled chooser ends the function without counting.
    if (!chooser.ChooseOrg(true, false))
        return;
    TWorkbook sheet;
    try {
        // Every checked organization counts with itself alone: checking one
        // with its subordinates checks them too.
        sheet = FillDynamicStat(db, {}, chooser.ChosenCodes, QDate::currentDate());
    } catch (const EVarnelError& e) {
        // A counting failure stops here, so no empty result window opens.
        ShowFailure(owner, QStringLiteral("数据统计失败，请检查数据库连接是否正确！"), e);
        return;
    }
    TfrmStatDynamic window(sheet, owner);
    window.exec();
}

} // namespace

std::optional<TStatScope> ChooseStatScope(QSqlDatabase db, bool oneOrg, const QString& caption, QWidget* owner)
{
    TfrmChoosePartyOrg chooser(db, owner);
    chooser.setWindowTitle(caption);
    if (!chooser.ChooseOrg(!oneOrg, false))
        return std::nullopt;
    TStatScope scope;
    scope.OneOrg = oneOrg;
    if (oneOrg) {
        // In one-org mode, having no chosen organization is treated like a cancel.
        if (!chooser.ChosenOrg)
            return std::nullopt;
        // A single organization gets depth 0. With several, the depth is read from ExtraText, and
        // toInt gives 0 for text that is not a number.
        scope.Orgs.push_back({chooser.ChosenOrg->Id, chooser.ChosenOrg->Text, 0, true});
    } else {
        for (const TNodeDataItem& item : chooser.ChosenItems)
            scope.Orgs.push_back({item.Id, item.Text, item.ExtraText.toInt(), true});
    }
    return scope;
}

void RunStatTable(QSqlDatabase db, int tableId, const TStatScope& scope, const TConditionList& filter, QWidget* owner)
{
    TWorkbook book;
    QString title;
    try {
        const TStatTable table = TStatStore(db).LoadTable(tableId);
        title = table.Name;
        // Loading and counting share one try, so the title is used only when both succeed.
        book = StatResultWorkbook(TStatCounter(db).Count(table, scope, filter), scope);
    } catch (const EDatabaseError& e) {
        ShowFailure(owner, QStringLiteral("统计失败！"), e);
        return;
    } catch (const EVarnelError& e) {
        ShowInfo(owner, e.message());
        return;
    }
    TFrmStatReportShow show(title, book, owner);
    show.exec();
}

bool RunStatFunction(QSqlDatabase db, int functionId, const QString& kind, QWidget* owner)
{
    // Fixed function numbers are handled first; anything else may still name a stored table.
    switch (functionId) {
    case StatFunction::MemberDynamic: runDynamic(db, owner); return true;
    case StatFunction::MemberRandom:
    case StatFunction::ApplicantRandom:
    case StatFunction::OrgRandom: runRandom(db, kind, owner); return true;
    case StatFunction::MemberOneOrg:
    case StatFunction::ApplicantOneOrg: runCombined(db, kind, true, owner); return true;
    case StatFunction::MemberSeveralOrgs:
    case StatFunction::ApplicantSeveralOrgs:
    case StatFunction::OrgCombined: runCombined(db, kind, false, owner); return true;
    default: break;
    }
    // A result of 0 means the number names no stored table.
    if (const int table = StoredTableOfFunction(functionId)) {
        try {
            runStored(db, table, owner);
        } catch (const EVarnelError& e) {
            ShowInfo(owner, e.message());
        }
        // This returns true even after a failure, because the function number was recognized.
        return true;
    }
    // false tells the caller the number is not a statistics function.
    return false;
}

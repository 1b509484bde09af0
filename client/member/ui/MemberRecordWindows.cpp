/*
 * Opens the windows of one person's own records for a function number: four sub-set windows looked
 * up by set, three small cards and the photo window. Each path first checks the user's right and
 * that the key names a saved person in A01. The applicant variant offers only the sub-set windows
 * except appraisals, on the applicant business, with applicant rights instead of the function's
 * own right.
 */
#include "client/member/ui/MemberRecordWindows.h"

#include "client/member/MemberFunctions.h"
#include "client/member/MemberRowDerivations.h"
#include "client/member/ui/FrmSmallCards.h"
#include "client/member/ui/PhotoBox.h"
#include "client/records/RecordSet.h"
#include "client/records/ui/FmSubSet.h"
#include "client/rights/ui/FunctionMenuBar.h"
#include "client/shell/DMComPty.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/database/SqlExec.h"

#include <QHash>

#include <memory>

namespace {

struct TSubSetFunction {
    QString Title;
    QString Set;
};

// Built once on first use and shared by both runners.
const QHash<int, TSubSetFunction>& subSetFunctions()
{
    static const QHash<int, TSubSetFunction> functions{
        {MemberFunction::Posts, {QStringLiteral("职务信息"), QStringLiteral("A02")}},
        {MemberFunction::Appraisals, {QStringLiteral("民主评议"), QStringLiteral("C06")}},
        {MemberFunction::Rewards, {QStringLiteral("奖惩情况"), QStringLiteral("A14")}},
        {MemberFunction::Titles, {QStringLiteral("技术职务"), QStringLiteral("A06")}},
    };
    return functions;
}

// Returns null for any number that is not one of the three card functions.
std::unique_ptr<TFrmPersonSetCard> smallCard(int id, QWidget* owner)
{
    switch (id) {
    case MemberFunction::FlowingMember: return std::make_unique<TfrmComeInPartyMember>(owner);
    case MemberFunction::DifficultMember: return std::make_unique<TfrmDifficultPartyMember>(owner);
    case MemberFunction::StayAbroad: return std::make_unique<TfrmAbroadCondition>(owner);
    default: return nullptr;
    }
}

// Whether a window of the person's own records may open: the user has the
// right and the key names a saved person; else says why.
bool mayOpen(QWidget* owner, const QSqlDatabase& db, bool hasRight, const QString& key)
{
    if (!hasRight) {
        ShowInfo(owner, QStringLiteral("您没有使用此功能的权限！"));
        return false;
    }
    // A blank key or one with no row in A01 both get the same request to save the person's basic
    // data first.
    if (key.isEmpty() || !QueryHasRows(db, QStringLiteral("SELECT 1 FROM A01 WHERE A0000 = ?"), {key})) {
        ShowInfo(owner, QStringLiteral("请先填写并保存人员基本信息！"));
        return false;
    }
    return true;
}

std::function<QString(TRecordSet&)> derivedDates()
{
    // A person's rows derive their completed dates (A1407 from A1407A)
    // before the rules read them.
    return [](TRecordSet& r) {
        DeriveMemberRowValues(r);
        return QString();
    };
}

} // namespace

// The set of numbers matches exactly the cases RunMemberRecordFunction opens.
bool IsMemberRecordFunction(int id)
{
    return subSetFunctions().contains(id) || id == MemberFunction::FlowingMember
        || id == MemberFunction::DifficultMember || id == MemberFunction::StayAbroad || id == MemberFunction::Photo;
}

void RunMemberRecordFunction(QWidget* owner, int id, const QString& personKey, const QString& personName)
{
    if (!IsMemberRecordFunction(id))
        return;
    const QSqlDatabase db = ADOConParty();
    const QString key = personKey.trimmed();
    // The right is checked against the function's own number.
    if (!mayOpen(owner, db, CurrentUserHasFunction(db, id), key))
        return;
    if (const auto it = subSetFunctions().constFind(id); it != subSetFunctions().constEnd()) {
        ShowSubSet(owner, it->Title, QStringLiteral("PartyMember"), it->Set, key, derivedDates());
        return;
    }
    if (id == MemberFunction::Photo) {
        ShowModalWindow(std::make_unique<TFrmPersonPhoto>(key, personName, owner), owner);
        return;
    }
    // Sub-sets and the photo have returned already, so id is one of the three card functions and
    // the card is not null here.
    std::unique_ptr<TFrmPersonSetCard> card = smallCard(id, owner);
    card->SetCardKey(key);
    try {
        // A load failure, such as an unknown set, is shown with the card's title and no window
        // opens.
        card->LoadCard();
    } catch (const std::exception& e) {
        ShowFailure(owner, QStringLiteral("打开“%1”失败！").arg(card->windowTitle()), e);
        return;
    }
    ShowModalWindow(std::move(card), owner);
}

void RunApplicantRecordFunction(QWidget* owner, int id, const QString& personKey, const QString&)
{
    const auto it = subSetFunctions().constFind(id);
    // Appraisals and any number outside the sub-set table are ignored without a message.
    if (it == subSetFunctions().constEnd() || id == MemberFunction::Appraisals)
        return;
    const QSqlDatabase db = ADOConParty();
    const QString key = personKey.trimmed();
    // Either the modify or the new-applicant right is enough.
    const bool hasRight = CurrentUserHasFunction(db, ApplicantFunction::ModifyApplicant)
        || CurrentUserHasFunction(db, ApplicantFunction::NewApplicant);
    if (mayOpen(owner, db, hasRight, key))
        ShowSubSet(owner, it->Title, QStringLiteral("ApplyPartyMember"), it->Set, key, derivedDates());
}

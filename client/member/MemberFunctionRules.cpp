/*
 * Maps a function number and a snapshot of the manager's state to a refusal message. There is one
 * switch per manager, and an empty result means the function may run. Numbers a switch does not
 * list are never refused. The transfer reminder is built in two steps: pending flags become a bit
 * mask, then the mask becomes a question with one line per set bit.
 */
#include "client/member/MemberFunctionRules.h"

#include "client/member/MemberFunctions.h"
#include "client/member/MemberListConditions.h"
#include "client/member_transfer/DataManager.h"

QString MemberFunctionRefusal(int id, const TMemberFunctionState& s)
{
    switch (id) {
    // Both ways of adding a member need a selected node whose category holds members.
    case MemberFunction::NewMemberFromMenu:
    case MemberFunction::NewMember:
        if (!s.hasNode || !HoldsMembers(s.nodeCategory))
            return MemberMessages::ChooseMemberUnit;
        return {};
    case MemberFunction::DeleteMember:
    case MemberFunction::BatchAdd:
    case MemberFunction::BatchModify:
    // These act on the listed members, so they need no selected node, only a non-empty list.
    case MemberFunction::Ordering: return s.listCount == 0 ? MemberMessages::NoMembers : QString();
    case MemberFunction::Posts:
    case MemberFunction::Appraisals:
    case MemberFunction::Rewards:
    case MemberFunction::Titles:
    case MemberFunction::FlowingMember:
    case MemberFunction::DifficultMember:
    case MemberFunction::StayAbroad:
    case MemberFunction::Photo:
    // These act on the current member and need both a node and a listed row. Either one missing
    // gives NoMembers.
    case MemberFunction::ModifyMember: return !s.hasNode || s.listCount == 0 ? MemberMessages::NoMembers : QString();
    case MemberFunction::CheckRun:
    case MemberFunction::FormerMembers: return s.hasNode ? QString() : MemberMessages::ChooseOrg;
    case MemberFunction::PrintIntroductionLetter:
        if (s.listCount == 0)
            return MemberMessages::NoMembers;
        // The current row's category is consulted only after the list is known to be non-empty.
        return IsInflowMember(s.rowPersonCategory) ? MemberMessages::InflowRefused : QString();
    default: return {};
    }
}

QString ApplicantFunctionRefusal(int id, const TMemberFunctionState& s)
{
    switch (id) {
    case ApplicantFunction::NewApplicant:
        return s.hasNode && HoldsMembers(s.nodeCategory) ? QString() : MemberMessages::ChooseMemberUnit;
    case ApplicantFunction::DeleteApplicant:
    case ApplicantFunction::BatchModify:
    case ApplicantFunction::BatchAdd: return s.listCount == 0 ? MemberMessages::NoApplicants : QString();
    case ApplicantFunction::ModifyApplicant:
        return !s.hasNode || s.listCount == 0 ? MemberMessages::NoApplicants : QString();
    case ApplicantFunction::CheckRun: return s.hasNode ? QString() : MemberMessages::ChooseOrgForCheck;
    default: return {};
    }
}

QString FormerMemberFunctionRefusal(int id, const TMemberFunctionState& s)
{
    switch (id) {
    case FormerMemberFunction::DeleteMember:
    case FormerMemberFunction::IntroductionLetter: return s.listCount == 0 ? MemberMessages::NoMembers : QString();
    case FormerMemberFunction::ModifyMember:
        return !s.hasNode || s.listCount == 0 ? MemberMessages::NoMembers : QString();
    default: return {};
    }
}

// Flags are trimmed. Unknown flags add nothing, and a repeated flag sets its bit once. Example:
// {"0", " 3", "4"} gives 1 | 8 = 9.
int TransferNoticeMask(const QList<QString>& flags)
{
    int mask = 0;
    for (const QString& raw : flags) {
        const QString f = raw.trimmed();
        if (f == QLatin1String("0"))
            mask |= 1;
        else if (f == QLatin1String("1"))
            mask |= 2;
        else if (f == QLatin1String("2"))
            mask |= 4;
        else if (f == QLatin1String("3") || f == QLatin1String("4"))
            mask |= 8;
        else if (f == QLatin1String("6"))
            mask |= 16;
        else if (f == QLatin1String("9"))
            mask |= 32;
    }
    return mask;
}

QString TransferNoticeText(int mask, bool allowShort)
{
    if (mask == 0)
        return {};
    // Only a mask of bit 0 alone gets the short question; mask 3 gets the full list.
    if (mask == 1 && allowShort)
        return QStringLiteral("有党员需要转接组织关系，现在是否办理？");
    static const QString kLines[] = {
        QStringLiteral("有党员需要转出组织关系;"), QStringLiteral("有党员需要转入组织关系;"),
        QStringLiteral("有党员转出被拒绝接收;"),   QStringLiteral("有党员组织关系被成功转出;"),
        QStringLiteral("有党员转出被拒绝接收;"),   QStringLiteral("有党员组织关系被成功转出;"),
    };
    QString text;
    // Only the six low bits are read, in order. Each set bit adds its line and a CRLF, and the
    // question closes the text. Example: mask 5 gives the bit-0 line, the bit-2 line, then the
    // question.
    for (int bit = 0; bit < 6; ++bit)
        if (mask & (1 << bit))
            text += kLines[bit] + QStringLiteral("\r\n");
    return text + QStringLiteral("现在是否办理？");
}

bool OrgCategoryGetsTransferNotices(const QString& orgCategory) { return !IsBranchLevelCategory(orgCategory); }

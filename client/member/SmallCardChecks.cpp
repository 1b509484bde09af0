/*
 * Checks the flowing-member, member-in-difficulty and stay-abroad cards and returns the first
 * refusal, naming the item to focus, or an empty refusal whose ok() is true. Date items go through
 * dateText, which trims the text and checks it with the given clock.
 */
#include "client/member/SmallCardChecks.h"

#include "client/check/DateTexts.h"
#include "client/check/RecordValues.h"

namespace {

TSmallCardRefusal dateText(const IRecordValues& r, const QString& item, const QString& message, const TClock& clock)
{
    if (!IsValidDateText(item, r.Text(item).trimmed(), clock))
        return {item, message};
    return {};
}

} // namespace

TSmallCardRefusal CheckFlowingMemberCard(const IRecordValues& r, const TClock& clock)
{
    return dateText(r, QStringLiteral("C0904"), QStringLiteral("'流出(入)日期'填写不正确!"), clock);
}

TSmallCardRefusal CheckDifficultMemberCard(const IRecordValues& r)
{
    // Both blank passes. When only one item is chosen, the other is reported.
    const bool oldMember = !r.Text(QStringLiteral("C6206")).trimmed().isEmpty();
    const bool relief = !r.Text(QStringLiteral("C6210")).trimmed().isEmpty();
    if (!oldMember && !relief)
        return {};
    if (!oldMember)
        return {QStringLiteral("C6206"), QStringLiteral("'建国前入党没有工作老党员'不能为空!")};
    if (!relief)
        return {QStringLiteral("C6210"), QStringLiteral("'是否享受优抚对象抚恤补助'不能为空!")};
    return {};
}

TSmallCardRefusal CheckStayAbroadCard(const IRecordValues& r, const TClock& clock)
{
    // The return date is checked only after the leaving date passes, so just one refusal comes
    // back.
    if (TSmallCardRefusal f = dateText(r, QStringLiteral("C1237"), QStringLiteral("'出国(境)日期'填写不正确!"), clock);
        !f.ok())
        return f;
    return dateText(r, QStringLiteral("C1255"), QStringLiteral("'回国日期'填写不正确!"), clock);
}

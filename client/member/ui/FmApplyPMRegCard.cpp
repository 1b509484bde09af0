/*
 * Builds the applicant registration card by giving the shared member card a fixed description of
 * the applicant form. Each overridable step (the entry and content checks, the next sort id, the
 * fill before saving and the person windows) is passed on to an applicant-specific free function.
 * The base card decides when each of these hooks runs; this class only supplies what the
 * applicant's sets need. All card instances share the one form description.
 */
#include "client/member/ui/FmApplyPMRegCard.h"

#include "client/member/ApplicantCard.h"
#include "client/member/MemberFunctions.h"
#include "client/member/ui/MemberRecordWindows.h"
#include "client/records/CardRecord.h"
#include "client/records/RecordSet.h"

namespace {

// The form is a function-local static, so it is built on first use and the returned reference
// stays valid for the rest of the program's run.
const TPersonCardForm& applicantCardForm()
{
    // This is a positional aggregate, so each value's meaning follows the order of
    // TPersonCardForm's members; reordering those members would silently mismatch these values.
    // Each field entry names a caption, a set (A01, A08, A98 or C01) and an item. Each button
    // binds to the member function it names.
    static const TPersonCardForm form{
        QStringLiteral("TFmApplyPMRegCard"),
        QStringLiteral("申请入党人信息登记表"),
        QStringLiteral("ApplyPartyMember"),
        QStringLiteral("申请入党人基本信息"),
        ApplicantCard::Sets,
        ApplicantCard::SetNames,
        ApplicantCard::Sql,
        {
            {"姓      名", "A01", "A0101", false},       {"教 育 类别", "A08", "A0837", true},
            {"性      别", "A01", "A0104", true},        {"入 学 日期", "A08", "A0804", false},
            {"民      族", "A01", "A0117", true},        {"学      历", "A08", "A0801", true},
            {"出 生 日期", "A01", "A0107A", false},      {"学      位", "A08", "A0851", true},
            {"籍      贯", "A01", "A0111", true},        {"毕业(授予)日期", "A08", "A0807", false},
            {"居民身份证号", "A01", "A0184", false},     {"申请入党日期", "C01", "C0101", false},
            {"参加工作日期", "A01", "A0134", false},     {"列为入党积极分子日期", "C01", "C0177", false},
            {"关系所在单位", "A01", "A0162", false},     {"培养联系人", "C01", "C0122", false},
            {"工作岗位开始日期", "A98", "A9801", false}, {"最近培训日期", "C01", "C0123", false},
            {"工 作 岗位", "A98", "A9811", true},        {"最近培训结果", "C01", "C0124", true},
            {"一  线 情 况", "A98", "A9831", true},      {"组织培养培训备注", "C01", "C0121", false},
            {"新社会阶层人员", "A98", "A9821", true},    {"列为发展对象日期", "C01", "C0181", false},
            {"其他党团开始日期", "A01", "A0144", false}, {"其他党团", "A01", "A0141", true},
        },
        {"A0162", "A0101", "A0104", "A0117", "A0107A", "A0111", "A0141", "A0801", "A0804", "A0807", "A9801", "A9811",
         "A9821", "A9831", "C0101", "C0177", "C0181"},
        ApplicantCard::CopiedItems,
        {
            {"btnTitles", "技术职务", MemberFunction::Titles},
            {"btnPosts", "职务信息", MemberFunction::Posts},
            {"btnRewards", "奖惩情况", MemberFunction::Rewards},
        },
        QStringLiteral("C01.C0104"),
        false,
    };
    return form;
}

} // namespace

TFmApplyPMRegCard::TFmApplyPMRegCard(QWidget* parent) : TFmPMRegCard(applicantCardForm(), parent) { }

// Both checks take a fresh snapshot of Values(), so each sees whatever the user has entered at the
// moment the base card calls it.
TMemberCardRefusal TFmApplyPMRegCard::CheckEntries() { return CheckApplicantCardEntries(Values()); }

TMemberCardRefusal TFmApplyPMRegCard::CheckContent() { return CheckApplicantCardContent(Values()); }

// The numbering is delegated to the applicant rule, which is given the card's own database and
// organization code.
int TFmApplyPMRegCard::NextSortId(const QSqlDatabase& db, const QString& orgCode)
{
    return NextApplicantSortId(db, orgCode);
}

// Hands the rows from rowOf() to the applicant fill-ins just before the base card saves them.
void TFmApplyPMRegCard::FillBeforeSave() { PrepareApplicantRows(rowOf()); }

// A button's function number is resolved against the applicant record functions, not the member
// ones, for the card's person.
void TFmApplyPMRegCard::OpenPersonWindow(int functionId, const QString& personKey, const QString& personName)
{
    RunApplicantRecordFunction(this, functionId, personKey, personName);
}

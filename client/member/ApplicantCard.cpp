/*
 * Implements the applicant card's checks and the values it fills in. CheckApplicantCardEntries
 * checks the name and kind first, then CheckApplicantCardContent runs the remaining checks in a
 * fixed order and returns the first refusal, so each later check may assume the earlier ones
 * passed. The age check relies on AgeInWholeYears, which parses date texts with the local
 * dateParts helper. C01DependencyRefusal checks an application record's stages against each other.
 * PrepareApplicantRows writes derived and placeholder values into the rows that rowOf hands out.
 */
#include "client/member/ApplicantCard.h"

#include "client/check/DateTexts.h"
#include "client/check/RecordValues.h"
#include "client/member/MemberCard.h"
#include "client/member/MemberRowDerivations.h"
#include "client/records/RecordSet.h"
#include "common/database/SqlExec.h"

// Names each item the card shows, qualified by its set.
const QString ApplicantCard::Sql = QStringLiteral(
    "SELECT A01.A0000, A01.A0101, A01.A0160, A01.A0104, A01.A0107A, A01.A0107, A01.A0117, A01.A0111, A01.A0134, "
    "A01.A0159, A01.A0162, A01.A0184, A01.AKKY, A01.SORTID, A01.A0141, A01.A0144, A08.A0801, A08.A0804, A08.A0837, "
    "A08.A0807, A08.A0851, A98.A9801, A98.A9811, A98.A9821, A98.A9831, C01.C0101, C01.C0104, C01.C0177, C01.C0181, "
    "C01.C0121, C01.C0122, C01.C0123, C01.C0124, C01.C0184, C01.C0187 FROM A01");

const QStringList ApplicantCard::CopiedItems{QStringLiteral("A0160"), QStringLiteral("A0162"), QStringLiteral("A0117"),
                                             QStringLiteral("A0111"), QStringLiteral("A0801"), QStringLiteral("A0807"),
                                             QStringLiteral("A9801"), QStringLiteral("A9811"), QStringLiteral("A9831")};

namespace {

// Trimmed, so an entry holding only whitespace counts as empty in every check below.
QString text(const IRecordValues& card, const char* item) { return card.Text(QLatin1String(item)).trimmed(); }

TMemberCardRefusal refuse(const char* item, const QString& message) { return {QLatin1String(item), message}; }

// Pairs each date item with the label used in its refusal; handed to CheckCardDateTexts as a
// whole.
const QList<QPair<QString, QString>> kDateItems{
    {QStringLiteral("A0107A"), QStringLiteral("出生日期")},
    {QStringLiteral("A0144"), QStringLiteral("其他党团开始日期")},
    {QStringLiteral("A0804"), QStringLiteral("入学日期")},
    {QStringLiteral("A0807"), QStringLiteral("毕业(授予)日期")},
    {QStringLiteral("A0134"), QStringLiteral("参加工作日期")},
    {QStringLiteral("A9801"), QStringLiteral("工作岗位开始日期")},
    {QStringLiteral("C0101"), QStringLiteral("申请入党日期")},
    {QStringLiteral("C0177"), QStringLiteral("列为入党积极分子日期")},
    {QStringLiteral("C0181"), QStringLiteral("列为发展对象日期")},
    {QStringLiteral("C0123"), QStringLiteral("最近培训日期")},
};

// "yyyyMMdd" or "yyyyMM" as (year, month, day); false for anything else.
bool dateParts(const QString& t, int& year, int& month, int& day)
{
    // Example: "20050317" gives 2005, 3, 17 and "200503" gives 2005, 3, 1, while "2005-3-1" has
    // length 8 but fails the digit loop.
    if (t.size() != 8 && t.size() != 6)
        return false;
    for (const QChar c : t)
        if (!c.isDigit())
            return false;
    year = t.left(4).toInt();
    month = t.mid(4, 2).toInt();
    day = t.size() == 8 ? t.mid(6, 2).toInt() : 1;
    return true;
}

} // namespace

TMemberCardRefusal CheckApplicantCardEntries(const IRecordValues& card)
{
    return CheckPersonNameAndKind(card, ApplicantCard::Sets);
}

TMemberCardRefusal CheckApplicantCardContent(const IRecordValues& card, const TClock& clock)
{
    // A0801 is passed as this card's extra required item.
    if (TMemberCardRefusal r = CheckPersonRequiredItems(card, QStringLiteral("A0801")); !r.ok())
        return r;
    // Refused here when empty, so the age check below only skips a NoDate() placeholder.
    if (text(card, "C0101").isEmpty())
        return refuse("C0101", QStringLiteral("“申请入党日期”不能为空！"));
    if (TMemberCardRefusal r = CheckIdentityNumber(card); !r.ok())
        return r;
    if (TMemberCardRefusal r = CheckCardDateTexts(card, kDateItems, clock); !r.ok())
        return r;
    if (TMemberCardRefusal r = CheckWorkBeforePost(card); !r.ok())
        return r;

    const QString applied = text(card, "C0101"), born = text(card, "A0107A");
    // Example: born 20100601 and applied 20250531 gives 15 - 1 = 14, below MinimumAge, so TooYoung
    // is returned with no item to focus.
    if (!applied.isEmpty() && !born.isEmpty() && applied != NoDate() && born != NoDate()) {
        const int age = AgeInWholeYears(born, applied);
        // A negative age covers both a text that is not a date and a birth date after the
        // application date.
        if (age < 0)
            return refuse("A0107A", QStringLiteral("“申请入党日期”或“出生日期”格式不正确！"));
        if (age < ApplicantCard::MinimumAge)
            return {QString(), ApplicantCard::TooYoung};
    }

    if (TMemberCardRefusal r = CheckOtherPartyDate(card); !r.ok())
        return r;
    // The year limits run last, and their result is returned as it is.
    return CheckCardYearLimits(card, clock);
}

int AgeInWholeYears(const QString& birthDate, const QString& onDate)
{
    int by = 0, bm = 0, bd = 0, y = 0, m = 0, d = 0;
    if (!dateParts(birthDate.trimmed(), by, bm, bd) || !dateParts(onDate.trimmed(), y, m, d))
        return -1;
    // One year is taken off when the month and day of the date come before the birth month and
    // day. Example: 19900815 to 20240814 gives 34 - 1 = 33, while 20240815 gives 34. A six-digit
    // text uses day 1, so 199008 to 20240801 gives 34.
    int age = y - by;
    if (m < bm || (m == bm && d < bd))
        --age; // the birthday of that year has not come yet
    return age;
}

QString C01DependencyRefusal(const IRecordValues& c01)
{
    // An item counts as filled when its trimmed text is not empty.
    const auto filled = [&c01](const char* item) { return !text(c01, item).isEmpty(); };
    const auto needs = [](const char* stage, const char* earlier) {
        return QStringLiteral("填写\"%1\"时，必须要填写\"%2\"")
            .arg(QString::fromUtf8(stage), QString::fromUtf8(earlier));
    };
    // The stages run C0101, C0177, C0181, then C0184 and C0187. Each filled stage needs every
    // earlier one, and only the first gap found is reported.
    if (filled("C0177") && !filled("C0101"))
        return needs("列为入党积极分子日期", "申请入党日期");
    if (filled("C0181")) {
        if (!filled("C0101"))
            return needs("列为发展对象日期", "申请入党日期");
        if (!filled("C0177"))
            return needs("列为发展对象日期", "列为入党积极分子日期");
    }
    // The approval is checked on its own too: a record may hold it while
    // the branch meeting's date is missing.
    for (const auto& [item, stage] :
         {std::pair{"C0184", "支部大会通过日期"}, std::pair{"C0187", "上级党组织批准日期"}}) {
        // An empty C0184 or C0187 places no demand on the other stages.
        if (!filled(item))
            continue;
        if (!filled("C0101"))
            return needs(stage, "申请入党日期");
        if (!filled("C0177"))
            return needs(stage, "列为入党积极分子日期");
        if (!filled("C0181"))
            return needs(stage, "列为发展对象日期");
    }
    return {};
}

int NextApplicantSortId(const QSqlDatabase& db, const QString& orgCode)
{
    // Restricts the count to the values "1", "2" and "3" handed to NextPersonSortId.
    return NextPersonSortId(db, orgCode, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
}

void PrepareApplicantRows(const TCardRowOf& rowOf)
{
    // rowOf returns each set's row by reference, so SetValue writes into the card's own rows.
    TRecordSet& a01 = rowOf(QStringLiteral("A01"));
    TRecordSet& a08 = rowOf(QStringLiteral("A08"));
    TRecordSet& c01 = rowOf(QStringLiteral("C01"));
    // An empty C0104 takes the trimmed A0160 from A01, while a filled one is kept.
    if (c01.Text(QStringLiteral("C0104")).trimmed().isEmpty())
        c01.SetValue(QStringLiteral("C0104"), a01.Text(QStringLiteral("A0160")).trimmed());
    // Only A01 and A08 get derived values; A98 and C01 are left as entered.
    for (TRecordSet* r : {&a01, &a08})
        DeriveMemberRowValues(*r);
    // Empty A0804, A0807 and A9801 get NoDate() so that each holds a value, while filled ones stay
    // untouched.
    for (const auto& [set, item] : {qMakePair(QStringLiteral("A08"), QStringLiteral("A0804")),
                                    qMakePair(QStringLiteral("A08"), QStringLiteral("A0807")),
                                    qMakePair(QStringLiteral("A98"), QStringLiteral("A9801"))})
        if (TRecordSet& r = rowOf(set); r.Text(item).trimmed().isEmpty())
            r.SetValue(item, NoDate());
}

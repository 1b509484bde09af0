/*
 * Holds the member card's checks, its pre-save fills and its database lookups as free functions
 * over IRecordValues and TRecordSet. Each check returns the first refusal it finds, with the item
 * to focus, so the order of the calls decides which message the user sees. CheckMemberCardEntries
 * chains the identity, phone, name and kind checks, and CheckMemberCardContent chains the
 * required, date and year checks. PrepareMemberRows copies A0160 into C0301, so it relies on
 * PreparePersonRows having filled A0160 first. LatestRowId and the SORTID helpers only read the
 * database.
 */
#include "client/member/MemberCard.h"

#include "client/check/DateTexts.h"
#include "client/check/RecordValues.h"
#include "client/member/MemberRowDerivations.h"
#include "client/records/RecordSet.h"
#include "client/shell/Utilities.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/PinyinInitials.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

const QString MemberCard::Sql = QStringLiteral(
    "SELECT A01.A0000, A01.A0101, A01.AKKY, A01.A0160, A01.A0159, A01.A0104, A01.A0117, A01.A0107A, A01.A0107, "
    "A01.A0141, A01.A0144, A01.A0111, A01.A0184, A01.A0134, A01.A0162, A01.A0121, A01.A0124, A01.A0181, A01.A0193, "
    "A01.SORTID, A08.A0801, A08.A0804, A08.A0807, A08.A0837, A08.A0851, A98.A9801, A98.A9811, A98.A9821, A98.A9831, "
    "C02.C0201A, C02.C0201, C02.C0211, C02.C0221A, C02.C0221, C02.C0217, C02.C0218, C02.C0227, C02.C0231, C02.C0247, "
    "C02.C0257, C03.C0301, C03.C0307, C03.C0304, C03.C0321, C03.C0317, C03.C0323 FROM A01");

// Items are bare names of five different sets with no set prefix, so whoever copies them must find
// each item's set.
const QStringList MemberCard::CopiedItems{QStringLiteral("A0160"), QStringLiteral("A0162"), QStringLiteral("A0117"),
                                          QStringLiteral("A0111"), QStringLiteral("A0801"), QStringLiteral("A0807"),
                                          QStringLiteral("A9801"), QStringLiteral("A9811"), QStringLiteral("A9831"),
                                          QStringLiteral("C0218"), QStringLiteral("C0211"), QStringLiteral("C0304"),
                                          QStringLiteral("C0307")};

namespace {

// Every check reads trimmed text, so a value of only spaces counts as empty, and outer spaces
// never count toward a length or a format.
QString text(const IRecordValues& card, const char* item) { return card.Text(QLatin1String(item)).trimmed(); }

TMemberCardRefusal refuse(const char* item, const QString& message) { return {QLatin1String(item), message}; }

// Digits always pass, and allowed adds the other characters that may appear. An empty value
// passes, so callers test for emptiness themselves. Example: "(010)-1234" with "()-" passes; "12a"
// fails.
bool onlyOf(const QString& value, const QString& allowed)
{
    for (const QChar c : value)
        if (!c.isDigit() && !allowed.contains(c))
            return false;
    return true;
}

// The date items in the order they are checked, with the name the message
// gives them.
const QList<QPair<QString, QString>> kDateItems{
    {QStringLiteral("A0107A"), QStringLiteral("出生日期")},
    {QStringLiteral("A0144"), QStringLiteral("其他党团开始日期")},
    {QStringLiteral("A0804"), QStringLiteral("入学日期")},
    {QStringLiteral("A0807"), QStringLiteral("毕业(授予)日期")},
    {QStringLiteral("A0134"), QStringLiteral("参加工作日期")},
    {QStringLiteral("A9801"), QStringLiteral("工作岗位开始日期")},
    {QStringLiteral("C0201A"), QStringLiteral("加入Corvane组织日期")},
    {QStringLiteral("C0217"), QStringLiteral("转正日期")},
    {QStringLiteral("C0304"), QStringLiteral("进入党支部日期")},
};

// Characters a person's name never holds; they would also break the file
// names of the person's documents.
const QString kNameRefused = QStringLiteral("'\"\\/:*?<>|");

} // namespace

// Only string fields with a positive size that the card holds are measured. A set missing from the
// structure is skipped, and with no structure loaded nothing is refused. Length counts QChar units
// of the trimmed text, so a column of size 10 refuses an 11-character entry. The first field over
// its size, in set order then field order, is refused.
TMemberCardRefusal CheckCardTextLengths(const IRecordValues& card, const QStringList& sets)
{
    if (!CurrentStructure)
        return {};
    for (const QString& set : sets) {
        const TDBTable* table = CurrentStructure->FindTable(set);
        if (!table)
            continue;
        for (int i = 0; i < table->FieldCount(); ++i) {
            const TDBField* f = table->GetField(i);
            if (f->FieldSize <= 0 || f->FieldType != dbftString || !card.HasItem(f->FieldName))
                continue;
            if (card.Text(f->FieldName).trimmed().size() > f->FieldSize)
                return {f->FieldName, QStringLiteral("“%1”不能超过%2个字符！").arg(f->Caption).arg(f->FieldSize)};
        }
    }
    return {};
}

// Only an entered number is checked: length first, then characters. Example: 17 digits fail on
// length; 18 characters with an x pass both tests, because onlyOf accepts X or x at any position.
TMemberCardRefusal CheckIdentityNumber(const IRecordValues& card)
{
    const QString id = text(card, "A0184");
    if (!id.isEmpty()) {
        if (id.size() != 15 && id.size() != 18)
            return refuse("A0184", QStringLiteral("“身份证号码”只能为15或18位！"));
        if (!onlyOf(id, QStringLiteral("Xx")))
            return refuse("A0184", QStringLiteral("“身份证号码”只能为数字或X！"));
    }
    return {};
}

// A given date that is no longer than the number's date and is a prefix of it raises no question.
// For example, a year alone passes when the number's date begins with that year. Any other text,
// including a full date that differs, returns the question with both dates.
QString BirthDateQuestion(const IRecordValues& card)
{
    const QString fromNumber = BirthDateFromIdNumber(text(card, "A0184"));
    const QString given = text(card, "A0107A");
    if (fromNumber.isEmpty() || given.isEmpty())
        return {};
    // A birth date of a year or a month agrees with the number's day in it.
    if (given.size() <= fromNumber.size() && fromNumber.startsWith(given))
        return {};
    return QStringLiteral("“出生日期”%1与“居民身份证号”中的出生日期%2不一致，是否仍然保存？").arg(given, fromNumber);
}

// Scans the trimmed name. An empty name passes here, because the emptiness check is the caller's.
TMemberCardRefusal CheckPersonNameCharacters(const IRecordValues& card)
{
    for (const QChar c : text(card, "A0101"))
        if (kNameRefused.contains(c))
            return refuse("A0101", QStringLiteral("“姓名”不能含有引号或\\/:*?<>|等字符！"));
    return {};
}

// The identity number is checked before the phone, and both come before the name and kind. On a
// card with several refused entries, the identity message is the one shown.
TMemberCardRefusal CheckMemberCardEntries(const IRecordValues& card)
{
    if (TMemberCardRefusal r = CheckIdentityNumber(card); !r.ok())
        return r;
    const QString phone = text(card, "A0124");
    if (!phone.isEmpty() && !onlyOf(phone, QStringLiteral("()-")))
        return refuse("A0124", QStringLiteral("“联系电话”不为空时,只能为数字或(,),-！"));
    return CheckPersonNameAndKind(card, MemberCard::Sets);
}

// Shared with the applicant card. The name's emptiness comes before its characters, so an empty
// name gets the emptiness message. Text lengths are checked before sex and ethnicity.
TMemberCardRefusal CheckPersonNameAndKind(const IRecordValues& card, const QStringList& sets)
{
    if (text(card, "A0101").isEmpty())
        return refuse("A0101", QStringLiteral("“姓名”不能为空！"));
    if (TMemberCardRefusal r = CheckPersonNameCharacters(card); !r.ok())
        return r;
    if (TMemberCardRefusal r = CheckCardTextLengths(card, sets); !r.ok())
        return r;
    if (text(card, "A0104").isEmpty())
        return refuse("A0104", QStringLiteral("“性别”不能为空！"));
    if (text(card, "A0117").isEmpty())
        return refuse("A0117", QStringLiteral("“民族”不能为空！"));
    return {};
}

// Education "9" is the only value that waives the school start date. The caller names the item
// that takes the focus for that refusal.
TMemberCardRefusal CheckPersonRequiredItems(const IRecordValues& card, const QString& schoolFocus)
{
    if (text(card, "A0107A").isEmpty())
        return refuse("A0107A", QStringLiteral("“出生日期”不能为空！"));
    if (text(card, "A0111").isEmpty())
        return refuse("A0111", QStringLiteral("“籍贯”不能为空！"));
    if (text(card, "A0801").isEmpty())
        return refuse("A0801", QStringLiteral("“学历”不能为空！"));
    if (text(card, "A0801") != QLatin1String("9") && text(card, "A0804").isEmpty())
        return {schoolFocus, QStringLiteral("“入学日期”不能为空！")};
    if (text(card, "A9811").isEmpty())
        return refuse("A9811", QStringLiteral("“工作岗位”不能为空！"));
    return {};
}

// Each item's format is left to IsValidDateText with the clock, and the check stops at the first
// invalid item. Empty texts are passed on as well, so whether empty is valid depends on
// IsValidDateText.
TMemberCardRefusal CheckCardDateTexts(const IRecordValues& card, const QList<QPair<QString, QString>>& items,
                                      const TClock& clock)
{
    for (const auto& [item, name] : items)
        if (!IsValidDateText(item, card.Text(item).trimmed(), clock))
            return {item, QStringLiteral("“%1”格式不正确！").arg(name)};
    return {};
}

// The dates are compared as texts, and a post date equal to NoDate() is skipped. They are ordered
// only as far as their texts order the same way. A work date later than the post date is refused
// and focuses A0134.
TMemberCardRefusal CheckWorkBeforePost(const IRecordValues& card)
{
    const QString work = text(card, "A0134"), post = text(card, "A9801");
    if (!work.isEmpty() && !post.isEmpty() && post != NoDate() && post < work)
        return refuse("A0134", QStringLiteral("“参加工作日期”应早于“工作岗位开始日期”！"));
    return {};
}

// The value "12" in A0141 needs no start date; any other non-empty value does.
TMemberCardRefusal CheckOtherPartyDate(const IRecordValues& card)
{
    const QString other = text(card, "A0141");
    if (!other.isEmpty() && other != QLatin1String("12") && text(card, "A0144").isEmpty())
        return refuse("A0144", QStringLiteral("\"其他党团\"中有其他党团名称必须填写\"开始时间\"！"));
    return {};
}

// Each call returns a message or empty. The work date is tested before the other-party date, and
// each refusal focuses its own item.
TMemberCardRefusal CheckCardYearLimits(const IRecordValues& card, const TClock& clock)
{
    if (QString m = CheckNotBeyondNextYear(card, QStringLiteral("A0134"), QStringLiteral("参加工作日期"), clock);
        !m.isEmpty())
        return {QStringLiteral("A0134"), m};
    if (QString m = CheckNotBeyondNextYear(card, QStringLiteral("A0144"), QStringLiteral("加入其他党团日期"), clock);
        !m.isEmpty())
        return {QStringLiteral("A0144"), m};
    return {};
}

TMemberCardRefusal CheckMemberCardContent(const IRecordValues& card, const TClock& clock)
{
    // The emptiness checks come before any format or order check, so an empty required date gets
    // the emptiness message rather than a format message.
    if (TMemberCardRefusal r = CheckPersonRequiredItems(card, QStringLiteral("A0804")); !r.ok())
        return r;
    if (text(card, "C0201A").isEmpty())
        return refuse("C0201A", QStringLiteral("“加入Corvane日期”不能为空！"));
    if (text(card, "C0304").isEmpty())
        return refuse("C0304", QStringLiteral("“进入支部日期”不能为空！"));

    const QString school = text(card, "A0804"), graduation = text(card, "A0807");
    // Compared only as dates: a text that is no date is the format check's.
    if (!school.isEmpty() && !graduation.isEmpty() && school != NoDate() && graduation != NoDate()
        && IsValidDateText(QStringLiteral("A0804"), school, clock)
        && IsValidDateText(QStringLiteral("A0807"), graduation, clock) && school > graduation)
        return refuse("A0807", QStringLiteral("\"毕业日期\"应该晚于\"入学日期\"！"));

    // Runs after the school-graduation comparison. An invalid date text that the comparison
    // skipped is refused here with its format message.
    if (TMemberCardRefusal r = CheckCardDateTexts(card, kDateItems, clock); !r.ok())
        return r;
    if (TMemberCardRefusal r = CheckWorkBeforePost(card); !r.ok())
        return r;
    if (TMemberCardRefusal r = CheckOtherPartyDate(card); !r.ok())
        return r;
    // The reverse of CheckOtherPartyDate: a start date with no party named is refused on A0141.
    if (!text(card, "A0144").isEmpty() && text(card, "A0141").isEmpty())
        return refuse("A0141", QStringLiteral("\"其他党团\"中有\"开始时间\"必须填写\"其他党团\"名称！"));
    return CheckCardYearLimits(card, clock);
}

// Only A08 and A98, in any case, map to a view; any other set throws before a query is made. The
// person key is trimmed before it is bound.
QVariant LatestRowId(const QSqlDatabase& db, const QString& set, const QString& personKey)
{
    // The views hold exactly the latest row of each person.
    const QString view = set.toUpper() == QLatin1String("A08") ? QStringLiteral("VWA08")
        : set.toUpper() == QLatin1String("A98")                ? QStringLiteral("VWA98")
                                                               : QString();
    if (view.isEmpty())
        throw EVarnelError(QStringLiteral("信息集“%1”没有最新记录的视图。").arg(set));
    return QueryValue(db, QStringLiteral("SELECT ROW_ID FROM %1 WHERE A0000 = ?").arg(view), {personKey.trimmed()});
}

// The categories go as one comma-joined parameter that string_to_array splits again for ANY. When
// no person matches, MAX is null and the result is 1; a largest SORTID of 7 gives 8.
int NextPersonSortId(const QSqlDatabase& db, const QString& orgCode, const QStringList& categories)
{
    const QVariant max = QueryValue(
        db, QStringLiteral("SELECT MAX(SORTID) FROM A01 WHERE A0160 = ? AND A0159 = ANY(string_to_array(?, ','))"),
        {orgCode.trimmed(), categories.join(u',')});
    return max.isNull() ? 1 : max.toInt() + 1;
}

int NextMemberSortId(const QSqlDatabase& db, const QString& orgCode)
{
    return NextPersonSortId(db, orgCode, {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")});
}

// The five items are read trimmed; any one of them blank means the basics are not saved.
bool MemberBasicsSaved(const IRecordValues& card)
{
    for (const char* item : {"A0160", "A0101", "A0104", "A0107A", "A0000"})
        if (text(card, item).isEmpty())
            return false;
    return true;
}

// An entered birth date is never overwritten. When the number yields no date, nothing is set and
// empty is returned.
QString FillBirthDateFromIdNumber(TRecordSet& a01)
{
    if (!a01.Text(QStringLiteral("A0107A")).trimmed().isEmpty())
        return {};
    const QString birth = BirthDateFromIdNumber(a01.Text(QStringLiteral("A0184")).trimmed());
    if (!birth.isEmpty())
        a01.SetValue(QStringLiteral("A0107A"), birth);
    return birth;
}

// Only empty values are filled, except the initials. They are recomputed from the trimmed name on
// every call and written only when they differ, so an unchanged name leaves AKKY alone. The key is
// read back after it may have been generated, so a new person's other rows get the new key. The
// a01 comparison skips A01 itself when sets lists it.
void PreparePersonRows(const TCardRowOf& rowOf, const QStringList& sets, const QString& cardOrg)
{
    const QString key = QStringLiteral("A0000");
    TRecordSet& a01 = rowOf(QStringLiteral("A01"));
    if (a01.Text(QStringLiteral("A0160")).trimmed().isEmpty())
        a01.SetValue(QStringLiteral("A0160"), cardOrg.trimmed());
    if (a01.Text(key).trimmed().isEmpty())
        a01.SetValue(key, NewGuidText());
    const QString initials = PinyinTableOf(a01.Database()).Initials(a01.Text(QStringLiteral("A0101")).trimmed());
    if (a01.Text(QStringLiteral("AKKY")) != initials)
        a01.SetValue(QStringLiteral("AKKY"), initials);
    const QString person = a01.Text(key).trimmed();
    for (const QString& set : sets)
        if (TRecordSet& r = rowOf(set); &r != &a01 && r.Text(key).trimmed().isEmpty())
            r.SetValue(key, person); // the person's rows come with him
}

// C0301 takes the A01 organization only when empty. Derivations run on A01, A08 and C02 only, and
// before the branch rule, so the branch rule decides C0257 when C0307 is "001". Last, an empty
// A0807, A9801 or C0304 becomes NoDate().
void PrepareMemberRows(const TCardRowOf& rowOf)
{
    TRecordSet& a01 = rowOf(QStringLiteral("A01"));
    TRecordSet& a08 = rowOf(QStringLiteral("A08"));
    TRecordSet& c02 = rowOf(QStringLiteral("C02"));
    TRecordSet& c03 = rowOf(QStringLiteral("C03"));
    const QString org = a01.Text(QStringLiteral("A0160")).trimmed();
    if (c03.Text(QStringLiteral("C0301")).trimmed().isEmpty())
        c03.SetValue(QStringLiteral("C0301"), org);
    for (TRecordSet* r : {&a01, &a08, &c02})
        DeriveMemberRowValues(*r);
    // Joined in this branch: the branch is where he joined.
    if (c03.Text(QStringLiteral("C0307")).trimmed() == QLatin1String("001")
        && c02.Text(QStringLiteral("C0257")).trimmed() != org)
        c02.SetValue(QStringLiteral("C0257"), org);
    for (const auto& [set, item] : {qMakePair(QStringLiteral("A08"), QStringLiteral("A0807")),
                                    qMakePair(QStringLiteral("A98"), QStringLiteral("A9801")),
                                    qMakePair(QStringLiteral("C03"), QStringLiteral("C0304"))})
        if (TRecordSet& r = rowOf(set); r.Text(item).trimmed().isEmpty())
            r.SetValue(item, NoDate());
}

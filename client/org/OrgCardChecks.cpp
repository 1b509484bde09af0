/*
 * Checks the organization card's entries in a fixed order and returns the first refusal, with the
 * item whose control takes the focus. CheckOrgCard runs the contact numbers, the code's shape, the
 * items and dates, and finally the code against the database. CheckOrgItems runs only the contact
 * and item checks, using the stored D0107 as the code whose persons are counted.
 */
#include "client/org/OrgCardChecks.h"

#include "client/check/DateTexts.h"
#include "client/check/RecordValues.h"
#include "client/check/RuleReader.h"
#include "client/org/OrgCode.h"
#include "client/org/OrgCodeChecks.h"
#include "common/database/SqlExec.h"

namespace {

// Party committees and basic organizations: they elect a leadership team.
bool ElectsLeadership(const QString& category)
{
    // Categories are matched as whole strings, so "14" and its sub-kinds such as "141" each need
    // their own entry.
    static const QStringList kinds{"111", "121", "123", "131", "132", "133", "134", "14", "141",
                                   "142", "143", "144", "145", "611", "621", "631", "632"};
    return kinds.contains(category);
}

// Branches, joint branches, party groups and organizations not yet set up:
// the only kinds persons may belong to.
bool HoldsPersons(const QString& category) { return QStringList{"631", "632", "711", "799"}.contains(category); }

// The code field's shape: every leading "xxx." dropped, three characters left.
bool HasSectionShape(const QString& entry)
{
    // Leading "xxx." sections are peeled off and three characters must remain: "001.002.003" gives
    // "003", which passes, while "0012" stays four long and fails. Only lengths and dots are
    // checked here, not the characters.
    QString rest = entry;
    while (rest.size() > 3 && rest.at(3) == u'.')
        rest = rest.mid(4);
    return rest.size() == 3;
}

QString WithoutBlanks(const QString& text)
{
    QString out = text;
    // Only spaces are removed; other whitespace is trimmed from the ends only.
    out.remove(u' ');
    return out.trimmed();
}

} // namespace

QString OrgCardCode(const TOrgCardInput& input)
{
    // A new card composes its code from parent and section. An existing one with no parent (D0127)
    // is a top organization, so its entry is already the whole code.
    if (input.IsNew)
        return ComposeOrgCode(input.ParentCode.trimmed(), input.CodeEntry);
    const QString parent = input.ParentCode.trimmed();
    return parent.isEmpty() ? WithoutBlanks(input.CodeEntry).toUpper() : ComposeOrgCode(parent, input.CodeEntry);
}

namespace {

TOrgCardRefusal contactRefusal(const IRecordValues& r)
{
    const auto text = [&r](const char* item) { return r.Text(QLatin1String(item)).trimmed(); };
    const QString post = text("D0192");
    if (!post.isEmpty()) {
        // A postcode that is not empty must have six characters, all digits; phone and fax may
        // also contain ( ) and -.
        if (post.size() != 6)
            return {OrgCardMessages::PostcodeLength, QStringLiteral("D0192")};
        if (!OnlyDigitsOr(post))
            return {OrgCardMessages::PostcodeDigits, QStringLiteral("D0192")};
    }
    if (!text("D0193").isEmpty() && !OnlyDigitsOr(text("D0193"), QStringLiteral("()-")))
        return {OrgCardMessages::Phone, QStringLiteral("D0193")};
    if (!text("D0194").isEmpty() && !OnlyDigitsOr(text("D0194"), QStringLiteral("()-")))
        return {OrgCardMessages::Fax, QStringLiteral("D0194")};
    return {};
}

// The required items, the dates, the category against the persons of the
// stored organization (oldCode empty for a new one) and the election dates.
TOrgCardRefusal itemRefusal(const IRecordValues& r, const QString& oldCode, const QSqlDatabase& db, const TClock& clock)
{
    const auto text = [&r](const char* item) { return r.Text(QLatin1String(item)).trimmed(); };
    if (text("D0101").isEmpty())
        return {OrgCardMessages::NameBlank, QStringLiteral("D0101")};
    if (text("D0121").isEmpty())
        return {OrgCardMessages::CategoryBlank, QStringLiteral("D0121")};
    if (text("D0123").isEmpty())
        return {OrgCardMessages::PlaceBlank, QStringLiteral("D0123")};

    static const struct {
        const char* item;
        const char* label;
    } dates[] = {{"D0171", "领导班子当选日期"},
                 {"D0177", "本届届满日期"},
                 {"D0181", "开展评议日期"},
                 {"D0184", "结束评议日期"},
                 {"D0144", "批准建立党组织日期"}};
    // Each date text is checked against the clock, and the first bad one is named by its label in
    // the message.
    for (const auto& d : dates)
        if (!IsValidDateText(QLatin1String(d.item), text(d.item), clock))
            return {QStringLiteral("“%1”格式不正确！").arg(QString::fromUtf8(d.label)), QLatin1String(d.item)};
    // The dates are compared as text, and equal dates are refused as well.
    if (!text("D0181").isEmpty() && !text("D0184").isEmpty() && !(text("D0181") < text("D0184")))
        return {OrgCardMessages::ReviewOrder, QStringLiteral("D0181")};

    const QString category = text("D0121");
    // Applies only to a stored organization, since a new one passes an empty oldCode. It refuses a
    // category other than the person-holding kinds while any A01 row has that code in A0160.
    if (!oldCode.trimmed().isEmpty() && !HoldsPersons(category)
        && QueryHasRows(db, QStringLiteral("SELECT 1 FROM A01 WHERE trim(A0160) = ?"), {oldCode.trimmed()}))
        return {OrgCardMessages::CategoryWithPersons, QStringLiteral("D0121")};

    // D0174 equal to "9" exempts the organization from the election dates. The focus goes to D0171
    // when that date is empty, otherwise to D0177.
    if (ElectsLeadership(category) && text("D0174") != QLatin1String("9")
        && (text("D0171").isEmpty() || text("D0177").isEmpty()))
        return {OrgCardMessages::ElectionDates,
                text("D0171").isEmpty() ? QStringLiteral("D0171") : QStringLiteral("D0177")};
    return {};
}

} // namespace

TOrgCardRefusal CheckOrgCard(const IRecordValues& r, const TOrgCardInput& input, const QSqlDatabase& db,
                             const TUser& user, const TClock& clock)
{
    if (TOrgCardRefusal refusal = contactRefusal(r); !refusal.ok())
        return refusal;

    const QString entry = WithoutBlanks(input.CodeEntry);
    if (entry.isEmpty())
        return {OrgCodeMessages::Blank, QStringLiteral("CODE")};
    // Below a parent the more specific message is used: entry "1234" below "001" keeps its four
    // characters, OrgCodeEntryRefusalBelow turns its Shape refusal into ExpectedBelow("001"), and
    // that text is returned.
    if (!HasSectionShape(entry)) {
        // Below a parent the message names the form expected there.
        const QString parent = input.ParentCode.trimmed();
        const QString below = parent.isEmpty() ? QString() : OrgCodeEntryRefusalBelow(entry, parent);
        return {parent.isEmpty()      ? OrgCodeMessages::Shape
                    : below.isEmpty() ? OrgCodeMessages::ExpectedBelow(parent)
                                      : below,
                QStringLiteral("CODE")};
    }

    // The item checks run before the database checks on the code, so an error in the form is
    // reported before any code conflict.
    if (TOrgCardRefusal refusal = itemRefusal(r, input.IsNew ? QString() : input.OldCode, db, clock); !refusal.ok())
        return refusal;

    // The code against the rules of codes and the database: a new one must
    // be free below a parent in the user's scope; a changed one must be free
    // with its whole subtree.
    if (input.IsNew) {
        if (const QString refusal = NewOrgCodeRefusal(db, user, input.ParentCode, input.CodeEntry); !refusal.isEmpty())
            return {refusal, QStringLiteral("CODE")};
    } else {
        if (const QString refusal = OrgCodeEntryRefusalBelow(input.CodeEntry, input.ParentCode); !refusal.isEmpty())
            return {refusal, QStringLiteral("CODE")};
        // The re-code check runs only when the composed code differs from the loaded one; an
        // unchanged code skips it.
        const QString newCode = OrgCardCode(input);
        if (newCode != input.OldCode.trimmed())
            if (const QString refusal = OrgReCodeRefusal(db, user, input.OldCode.trimmed(), newCode);
                !refusal.isEmpty())
                return {refusal, QStringLiteral("CODE")};
    }
    return {};
}

TOrgCardRefusal CheckOrgItems(const IRecordValues& values, const QSqlDatabase& db, const TClock& clock)
{
    if (TOrgCardRefusal refusal = contactRefusal(values); !refusal.ok())
        return refusal;
    // The stored D0107 plays the old code's part, so the category-against-persons check always
    // applies here.
    return itemRefusal(values, values.Text(QStringLiteral("D0107")), db, clock);
}

/*
 * Decides which codes a code field offers, from the business and the other values of the record
 * being edited. CodeFieldFilter picks a fixed filter for each business and item. Record values
 * only choose which filter applies. TCodeFilter answers per code through accepts, or as SQL text
 * that CodeListCondition joins with the leaf-only condition for a drop-down. CodeChooserRefusal
 * and DependentFieldSwitches apply the same value rules to the chooser itself and to the page's
 * other fields.
 */
#include "client/records/CodeFieldRules.h"

namespace {

const QString kPartyOrg = QStringLiteral("PartyOrg");
const QString kPartyMember = QStringLiteral("PartyMember");
const QString kApplyPartyMember = QStringLiteral("ApplyPartyMember");

TCodeFilter only(QStringList codes, QStringList prefixes = {})
{
    return {TCodeFilter::Kind::Only, std::move(codes), std::move(prefixes)};
}
TCodeFilter allBut(QStringList codes) { return {TCodeFilter::Kind::AllBut, std::move(codes), {}}; }

QString quoted(const QString& code)
{
    // Codes here are the program's own constants; doubling keeps the text
    // sound should one ever hold a quote.
    return QLatin1Char('\'') + QString(code).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// Education codes after which no degree may be chosen.
const QStringList kNoDegreeEducation = {QStringLiteral("22"), QStringLiteral("23"), QStringLiteral("2C"),
                                        QStringLiteral("2D"), QStringLiteral("4"),  QStringLiteral("41"),
                                        QStringLiteral("44"), QStringLiteral("47"), QStringLiteral("6"),
                                        QStringLiteral("7"),  QStringLiteral("8"),  QStringLiteral("9")};

// A default TCodeFilter is AllBut with no codes, which is empty and admits every code. A post
// matched by no row, such as "3…", keeps every code. Example: "011" matches only the first row and
// admits all but 1, 2, 3, 4 and 6. "021" matches only the "02" row.
TCodeFilter frontlineFilter(const QString& post)
{
    // The rows are tried in order and the last one that matches wins, so a
    // post beginning with "032" gets the "03" filter.
    TCodeFilter f;
    if (post == QLatin1String("011") || post == QLatin1String("012"))
        f = allBut({"1", "2", "3", "4", "6"});
    if (post.startsWith(QLatin1String("02")))
        f = allBut({"2", "5", "6"});
    if (post.startsWith(QLatin1String("03")))
        f = allBut({"2", "6"});
    if (post.startsWith(QLatin1Char('1')))
        f = allBut({"1", "5", "6"});
    if (post.startsWith(QLatin1Char('2')))
        f = allBut({"2", "5"});
    if (post.startsWith(QLatin1Char('4')))
        f = only({"9"});
    if (post.startsWith(QLatin1Char('5')))
        f = allBut({"1", "2", "3", "4", "5", "6", "9"});
    if (post.startsWith(QLatin1Char('6')))
        f = only({"9"});
    return f;
}

// D3007 always takes codes beginning with "H". D1634 is filtered only when D1631 is "11". D1664
// depends on the kind in D1660; a kind other than 11, 12, 15, 21, 22 or 23 leaves it unfiltered.
TCodeFilter orgFilter(const QString& item, const TRecordValues& v)
{
    if (item == QLatin1String("D3007"))
        return only({}, {"H"});
    if (item == QLatin1String("D1634"))
        return v(QStringLiteral("D1631")) == QLatin1String("11") ? only({}, {"S"}) : TCodeFilter{};
    if (item == QLatin1String("D1664")) {
        const QString kind = v(QStringLiteral("D1660"));
        if (kind == QLatin1String("11") || kind == QLatin1String("12"))
            return allBut({"12", "142", "17", "171", "172", "173", "174", "23", "33"});
        if (kind == QLatin1String("15"))
            return allBut({"11", "141", "151", "17", "171", "172", "173", "174", "23", "33"});
        if (kind == QLatin1String("21"))
            return allBut({"11", "12", "151", "23", "33"});
        if (kind == QLatin1String("22"))
            return allBut({"1", "33"});
        if (kind == QLatin1String("23"))
            return allBut({"1", "23"});
    }
    return {};
}

// Each item reads only the values its rule needs through the callback. An item not named here, or
// a named item whose deciding value matches no case, gets the empty filter.
TCodeFilter memberFilter(const QString& item, const TRecordValues& v)
{
    if (item == QLatin1String("A9831"))
        return frontlineFilter(v(QStringLiteral("A9811")));
    if (item == QLatin1String("C0211"))
        return only({}, {"1"});
    if (item == QLatin1String("C0231") || item == QLatin1String("C0227"))
        return only({}, {"2"});
    if (item == QLatin1String("C0307"))
        return only({"001", "002"}, {"1"});
    if (item == QLatin1String("C0321"))
        return only({"003", "004", "005"}, {"2"});
    if (item == QLatin1String("A0851"))
        return kNoDegreeEducation.contains(v(QStringLiteral("A0801"))) ? only({"999"}) : TCodeFilter{};
    if (item == QLatin1String("A1417")) {
        // Only the first character of the trimmed A1404 counts. For example, "31" gives level "3"
        // and admits codes beginning with "1".
        const QString level = v(QStringLiteral("A1404")).trimmed().left(1);
        if (level == QLatin1String("1") || level == QLatin1String("2") || level == QLatin1String("3"))
            return only({}, {"1"});
        if (level == QLatin1String("4") || level == QLatin1String("5"))
            return only({}, {"2"});
        return {};
    }
    // The filter depends on the result in C0603. For "10", C0604 takes prefix "0" and C0607 prefix
    // "1". For "20", both take only "999". For "30", C0604 takes prefixes "1" or "2" and C0607
    // only "2".
    if (item == QLatin1String("C0604") || item == QLatin1String("C0607")) {
        const QString result = v(QStringLiteral("C0603"));
        const bool punishment = item == QLatin1String("C0604");
        if (result == QLatin1String("10"))
            return only({}, {punishment ? "0" : "1"});
        if (result == QLatin1String("20"))
            return only({"999"});
        if (result == QLatin1String("30"))
            return punishment ? only({}, {"1", "2"}) : only({}, {"2"});
    }
    return {};
}

// Applicant filters do not depend on the record's values.
TCodeFilter applicantFilter(const QString& item)
{
    if (item == QLatin1String("A0215"))
        return allBut({"H00", "015", "017", "851", "852", "855"});
    if (item == QLatin1String("A1404"))
        return only({}, {"2", "3", "5"});
    if (item == QLatin1String("A1417"))
        return allBut({"2Z12", "2Z2"});
    if (item == QLatin1String("A0159"))
        return allBut({"4", "5", "6", "7"});
    return {};
}

} // namespace

// An empty filter admits everything. AllBut refuses only the exact listed codes. Only admits an
// exact code or any code that begins with one of the prefixes, so prefix "2" admits "261".
bool TCodeFilter::accepts(const QString& code) const
{
    if (isEmpty())
        return true;
    if (kind == Kind::AllBut)
        return !codes.contains(code);
    if (codes.contains(code))
        return true;
    for (const QString& p : prefixes)
        if (code.startsWith(p))
            return true;
    return false;
}

// Examples: only({"001","002"},{"1"}) gives (CODE = '001' OR CODE = '002' OR CODE LIKE '1%').
// allBut({"2","6"}) gives (CODE <> '2' AND CODE <> '6').
QString TCodeFilter::sqlText() const
{
    if (isEmpty())
        return {};
    QStringList terms;
    if (kind == Kind::AllBut) {
        for (const QString& c : codes)
            terms << QStringLiteral("CODE <> ") + quoted(c);
        return QLatin1Char('(') + terms.join(QLatin1String(" AND ")) + QLatin1Char(')');
    }
    for (const QString& c : codes)
        terms << QStringLiteral("CODE = ") + quoted(c);
    for (const QString& p : prefixes)
        terms << QStringLiteral("CODE LIKE ") + quoted(p + QLatin1Char('%'));
    return QLatin1Char('(') + terms.join(QLatin1String(" OR ")) + QLatin1Char(')');
}

// The business name must match exactly, letter case included; any other business gets the empty
// filter.
TCodeFilter CodeFieldFilter(const QString& business, const QString& item, const TRecordValues& values)
{
    if (business == kPartyOrg)
        return orgFilter(item, values);
    if (business == kPartyMember)
        return memberFilter(item, values);
    if (business == kApplyPartyMember)
        return applicantFilter(item);
    return {};
}

// An empty filter on a code table gives only CODE_LEAF > '0'. A filled one gives its bracketed
// text AND that condition. A table beginning with "D" gets the filter text alone, which is empty
// for an empty filter.
QString CodeListCondition(const QString& codeTable, const TCodeFilter& filter)
{
    if (codeTable.startsWith(QLatin1Char('D')))
        return filter.sqlText();
    const QString leaf = QStringLiteral("CODE_LEAF > '0'");
    return filter.isEmpty() ? leaf : filter.sqlText() + QStringLiteral(" AND ") + leaf;
}

// Table and item are trimmed and upper-cased before being joined with a dot. For example, " a01 "
// and "a0160" are checked as "A01.A0160".
bool IsTreePlacingItem(const QString& table, const QString& item)
{
    static const QStringList items{QStringLiteral("D01.D0107"), QStringLiteral("D01.D0127"),
                                   QStringLiteral("A01.A0160"), QStringLiteral("C01.C0104"),
                                   QStringLiteral("C03.C0301")};
    return items.contains(table.trimmed().toUpper() + u'.' + item.trimmed().toUpper());
}

// The rules here agree with the filters above. C0603 "20" leaves only "999" for C0604 and C0607,
// and the same education codes force degree "999". A post beginning with "3" or "5" refuses the
// chooser before any filter is offered.
std::optional<QString> CodeChooserRefusal(const QString& item, const TRecordValues& v)
{
    if ((item == QLatin1String("C0604") || item == QLatin1String("C0607"))
        && v(QStringLiteral("C0603")) == QLatin1String("20"))
        return QStringLiteral("\"评议结果\"为\"合格\"时\"评议奖惩情况\"、\"评议奖惩原因\"不可选");
    if (item == QLatin1String("A0851") && kNoDegreeEducation.contains(v(QStringLiteral("A0801"))))
        return QStringLiteral(
            "\"学历\"选\"大专、大学普通班、中央党校大专、省委党校大专、中等职业学校及以下\"的，则\"学位\"不可选");
    if (item == QLatin1String("A9831")) {
        const QString post = v(QStringLiteral("A9811"));
        if (post.startsWith(QLatin1Char('3')))
            return QStringLiteral("选\"学生\"，则\"一线情况\"不可选");
        if (post.startsWith(QLatin1Char('5')))
            return QStringLiteral("选\"离退休人员\"，则\"一线情况\"不可选");
    }
    return std::nullopt;
}

// Each rule switches its listed fields on or off together. The colour applies only to enabled
// fields. Example: D0121 set to "631" enables D0181 and D0184 as required; any other value
// disables them. A table and item pair matched by no rule changes nothing.
QList<TFieldSwitch> DependentFieldSwitches(const QString& table, const QString& changedItem, const QString& value,
                                           bool changedIsCodeField)
{
    using C = TFieldSwitch::Colour;
    auto both = [](QStringList items, bool on, C colour) {
        QList<TFieldSwitch> out;
        for (const QString& i : items)
            out << TFieldSwitch{i, on, colour};
        return out;
    };
    if (table == QLatin1String("D01") && changedItem == QLatin1String("D0121")) {
        const bool on = value == QLatin1String("631") || value == QLatin1String("632");
        return both({QStringLiteral("D0181"), QStringLiteral("D0184")}, on, C::Required);
    }
    if (table == QLatin1String("A01") && changedItem == QLatin1String("A0141"))
        return both({QStringLiteral("A0144")}, value != QLatin1String("12"), C::Normal);
    if (table == QLatin1String("C02") && changedItem == QLatin1String("C0231")) {
        static const QStringList off{QStringLiteral("211"), QStringLiteral("212"), QStringLiteral("213"),
                                     QStringLiteral("261")};
        return both({QStringLiteral("C0227")}, !off.contains(value), C::Required);
    }
    if (table == QLatin1String("C62") && changedIsCodeField)
        return both({QStringLiteral("C6213")}, true, C::Normal);
    if (table == QLatin1String("C12") && changedItem == QLatin1String("C1254"))
        return both({QStringLiteral("C1257"), QStringLiteral("C1255")}, value == QLatin1String("1"), C::Normal);
    return {};
}

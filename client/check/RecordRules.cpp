/*
 * Save rules for a single record: required items, items that must be filled together, date orders,
 * code lists and text formats, with one function per set group. CheckRecordRules runs each group
 * whose code appears in the set name, in a fixed order, and returns the first refusal message, or
 * empty when all pass. Dates are compared as texts. The D30 and A01 groups take today from the
 * context's clock, and the D01 group looks up persons in the database.
 */
#include "client/check/RecordRules.h"

#include "client/check/RuleReader.h"
#include "common/database/SqlExec.h"

// Returns from the enclosing function on the first condition that holds, so the order of the
// checks inside a group decides the message.
#define FAIL_IF(condition, message)                                                                                    \
    if (condition)                                                                                                     \
        return QStringLiteral(message);

namespace {

// A case-insensitive substring test, so a set name holding several group codes is checked by each
// of those groups.
bool applies(const QString& setName, const char* group)
{
    return setName.contains(QLatin1String(group), Qt::CaseInsensitive);
}

QString d30(const TRuleReader& r, const TRuleContext& c)
{
    // Validity is checked before order, so a malformed date never reaches the text comparison. An
    // empty date passes IsValidDateText.
    FAIL_IF(!IsValidDateText(QStringLiteral("D3017"), r("D3017"), c.clock()), "“批准任职日期”格式不正确！");
    FAIL_IF(!IsValidDateText(QStringLiteral("D3021"), r("D3021"), c.clock()), "“批准免职日期”格式不正确！");
    // The dates are compared as texts, and equal dates pass.
    FAIL_IF(r.bothFilled("D3017", "D3021") && r("D3017") > r("D3021"), "“批准任职日期”必须早于“批准免职日期”！");
    return {};
}

QString d01(const TRuleReader& r, const TRuleContext& c)
{
    // The name and the code are required before any rule that uses D0107.
    FAIL_IF(r.empty("D0101"), "“党组织名称”不能为空！");
    FAIL_IF(r.empty("D0107"), "“党组织代码”不能为空！");
    // The person query runs only when D0121 is set and is none of the four listed codes. Any A01
    // row whose trimmed A0160 equals D0107 then refuses the code.
    FAIL_IF(r.has("D0121") && !r.isOneOf("D0121", {"631", "632", "711", "799"})
                && QueryHasRows(c.Db, QStringLiteral("SELECT 1 FROM A01 WHERE trim(A0160) = ?"), {r("D0107")}),
            "该组织下有人员信息,组织类别只能为“党支部、联合支部、党小组或未建党组织”");
    // A D0178 that reads as 0 skips this test.
    FAIL_IF(r.has("D0178") && r.integer("D0178") != 0 && r.integer("D0178") < r.integer("D0179"),
            "“应到会人数”必须大于等于“实到会人数”！");
    // D0177 must be strictly later than D0171, while D0144 may equal D0171.
    FAIL_IF(r.bothFilled("D0171", "D0177") && r("D0177") <= r("D0171"), "“领导班子当选日期”必须早于“本届满日期”！");
    FAIL_IF(r.bothFilled("D0144", "D0171") && r("D0171") < r("D0144"),
            "“批准建立党组织日期”必须早于或等于“领导班子当选日期”！");
    // Only D0184 must be dated; D0181 is compared as it stands.
    FAIL_IF(r.dated("D0184") && r("D0181") > r("D0184"), "“开展评议日期”必须早于“结束评议日期”！");
    FAIL_IF(r("D0174") == QLatin1String("9") && r.anyFilled({"D0178", "D0179"}),
            "选举方式为\"其他\",必须不填\"应到会人数\"和\"实到会人数\"！");
    // The listed D0121 codes need both dates unless D0174 is "9", the same code that forbids the
    // attendance counts above.
    FAIL_IF(r.isOneOf("D0121",
                      {"111", "121", "123", "131", "132", "133", "134", "14", "141", "142", "143", "144", "145", "611",
                       "621", "631", "632"})
                && r("D0174") != QLatin1String("9") && r.anyEmpty({"D0171", "D0177"}),
            "地方党委和基层党组织必须有\"领导班子当选日期\"和\"本届届满日期\"！");
    // Length is checked before digits, so 12345 gets the length message and 12345a gets the digit
    // message.
    const QString post = r("D0192").trimmed();
    FAIL_IF(!post.isEmpty() && post.size() != 6, "“邮政编码”不为空时,必须是六位数字！");
    FAIL_IF(post.size() == 6 && !OnlyDigitsOr(post), "“邮政编码”不为空时,只能为数字！");
    FAIL_IF(!OnlyDigitsOr(r("D0193").trimmed(), QStringLiteral("()-")), "“联系电话”不为空时,只能为数字或(,),-！");
    FAIL_IF(!OnlyDigitsOr(r("D0194").trimmed(), QStringLiteral("()-")), "“传真号码”不为空时,只能为数字或(,),-！");
    return {};
}

QString d05(const TRuleReader& r)
{
    FAIL_IF(r.anyEmpty({"D0501", "D0507"}), "必须同时填写\"奖惩名称\" 和 \"奖惩日期\" ！");
    return {};
}

QString d16(const TRuleReader& r)
{
    // Runs only when all three counts are filled. D1691 must be at least each of the other two, so
    // D1691 10 with D1694 12 is refused.
    FAIL_IF(!r.anyEmpty({"D1691", "D1694", "D1697"})
                && (r.integer("D1691") < r.integer("D1694") || r.integer("D1691") < r.integer("D1697")),
            "\"在岗职工数\"必须分别大于或等于在\"岗职工中的工人数\"和\"在岗专业技术人员数\"！");
    return {};
}

QString a01(const TRuleReader& r, const TRuleContext& c)
{
    FAIL_IF(r.filled("A0101") && r("A0101").contains(QLatin1Char('\'')), "姓名中不能含英文单引号！");
    // The birth date is compared as text against 19000101 and today's yyyyMMdd from the context's
    // clock. A six-digit 190001 sorts below 19000101 and is refused.
    FAIL_IF(r.filled("A0107A")
                && (r("A0107A") < QLatin1String("19000101")
                    || r("A0107A") > c.clock().Today().toString(QStringLiteral("yyyyMMdd"))),
            "必须输入正确的出生日期！");
    // Any filled A0141 other than "12" needs A0144.
    FAIL_IF(r.filled("A0141") && r("A0141") != QLatin1String("12") && r.empty("A0144"),
            "\"其他党团\"中有其他党团名称必须填写\"开始时间\"！");
    return {};
}

QString a02(const TRuleReader& r)
{
    FAIL_IF(r.bothDated("A0243", "A0265") && r("A0243") > r("A0265"),
            "\"批准免职日期\"必须晚于该职务的\"批准任职日期\"！");
    // exactlyOneFilled refuses A0243 without A0215, and A0215 without A0243.
    FAIL_IF(r.exactlyOneFilled("A0243", "A0215"), "必须同时填写\"职务名称\" 和 \"批准任职日期\"！");
    return {};
}

QString a06(const TRuleReader& r)
{
    FAIL_IF(r.exactlyOneFilled("A0601", "A0604"), "必须同时填写\"专业技术资格\" 和 \"获得资格日期\"！");
    // A filled A0624 needs A0601, A0604 and A0631. In the next check A0634 may equal A0631.
    FAIL_IF(r.filled("A0624") && r.anyEmpty({"A0601", "A0604", "A0631"}),
            "填写\"专业技术职务\"必需填写\"专业技术资格\"、\"获得资格日期\"和\"聘任起始日期\"！");
    FAIL_IF(r.bothDated("A0631", "A0634") && r("A0634") < r("A0631"), "\"聘任终止日期\"必须晚于\"聘任起始日期\"！");
    return {};
}

QString a08(const TRuleReader& r)
{
    // The two checks after the code list share one message: A0807 is required, and A0801 and A0851
    // may not both be empty.
    FAIL_IF(r.isOneOf("A0801", {"22", "21", "1B", "1a", "13", "12", "11"}) && r.empty("A0837"),
            "学历为大专及以上，必须填写教育类别！");
    FAIL_IF(r.empty("A0807"), "毕业日期必须填写，且学历、学位至少有一项不为空！");
    FAIL_IF(r.empty("A0801") && r.empty("A0851"), "毕业日期必须填写，且学历、学位至少有一项不为空！");
    return {};
}

// A later date of the application that does not lie after an earlier one.
bool notAfter(const TRuleReader& r, const char* earlier, const char* later)
{
    // Holds when both items are dated and the later text is not greater, so the same day is
    // refused. For example, C0101 20200101 with C0177 20200101 fails.
    return r.bothDated(earlier, later) && r(later) <= r(earlier);
}

QString c01(const TRuleReader& r)
{
    FAIL_IF(r.exactlyOneFilled("C0123", "C0124"), "必须同时填写\"最近培训日期\"和\"最近培训结果\"！");
    FAIL_IF(r.dated("C0187") && r.empty("C0184"), "填了\"上级组织批准日期\"，必须填写\"支部大会通过日期\"！");
    // The ten checks below cover every ordered pair of C0101, C0177, C0181, C0184 and C0187,
    // earliest first. The first pair found out of order names the message.
    FAIL_IF(notAfter(r, "C0101", "C0177"), "申请入党人的\"列为入党积极分子日期\"必须晚于\"申请入党日期\"！");
    FAIL_IF(notAfter(r, "C0101", "C0181"), "申请入党人的\"列为发展对象日期\"必须晚于\"申请入党日期\"！");
    FAIL_IF(notAfter(r, "C0101", "C0184"), "申请入党人的\"支部大会通过该人的入党日期\"必须晚于\"申请入党日期\"！");
    FAIL_IF(notAfter(r, "C0101", "C0187"), "申请入党人的\"上级党组织批准该人入党日期\"必须晚于\"申请入党日期\"！");
    FAIL_IF(notAfter(r, "C0177", "C0181"), "申请入党人的\"列为发展对象日期\"必须晚于\"列为入党积极分子日期\"！");
    FAIL_IF(notAfter(r, "C0177", "C0184"),
            "申请入党人的\"支部大会通过该人的入党日期\"必须晚于\"列为入党积极分子日期\"！");
    FAIL_IF(notAfter(r, "C0177", "C0187"),
            "申请入党人的\"上级党组织批准该人入党日期\"必须晚于\"列为入党积极分子日期\"！");
    FAIL_IF(notAfter(r, "C0181", "C0184"), "申请入党人的\"支部大会通过该人的入党日期\"必须晚于\"列为发展对象日期\"！");
    FAIL_IF(notAfter(r, "C0181", "C0187"), "申请入党人的\"上级党组织批准该人入党日期\"必须晚于\"列为发展对象日期\"！");
    FAIL_IF(notAfter(r, "C0184", "C0187"),
            "申请入党人的\"上级党组织批准该人入党日期\"必须晚于\"支部大会通过该人的入党日期\"！");
    FAIL_IF(notAfter(r, "C0101", "C0123"), "申请入党人的\"最近培训日期\"必须晚于\"申请入党日期\"！");
    FAIL_IF(notAfter(r, "C0177", "C0123"), "申请入党人的\"最近培训日期\"必须晚于\"列为入党积极分子日期\"！");
    FAIL_IF(r.dated("C0177") && r.empty("C0122"), "入党积极分子必须填写\"培养联系人\"！");
    return {};
}

QString c02(const TRuleReader& r)
{
    FAIL_IF(r.anyFilled({"C0227", "C0231"}) && r.empty("C0221A"),
            "填了“离开Corvane类型”或“原因”，必须填写“离开Corvane日期”！");
    FAIL_IF(r.dated("C0221A") && r.empty("C0231"), "填了“离开Corvane日期”，必须填写“离开Corvane类型”！");
    if (r.dated("C0221A")) {
        // C0231 is read as an integer only when C0221A is dated. Five C0231 codes free C0227, and
        // any other code needs it.
        const int type = r.integer("C0231");
        FAIL_IF(type != 211 && type != 212 && type != 213 && type != 231 && type != 261 && r.empty("C0227"),
                "填了“离开Corvane日期、类型”，必须填写“出党原因”！");
    }
    // C0201A and C0211 are required, but this check comes after the leaving checks, whose messages
    // are shown first.
    FAIL_IF(r.anyEmpty({"C0201A", "C0211"}), "必须填写\"加入Corvane组织日期\"和\"加入Corvane组织类型\"！");
    FAIL_IF(r.bothDated("C0201A", "C0221A") && r("C0221A") < r("C0201A"),
            "\"离开Corvane组织日期\"必须晚于\"加入Corvane组织日期\"！");
    return {};
}

QString c03(const TRuleReader& r)
{
    FAIL_IF(r.filled("C0321") && r.empty("C0317"), "填了“转离支部类型”，必须填写“转离支部日期”！");
    FAIL_IF(r.dated("C0317") && r.empty("C0321"), "填了“转离支部日期”，必须填写“转离支部类型”！");
    FAIL_IF(r.anyEmpty({"C0301", "C0304", "C0307"}),
            "必须同时填写\"所在党支部\"、\"进入党支部日期\"、\"进入党支部类型\"！");
    return {};
}

QString c06(const TRuleReader& r)
{
    FAIL_IF(r.anyFilled({"C0603", "C0604", "C0607"}) && r.empty("C0602"),
            "填了“评议结果、评议奖惩情况、原因”，必须填写“评议结束日期”！");
    FAIL_IF(r.dated("C0602") && r.empty("C0603"), "填了“评议结束日期”，必须填写“评议结果”！");
    const QString reward = r("C0604");
    // A C0604 of "15", or from "22" to "28" compared as texts, needs C0607. The list check below
    // repeats this for more codes with its own message, so this message wins where both apply.
    FAIL_IF((reward == QLatin1String("15") || (reward >= QLatin1String("22") && reward <= QLatin1String("28")))
                && r.empty("C0607"),
            "填了“评议奖惩情况”，必须填写“评议奖惩原因”！");
    FAIL_IF(r.isOneOf("C0604", {"11", "12", "13", "14", "15", "21", "22", "23", "24", "25", "26", "27", "28"})
                && r.empty("C0607"),
            "\"评议奖惩情况\"为\"纪律处分\"和\"其他处理情况\"，必须填写\"评议奖惩原因\"！");
    FAIL_IF(r.bothDated("C0601", "C0602") && r("C0602") < r("C0601"), "\"结束评议日期\"必须晚于\"开展评议日期\"！");
    return {};
}

QString c09(const TRuleReader& r)
{
    // Any of the listed items being filled makes C0921 required.
    FAIL_IF(r.anyFilled({"C0903", "C0904", "C0911", "C0912", "C0914", "C0915", "C0917", "C0931", "C0941"})
                && r.empty("C0921"),
            "流动党员信息籍中填写了任何内容的,必须填写\"流动党员类型\"！");
    return {};
}

QString c12(const TRuleReader& r)
{
    FAIL_IF(r.bothDated("C1237", "C1255") && r("C1255") < r("C1237"), "\"回国日期\"必须晚于\"出国（境）日期\"！");
    return {};
}

QString c62(const TRuleReader& r)
{
    FAIL_IF(r.filled("C6206") && r.empty("C6210"),
            "选择建国前入党没有工作老党员的，必须填写是否享受优抚对象抚恤补助！");
    FAIL_IF(r.filled("C6212") && r.empty("C6213"), "填写生活困难党员类型的必须填写是否享受城镇最低生活保障费！");
    return {};
}

} // namespace

// The groups run in the order below, with the D sets before the A and C sets. The first refusal is
// returned and the remaining groups are not checked.
QString CheckRecordRules(const IRecordValues& record, const QString& setName, const TRuleContext& context)
{
    const TRuleReader r(record);
    QString m;
    if (applies(setName, "D30") && !(m = d30(r, context)).isEmpty())
        return m;
    if (applies(setName, "D01") && !(m = d01(r, context)).isEmpty())
        return m;
    if (applies(setName, "D05") && !(m = d05(r)).isEmpty())
        return m;
    if (applies(setName, "D16") && !(m = d16(r)).isEmpty())
        return m;
    if (applies(setName, "A01") && !(m = a01(r, context)).isEmpty())
        return m;
    if (applies(setName, "A02") && !(m = a02(r)).isEmpty())
        return m;
    if (applies(setName, "A06") && !(m = a06(r)).isEmpty())
        return m;
    if (applies(setName, "A08") && !(m = a08(r)).isEmpty())
        return m;
    if (applies(setName, "C01") && !(m = c01(r)).isEmpty())
        return m;
    if (applies(setName, "C02") && !(m = c02(r)).isEmpty())
        return m;
    if (applies(setName, "C03") && !(m = c03(r)).isEmpty())
        return m;
    if (applies(setName, "C06") && !(m = c06(r)).isEmpty())
        return m;
    if (applies(setName, "C09") && !(m = c09(r)).isEmpty())
        return m;
    if (applies(setName, "C12") && !(m = c12(r)).isEmpty())
        return m;
    if (applies(setName, "C62") && !(m = c62(r)).isEmpty())
        return m;
    return {};
}

/*
 * Save-time rules that span several items of a record: codes that force other codes, date orders,
 * next-year date limits, and one count of the person's other stored rows. CheckCrossItemRules
 * picks each rule group whose code appears in the set name, runs the groups in a fixed order and
 * returns the first refusal message, or empty when all pass. Every group reads the record through
 * one shared TRuleReader and takes today from the context's clock, so the next-year limits follow
 * that clock. Only the C06 group queries the database. CheckProbation sits outside the anonymous
 * namespace and decides whether the C02 group checks its date limits at all.
 */
#include "client/check/RecordRules.h"
#include "client/check/RuleReader.h"
#include "common/database/SqlExec.h"

// Returns the message from the enclosing rule function as soon as the condition holds. Within a
// function the first failing check therefore wins, and the order of the checks decides which
// message is shown.
#define FAIL_IF(condition, message)                                                                                    \
    if (condition)                                                                                                     \
        return QStringLiteral(message);
// A next-year check of an item with its label.
#define NEXT_YEAR(item, label)                                                                                         \
    if (const QString m = CheckNotBeyondNextYear(record, QStringLiteral(item), QStringLiteral(label), c.clock());      \
        !m.isEmpty())                                                                                                  \
        return m;

namespace {

// A case-insensitive substring test. A set name matches every group code it contains, so a name
// holding two codes is checked by both groups.
bool applies(const QString& setName, const char* group)
{
    return setName.contains(QLatin1String(group), Qt::CaseInsensitive);
}

// Other appraisal rows of the person without a result that hold anything;
// the stored copy of the record being saved (its ROW_ID) is not counted.
bool hasOtherResultlessAppraisal(const IRecordValues& record, const TRuleContext& c)
{
    // Counts rows of the same A0000 whose C0603 is empty but which hold at least one of the listed
    // items. Rows with nothing filled are not counted.
    QString sql =
        QStringLiteral("SELECT count(*) FROM C06 WHERE A0000 = ? AND COALESCE(C0603, '') = '' "
                       "AND (COALESCE(C0601, '') <> '' OR COALESCE(C0602, '') <> '' OR COALESCE(C0603, '') <> '' "
                       "OR COALESCE(C0604, '') <> '' OR COALESCE(C0607, '') <> '')");
    QVariantList binds{record.Text(QStringLiteral("A0000"))};
    const QVariant rowId = record.Value(QStringLiteral("ROW_ID"));
    // A record not yet stored has no ROW_ID, so every matching stored row counts. A stored record
    // leaves out its own row, or an unchanged resave would count itself.
    if (!rowId.isNull()) {
        sql += QStringLiteral(" AND ROW_ID <> ?");
        binds << rowId;
    }
    // One such other row is enough, because together with the record being saved that makes two
    // rows without a result.
    return QueryValue(c.Db, sql, binds).toInt() >= 1;
}

// The C0604 codes are tested against C0603 first. The count of other resultless rows comes next
// and runs its query only when C0603 is empty, because of the short-circuit &&.
QString c06(const IRecordValues& record, const TRuleReader& r, const TRuleContext& c)
{
    // Only the first character of C0604 is compared. Any code starting with 1 or 2 demands C0603
    // "30", and any code starting with 0 demands "10".
    const QChar kind = r.first("C0604");
    FAIL_IF((kind == QLatin1Char('1') || kind == QLatin1Char('2')) && r("C0603") != QLatin1String("30"),
            "“民主评议”中“评议奖惩情况”有惩罚信息记录的党员，其“评议结果”必须为“不合格”！");
    FAIL_IF(kind == QLatin1Char('0') && r("C0603") != QLatin1String("10"),
            "“民主评议”中“评议奖惩情况”有表彰信息记录的党员，其“评议结果”必须为“优秀”！");
    FAIL_IF(r.empty("C0603") && hasOtherResultlessAppraisal(record, c),
            "一个人不能存在两条以上没有“评议结果”的“民主评议”记录！");
    // A C0603 of "20" allows neither C0604 nor C0607 to be filled.
    FAIL_IF(r.anyFilled({"C0604", "C0607"}) && r("C0603") == QLatin1String("20"),
            "\"评议结果\"为\"合格\"时,必须不填写\"评议奖惩情况\"、\"评议奖惩原因\"！");
    return {};
}

QString a01(const IRecordValues& record, const TRuleReader& r, const TRuleContext& c)
{
    // The number is trimmed before both checks, and an empty one passes the length check. Length
    // is tested before characters, so a 17-character number gets the length message even if it
    // also holds letters.
    const QString id = r("A0184").trimmed();
    FAIL_IF(!id.isEmpty() && id.size() != 15 && id.size() != 18, "“身份证号码”只能为15或18位！");
    FAIL_IF(!OnlyDigitsOr(id, QStringLiteral("Xx")), "“身份证号码”只能为数字或X！");
    FAIL_IF(!OnlyDigitsOr(r("A0124").trimmed(), QStringLiteral("()-")), "“联系电话”不为空时,只能为数字或(,),-！");
    NEXT_YEAR("A0134", "参加工作日期");
    NEXT_YEAR("A0144", "加入其他党团日期");
    return {};
}

// NEXT_YEAR expands using the names record and c, so every function that uses it must keep these
// parameter names. It returns CheckNotBeyondNextYear's message when the item is filled, is not
// "<无>" and is not before the next-year limit.
QString a02(const IRecordValues& record, const TRuleContext& c)
{
    NEXT_YEAR("A0243", "批准任职日期");
    NEXT_YEAR("A0265", "批准免职日期");
    return {};
}

QString a06(const IRecordValues& record, const TRuleContext& c)
{
    NEXT_YEAR("A0604", "获得资格日期");
    NEXT_YEAR("A0631", "聘任开始日期");
    NEXT_YEAR("A0634", "聘任终止日期");
    return {};
}

// A filled A0851 together with any of the listed A0801 codes is refused before the date checks
// run.
QString a08(const IRecordValues& record, const TRuleReader& r, const TRuleContext& c)
{
    FAIL_IF(r.filled("A0851")
                && r.isOneOf("A0801", {"22", "23", "2C", "2D", "4", "41", "44", "47", "6", "7", "8", "9"}),
            "学历\"选\"大专、大学普通班、中央党校大专、省委党校大专、中等职业学校及以下\"的，则\"学位\"不可选！");
    NEXT_YEAR("A0804", "入学日期");
    NEXT_YEAR("A0807", "毕业日期");
    NEXT_YEAR("A0854", "学位授予日期");
    // Runs only when both items are dated and compares them as texts. For example, 20190901
    // against 20190630 is refused, while equal dates pass.
    FAIL_IF(r.bothDated("A0804", "A0807") && r("A0804") > r("A0807"), "\"毕业日期\"应该晚于\"入学日期\"！");
    return {};
}

// Both refusals need A9831 to be filled and look only at the first character of A9811.
QString a98(const IRecordValues& record, const TRuleReader& r, const TRuleContext& c)
{
    FAIL_IF(r.filled("A9831") && r.first("A9811") == QLatin1Char('3'), "工作岗位选\"学生\"，必须不填写\"一线情况\"！");
    FAIL_IF(r.filled("A9831") && r.first("A9811") == QLatin1Char('5'), "选\"离退休人员\"，必须不填写\"一线情况\"！");
    NEXT_YEAR("A9801", "开始日期");
    NEXT_YEAR("A9804", "截止日期");
    return {};
}

// A filled A1404 needs both A1414 and A1407A. An A1407A without A1404 is refused, and an A1404
// starting with 4 or 5 needs A1417.
QString a14(const TRuleReader& r, const TRuleContext& c)
{
    FAIL_IF(r.filled("A1404") && r.anyEmpty({"A1414", "A1407A"}),
            "填写\"奖惩名称\"必须填写\"批准机关级别\"和\"奖惩批准日期\"！");
    FAIL_IF(r.empty("A1404") && r.filled("A1407A"), "必须同时填写\"奖惩名称\"和\"奖惩批准日期\"！");
    FAIL_IF((r.first("A1404") == QLatin1Char('4') || r.first("A1404") == QLatin1Char('5')) && r.empty("A1417"),
            "填写\"处分情况\"必须填写\"奖惩原因\"！");
    // The limit is computed once and compared as text. In year 2024 it is 20250101, so an A1407A
    // of 20241231 passes and 20250101 is refused.
    const QString limit = NextYearLimit(c.clock());
    FAIL_IF(r.dated("A1407A") && r("A1407A") >= limit, "“奖惩批准日期”超过当前系统年份加1年！");
    FAIL_IF(r.dated("A1424") && r("A1424") >= limit, "“奖惩撤销日期”超过当前系统年份加1年！");
    return {};
}

QString c02(const IRecordValues& record, const TRuleReader& r, const TRuleContext& c)
{
    // A text comparison against a fixed lower bound: 19210630 is refused and 19210701 passes.
    FAIL_IF(r.dated("C0201A") && r("C0201A") < QLatin1String("19210701"),
            "\"加入Corvane组织日期\"必须晚于\"1921年7月1日\"！");
    const TProbation probation = CheckProbation(record);
    FAIL_IF(probation == TProbation::Fails, "转正日期必须大于加入Corvane组织日期一年以上,小于两年以下！");
    // A joining date in one of the free periods ends the group here. For such a person the
    // next-year limits of C0217, C0221A and C0247 are not checked.
    if (probation == TProbation::InFreePeriod)
        return {};
    NEXT_YEAR("C0217", "转正日期");
    NEXT_YEAR("C0221A", "离开Corvane组织日期");
    NEXT_YEAR("C0247", "恢复党籍日期");
    return {};
}

QString c03(const IRecordValues& record, const TRuleContext& c)
{
    NEXT_YEAR("C0304", "进入党支部日期");
    NEXT_YEAR("C0317", "转离党支部日期");
    return {};
}

QString c09(const IRecordValues& record, const TRuleContext& c)
{
    NEXT_YEAR("C0904", "流(出)入日期");
    return {};
}

QString c12(const IRecordValues& record, const TRuleContext& c)
{
    NEXT_YEAR("C1237", "出国境日期");
    NEXT_YEAR("C1255", "回国日期");
    return {};
}

QString d01(const IRecordValues& record, const TRuleContext& c)
{
    NEXT_YEAR("D0171", "领导班子当选日期");
    return {};
}

QString d05(const IRecordValues& record, const TRuleContext& c)
{
    NEXT_YEAR("D0507", "奖惩日期");
    return {};
}

} // namespace

// Returns NotApplied unless both C0201A and C0217 are dated. The free periods are tested before
// the date order, so they win even when C0217 is not after C0201A.
TProbation CheckProbation(const IRecordValues& record)
{
    const TRuleReader r(record);
    if (!r.bothDated("C0201A", "C0217"))
        return TProbation::NotApplied;
    const QString joined = r("C0201A"), full = r("C0217");
    // Inclusive text ranges on the joining date, so both ends of each range belong to the period.
    const auto within = [&joined](const char* from, const char* to) {
        return joined >= QLatin1String(from) && joined <= QLatin1String(to);
    };
    if (within("19210701", "19230609") || within("19270427", "19450422") || within("19690401", "19770811"))
        return TProbation::InFreePeriod;
    if (full <= joined)
        return TProbation::Fails;
    // Six-digit texts count from the 15th of the month. For example, joined 20200301 and full
    // 20210301 give 365 days and hold, while full 20220302 gives 731 days and fails.
    const qint64 days = DateTextToDate(joined).daysTo(DateTextToDate(full));
    return days >= 365 && days <= 730 ? TProbation::Holds : TProbation::Fails;
}

// The groups run in the order below and the first refusal is returned; a set name that matches no
// group gives empty. The reader is built once and shared by every group.
QString CheckCrossItemRules(const IRecordValues& record, const QString& setName, const TRuleContext& context)
{
    const TRuleReader r(record);
    const TRuleContext& c = context;
    QString m;
    if (applies(setName, "C06") && !(m = c06(record, r, c)).isEmpty())
        return m;
    if (applies(setName, "A01") && !(m = a01(record, r, c)).isEmpty())
        return m;
    if (applies(setName, "A02") && !(m = a02(record, c)).isEmpty())
        return m;
    if (applies(setName, "A06") && !(m = a06(record, c)).isEmpty())
        return m;
    if (applies(setName, "A08") && !(m = a08(record, r, c)).isEmpty())
        return m;
    if (applies(setName, "A98") && !(m = a98(record, r, c)).isEmpty())
        return m;
    if (applies(setName, "A14") && !(m = a14(r, c)).isEmpty())
        return m;
    if (applies(setName, "C02") && !(m = c02(record, r, c)).isEmpty())
        return m;
    if (applies(setName, "C03") && !(m = c03(record, c)).isEmpty())
        return m;
    if (applies(setName, "C09") && !(m = c09(record, c)).isEmpty())
        return m;
    if (applies(setName, "C12") && !(m = c12(record, c)).isEmpty())
        return m;
    if (applies(setName, "D01") && !(m = d01(record, c)).isEmpty())
        return m;
    if (applies(setName, "D05") && !(m = d05(record, c)).isEmpty())
        return m;
    return {};
}

// The save-time rules: one row per rule with its message, the date
// text conventions and their edge cases, and the two rules that look into
// the database. "Today" is fixed at 15 June 2024, so the next-year limit is
// "20250101".

#include "client/check/DateTexts.h"
#include "client/check/RecordRules.h"
#include "client/check/RecordValues.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

namespace {

// Runs the save-time rule checks from Qt Test data tables. Each row gives a set name, a record
// written as "ITEM=value" pairs, and the message the checker must return; an empty message means
// the record passes. recordOf builds a TMapRecordValues from the pair text, context pairs an
// optional database with the shared fixed clock, and row fills the three columns that recordRules
// and crossItemRules fetch before calling CheckRecordRules or CheckCrossItemRules. The date-text
// helpers are tested directly against the same clock. Two tests open a TTestDatabase so that the
// rules reading stored rows see real data.
const TFixedClock kClock(QDate(2024, 6, 15));

// "ITEM=value;ITEM=value"; "ITEM=" is an item holding the empty text.
TMapRecordValues recordOf(const QString& text)
{
    // Pairs are split on ';' with empty parts skipped, so a trailing ';' is harmless. Each pair is
    // split at its first '=', so a value may itself contain '='.
    TMapRecordValues r;
    for (const QString& pair : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        // A pair without '=' gives indexOf -1; left(-1) and mid(0) then both return the whole
        // pair. organizationCategoryWithPersons appends ";D0107=002" after "D0107=001" and expects
        // the later value to be the one checked.
        r.Set(pair.left(eq), pair.mid(eq + 1));
    }
    return r;
}

// A default-constructed QSqlDatabase is invalid, which is enough for rules that do not query. The
// clock pointer refers to kClock, which lives for the whole run.
TRuleContext context(const QSqlDatabase& db = {}) { return TRuleContext{db, &kClock}; }

// Column order must match the addColumn calls in both _data slots. The texts go through fromUtf8
// because the messages hold Chinese characters.
void row(const char* name, const char* set, const char* record, const char* message)
{
    QTest::newRow(name) << QString::fromUtf8(set) << QString::fromUtf8(record) << QString::fromUtf8(message);
}

} // namespace

// Qt Test runs each private slot as a test. A slot named X_data supplies the rows, and the slot X
// runs once per row, reading each row with QFETCH.
class TestCheckRules : public QObject {
    Q_OBJECT
private slots:
    void recordRules_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("record");
        // An empty expected message means every rule passes. QString treats null and empty as
        // equal, so a checker that returns QString() matches it.
        QTest::addColumn<QString>("message");
        // "2024130" has seven digits, so it fails the format rule before any date is compared.
        row("D30 appointment date format", "D30", "D3017=2024130", "“批准任职日期”格式不正确！");
        row("D30 dismissal date format", "D30", "D3021=abc", "“批准免职日期”格式不正确！");
        row("D30 order", "D30", "D3017=20200101;D3021=20190101", "“批准任职日期”必须早于“批准免职日期”！");
        row("D30 passes", "D30", "D3017=20190101;D3021=20200101", "");
        row("D01 name", "D01", "D0107=001", "“党组织名称”不能为空！");
        row("D01 code", "D01", "D0101=x", "“党组织代码”不能为空！");
        row("D01 attendance", "D01", "D0101=x;D0107=001;D0178=10;D0179=11", "“应到会人数”必须大于等于“实到会人数”！");
        // A zero expected attendance switches the attendance comparison off, even when the actual
        // count is larger.
        row("D01 attendance 0 expected", "D01", "D0101=x;D0107=001;D0178=0;D0179=11", "");
        // Equal counts pass, so the attendance rule allows actual to equal expected.
        row("D01 attendance exactly as expected", "D01", "D0101=x;D0107=001;D0178=10;D0179=10", "");
        row("D01 term", "D01", "D0101=x;D0107=001;D0171=20200101;D0177=20200101",
            "“领导班子当选日期”必须早于“本届满日期”！");
        row("D01 founding", "D01", "D0101=x;D0107=001;D0144=20200102;D0171=20200101;D0177=20230101",
            "“批准建立党组织日期”必须早于或等于“领导班子当选日期”！");
        // Founding on the election day passes, unlike the strict order rules such as the term at
        // the row above.
        row("D01 founded on the election day", "D01", "D0101=x;D0107=001;D0144=20200101;D0171=20200101;D0177=20230101",
            "");
        row("D01 appraisal", "D01", "D0101=x;D0107=001;D0181=20200102;D0184=20200101",
            "“开展评议日期”必须早于“结束评议日期”！");
        // "<无>" in D0184 counts as no date, so the appraisal order check is skipped.
        row("D01 appraisal end none", "D01", "D0101=x;D0107=001;D0181=20200102;D0184=<无>", "");
        row("D01 other election", "D01", "D0101=x;D0107=001;D0174=9;D0179=5",
            "选举方式为\"其他\",必须不填\"应到会人数\"和\"实到会人数\"！");
        row("D01 committee term", "D01", "D0101=x;D0107=001;D0121=631;D0171=20200101",
            "地方党委和基层党组织必须有\"领导班子当选日期\"和\"本届届满日期\"！");
        row("D01 postcode length", "D01", "D0101=x;D0107=001;D0192=1234", "“邮政编码”不为空时,必须是六位数字！");
        row("D01 postcode digits", "D01", "D0101=x;D0107=001;D0192=12345a", "“邮政编码”不为空时,只能为数字！");
        row("D01 telephone", "D01", "D0101=x;D0107=001;D0193=010-1234x", "“联系电话”不为空时,只能为数字或(,),-！");
        row("D01 fax", "D01", "D0101=x;D0107=001;D0194=abc", "“传真号码”不为空时,只能为数字或(,),-！");
        // The spaces around the postcode do not fail it, so it is trimmed before the length and
        // digit tests. The telephone accepts parentheses and a hyphen.
        row("D01 passes trimmed", "D01", "D0101=x;D0107=001;D0192= 100000 ;D0193=(010)1234-5678", "");
        row("D05 name and date", "D05", "D0501=01", "必须同时填写\"奖惩名称\" 和 \"奖惩日期\" ！");
        // Staff must be at least each of the two counts. Failing either one gives the same
        // message, and equality with both passes.
        row("D16 99 staff 100 workers", "D16", "D1691=99;D1694=100;D1697=1",
            "\"在岗职工数\"必须分别大于或等于在\"岗职工中的工人数\"和\"在岗专业技术人员数\"！");
        row("D16 100 staff 99 workers", "D16", "D1691=100;D1694=99;D1697=1", "");
        row("D16 99 staff 100 technical staff", "D16", "D1691=99;D1694=1;D1697=100",
            "\"在岗职工数\"必须分别大于或等于在\"岗职工中的工人数\"和\"在岗专业技术人员数\"！");
        row("D16 staff equal to both", "D16", "D1691=100;D1694=100;D1697=100", "");
        row("A01 quote in name", "A01", "A0101=O'Neil", "姓名中不能含英文单引号！");
        // Birth dates run from 19000101 to today inclusive. With the fixed clock, 20240616 is the
        // first date rejected.
        row("A01 born before 1900", "A01", "A0107A=18991231", "必须输入正确的出生日期！");
        row("A01 born tomorrow", "A01", "A0107A=20240616", "必须输入正确的出生日期！");
        row("A01 born 19000101", "A01", "A0107A=19000101", "");
        row("A01 born today", "A01", "A0107A=20240615", "");
        row("A01 other party", "A01", "A0141=01", "\"其他党团\"中有其他党团名称必须填写\"开始时间\"！");
        row("A01 other party 12", "A01", "A0141=12", "");
        row("A02 dismissal order", "A02", "A0243=20200102;A0265=20200101;A0215=1",
            "\"批准免职日期\"必须晚于该职务的\"批准任职日期\"！");
        row("A02 post and date", "A02", "A0243=20200101;A0265=<无>", "必须同时填写\"职务名称\" 和 \"批准任职日期\"！");
        row("A06 qualification and date", "A06", "A0601=1", "必须同时填写\"专业技术资格\" 和 \"获得资格日期\"！");
        row("A06 post needs", "A06", "A0601=1;A0604=20200101;A0624=2",
            "填写\"专业技术职务\"必需填写\"专业技术资格\"、\"获得资格日期\"和\"聘任起始日期\"！");
        row("A06 appointment order", "A06", "A0601=1;A0604=20200101;A0631=20200101;A0634=20191231",
            "\"聘任终止日期\"必须晚于\"聘任起始日期\"！");
        row("A08 education kind", "A08", "A0801=1a;A0807=20200101", "学历为大专及以上，必须填写教育类别！");
        // Codes compare case-sensitively: "1a" triggers the education-kind rule, while "1A" does
        // not.
        row("A08 codes compare exactly", "A08", "A0801=1A;A0807=20200101", "");
        row("A08 graduation", "A08", "A0801=31", "毕业日期必须填写，且学历、学位至少有一项不为空！");
        row("A08 education or degree", "A08", "A0807=20200101", "毕业日期必须填写，且学历、学位至少有一项不为空！");
        row("C01 training", "C01", "C0123=20200101", "必须同时填写\"最近培训日期\"和\"最近培训结果\"！");
        row("C01 approval needs meeting", "C01", "C0187=20200101",
            "填了\"上级组织批准日期\"，必须填写\"支部大会通过日期\"！");
        row("C01 activist after application", "C01", "C0101=20200101;C0177=20200101;C0122=x",
            "申请入党人的\"列为入党积极分子日期\"必须晚于\"申请入党日期\"！");
        row("C01 object after application", "C01", "C0101=20200101;C0181=20200101",
            "申请入党人的\"列为发展对象日期\"必须晚于\"申请入党日期\"！");
        row("C01 meeting after application", "C01", "C0101=20200101;C0184=20200101",
            "申请入党人的\"支部大会通过该人的入党日期\"必须晚于\"申请入党日期\"！");
        row("C01 approval after application", "C01", "C0101=20200101;C0184=20200102;C0187=20200101",
            "申请入党人的\"上级党组织批准该人入党日期\"必须晚于\"申请入党日期\"！");
        row("C01 object after activist", "C01", "C0177=20200101;C0181=20200101;C0122=x",
            "申请入党人的\"列为发展对象日期\"必须晚于\"列为入党积极分子日期\"！");
        row("C01 meeting after activist", "C01", "C0177=20200101;C0184=20200101;C0122=x",
            "申请入党人的\"支部大会通过该人的入党日期\"必须晚于\"列为入党积极分子日期\"！");
        row("C01 approval after activist", "C01", "C0177=20200101;C0184=20200102;C0187=20200101;C0122=x",
            "申请入党人的\"上级党组织批准该人入党日期\"必须晚于\"列为入党积极分子日期\"！");
        row("C01 meeting after object", "C01", "C0181=20200101;C0184=20200101",
            "申请入党人的\"支部大会通过该人的入党日期\"必须晚于\"列为发展对象日期\"！");
        row("C01 approval after object", "C01", "C0181=20200101;C0184=20200102;C0187=20200101",
            "申请入党人的\"上级党组织批准该人入党日期\"必须晚于\"列为发展对象日期\"！");
        row("C01 approval after meeting", "C01", "C0184=20200102;C0187=20200102",
            "申请入党人的\"上级党组织批准该人入党日期\"必须晚于\"支部大会通过该人的入党日期\"！");
        row("C01 training after application", "C01", "C0101=20200101;C0123=20200101;C0124=1",
            "申请入党人的\"最近培训日期\"必须晚于\"申请入党日期\"！");
        row("C01 training after activist", "C01", "C0177=20200101;C0123=20200101;C0124=1",
            "申请入党人的\"最近培训日期\"必须晚于\"列为入党积极分子日期\"！");
        row("C01 activist contact", "C01", "C0177=20200101", "入党积极分子必须填写\"培养联系人\"！");
        // C0101 of "<无>" skips the date-order rules. C0122 supplies the contact, so the activist
        // rule does not fire either.
        row("C01 date rules skip none", "C01", "C0101=<无>;C0177=20200101;C0122=x", "");
        // The set name only has to contain "C01", so "XC01B" still runs the C01 rules.
        row("C01 inside a longer set name", "XC01B", "C0123=20200101",
            "必须同时填写\"最近培训日期\"和\"最近培训结果\"！");
        row("C02 type needs date", "C02", "C0231=221", "填了“离开Corvane类型”或“原因”，必须填写“离开Corvane日期”！");
        row("C02 date needs type", "C02", "C0221A=20200101", "填了“离开Corvane日期”，必须填写“离开Corvane类型”！");
        row("C02 reason", "C02", "C0221A=20200101;C0231=221", "填了“离开Corvane日期、类型”，必须填写“出党原因”！");
        // Leaving codes 211, 212, 213, 231 and 261 need no reason, while 241 does.
        row("C02 no reason for 211", "C02", "C0201A=20200101;C0211=1;C0221A=20230101;C0231=211", "");
        row("C02 no reason for 212", "C02", "C0201A=20200101;C0211=1;C0221A=20230101;C0231=212", "");
        row("C02 no reason for 213", "C02", "C0201A=20200101;C0211=1;C0221A=20230101;C0231=213", "");
        row("C02 no reason for 231", "C02", "C0201A=20200101;C0211=1;C0221A=20230101;C0231=231", "");
        row("C02 no reason for 261", "C02", "C0201A=20200101;C0211=1;C0221A=20230101;C0231=261", "");
        row("C02 reason for 241", "C02", "C0201A=20200101;C0211=1;C0221A=20230101;C0231=241",
            "填了“离开Corvane日期、类型”，必须填写“出党原因”！");
        row("C02 joining", "C02", "C0221A=20200101;C0231=211",
            "必须填写\"加入Corvane组织日期\"和\"加入Corvane组织类型\"！");
        row("C02 joining type", "C02", "C0201A=20200101", "必须填写\"加入Corvane组织日期\"和\"加入Corvane组织类型\"！");
        row("C02 leaving after joining", "C02", "C0201A=20200101;C0211=1;C0221A=20191231;C0231=211",
            "\"离开Corvane组织日期\"必须晚于\"加入Corvane组织日期\"！");
        row("C03 leaving type needs date", "C03", "C0321=1", "填了“转离支部类型”，必须填写“转离支部日期”！");
        row("C03 leaving date needs type", "C03", "C0317=20200101", "填了“转离支部日期”，必须填写“转离支部类型”！");
        row("C03 branch entry", "C03", "C0301=001;C0304=20200101",
            "必须同时填写\"所在党支部\"、\"进入党支部日期\"、\"进入党支部类型\"！");
        row("C03 passes", "C03", "C0317=<无>;C0301=1;C0304=1;C0307=1", "");
        row("C06 result needs end", "C06", "C0603=10", "填了“评议结果、评议奖惩情况、原因”，必须填写“评议结束日期”！");
        row("C06 end needs result", "C06", "C0602=20200101", "填了“评议结束日期”，必须填写“评议结果”！");
        row("C06 reward needs reason", "C06", "C0602=20200101;C0603=30;C0604=25",
            "填了“评议奖惩情况”，必须填写“评议奖惩原因”！");
        row("C06 punishment needs reason", "C06", "C0602=20200101;C0603=30;C0604=11",
            "\"评议奖惩情况\"为\"纪律处分\"和\"其他处理情况\"，必须填写\"评议奖惩原因\"！");
        row("C06 end after start", "C06", "C0601=20200102;C0602=20200101;C0603=10",
            "\"结束评议日期\"必须晚于\"开展评议日期\"！");
        row("C09 type", "C09", "C0904=20200101", "流动党员信息籍中填写了任何内容的,必须填写\"流动党员类型\"！");
        row("C12 return after leaving", "C12", "C1237=20200102;C1255=20200101",
            "\"回国日期\"必须晚于\"出国（境）日期\"！");
        row("C62 old member", "C62", "C6206=1", "选择建国前入党没有工作老党员的，必须填写是否享受优抚对象抚恤补助！");
        row("C62 hardship", "C62", "C6212=1", "填写生活困难党员类型的必须填写是否享受城镇最低生活保障费！");
        // The set text can be a comma-joined list; here the A01 rules run because "A01" is in it.
        row("card sets", "A01,A08,A98,C02,C03", "A0101=O'Neil", "姓名中不能含英文单引号！");
    }
    // Each row calls CheckRecordRules with no database, so only rules that need no stored rows are
    // exercised.
    void recordRules()
    {
        QFETCH(QString, set);
        QFETCH(QString, record);
        QFETCH(QString, message);
        QCOMPARE(CheckRecordRules(recordOf(record), set, context()), message);
    }

    void crossItemRules_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("message");
        // These rows go through CheckCrossItemRules. With today at 15 June 2024, a date of
        // "20250101" or later is over the next-year limit.
        row("C06 punishment unqualified", "C06", "C0604=11;C0603=20",
            "“民主评议”中“评议奖惩情况”有惩罚信息记录的党员，其“评议结果”必须为“不合格”！");
        row("C06 commendation excellent", "C06", "C0604=01;C0603=20",
            "“民主评议”中“评议奖惩情况”有表彰信息记录的党员，其“评议结果”必须为“优秀”！");
        row("C06 commendation passes", "C06", "C0604=01;C0603=10", "");
        row("C06 qualified without reward", "C06", "C0607=1;C0603=20",
            "\"评议结果\"为\"合格\"时,必须不填写\"评议奖惩情况\"、\"评议奖惩原因\"！");
        // Identity numbers must have 15 or 18 characters, digits only except an 'X'. A lowercase
        // 'x' passes too.
        row("A01 id length", "A01", "A0184=123456789012345a", "“身份证号码”只能为15或18位！");
        row("A01 id characters", "A01", "A0184=12345678901234567a", "“身份证号码”只能为数字或X！");
        row("A01 id lowercase x", "A01", "A0184=11010519800515123x", "");
        row("A01 telephone", "A01", "A0124=abc", "“联系电话”不为空时,只能为数字或(,),-！");
        // The limit itself fails, while 20241231 passes.
        row("A01 work next year", "A01", "A0134=20250101", "\"参加工作日期\" 超过当前系统年份加1年！");
        row("A01 work 31 December", "A01", "A0134=20241231", "");
        // Six-digit text for January of next year passes here, although validDateTexts rejects the
        // same "202501".
        row("A01 work six digits next January", "A01", "A0134=202501", "");
        row("A01 work none", "A01", "A0134=<无>", "");
        row("A01 other party next year", "A01", "A0144=20250101", "\"加入其他党团日期\" 超过当前系统年份加1年！");
        row("A02 appointment", "A02", "A0243=20250101", "\"批准任职日期\" 超过当前系统年份加1年！");
        row("A02 dismissal", "A02", "A0265=20260101", "\"批准免职日期\" 超过当前系统年份加1年！");
        row("A06 qualification", "A06", "A0604=20250101", "\"获得资格日期\" 超过当前系统年份加1年！");
        row("A06 appointment start", "A06", "A0631=20250101", "\"聘任开始日期\" 超过当前系统年份加1年！");
        row("A06 appointment end", "A06", "A0634=20250101", "\"聘任终止日期\" 超过当前系统年份加1年！");
        row("A08 no degree", "A08", "A0851=1;A0801=2C",
            "学历\"选\"大专、大学普通班、中央党校大专、省委党校大专、中等职业学校及以下\"的，则\"学位\"不可选！");
        row("A08 enrolment", "A08", "A0804=20250101", "\"入学日期\" 超过当前系统年份加1年！");
        row("A08 graduation", "A08", "A0807=20250101", "\"毕业日期\" 超过当前系统年份加1年！");
        row("A08 degree date", "A08", "A0854=20250101", "\"学位授予日期\" 超过当前系统年份加1年！");
        row("A08 graduation after enrolment", "A08", "A0804=20200102;A0807=20200101",
            "\"毕业日期\"应该晚于\"入学日期\"！");
        row("A98 student", "A98", "A9831=1;A9811=31", "工作岗位选\"学生\"，必须不填写\"一线情况\"！");
        row("A98 retired", "A98", "A9831=1;A9811=51", "选\"离退休人员\"，必须不填写\"一线情况\"！");
        row("A98 start", "A98", "A9801=20250101", "\"开始日期\" 超过当前系统年份加1年！");
        row("A98 end", "A98", "A9804=20250101", "\"截止日期\" 超过当前系统年份加1年！");
        row("A14 name needs level and date", "A14", "A1404=11",
            "填写\"奖惩名称\"必须填写\"批准机关级别\"和\"奖惩批准日期\"！");
        row("A14 date needs name", "A14", "A1407A=20200101", "必须同时填写\"奖惩名称\"和\"奖惩批准日期\"！");
        row("A14 punishment reason", "A14", "A1404=41;A1414=1;A1407A=20200101",
            "填写\"处分情况\"必须填写\"奖惩原因\"！");
        row("A14 approval next year", "A14", "A1404=11;A1414=1;A1407A=20250101",
            "“奖惩批准日期”超过当前系统年份加1年！");
        row("A14 withdrawal next year", "A14", "A1404=11;A1414=1;A1407A=20200101;A1424=20250101",
            "“奖惩撤销日期”超过当前系统年份加1年！");
        // Joining must not be before 19210701. The row below shows 19210701 itself passes, despite
        // the "later than" wording of the message.
        row("C02 before 1921-07-01", "C02", "C0201A=19210630", "\"加入Corvane组织日期\"必须晚于\"1921年7月1日\"！");
        row("C02 exactly 1921-07-01, first period", "C02", "C0201A=19210701;C0217=19210702", "");
        // 20200101 to 20201230 is 364 days because 2020 has 366 days. The window accepts 365 to
        // 730 days inclusive, so 364 and 731 fail.
        row("C02 probation 364 days", "C02", "C0201A=20200101;C0217=20201230",
            "转正日期必须大于加入Corvane组织日期一年以上,小于两年以下！");
        row("C02 probation 365 days", "C02", "C0201A=20200101;C0217=20201231", "");
        row("C02 probation 730 days", "C02", "C0201A=20200101;C0217=20211231", "");
        row("C02 probation 731 days", "C02", "C0201A=20200101;C0217=20220101",
            "转正日期必须大于加入Corvane组织日期一年以上,小于两年以下！");
        row("C02 probation same day", "C02", "C0201A=20200101;C0217=20200101",
            "转正日期必须大于加入Corvane组织日期一年以上,小于两年以下！");
        // Joining in 1930 with a 7-day probation passes, and a next-year restore date is not
        // reported. The row for restoring next year shows the same date failing for a 2020 join.
        row("C02 second period skips next-year checks", "C02", "C0201A=19300101;C0217=19300108;C0247=20250101", "");
        // In this period the joining dates 19690401 to 19770811 inclusive pass with a one-day
        // probation. The days just outside it, 19690331 and 19770812, fail the window.
        row("C02 third period, first day", "C02", "C0201A=19690401;C0217=19690402", "");
        row("C02 third period, last day", "C02", "C0201A=19770811;C0217=19770812", "");
        row("C02 day after the third period", "C02", "C0201A=19770812;C0217=19770813",
            "转正日期必须大于加入Corvane组织日期一年以上,小于两年以下！");
        row("C02 day before the third period", "C02", "C0201A=19690331;C0217=19690401",
            "转正日期必须大于加入Corvane组织日期一年以上,小于两年以下！");
        // 20231231 to 20250101 is 367 days, inside the window, so only the next-year rule fires.
        row("C02 full membership next year", "C02", "C0201A=20231231;C0217=20250101",
            "\"转正日期\" 超过当前系统年份加1年！");
        row("C02 leaving next year", "C02", "C0221A=20250101", "\"离开Corvane组织日期\" 超过当前系统年份加1年！");
        row("C02 restoring next year", "C02", "C0201A=20200101;C0217=20201231;C0247=20250101",
            "\"恢复党籍日期\" 超过当前系统年份加1年！");
        row("C03 entry", "C03", "C0304=20250101", "\"进入党支部日期\" 超过当前系统年份加1年！");
        row("C03 leaving", "C03", "C0317=20250101", "\"转离党支部日期\" 超过当前系统年份加1年！");
        row("C09 flow date", "C09", "C0904=20250101", "\"流(出)入日期\" 超过当前系统年份加1年！");
        row("C12 leaving", "C12", "C1237=20250101", "\"出国境日期\" 超过当前系统年份加1年！");
        row("C12 return", "C12", "C1255=20250101", "\"回国日期\" 超过当前系统年份加1年！");
        row("D01 election", "D01", "D0171=20250101", "\"领导班子当选日期\" 超过当前系统年份加1年！");
        row("D05 date", "D05", "D0507=20250101", "\"奖惩日期\" 超过当前系统年份加1年！");
    }
    void crossItemRules()
    {
        QFETCH(QString, set);
        QFETCH(QString, record);
        QFETCH(QString, message);
        QCOMPARE(CheckCrossItemRules(recordOf(record), set, context()), message);
    }

    // A whole-number item holding "2x1" or "1.5" makes CheckRecordRules throw EConvertError
    // instead of returning a message.
    void wholeNumbersThatAreNot()
    {
        QVERIFY_THROWS_EXCEPTION(
            EConvertError,
            CheckRecordRules(recordOf(QStringLiteral("C0221A=20200101;C0231=2x1")), QStringLiteral("C02"), context()));
        QVERIFY_THROWS_EXCEPTION(
            EConvertError,
            CheckRecordRules(recordOf(QStringLiteral("D0101=x;D0107=1;D0178=1.5")), QStringLiteral("D01"), context()));
    }

    // IsValidDateText takes the item code because the allowed range depends on the item.
    void validDateTexts_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Empty text and "<无>" both count as valid, meaning no date.
        QTest::newRow("empty") << "A0134"
                               << "" << true;
        QTest::newRow("none") << "A0134"
                              << "<无>" << true;
        QTest::newRow("letters") << "A0134"
                                 << "abcdef" << false;
        QTest::newRow("four digits") << "A0134"
                                     << "2020" << false;
        QTest::newRow("seven digits") << "A0134"
                                      << "2020010" << false;
        // Only six or eight digits are accepted. Eight-digit text must be a real calendar day, and
        // 30 February fails.
        QTest::newRow("six digits") << "A0134"
                                    << "202002" << true;
        QTest::newRow("30 February") << "A0134"
                                     << "20200230" << false;
        QTest::newRow("29 February of a leap year") << "A0134"
                                                    << "20200229" << true;
        // The general lower bound is 1890: 18891231 fails, and the six-digit "189001" passes.
        QTest::newRow("before 1890") << "A0134"
                                     << "18891231" << false;
        QTest::newRow("1890") << "A0134"
                              << "189001" << true;
        QTest::newRow("month 13") << "A0134"
                                  << "202013" << false;
        // "202412" is accepted although December is after June, while 20240616 is rejected.
        // Six-digit text is therefore not held to a day; by contrast, "202501" in the following
        // year fails.
        QTest::newRow("later month, six digits") << "A0134"
                                                 << "202412" << true;
        QTest::newRow("tomorrow") << "A0134"
                                  << "20240616" << false;
        QTest::newRow("today") << "A0134"
                               << "20240615" << true;
        QTest::newRow("next year") << "A0134"
                                   << "202501" << false;
        // D0177 and A0634 may lie far in the future, unlike A0134, which stops at today.
        QTest::newRow("term end far ahead") << "D0177"
                                            << "20991231" << true;
        QTest::newRow("appointment end far ahead") << "A0634"
                                                   << "20991231" << true;
        // C0201A starts at January 1921 instead of 1890.
        QTest::newRow("joining December 1920") << "C0201A"
                                               << "192012" << false;
        QTest::newRow("joining January 1921") << "C0201A"
                                              << "192101" << true;
    }
    void validDateTexts()
    {
        QFETCH(QString, item);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(IsValidDateText(item, text, kClock), valid);
    }

    void dateTextConversions()
    {
        // A six-digit month is completed to the 15th: "198005" becomes "19800515". Eight-digit
        // text is unchanged, and "<无>" gives a null string.
        QCOMPARE(CompleteDateText(QStringLiteral("198005")), QStringLiteral("19800515"));
        QCOMPARE(CompleteDateText(QStringLiteral("19800501")), QStringLiteral("19800501"));
        QCOMPARE(CompleteDateText(QStringLiteral("<无>")), QString());
        QCOMPARE(DateTextToDate(QStringLiteral("198005")), QDate(1980, 5, 15));
        QCOMPARE(DateTextToDate(QStringLiteral("19800501")), QDate(1980, 5, 1));
        // The surrounding spaces are trimmed. Characters 7 to 12 of a 15-digit number, "800515",
        // get "19" in front; an 18-digit number gives characters 7 to 14, "19800515". A
        // 17-character number or a null string gives an empty result.
        QCOMPARE(BirthDateFromIdNumber(QStringLiteral(" 110105800515123 ")), QStringLiteral("19800515"));
        QCOMPARE(BirthDateFromIdNumber(QStringLiteral("11010519800515123X")), QStringLiteral("19800515"));
        QCOMPARE(BirthDateFromIdNumber(QStringLiteral("11010519800515123")), QString());
        QCOMPARE(BirthDateFromIdNumber(QString()), QString());
        // The limit is 1 January of the year after the clock's year: 2024 gives "20250101".
        QCOMPARE(NextYearLimit(kClock), QStringLiteral("20250101"));
    }

    void organizationCategoryWithPersons()
    {
        TTestDatabase t;
        // A0160 is stored as "001 " with a trailing space, yet the rule still counts the person as
        // belonging to organization 001.
        ExecSql(t.db(), QStringLiteral("INSERT INTO A01 (A0000, A0101, A0160) VALUES ('p1', '张三', '001 ')"));
        // D0171 and D0177 are set so that the committee-term rule from recordRules_data does not
        // fire for category 631 below.
        const QString with = QStringLiteral("D0101=x;D0107=001;D0121=121;D0171=20200101;D0177=20230101");
        QCOMPARE(CheckRecordRules(recordOf(with), QStringLiteral("D01"), context(t.db())),
                 QStringLiteral("该组织下有人员信息,组织类别只能为“党支部、联合支部、党小组或未建党组织”"));
        QCOMPARE(
            CheckRecordRules(recordOf(with + QStringLiteral(";D0107=002")), QStringLiteral("D01"), context(t.db())),
            QString()); // no persons
        // Category 631 passes although organization 001 has a person, so this category is allowed
        // for an organization with persons.
        QCOMPARE(CheckRecordRules(recordOf(QStringLiteral("D0101=x;D0107=001;D0121=631;D0171=20200101;D0177=20230101")),
                                  QStringLiteral("D01"), context(t.db())),
                 QString());
    }

    void oneResultlessAppraisalPerPerson()
    {
        TTestDatabase t;
        // A person's other sets hold rows of persons of the main set.
        AddPerson(t.db(), QStringLiteral("p1"), QStringLiteral("001"));
        AddPerson(t.db(), QStringLiteral("p2"), QStringLiteral("001"));
        // RETURNING ROW_ID gives the stored row's identity. This row holds a C0601 date and an
        // empty C0603, so it counts as a row without a result.
        const QVariant rowId = QueryValue(
            t.db(),
            QStringLiteral("INSERT INTO C06 (A0000, C0601, C0603) VALUES ('p1', '20200101', '') RETURNING ROW_ID"));
        ExecSql(t.db(), QStringLiteral("INSERT INTO C06 (A0000) VALUES ('p1')")); // an empty row does not count
        const QString message = QStringLiteral("一个人不能存在两条以上没有“评议结果”的“民主评议”记录！");
        // The checked record has no C0603 either. A second result-less row for p1 is therefore
        // refused.
        TMapRecordValues second = recordOf(QStringLiteral("A0000=p1;C0601=20210101"));
        QCOMPARE(CheckCrossItemRules(second, QStringLiteral("C06"), context(t.db())), message);
        TMapRecordValues same = recordOf(QStringLiteral("A0000=p1;C0601=20200201"));
        same.Set(QStringLiteral("ROW_ID"), rowId); // editing the only result-less row
        QCOMPARE(CheckCrossItemRules(same, QStringLiteral("C06"), context(t.db())), QString());
        TMapRecordValues other = recordOf(QStringLiteral("A0000=p2;C0601=20210101"));
        // p2 has no C06 rows, so its first result-less record passes.
        QCOMPARE(CheckCrossItemRules(other, QStringLiteral("C06"), context(t.db())), QString());
    }
};

// QTEST_MAIN provides main, which runs the slots. The moc include is needed because a Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(TestCheckRules)
#include "tst_check_rules.moc"

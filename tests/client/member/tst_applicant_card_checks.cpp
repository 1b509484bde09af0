// The checks of the applicant card's entries in their order, each naming the
// item to focus; the age at the application in whole years; and the
// dependency check of an application record's stages.

#include "client/check/RecordValues.h"
#include "client/member/ApplicantCard.h"

#include <QtTest>

namespace {

// A card that passes every check on 2024-06-01.
QVariantMap validCard()
{
    // Every test starts from this map and overrides or adds keys. The empty values are entries
    // that may be left blank. Born 19980307 and applying 20210301, the applicant is 22 at the
    // application, because his 2021 birthday on March 7 has not yet come.
    return {{"A0101", "李四"},   {"A0104", "2"},        {"A0117", "01"},       {"A0107A", "19980307"},
            {"A0111", "110000"}, {"A0184", ""},         {"A0134", "20200801"}, {"A0141", ""},
            {"A0144", ""},       {"A0801", "21"},       {"A0804", "20160901"}, {"A0807", "20200701"},
            {"A9811", "011"},    {"A9801", "20200801"}, {"C0101", "20210301"}, {"C0177", ""},
            {"C0181", ""},       {"C0123", ""}};
}

// Runs the entry checks and then the content checks, the latter only when the entries pass, so a
// row's expected refusal is the first failure in that order. The content checks get a clock fixed
// at 2024-06-01, which keeps the dates that are "after today" the same on every run.
TMemberCardRefusal check(const QVariantMap& card)
{
    const TMapRecordValues values(card);
    TMemberCardRefusal r = CheckApplicantCardEntries(values);
    if (r.ok())
        r = CheckApplicantCardContent(values, TFixedClock(QDate(2024, 6, 1)));
    return r;
}

} // namespace

// Each refusal row changes a valid card in one or two entries and names the one refusal it
// expects: both the message and the item to focus.
class TestApplicantCardChecks : public QObject {
    Q_OBJECT
private slots:
    // The card is checked a second time only to put the refusal's message into the failure text.
    void validCardPasses() { QVERIFY2(check(validCard()).ok(), qPrintable(check(validCard()).Message)); }

    void refusals_data()
    {
        // The map of entries that replace or add to validCard(), the item that should get the
        // focus, and the exact message.
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("message");
        const auto row = [](const char* name, QVariantMap changes, const char* item, const char* message) {
            QTest::newRow(name) << changes << QString::fromUtf8(item) << QString::fromUtf8(message);
        };
        // With both name and sex blank, the name is reported. The name's single space is expected
        // to count as empty.
        row("name missing before sex", {{"A0101", " "}, {"A0104", ""}}, "A0101", "“姓名”不能为空！");
        row("ethnicity missing", {{"A0117", ""}}, "A0117", "“民族”不能为空！");
        row("birth date missing", {{"A0107A", ""}}, "A0107A", "“出生日期”不能为空！");
        // A missing school start date is reported on the education item A0801, not on A0804
        // itself.
        row("school date missing focuses the education", {{"A0804", ""}}, "A0801", "“入学日期”不能为空！");
        row("work post missing", {{"A9811", ""}}, "A9811", "“工作岗位”不能为空！");
        row("application date missing", {{"C0101", ""}}, "C0101", "“申请入党日期”不能为空！");
        // The identity number "1" is malformed, but the missing application date is expected
        // first, so required entries come before the identity number's format.
        row("required items before the identity number", {{"C0101", ""}, {"A0184", "1"}}, "C0101",
            "“申请入党日期”不能为空！");
        // The length is judged before the characters. Seventeen digits give the length message,
        // and eighteen characters ending in Y give the character message.
        row("identity number of 17 characters", {{"A0184", "11010119980307123"}}, "A0184",
            "“身份证号码”只能为15或18位！");
        row("identity number with a letter", {{"A0184", "11010119980307123Y"}}, "A0184", "“身份证号码”只能为数字或X！");
        row("application date as text", {{"C0101", "2021"}}, "C0101", "“申请入党日期”格式不正确！");
        row("activist date of February 30", {{"C0177", "20210230"}}, "C0177", "“列为入党积极分子日期”格式不正确！");
        // Both dates are malformed and C0181 is the one reported, so C0123 comes after it in the
        // order.
        row("training date after the activist date is checked last", {{"C0181", "x"}, {"C0123", "y"}}, "C0181",
            "“列为发展对象日期”格式不正确！");
        // The post starts on 20190101, before the start of work on 20200801. The refusal focuses
        // the start of work A0134, not the post.
        row("post before the start of work", {{"A9801", "20190101"}}, "A0134",
            "“参加工作日期”应早于“工作岗位开始日期”！");
        // Born 19980307 and applying 20130306, the applicant is 14, one day short of his birthday
        // in 2013. The age refusal names no item.
        row("fourteen at the application", {{"C0101", "20130306"}}, "", "申请入党时年龄不应小于15岁！");
        // A0141 is filled and its start date A0144 is empty, so the focus goes to A0144. This
        // message uses straight quotes, unlike the others.
        row("other party without its date", {{"A0141", "03"}}, "A0144",
            "\"其他党团\"中有其他党团名称必须填写\"开始时间\"！");
        // A0134 is 20240602, one day after the fixed date 2024-06-01, and it is reported as a
        // format error. A9801 becomes "<无>" so that no post start date is left to compare with the
        // start of work.
        row("start of work after today", {{"A0134", "20240602"}, {"A9801", "<无>"}}, "A0134",
            "“参加工作日期”格式不正确！");
    }
    void refusals()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(QString, item);
        QFETCH(QString, message);
        QVariantMap card = validCard();
        // insert replaces a key the valid card already has and adds any other key.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            card.insert(it.key(), it.value());
        const TMemberCardRefusal r = check(card);
        QCOMPARE(r.Message, message);
        QCOMPARE(r.Item, item);
    }

    // The age counts whole years: the birthday of the year of the
    // application must have come.
    void ageInWholeYears_data()
    {
        QTest::addColumn<QString>("born");
        QTest::addColumn<QString>("applied");
        QTest::addColumn<int>("age");
        // Born 19900601 and applying 20050531, the birthday of 2005 is one day away, so the age is
        // still 14.
        QTest::newRow("day before the fifteenth birthday") << "19900601"
                                                           << "20050531" << 14;
        QTest::newRow("fifteenth birthday") << "19900601"
                                            << "20050601" << 15;
        QTest::newRow("same year, earlier month") << "19901201"
                                                  << "20050101" << 14;
        // A birth date of year and month only counts from the first of the month: 199006 to
        // 20050601 is exactly 15.
        QTest::newRow("day unknown counts as the first") << "199006"
                                                         << "20050601" << 15;
        // A birth date that is not a date, or is "<无>", gives -1 and no age.
        QTest::newRow("not a date") << "1990"
                                    << "20050601" << -1;
        QTest::newRow("no date") << "<无>"
                                 << "20050601" << -1;
    }
    // The born and applied values are passed as text, in the same forms the card holds.
    void ageInWholeYears()
    {
        QFETCH(QString, born);
        QFETCH(QString, applied);
        QFETCH(int, age);
        QCOMPARE(AgeInWholeYears(born, applied), age);
    }

    // The age limit at its edge: an application made on the fifteenth birthday passes, and one
    // made on the day before is refused with ApplicantCard::TooYoung. The school start date moves
    // to 20060901 along with the birth and application dates.
    void youngestApplicantPasses()
    {
        QVariantMap card = validCard();
        card.insert("A0107A", "19900601");
        card.insert("C0101", "20050601");
        card.insert("A0804", "20060901");
        QVERIFY(check(card).ok());
        card.insert("C0101", "20050531");
        QCOMPARE(check(card).Message, ApplicantCard::TooYoung);
    }

    // The stage check looks at one application record alone. It returns an empty string when every
    // filled stage has the stages it needs.
    void dependencies_data()
    {
        QTest::addColumn<QVariantMap>("c01");
        QTest::addColumn<QString>("message");
        const QString q = QStringLiteral("\"");
        // Builds the expected message from the later stage and the missing earlier one, wrapped in
        // straight quotes.
        const auto needs = [q](const char* stage, const char* earlier) {
            return QStringLiteral("填写") + q + QString::fromUtf8(stage) + q + QStringLiteral("时，必须要填写") + q
                + QString::fromUtf8(earlier) + q;
        };
        QTest::newRow("application only") << QVariantMap{{"C0101", "20200101"}} << QString();
        // The values "1" to "5" are not dates, and the row still expects no refusal, so this check
        // looks only at which stages are filled.
        QTest::newRow("every stage")
            << QVariantMap{{"C0101", "1"}, {"C0177", "2"}, {"C0181", "3"}, {"C0184", "4"}, {"C0187", "5"}} << QString();
        QTest::newRow("activist without application")
            << QVariantMap{{"C0177", "20200101"}} << needs("列为入党积极分子日期", "申请入党日期");
        QTest::newRow("development object without application")
            << QVariantMap{{"C0181", "3"}} << needs("列为发展对象日期", "申请入党日期");
        QTest::newRow("development object without activist")
            << QVariantMap{{"C0101", "1"}, {"C0181", "3"}} << needs("列为发展对象日期", "列为入党积极分子日期");
        QTest::newRow("branch meeting without development object")
            << QVariantMap{{"C0101", "1"}, {"C0177", "2"}, {"C0184", "4"}}
            << needs("支部大会通过日期", "列为发展对象日期");
        // An empty C0181 counts as missing. With both the activist and development object dates
        // missing, the approval is expected to name the activist date.
        QTest::newRow("approval without activist") << QVariantMap{{"C0101", "1"}, {"C0181", ""}, {"C0187", "5"}}
                                                   << needs("上级党组织批准日期", "列为入党积极分子日期");
        QTest::newRow("approval without development object")
            << QVariantMap{{"C0101", "1"}, {"C0177", "2"}, {"C0187", "5"}}
            << needs("上级党组织批准日期", "列为发展对象日期");
    }
    void dependencies()
    {
        QFETCH(QVariantMap, c01);
        QFETCH(QString, message);
        // An empty expected message means the record passes the check.
        QCOMPARE(C01DependencyRefusal(TMapRecordValues(c01)), message);
    }
};

// QTEST_MAIN provides the main function and the application object, then runs every private slot.
QTEST_MAIN(TestApplicantCardChecks)
#include "tst_applicant_card_checks.moc"

// The checks of the member card's entries, in their order: each refusal
// names the item whose control takes the focus, and the first failing check
// is the one reported.

#include "client/check/RecordValues.h"
#include "client/member/MemberCard.h"

#include <QtTest>

namespace {

// A card that passes every check on 2024-06-01.
QVariantMap validCard()
{
    // Each test row overwrites only the keys it lists on this map, so a row differs from a passing
    // card only by those changes. A0141 and A0144 are both empty here, which is the one pairing of
    // the other-party items that passes.
    return {{"A0101", "张三"},
            {"A0104", "1"},
            {"A0117", "01"},
            {"A0107A", "19900307"},
            {"A0111", "110000"},
            {"A0184", "11010119900307123X"},
            {"A0124", "010-66551234"},
            {"A0134", "20120801"},
            {"A0141", ""},
            {"A0144", ""},
            {"A0801", "21"},
            {"A0804", "20080901"},
            {"A0807", "20120701"},
            {"A9811", "011"},
            {"A9801", "20120801"},
            {"C0201A", "20150701"},
            {"C0217", "20160701"},
            {"C0304", "20150701"}};
}

// The entry checks run first, and the content checks run only once the entry checks pass. An entry
// refusal therefore hides any content refusal.
TMemberCardRefusal check(const QVariantMap& card)
{
    const TMapRecordValues values(card);
    // The map is wrapped as record values, so the checks read the card the same way they read a
    // stored record.
    TMemberCardRefusal r = CheckMemberCardEntries(values);
    if (r.ok())
        r = CheckMemberCardContent(values, TFixedClock(QDate(2024, 6, 1)));
    return r;
}

} // namespace

class TestMemberCardChecks : public QObject {
    Q_OBJECT
private slots:
    void validCardPasses() { QVERIFY(check(validCard()).ok()); }

    void refusals_data()
    {
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("message");
        // The item and message literals are UTF-8 and become QStrings, so they compare directly
        // with the refusal's fields. The name is the row's data tag in test output.
        const auto row = [](const char* name, QVariantMap changes, const char* item, const char* message) {
            QTest::newRow(name) << changes << QString::fromUtf8(item) << QString::fromUtf8(message);
        };
        row("15-character identity number is fine, 16 is not", {{"A0184", "1101011990030712"}}, "A0184",
            "“身份证号码”只能为15或18位！");
        row("lower-case x is a check digit, y is not", {{"A0184", "11010119900307123y"}}, "A0184",
            "“身份证号码”只能为数字或X！");
        // Both the identity number and the phone are wrong in this row. The expected item is
        // A0184, which proves that the earlier check is the one reported.
        row("identity number before phone", {{"A0184", "1"}, {"A0124", "a"}}, "A0184", "“身份证号码”只能为15或18位！");
        row("phone ending in a letter", {{"A0124", "66551234x"}}, "A0124", "“联系电话”不为空时,只能为数字或(,),-！");
        row("name missing before sex", {{"A0101", " "}, {"A0104", ""}}, "A0101", "“姓名”不能为空！");
        row("ethnicity missing", {{"A0117", ""}}, "A0117", "“民族”不能为空！");
        row("birth date missing", {{"A0107A", ""}}, "A0107A", "“出生日期”不能为空！");
        row("school date missing", {{"A0804", ""}}, "A0804", "“入学日期”不能为空！");
        row("work post missing", {{"A9811", ""}}, "A9811", "“工作岗位”不能为空！");
        row("joining date missing", {{"C0201A", ""}}, "C0201A", "“加入Corvane日期”不能为空！");
        row("branch date missing", {{"C0304", ""}}, "C0304", "“进入支部日期”不能为空！");
        // Only A0804 changes, yet the refusal names A0807. The item given the focus is the
        // graduation date, not the date that was edited.
        row("school after graduation", {{"A0804", "20130101"}}, "A0807", "\"毕业日期\"应该晚于\"入学日期\"！");
        row("other party's date without a date", {{"A0144", "2019"}}, "A0144", "“其他党团开始日期”格式不正确！");
        row("graduation of February 30", {{"A0807", "20120230"}}, "A0807", "“毕业(授予)日期”格式不正确！");
        row("full membership as text", {{"C0217", "abc"}}, "C0217", "“转正日期”格式不正确！");
        // Only A9801 changes, yet the focus goes to A0134, the other date in the comparison.
        row("post before the start of work", {{"A9801", "20110101"}}, "A0134",
            "“参加工作日期”应早于“工作岗位开始日期”！");
        row("other party without its date", {{"A0141", "03"}}, "A0144",
            "\"其他党团\"中有其他党团名称必须填写\"开始时间\"！");
        row("other party's date without the party", {{"A0144", "20100101"}}, "A0141",
            "\"其他党团\"中有\"开始时间\"必须填写\"其他党团\"名称！");
    }
    void refusals()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(QString, item);
        QFETCH(QString, message);
        QVariantMap card = validCard();
        // QVariantMap::insert replaces the existing value, so each change overrides the valid
        // card's entry with the same key.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            card.insert(it.key(), it.value());
        const TMemberCardRefusal r = check(card);
        // The message is compared before the item, so a failure first shows which check actually
        // fired.
        QCOMPARE(r.Message, message);
        QCOMPARE(r.Item, item);
    }

    void passes_data()
    {
        QTest::addColumn<QVariantMap>("changes");
        // This is 15 characters and passes, while the 16-character number in the refusal rows is
        // refused with the length message.
        QTest::newRow("15-character identity number") << QVariantMap{{"A0184", "110101900307123"}};
        QTest::newRow("no identity number, no phone") << QVariantMap{{"A0184", ""}, {"A0124", ""}};
        QTest::newRow("education 9 without school date") << QVariantMap{{"A0801", "9"}, {"A0804", ""}};
        QTest::newRow("graduation unknown") << QVariantMap{{"A0807", "<无>"}};
        QTest::newRow("no other party: code 12 without date") << QVariantMap{{"A0141", "12"}};
        QTest::newRow("month-only dates") << QVariantMap{{"A0107A", "199003"}, {"C0304", "201507"}};
    }
    void passes()
    {
        QFETCH(QVariantMap, changes);
        QVariantMap card = validCard();
        for (auto it = changes.begin(); it != changes.end(); ++it)
            card.insert(it.key(), it.value());
        const TMemberCardRefusal r = check(card);
        // QVERIFY2 prints the refusal's message when the check fails, so the failure output names
        // the check that refused.
        QVERIFY2(r.ok(), qPrintable(r.Message));
    }
};

QTEST_APPLESS_MAIN(TestMemberCardChecks)
#include "tst_member_card_checks.moc"

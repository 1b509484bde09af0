// The checks of the organization card before a save, in their order, against
// a real database for the parts that look into it (persons of the
// organization, codes in use, the user's scope).

#include "client/check/RecordValues.h"
#include "client/org/OrgCardChecks.h"
#include "client/org/OrgCode.h"
#include "client/org/OrgCodeChecks.h"
#include "common/database/SqlExec.h"

#include "tests/support/TestDatabase.h"

#include <QtTest>

namespace {

// The fixed day makes date checks independent of when the suite runs: D0144=20250101 falls after
// 2024-06-15 and is refused, while the valid branch's D0177 of 20260101 passes, so the future rule
// applies only to some items.
const TFixedClock kClock(QDate(2024, 6, 15));

// A complete, valid branch: every case changes what it tests.
QVariantMap validBranch()
{
    // Every row of refusals changes only the items named in its changes column, so a message
    // expected there can only come from that change; the base must pass every check, as the "valid
    // new child" row with no message shows.
    return {{"D0101", "第一支部"}, {"D0121", "631"},      {"D0123", "1"},
            {"D0174", "1"},        {"D0171", "20230101"}, {"D0177", "20260101"},
            {"D0144", "200001"},   {"D0192", "100081"},   {"D0193", "(010)6201-1234"}};
}

} // namespace

// One database is built once and shared by every data row, so no row may rely on something another
// row wrote.
class TestOrgCardChecks : public QObject {
    Q_OBJECT
    std::unique_ptr<TTestDatabase> m_database;

private slots:
    void initTestCase()
    {
        m_database = std::make_unique<TTestDatabase>();
        const QSqlDatabase db = m_database->db();
        // Seeds the parent 001.001 and its children 002, 00A and 003, each with its parent column
        // derived by OrgParentCode; these make "00a", "003" and the top code "001.001" come out as
        // taken.
        for (const char* code : {"001.001", "001.001.002", "001.001.00A", "001.001.003"})
            ExecSql(db, QStringLiteral("INSERT INTO D01 (D0107, D0127, D0101, D0121) VALUES (?, ?, ?, '631')"),
                    {QLatin1String(code), TextValue(OrgParentCode(QLatin1String(code))), QLatin1String(code)});
        // Person p1 belongs to 001.001.002, which is what makes changing that organization's
        // category refused in "persons keep a branch".
        ExecSql(
            db,
            QStringLiteral("INSERT INTO A01 (A0000, A0101, A0160, A0159) VALUES ('p1', '张三', '001.001.002', '5')"));
    }
    void cleanupTestCase() { m_database.reset(); }

    void refusals_data()
    {
        // Each change is split at its first '='; an empty value such as "D0101=" blanks the item
        // rather than removing it.
        QTest::addColumn<QString>("changes"); // "ITEM=value;..." over the valid branch
        QTest::addColumn<bool>("isNew");
        // An empty parent means the entry is a whole top code; an empty oldCode goes with a new
        // record.
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("oldCode");
        QTest::addColumn<QString>("entry");
        // An empty message and focus mean the card is accepted.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString p = QStringLiteral("001.001");
        QTest::newRow("valid new child") << "" << true << p << ""
                                         << "005"
                                         << ""
                                         << "";
        QTest::newRow("lower-case section is the same code") << "" << true << p << ""
                                                             << "00b"
                                                             << ""
                                                             << "";
        QTest::newRow("postcode of five") << "D0192=10008" << true << p << ""
                                          << "005" << OrgCardMessages::PostcodeLength << "D0192";
        QTest::newRow("postcode ending in a letter") << "D0192=10008A" << true << p << ""
                                                     << "005" << OrgCardMessages::PostcodeDigits << "D0192";
        QTest::newRow("phone with a letter") << "D0193=6201x" << true << p << ""
                                             << "005" << OrgCardMessages::Phone << "D0193";
        QTest::newRow("fax with a dot") << "D0194=6201.1" << true << p << ""
                                        << "005" << OrgCardMessages::Fax << "D0194";
        // The code is blank here too, yet the postcode refusal is expected, so postcode checks run
        // before the code checks.
        QTest::newRow("postcode before code") << "D0192=1" << true << p << ""
                                              << "" << OrgCardMessages::PostcodeLength << "D0192";
        QTest::newRow("code blank") << "" << true << p << ""
                                    << "  " << OrgCodeMessages::Blank << "CODE";
        // With no parent, "01.001" is refused for its shape although the name is also blank, so
        // the code is checked before the name.
        QTest::newRow("code shape before name") << "D0101=" << true << ""
                                                << ""
                                                << "01.001" << OrgCodeMessages::Shape << "CODE";
        QTest::newRow("name blank") << "D0101=" << true << p << ""
                                    << "005" << OrgCardMessages::NameBlank << "D0101";
        QTest::newRow("category blank") << "D0121=" << true << p << ""
                                        << "005" << OrgCardMessages::CategoryBlank << "D0121";
        QTest::newRow("place blank") << "D0123=" << true << p << ""
                                     << "005" << OrgCardMessages::PlaceBlank << "D0123";
        QTest::newRow("election date no month") << "D0171=20231301" << true << p << ""
                                                << "005"
                                                << "“领导班子当选日期”格式不正确！"
                                                << "D0171";
        QTest::newRow("founding date in the future") << "D0144=20250101" << true << p << ""
                                                     << "005"
                                                     << "“批准建立党组织日期”格式不正确！"
                                                     << "D0144";
        // This row and the next one show the review dates must strictly increase: equal dates are
        // refused with focus on D0181.
        QTest::newRow("review dates in order") << "D0181=20240101;D0184=20240301" << true << p << ""
                                               << "005"
                                               << ""
                                               << "";
        QTest::newRow("review dates equal") << "D0181=20240101;D0184=20240101" << true << p << ""
                                            << "005" << OrgCardMessages::ReviewOrder << "D0181";
        // Category 611 with an empty D0171 needs election dates; the next row shows that setting
        // D0174 to 9 lets both dates stay blank.
        QTest::newRow("committee without election dates") << "D0121=611;D0171=" << true << p << ""
                                                          << "005" << OrgCardMessages::ElectionDates << "D0171";
        QTest::newRow("committee not elected") << "D0121=611;D0174=9;D0171=;D0177=" << true << p << ""
                                               << "005"
                                               << ""
                                               << "";
        // Through the card, a too-long section is refused with ExpectedBelow naming the parent,
        // not the Shape message the bare entry check gives for "0011".
        QTest::newRow("short section") << "" << true << p << ""
                                       << "05" << OrgCodeMessages::SectionTooShort(p) << "CODE";
        QTest::newRow("long section") << "" << true << p << ""
                                      << "0005" << OrgCodeMessages::ExpectedBelow(p) << "CODE";
        // A whole code typed below the parent is accepted as it stands; the same shape below
        // another parent is refused.
        QTest::newRow("whole code below the parent") << "" << true << p << ""
                                                     << "001.001.005"
                                                     << ""
                                                     << "";
        QTest::newRow("whole code below another") << "" << true << p << ""
                                                  << "001.002.005" << OrgCodeMessages::ExpectedBelow(p) << "CODE";
        // The seeded 001.001.00A makes "00a" taken, so codes are compared after upper-casing.
        QTest::newRow("taken section") << "" << true << p << ""
                                       << "00a" << OrgCodeMessages::Taken << "CODE";
        // At the top a single section is refused and two sections are enough, unless that code
        // already exists.
        QTest::newRow("top of six") << "" << true << ""
                                    << ""
                                    << "001" << OrgCodeMessages::TopTooShort << "CODE";
        QTest::newRow("top of two sections") << "" << true << ""
                                             << ""
                                             << "002.001"
                                             << ""
                                             << "";
        QTest::newRow("top taken") << "" << true << ""
                                   << ""
                                   << "001.001" << OrgCodeMessages::Taken << "CODE";
        // The entry composes to the organization's own old code, so it is not taken by itself;
        // category 611 is refused only because p1 sits in it, while 711 in the next row is
        // allowed.
        QTest::newRow("persons keep a branch") << "D0121=611" << false << p << "001.001.002"
                                               << "002" << OrgCardMessages::CategoryWithPersons << "D0121";
        QTest::newRow("party group holds persons") << "D0121=711" << false << p << "001.001.002"
                                                   << "002"
                                                   << ""
                                                   << "";
        QTest::newRow("changed code free") << "" << false << p << "001.001.002"
                                           << "009"
                                           << ""
                                           << "";
        // Changing an existing code to a sibling's section ("003") is refused like a new one.
        QTest::newRow("changed code taken") << "" << false << p << "001.001.002"
                                            << "003" << OrgCodeMessages::Taken << "CODE";
    }
    void refusals()
    {
        QFETCH(QString, changes);
        QFETCH(bool, isNew);
        QFETCH(QString, parent);
        QFETCH(QString, oldCode);
        QFETCH(QString, entry);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QVariantMap values = validBranch();
        // section(u'=', 1) keeps all text after the first '=', so values may themselves contain
        // '='.
        for (const QString& change : changes.split(u';', Qt::SkipEmptyParts))
            values.insert(change.section(u'=', 0, 0), change.section(u'=', 1));
        const TMapRecordValues record(values);
        // Every row runs as the same system user placed at 001.001, the parent most rows use.
        TUser user;
        user.UserId = 1;
        user.UserLog = QStringLiteral("admin");
        user.IsSystemUser = true;
        user.OrgCode = QStringLiteral("001.001");
        // Only one refusal comes back, holding a message and the item to focus, so rows with two
        // faults show which check comes first.
        const TOrgCardRefusal refusal =
            CheckOrgCard(record, {isNew, parent, oldCode, entry}, m_database->db(), user, kClock);
        QCOMPARE(refusal.Message, message);
        QCOMPARE(refusal.Item, focus);
    }

    void codeOfTheEntry()
    {
        // A section is upper-cased and appended to the parent with a dot; a top code is only
        // trimmed.
        QCOMPARE(OrgCardCode({true, "001.002.003", "", "00a"}), QStringLiteral("001.002.003.00A"));
        QCOMPARE(OrgCardCode({true, "", "", " 001.002 "}), QStringLiteral("001.002"));
        // For an existing record the code is built from the parent and the entry; the old code's
        // last section is dropped.
        QCOMPARE(OrgCardCode({false, "001", "001.002", "005"}), QStringLiteral("001.005"));
        // Typed whole below its parent: the code itself, never the parent's
        // part twice or a part of it.
        QCOMPARE(OrgCardCode({true, "430.101", "", "430.101.001"}), QStringLiteral("430.101.001"));
        QCOMPARE(OrgCardCode({false, "430.101", "430.101.001", "430.101.002"}), QStringLiteral("430.101.002"));
    }
};

QTEST_GUILESS_MAIN(TestOrgCardChecks)
#include "tst_org_card_checks.moc"

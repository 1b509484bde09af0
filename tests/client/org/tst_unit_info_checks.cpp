// The save checks of a unit, in the order the user is told about them: the
// first failing check wins, counts are compared only when both are filled.

#include "client/org/UnitInfoChecks.h"

#include <QtTest>

class TestUnitInfoChecks : public QObject {
    Q_OBJECT
private slots:
    void check_data()
    {
        QTest::addColumn<QStringList>("entry"); // name, D1624, D1631, D1634, D1691, D1692, D1694, D1697
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("message");
        using namespace UnitInfoMessages;
        // An empty item together with a null message is what a passing entry looks like; every
        // other row names the item the user is sent to and the message shown.
        auto row = [](const char* tag, QStringList entry, const char* item, const QString& message) {
            QTest::newRow(tag) << entry << QString::fromLatin1(item) << message;
        };
        row("complete", {"甲厂", "10", "31", "C", "10", "3", "5", "5"}, "", QString());
        // Staff 1 with 2 young members would also fail further down, but the blank name is
        // reported first, because the first failing check wins.
        row("blank name first", {"  ", "", "", "", "1", "2", "", ""}, "D1601A", NameBlank);
        row("enterprise needs relation", {"甲厂", "", "31", "C", "", "", "", ""}, "D1624", RelationBlank);
        // Nature 11 is one of the natures for which NatureWithoutEconomy is true (see the last
        // test), and here the blank relation passes; with 31 in the row above it is refused.
        row("other nature without relation", {"甲厂", "", "11", "C", "", "", "", ""}, "", QString());
        row("nature before trade", {"甲厂", "", "", "", "", "", "", ""}, "D1631", NatureBlank);
        row("trade", {"甲厂", "10", "31", " ", "", "", "", ""}, "D1634", TradeBlank);
        row("young over staff", {"甲厂", "10", "31", "C", "10", "11", "20", ""}, "D1692", YoungOverStaff);
        row("workers over staff", {"甲厂", "10", "31", "C", "10", "10", "11", "12"}, "D1694", WorkersOverStaff);
        row("experts over staff", {"甲厂", "10", "31", "C", "10", "", "", "11"}, "D1697", ExpertsOverStaff);
        // Neither 6 nor 5 exceeds 10 on its own, but 6 + 5 = 11 does, so the combined message is
        // reported on D1694.
        row("sum over staff", {"甲厂", "10", "31", "C", "10", "", "6", "5"}, "D1694", WorkersAndExpertsOverStaff);
        // Equal counts pass: 10 young out of 10 staff, and 5 + 5 = 10, so every limit is
        // inclusive.
        row("sum equal to staff", {"甲厂", "10", "31", "C", "10", "10", "5", "5"}, "", QString());
        // With staff blank no count is compared, so 99 is accepted everywhere.
        row("no staff: counts free", {"甲厂", "10", "31", "C", "", "99", "99", "99"}, "", QString());
        // As texts, "10" sorts before "9" and would pass; the refusal shows the counts are
        // compared as numbers, and 10 > 9.
        row("numbers, not texts", {"甲厂", "10", "31", "C", "9", "10", "", ""}, "D1692", YoungOverStaff);
    }
    void check()
    {
        QFETCH(QStringList, entry);
        QFETCH(QString, item);
        QFETCH(QString, message);
        const TUnitInfoEntry e{entry[0], entry[1], entry[2], entry[3], entry[4], entry[5], entry[6], entry[7]};
        const TUnitInfoRefusal r = CheckUnitInfo(e);
        QCOMPARE(r.Message, message);
        QCOMPARE(r.Item, item);
    }

    void natureWithoutEconomy()
    {
        for (const char* n : {"11", "21", "41"})
            QVERIFY(NatureWithoutEconomy(QLatin1String(n)));
        for (const char* n : {"31", "51", ""})
            QVERIFY(!NatureWithoutEconomy(QLatin1String(n)));
    }
};

QTEST_MAIN(TestUnitInfoChecks)
#include "tst_unit_info_checks.moc"

#include "client/records/CodeFieldRules.h"
#include "common/database/SqlExec.h"

#include "tests/support/TestDatabase.h"

#include <QtTest>

namespace {
// "A0801=2C;A9811=032" -> the record's values.
TRecordValues valuesOf(const QString& text)
{
    QHash<QString, QString> map;
    for (const QString& pair : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf(QLatin1Char('='));
        map.insert(pair.left(eq), pair.mid(eq + 1));
    }
    return [map](const QString& item) { return map.value(item); };
}

const QStringList kSampleCodes{"1",   "11",  "12", "142", "15", "2",   "23",  "2Z12", "2Z2",
                               "3",   "33",  "4",  "5",   "6",  "7",   "9",   "001",  "002",
                               "003", "021", "0A", "1A",  "2A", "999", "H00", "H12",  "S01"};
} // namespace

class TestCodeFieldRules : public QObject {
    Q_OBJECT
private slots:
    void filters_data()
    {
        QTest::addColumn<QString>("business");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("admitted"); // of kSampleCodes, "*" for no filter

        QTest::newRow("org category always H") << "PartyOrg"
                                               << "D3007"
                                               << ""
                                               << "H00,H12";
        QTest::newRow("D1634 when D1631 is 11") << "PartyOrg"
                                                << "D1634"
                                                << "D1631=11"
                                                << "S01";
        QTest::newRow("D1634 otherwise") << "PartyOrg"
                                         << "D1634"
                                         << "D1631=12"
                                         << "*";
        QTest::newRow("D1664 for 12") << "PartyOrg"
                                      << "D1664"
                                      << "D1660=12"
                                      << "1,11,15,2,2Z12,2Z2,3,4,5,6,7,9,001,002,003,021,0A,1A,2A,999,H00,H12,S01";
        QTest::newRow("D1664 for 22")
            << "PartyOrg"
            << "D1664"
            << "D1660=22"
            << "11,12,142,15,2,23,2Z12,2Z2,3,4,5,6,7,9,001,002,003,021,0A,1A,2A,999,H00,H12,S01";
        QTest::newRow("post 011") << "PartyMember"
                                  << "A9831"
                                  << "A9811=011"
                                  << "11,12,142,15,23,2Z12,2Z2,33,5,7,9,001,002,003,021,0A,1A,2A,999,H00,H12,S01";
        // The last matching row wins: 032 takes the "03" filter.
        QTest::newRow("post 032x")
            << "PartyMember"
            << "A9831"
            << "A9811=0321"
            << "1,11,12,142,15,23,2Z12,2Z2,3,33,4,5,7,9,001,002,003,021,0A,1A,2A,999,H00,H12,S01";
        QTest::newRow("post 4") << "PartyMember"
                                << "A9831"
                                << "A9811=41"
                                << "9";
        QTest::newRow("post unknown") << "PartyMember"
                                      << "A9831"
                                      << "A9811=9"
                                      << "*";
        QTest::newRow("C0307") << "PartyMember"
                               << "C0307"
                               << ""
                               << "1,11,12,142,15,001,002,1A";
        QTest::newRow("degree after 2C") << "PartyMember"
                                         << "A0851"
                                         << "A0801=2C"
                                         << "999";
        QTest::newRow("degree after 21") << "PartyMember"
                                         << "A0851"
                                         << "A0801=21"
                                         << "*";
        QTest::newRow("A1417 level 2") << "PartyMember"
                                       << "A1417"
                                       << "A1404= 21"
                                       << "1,11,12,142,15,1A";
        QTest::newRow("A1417 level 5") << "PartyMember"
                                       << "A1417"
                                       << "A1404=5"
                                       << "2,23,2Z12,2Z2,2A";
        QTest::newRow("A1417 no level") << "PartyMember"
                                        << "A1417"
                                        << ""
                                        << "*";
        QTest::newRow("C0604 result 30") << "PartyMember"
                                         << "C0604"
                                         << "C0603=30"
                                         << "1,11,12,142,15,2,23,2Z12,2Z2,1A,2A";
        QTest::newRow("C0607 result 10") << "PartyMember"
                                         << "C0607"
                                         << "C0603=10"
                                         << "1,11,12,142,15,1A";
        QTest::newRow("applicant kind")
            << "ApplyPartyMember"
            << "A0159"
            << ""
            << "1,11,12,142,15,2,23,2Z12,2Z2,3,33,9,001,002,003,021,0A,1A,2A,999,H00,H12,S01";
        QTest::newRow("applicant A1404") << "ApplyPartyMember"
                                         << "A1404"
                                         << ""
                                         << "2,23,2Z12,2Z2,3,33,5,2A";
        QTest::newRow("other business") << "HisPartyMember"
                                        << "A1404"
                                        << ""
                                        << "*";
    }
    void filters()
    {
        QFETCH(QString, business);
        QFETCH(QString, item);
        QFETCH(QString, record);
        QFETCH(QString, admitted);
        const TCodeFilter f = CodeFieldFilter(business, item, valuesOf(record));
        QStringList found;
        for (const QString& c : kSampleCodes)
            if (f.accepts(c))
                found << c;
        QCOMPARE(admitted == QLatin1String("*") ? f.isEmpty() : found.join(QLatin1Char(',')) == admitted, true);

        // The filter text, run by the database, admits exactly the same codes,
        // also when joined with the leaf condition.
        TTestDatabase t;
        ExecSql(t.db(), QStringLiteral("CREATE TEMP TABLE KZTEST (CODE varchar(10), CODE_LEAF varchar(1))"));
        for (const QString& c : kSampleCodes)
            ExecSql(t.db(), QStringLiteral("INSERT INTO KZTEST VALUES (?, ?)"),
                    {c, c == QLatin1String("1") ? "0" : "1"});
        const QString condition = CodeListCondition(QStringLiteral("KZTEST"), f);
        QSqlQuery q = ExecSql(t.db(), QStringLiteral("SELECT CODE FROM KZTEST WHERE ") + condition);
        QStringList byDatabase;
        while (q.next())
            byDatabase << q.value(0).toString();
        found.removeAll(QStringLiteral("1")); // not a leaf
        if (f.isEmpty())
            QCOMPARE(byDatabase.size(), kSampleCodes.size() - 1);
        else
            QCOMPARE(byDatabase, found);
    }

    void organizationLookupsTakeTheFilterAlone()
    {
        const TCodeFilter f = CodeFieldFilter(QStringLiteral("PartyOrg"), QStringLiteral("D3007"), valuesOf({}));
        QCOMPARE(CodeListCondition(QStringLiteral("D01"), f), QStringLiteral("(CODE LIKE 'H%')"));
        QCOMPARE(CodeListCondition(QStringLiteral("KZ01"), TCodeFilter{}), QStringLiteral("CODE_LEAF > '0'"));
    }

    void chooserRefusals_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("message");
        QTest::newRow("appraisal passed") << "C0604"
                                          << "C0603=20"
                                          << "\"评议结果\"为\"合格\"时\"评议奖惩情况\"、\"评议奖惩原因\"不可选";
        QTest::newRow("appraisal reason passed") << "C0607"
                                                 << "C0603=20"
                                                 << "\"评议结果\"为\"合格\"时\"评议奖惩情况\"、\"评议奖惩原因\"不可选";
        QTest::newRow("appraisal failed") << "C0604"
                                          << "C0603=30"
                                          << "";
        QTest::newRow("degree after 2C")
            << "A0851"
            << "A0801=2C"
            << "\"学历\"选\"大专、大学普通班、中央党校大专、省委党校大专、中等职业学校及以下\"的，则\"学位\"不可选";
        QTest::newRow("degree after 21") << "A0851"
                                         << "A0801=21"
                                         << "";
        QTest::newRow("student") << "A9831"
                                 << "A9811=31"
                                 << "选\"学生\"，则\"一线情况\"不可选";
        QTest::newRow("retired") << "A9831"
                                 << "A9811=5"
                                 << "选\"离退休人员\"，则\"一线情况\"不可选";
        QTest::newRow("worker") << "A9831"
                                << "A9811=011"
                                << "";
    }
    void chooserRefusals()
    {
        QFETCH(QString, item);
        QFETCH(QString, record);
        QFETCH(QString, message);
        QCOMPARE(CodeChooserRefusal(item, valuesOf(record)).value_or(QString()), message);
    }

    void dependentFields_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("switches"); // item:on/off:colour
        QTest::newRow("org 631") << "D01"
                                 << "D0121"
                                 << "631"
                                 << "D0181:on:R,D0184:on:R";
        QTest::newRow("org 111") << "D01"
                                 << "D0121"
                                 << "111"
                                 << "D0181:off:R,D0184:off:R";
        QTest::newRow("A0141 12") << "A01"
                                  << "A0141"
                                  << "12"
                                  << "A0144:off:N";
        QTest::newRow("A0141 11") << "A01"
                                  << "A0141"
                                  << "11"
                                  << "A0144:on:N";
        QTest::newRow("C0231 261") << "C02"
                                   << "C0231"
                                   << "261"
                                   << "C0227:off:R";
        QTest::newRow("C0231 214") << "C02"
                                   << "C0231"
                                   << "214"
                                   << "C0227:on:R";
        QTest::newRow("C62 any code") << "C62"
                                      << "C6201"
                                      << "1"
                                      << "C6213:on:N";
        QTest::newRow("C12 1") << "C12"
                               << "C1254"
                               << "1"
                               << "C1257:on:N,C1255:on:N";
        QTest::newRow("C12 2") << "C12"
                               << "C1254"
                               << "2"
                               << "C1257:off:N,C1255:off:N";
        QTest::newRow("unrelated") << "D01"
                                   << "D0101"
                                   << "x"
                                   << "";
    }
    void dependentFields()
    {
        QFETCH(QString, table);
        QFETCH(QString, item);
        QFETCH(QString, value);
        QStringList got;
        for (const TFieldSwitch& s : DependentFieldSwitches(table, item, value, true))
            got << QStringLiteral("%1:%2:%3")
                       .arg(s.item, s.enabled ? "on" : "off", s.colour == TFieldSwitch::Colour::Required ? "R" : "N");
        QTEST(got.join(QLatin1Char(',')), "switches");
    }
};

QTEST_GUILESS_MAIN(TestCodeFieldRules)
#include "tst_code_field_rules.moc"

// The SQL builder against the standard structure: statement texts compared
// exactly, each statement also executed, values that try to change a
// statement's meaning, and refused values.

#include "client/query/SQLBuilder.h"
#include "client/query/SubtreeRestriction.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/client/query/QueryTestSupport.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

// Each slot builds statements from the pipe-separated condition text through BuilderFromText and
// ConditionFromText, then compares the text exactly and, where it runs them, checks the row count
// against the three persons that initTestCase seeds.
class TestSQLBuilder : public QObject {
    Q_OBJECT
private:
    // Created in initTestCase and reset in cleanupTestCase only after UnloadStandardStructure, so
    // the structure is released while the database still exists.
    std::unique_ptr<TTestDatabase> m_db;

    // Steps through the result and counts the rows. Running each built statement this way shows
    // the text executes as well as matching the expected string.
    int rowCount(const QString& sql)
    {
        QSqlQuery q = ExecSql(m_db->db(), sql);
        int n = 0;
        while (q.next())
            ++n;
        return n;
    }

    // Values are bound through the ? placeholders, so a name holding a quote, such as O'Brien,
    // needs no escaping here. Every person gets A0104 '1' and SORTID 1, which is why SORTID >= 1
    // and SORTID not null match all three.
    void addPerson(const QString& key, const QString& name, const QString& category, const QString& org)
    {
        ExecSql(
            m_db->db(),
            QStringLiteral("INSERT INTO A01 (A0000, A0101, A0159, A0160, A0104, SORTID) VALUES (?, ?, ?, ?, '1', 1)"),
            {key, name, category, org});
    }

private slots:
    // Seeds one organization and three persons in it. P1 has category 5, P2 has category 4 and a
    // name with a quote, and P3 has category 1 and a name that looks like a set name.
    void initTestCase()
    {
        m_db = std::make_unique<TTestDatabase>();
        LoadStandardStructure(*m_db);
        // This D01 row with code 001 is what the joins on D0107 = A01.A0160 reach in the D01
        // cases.
        ExecSql(m_db->db(), QStringLiteral("INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001', '甲党委', '')"));
        addPerson(QStringLiteral("P1"), QStringLiteral("王小明"), QStringLiteral("5"), QStringLiteral("001"));
        addPerson(QStringLiteral("P2"), QStringLiteral("O'Brien"), QStringLiteral("4"), QStringLiteral("001"));
        addPerson(QStringLiteral("P3"), QStringLiteral("a02 x"), QStringLiteral("1"), QStringLiteral("001"));
        // Only P1 gets an A02 record, so a LEFT JOIN to A02 still returns three rows, while a
        // condition on A0215 can match P1 at most.
        ExecSql(m_db->db(), QStringLiteral("INSERT INTO A02 (A0000, A0215, A0243) VALUES ('P1', 'h01', '20200101')"));
    }
    void cleanupTestCase()
    {
        UnloadStandardStructure();
        m_db.reset();
    }

    // Expected texts include the builder's exact spacing, so a change of whitespace alone fails
    // the comparison. A leading '-' on a sort gives DESC, as the distinct row shows.
    void statements_data()
    {
        QTest::addColumn<QString>("main");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("conditions");
        QTest::addColumn<QStringList>("sorts");
        QTest::addColumn<bool>("decode");
        QTest::addColumn<bool>("views");
        QTest::addColumn<bool>("distinct");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("rows");

        QTest::newRow("no conditions, no sorts: select and joins only")
            << "A01" << QStringList{"A01.A0101", "A02.A0215"} << QStringList{} << QStringList{} << false << false
            << false << "SELECT A01.A0101,A02.A0215 FROM A01 LEFT JOIN A02 on A01.A0000 = A02.A0000" << 3;
        // '%王%' matches only P1's name, so one row.
        QTest::newRow("contain: LIKE with % on each side, markers removed")
            << "A01" << QStringList{"A01.A0101"} << QStringList{"|A01.A0101|coContain|王||clAnd|"} << QStringList{}
            << false << false << false << "SELECT A01.A0101 FROM A01 WHERE A01.A0101  LIKE  '%王%'" << 1;
        // The prefix matches P1 and '%x' matches P3's "a02 x", so OR gives two rows. The last
        // condition's clAnd link is not written.
        QTest::newRow("left and right contain: a plain prefix by starts_with")
            << "A01" << QStringList{"A01.A0101"}
            << QStringList{"(|A01.A0101|coLeftContain|王||clOr|", "|A01.A0101|coRightContain|x|)|clAnd|"}
            << QStringList{} << false << false << false
            << "SELECT A01.A0101 FROM A01 WHERE (starts_with(A01.A0101, '王')   OR   A01.A0101  LIKE  '%x' )" << 2;
        // '王_%' needs at least one character after 王, and "王小明" has two, so P1 matches.
        QTest::newRow("left contain with a wildcard of its own stays a LIKE")
            << "A01" << QStringList{"A01.A0101"} << QStringList{"|A01.A0101|coLeftContain|王_||clAnd|"} << QStringList{}
            << false << false << false << "SELECT A01.A0101 FROM A01 WHERE A01.A0101  LIKE  '王_%'" << 1;
        // No person has A0193 set, so all three count as null.
        QTest::newRow("null on a decimal item: IS NULL or = 0 in one pair of brackets")
            << "A01" << QStringList{"A01.A0101"} << QStringList{"|A01.A0193|coNull|||clAnd|"} << QStringList{} << false
            << false << false << "SELECT A01.A0101 FROM A01 WHERE (A01.A0193  IS NULL  OR A01.A0193 = 0  )" << 3;
        QTest::newRow("null on a text item with none as empty also tests <无>")
            << "A01" << QStringList{"A01.A0101"} << QStringList{"|A01.A0121|coNull|||clAnd|"} << QStringList{} << false
            << true << false
            << "SELECT A01.A0101 FROM A01 WHERE (A01.A0121  IS NULL  OR TRIM(A01.A0121) = '' OR TRIM(A01.A0121) = "
               "'<无>'   )"
            << 3;
        // Each condition gets its own brackets and they are joined by the first condition's AND.
        // The trailing clOr of the last condition disappears, and all three persons have a name
        // and SORTID 1.
        QTest::newRow("not null on text and integer items")
            << "A01" << QStringList{"A01.A0101"}
            << QStringList{"|A01.A0101|coNotNull|||clAnd|", "|A01.SORTID|coNotNull|||clOr|"} << QStringList{} << false
            << false << false
            << "SELECT A01.A0101 FROM A01 WHERE (A01.A0101  IS NOT NULL  AND TRIM(A01.A0101) <> '' AND TRIM(A01.A0101) "
               "<> '<无>'   )  "
               "AND  (A01.SORTID  IS NOT NULL  AND A01.SORTID >0  )"
            << 3;
        // The trailing R reverses the comparison. Only P3's category '1' is below '4', so one row.
        QTest::newRow("reverse code order: greater is written <")
            << "A01" << QStringList{"A01.A0101"} << QStringList{"|A01.A0159|coGreater|4||clAnd|R"} << QStringList{}
            << false << false << false << "SELECT A01.A0101 FROM A01 WHERE A01.A0159  <  '4'" << 1;
        // Categories 5 and 4 belong to P1 and P2, so two rows.
        QTest::newRow("the last condition's link is dropped, whatever it is")
            << "A01" << QStringList{"A01.A0101"}
            << QStringList{"|A01.A0159|coEqual|5||clOr|", "|A01.A0159|coEqual|4||clOr|"} << QStringList{} << false
            << false << false << "SELECT A01.A0101 FROM A01 WHERE A01.A0159  =  '5'   OR   A01.A0159  =  '4'" << 2;
        // The spaces around 1 are trimmed and the number stays unquoted in brackets.
        QTest::newRow("number item: value unquoted")
            << "A01" << QStringList{"A01.A0101"} << QStringList{"|A01.SORTID|coGreaterEqual| 1 ||clAnd|"}
            << QStringList{} << false << false << false << "SELECT A01.A0101 FROM A01 WHERE (A01.SORTID  >= 1 )" << 3;
        // P1 (5) and P2 (4) match and no person has category 7, so two rows.
        QTest::newRow("IN list bracketed, entries quoted")
            << "A01" << QStringList{"A01.A0101"} << QStringList{"|A01.A0159|coIn|4,5,7||clAnd|"} << QStringList{}
            << false << false << false << "SELECT A01.A0101 FROM A01 WHERE A01.A0159  In ('4','5','7')" << 2;
        // A list already quoted and bracketed is kept with its doubled quote. "2, 3" on the number
        // item becomes (2,3). Only P3 is excluded, so two rows.
        QTest::newRow("NOT IN list given quoted and bracketed, on a number item")
            << "A01" << QStringList{"A01.A0101"}
            << QStringList{"|A01.A0159|coNotIn|('1','x''y')||clAnd|", "|A01.SORTID|coNotIn|2, 3||clAnd|"}
            << QStringList{} << false << false << false
            << "SELECT A01.A0101 FROM A01 WHERE A01.A0159  not in ('1','x''y')   AND   A01.SORTID  not in (2,3)" << 2;
        QTest::newRow("quote in a value is doubled")
            << "A01" << QStringList{"A01.A0101"} << QStringList{"|A01.A0101|coEqual|O'Brien||clAnd|"} << QStringList{}
            << false << false << false << "SELECT A01.A0101 FROM A01 WHERE A01.A0101  =  'O''Brien'" << 1;
        // Under views each set other than the main one becomes VW plus its name and the keywords
        // turn upper case, but the values h01 and o''b keep their case. No row matches: the only
        // person with A0215 h01 is P1, whose name does not contain o'b.
        QTest::newRow("views: upper case except the values")
            << "A01" << QStringList{"A01.A0101", "A02.A0215"}
            << QStringList{"|A02.A0215|coEqual|h01||clAnd|", "|A01.A0101|coContain|o'b||clAnd|"}
            << QStringList{"A01.A0101"} << false << true << false
            << "SELECT A01.A0101,VWA02.A0215 FROM A01 LEFT JOIN VWA02 ON A01.A0000 = VWA02.A0000 WHERE VWA02.A0215  =  "
               "'h01'   "
               "AND   A01.A0101  LIKE  '%o''b%' ORDER BY A01.A0101 ASC"
            << 0;
        // A value that spells a set name is not turned into a view name.
        QTest::newRow("views: a value naming a set keeps its text")
            << "A01" << QStringList{"A01.A0101"} << QStringList{"|A01.A0101|coEqual|a02 x||clAnd|"} << QStringList{}
            << false << true << false << "SELECT A01.A0101 FROM A01 WHERE A01.A0101  =  'a02 x'" << 1;
        // The main set is mapped too. It holds P1's single A02 record, so one row.
        QTest::newRow("views: main set mapped at the end of the text")
            << "A02" << QStringList{"A02.A0215"} << QStringList{} << QStringList{} << false << true << false
            << "SELECT VWA02.A0215 FROM VWA02" << 1;
        // Each coded field is joined to its code table under an alias numbered by its zero-based
        // place in the field list. A0104 is at 1 and gives djs1, and A0159 is at 2 and gives djs2.
        QTest::newRow("decode: the field at position 2 is djs2, one join per coded field")
            << "A01" << QStringList{"A01.A0101", "A01.A0104", "A01.A0159"} << QStringList{} << QStringList{} << true
            << false << false
            << "SELECT A01.A0101,djs1.CODE_ABR2 AS djs1djs,djs2.CODE_ABR2 AS djs2djs FROM A01 left outer join KZ55 "
               "djs1 on "
               "A01.A0104=djs1.CODE left outer join KZ15 djs2 on A01.A0159=djs2.CODE"
            << 3;
        // C01 is reached from D01 through A01. The one organization joined to its three persons,
        // none with a C01 record, gives three rows.
        QTest::newRow("join through a set between: organization to application")
            << "D01" << QStringList{"D01.D0101", "C01.C0101"} << QStringList{} << QStringList{} << false << false
            << false
            << "SELECT D01.D0101,C01.C0101 FROM D01 LEFT JOIN A01 on D01.D0107 = A01.A0160 LEFT JOIN C01 on A01.A0000 "
               "= "
               "C01.A0000"
            << 3;
        // With DISTINCT, the sort items that are not selected are added to the select list as
        // SORTKEY0 and SORTKEY1, so ORDER BY can use them. Each person keeps a row because the
        // names differ.
        QTest::newRow("distinct with a sort on an unselected item")
            << "A01" << QStringList{"A01.A0159"} << QStringList{} << QStringList{"A01.SORTID", "-A01.A0101"} << false
            << false << true
            << "SELECT DISTINCT A01.A0159,A01.SORTID AS SORTKEY0,A01.A0101 AS SORTKEY1 FROM A01 ORDER BY A01.SORTID "
               "ASC "
               ",A01.A0101 DESC"
            << 3;
        // The countd: prefix writes COUNT(DISTINCT ...), and the aggregate returns a single row.
        QTest::newRow("aggregate column")
            << "D01" << QStringList{"countd:A01.A0000"} << QStringList{"|A01.A0159|coIn|4,5||clAnd|"} << QStringList{}
            << false << true << false
            << "SELECT COUNT(DISTINCT A01.A0000) FROM D01 LEFT JOIN A01 ON D01.D0107 = A01.A0160 WHERE A01.A0159  IN "
               "('4','5')"
            << 1;
        // The trailing F keeps the value unquoted as written. A0107A is empty for every person, so
        // no row.
        QTest::newRow("expression value from the measure editor, kept as written under views")
            << "A01" << QStringList{"A01.A0101"}
            << QStringList{"|A01.A0107A|coLesser|to_char(current_date, 'yyyymmdd')||clAnd|F"} << QStringList{} << false
            << true << false << "SELECT A01.A0101 FROM A01 WHERE (A01.A0107A  < to_char(current_date, 'yyyymmdd') )"
            << 0;
    }

    // SetDistinct is applied before BuildSQL so that the flag appears in the built text.
    void statements()
    {
        QFETCH(QString, main);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, conditions);
        QFETCH(QStringList, sorts);
        QFETCH(bool, decode);
        QFETCH(bool, views);
        QFETCH(bool, distinct);
        QFETCH(QString, expected);
        QFETCH(int, rows);
        auto builder = BuilderFromText(main, fields, conditions, sorts);
        builder->SetDistinct(distinct);
        const QString sql = builder->BuildSQL(decode, views, true);
        QCOMPARE(sql, expected);
        QCOMPARE(rowCount(sql), rows);
    }

    // Builds without views and then reads each part. In this case UsedTables lists the condition's
    // set first, then the field's, then the sort's.
    void partsAndUsedSets()
    {
        auto builder = BuilderFromText(QStringLiteral("D01"), {"D01.D0101", "C01.C0101"},
                                       {"|A02.A0215|coEqual|x'y||clOr|"}, {"A08.A0801"});
        builder->BuildSQL(false, false, false);
        QCOMPARE(builder->UsedTables(), QStringList({"A02", "C01", "A08"}));
        QCOMPARE(builder->TablesText(), QStringLiteral("D01,A02,C01,A08"));
        QCOMPARE(builder->WhereText(), QStringLiteral("A02.A0215  =  'x''y'"));
        QCOMPARE(builder->SelectText(), QStringLiteral("D01.D0101,C01.C0101"));
        // A01 lies on the way to each person set and is joined once.
        QCOMPARE(builder->FromText().count(QStringLiteral("JOIN A01 ")), 1);
        QCOMPARE(builder->SimpleSelect(), QStringLiteral("SELECT D01.D0101,C01.C0101"));
        // The display text uses item names and keeps the last link, which WhereText drops.
        QCOMPARE(builder->ConditionsDisplayText(), QStringLiteral("职务名称 等于 x'y .或者. "));
        // The clone shares the objects; the original's lists are untouched.
        auto clone = builder->Clone();
        clone->DeleteField(0);
        // DeleteField on the clone leaves the original's field list at two entries.
        QCOMPARE(builder->FieldCount(), 2);
        // The clone holds the same condition object, so the two pointers are equal.
        QCOMPARE(clone->GetCondition(0), builder->GetCondition(0));
    }

    // Each value tries to close the quote, append a statement, escape the quote with a backslash,
    // or imitate the [[[[ ]]]] markers the builder wraps values in.
    void valuesCannotChangeTheStatement_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("closing quote and OR") << "x' OR '1'='1";
        QTest::newRow("statement after the value") << "x'; DELETE FROM A01; --";
        QTest::newRow("backslash before the quote") << "x\\' OR 1=1 --";
        QTest::newRow("marker text") << "]]]]' OR 1=1 OR '[[[[";
        QTest::newRow("token text") << "[[[[#0]]]]";
    }
    void valuesCannotChangeTheStatement()
    {
        QFETCH(QString, value);
        // Every value is tried with three operators, with and without views, on a fresh builder
        // each time.
        for (const TConditionOperator op : {coEqual, coContain, coIn}) {
            for (const bool views : {false, true}) {
                auto builder = BuilderFromText(QStringLiteral("A01"), {"A01.A0101"}, {}, {});
                auto condition = ConditionFromText(QStringLiteral("|A01.A0101|coEqual|x||clAnd|"));
                condition->Operator = op;
                condition->Value = value;
                builder->AddCondition(condition);
                // A list whose quotes do not make whole entries is refused.
                if (op == coIn && value.contains(QLatin1Char('\'')))
                    QVERIFY_THROWS_EXCEPTION(EConvertError, builder->BuildSQL(false, views, true));
                else
                    QCOMPARE(rowCount(builder->BuildSQL(false, views, true)), 0);
            }
        }
        // The count is still three, so no appended DELETE ran.
        QCOMPARE(QueryValue(m_db->db(), QStringLiteral("SELECT COUNT(*) FROM A01")).toInt(), 3);
        // The same value stored in a person is found as it is.
        ExecSql(m_db->db(), QStringLiteral("INSERT INTO A01 (A0000, A0101) VALUES ('Q', ?)"), {value});
        auto builder = BuilderFromText(QStringLiteral("A01"), {"A01.A0000"}, {}, {});
        auto condition = ConditionFromText(QStringLiteral("|A01.A0101|coEqual|x||clAnd|"));
        condition->Value = value;
        builder->AddCondition(condition);
        QCOMPARE(QueryValue(m_db->db(), builder->BuildSQL(false, true, true)).toString(), QStringLiteral("Q"));
        // The extra person is removed so the other slots still see three persons.
        ExecSql(m_db->db(), QStringLiteral("DELETE FROM A01 WHERE A0000 = 'Q'"));
    }

    // Each row pairs a condition with a fragment that the EConvertError message must contain.
    void refusedValues_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("message");
        QTest::newRow("number item, not a number") << "|A01.SORTID|coEqual|1 OR 1=1||clAnd|"
                                                   << "不是数字";
        QTest::newRow("number item, empty") << "|A01.A0193|coLesser|||clAnd|"
                                            << "不是数字";
        // A number item in a list must hold numbers only, so text after 2 is refused before it can
        // reach the statement.
        QTest::newRow("number item in a list") << "|A01.SORTID|coIn|1,2);DROP TABLE A01;--||clAnd|"
                                               << "不是数字";
        QTest::newRow("number item with contain") << "|A01.SORTID|coContain|1||clAnd|"
                                                  << "包含";
        // Empty brackets pass InListEntries but are refused when the statement is built.
        QTest::newRow("empty list") << "|A01.A0159|coIn|()||clAnd|"
                                    << "列表为空";
        QTest::newRow("unbalanced quote in a list") << "|A01.A0159|coIn|1'||clAnd|"
                                                    << "单引号不配对";
        // Text before the condition's opening marker that is more than brackets is refused.
        QTest::newRow("bracket holding SQL") << "1=1) OR (|A01.A0159|coEqual|5||clAnd|"
                                             << "括号";
    }
    // Returning from BuildSQL counts as failure. Only an EConvertError whose message holds the
    // fragment passes.
    void refusedValues()
    {
        QFETCH(QString, condition);
        QFETCH(QString, message);
        auto builder = BuilderFromText(QStringLiteral("A01"), {"A01.A0101"}, {condition}, {});
        try {
            builder->BuildSQL(false, false, true);
            QFAIL("the value was accepted");
        } catch (const EConvertError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }

    void conditionTexts()
    {
        // The leading ( and trailing ) fields put brackets around the condition.
        auto c = ConditionFromText(QStringLiteral("(|A01.A0159|coEqual|5|)|clAnd|"));
        // ValueText replaces the code value in the display text only.
        c->ValueText = QStringLiteral("正式党员");
        QCOMPARE(c->GetDisplayText(), QStringLiteral("(人员类别 等于 正式党员) .并且. "));
        // GetSQL wraps the value in [[[[ ]]]] markers and keeps the AND link. BuildSQL later
        // writes the value in place of the markers and drops the last link.
        QCOMPARE(c->GetSQL(), QStringLiteral(" (A01.A0159  =  '[[[[5]]]]' )  AND  "));
        // LastValue holds the raw code value without markers.
        QCOMPARE(c->LastValue, QStringLiteral("5"));
    }

    // The restriction to a part of the tree encloses the caller's own
    // conditions; codes compare by whole sections.
    void restrictedToOrgSubtree_data()
    {
        // A root of "00" does not reach "001", because codes compare by whole sections. An empty
        // root gives all or nothing, depending on reachesAll.
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("reachesAll");
        QTest::addColumn<QStringList>("conditions");
        QTest::addColumn<int>("rows");
        const QStringList either{"|A01.A0159|coEqual|5||clOr|", "|A01.A0159|coEqual|4||clAnd|"};
        QTest::newRow("the persons' organization") << "001" << false << QStringList{} << 3;
        QTest::newRow("a code it merely begins with") << "00" << false << QStringList{} << 0;
        QTest::newRow("no root, reaching all") << "" << true << QStringList{} << 3;
        QTest::newRow("no root, reaching nothing") << "" << false << QStringList{} << 0;
        // The caller's OR is bracketed inside the restriction, so P1 and P2 do not escape the "00"
        // root. The result is zero rows rather than two.
        QTest::newRow("own OR inside the restriction") << "00" << false << either << 0;
        QTest::newRow("own OR within the subtree") << "001" << false << either << 2;
    }
    void restrictedToOrgSubtree()
    {
        QFETCH(QString, root);
        QFETCH(bool, reachesAll);
        QFETCH(QStringList, conditions);
        QFETCH(int, rows);
        auto builder = BuilderFromText(QStringLiteral("A01"), {"A01.A0000"}, conditions, {});
        // The clone is taken before the restriction is added.
        auto shared = builder->Clone();
        RestrictToOrgSubtree(*builder, QStringLiteral("A01"), QStringLiteral("A0160"), root, reachesAll);
        QCOMPARE(rowCount(builder->BuildSQL(false, true, true)), rows);
        // A clone made before shares the conditions: it is not restricted.
        QCOMPARE(rowCount(shared->BuildSQL(false, true, true)), conditions.isEmpty() ? 3 : 2);
    }

    // A value may be bare, quoted, bracketed, or the inside of a quoted list whose outer quotes
    // are missing. A quote that does not close a whole entry is refused.
    void inListEntries_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("refused");
        QTest::newRow("bare") << "4,5" << QStringList{"4", "5"} << false;
        QTest::newRow("quoted") << "'4','5'" << QStringList{"4", "5"} << false;
        QTest::newRow("in brackets") << "('4','5')" << QStringList{"4", "5"} << false;
        QTest::newRow("inner part of a quoted list") << "1','2" << QStringList{"1", "2"} << false;
        QTest::newRow("inner part, three codes") << "1','2','3" << QStringList{"1", "2", "3"} << false;
        // A comma inside quotes stays in its entry, a doubled quote becomes one, and spaces around
        // bare entries are trimmed.
        QTest::newRow("comma and doubled quote inside quotes")
            << "'a,b', c ,'d''e'" << QStringList{"a,b", "c", "d'e"} << false;
        QTest::newRow("one code") << "1" << QStringList{"1"} << false;
        // Empty brackets give an empty list here, which BuildSQL then refuses.
        QTest::newRow("empty brackets") << "()" << QStringList{} << false;
        QTest::newRow("quote after a code") << "1'" << QStringList{} << true;
        QTest::newRow("quote before a code") << "'1" << QStringList{} << true;
        QTest::newRow("unclosed second entry") << "'1','2" << QStringList{} << true;
        QTest::newRow("quote inside a bare entry") << "1',2" << QStringList{} << true;
        QTest::newRow("text after the closing quote") << "'1'2,'3'" << QStringList{} << true;
    }
    void inListEntries()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, entries);
        QFETCH(bool, refused);
        // InListEntries is called directly, with no builder.
        if (refused)
            QVERIFY_THROWS_EXCEPTION(EConvertError, TSQLCondition::InListEntries(value));
        else
            QCOMPARE(TSQLCondition::InListEntries(value), entries);
    }
};

QTEST_GUILESS_MAIN(TestSQLBuilder)
#include "tst_sql_builder.moc"

// The SQL manager on a fresh database: conditions keep every field through
// a save and a load, computed-column conditions, list columns per business
// with their fixed rows, module-bound deletes, stored queries and measures.

#include "client/query/SQLDBManager.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/client/query/QueryTestSupport.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

// Runs TSQLDBManager against one test database that initTestCase fills with the standard structure
// and cleanupTestCase takes down again, manager first. Each slot writes through the manager and
// reads back either through it or straight from the tables with ExecSql and QueryValue, so a field
// lost on save or load shows up as a mismatch. All slots share one database, so rows left by one
// can reach the next. Conditions are kept apart by owner id and module flag, and list columns by
// business type. Some slots empty their tables first, or clean up afterwards.
class TestSQLManager : public QObject {
    Q_OBJECT
private:
    // Owns the database that every slot shares; it must outlive m_manager, which is built on its
    // connection.
    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<TSQLDBManager> m_manager;

    // Returns the INFORMATIONLISTITEM rows matching a WHERE fragment as "user table.field business
    // sortid" strings, ordered by business, sort id and field name, so two snapshots compare as
    // plain lists. The fragment is pasted into the SQL as it stands, so only text written by the
    // test goes there.
    QStringList listRows(const QString& where)
    {
        QStringList rows;
        QSqlQuery q = ExecSql(m_db->db(),
                              QStringLiteral("SELECT USERNAME,TABLENAME,FIELDNAME,BUSINESSTYPE,SORTID FROM "
                                             "INFORMATIONLISTITEM WHERE ")
                                  + where + QStringLiteral(" ORDER BY BUSINESSTYPE,SORTID,FIELDNAME"));
        while (q.next())
            rows << QStringLiteral("%1 %2.%3 %4 %5")
                        .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                             q.value(4).toString());
        return rows;
    }
    // Lists the builder's fields in builder order as "TABLE.FIELD", e.g. "A01.A0000", taking the
    // table name from each field's item.
    static QStringList fieldNames(const TSQLBuilder& b)
    {
        QStringList names;
        for (int i = 0; i < b.FieldCount(); ++i)
            names << b.GetField(i)->Item->Table->Name + QLatin1Char('.') + b.GetField(i)->Item->FieldName;
        return names;
    }

private slots:
    void initTestCase()
    {
        // The structure is loaded before the manager is made, because the slots resolve items
        // through CurrentStructure and CurrentCustomStructure.
        m_db = std::make_unique<TTestDatabase>();
        LoadStandardStructure(*m_db);
        m_manager = std::make_unique<TSQLDBManager>(m_db->db());
    }
    void cleanupTestCase()
    {
        // Teardown runs in reverse order: the manager goes before the structure is unloaded, and
        // the database it uses goes last.
        m_manager.reset();
        UnloadStandardStructure();
        m_db.reset();
    }

    void conditionRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("orderNum");
        QTest::addColumn<int>("link");
        // The link column is applied after parsing and replaces the link in the text, so "not in,
        // no link" saves clNone even though its text says clAnd.
        QTest::newRow("equal, and, brackets") << "((|A01.A0159|coEqual|5|)|clAnd|" << 3 << int(clAnd);
        // A quote, a semicolon and a comment marker in the value must come back byte for byte.
        QTest::newRow("contain, or, a quote") << "|A01.A0101|coContain|O'Brien; --||clOr|" << 1 << int(clOr);
        QTest::newRow("not in, no link") << "|A01.A0159|coNotIn|'6','7'|)|clAnd|" << 12 << int(clNone);
        QTest::newRow("expression value") << "|A01.A0107A|coLesser|to_char(now(),'yyyy')||clAnd|F" << 2 << int(clAnd);
        // An empty value with coNull on the numeric SORTID column.
        QTest::newRow("null test on a number") << "|A01.SORTID|coNull|||clOr|" << 7 << int(clOr);
    }
    void conditionRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(int, orderNum);
        QFETCH(int, link);
        auto c = ConditionFromText(text);
        c->OrderNum = orderNum;
        c->ConditionLink = TConditionLink(link);
        // ValueText is made different from Value, and holds non-ASCII text, so a swap of the two
        // columns or a lossy encoding would show.
        c->ValueText = c->Value + QStringLiteral("（文字）");
        // Clearing RT/SEARCH first means the load finds only this row, whatever earlier data rows
        // left behind.
        m_manager->DeleteConditions(QStringLiteral("RT"), QStringLiteral("SEARCH"));
        m_manager->SaveCondition(*c, QStringLiteral("RT"), QStringLiteral("SEARCH"));
        const TConditionList loaded = m_manager->LoadConditions(QStringLiteral("RT"), QStringLiteral("SEARCH"));
        QCOMPARE(int(loaded.size()), 1);
        const TSQLCondition& r = *loaded.front();
        // The loaded condition must resolve to the same structure item as the saved one, both
        // directly and through its SQLField.
        QCOMPARE(r.Item, c->Item);
        QCOMPARE(r.SQLField->Item, c->Item);
        QCOMPARE(r.OrderNum, c->OrderNum);
        QCOMPARE(r.Operator, c->Operator);
        QCOMPARE(r.ConditionLink, c->ConditionLink);
        QCOMPARE(r.ValueType, c->ValueType);
        QCOMPARE(r.LBracket, c->LBracket);
        QCOMPARE(r.RBracket, c->RBracket);
        QCOMPARE(r.Value, c->Value);
        QCOMPARE(r.ValueText, c->ValueText);
        // Display text and SQL are derived from the other fields, so they must come out equal as
        // well.
        QCOMPARE(r.GetDisplayText(), c->GetDisplayText());
        QCOMPARE(r.GetSQL(), c->GetSQL());
        // REMARKS holds the display text as it was at save time.
        QCOMPARE(QueryValue(m_db->db(), QStringLiteral("SELECT REMARKS FROM SQL_CONDITION WHERE BUILDERID = 'RT'"))
                     .toString(),
                 c->GetDisplayText());
    }

    // A row written directly, with operator, link and value-type names the manager does not know.
    // Loading still succeeds: each unknown name reads as 255, and only building SQL from the
    // condition throws EConvertError.
    void unknownNamesReadAsUnknown()
    {
        ExecSql(m_db->db(),
                QStringLiteral("INSERT INTO SQL_CONDITION (BUILDERID, ORDERNUM, FIELDNAME, TABLENAME, OPERATOR, "
                               "CONDITIONLINK, VALUETYPE, MODELFLAG) VALUES ('U', 1, 'A0101', 'A01', 'coWhat', '', "
                               "'cvOther', 'SEARCH')"));
        const TConditionList loaded = m_manager->LoadConditions(QStringLiteral("U"), QStringLiteral("SEARCH"));
        QCOMPARE(int(loaded.size()), 1);
        QCOMPARE(int(loaded[0]->Operator), 255);
        QCOMPARE(int(loaded[0]->ConditionLink), 255);
        QCOMPARE(int(loaded[0]->ValueType), 255);
        QVERIFY_THROWS_EXCEPTION(EConvertError, loaded[0]->GetSQL());
    }

    void computedColumnCondition()
    {
        // A computed field on A01.A0107A whose expression turns the first four characters into an
        // integer.
        auto field = std::make_shared<TComputeSQLField>(
            CurrentStructure->FindField(QStringLiteral("A01"), QStringLiteral("A0107A")));
        field->Expression = QStringLiteral("CAST(SUBSTR(A01.A0107A, 1, 4) AS integer)");
        auto c = std::make_shared<TSQLCondition>(std::shared_ptr<TSQLField>(field));
        c->Operator = coGreaterEqual;
        c->Value = QStringLiteral("1990");
        c->OrderNum = 1;
        // A text item compared through an integer expression: the value is
        // quoted and PostgreSQL reads the literal as an integer.
        m_manager->SaveCondition(*c, QStringLiteral("M1"), QStringLiteral("MEASURE"));
        const TConditionList loaded = m_manager->LoadConditions(QStringLiteral("M1"), QStringLiteral("MEASURE"));
        QCOMPARE(int(loaded.size()), 1);
        // The load must rebuild the same field kind with the same expression, not a plain field on
        // the same item.
        const auto* computed = dynamic_cast<const TComputeSQLField*>(loaded[0]->SQLField.get());
        QVERIFY(computed);
        QCOMPARE(computed->Expression, field->Expression);
        QCOMPARE(loaded[0]->Item, field->Item);

        // The expression yields 1995 for C1 and 1980 for C2, so only C1 passes ">= 1990" and the
        // query's single value is "C1".
        ExecSql(m_db->db(),
                QStringLiteral("INSERT INTO A01 (A0000, A0101, A0107A) VALUES ('C1', '甲', '19950101'), ('C2', '乙', "
                               "'19800101')"));
        TSQLBuilder builder(CurrentCustomStructure.get());
        builder.SetMainTable(QStringLiteral("A01"));
        builder.AddFieldByName(QStringLiteral("A01"), QStringLiteral("A0000"));
        builder.AddCondition(loaded[0]);
        QCOMPARE(QueryValue(m_db->db(), builder.BuildSQL(false, true, true)).toString(), QStringLiteral("C1"));
        // Emptied again so later slots start with no A01 rows.
        ExecSql(m_db->db(), QStringLiteral("DELETE FROM A01"));
    }

    void deleteConditionsKeepsOtherModules()
    {
        // The same condition is saved under owner 77 for three modules and under owner 78 for
        // SEARCH.
        auto c = ConditionFromText(QStringLiteral("|A01.A0159|coEqual|5||clAnd|"));
        for (const QString& flag : QStringList{"SEARCH", "MEASURE", "INFOCHECK"})
            m_manager->SaveCondition(*c, QStringLiteral("77"), flag);
        m_manager->SaveCondition(*c, QStringLiteral("78"), QStringLiteral("SEARCH"));
        // The owner is given with surrounding spaces and still deletes 77's SEARCH row; 77's other
        // modules and 78's row stay.
        m_manager->DeleteConditions(QStringLiteral(" 77 "), QStringLiteral("SEARCH"));
        QCOMPARE(m_manager->LoadConditions(QStringLiteral("77"), QStringLiteral("SEARCH")).size(), size_t(0));
        QCOMPARE(m_manager->LoadConditions(QStringLiteral("77"), QStringLiteral("MEASURE")).size(), size_t(1));
        QCOMPARE(m_manager->LoadConditions(QStringLiteral("77"), QStringLiteral("INFOCHECK")).size(), size_t(1));
        QCOMPARE(m_manager->LoadConditions(QStringLiteral("78"), QStringLiteral("SEARCH")).size(), size_t(1));
        // An owner text that looks like SQL deletes nothing else.
        m_manager->DeleteConditions(QStringLiteral("' OR '1'='1"), QStringLiteral("MEASURE"));
        QCOMPARE(m_manager->LoadConditions(QStringLiteral("77"), QStringLiteral("MEASURE")).size(), size_t(1));
    }

    // The first list column expected for each business: D01.D0107 for organizations, A01.A0000 for
    // the three kinds of person list.
    void defaultListColumns_data()
    {
        QTest::addColumn<QString>("business");
        QTest::addColumn<QString>("first");
        QTest::newRow("organizations") << "PartyOrg"
                                       << "D01.D0107";
        QTest::newRow("members") << "PartyMember"
                                 << "A01.A0000";
        QTest::newRow("applicants") << "ApplyPartyMember"
                                    << "A01.A0000";
        QTest::newRow("former members") << "HisPartyMember"
                                        << "A01.A0000";
    }
    void defaultListColumns()
    {
        QFETCH(QString, business);
        QFETCH(QString, first);
        // A user name with no columns of its own still gets the business's stored columns, one
        // builder field per stored row.
        auto builder = m_manager->LoadListBuilder(QStringLiteral("anyone"), business);
        QCOMPARE(builder->Name(), business);
        // Every stored column names an item of the standard structure.
        const int stored =
            QueryValue(m_db->db(), QStringLiteral("SELECT COUNT(*) FROM INFORMATIONLISTITEM WHERE BUSINESSTYPE = ?"),
                       {business})
                .toInt();
        QVERIFY(stored >= 8);
        QCOMPARE(builder->FieldCount(), stored);
        const QStringList names = fieldNames(*builder);
        QCOMPARE(names.first(), first);
        // Person lists begin with the fixed columns A0000, SORTID and A0160, then A0101.
        if (first == QLatin1String("A01.A0000"))
            QCOMPARE(names.mid(0, 4), QStringList({"A01.A0000", "A01.SORTID", "A01.A0160", "A01.A0101"}));
        // The list statement runs.
        builder->SetMainTable(names.first().left(3));
        ExecSql(m_db->db(), builder->BuildSQL(false, true, true));
    }

    void saveListColumnsTouchesOnlyItsBusiness()
    {
        // Snapshots of the other businesses and of the fixed PartyMember rows, which the save must
        // leave untouched.
        const QStringList othersBefore = listRows(QStringLiteral("BUSINESSTYPE <> 'PartyMember'"));
        const QStringList fixedBefore =
            listRows(QStringLiteral("BUSINESSTYPE = 'PartyMember' AND FIELDNAME IN ('A0000','SORTID','A0160')"));
        auto builder = m_manager->LoadListBuilder({}, QStringLiteral("PartyMember"));
        // A0117 is removed and two columns are added, one of them from A02, so the saved list
        // differs from the stored one.
        builder->DeleteField(builder->IndexOfField(QStringLiteral("A0117")));
        builder->AddFieldByName(QStringLiteral("A01"), QStringLiteral("A0124"));
        builder->AddFieldByName(QStringLiteral("A02"), QStringLiteral("A0215"));
        const QStringList wanted = fieldNames(*builder);
        m_manager->SaveListColumns(QStringLiteral("someone"), QStringLiteral("PartyMember"), *builder);

        QCOMPARE(listRows(QStringLiteral("BUSINESSTYPE <> 'PartyMember'")), othersBefore);
        QCOMPARE(listRows(QStringLiteral("BUSINESSTYPE = 'PartyMember' AND FIELDNAME IN ('A0000','SORTID','A0160')")),
                 fixedBefore);
        QCOMPARE(fieldNames(*m_manager->LoadListBuilder({}, QStringLiteral("PartyMember"))), wanted);
        // After the save under "someone", no row carries a user other than admin.
        QCOMPARE(
            QueryValue(m_db->db(), QStringLiteral("SELECT COUNT(*) FROM INFORMATIONLISTITEM WHERE USERNAME <> 'admin'"))
                .toInt(),
            0);

        // A save that fails part-way leaves the columns as they were.
        const QStringList all = listRows(QStringLiteral("TRUE"));
        // A field whose 100-character name the table refuses, so the insert fails after the save
        // has begun; the whole table, compared before and after, shows the save is all or nothing.
        TDBField tooLong;
        tooLong.FieldName = QString(100, QLatin1Char('X'));
        tooLong.Table = CurrentStructure->FindTable(QStringLiteral("A01"));
        builder->AddField(&tooLong);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 m_manager->SaveListColumns({}, QStringLiteral("PartyMember"), *builder));
        QCOMPARE(listRows(QStringLiteral("TRUE")), all);
    }

    // The caption carries a quote, and it must come back from SQL_BUILDER unchanged.
    void storedQueries()
    {
        TSQLBuilder builder(CurrentCustomStructure.get());
        builder.SetCaption(QStringLiteral("党员'查询"));
        // With SQL_BUILDER empty, the next relation id is "1".
        QCOMPARE(m_manager->NewRelationId(), QStringLiteral("1"));
        // SaveBuilder returns the new row's ID, which later calls use for notes and delete.
        const int first =
            m_manager->SaveBuilder(builder, QStringLiteral("20240101120000"), QStringLiteral("PartyMember"));
        m_manager->SaveBuilder(builder, QStringLiteral("9"), QStringLiteral("HisPartyMember"));
        m_manager->SaveBuilder(builder, QStringLiteral("abc"), QStringLiteral("PartyOrg"));
        // The next id is the largest numeric relation id plus one: 20240101120000 + 1. "9" is
        // smaller as a number, though not as text, and "abc" does not count.
        QCOMPARE(m_manager->NewRelationId(), QStringLiteral("20240101120001"));
        QCOMPARE(
            QueryValue(m_db->db(), QStringLiteral("SELECT CAPTION FROM SQL_BUILDER WHERE ID = ?"), {first}).toString(),
            builder.Caption());
        m_manager->UpdateBuilderNotes(first, QStringLiteral("r"), QStringLiteral("n"));
        // Only the first saved builder goes, leaving the other two.
        m_manager->DeleteBuilder(first);
        QCOMPARE(QueryValue(m_db->db(), QStringLiteral("SELECT COUNT(*) FROM SQL_BUILDER")).toInt(), 2);

        // Row 1 is added with empty values and then updated; its FIELDNAME then reads A0000.
        m_manager->AddSQLFieldRow(1, 0, {}, {}, {});
        m_manager->UpdateSQLFieldRow(1, 2, QStringLiteral("count"), QStringLiteral("A01"), QStringLiteral("A0000"));
        QCOMPARE(QueryValue(m_db->db(), QStringLiteral("SELECT FIELDNAME FROM SQL_FIELD WHERE ID = 1")).toString(),
                 QStringLiteral("A0000"));
        // Deleting row 1 leaves SQL_FIELD empty, so it was the only row.
        m_manager->DeleteSQLFieldRow(1);
        QCOMPARE(QueryValue(m_db->db(), QStringLiteral("SELECT COUNT(*) FROM SQL_FIELD")).toInt(), 0);
    }

    // Measures saved and updated from a builder whose two conditions share one pair of brackets.
    void measures()
    {
        // Begins without the shipped top node and fixed measures.
        ExecSql(m_db->db(), QStringLiteral("DELETE FROM T_MANAGER_MEASURE"));
        // A coIn value "4,5" and a value with a quote, "H'01", test the quoting in the stored
        // CONDITION text.
        auto builder = BuilderFromText(QStringLiteral("A01"), {"A01.A0000"},
                                       {"(|A01.A0159|coIn|4,5||clOr|", "|A02.A0215|coEqual|H'01|)|clAnd|"}, {});
        // BuildSQL runs before InsertMeasure, and again at the update after the value changes, so
        // each stored statement reflects the current conditions.
        const QString callerSql = builder->BuildSQL(false, false, true);
        QVERIFY(!callerSql.isEmpty());
        const TMeasureNode node{QStringLiteral("M10"), QStringLiteral("党员"), QStringLiteral("S1"),
                                QStringLiteral("说明")};
        // The conditions are stored under the measure's id with flag MEASURE; the update later
        // leaves both in place.
        m_manager->ReplaceConditions(node.Id, QStringLiteral("MEASURE"),
                                     {builder->SharedCondition(0), builder->SharedCondition(1)});
        m_manager->InsertMeasure(*builder, node);

        QSqlQuery q =
            ExecSql(m_db->db(),
                    QStringLiteral("SELECT CONDITION,DESCRIPTION,SQLTEXT,FROMTABLE,ISCATEGORY,MAINTABLE,"
                                   "ISSTATISTIC,SORTID,MEASURENAME FROM T_MANAGER_MEASURE WHERE MEASUREID = 'M10'"));
        QVERIFY(q.next());
        // "4,5" becomes In ('4','5'), and the quote in H'01 is doubled.
        QCOMPARE(q.value(0).toString(), QStringLiteral("(A01.A0159  In ('4','5')   OR   A02.A0215  =  'H''01' )"));
        QCOMPARE(q.value(1).toString(),
                 QStringLiteral("(人员类别 等于 4,5 .或者. 职务名称 等于 H'01) .并且. ")
                     .replace(QStringLiteral("等于 4,5"), QStringLiteral("在其中 4,5")));
        // FROMTABLE lists both tables the conditions touch; MAINTABLE is the builder's main table
        // only.
        QCOMPARE(q.value(3).toString(), QStringLiteral("A01,A02"));
        QCOMPARE(q.value(4).toString(), QStringLiteral("0"));
        QCOMPARE(q.value(5).toString(), QStringLiteral("A01"));
        QCOMPARE(q.value(6).toString(), QStringLiteral("0"));
        // SORTID is 1 because the table was emptied at the start.
        QCOMPARE(q.value(7).toInt(), 1);
        ExecSql(m_db->db(), q.value(2).toString()); // the stored statement runs (through the views)
        QVERIFY(q.value(2).toString().contains(QStringLiteral("VWA02")));

        builder->GetCondition(1)->Value = QStringLiteral("H02");
        builder->BuildSQL(false, false, true);
        m_manager->UpdateMeasure(*builder, {node.Id, QStringLiteral("党员2"), node.ParentId, node.Remarks});
        QCOMPARE(QueryValue(m_db->db(), QStringLiteral("SELECT MEASURENAME || ' ' || CONDITION FROM T_MANAGER_MEASURE"))
                     .toString(),
                 QStringLiteral("党员2 (A01.A0159  In ('4','5')   OR   A02.A0215  =  'H02' )"));
        // UpdateMeasure rewrites name and CONDITION but keeps the two stored conditions.
        QCOMPARE(m_manager->LoadConditions(node.Id, QStringLiteral("MEASURE")).size(), size_t(2));
    }
};

QTEST_GUILESS_MAIN(TestSQLManager)
#include "tst_sql_manager.moc"

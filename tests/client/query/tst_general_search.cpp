// The general search on a fresh database: bracket balance, value kinds, a
// run over two sets that leaves the composed conditions alone, fixed
// queries saved, replaced and deleted, packages exported and imported into
// a second database (forged ones refused), and the syntax test that never
// runs a statement.

#include "client/query/GeneralSearch.h"
#include "client/query/SQLBuilder.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageArchive.h"
#include "common/package/PackageInfo.h"
#include "common/package/PackageKinds.h"
#include "common/package/PackageSettings.h"
#include "common/package/Rowset.h"

#include "tests/client/query/QueryTestSupport.h"
#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {

// 001.0011 starts with the text "001.001" but sits beside it under 001, so it checks that
// restricting to 001.001 is not a plain prefix match on the organization key.
void seed(const QSqlDatabase& db)
{
    AddOrganization(db, QStringLiteral("001"), {});
    AddOrganization(db, QStringLiteral("001.001"), QStringLiteral("001"));
    AddOrganization(db, QStringLiteral("001.0011"), QStringLiteral("001"));
    AddOrganization(db, QStringLiteral("002"), {});
    // key, organization, category, sex, joining date
    const QList<QStringList> persons{
        {"P1", "001.001", "5", "2", "20050101"}, // woman, joined late
        {"P2", "001.001", "5", "1", "20050101"}, // man, joined late
        {"P3", "001.001", "5", "2", "19900101"}, // woman, joined early
        {"P4", "001.001", "7", "2", "20050101"}, // flowed in
        {"P5", "001.0011", "5", "2", "20050101"}, // not below 001.001
        {"P6", "002", "5", "2", "20050101"}, // another tree
        {"P7", "001.001", "4", "1", "19800101"}, // man named 王
    };
    for (const QStringList& p : persons) {
        AddPerson(db, p[0], p[1], p[2]);
        // Sex goes into A0104 and the joining date into one C02 row per person, so a single search
        // covers conditions on both A01 and C02.
        ExecSql(db, QStringLiteral("UPDATE A01 SET A0104 = ? WHERE A0000 = ?"), {p[3], p[0]});
        ExecSql(db, QStringLiteral("INSERT INTO C02 (A0000, C0201A) VALUES (?, ?)"), {p[0], p[4]});
    }
    // Gives P7 the name that the third condition of composeTwoSets matches.
    ExecSql(db, QStringLiteral("UPDATE A01 SET A0101 = '王五' WHERE A0000 = 'P7'"));
}

// The run is restricted to the organization, wrapped as a subquery so only the keys are read, and
// then sorted, so that comparisons do not depend on row order.
QStringList runKeys(const QSqlDatabase& db, TGeneralSearch& search, const QString& org, bool inflow = false)
{
    auto run = search.BuildRun(inflow);
    search.RestrictRun(*run, org);
    QStringList keys = QueryColumn(
        db, QStringLiteral("SELECT A0000 FROM (") + run->BuildSQL(false, true, true) + QStringLiteral(") AS R"));
    keys.sort();
    return keys;
}

// (A0104 = 女 AND C0201A >= 2000) OR A0101 contains 王
void composeTwoSets(TGeneralSearch& search)
{
    search.AddCondition(QStringLiteral("A01"), QStringLiteral("A0104"), QStringLiteral("coEqual"), QStringLiteral("2"),
                        QStringLiteral("女"));
    search.AddCondition(QStringLiteral("C02"), QStringLiteral("C0201A"), QStringLiteral("coGreaterEqual"),
                        QStringLiteral("2000"));
    search.AddCondition(QStringLiteral("A01"), QStringLiteral("A0101"), QStringLiteral("coContain"),
                        QStringLiteral("王"));
    // Opening on condition 0 and closing on condition 1 put brackets around the first two
    // conditions, and the OR link on condition 1 joins the bracket to the third condition, which
    // gives the shape in the comment above.
    search.AddOpening(0);
    search.AddClosing(1);
    search.SetLink(1, clOr);
}

// Reads the first value of the first row as an integer; used for the COUNT(*) checks.
int count(const QSqlDatabase& db, const QString& sql) { return QueryValue(db, sql).toInt(); }

} // namespace

class TestGeneralSearch : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TTestDatabase> m_db;
    // The member list builder made in initTestCase; every search in these tests is created on top
    // of it.
    std::unique_ptr<TSQLBuilder> m_source;

    std::unique_ptr<TGeneralSearch> search(const QSqlDatabase& db, bool history = false)
    {
        return std::make_unique<TGeneralSearch>(db, QStringLiteral("PartyMember"), history, *m_source);
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TTestDatabase>();
        LoadStandardStructure(*m_db);
        seed(m_db->db());
        m_source = MemberListBuilder(m_db->db());
    }
    void cleanupTestCase()
    {
        m_source.reset();
        UnloadStandardStructure();
        m_db.reset();
    }
    // Runs after each test, so that queries saved by one test do not change the FixedQueries sizes
    // or row counts checked in the next.
    void cleanup() { ExecSql(m_db->db(), QStringLiteral("DELETE FROM SQL_BUILDER WHERE TYPE <> 'x'")); }

    void bracketBalance_data()
    {
        QTest::addColumn<QStringList>("brackets"); // "lb|rb" per condition
        QTest::addColumn<bool>("balanced");
        QTest::newRow("none") << QStringList{"|", "|"} << true;
        QTest::newRow("nested") << QStringList{"((|", "|)", "|)"} << true;
        // Both texts have one opening and one closing, yet a closing that comes before its opening
        // is refused.
        QTest::newRow("closing first") << QStringList{"|)", "(|"} << false;
        QTest::newRow("left open") << QStringList{"(|", "|"} << false;
        // One opening against two closings: the second closing has nothing left to close.
        QTest::newRow("closed twice") << QStringList{"(|)", "|)"} << false;
    }
    void bracketBalance()
    {
        QFETCH(QStringList, brackets);
        QFETCH(bool, balanced);
        TConditionList conditions;
        for (const QString& b : brackets) {
            auto c = std::make_shared<TSQLCondition>();
            c->LBracket = b.section(QLatin1Char('|'), 0, 0);
            c->RBracket = b.section(QLatin1Char('|'), 1, 1);
            conditions.push_back(c);
        }
        // An empty problem text means the brackets balance; any other text describes the mismatch.
        QCOMPARE(BracketProblem(conditions).isEmpty(), balanced);
    }

    void valueKinds_data()
    {
        QTest::addColumn<QString>("item"); // SET.ITEM
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("text anything") << "A01.A0101"
                                       << "coContain"
                                       << "O'Brien" << true;
        QTest::newRow("number") << "A01.SORTID"
                                << "coGreater"
                                << "12" << true;
        QTest::newRow("number as text") << "A01.SORTID"
                                        << "coEqual"
                                        << "12a" << false;
        QTest::newRow("number contained") << "A01.SORTID"
                                          << "coContain"
                                          << "1" << false;
        // A bare year is accepted for a date item.
        QTest::newRow("year") << "A01.A0107A"
                              << "coLesser"
                              << "1980" << true;
        // 1981 is not a leap year, so 29 February is refused; 1984 in the next row is a leap year
        // and is accepted.
        QTest::newRow("full date") << "A01.A0107A"
                                   << "coEqual"
                                   << "19810229" << false;
        QTest::newRow("leap date") << "A01.A0107A"
                                   << "coEqual"
                                   << "19840229" << true;
        QTest::newRow("date with letters") << "A01.A0107A"
                                           << "coEqual"
                                           << "1980ab" << false;
        // "<无>" is accepted as a value for a date item even though it is not a date.
        QTest::newRow("no date") << "A01.A0107A"
                                 << "coEqual"
                                 << "<无>" << true;
        // A code item takes the code ("2") and refuses the text it stands for ("女"), so values
        // must be codes that the code table holds.
        QTest::newRow("code of the table") << "A01.A0104"
                                           << "coEqual"
                                           << "2" << true;
        QTest::newRow("code not in the table") << "A01.A0104"
                                               << "coEqual"
                                               << "女" << false;
        QTest::newRow("code prefix") << "A01.A0159"
                                     << "coLeftContain"
                                     << "5" << true;
        // An emptiness test such as coNull needs no value, while coEqual with an empty value is
        // refused.
        QTest::newRow("empty test takes none") << "A01.SORTID"
                                               << "coNull"
                                               << "" << true;
        QTest::newRow("missing value") << "A01.A0101"
                                       << "coEqual"
                                       << "" << false;
    }
    void valueKinds()
    {
        QFETCH(QString, item);
        QFETCH(QString, op);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        auto s = search(m_db->db());
        bool added = true;
        try {
            // A refused value throws EVarnelError, and ConditionCount staying at 0 shows that
            // nothing was half-added.
            s->AddCondition(item.section(QLatin1Char('.'), 0, 0), item.section(QLatin1Char('.'), 1, 1), op, value);
        } catch (const EVarnelError&) {
            added = false;
        }
        QCOMPARE(added, accepted);
        QCOMPARE(s->ConditionCount(), accepted ? 1 : 0);
    }

    void operatorsKeyedByName()
    {
        const QList<TOperatorChoice> ops = SearchOperators();
        QStringList names;
        for (const auto& o : ops) {
            names << o.Name;
            // For every offered operator, TakesValue is exactly the opposite of being an emptiness
            // test, and its name maps back to the same operator.
            QCOMPARE(o.TakesValue, !IsEmptinessTest(o.Operator));
            QCOMPARE(OperatorFromName(o.Name), o.Operator);
        }
        QVERIFY(names.contains(QStringLiteral("coNull")));
        QVERIFY(!names.contains(QStringLiteral("coIn")));
    }

    void runOverTwoSets()
    {
        auto s = search(m_db->db());
        composeTwoSets(*s);
        // Kept so the last check can prove that running does not alter the composed conditions.
        const QStringList before = s->DisplayLines();
        // Women who joined from 2000, or anyone named 王; members flowing
        // in (P4) left out; only 001.001 and below (not 001.0011).
        QCOMPARE(runKeys(m_db->db(), *s, QStringLiteral("001.001")), (QStringList{"P1", "P7"}));
        // With inflow, category-7 P4 is also included.
        QCOMPARE(runKeys(m_db->db(), *s, QStringLiteral("001.001"), true), (QStringList{"P1", "P4", "P7"}));
        // Under 001 the sibling 001.0011 counts, so P5 joins; P6 under 002 stays out.
        QCOMPARE(runKeys(m_db->db(), *s, QStringLiteral("001")), (QStringList{"P1", "P5", "P7"}));
        QCOMPARE(s->DisplayLines(), before);
    }

    void lastOrLinkStaysInside()
    {
        auto s = search(m_db->db());
        s->AddCondition(QStringLiteral("A01"), QStringLiteral("A0104"), QStringLiteral("coEqual"), QStringLiteral("2"));
        // An OR on the only condition would, if it reached beyond the user's conditions, be OR-ed
        // with the organization and category restrictions. The result instead is just the women of
        // 001.001 in the member categories: P1 and P3, but not P4 or P5.
        s->SetLink(0, clOr);
        // The user's trailing OR must not open the subtree or the category.
        QCOMPARE(runKeys(m_db->db(), *s, QStringLiteral("001.001")), (QStringList{"P1", "P3"}));
    }

    void failedRunLeavesConditions_data()
    {
        QTest::addColumn<int>("kind"); // 0 unbalanced, 1 no conditions
        QTest::newRow("unbalanced") << 0;
        QTest::newRow("nothing composed") << 1;
    }
    void failedRunLeavesConditions()
    {
        QFETCH(int, kind);
        auto s = search(m_db->db());
        if (kind == 0) {
            composeTwoSets(*s);
            // A third opening with no matching closing makes the brackets unbalanced; kind 1
            // leaves the search empty, and BuildRun is expected to throw in both cases.
            s->AddOpening(2);
        }
        const QStringList before = s->DisplayLines();
        QVERIFY_THROWS_EXCEPTION(ESearchError, s->BuildRun(false));
        QCOMPARE(s->DisplayLines(), before);
    }

    void savedLoadedReplacedDeleted()
    {
        const QSqlDatabase db = m_db->db();
        auto s = search(db);
        composeTwoSets(*s);
        // Moved conditions are stored in the order shown.
        QVERIFY(s->Move(2, -1));
        QVERIFY(!s->Move(0, -1));
        const QStringList shown = s->DisplayLines();
        const QString id = s->SaveFixedQuery(QStringLiteral("女党员"));
        QVERIFY(!QUuid::fromString(id).isNull());

        QCOMPARE(s->FixedQueries().size(), 1);
        TFixedQuery q = s->FixedQueries().first();
        QCOMPARE(q.Caption, QStringLiteral("女党员"));
        QVERIFY(!q.IsSystem);
        s->Clear();
        // After Clear, loading reproduces the shown lines, and the remembered relation id is what
        // lets a later save under the same name replace this query.
        s->LoadFixedQuery(q);
        QCOMPARE(s->DisplayLines(), shown);
        QCOMPARE(s->LoadedRelationId(), id);

        // Saved again under its name: replaced, same relation id.
        s->RemoveOpening(0);
        s->Remove(2);
        // After removing the opening and the third condition, saving again keeps the same id: one
        // builder row and two conditions remain, the earlier three replaced.
        QCOMPARE(s->SaveFixedQuery(QStringLiteral("女党员")), id);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM SQL_BUILDER")), 1);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM SQL_CONDITION WHERE MODELFLAG = 'SEARCH'")), 2);

        // A second query may not take its name; nothing is stored.
        auto other = search(db);
        other->AddCondition(QStringLiteral("A01"), QStringLiteral("A0104"), QStringLiteral("coEqual"),
                            QStringLiteral("1"));
        // This search has loaded nothing, so the taken name is refused and the row count stays at
        // 1.
        QVERIFY_THROWS_EXCEPTION(ESearchError, other->SaveFixedQuery(QStringLiteral("女党员")));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM SQL_BUILDER")), 1);
        // Former members keep their queries apart.
        auto former = search(db, true);
        QCOMPARE(former->FixedQueries().size(), 0);

        // A system query is loaded for use only and cannot be deleted.
        ExecSql(db, QStringLiteral("UPDATE SQL_BUILDER SET ISSYSTEM = '1'"));
        q = s->FixedQueries().first();
        s->LoadFixedQuery(q);
        // A loaded system query leaves no relation id, so saving it cannot overwrite it.
        QVERIFY(s->LoadedRelationId().isEmpty());
        QVERIFY_THROWS_EXCEPTION(ESearchError, s->DeleteFixedQuery(q));
        // Resets the flag so the delete below is allowed.
        ExecSql(db, QStringLiteral("UPDATE SQL_BUILDER SET ISSYSTEM = NULL"));

        s->DeleteFixedQuery(s->FixedQueries().first());
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM SQL_BUILDER")), 0);
        // Deleting removes the builder row together with its SEARCH conditions.
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM SQL_CONDITION WHERE MODELFLAG = 'SEARCH'")), 0);
    }

    void exportedAndImportedElsewhere()
    {
        QTemporaryDir dir;
        const QString package = dir.filePath(QStringLiteral("女党员.rar"));
        auto s = search(m_db->db());
        composeTwoSets(*s);
        const QStringList expected = runKeys(m_db->db(), *s, QStringLiteral("001"));
        s->SaveFixedQuery(QStringLiteral("女党员"));
        s->ExportFixedQuery(s->FixedQueries().first(), package);

        // The second database is seeded in the same way, so the imported query must find the same
        // keys there.
        TTestDatabase second(QStringLiteral("second"));
        seed(second.db());
        auto there = search(second.db());
        QCOMPARE(there->ImportFixedQuery(package), QStringLiteral("女党员"));
        // Importing the same package twice keeps both copies under separate relation ids, even
        // though they share a caption.
        QCOMPARE(there->ImportFixedQuery(package), QStringLiteral("女党员"));
        const QList<TFixedQuery> imported = there->FixedQueries();
        QCOMPARE(imported.size(), 2);
        QVERIFY(imported[0].RelationId != imported[1].RelationId);
        QVERIFY(!imported[0].IsSystem);
        there->LoadFixedQuery(imported[0]);
        QCOMPARE(there->DisplayLines(), s->DisplayLines());
        // Equal keys in another database show that the stored conditions refer to items and codes
        // rather than to rows.
        QCOMPARE(runKeys(second.db(), *there, QStringLiteral("001")), expected);

        // Another module's search refuses it.
        TGeneralSearch orgs(second.db(), QStringLiteral("PartyOrg"), false, *m_source);
        // The package belongs to the PartyMember search, so the PartyOrg search refuses it.
        QVERIFY_THROWS_EXCEPTION(ESearchError, orgs.ImportFixedQuery(package));
    }

    void forgedPackageRefused_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::newRow("computed column") << "COMPUTEFIELD"
                                         << "(SELECT MAX(A0101) FROM A01)";
        QTest::newRow("expression value") << "VALUETYPE"
                                          << "cvFunction";
        QTest::newRow("unknown item") << "FIELDNAME"
                                      << "A0101 = '' OR 1=1 --";
        QTest::newRow("unknown set") << "TABLENAME"
                                     << "PG_USER";
        QTest::newRow("unknown operator") << "OPERATOR"
                                          << "coDrop";
        QTest::newRow("bracket with SQL") << "LBRACKET"
                                          << "(1=1) OR (";
        QTest::newRow("value of the wrong kind") << "VALUE"
                                                 << "女";
        QTest::newRow("other module") << "MODELFLAG"
                                      << "MEASURE";
    }
    void forgedPackageRefused()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        const QSqlDatabase db = m_db->db();
        QTemporaryDir dir;
        auto s = search(db);
        composeTwoSets(*s);
        s->SaveFixedQuery(QStringLiteral("原件"));
        const QString package = dir.filePath(QStringLiteral("原件.rar"));
        s->ExportFixedQuery(s->FixedQueries().first(), package);

        // Unpack, change the first condition, pack again.
        QTemporaryDir work;
        UnpackArchive({package}, work.path(), ArchivePassword());
        const QString conditions = QDir(work.path()).filePath(QStringLiteral("sql_condition.xml"));
        TRowset rows = ReadRowsetFile(conditions);
        // Row 0 is the first stored condition, and the column is located by its name, so only the
        // one value in the row changes.
        rows.rows[0][rows.columnIndex(column)] = value;
        WriteRowsetFile(conditions, rows);
        const QString forged = dir.filePath(QStringLiteral("forged.rar"));
        // Repacked with the same password, so the package opens normally and only the checks on
        // its content can refuse it.
        PackFolder(forged, work.path(), ArchivePassword(), false);

        // Comparing counts before and after shows that a refused import stores nothing, not even
        // the builder row.
        const int builders = count(db, QStringLiteral("SELECT COUNT(*) FROM SQL_BUILDER"));
        const int stored = count(db, QStringLiteral("SELECT COUNT(*) FROM SQL_CONDITION"));
        QVERIFY_THROWS_EXCEPTION(ESearchError, s->ImportFixedQuery(forged));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM SQL_BUILDER")), builders);
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM SQL_CONDITION")), stored);
    }

    void syntaxTestNeverRuns()
    {
        const QSqlDatabase db = m_db->db();
        const qlonglong before =
            QueryValue(db, QStringLiteral("SELECT last_value FROM sql_builder_id_seq")).toLongLong();
        // Run, it would advance the sequence; tested, it gives its columns.
        QCOMPARE(TestStatementSyntax(db, QStringLiteral("SELECT nextval('sql_builder_id_seq') AS N ORDER BY 1")),
                 QStringList{QStringLiteral("n")});
        QCOMPARE(QueryValue(db, QStringLiteral("SELECT last_value FROM sql_builder_id_seq")).toLongLong(), before);
        // A second statement is never carried along.
        const int rules = count(db, QStringLiteral("SELECT COUNT(*) FROM DB_CHECK_RULE"));
        // Once wrapped in a surrounding subquery, this text would close it and start a DELETE; it
        // must be refused, and the rule count below shows that nothing was deleted.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 TestStatementSyntax(db,
                                                     QStringLiteral("SELECT 1) AS X; DELETE FROM DB_CHECK_RULE; "
                                                                    "SELECT * FROM (SELECT 1")));
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError,
            TestStatementSyntax(db, QStringLiteral("SELECT E'\\'' AS X; DELETE FROM DB_CHECK_RULE; --'")));
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM DB_CHECK_RULE")), rules);
        // Semicolons inside literals, names and comments are no statements.
        QCOMPARE(TestStatementSyntax(db, QStringLiteral("SELECT 'a;b' AS \"x;y\" /* ; */ -- ;\n;")).size(), 1);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TestStatementSyntax(db, QStringLiteral("SELECT NOSUCH FROM A01")));
        // Inside a transaction the failure leaves the transaction usable.
        TTransaction t(db);
        // Inside an open transaction, the SELECT 1 that follows still succeeds, which shows that
        // the failed syntax test did not leave the transaction aborted.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TestStatementSyntax(db, QStringLiteral("SELECT NOSUCH FROM A01")));
        QCOMPARE(count(db, QStringLiteral("SELECT 1")), 1);
    }
};

QTEST_MAIN(TestGeneralSearch)
#include "tst_general_search.moc"

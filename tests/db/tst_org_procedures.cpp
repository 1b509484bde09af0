// The stored procedures of organization and person records, run with CALL
// against a real database: re-coding a subtree and every item that refers to
// an organization code, deleting a record, creating dependent rows.

#include "common/database/ProcedureCall.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

// Runs a scalar query and reads its first value as qint64, the shape of every count(*) check
// below; the bind list is empty unless given.
qint64 count(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {})
{
    return QueryValue(db, sql, binds).toLongLong();
}

// 001 > 001.002 > 001.002.001, 001.002.00A > 001.002.00A.001; beside them
// 001.003 and "001.0021", which only shares the text "001.002" in front.
void seedTree(const QSqlDatabase& db)
{
    // The root organization gets an empty parent code. Every other row names a parent added on an
    // earlier line.
    AddOrganization(db, "001", "");
    AddOrganization(db, "001.002", "001");
    AddOrganization(db, "001.002.001", "001.002");
    AddOrganization(db, "001.002.00A", "001.002");
    AddOrganization(db, "001.002.00A.001", "001.002.00A");
    AddOrganization(db, "001.003", "001");
    // "001.0021" begins with the text "001.002" but the next character is '1', not '.', so it lies
    // outside the re-coded subtree and its parent stays 001.
    AddOrganization(db, "001.0021", "001");
}

// Forwards the procedure name and its text arguments unchanged; the refusal tests catch the
// EDatabaseError it raises.
void call(const QSqlDatabase& db, const QString& name, const QStringList& args) { CallProcedure(db, name, args); }

// Always re-codes by the organization key D0107. The fourth argument is a name and the fifth an
// identity number, both used for person keys. The whole-tree test shows D0101 keeps "组织001.002"
// although "名称" is passed here.
void modifyOrgCode(const QSqlDatabase& db, const QString& oldCode, const QString& newCode)
{
    call(db, QStringLiteral("PRO_MODIFYORGCODE"),
         {QStringLiteral("D0107"), oldCode, newCode, QStringLiteral("名称"), QString()});
}

} // namespace

// QtTest runs each private slot as a test; init and cleanup wrap every test function and every
// data row, so no test sees another's rows.
class TestOrgProcedures : public QObject {
    Q_OBJECT
    std::unique_ptr<TTestDatabase> m_database;
    // Valid only between init and cleanup, while m_database holds a database.
    QSqlDatabase db() const { return m_database->db(); }

private slots:
    // A fresh database for every test and every data row.
    void init() { m_database = std::make_unique<TTestDatabase>(); }
    // Drops this test's database before the next init builds a new one.
    void cleanup() { m_database.reset(); }

    // Re-coding 001.002 to 001.005: a code in the subtree (the code itself or
    // code + ".") gets the new code in front, any other stays; the same in
    // D01, in coded items found through the metadata (A0160, A0203, C0301,
    // D0127) and in the users' organization.
    void modifyOrgCode_prefixRule_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the code itself") << "001.002"
                                         << "001.005";
        QTest::newRow("child") << "001.002.001"
                               << "001.005.001";
        QTest::newRow("letter section") << "001.002.00A"
                                        << "001.005.00A";
        QTest::newRow("grandchild") << "001.002.00A.001"
                                    << "001.005.00A.001";
        QTest::newRow("bare prefix") << "001.0021"
                                     << "001.0021";
        QTest::newRow("sibling") << "001.003"
                                 << "001.003";
        QTest::newRow("parent") << "001"
                                << "001";
        // "001.002" occurs here only in the middle, not at the front, so this row shows the match
        // must be anchored at the start of the code.
        QTest::newRow("inside another code") << "X01.001.002"
                                             << "X01.001.002";
    }
    void modifyOrgCode_prefixRule()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        seedTree(db());
        // The seeded tree already holds every code except "X01.001.002", so only that row adds it,
        // as a root; adding an existing code again would duplicate D01.
        if (!QueryHasRows(db(), QStringLiteral("SELECT 1 FROM D01 WHERE D0107 = ?"), {code}))
            AddOrganization(db(), code, "");
        // The checks below read this person's A0160, which carries the organization code.
        AddPerson(db(), "P1", code);
        ExecSql(db(), QStringLiteral("INSERT INTO A02 (A0000, A0203) VALUES ('P1', ?)"), {code});
        ExecSql(db(), QStringLiteral("INSERT INTO C03 (A0000, C0301) VALUES ('P1', ?)"), {code});
        // User 7's organization column is one more reference that must follow the re-coding.
        ExecSql(db(), QStringLiteral("INSERT INTO SYS_OPERATE (USERID, USERLOG, PARTYORGID) VALUES (7, 'u7', ?)"),
                {code});

        // Every row re-codes the same subtree and only the seeded code varies, e.g. "001.002.00A"
        // keeps its tail ".00A" behind the new front "001.005".
        modifyOrgCode(db(), "001.002", "001.005");

        QVERIFY(QueryHasRows(db(), QStringLiteral("SELECT 1 FROM D01 WHERE D0107 = ?"), {expected}));
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT A0160 FROM A01 WHERE A0000 = 'P1'")).toString(), expected);
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT A0203 FROM A02 WHERE A0000 = 'P1'")).toString(), expected);
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT C0301 FROM C03 WHERE A0000 = 'P1'")).toString(), expected);
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT PARTYORGID FROM SYS_OPERATE WHERE USERID = 7")).toString(),
                 expected);
    }

    // The tree stays whole: parent codes follow, the sub-sets follow their
    // organization, nothing else is touched.
    void modifyOrgCode_keepsTreeWhole()
    {
        seedTree(db());
        // The unit hangs off a child and the D30 row off the re-coded code itself, so both depths
        // are checked.
        ExecSql(db(), QStringLiteral("INSERT INTO D16 (D0107, D1601A, SORTID) VALUES ('001.002.001', '单位', 1)"));
        ExecSql(db(), QStringLiteral("INSERT INTO D30 (D0107, D3004, SORTID) VALUES ('001.002', '张三', 1)"));

        modifyOrgCode(db(), "001.002", "001.005");

        // Each entry reads code<parent and is ordered by the codes' characters, e.g.
        // 001.005.00A.001 now has parent 001.005.00A, while 001.0021 and 001.003 keep 001.
        QCOMPARE(QueryColumn(db(), QStringLiteral("SELECT D0107 || '<' || D0127 FROM D01 ORDER BY D0107")),
                 QStringList({"001<", "001.0021<001", "001.003<001", "001.005<001", "001.005.001<001.005",
                              "001.005.00A<001.005", "001.005.00A.001<001.005.00A"}));
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT D0107 FROM D16")).toString(), QStringLiteral("001.005.001"));
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT D0107 FROM D30")).toString(), QStringLiteral("001.005"));
        // The name passed to the procedure does not rename the organization; D0101 keeps the value
        // it was seeded with.
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT D0101 FROM D01 WHERE D0107 = '001.005'")).toString(),
                 QStringLiteral("组织001.002"));
    }

    // Refused calls raise an error and change nothing, also where the
    // failure comes after most columns were re-coded.
    void modifyOrgCode_refusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("oldCode");
        QTest::addColumn<QString>("newCode");
        QTest::addColumn<QString>("sqlState");
        QTest::newRow("taken") << "D0107"
                               << "001.002"
                               << "001.003"
                               << "23505";
        // 001.009 itself is free, but 001.009.001 exists, so moving 001.003's subtree there would
        // collide. The unique violation must come from that check.
        QTest::newRow("subtree of the new code taken") << "D0107"
                                                       << "001.003"
                                                       << "001.009"
                                                       << "23505";
        // A code cannot move below itself; 001.002.009 starts with "001.002." and is refused with
        // invalid_parameter_value.
        QTest::newRow("below itself") << "D0107"
                                      << "001.002"
                                      << "001.002.009"
                                      << "22023";
        // No organization has 009.009; P0002 is the no_data_found state.
        QTest::newRow("missing") << "D0107"
                                 << "009.009"
                                 << "009.010"
                                 << "P0002";
        QTest::newRow("empty new code") << "D0107"
                                        << "001.002"
                                        << ""
                                        << "22023";
        // A0101 is no key item, so the key argument itself is checked, not just the codes.
        QTest::newRow("not a key") << "A0101"
                                   << "001.002"
                                   << "001.005"
                                   << "22023";
        // 001.003.009 is free and valid, but its 11 characters do not fit ZZ_SHORT.ORGID
        // varchar(8), which holds "001.002" (7). The call fails with truncation 22001 only after
        // the other columns were re-coded.
        QTest::newRow("fails on the last column") << "D0107"
                                                  << "001.002"
                                                  << "001.003.009"
                                                  << "22001";
    }
    void modifyOrgCode_refusals()
    {
        QFETCH(QString, key);
        QFETCH(QString, oldCode);
        QFETCH(QString, newCode);
        QFETCH(QString, sqlState);
        seedTree(db());
        // Needed by the row "subtree of the new code taken": it puts a code below 001.009, which
        // has no organization.
        AddOrganization(db(), "001.009.001", "001.009"); // below a code no organization has
        // A reference inside the old subtree; the final check proves it was rolled back too.
        AddPerson(db(), "P1", "001.002.001");
        // A listed column too short for the longer code, re-coded last.
        ExecSql(db(), QStringLiteral("CREATE TABLE ZZ_SHORT (ORGID varchar(8))"));
        ExecSql(db(), QStringLiteral("INSERT INTO ZZ_SHORT VALUES ('001.002')"));
        // Listing ZZ_SHORT in SYS_ORGCODE_REFERENCE makes the procedure re-code its column along
        // with the built-in ones.
        ExecSql(
            db(),
            QStringLiteral("INSERT INTO SYS_ORGCODE_REFERENCE (TABLENAME, FIELDNAME) VALUES ('ZZ_SHORT', 'ORGID')"));
        // Snapshot of every code, compared after the refused call.
        const QStringList before = QueryColumn(db(), QStringLiteral("SELECT D0107 FROM D01 ORDER BY D0107"));

        try {
            // The key comes from the data row, so "not a key" reaches the procedure with A0101.
            call(db(), QStringLiteral("PRO_MODIFYORGCODE"), {key, oldCode, newCode, QString(), QString()});
            QFAIL("the call was not refused");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.sqlState(), sqlState);
        }
        QCOMPARE(QueryColumn(db(), QStringLiteral("SELECT D0107 FROM D01 ORDER BY D0107")), before);
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT A0160 FROM A01")).toString(), QStringLiteral("001.002.001"));
    }

    // In the caller's transaction: a rollback after the call undoes it.
    void modifyOrgCode_inCallersTransaction()
    {
        seedTree(db());
        {
            // The block ends without a commit; the checks after it show the transaction object
            // rolling back when it leaves scope.
            TTransaction transaction(db());
            modifyOrgCode(db(), "001.002", "001.005");
            // Inside the transaction the new codes are already visible, so the procedure does not
            // commit on its own.
            QVERIFY(QueryHasRows(db(), QStringLiteral("SELECT 1 FROM D01 WHERE D0107 = '001.005.001'")));
        }
        QVERIFY(QueryHasRows(db(), QStringLiteral("SELECT 1 FROM D01 WHERE D0107 = '001.002.001'")));
        // No code under the new front survives the rollback.
        QCOMPARE(count(db(), QStringLiteral("SELECT count(*) FROM D01 WHERE D0107 LIKE '001.005%'")), 0);
    }

    // A name in the metadata that is no identifier never reaches a statement.
    void modifyOrgCode_refusesBadMetadataName()
    {
        seedTree(db());
        // The lookup row points A01.A0160 at D01.D0107 like a real entry, but its table name is a
        // whole statement, so the procedure must reject it before building any SQL from it.
        ExecSql(db(),
                QStringLiteral("INSERT INTO OS_LOOKUP (SOURCETABLE, SOURCEFIELD, FROMTABLE, FROMFIELD) "
                               "VALUES ('A01; DROP TABLE D05; --', 'A0160', 'D01', 'D0107')"));
        // The whole call fails, not just that entry, and D01 keeps 001.002.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, modifyOrgCode(db(), "001.002", "001.005"));
        QVERIFY(QueryHasRows(db(), QStringLiteral("SELECT 1 FROM D01 WHERE D0107 = '001.002'")));
        // The count works only while D05 exists; seedTree adds no D05 rows, hence 0.
        QCOMPARE(count(db(), QStringLiteral("SELECT count(*) FROM D05")), 0); // the table is still there
    }

    // A person key changes in every person set, and the name and identity
    // number follow when given.
    void modifyOrgCode_personKey()
    {
        AddPerson(db(), "P1", "001");
        ExecSql(db(), QStringLiteral("INSERT INTO A08 (A0000, A0801) VALUES ('P1', '21')"));
        ExecSql(db(), QStringLiteral("INSERT INTO C02 (A0000) VALUES ('P1')"));
        // The key item is A0000. The name and identity number arguments are applied to the main
        // set A01.
        call(db(), QStringLiteral("PRO_MODIFYORGCODE"), {"A0000", "P1", "P2", "新名", "110101199001010011"});
        QCOMPARE(
            QueryValue(db(), QStringLiteral("SELECT A0101 || '/' || A0184 FROM A01 WHERE A0000 = 'P2'")).toString(),
            QStringLiteral("新名/110101199001010011"));
        // The dependent rows are moved to P2, not copied; P1 is gone from A01.
        QCOMPARE(count(db(), QStringLiteral("SELECT count(*) FROM A08 WHERE A0000 = 'P2'")), 1);
        QCOMPARE(count(db(), QStringLiteral("SELECT count(*) FROM C02 WHERE A0000 = 'P2'")), 1);
        QCOMPARE(count(db(), QStringLiteral("SELECT count(*) FROM A01 WHERE A0000 = 'P1'")), 0);
    }

    // Pro_DelInfo removes the one record from every set of its business.
    void delInfo()
    {
        seedTree(db());
        // Both organizations get a row in each set, so the check can tell the deleted one from the
        // kept one.
        for (const char* set : {"D05", "D16", "D30"}) {
            ExecSql(db(),
                    QStringLiteral("INSERT INTO %1 (D0107) VALUES ('001.002.001'), ('001.002.00A')")
                        .arg(QLatin1String(set)));
        }
        AddPerson(db(), "P1", "001.002.00A");
        AddPerson(db(), "P2", "001.002.00A");
        ExecSql(db(), QStringLiteral("INSERT INTO A02 (A0000) VALUES ('P1'), ('P2')"));
        ExecSql(db(), QStringLiteral("INSERT INTO C01 (A0000) VALUES ('P1'), ('P2')"));

        // The second argument names the business whose sets are cleared: an organization here, a
        // person below.
        call(db(), QStringLiteral("Pro_DelInfo"), {"001.002.001", "PARTYORG"});
        call(db(), QStringLiteral("Pro_DelInfo"), {"P1", "applypartymember"});

        QCOMPARE(count(db(), QStringLiteral("SELECT count(*) FROM D01 WHERE D0107 = '001.002.001'")), 0);
        // Seven seeded organizations minus the deleted one. 001.002.001 has no children, so none
        // are involved.
        QCOMPARE(count(db(), QStringLiteral("SELECT count(*) FROM D01")), 6);
        for (const char* set : {"D05", "D16", "D30"})
            QCOMPARE(QueryColumn(db(), QStringLiteral("SELECT D0107 FROM %1").arg(QLatin1String(set))),
                     QStringList{"001.002.00A"});
        // The person's main set A01 is cleared along with A02 and C01.
        for (const char* set : {"A01", "A02", "C01"})
            QCOMPARE(QueryColumn(db(), QStringLiteral("SELECT A0000 FROM %1").arg(QLatin1String(set))),
                     QStringList{"P2"});

        // "D01" is no business name, and an empty key is refused rather than matching anything.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, call(db(), QStringLiteral("Pro_DelInfo"), {"P2", "D01"}));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, call(db(), QStringLiteral("Pro_DelInfo"), {"", "PARTYORG"}));
    }

    // A new record gets one blank row in each multi-record set of its key,
    // once; single-record sets get none, nor do an organization's units,
    // which are the user's own entries. A person's flowing-member row (C09)
    // is the exception: every person has one, as the integrity check expects.
    void insertRecord_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("blankSets");
        QTest::addColumn<QStringList>("untouchedSets");
        QTest::newRow("organization") << "pro_InsertOrgRecord"
                                      << "001.002" << QStringList{"D05", "D30"} << QStringList{"D16"};
        QTest::newRow("person") << "pro_InsertPersonRecord"
                                << "P1" << QStringList{"A02", "A06", "A08", "A14", "A98", "C06", "C09"}
                                << QStringList{"C01", "C02", "C03", "C12", "C62"};
    }
    void insertRecord()
    {
        QFETCH(QString, procedure);
        QFETCH(QString, key);
        QFETCH(QStringList, blankSets);
        QFETCH(QStringList, untouchedSets);
        // A key starting with 'P' is a person: "P1" uses A0000 and "001.002" uses D0107.
        const QString keyItem = key.startsWith('P') ? QStringLiteral("A0000") : QStringLiteral("D0107");

        // Before seeding there is no main row for the key, so the procedure refuses it.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, call(db(), procedure, {key})); // no main row yet
        seedTree(db());
        AddPerson(db(), "P1", "001.002");
        // The first blank set already holds a row for the key, so the check after the calls proves
        // an existing row is kept and not doubled.
        ExecSql(db(), QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(blankSets.first(), keyItem), {key});

        // Called twice: the second call must add nothing, so each set ends with exactly one row.
        call(db(), procedure, {key});
        call(db(), procedure, {key});

        for (const QString& set : blankSets)
            QCOMPARE(count(db(), QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(set, keyItem), {key}), 1);
        // Each whole table is counted, since nothing else seeded these sets.
        for (const QString& set : untouchedSets)
            QCOMPARE(count(db(), QStringLiteral("SELECT count(*) FROM %1").arg(set)), 0);
        if (keyItem == QLatin1String("D0107"))
            QCOMPARE(QueryColumn(db(), QStringLiteral("SELECT coalesce(SORTID, 0)::text FROM D30")), QStringList{"1"});
    }

    // Units an organization already has stay as they are.
    void insertOrgRecordKeepsUnits()
    {
        seedTree(db());
        // One unit already exists before the call; it must keep its name and sort order.
        ExecSql(db(), QStringLiteral("INSERT INTO D16 (D0107, D1601A, SORTID) VALUES ('001.003', '甲厂', 1)"));
        call(db(), QStringLiteral("pro_InsertOrgRecord"), {"001.003"});
        QCOMPARE(QueryColumn(db(), QStringLiteral("SELECT D1601A || SORTID FROM D16 WHERE D0107 = '001.003'")),
                 QStringList{"甲厂1"});
        // D30 still gets its one blank row while D16 is left alone.
        QCOMPARE(count(db(), QStringLiteral("SELECT count(*) FROM D30 WHERE D0107 = '001.003'"), {}), 1);
    }
};

// Builds a main() that runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestOrgProcedures)
#include "tst_org_procedures.moc"

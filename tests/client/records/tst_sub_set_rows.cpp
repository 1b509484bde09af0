// When the sub-set window counts a row as blank, and when adding a row waits
// for the blank row to be filled.

#include "client/records/RecordSet.h"
#include "client/records/SubSetRows.h"
#include "common/database/SqlExec.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

// Each test gets a new TTestDatabase from init and drops it in cleanup, so rows inserted by one
// test never reach the next.
class TestSubSetRows : public QObject {
    Q_OBJECT
    std::unique_ptr<TTestDatabase> m_db;
    QSqlDatabase db() const { return m_db->db(); }

private slots:
    void init()
    {
        m_db = std::make_unique<TTestDatabase>();
        // The persons whose other sets the tests fill.
        AddPerson(db(), QStringLiteral("P1"), QStringLiteral("001"));
        // P2 exists so that blankRow can give another person an A14 row that must not count toward
        // P1's record.
        AddPerson(db(), QStringLiteral("P2"), QStringLiteral("001"));
    }
    void cleanup() { m_db.reset(); }

    void keyItemByBusiness()
    {
        QCOMPARE(SubSetKeyItem("PartyOrg"), QStringLiteral("D0107"));
        QCOMPARE(SubSetKeyItem("PartyMember"), QStringLiteral("A0000"));
        // Both person businesses share A0000 as the key item, while the organisation business keys
        // on D0107.
        QCOMPARE(SubSetKeyItem("ApplyPartyMember"), QStringLiteral("A0000"));
    }

    void blankRow_data()
    {
        QTest::addColumn<QString>("insert"); // the rows of the record
        QTest::addColumn<bool>("firstBlank");
        QTest::addColumn<bool>("waits");
        QTest::newRow("the written blank row")
            << "INSERT INTO A14 (A0000, A1404, A1407, A1407A) VALUES ('P1', '', '', '')" << true << true;
        // A NULL and the text <无> both count as empty, as does an item left out of the insert.
        QTest::newRow("nulls and <无>") << "INSERT INTO A14 (A0000, A1404, A1424) VALUES ('P1', NULL, '<无>')" << true
                                        << true;
        QTest::newRow("blanks only") << "INSERT INTO A14 (A0000, A1411A) VALUES ('P1', '   ')" << true << true;
        QTest::newRow("one item filled") << "INSERT INTO A14 (A0000, A1407A) VALUES ('P1', '2020')" << false << false;
        // Only the first row is blank here, and adding is expected not to wait because a filled
        // row sits beside it.
        QTest::newRow("a blank row and another")
            << "INSERT INTO A14 (A0000, A1404) VALUES ('P1', ''), ('P1', '01')" << true << false;
        // With no row at all, row 0 does not exist, so it is not blank and there is nothing to
        // wait for.
        QTest::newRow("no row") << "" << false << false;
    }
    void blankRow()
    {
        QFETCH(QString, insert);
        QFETCH(bool, firstBlank);
        QFETCH(bool, waits);
        if (!insert.isEmpty())
            ExecSql(db(), insert);
        // Inserted in every case so the filter given to Open is exercised: P2's filled row must
        // never make P1's record look filled or stop it counting as blank.
        ExecSql(db(), "INSERT INTO A14 (A0000, A1404) VALUES ('P2', '01')"); // another person's
        TRecordSet r(db(), "A14", TRecordKey{QStringLiteral("ROW_ID")});
        // The record holds only the rows whose A0000 equals P1.
        r.Open({{QStringLiteral("A0000"), QStringLiteral("P1")}});
        QCOMPARE(IsBlankSubSetRow(r, 0, "A0000"), firstBlank);
        QCOMPARE(AddWaitsForBlankRow(r, "A0000"), waits);
    }

    void sortIdAndKeyDoNotCount()
    {
        // SORTID carries 7 and the key '001' is set, while the only data item D3004 is empty.
        ExecSql(db(), "INSERT INTO D30 (D0107, D3004, SORTID) VALUES ('001', '', 7)");
        TRecordSet r(db(), "D30", TRecordKey{QStringLiteral("ROW_ID")});
        r.Open({{QStringLiteral("D0107"), QStringLiteral("001")}});
        // SORTID and the key item named in the call are skipped when judging, so this row counts
        // as blank despite 7 and '001'.
        QVERIFY(IsBlankSubSetRow(r, 0, "D0107"));
        QVERIFY(!IsBlankSubSetRow(r, 0, "A0000")); // the code counts when it is not the key
        QVERIFY(!IsBlankSubSetRow(r, 1, "D0107")); // no such row
    }
};

QTEST_MAIN(TestSubSetRows)
#include "tst_sub_set_rows.moc"

// The integrity check finds what the organization tree can no longer reach
// without deleting anything; the repair removes exactly that, with all the
// rows of those records, and leaves sound records alone. Initialisation
// empties the records and keeps the structure.

#include "client/admin/DatabaseHousekeeping.h"
#include "common/database/SqlExec.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

// Each test function gets a new TTestDatabase from init and loses it in cleanup, so no rows carry
// over from one test to the next.
class TestHousekeeping : public QObject {
    Q_OBJECT
    std::unique_ptr<TTestDatabase> m_database;
    // Only valid between init and cleanup, because m_database is null outside them.
    QSqlDatabase db() const { return m_database->db(); }
    // Results come back as text, so counts are compared as strings such as "5".
    QStringList column(const QString& sql) const { return QueryColumn(db(), sql); }

    // Keeps only the first member of each pair and sorts the result, so the checks do not depend
    // on the order the findings are reported in. For example, ("002.001", …), ("001.0002", …)
    // gives {"001.0002", "002.001"}.
    static QStringList firsts(const QList<QPair<QString, QString>>& pairs)
    {
        QStringList out;
        for (const auto& p : pairs)
            out << p.first;
        out.sort();
        return out;
    }

private slots:
    // Qt Test calls init before every test function and cleanup after it.
    void init() { m_database = std::make_unique<TTestDatabase>(); }
    void cleanup() { m_database.reset(); }

    void repairRemovesExactlyWhatTheCheckShowed()
    {
        // 001 and 001.001 are the sound organizations. The next three are the ones the check must
        // report: a malformed code, a missing superior, and a child of a broken one.
        AddOrganization(db(), "001", "");
        AddOrganization(db(), "001.001", "001");
        AddOrganization(db(), "001.0002", "001"); // not the superior's code plus a section
        AddOrganization(db(), "002.001", "002"); // its superior does not exist
        AddOrganization(db(), "002.001.001", "002.001"); // below a broken one
        // Only "good" should survive. "category-8" differs from it only by the fourth argument
        // "8", so that value alone is what gets it reported.
        AddPerson(db(), "good", "001.001");
        AddPerson(db(), "in-bad-code", "001.0002");
        AddPerson(db(), "below-broken", "002.001.001");
        AddPerson(db(), "no-org", "009");
        AddPerson(db(), "category-8", "001.001", "8");
        // Inserted by hand with just the key, a name and a sound organization. Its appearance
        // among the findings as "no-category" rests on the columns AddPerson would otherwise fill.
        ExecSql(db(), QStringLiteral("INSERT INTO A01 (A0000, A0101, A0160) VALUES ('no-category', 'x', '001.001')"));
        // "ghost" has no A01 record and is the single row counted in OrphanRows. The "category-8"
        // row belongs to a person who still exists, so it is not counted, yet the repair removes
        // it together with that person.
        ExecSql(db(), QStringLiteral("INSERT INTO A02 (A0000) VALUES ('good'), ('category-8'), ('ghost')"));
        // Under PostgreSQL's ||, a NULL C0921 would make the expression at the later check NULL.
        // Expecting "good=" therefore means the repair keeps this row but leaves an empty string
        // in C0921.
        ExecSql(db(), QStringLiteral("INSERT INTO C09 (A0000, C0921) VALUES ('good', NULL)"));
        // Three unit rows for 001: the empty name with SORTID 1 is the one EmptyUnitRows. After
        // the repair the other two are renumbered from 2 and 3 to 1 and 2.
        ExecSql(db(),
                QStringLiteral("INSERT INTO D16 (D0107, D1601A, SORTID) VALUES ('001', '', 1), "
                               "('001', '单位甲', 2), ('001', '单位乙', 3)"));

        // The findings are taken once and handed to RepairIntegrity, so the repair acts on exactly
        // what was reported.
        const TIntegrityFindings found = FindIntegrityProblems(db());
        QCOMPARE(firsts(found.Organizations), (QStringList{"001.0002", "002.001", "002.001.001"}));
        QCOMPARE(firsts(found.Persons),
                 (QStringList{"below-broken", "category-8", "in-bad-code", "no-category", "no-org"}));
        QCOMPARE(found.OrphanRows, 1);
        QCOMPARE(found.EmptyUnitRows, 1);
        // Organizations and persons were found, so the findings include record deletions.
        QVERIFY(found.deletesRecords());
        // Finding deletes nothing.
        QCOMPARE(column(QStringLiteral("SELECT count(*) FROM D01")), QStringList{"5"});

        RepairIntegrity(db(), found);
        // Of the five D01 rows, only the two sound organizations remain.
        QCOMPARE(column(QStringLiteral("SELECT D0107 FROM D01 ORDER BY D0107")), (QStringList{"001", "001.001"}));
        QCOMPARE(column(QStringLiteral("SELECT A0000 FROM A01")), QStringList{"good"});
        // The "ghost" orphan and the row of the deleted "category-8" both go, leaving only "good".
        QCOMPARE(column(QStringLiteral("SELECT A0000 FROM A02")), QStringList{"good"});
        QCOMPARE(column(QStringLiteral("SELECT A0000 || '=' || C0921 FROM C09")), QStringList{"good="});
        QCOMPARE(column(QStringLiteral("SELECT D1601A || SORTID FROM D16 ORDER BY SORTID")),
                 (QStringList{"单位甲1", "单位乙2"}));
        // A second check finds nothing, so the repair leaves nothing behind for the check to
        // report.
        QVERIFY(FindIntegrityProblems(db()).isEmpty());
    }

    // An empty C0921 is not a finding, unlike the NULL in the previous test. TopOrganization's
    // first member is the root's code.
    void soundDatabaseHasNothingToDo()
    {
        AddOrganization(db(), "001", "");
        AddOrganization(db(), "001.001", "001");
        AddPerson(db(), "p", "001.001");
        ExecSql(db(), QStringLiteral("INSERT INTO C09 (A0000, C0921) VALUES ('p', '')"));
        QVERIFY(FindIntegrityProblems(db()).isEmpty());
        QCOMPARE(TopOrganization(db()).first, QStringLiteral("001"));
    }

    void initialisationEmptiesTheRecordsOnly()
    {
        AddOrganization(db(), "001", "");
        AddPerson(db(), "p", "001");
        ExecSql(db(), QStringLiteral("INSERT INTO A02 (A0000) VALUES ('p')"));
        // Captured before initialisation so the row count of OS_TABLE can be compared afterwards;
        // it must not change.
        const QStringList sets = column(QStringLiteral("SELECT count(*) FROM OS_TABLE"));
        InitialiseRecords(db());
        // The sum of the three counts is 0 only if every one of the tables is empty.
        QCOMPARE(column(QStringLiteral("SELECT (SELECT count(*) FROM D01) + (SELECT count(*) FROM A01) + "
                                       "(SELECT count(*) FROM A02)")),
                 QStringList{"0"});
        QCOMPARE(column(QStringLiteral("SELECT count(*) FROM OS_TABLE")), sets);
        // With no D01 rows left, TopOrganization returns an empty code.
        QVERIFY(TopOrganization(db()).first.isEmpty());
    }
};

QTEST_MAIN(TestHousekeeping)
#include "tst_housekeeping.moc"

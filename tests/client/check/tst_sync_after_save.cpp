// The cross-set updates after a save, against the real database: each case
// stores the saved record, runs the updates and reads what they changed.

#include "client/check/RecordValues.h"
#include "client/check/SyncAfterSave.h"
#include "common/database/SqlExec.h"

#include "tests/support/TestDatabase.h"

#include <QtTest>

namespace {

// Every helper binds this one key as its `?` parameter, so each test works on exactly one person
// and needs no WHERE clause beyond the key.
const QString kKey = QStringLiteral("p1");

// Stands for the editing window. It writes the saved row the way the window stores it, then runs
// SyncAfterSave, and its readers query the rows the updates changed, all through the one
// connection it holds.
class TPerson {
public:
    explicit TPerson(const QSqlDatabase& db) : m_db(db)
    {
        // The person starts in organization 001.001 with no category (A0159). Any category read
        // later therefore comes from the updates or from a test's own UPDATE.
        ExecSql(db, QStringLiteral("INSERT INTO A01 (A0000, A0101, A0160) VALUES (?, '张三', '001.001')"), {kKey});
    }
    // Stores the record of a single-record set (replacing the person's row)
    // or adds a row of a multi-record set, and runs the updates.
    void save(const QString& set, QVariantMap values, const QString& mode = QStringLiteral("0"), bool replace = true)
    {
        // The key joins the values, so both the INSERT and the TMapRecordValues given to
        // SyncAfterSave carry A0000, as a stored record does.
        values.insert(QStringLiteral("A0000"), kKey);
        // With replace, the person's earlier rows in the set go first, so a single-record set such
        // as C01 or C02 keeps one row across repeated saves. The multi-record cases (C06, A06,
        // A14) pass false, so each save adds a row.
        if (replace)
            ExecSql(m_db, QStringLiteral("DELETE FROM %1 WHERE A0000 = ?").arg(set), {kKey});
        QStringList names, marks;
        QVariantList binds;
        // QVariantMap iterates in key order, so names, placeholders and binds stay aligned
        // position by position.
        for (auto it = values.begin(); it != values.end(); ++it) {
            names << it.key();
            marks << QStringLiteral("?");
            binds << it.value();
        }
        // The table and column names are formatted into the text; only the values are bound.
        ExecSql(m_db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(set, names.join(','), marks.join(',')),
                binds);
        // The updates run after the row is stored, so they can read the saved row as well as the
        // passed values. The mode defaults to "0".
        SyncAfterSave(m_db, TMapRecordValues(values), set, mode);
    }
    // Binds the key to the query's single `?` and returns the first column as text. Tests
    // concatenate columns with `||`, so in PostgreSQL a NULL in any column makes the whole value
    // NULL.
    QString value(const QString& sql) const { return QueryValue(m_db, sql, {kKey}).toString(); }
    QString category() const { return value(QStringLiteral("SELECT A0159 FROM A01 WHERE A0000 = ?")); }
    QString organization() const { return value(QStringLiteral("SELECT A0160 FROM A01 WHERE A0000 = ?")); }
    int count(const QString& where) const
    {
        // The argument is the table plus a WHERE clause containing exactly one `?` for the key.
        return QueryValue(m_db, QStringLiteral("SELECT count(*) FROM ") + where, {kKey}).toInt();
    }

private:
    // Shares the connection owned by the TTestDatabase, which must outlive the person.
    QSqlDatabase m_db;
};

} // namespace

class TestSyncAfterSave : public QObject {
    Q_OBJECT
private slots:
    // Walks one application through its steps. C01 with only the application date gives category 1
    // and moves A0160 to C0104 (001.002). Adding C0177 gives 2, C0181 gives 3, and C0184 with
    // C0187 gives 4.
    void applicationSteps()
    {
        // Each case builds its own database, so rows of one case never reach another.
        TTestDatabase t;
        TPerson p(t.db());
        QVariantMap c01{{"C0101", "20200101"}, {"C0104", "001.002"}};
        p.save("C01", c01);
        QCOMPARE(p.category(), QStringLiteral("1"));
        QCOMPARE(p.organization(), QStringLiteral("001.002"));
        c01.insert("C0177", "20200201");
        p.save("C01", c01);
        QCOMPARE(p.category(), QStringLiteral("2"));
        c01.insert("C0181", "20200301");
        p.save("C01", c01);
        QCOMPARE(p.category(), QStringLiteral("3"));
        c01.insert("C0184", "20200401");
        c01.insert("C0187", "20200501");
        p.save("C01", c01);
        QCOMPARE(p.category(), QStringLiteral("4"));
        // The joining row takes its date from C0184 (20200401), not C0187, and its organization
        // from C0104.
        QCOMPARE(p.value("SELECT C0201A || '/' || C0211 || '/' || C0257 FROM C02 WHERE A0000 = ?"),
                 QStringLiteral("20200401/111/001.002"));
        // The branch row is created too: organization 001.002, entered on the C0184 date.
        QCOMPARE(p.value("SELECT C0301 || '/' || C0304 || '/' || C0307 FROM C03 WHERE A0000 = ?"),
                 QStringLiteral("001.002/20200401/001"));

        // With a joining row, the application no longer sets 1 to 3, and
        // the approval of his application does not demote a full member.
        ExecSql(t.db(), QStringLiteral("UPDATE A01 SET A0159 = '5'"));
        p.save("C01", QVariantMap{{"C0101", "20200101"}, {"C0104", "001.002"}});
        QCOMPARE(p.category(), QStringLiteral("5"));
        p.save("C01", c01);
        QCOMPARE(p.category(), QStringLiteral("5"));
        // Saving the approval again did not add a second joining row.
        QCOMPARE(p.count("C02 WHERE A0000 = ?"), 1);
    }

    // Saving an approved application again leaves members and former
    // members as they are; only applicants become probationary.
    void approvalPromotesOnlyApplicants_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // Category 1, 2 and 3 become 4, 4 stays 4, and 5, 6 and 7 are left as they were.
        QTest::newRow("applied") << "1"
                                 << "4";
        QTest::newRow("activist") << "2"
                                  << "4";
        QTest::newRow("development object") << "3"
                                            << "4";
        QTest::newRow("probationary") << "4"
                                      << "4";
        QTest::newRow("full member") << "5"
                                     << "5";
        QTest::newRow("former member") << "6"
                                       << "6";
        QTest::newRow("inflow member") << "7"
                                       << "7";
    }
    void approvalPromotesOnlyApplicants()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        TTestDatabase t;
        TPerson p(t.db());
        // The first save creates the application. The category is then forced to `before`, so only
        // the second, fully approved save decides the result.
        p.save("C01", QVariantMap{{"C0101", "20200101"}, {"C0104", "001.002"}});
        ExecSql(t.db(), QStringLiteral("UPDATE A01 SET A0159 = ?"), {before});
        p.save("C01",
               QVariantMap{{"C0101", "20200101"},
                           {"C0104", "001.002"},
                           {"C0177", "20200201"},
                           {"C0181", "20200301"},
                           {"C0184", "20200401"},
                           {"C0187", "20200501"}});
        QCOMPARE(p.category(), after);
    }

    void joiningSetsCategory()
    {
        TTestDatabase t;
        TPerson p(t.db());
        // With a full-membership date (C0217) the joining row gives 5.
        p.save("C02", QVariantMap{{"C0201A", "20200101"}, {"C0211", "11"}, {"C0217", "20201231"}});
        QCOMPARE(p.category(), QStringLiteral("5"));
        // Replace deleted the earlier row, so the stored row now has no C0217 and the category
        // falls back to 4.
        p.save("C02", QVariantMap{{"C0201A", "20200101"}, {"C0211", "11"}});
        QCOMPARE(p.category(), QStringLiteral("4"));
    }

    // The state of full membership (C0218) and the type of leaving (C0231)
    // follow each other: 15 with 221, 2 with 222.
    void leavingTypeAndStateAgree_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("stored"); // state/type after the save
        // A blank field is filled from the other field. A state and type outside the pairs, such
        // as 1 with 211, are kept as given.
        QTest::newRow("state 15 sets type 221") << "15"
                                                << ""
                                                << "15/221";
        QTest::newRow("state 2 sets type 222") << "2"
                                               << ""
                                               << "2/222";
        QTest::newRow("type 221 sets state 15") << ""
                                                << "221"
                                                << "15/221";
        QTest::newRow("type 222 sets state 2") << ""
                                               << "222"
                                               << "2/222";
        QTest::newRow("other type keeps the state") << "1"
                                                    << "211"
                                                    << "1/211";
    }
    void leavingTypeAndStateAgree()
    {
        QFETCH(QString, state);
        QFETCH(QString, type);
        QFETCH(QString, stored);
        TTestDatabase t;
        TPerson p(t.db());
        // The empty strings of the data rows are bound as values, so the stored row holds `''`
        // rather than NULL in the blank field.
        p.save("C02", QVariantMap{{"C0201A", "20200101"}, {"C0211", "11"}, {"C0218", state}, {"C0231", type}});
        QCOMPARE(p.value("SELECT C0218 || '/' || C0231 FROM C02 WHERE A0000 = ?"), stored);
    }

    // A saved branch record of a former member (category 6) who did not
    // leave that branch again makes him a member once more: full (5) with a
    // date of full membership, probationary (4) without.
    void branchRecordSetsCategory_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("fullMembership"); // C0217
        QTest::addColumn<QString>("left"); // C0317 of the saved branch record
        QTest::addColumn<QString>("expected");
        QTest::newRow("former full member back") << "6"
                                                 << "20201231"
                                                 << ""
                                                 << "5";
        QTest::newRow("former probationary member back") << "6"
                                                         << ""
                                                         << ""
                                                         << "4";
        // The leaving date (C0317, 20230101) equals the entry date (C0304) of the saved branch
        // record, and the person still comes back as 5. A leaving date after entry (20240101)
        // keeps 6.
        QTest::newRow("left on the day of entry") << "6"
                                                  << "20201231"
                                                  << "20230101"
                                                  << "5";
        QTest::newRow("left after entry") << "6"
                                          << "20201231"
                                          << "20240101"
                                          << "6";
        QTest::newRow("member keeps his category") << "5"
                                                   << "20201231"
                                                   << ""
                                                   << "5";
    }
    void branchRecordSetsCategory()
    {
        QFETCH(QString, category);
        QFETCH(QString, fullMembership);
        QFETCH(QString, left);
        QFETCH(QString, expected);
        TTestDatabase t;
        TPerson p(t.db());
        // The category and the joining row are written directly, so no update runs on them. The
        // C0217 of that row, a date or `''`, decides 5 against 4.
        ExecSql(t.db(), QStringLiteral("UPDATE A01 SET A0159 = ?"), {category});
        ExecSql(t.db(), QStringLiteral("INSERT INTO C02 (A0000, C0201A, C0211, C0217) VALUES (?, '20200101', '11', ?)"),
                {kKey, fullMembership});
        QVariantMap c03{{"C0301", "001.002"}, {"C0304", "20230101"}, {"C0307", "001"}};
        if (!left.isEmpty()) {
            // A leaving date always comes with a leaving reason here.
            c03.insert("C0317", left);
            c03.insert("C0321", "003");
        }
        p.save("C03", c03);
        QCOMPARE(p.category(), expected);
    }

    // A card carrying a branch leaving date (C0317) does not bring a former member back: the
    // category stays 6.
    void cardWithBranchLeavingKeepsCategory()
    {
        TTestDatabase t;
        TPerson p(t.db());
        ExecSql(t.db(), QStringLiteral("UPDATE A01 SET A0159 = '6'"));
        ExecSql(
            t.db(),
            QStringLiteral("INSERT INTO C02 (A0000, C0201A, C0211, C0217) VALUES (?, '20200101', '11', '20201231')"),
            {kKey});
        TMapRecordValues card(
            QVariantMap{{"A0000", kKey}, {"C0201A", "20200101"}, {"C0217", "20201231"}, {"C0317", "20220101"}});
        // Runs the updates alone, with no row stored, for the set list and mode "1" of the card.
        SyncAfterSave(t.db(), card, QStringLiteral("A01,A08,A98,C02"), QStringLiteral("1"));
        QCOMPARE(p.category(), QStringLiteral("6"));
    }

    void leavingRecordsBranchAndPunishmentOnce()
    {
        TTestDatabase t;
        TPerson p(t.db());
        ExecSql(t.db(),
                QStringLiteral("INSERT INTO C03 (A0000, C0301, C0304, C0307) VALUES (?, '001.001', '20200101', '001')"),
                {kKey});
        const QVariantMap c02{{"C0201A", "20200101"}, {"C0211", "11"},  {"C0217", "20201231"}, {"C0221A", "20230301"},
                              {"C0227", "1"},         {"C0231", "221"}, {"C0218", "15"}};
        // Saved twice with the same values. The second run must not add another A14 row or change
        // the closed branch row again.
        p.save("C02", c02);
        p.save("C02", c02);
        // The branch row is closed with the leaving date from C0221A, reason 003, and the
        // organization it was in (001.001) in C0323.
        QCOMPARE(p.value("SELECT C0317 || '/' || C0321 || '/' || C0323 FROM C03 WHERE A0000 = ?"),
                 QStringLiteral("20230301/003/001.001"));
        QCOMPARE(p.category(), QStringLiteral("6"));
        QCOMPARE(p.count("A14 WHERE A0000 = ? AND A1404 = '4322' AND A1407A = '20230301'"), 1);
        QCOMPARE(p.count("A14 WHERE A0000 = ?"), 1);

        // Restoring the membership re-enters the branch.
        QVariantMap restored = c02;
        // A restoration date (C0247) reopens the branch.
        restored.insert("C0247", "20240101");
        p.save("C02", restored);
        // The trailing `//` can only come from empty strings, since a NULL would make the whole
        // concatenation NULL. Restoring therefore sets the leaving fields to `''`, enters on
        // 20240101 and records 002.
        QCOMPARE(p.value("SELECT C0304 || '/' || C0307 || '/' || C0317 || '/' || C0321 FROM C03 WHERE A0000 = ?"),
                 QStringLiteral("20240101/002//"));
    }

    void leavingTypeWithoutPunishmentRecordsNone()
    {
        TTestDatabase t;
        TPerson p(t.db());
        p.save("C02",
               QVariantMap{{"C0201A", "20200101"},
                           {"C0211", "11"},
                           {"C0217", "20201231"},
                           {"C0221A", "20230301"},
                           {"C0227", "1"},
                           {"C0231", "225"}});
        // Leaving type 225 ends the membership without a punishment row.
        QCOMPARE(p.count("A14 WHERE A0000 = ?"), 0);
    }

    void appraisalEndsMembershipOnce()
    {
        TTestDatabase t;
        TPerson p(t.db());
        ExecSql(
            t.db(),
            QStringLiteral("INSERT INTO C02 (A0000, C0201A, C0211, C0217) VALUES (?, '20200101', '11', '20201231')"),
            {kKey});
        ExecSql(t.db(),
                QStringLiteral("INSERT INTO C03 (A0000, C0301, C0304, C0307) VALUES (?, '001.001', '20200101', '001')"),
                {kKey});
        // Another C06 row is added, not replaced, since replace is false.
        const QVariantMap c06{{"C0602", "20230601"}, {"C0603", "30"}, {"C0604", "25"}, {"C0607", "3"}};
        p.save("C06", c06, QStringLiteral("0"), false);
        // The punishment row takes its date from C0602 and its A1417 from C0607 (3).
        QCOMPARE(p.count("A14 WHERE A0000 = ? AND A1404 = '4325' AND A1407A = '20230601' AND A1417 = '3'"), 1);
        // The joining row is ended on the appraisal date with type 242, and C0227 is copied from
        // C0607.
        QCOMPARE(p.value("SELECT C0221A || '/' || C0231 || '/' || C0227 FROM C02 WHERE A0000 = ?"),
                 QStringLiteral("20230601/242/3"));
        QCOMPARE(p.value("SELECT C0317 || '/' || C0321 FROM C03 WHERE A0000 = ?"), QStringLiteral("20230601/003"));
        // Reruns the updates for the same appraisal without storing a new row; the punishment row
        // must not be duplicated.
        SyncAfterSave(t.db(), TMapRecordValues([&] {
                          QVariantMap m = c06;
                          m.insert("A0000", kKey);
                          return m;
                      }()),
                      QStringLiteral("C06"), QStringLiteral("0"));
        QCOMPARE(p.count("A14 WHERE A0000 = ?"), 1);

        // A commendation records no punishment.
        p.save("C06", QVariantMap{{"C0602", "20230701"}, {"C0603", "10"}, {"C0604", "01"}}, QStringLiteral("0"), false);
        QCOMPARE(p.count("A14 WHERE A0000 = ?"), 1);
    }

    void appointmentPost999IsClosed()
    {
        TTestDatabase t;
        TPerson p(t.db());
        ExecSql(
            t.db(),
            QStringLiteral("INSERT INTO A06 (A0000, A0624, A0631) VALUES (?, '999', '20200101'), (?, '1', '20200101')"),
            {kKey, kKey});
        // Adds a third row with post 999 and no A0631. After the updates, every 999 row of the
        // person is closed with `<无>`.
        p.save("A06", QVariantMap{{"A0624", "999"}}, QStringLiteral("0"), false);
        QCOMPARE(p.count("A06 WHERE A0000 = ? AND A0631 = '<无>'"), 2); // both "999" rows
        // Rows of other posts keep their own end date.
        QCOMPARE(p.count("A06 WHERE A0000 = ? AND A0624 = '1' AND A0631 = '20200101'"), 1);
    }

    void punishment4315EndsMembership()
    {
        TTestDatabase t;
        TPerson p(t.db());
        ExecSql(
            t.db(),
            QStringLiteral("INSERT INTO C02 (A0000, C0201A, C0211, C0217) VALUES (?, '20200101', '11', '20201231')"),
            {kKey});
        ExecSql(t.db(),
                QStringLiteral("INSERT INTO C03 (A0000, C0301, C0304, C0307) VALUES (?, '001.001', '20200101', '001')"),
                {kKey});
        // Punishment 4315 ends the membership: the joining row gets the punishment date and type
        // 251, and the branch row is closed as in a leaving.
        p.save("A14", QVariantMap{{"A1404", "4315"}, {"A1407A", "20230101"}, {"A1417", "2"}}, QStringLiteral("0"),
               false);
        QCOMPARE(p.value("SELECT C0221A || '/' || C0231 FROM C02 WHERE A0000 = ?"), QStringLiteral("20230101/251"));
        QCOMPARE(p.value("SELECT C0317 || '/' || C0321 || '/' || C0323 FROM C03 WHERE A0000 = ?"),
                 QStringLiteral("20230101/003/001.001"));
        QCOMPARE(p.category(), QStringLiteral("6"));
    }

    void flowingMembers()
    {
        TTestDatabase t;
        TPerson p(t.db());
        ExecSql(
            t.db(),
            QStringLiteral("INSERT INTO C02 (A0000, C0201A, C0211, C0217) VALUES (?, '20200101', '11', '20201231')"),
            {kKey});
        // C0921 21 gives 7. C0921 11 gives 5, because the joining row holds a full-membership
        // date.
        p.save("C09", QVariantMap{{"C0921", "21"}});
        QCOMPARE(p.category(), QStringLiteral("7"));
        p.save("C09", QVariantMap{{"C0921", "11"}});
        QCOMPARE(p.category(), QStringLiteral("5"));
        // This branch row carries a leaving date (C0317). With it present, the next save with 12
        // yields 6.
        ExecSql(
            t.db(),
            QStringLiteral(
                "INSERT INTO C03 (A0000, C0301, C0304, C0307, C0317) VALUES (?, '001', '20200101', '001', '20230101')"),
            {kKey});
        p.save("C09", QVariantMap{{"C0921", "12"}});
        QCOMPARE(p.category(), QStringLiteral("6"));
        // The category is forced to 1, and 31 must leave it untouched.
        ExecSql(t.db(), QStringLiteral("UPDATE A01 SET A0159 = '1'"));
        p.save("C09", QVariantMap{{"C0921", "31"}}); // neither flowing in nor out: unchanged
        QCOMPARE(p.category(), QStringLiteral("1"));
    }

    // The plan sees its own statements: creating the joining row makes the
    // later branch step and category steps read it.
    void planFollowsItsOwnChanges()
    {
        // The snapshot has an A01 row but no joining or branch row. PlanSyncAfterSave only builds
        // statements from it, touching no database.
        TPersonSnapshot none;
        none.Key = kKey;
        none.HasA01 = true;
        const TMapRecordValues c01(QVariantMap{
            {"A0000", kKey}, {"C0101", "20200101"}, {"C0104", "001"}, {"C0184", "20200401"}, {"C0187", "20200501"}});
        // C01 with C0184 and C0187 set asks for the joining row, the branch row and the category,
        // in that order. Each later step is planned as if the earlier statements had already run.
        const TSyncPlan plan = PlanSyncAfterSave(c01, QStringLiteral("C01"), QStringLiteral("0"), none);
        QStringList purposes;
        for (const TSyncStatement& s : plan)
            purposes << s.Purpose;
        QCOMPARE(purposes,
                 QStringList({"create the joining row", "create the branch row", "set category and organization"}));
        for (const TSyncStatement& s : plan)
            QVERIFY2(!s.Sql.contains(kKey), qPrintable(s.Sql)); // values are bound
    }
};

// The Q_OBJECT class is declared in this .cpp, so the generated .moc must be included after it.
QTEST_MAIN(TestSyncAfterSave)
#include "tst_sync_after_save.moc"

// The transfer records of a network installation against a real database:
// the handling organization found upwards, the record a sender writes, the
// person marked as leaving, and transfers that ran out taken back.

#include "client/member_transfer/DataManager.h"
#include "client/member_transfer/ExpiredTransfers.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

namespace {

// Builds a transfer entry from the fields that every test sets. The receiver pair defaults to
// empty strings for callers that name no receiver, as leavingPersonIsMarked does.
TTransferEntry entryOf(const QString& id, const QString& name, const QString& org, const QString& orgName,
                       const QString& receiver = {}, const QString& receiverName = {})
{
    TTransferEntry e;
    e.PartyMemberId = id;
    e.PartyMemberName = name;
    e.OrgCode = org;
    e.OrgName = orgName;
    e.ReceiveOrgCode = receiver;
    e.ReceiveOrgName = receiverName;
    return e;
}

} // namespace

// init gives each test a fresh database seeded with the tree described there, and cleanup drops
// it, so rows written by one test never reach the next.
class TestTransferRecords : public QObject {
    Q_OBJECT
    std::unique_ptr<TTestDatabase> m_database;
    QSqlDatabase db() const { return m_database->db(); }
    // Joins sender, receiver and receiver caption with slashes, then appends PARTYTYPE and FLAG
    // with no separator. In "001/001.002/乙一支部/11" the last two characters are PARTYTYPE 1 and FLAG
    // 1. value(0) gives an empty string when the person has no record.
    QString transferRow(const QString& person)
    {
        return QueryColumn(db(),
                           "SELECT COMEOUTORGNAME || '/' || RECEIVEORGNAME || '/' || RECEIVEORGCAPTION || '/' || "
                           "PARTYTYPE || FLAG FROM SYS_PARTYMEMBER_TRANSFER WHERE PARTYMEMBERID = ?",
                           {person})
            .value(0);
    }

private slots:
    // 001 committee (611) > 001.001 branch (631) > 001.001.001 party group
    // (711); 001.002 committee (611) > 001.002.001 branch (631);
    // 009 and 009.001 are branches whose parents run in a circle.
    void init()
    {
        m_database = std::make_unique<TTestDatabase>();
        AddOrganization(db(), "001", "", "甲党委", "611");
        AddOrganization(db(), "001.001", "001", "一支部", "631");
        AddOrganization(db(), "001.001.001", "001.001", "一小组", "711");
        AddOrganization(db(), "001.002", "001", "乙党委", "611");
        AddOrganization(db(), "001.002.001", "001.002", "乙一支部", "631");
        // 009 and 009.001 each name the other as parent, so an upward walk from either never
        // reaches a committee. The expected refusal shows the walk detects the loop instead of
        // following it forever.
        AddOrganization(db(), "009", "009.001", "环一", "631");
        AddOrganization(db(), "009.001", "009", "环二", "631");
    }
    void cleanup() { m_database.reset(); }

    void handlingOrganizationIsFoundUpwards_data()
    {
        QTest::addColumn<QString>("code");
        // Holds either the resolved code or the exact text of the thrown error, so a single
        // comparison covers both outcomes.
        QTest::addColumn<QString>("handling"); // or the refusal
        QTest::newRow("a committee handles its own") << "001"
                                                     << "001";
        QTest::newRow("a branch: its committee") << "001.001"
                                                 << "001";
        // 001.001.001 is a 711 group whose parent 001.001 is a 631 branch. The walk therefore
        // takes one more step, to the 611 committee 001.
        QTest::newRow("a party group: two levels up") << "001.001.001"
                                                      << "001";
        // No organization "404" is seeded, so resolution fails rather than returning a code.
        QTest::newRow("missing") << "404"
                                 << "党组织“404”不存在！";
        QTest::newRow("parents in a circle") << "009"
                                             << "党组织“009”的上级关系有循环，不能确定办理转接的党组织！";
    }
    void handlingOrganizationIsFoundUpwards()
    {
        QFETCH(QString, code);
        QFETCH(QString, handling);
        QString got;
        try {
            got = TDataManager(db()).ResolveTransferOrg(code);
        } catch (const EVarnelError& e) {
            got = e.message();
        }
        QCOMPARE(got, handling);
    }

    // A committee sends approved; a branch's request waits for its committee.
    // The receiver named is the chosen organization's handling one, with the
    // chosen organization's own name.
    void senderDecidesTheFirstFlag()
    {
        TDataManager manager(db());
        // Sent by committee 001 for the chosen branch 001.002.001. The receiver is stored as that
        // branch's handling committee 001.002, while the caption keeps the branch's own name.
        // PARTYTYPE reads 1 here, where PersonStatus is "5", and 0 for the second entry, which
        // leaves PersonStatus empty.
        TTransferEntry fromCommittee = entryOf("P1", "张三", "001.001", "一支部", "001.002.001", "乙一支部");
        fromCommittee.PersonStatus = "5";
        manager.AddTransfer(fromCommittee, "001");
        QCOMPARE(transferRow("P1"), QStringLiteral("001/001.002/乙一支部/11"));
        TTransferEntry fromBranch = entryOf("P2", "李四", "001.001", "一支部", "001.002", "乙党委");
        // AddTransfer rewrites the entry's OrgCode from the branch 001.001 to its handling
        // committee 001, as the next check shows. Later calls with this same entry therefore
        // address the committee's row.
        manager.AddTransfer(fromBranch, "001.001");
        QCOMPARE(fromBranch.OrgCode, QStringLiteral("001"));
        QCOMPARE(transferRow("P2"), QStringLiteral("001/001.002/乙党委/00"));
        // The flag is set on the sender's row only.
        manager.SetTransferFlag(fromBranch, "1");
        TTransferEntry stranger = fromBranch;
        stranger.OrgCode = "001.002";
        // The copy carries OrgCode 001.002, which matches no sender on P2's row. Its flag "2" is
        // ignored, and the row ends in FLAG 1 from the previous call.
        manager.SetTransferFlag(stranger, "2");
        QCOMPARE(transferRow("P2"), QStringLiteral("001/001.002/乙党委/01"));
    }

    void leavingPersonIsMarked_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("medium");
        QTest::addColumn<QString>("after"); // A0159, C03 out date/type/new organization/left organization, A02 rows
        QTest::newRow("member over the network stays until accepted")
            << "5" << false << "5/20261201/214/乙党委/001.001/1";
        QTest::newRow("member on a medium leaves the rolls") << "4" << true << "6/20261201/214/乙党委/001.001/1";
        // The tables passed as the last argument, A02 and C03, lose his rows. The C03 part
        // therefore falls back to "-/-/-/-" and the A02 count is 0, while A01 still reports
        // category 2.
        QTest::newRow("applicant on a medium leaves the database") << "2" << true << "2/-/-/-/-/0";
        QTest::newRow("former member is refused") << "6" << true << "张三为已转出党员，不能再转出！";
    }
    void leavingPersonIsMarked()
    {
        QFETCH(QString, category);
        QFETCH(bool, medium);
        QFETCH(QString, after);
        AddPerson(db(), "P1", "001.001", category);
        // The one C03 row starts with only C0301 set. Every out value in the expected strings must
        // have been written by UpdateLeavingPerson.
        ExecSql(db(), "INSERT INTO C03 (A0000, C0301) VALUES ('P1', '001.001')");
        ExecSql(db(), "INSERT INTO A02 (A0000, A0215) VALUES ('P1', 'x')");
        TTransferEntry entry = entryOf("P1", "张三", "001", "一支部");
        entry.PersonStatus = category;
        entry.OutDate = "20261201";
        QString got;
        try {
            TDataManager(db()).UpdateLeavingPerson(entry, "214", "乙党委", medium, {"A02", "C03"});
            got = QueryColumn(db(),
                              "SELECT (SELECT A0159 FROM A01 WHERE A0000 = 'P1') || '/' || "
                              "coalesce((SELECT C0317 || '/' || C0321 || '/' || C0327 || '/' || C0323 FROM C03 "
                              "WHERE A0000 = 'P1'), '-/-/-/-') || '/' || (SELECT count(*) FROM A02 WHERE A0000 = 'P1')")
                      .value(0);
        } catch (const EVarnelError& e) {
            got = e.message();
            // On refusal no out date may have been written yet. This catches an update that runs
            // before the error is thrown.
            QCOMPARE(QueryColumn(db(), "SELECT coalesce(C0317, '-') FROM C03"), QStringList{"-"});
        }
        QCOMPARE(got, after);
    }

    // Only pending transfers of the organization's subtree whose last day
    // has passed; one accepted between finding and returning stays.
    void expiredTransfersReturn()
    {
        // Five category-4 people, each already carrying out date 20261101, type 214 and new
        // organization 新. A return shows up as these values changing.
        for (const char* person : {"P1", "P2", "P3", "P4", "P5"}) {
            AddPerson(db(), QString::fromLatin1(person), "001.001", "4");
            ExecSql(db(), "INSERT INTO C03 (A0000, C0317, C0321, C0327) VALUES (?, '20261101', '214', '新')",
                    {QString::fromLatin1(person)});
        }
        // Only P2 gets OLDOUTDATE 20200101; the others get an empty one. This lets the check below
        // see which person was restored.
        const auto transfer = [this](const char* person, const char* sender, const char* flag, const char* until) {
            ExecSql(db(),
                    "INSERT INTO SYS_PARTYMEMBER_TRANSFER (PARTYMEMBERID, PARTYMEMBERNAME, COMEOUTORGNAME, FLAG, "
                    "USABLEDATE, PERSONSTATUS, OLDOUTDATE, OLDOUTTYPE) VALUES (?, ?, ?, ?, ?, '5', ?, '')",
                    {QString::fromLatin1(person), QStringLiteral("人员") + QString::fromLatin1(person),
                     QString::fromLatin1(sender), QString::fromLatin1(flag), QString::fromLatin1(until),
                     QString::fromLatin1(person) == QLatin1String("P2") ? QStringLiteral("20200101") : QString()});
        };
        transfer("P1", "001", "1", "2026-12-01");
        // P2's sender 001.002 lies inside 001's subtree. Its flag 0 still counts as pending, and
        // its last day falls one day before today.
        transfer("P2", "001.002", "0", "2026-12-12");
        transfer("P3", "001", "3", "2026-12-01"); // accepted
        transfer("P4", "001", "1", "2026-12-13"); // its last day is today
        transfer("P5", "0011", "1", "2026-12-01"); // another tree whose code begins alike
        // Today is 2026-12-13, so only P1 and P2 qualify. P3 is flagged 3. P4's last day equals
        // today and so has not passed. P5's sender 0011 shares the text prefix 001 but lies
        // outside the subtree.
        const QList<TExpiredTransfer> expired = FindExpiredTransfers(db(), "001", "2026-12-13");
        QStringList found;
        for (const TExpiredTransfer& t : expired)
            found << t.PersonKey;
        QCOMPARE(found, (QStringList{"P1", "P2"}));
        // P1 is accepted after it was found. The return skips it even though it is still in the
        // list, so only P2 counts and the result is 1.
        ExecSql(db(), "UPDATE SYS_PARTYMEMBER_TRANSFER SET FLAG = '3' WHERE PARTYMEMBERID = 'P1'");
        QCOMPARE(ReturnExpiredTransfers(db(), expired), 1);
        // The return deletes P2's record. The accepted P1 record and the three that never
        // qualified stay.
        QCOMPARE(QueryColumn(db(), "SELECT PARTYMEMBERID FROM SYS_PARTYMEMBER_TRANSFER ORDER BY 1"),
                 (QStringList{"P1", "P3", "P4", "P5"}));
        // Each element joins id, category, C0317 and C0327; adjacent literals concatenate, so
        // "P25" "20200101" "-" is one element. P2 is back in category 5 with C0317 restored from
        // OLDOUTDATE and C0327 cleared. The others are untouched.
        QCOMPARE(QueryColumn(db(),
                             "SELECT A0000 || A0159 || coalesce(C0317, '-') || coalesce(C0327, '-') "
                             "FROM A01 JOIN C03 USING (A0000) ORDER BY 1"),
                 (QStringList{"P14"
                              "20261101"
                              "新",
                              "P25"
                              "20200101"
                              "-",
                              "P34"
                              "20261101"
                              "新",
                              "P44"
                              "20261101"
                              "新",
                              "P54"
                              "20261101"
                              "新"}));
    }
};

// No widgets are used, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestTransferRecords)
#include "tst_transfer_records.moc"

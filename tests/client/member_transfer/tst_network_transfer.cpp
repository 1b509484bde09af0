// Transfers inside one network installation against a real database: a
// member sent to another organization, accepted there and placed in a
// branch, or refused and back as he was.

#include "client/member_transfer/NetworkTransfer.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

class TestNetworkTransfer : public QObject {
    Q_OBJECT
    std::unique_ptr<TTestDatabase> m_database;
    QSqlDatabase db() const { return m_database->db(); }

    TTransferEntry entryOf(const QString& key)
    {
        TTransferEntry entry;
        entry.PartyMemberId = key;
        entry.PartyMemberName = QStringLiteral("人员") + key;
        entry.OrgCode = QStringLiteral("001.001");
        entry.OrgName = QStringLiteral("一支部");
        return entry;
    }
    void seedMember(const QString& key)
    {
        AddPerson(db(), key, "001.001", "5");
        ExecSql(db(), "INSERT INTO C03 (A0000, C0301, C0317, C0321) VALUES (?, '001.001', '20200101', '219')", {key});
    }
    QString state(const QString& key)
    {
        return QueryColumn(db(),
                           "SELECT A0159 || '/' || A0160 || '/' || coalesce(C0301, '-') || '/' || coalesce(C0317, '-') "
                           "|| '/' || coalesce(C0321, '-') || '/' || coalesce(C0327, '-') || '/' || "
                           "coalesce((SELECT FLAG FROM SYS_PARTYMEMBER_TRANSFER WHERE PARTYMEMBERID = A0000), 'none') "
                           "FROM A01 JOIN C03 USING (A0000) WHERE A0000 = ?",
                           {key})
            .value(0);
    }
    const TNetworkOutChoice m_choice{"214", "20261201", "002.001", "乙一支部", "30"};

private slots:
    // 001 committee > 001.001 branch; 002 committee > 002.001 branch, 002.002
    // committee (not a branch).
    void init()
    {
        m_database = std::make_unique<TTestDatabase>();
        AddOrganization(db(), "001", "", "甲党委", "611");
        AddOrganization(db(), "001.001", "001", "一支部", "631");
        AddOrganization(db(), "002", "", "乙党委", "611");
        AddOrganization(db(), "002.001", "002", "乙一支部", "631");
        AddOrganization(db(), "002.002", "002", "乙二党委", "611");
        ExecSql(db(), "INSERT INTO D16 (D0107, D1601A) VALUES ('002.001', '乙机械厂')");
    }
    void cleanup() { m_database.reset(); }

    void validityDays_data()
    {
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("result");
        QTest::newRow("one") << "1"
                             << "1";
        QTest::newRow("ninety") << "90"
                                << "90";
        QTest::newRow("zero") << "0" << NetworkTransferMessages::DaysRange;
        QTest::newRow("ninety-one") << "91" << NetworkTransferMessages::DaysRange;
        QTest::newRow("not digits") << "3a" << NetworkTransferMessages::DaysRange;
        QTest::newRow("empty") << "" << NetworkTransferMessages::DaysEmpty;
    }
    void validityDays()
    {
        QFETCH(QString, days);
        QFETCH(QString, result);
        QString got;
        try {
            got = QString::number(CheckValidityDays(days));
        } catch (const EVarnelError& e) {
            got = e.message();
        }
        QCOMPARE(got, result);
    }

    // Sent: the record waits at the receiver's handling organization; the
    // member stays on the rolls until placed. Accepted and placed: he is in
    // the new branch with its unit, the record done. A second send of the
    // same person is refused and changes nothing.
    void sendAcceptPlace()
    {
        seedMember("P1");
        QList<TTransferEntry> entries{entryOf("P1")};
        QCOMPARE(TransferOutByNetwork(db(), entries, m_choice, "001"), 1);
        QVERIFY(!entries[0].Pending);
        QCOMPARE(state("P1"), QStringLiteral("5/001.001/001.001/20261201/214/乙一支部/1"));
        QCOMPARE(QueryColumn(db(),
                             "SELECT COMEOUTORGNAME || '/' || RECEIVEORGNAME || '/' || OLDOUTDATE || '/' || OLDOUTTYPE "
                             "|| '/' || (USABLEDATE = to_char(current_date + 30, 'YYYY-MM-DD')) FROM "
                             "SYS_PARTYMEMBER_TRANSFER"),
                 QStringList{"001/002/20200101/219/true"});

        QList<TTransferEntry> again{entryOf("P1")};
        QVERIFY_THROWS_EXCEPTION(EVarnelError, TransferOutByNetwork(db(), again, m_choice, "001"));
        QCOMPARE(state("P1"), QStringLiteral("5/001.001/001.001/20261201/214/乙一支部/1"));

        // Not yet accepted: nothing to place.
        QVERIFY(AcceptedTransfers(db(), "002").isEmpty());
        ExecSql(db(), "UPDATE SYS_PARTYMEMBER_TRANSFER SET FLAG = '3', RECEIVEDATE = '20261205'");
        QCOMPARE(AcceptedTransfers(db(), "002").size(), 1);
        QVERIFY(AcceptedTransfers(db(), "001").isEmpty());
        // Only a branch of the receiver's own tree.
        const auto refusal = [&](const TPlacement& p) {
            try {
                PlaceAcceptedTransfers(db(), "002", {"P1"}, p);
            } catch (const EVarnelError& e) {
                return e.message();
            }
            return QString();
        };
        QCOMPARE(refusal({"001.001", "111", "20261210"}), NetworkTransferMessages::OutsideTree);
        QCOMPARE(refusal({"002.002", "111", "20261210"}), PersonPackageMessages::BranchCategory);
        // Another organization's user does not place him.
        QCOMPARE(PlaceAcceptedTransfers(db(), "001", {"P1"}, {"001.001", "111", "20261210"}), 0);
        QCOMPARE(PlaceAcceptedTransfers(db(), "002", {"P1"}, {"002.001", "111", "20261210"}), 1);
        QCOMPARE(state("P1"), QStringLiteral("5/002.001/002.001/20261201/214/乙一支部/4"));
        QCOMPARE(QueryColumn(db(), "SELECT C0304 || '/' || C0307 || '/' || A0162 FROM C03 JOIN A01 USING (A0000)"),
                 QStringList{"20261210/111/乙机械厂"});
        QVERIFY(AcceptedTransfers(db(), "002").isEmpty());
    }

    // A record waiting to be placed (written elsewhere) is removed once
    // placed; a refused person is back as before and his record gone.
    void waitingRecordAndRefusal()
    {
        seedMember("P2");
        seedMember("P3");
        QList<TTransferEntry> entries{entryOf("P2"), entryOf("P3")};
        QCOMPARE(TransferOutByNetwork(db(), entries, m_choice, "001.001"), 2);
        // Sent by a branch: waiting for its committee's approval.
        QCOMPARE(
            QueryColumn(db(), "SELECT PARTYTYPE || FLAG || COMEOUTORGNAME FROM SYS_PARTYMEMBER_TRANSFER ORDER BY 1"),
            (QStringList{"00001", "00001"}));
        ExecSql(db(), "UPDATE SYS_PARTYMEMBER_TRANSFER SET FLAG = '5' WHERE PARTYMEMBERID = 'P2'");
        ExecSql(db(), "UPDATE SYS_PARTYMEMBER_TRANSFER SET FLAG = '3' WHERE PARTYMEMBERID = 'P3'");
        QCOMPARE(PlaceAcceptedTransfers(db(), "002", {"P2"}, {"002.001", "111", "20261210"}), 1);
        QCOMPARE(state("P2"), QStringLiteral("5/002.001/002.001/20261201/214/乙一支部/none"));
        QCOMPARE(RefuseAcceptedTransfers(db(), "001", {"P3"}), 0);
        QCOMPARE(RefuseAcceptedTransfers(db(), "002", {"P3"}), 1);
        QCOMPARE(state("P3"), QStringLiteral("5/001.001/001.001/20200101/219/-/none"));
    }

    // Two persons accepted at once: placing the one leaves the other
    // accepted, to be placed on his own later.
    void twoAcceptedArePlacedOneByOne()
    {
        seedMember("P7");
        seedMember("P8");
        QList<TTransferEntry> entries{entryOf("P7"), entryOf("P8")};
        QCOMPARE(TransferOutByNetwork(db(), entries, m_choice, "001"), 2);
        ExecSql(db(), "UPDATE SYS_PARTYMEMBER_TRANSFER SET FLAG = '3', RECEIVEDATE = '20261205'");
        QCOMPARE(AcceptedTransfers(db(), "002").size(), 2);
        QCOMPARE(PlaceAcceptedTransfers(db(), "002", {"P7"}, {"002.001", "111", "20261210"}), 1);
        QCOMPARE(state("P7"), QStringLiteral("5/002.001/002.001/20261201/214/乙一支部/4"));
        QCOMPARE(state("P8"), QStringLiteral("5/001.001/001.001/20261201/214/乙一支部/3"));
        const QList<TAcceptedTransfer> left = AcceptedTransfers(db(), "002");
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].PartyMemberId, QStringLiteral("P8"));
        QCOMPARE(PlaceAcceptedTransfers(db(), "002", {"P8"}, {"002.001", "111", "20261211"}), 1);
        QCOMPARE(state("P8"), QStringLiteral("5/002.001/002.001/20261201/214/乙一支部/4"));
        QCOMPARE(QueryColumn(db(), "SELECT A0000 || '/' || C0304 FROM C03 ORDER BY A0000"),
                 (QStringList{"P7/20261210", "P8/20261211"}));
    }

    // The receiver's tree is the code and what lies below it, not every
    // code that begins alike; a system user without an organization sends
    // for the person's organization and reaches all records.
    void subtreeIsByCodeNotPrefix()
    {
        AddOrganization(db(), "0021", "", "丙党委", "611");
        AddOrganization(db(), "0021.001", "0021", "丙一支部", "631");
        seedMember("P6");
        QList<TTransferEntry> entries{entryOf("P6")};
        TNetworkOutChoice toOther = m_choice;
        toOther.receiveOrgCode = "0021.001";
        QCOMPARE(TransferOutByNetwork(db(), entries, toOther, ""), 1);
        QCOMPARE(QueryColumn(db(), "SELECT COMEOUTORGNAME || '/' || RECEIVEORGNAME FROM SYS_PARTYMEMBER_TRANSFER"),
                 QStringList{"001/0021"});
        ExecSql(db(), "UPDATE SYS_PARTYMEMBER_TRANSFER SET FLAG = '3'");
        QVERIFY(AcceptedTransfers(db(), "002").isEmpty());
        QCOMPARE(AcceptedTransfers(db(), "").size(), 1);
        QCOMPARE(PlaceAcceptedTransfers(db(), "002", {"P6"}, {"002.001", "111", "20261210"}), 0);
        QCOMPARE(RefuseAcceptedTransfers(db(), "002", {"P6"}), 0);
        QVERIFY_THROWS_EXCEPTION(EVarnelError,
                                 PlaceAcceptedTransfers(db(), "002", {"P6"}, {"0021.001", "111", "20261210"}));
        QCOMPARE(PlaceAcceptedTransfers(db(), "0021", {"P6"}, {"0021.001", "111", "20261210"}), 1);
    }

    // Only members go over the network; the run stops at the first refusal
    // and the persons handled before it stay sent.
    void notAMemberStopsTheRun()
    {
        seedMember("P4");
        AddPerson(db(), "P5", "001.001", "2");
        QList<TTransferEntry> entries{entryOf("P5"), entryOf("P4")};
        try {
            TransferOutByNetwork(db(), entries, m_choice, "001");
            QFAIL("an applicant was sent");
        } catch (const EVarnelError& e) {
            QCOMPARE(e.message(), QStringLiteral("人员P5") + TransferMessages::AlreadyOut);
        }
        QVERIFY(!entries[1].Pending);
        QVERIFY(entries[0].Pending);
        QCOMPARE(QueryColumn(db(), "SELECT PARTYMEMBERID FROM SYS_PARTYMEMBER_TRANSFER"), QStringList{"P4"});
    }
};

QTEST_GUILESS_MAIN(TestNetworkTransfer)
#include "tst_network_transfer.moc"

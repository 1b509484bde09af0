// Moving persons to another organization of the same installation, against
// a real database: refusals in their order, the unit and branch relation
// following, all persons together.

#include "client/member/PersonInnerTransfer.h"
#include "common/database/SqlExec.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

// Each test gets its own database through init() and loses it in cleanup(), so m_database is empty
// outside a test and db() must not be called there.
class TestPersonInnerTransfer : public QObject {
    Q_OBJECT
    std::unique_ptr<TTestDatabase> m_database;
    QSqlDatabase db() const { return m_database->db(); }

private slots:
    // 001 (111) > 001.002 (611) > 001.002.001 (631), 001.002.00A (632);
    // 001 > 001.003 (611) > 001.003.001 (711, no units); 001.0031 (631).
    void init()
    {
        // A fresh database per test keeps the A01, C03 and D16 rows added by the move test out of
        // the refusal rows, and the refusal rows out of each other.
        m_database = std::make_unique<TTestDatabase>();
        // AddOrganization takes code, parent code, an empty name and a category. 001.0031 hangs
        // directly under 001 although its code begins with the text 001.003.
        AddOrganization(db(), "001", "", {}, "111");
        AddOrganization(db(), "001.002", "001", {}, "611");
        AddOrganization(db(), "001.002.001", "001.002", {}, "631");
        AddOrganization(db(), "001.002.00A", "001.002", {}, "632");
        AddOrganization(db(), "001.003", "001", {}, "611");
        AddOrganization(db(), "001.003.001", "001.003", {}, "711");
        AddOrganization(db(), "001.0031", "001", {}, "631");
    }
    // Dropping the fixture here ends the database, so the next init() starts from the seven
    // organizations alone.
    void cleanup() { m_database.reset(); }

    // Each row sets up one refusal case and names its expected message. An empty refusal means the
    // move is allowed.
    void personMoveRefusals_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("refusal");
        using namespace PersonInnerTransferMessages;
        const QStringList one{QStringLiteral("p1")};
        const int members = int(TTransferredPersons::Members);
        // Every row except the chosen-person rows passes the one key p1, so a refusal in those
        // rows comes from the organizations alone.
        QTest::newRow("no source") << members << ""
                                   << "001.0031" << one << NoSource;
        QTest::newRow("the same organization") << members << "001.0031"
                                               << "001.0031" << one << Same;
        QTest::newRow("no destination") << members << "001.0031"
                                        << "" << one << NoDestination;
        // NoPerson is given the kind. The applicant and former-member rows spell their messages
        // out, so the text each kind produces is pinned.
        QTest::newRow("no member chosen") << members << "001.0031"
                                          << "001.002.001" << QStringList() << NoPerson(TTransferredPersons::Members);
        QTest::newRow("no applicant chosen")
            << int(TTransferredPersons::Applicants) << "001.0031"
            << "001.002.001" << QStringList() << QStringLiteral("请先选择要调转的人员！");
        QTest::newRow("no former member chosen")
            << int(TTransferredPersons::FormerMembers) << "001.0031"
            << "001.002.001" << QStringList() << QStringLiteral("请先选择要调转的历史党员！");
        // 001.002 is refused with Category. The joint-branch row (001.002.00A) and the party-group
        // row (001.003.001) expect no refusal.
        QTest::newRow("into a committee") << members << "001.0031"
                                          << "001.002" << one << Category;
        QTest::newRow("into a joint branch") << members << "001.0031"
                                             << "001.002.00A" << one << QString();
        QTest::newRow("into a party group") << members << "001.0031"
                                            << "001.003.001" << one << QString();
    }
    // The kind column holds the enum as int because the data table stores plain ints. It is cast
    // back before the call.
    void personMoveRefusals()
    {
        QFETCH(int, kind);
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(QStringList, keys);
        QFETCH(QString, refusal);
        QCOMPARE(PersonInnerTransferRefusal(db(), TTransferredPersons(kind), source, destination, keys), refusal);
    }

    // Two members go into a party group that has no unit of its own: they get
    // its parent's first unit, and their branch relation follows.
    void membersMoveWithTheirUnitAndBranch()
    {
        // Each person is placed in 001.0031 both through AddPerson and through a C03 row, so the
        // test can see that both follow the move.
        for (const char* key : {"p1", "p2"}) {
            AddPerson(db(), key, "001.0031");
            ExecSql(db(), QStringLiteral("INSERT INTO C03 (A0000, C0301) VALUES (?, '001.0031')"), {key});
        }
        // The row inserted second has SORTID 1. Getting 第一单位 back shows the unit is picked by
        // SORTID, not by insertion order.
        ExecSql(db(),
                QStringLiteral("INSERT INTO D16 (D0107, D1601A, SORTID) VALUES ('001.003', '第二单位', 2), "
                               "('001.003', '第一单位', 1)"));
        // Both persons are offered from 001.0031 before the move. The check at the end shows the
        // move takes them out of that list.
        QCOMPARE(TransferablePersons(db(), TTransferredPersons::Members, QStringLiteral("001.0031")).size(), 2);
        // One call moves both keys together.
        MovePersons(db(), TTransferredPersons::Members, {QStringLiteral("p1"), QStringLiteral("p2")},
                    QStringLiteral("001.003.001"));
        // Both A01 rows join organization and unit with '/'. Each must read the party group's code
        // and the SORTID 1 unit of its parent 001.003.
        QCOMPARE(QueryColumn(db(), "SELECT A0160 || '/' || A0162 FROM A01 ORDER BY A0000"),
                 (QStringList{"001.003.001/第一单位", "001.003.001/第一单位"}));
        // The C03 relation of each person now points at the destination too.
        QCOMPARE(QueryColumn(db(), "SELECT C0301 FROM C03 ORDER BY A0000"),
                 (QStringList{"001.003.001", "001.003.001"}));
        QVERIFY(TransferablePersons(db(), TTransferredPersons::Members, QStringLiteral("001.0031")).isEmpty());
    }
};

QTEST_MAIN(TestPersonInnerTransfer)
#include "tst_person_inner_transfer.moc"

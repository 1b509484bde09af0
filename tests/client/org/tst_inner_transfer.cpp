// Moving a whole organization below another of the same installation with
// a new code, against a real database: refusals in their order, the
// proposed section, the subtree and its persons following.

#include "client/org/OrgCode.h"
#include "client/org/OrgInnerTransfer.h"
#include "common/database/SqlExec.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

namespace {

// 001 (111) > 001.002 (611) > 001.002.001 (631), 001.002.00A (632);
// 001 > 001.003 (611) > 001.003.001 (711, no units); 001.0031 (631).
void seedTree(const QSqlDatabase& db)
{
    AddOrganization(db, "001", "", {}, "111");
    AddOrganization(db, "001.002", "001", {}, "611");
    AddOrganization(db, "001.002.001", "001.002", {}, "631");
    AddOrganization(db, "001.002.00A", "001.002", {}, "632");
    AddOrganization(db, "001.003", "001", {}, "611");
    AddOrganization(db, "001.003.001", "001.003", {}, "711");
    AddOrganization(db, "001.0031", "001", {}, "631");
}

// A system user whose organization is 001, built in code rather than read from the database, and
// passed to MoveOrganization as the acting user.
TUser systemUser()
{
    TUser user;
    user.UserId = 1;
    user.UserLog = QStringLiteral("admin");
    user.OrgCode = QStringLiteral("001");
    user.IsSystemUser = true;
    return user;
}

} // namespace

class TestInnerTransfer : public QObject {
    Q_OBJECT
    std::unique_ptr<TTestDatabase> m_database;
    QSqlDatabase db() const { return m_database->db(); }

private slots:
    // QtTest calls init before each test function and each data row, so every row gets a new
    // database seeded with the same tree and no move carries over into the next row.
    void init()
    {
        m_database = std::make_unique<TTestDatabase>();
        seedTree(db());
    }
    void cleanup() { m_database.reset(); }

    // Each row gives a source, a destination, the typed section and the expected refusal text; an
    // empty expected text means the move passes every check.
    void organizationMoveRefusals_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("refusal");
        using namespace OrgInnerTransferMessages;
        QTest::newRow("no destination") << "001.002.001"
                                        << ""
                                        << "005" << NoDestination;
        QTest::newRow("the same organization") << "001.002"
                                               << "001.002"
                                               << "005" << Same;
        QTest::newRow("below itself") << "001.002"
                                      << "001.002.001"
                                      << "005" << BelowSource;
        // Shares the text "001.003" in front, but is no descendant.
        QTest::newRow("a neighbour is not below") << "001.0031"
                                                  << "001.003"
                                                  << "005" << QString();
        // 001.002 (611) placed under 001.0031 (631) is refused by category, while the next row
        // puts a 632 under a 631 with no refusal.
        QTest::newRow("a committee below a branch") << "001.002"
                                                    << "001.0031"
                                                    << "005" << Category;
        QTest::newRow("a joint branch counts as a branch") << "001.002.00A"
                                                           << "001.002.001"
                                                           << "005" << QString();
        // A section of blanks only counts as missing, and the last row shows that the blanks
        // around " 005 " are accepted.
        QTest::newRow("no section") << "001.002.001"
                                    << "001.003"
                                    << "  " << NoSection;
        QTest::newRow("two characters") << "001.002.001"
                                        << "001.003"
                                        << "05" << SectionLength;
        QTest::newRow("a blank inside") << "001.002.001"
                                        << "001.003"
                                        << "0 5" << SectionBlank;
        // 001.002.00A moved under 001.002 with section 001 would become 001.002.001, which the
        // seed already holds.
        QTest::newRow("a code that is taken") << "001.002.00A"
                                              << "001.002"
                                              << "001" << Taken;
        QTest::newRow("a free code") << "001.002.001"
                                     << "001.003"
                                     << " 005 " << QString();
    }
    void organizationMoveRefusals()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QFETCH(QString, section);
        QFETCH(QString, refusal);
        QCOMPARE(OrgInnerTransferRefusal(db(), source, destination, section), refusal);
    }

    // Children go under 001.0031, which the seed leaves childless. The proposal steps the highest
    // child's last character through 0-9 then A-Z, carrying over after Z: 009 gives 00A, and 00Z
    // gives 010.
    void proposedSection_data()
    {
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("no child") << QStringList() << "001";
        QTest::newRow("after a digit") << QStringList{"004"} << "005";
        QTest::newRow("after 9") << QStringList{"001", "009"} << "00A";
        QTest::newRow("after Z") << QStringList{"00Z"} << "010";
    }
    void proposedSection()
    {
        QFETCH(QStringList, children);
        QFETCH(QString, proposed);
        for (const QString& child : children)
            AddOrganization(db(), QStringLiteral("001.0031.") + child, QStringLiteral("001.0031"));
        QCOMPARE(ProposedTransferSection(db(), QStringLiteral("001.0031")), proposed);
    }

    // A grandchild with a person makes the move rename descendants and the person's organization
    // as well. The section " 005 " is trimmed, so 001.002.001 becomes 001.003.005.
    void movedOrganizationTakesItsSubtreeAndPersons()
    {
        AddOrganization(db(), "001.002.001.001", "001.002.001");
        AddPerson(db(), "p1", "001.002.001.001");
        TUser user = systemUser();
        QCOMPARE(MoveOrganization(db(), user, QStringLiteral("001.002.001"), QStringLiteral("001.003"),
                                  QStringLiteral(" 005 ")),
                 QString());
        // Each row reads code<parent, so both the codes and the parent links of the moved
        // organization and its child are checked.
        QCOMPARE(QueryColumn(db(), "SELECT D0107 || '<' || D0127 FROM D01 WHERE D0107 LIKE '001.003.005%' ORDER BY 1"),
                 (QStringList{"001.003.005.001<001.003.005", "001.003.005<001.003"}));
        // No row keeps the old prefix, so the organization is renamed, not copied.
        QCOMPARE(QueryColumn(db(), "SELECT count(*) FROM D01 WHERE D0107 LIKE '001.002.001%'"), QStringList{"0"});
        // The person's stored organization code follows its organization to the new code.
        QCOMPARE(QueryColumn(db(), "SELECT A0160 FROM A01 WHERE A0000 = 'p1'"), QStringList{"001.003.005.001"});
    }
};

QTEST_MAIN(TestInnerTransfer)
#include "tst_inner_transfer.moc"

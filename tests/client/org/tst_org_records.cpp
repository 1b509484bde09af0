// Organization records against a real database: the next free code, the
// refusals of new and changed codes, re-coding a subtree in one transaction
// with the user's organization kept in step, deletion with its refusals, and
// the scope condition in a real query.

#include "client/org/OrgCode.h"
#include "client/org/OrgCodeChecks.h"
#include "client/org/OrgDeletion.h"
#include "client/org/OrgNewCode.h"
#include "client/org/OrgReCode.h"
#include "client/org/OrgScope.h"
#include "client/records/OperationLog.h"
#include "client/shell/SystemInfo.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

// Adds the code with its parent taken from the code itself.
void addOrg(const QSqlDatabase& db, const QString& code) { AddOrganization(db, code, OrgParentCode(code)); }

// 001 > 001.002 > 001.002.001, 001.002.00A; 001 > 001.003; "001.0031"
// (shares only the text "001.003" in front).
void seedTree(const QSqlDatabase& db)
{
    // Each code gets the parent that OrgParentCode derives from it, so "001.002.00A" hangs under
    // "001.002" and "001" gets an empty parent as a top organization.
    for (const char* code : {"001", "001.002", "001.002.001", "001.002.00A", "001.003"})
        addOrg(db, QString::fromLatin1(code));
    // The parent is given here rather than derived. "001.0031" starts with the text "001.003" but
    // is not below it, so the "bare prefix" rows can check that a code is not taken as part of
    // 001.003's subtree just because it begins with that text.
    AddOrganization(db, "001.0031", "001");
}

// The id 5 and login "u5" are fixed because reCode_keepsUserInStep inserts a SYS_OPERATE row with
// the same values and expects re-coding to find it. Change them together.
TUser userAt(const QString& orgCode, bool system = false)
{
    TUser user;
    user.UserId = 5;
    user.UserLog = QStringLiteral("u5");
    user.OrgCode = orgCode;
    user.IsSystemUser = system;
    return user;
}

} // namespace

// Each test function and each data row gets a fresh database from init, and cleanup drops it, so
// seeded trees and log rows never carry from one row to the next.
class TestOrgRecords : public QObject {
    Q_OBJECT
    std::unique_ptr<TTestDatabase> m_database;
    // The connection the code under test uses. m_database->ownerDb() is a second connection, used
    // below to create tables, functions and triggers that the test connection then writes to.
    QSqlDatabase db() const { return m_database->db(); }

private slots:
    void init() { m_database = std::make_unique<TTestDatabase>(); }
    void cleanup() { m_database.reset(); }

    // Each "existing" entry is "code<parent", and an empty part after '<' makes a top
    // organization. Going by the expected values, a section counts 0-9 and then A-Z with a carry:
    // 009 is followed by 00A, 00Z by 010, and 01Z by 020.
    void newCode_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("existing"); // "code<parent"
        QTest::addColumn<QString>("expected");
        QTest::newRow("first child") << "001.002" << QStringList{} << "001.002.001";
        QTest::newRow("after a digit") << "001.002" << QStringList{"001.002.001<001.002", "001.002.005<001.002"}
                                       << "001.002.006";
        QTest::newRow("after 9") << "001.002" << QStringList{"001.002.009<001.002"} << "001.002.00A";
        QTest::newRow("after Z") << "001.002" << QStringList{"001.002.00Z<001.002"} << "001.002.010";
        QTest::newRow("after 01Z") << "001.002" << QStringList{"001.002.01Z<001.002"} << "001.002.020";
        // 001.002.020 is stored under the empty parent, yet 001.002 skips it and gets 021. A free
        // code must be free in the whole table, not just among the parent's own children.
        QTest::newRow("taken by a code of another parent")
            << "001.002" << QStringList{"001.002.01Z<001.002", "001.002.020<"} << "001.002.021";
        QTest::newRow("first top") << "" << QStringList{} << "001";
        // With a two-section top code 001.001 present, the next top code follows it as 001.002.
        // With no rows at all, the first top code is the single section 001.
        QTest::newRow("next top") << "" << QStringList{"001.001<", "001.001.001<001.001"} << "001.002";
    }
    void newCode()
    {
        QFETCH(QString, parent);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        // An empty parent means a top code is asked for, so no parent row is made. Otherwise the
        // parent is stored as a top row with an empty parent of its own.
        if (!parent.isEmpty())
            AddOrganization(db(), parent, "");
        for (const QString& e : existing)
            AddOrganization(db(), e.section(u'<', 0, 0), e.section(u'<', 1));
        QCOMPARE(NewCode(db(), parent), expected);
    }

    // ZZZ is the highest value of a section in the counting shown above, so no next child code is
    // left. NewCode throws instead of returning a code.
    void newCode_exhausted()
    {
        AddOrganization(db(), "001.002", "");
        addOrg(db(), "001.002.ZZZ");
        QVERIFY_THROWS_EXCEPTION(EVarnelError, NewCode(db(), QStringLiteral("001.002")));
    }

    // The entry is the section the user types below the parent, and an empty refusal means the
    // code is accepted. In "taken section", the lowercase "00a" counts as taken by the seeded
    // "001.002.00A", so letter case does not make a code new.
    void newOrgCodeRefusal_data()
    {
        QTest::addColumn<QString>("userOrg");
        QTest::addColumn<bool>("system");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("free section") << "001.002" << false << "001.002"
                                      << "003"
                                      << "";
        QTest::newRow("taken section") << "001.002" << false << "001.002"
                                       << "00a" << OrgCodeMessages::Taken;
        QTest::newRow("bad section first") << "001.002" << false << "001.002"
                                           << "0%" << OrgCodeMessages::SectionTooShort("001.002");
        QTest::newRow("parent out of scope") << "001.002" << false << "001.003"
                                             << "005" << OrgCodeCheckMessages::OutOfScope;
        // 001.002.009 is not in seedTree, so the parent does not exist even though it lies inside
        // the user's scope.
        QTest::newRow("parent missing") << "001.002" << false << "001.002.009"
                                        << "005" << OrgCodeCheckMessages::NoParent;
        QTest::newRow("top by an ordinary user") << "001.002" << false << ""
                                                 << "002.001" << OrgCodeCheckMessages::OutOfScope;
        // The same top entry that an ordinary user is refused as out of scope is accepted for the
        // system user. The system flag is what allows a new top code here.
        QTest::newRow("top by the system user") << "001" << true << ""
                                                << "002.001"
                                                << "";
        QTest::newRow("top taken") << "001" << true << ""
                                   << "001.002" << OrgCodeMessages::Taken;
    }
    // Each row seeds the same tree and builds the user from the row's organization and system
    // flag.
    void newOrgCodeRefusal()
    {
        QFETCH(QString, userOrg);
        QFETCH(bool, system);
        QFETCH(QString, parent);
        QFETCH(QString, entry);
        QFETCH(QString, refusal);
        seedTree(db());
        QCOMPARE(NewOrgCodeRefusal(db(), userAt(userOrg, system), parent, entry), refusal);
    }

    // Every organization is refused a code in use, the user's own included.
    void reCodeRefusal_data()
    {
        QTest::addColumn<QString>("userOrg");
        QTest::addColumn<QString>("oldCode");
        QTest::addColumn<QString>("newCode");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("free section") << "001"
                                      << "001.002"
                                      << "001.005"
                                      << "";
        QTest::newRow("unchanged") << "001"
                                   << "001.002"
                                   << "001.002"
                                   << "";
        // Moving below another existing parent inside the user's scope is allowed. Only the parent
        // check and the scope check apply to the target.
        QTest::newRow("moved below another parent") << "001"
                                                    << "001.002.001"
                                                    << "001.003.005"
                                                    << "";
        QTest::newRow("taken") << "001"
                               << "001.002"
                               << "001.003" << OrgCodeMessages::Taken;
        // The user's own organization gets no exception: a code in use is refused even when the
        // user re-codes his own organization.
        QTest::newRow("user's own, taken") << "001.002"
                                           << "001.002"
                                           << "001.003" << OrgCodeMessages::Taken;
        QTest::newRow("user's own, free") << "001.002"
                                          << "001.002"
                                          << "001.005"
                                          << "";
        QTest::newRow("below itself") << "001"
                                      << "001.002"
                                      << "001.002.009" << OrgCodeCheckMessages::BelowItself;
        QTest::newRow("bad shape") << "001"
                                   << "001.002"
                                   << "001.0x5" << OrgCodeMessages::Shape;
        // 001.0031 only shares text with 001.003, so it re-codes freely to 001.004. This is not a
        // move below itself or below 001.003.
        QTest::newRow("bare prefix is no conflict") << "001"
                                                    << "001.0031"
                                                    << "001.004"
                                                    << "";
        QTest::newRow("out of scope") << "001.002"
                                      << "001.003"
                                      << "001.005" << OrgCodeCheckMessages::OutOfScope;
        // 001.777 is not seeded, so the refusal is about the old code, before anything about the
        // new one is checked.
        QTest::newRow("missing") << "001"
                                 << "001.777"
                                 << "001.778" << OrgCodeCheckMessages::Missing;
        QTest::newRow("parent missing") << "001"
                                        << "001.002.001"
                                        << "001.008.001" << OrgCodeCheckMessages::NoParent;
        // A single-section target means a top code, and no such parent exists. The row expects
        // NoParent rather than a scope refusal.
        QTest::newRow("child made a top") << "001"
                                          << "001.002.001"
                                          << "005" << OrgCodeCheckMessages::NoParent;
        QTest::newRow("moved out of scope") << "001.002"
                                            << "001.002.001"
                                            << "001.003.001" << OrgCodeCheckMessages::OutOfScope;
        // A single-section new code is refused as TooShort even though the old code 001 is itself
        // a single section.
        QTest::newRow("top too short") << "001"
                                       << "001"
                                       << "002" << OrgCodeMessages::TooShort;
    }
    // The refusal function is compared first. Refused rows then run the operation itself to show
    // that it refuses the same way.
    void reCodeRefusal()
    {
        QFETCH(QString, userOrg);
        QFETCH(QString, oldCode);
        QFETCH(QString, newCode);
        QFETCH(QString, refusal);
        seedTree(db());
        TUser user = userAt(userOrg);
        QCOMPARE(OrgReCodeRefusal(db(), user, oldCode, newCode), refusal);
        // The operation refuses the same way and then changes nothing.
        const QStringList before =
            QueryColumn(db(), QStringLiteral("SELECT D0107 || '<' || D0127 FROM D01 ORDER BY D0107"));
        // Only refused rows run the operation. Accepted rows would change the tree, and other
        // tests cover the successful re-codes.
        if (!refusal.isEmpty()) {
            // The operation returns the same text as OrgReCodeRefusal, not an exception, when it
            // refuses.
            QCOMPARE(ReCodeOrganization(db(), user, oldCode, newCode, QString()), refusal);
            QCOMPARE(QueryColumn(db(), QStringLiteral("SELECT D0107 || '<' || D0127 FROM D01 ORDER BY D0107")), before);
            // The user is passed by reference and may be changed on success, so a refusal must
            // leave his organization code as the row gave it.
            QCOMPARE(user.OrgCode, userOrg);
        }
    }

    // Re-coding the user's own organization: the subtree, his bound row and
    // his session's organization follow.
    void reCode_keepsUserInStep()
    {
        seedTree(db());
        // Binds user 5 to 001.002 in SYS_OPERATE. The re-code is expected to carry this stored
        // binding along, not just the session object.
        ExecSql(db(),
                QStringLiteral("INSERT INTO SYS_OPERATE (USERID, USERLOG, PARTYORGID) VALUES (5, 'u5', '001.002')"));
        TUser user = userAt(QStringLiteral("001.002"));
        // The name is set so that it can be checked unchanged afterwards: the re-code moves the
        // code and leaves the session's name alone.
        user.OrgName = QStringLiteral("组织001.002");
        user.OrgParentCode = QStringLiteral("001");

        // An empty string means the re-code was done.
        QCOMPARE(ReCodeOrganization(db(), user, QStringLiteral("001.002"), QStringLiteral("001.005"),
                                    QStringLiteral("组织")),
                 QString());

        QCOMPARE(user.OrgCode, QStringLiteral("001.005"));
        // Only the last section changed, so the parent stays 001.
        QCOMPARE(user.OrgParentCode, QStringLiteral("001"));
        QCOMPARE(user.OrgName, QStringLiteral("组织001.002"));
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT PARTYORGID FROM SYS_OPERATE WHERE USERID = 5")).toString(),
                 QStringLiteral("001.005"));
        // Both children move with their parent: 001.002.001 becomes 001.005.001 with parent
        // 001.005. The prefix look-alike 001.0031 stays as it was.
        QCOMPARE(QueryColumn(db(), QStringLiteral("SELECT D0107 || '<' || D0127 FROM D01 ORDER BY D0107")),
                 QStringList({"001<", "001.003<001", "001.0031<001", "001.005<001", "001.005.001<001.005",
                              "001.005.00A<001.005"}));
    }

    // Moving a branch below another parent: the parent code and the subtree
    // change together; a user outside the branch keeps his organization.
    void reCode_movesBranch()
    {
        seedTree(db());
        // A grandchild makes the moved branch two levels deep, so the re-coding of the codes under
        // the moved node is checked too.
        addOrg(db(), "001.002.001.001");
        TUser user = userAt(QStringLiteral("001"));
        user.OrgName = QStringLiteral("组织001");
        QCOMPARE(
            ReCodeOrganization(db(), user, QStringLiteral("001.002.001"), QStringLiteral("001.003.00B"), QString()),
            QString());
        // Only the rows under 001.003 are read. The moved node now hangs under 001.003, and its
        // child's parent code has become the moved node's new code.
        QCOMPARE(QueryColumn(db(),
                             QStringLiteral(
                                 "SELECT D0107 || '<' || D0127 FROM D01 WHERE D0107 LIKE '001.003.%' ORDER BY D0107")),
                 QStringList({"001.003.00B<001.003", "001.003.00B.001<001.003.00B"}));
        // The user sits at 001, outside the moved branch, so his session keeps its code and name.
        QCOMPARE(user.OrgCode, QStringLiteral("001"));
        QCOMPARE(user.OrgName, QStringLiteral("组织001"));
    }

    // A failure inside the procedure, after the parent code was changed and
    // most columns re-coded, leaves everything as it was.
    void reCode_failureChangesNothing()
    {
        // The re-code of 001.002 to 001.003.00B must fail partway, after the subtree's parent code
        // and the D01 rows were already rewritten.
        seedTree(db());
        // A table of the owner's, with the groups' rights (as the structure
        // editor makes one).
        ExecSql(m_database->ownerDb(), QStringLiteral("CREATE TABLE ZZ_SHORT (ORGID varchar(7))"));
        // The table is made on the owner's connection, and this call gives the test connection the
        // rights it needs to insert into the table.
        ExecSql(m_database->ownerDb(), QStringLiteral("SELECT varnel_grant_network_rights()"));
        ExecSql(db(), QStringLiteral("INSERT INTO ZZ_SHORT VALUES ('001.002')"));
        // Registering ZZ_SHORT.ORGID as a column holding organization codes is what makes the
        // re-code rewrite it, and so reach the failing write.
        ExecSql(
            db(),
            QStringLiteral("INSERT INTO SYS_ORGCODE_REFERENCE (TABLENAME, FIELDNAME) VALUES ('ZZ_SHORT', 'ORGID')"));
        const QStringList before =
            QueryColumn(db(), QStringLiteral("SELECT D0107 || '<' || D0127 FROM D01 ORDER BY D0107"));
        TUser user = userAt(QStringLiteral("001"));

        // The database failure comes out as an exception, not as a refusal text.
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError,
            (void)ReCodeOrganization(db(), user, QStringLiteral("001.002"), QStringLiteral("001.003.00B"), QString()));

        QCOMPARE(QueryColumn(db(), QStringLiteral("SELECT D0107 || '<' || D0127 FROM D01 ORDER BY D0107")), before);
        // The value that was written before the failure is unchanged, so the earlier writes were
        // undone along with the failed one.
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT ORGID FROM ZZ_SHORT")).toString(), QStringLiteral("001.002"));
        // The connection is usable again: the transaction was rolled back.
        QCOMPARE(ReCodeOrganization(db(), user, QStringLiteral("001.002"), QStringLiteral("001.004"), QString()),
                 QString());
        // The child 001.002.00A followed as 001.004.00A, so this second re-code did the whole
        // subtree.
        QVERIFY(QueryHasRows(db(), QStringLiteral("SELECT 1 FROM D01 WHERE D0107 = '001.004.00A'")));
    }

    // Each person category becomes one A01 row belonging to the organization, with an empty string
    // stored as NULL. By the rows below, categories 1-3 count as applicants, 4, 5 and 7 as
    // members, and 6 or none as former members. The message names each group present.
    void deleteRefusal_data()
    {
        QTest::addColumn<QString>("userOrg");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("personCategories"); // persons of the organization
        QTest::addColumn<QString>("boundUserOrg");
        QTest::addColumn<QString>("refusal");
        // An empty boundUserOrg means no user is bound to any organization in that row.
        const QString none;
        QTest::newRow("leaf") << "001"
                              << "001.003" << QStringList{} << none << "";
        QTest::newRow("sub-organizations first")
            << "001"
            << "001.002" << QStringList{"5"} << "001.002" << OrgDeleteMessages::HasChildren;
        QTest::newRow("applicants") << "001"
                                    << "001.003" << QStringList{"1", "3"} << none << "该组织下有申请人，不允许删除！";
        QTest::newRow("members") << "001"
                                 << "001.003" << QStringList{"4", "7"} << none << "该组织下有党员，不允许删除！";
        QTest::newRow("applicants and members")
            << "001"
            << "001.003" << QStringList{"2", "5"} << none << "该组织下有申请人和党员，不允许删除！";
        QTest::newRow("transferred out") << "001"
                                         << "001.003" << QStringList{"6"} << none << "该组织下有历史党员，不允许删除！";
        QTest::newRow("no category") << "001"
                                     << "001.003" << QStringList{""} << none << "该组织下有历史党员，不允许删除！";
        QTest::newRow("applicants and former")
            << "001"
            << "001.003" << QStringList{"2", "6"} << none << "该组织下有申请人和历史党员，不允许删除！";
        QTest::newRow("members and former")
            << "001"
            << "001.003" << QStringList{"5", "6"} << none << "该组织下有党员和历史党员，不允许删除！";
        QTest::newRow("all three") << "001"
                                   << "001.003" << QStringList{"1", "5", "6"} << none
                                   << "该组织下有申请人、党员和历史党员，不允许删除！";
        QTest::newRow("bound user") << "001"
                                    << "001.003" << QStringList{} << "001.003" << OrgDeleteMessages::HasUsers;
        // A user bound to 001.0031 does not block deleting 001.003: the check matches the code
        // exactly, not its text prefix.
        QTest::newRow("bare prefix holds nothing") << "001"
                                                   << "001.003" << QStringList{} << "001.0031"
                                                   << "";
        QTest::newRow("out of scope") << "001.002"
                                      << "001.003" << QStringList{} << none << OrgCodeCheckMessages::OutOfScope;
        // 001.009 is not seeded, so the refusal is that the organization is missing.
        QTest::newRow("missing") << "001"
                                 << "001.009" << QStringList{} << none << OrgCodeCheckMessages::Missing;
    }
    void deleteRefusal()
    {
        QFETCH(QString, userOrg);
        QFETCH(QString, code);
        QFETCH(QStringList, personCategories);
        QFETCH(QString, boundUserOrg);
        QFETCH(QString, refusal);
        seedTree(db());
        // The persons get keys P0, P1 and so on. NULLIF turns the "no category" row's empty string
        // into NULL.
        for (qsizetype i = 0; i < personCategories.size(); ++i)
            ExecSql(db(), QStringLiteral("INSERT INTO A01 (A0000, A0159, A0160) VALUES (?, NULLIF(?, ''), ?)"),
                    {QStringLiteral("P%1").arg(i), personCategories.at(i), code});
        // A member of the look-alike 001.0031 is present in every row. The rows that expect
        // deletion prove that it does not hold 001.003.
        ExecSql(db(), QStringLiteral("INSERT INTO A01 (A0000, A0159, A0160) VALUES ('Q', '5', '001.0031')"));
        if (!boundUserOrg.isEmpty())
            ExecSql(db(), QStringLiteral("INSERT INTO SYS_OPERATE (USERID, USERLOG, PARTYORGID) VALUES (9, 'u9', ?)"),
                    {boundUserOrg});
        // A unit row of the code is added each time. Its removal when the delete succeeds shows
        // that deletion takes the organization's units with it.
        ExecSql(db(), QStringLiteral("INSERT INTO D16 (D0107, D1601A, SORTID) VALUES (?, '单位', 1)"), {code});
        TUser user = userAt(userOrg);

        QCOMPARE(DeleteOrganization(db(), user, code), refusal);

        const bool deleted = refusal.isEmpty();
        // The missing code never had a D01 row, so no row is expected for it, whatever the
        // refusal.
        QCOMPARE(QueryHasRows(db(), QStringLiteral("SELECT 1 FROM D01 WHERE D0107 = ?"), {code}),
                 !deleted && code != "001.009");
        QCOMPARE(QueryHasRows(db(), QStringLiteral("SELECT 1 FROM D16 WHERE D0107 = ?"), {code}), !deleted);
        // The look-alike organization survives every row, including the one where 001.003 is
        // deleted.
        QVERIFY(QueryHasRows(db(), QStringLiteral("SELECT 1 FROM D01 WHERE D0107 = '001.0031'")));
    }

    // Deleting a system user's own (last) organization leaves his session
    // without one, as after a login into an empty database.
    void delete_ownOrganizationOfSystemUser()
    {
        // Two top organizations with empty parents, so deleting one leaves another for the session
        // to move to.
        AddOrganization(db(), "001.001", "");
        AddOrganization(db(), "002.001", "");
        TUser user = userAt(QStringLiteral("001.001"), true);
        QCOMPARE(DeleteOrganization(db(), user, QStringLiteral("001.001")), QString());
        // The session moves to the remaining organization and takes its name from that row.
        QCOMPARE(user.OrgCode, QStringLiteral("002.001"));
        QCOMPARE(user.OrgName, QStringLiteral("组织002.001"));
        QCOMPARE(DeleteOrganization(db(), user, QStringLiteral("002.001")), QString());
        // With no organization left, both the session's code and its name are emptied.
        QCOMPARE(user.OrgCode, QString());
        QCOMPARE(user.OrgName, QString());
    }

    // Deleting and re-coding are each one action with their log entry: the
    // entry is written in the same transaction, and a log write that fails
    // undoes the change.
    void changesAreLoggedInTheirTransaction_data()
    {
        // An empty entry means no LOGINFO row is expected.
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<bool>("logFails");
        QTest::addColumn<QString>("entry");
        QTest::newRow("delete") << true << false << "删除记录/All/001.003(001.003)//";
        QTest::newRow("delete, log fails") << true << true << "";
        QTest::newRow("re-code") << false << false << "修改记录/D01/001.003(001.003)/[D0107:001.003]/[D0107:001.005]";
        QTest::newRow("re-code, log fails") << false << true << "";
    }
    void changesAreLoggedInTheirTransaction()
    {
        QFETCH(bool, deleting);
        QFETCH(bool, logFails);
        QFETCH(QString, entry);
        seedTree(db());
        // VersionType is global, so it is kept here and put back after the change.
        const TVersionType kept = SystemInfo().VersionType;
        SystemInfo().VersionType = TVersionType::vtNetWorkClient; // stand-alone installations keep no log
        ForgetNotedAction();
        if (logFails) {
            // A trigger, created on the owner's connection, raises an error on every insert into
            // LOGINFO. This makes the log write fail inside the change's transaction.
            ExecSql(m_database->ownerDb(),
                    QStringLiteral("CREATE FUNCTION REFUSE_LOG() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$ BEGIN RAISE EXCEPTION 'log refused'; END $$"));
            ExecSql(
                m_database->ownerDb(),
                QStringLiteral(
                    "CREATE TRIGGER LOG_REFUSE BEFORE INSERT ON LOGINFO FOR EACH ROW EXECUTE FUNCTION REFUSE_LOG()"));
        }
        TUser user = userAt(QStringLiteral("001"));
        // The lambda picks which of the two changes runs, so the checks below are shared by both.
        const auto change = [&] {
            return deleting
                ? DeleteOrganization(db(), user, QStringLiteral("001.003"))
                : ReCodeOrganization(db(), user, QStringLiteral("001.003"), QStringLiteral("001.005"), QString());
        };
        // A refused log write comes out as EDatabaseError, not as a refusal text.
        if (logFails)
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, (void)change());
        else
            QCOMPARE(change(), QString());
        SystemInfo().VersionType = kept;

        // The organization's row remains exactly when the log write failed, so the change and its
        // log entry succeed or fail together.
        QCOMPARE(QueryHasRows(db(), QStringLiteral("SELECT 1 FROM D01 WHERE D0107 = '001.003'")), logFails);
        // The entry is joined as action/table/target/old/new, with a missing old or new value
        // shown empty. The delete entry's old and new values stay empty.
        QCOMPARE(
            QueryColumn(db(),
                        QStringLiteral("SELECT LOGACTION || '/' || LOGTABLE || '/' || LOGTARGET || '/' || "
                                       "coalesce(LOGOLDVALUE, '') || '/' || coalesce(LOGNEWVALUE, '') FROM LOGINFO")),
            logFails ? QStringList{} : QStringList{entry});
    }

    // The scope condition in a real statement: LIKE's wildcards in a code
    // match only themselves.
    void scopeCondition()
    {
        // "_" and "%" are LIKE wildcards. 0A1.001 would match an unescaped "0_1" pattern, 0_10 is
        // a bare text prefix, and "0_1%.001" holds a literal "%".
        for (const char* code : {"0_1", "0_1.001", "0A1.001", "0_10", "0_1%.001"})
            AddOrganization(db(), QString::fromLatin1(code), "");
        // The condition comes with its SQL text and its bind values, and both are passed to the
        // real query below.
        const TSqlCondition c = TOrgScope(userAt(QStringLiteral("0_1"))).condition(QStringLiteral("D01.D0107"));
        QCOMPARE(QueryColumn(db(),
                             QStringLiteral("SELECT D0107 FROM D01 WHERE ") + c.sql + QStringLiteral(" ORDER BY 1"),
                             c.binds),
                 QStringList({"0_1", "0_1.001"}));
    }
};

// The tests use no widgets, so a GUI-less main is enough.
QTEST_GUILESS_MAIN(TestOrgRecords)
#include "tst_org_records.moc"

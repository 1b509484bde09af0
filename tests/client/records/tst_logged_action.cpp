// One logged action against the real database: its rows and its log entry
// are committed together and rolled back together, on its own and inside an
// enclosing transaction.

#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "client/shell/SystemInfo.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QtTest>

#include <stdexcept>

namespace {

// Two codes of which neither contains the other, because entries() matches the code as a substring
// of LOGNEWVALUE; a pair such as "001" and "0010" would be counted for both.
const QString kFirst = QStringLiteral("001");
const QString kSecond = QStringLiteral("002");

// Counts D01 rows whose D0107 is the code: 0 after the action was undone, 1 after it was
// committed.
int orgs(const QSqlDatabase& db, const QString& code)
{
    return QueryValue(db, QStringLiteral("SELECT count(*) FROM D01 WHERE D0107 = ?"), {code}).toInt();
}

// Success entries naming the organization of the code.
int entries(const QSqlDatabase& db, const QString& code)
{
    return QueryValue(db,
                      QStringLiteral("SELECT count(*) FROM LOGINFO WHERE LOGSTATUS = 0 AND LOGACTION = '添加记录' "
                                     "AND LOGTABLE = 'D01' AND LOGNEWVALUE LIKE ?"),
                      {QStringLiteral("%") + code + QStringLiteral("%")})
        .toInt();
}

// One organization added as one action: noted, written, and the action
// committed unless fail is set, in which case it throws first.
void addOrg(const QSqlDatabase& db, const QString& code, bool fail)
{
    // Constructing the action opens its transaction on db; leaving by the throw below destroys it
    // uncommitted, and the tests expect that to undo both the insert and the noted entry.
    TLoggedAction action(db);
    // An empty old code with the new code gives the entry; its action is then replaced by the
    // add-record action that entries() filters on.
    TLogEntry entry = OrgCodeChangeEntry(db, QString(), code);
    entry.LogAction = QStringLiteral("添加记录");
    // The entry is only noted here; the tests find it in LOGINFO only after commit, and never
    // after a throw or a destroyed action.
    action.note(entry);
    ExecSql(db, QStringLiteral("INSERT INTO D01 (D0107, D0101) VALUES (?, ?)"), {code, QStringLiteral("组织") + code});
    // The throw comes after the insert, so the row is already written inside the open transaction
    // when the action is destroyed.
    if (fail)
        throw std::runtime_error("refused");
    action.commit();
}

} // namespace

class TestLoggedAction : public QObject {
    Q_OBJECT
private:
    // A fresh database per test, made in init and dropped in cleanup, so no row or entry carries
    // over from one test to the next.
    std::unique_ptr<TTestDatabase> m_db;
    QSqlDatabase db() const { return m_db->db(); }

private slots:
    void init()
    {
        m_db = std::make_unique<TTestDatabase>();
        CurrentStructure = TStructureDBManager(db()).LoadStructure();
        // Network client kind, because a stand-alone installation writes no log and every count
        // here would stay 0.
        SystemInfo().VersionType = TVersionType::vtNetWorkClient;
        SystemInfo().CurrentUser = TUser();
        // This becomes the LOGUSER of each written entry; the log-write failure test replaces it
        // with a value too long for the column.
        SystemInfo().CurrentUser.UserLog = QStringLiteral("clerk");
        // Clears the process-wide noted action, so each test starts with nothing noted.
        ForgetNotedAction();
    }
    void cleanup()
    {
        // Released in the reverse order of init: the structure, then the database it was loaded
        // from.
        CurrentStructure.reset();
        m_db.reset();
    }

    void committedKeepsRowsAndEntry()
    {
        addOrg(db(), kFirst, false);
        QCOMPARE(orgs(db(), kFirst), 1);
        QCOMPARE(entries(db(), kFirst), 1);
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT LOGUSER FROM LOGINFO")).toString(), QStringLiteral("clerk"));
        // Depth 0 shows that commit closed the action's transaction instead of leaving it open on
        // the connection.
        QCOMPARE(TTransaction::depth(db()), 0);
        // A second action is a second entry; the first stays as it was.
        addOrg(db(), kSecond, false);
        QCOMPARE(orgs(db(), kSecond), 1);
        QCOMPARE(entries(db(), kSecond), 1);
        QCOMPARE(entries(db(), kFirst), 1);
    }

    void failureBeforeCommitKeepsNeither()
    {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, addOrg(db(), kFirst, true));
        QCOMPARE(orgs(db(), kFirst), 0);
        // Every LOGINFO row is counted, not only success entries, so no entry of any status
        // survives the failure.
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT count(*) FROM LOGINFO")).toInt(), 0);
        QCOMPARE(TTransaction::depth(db()), 0);
        // The connection is usable again, and the next action is logged.
        addOrg(db(), kSecond, false);
        QCOMPARE(orgs(db(), kSecond), 1);
        QCOMPARE(entries(db(), kSecond), 1);
    }

    void failingLogWriteUndoesTheChanges()
    {
        // LOGUSER holds 50 characters: the entry cannot be written.
        SystemInfo().CurrentUser.UserLog = QString(60, QLatin1Char('x'));
        // The insert itself succeeds and no runtime_error is thrown, so this EDatabaseError comes
        // from writing the entry at commit; the checks below show the insert is undone with it.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, addOrg(db(), kFirst, false));
        QCOMPARE(orgs(db(), kFirst), 0);
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT count(*) FROM LOGINFO")).toInt(), 0);
        QCOMPARE(TTransaction::depth(db()), 0);
    }

    void destroyedWithoutCommitLogsNothing()
    {
        {
            // The action goes out of scope at the end of the block with neither commit nor an
            // exception.
            TLoggedAction action(db());
            action.note(OrgCodeChangeEntry(db(), QString(), kFirst));
            ExecSql(db(), QStringLiteral("INSERT INTO D01 (D0107, D0101) VALUES (?, '组织')"), {kFirst});
        }
        QCOMPARE(orgs(db(), kFirst), 0);
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT count(*) FROM LOGINFO")).toInt(), 0);
    }

    // Four rows crossing the inner action's outcome with the outer transaction's outcome.
    void nestedFollowsTheEnclosingTransaction_data()
    {
        QTest::addColumn<bool>("innerFails");
        QTest::addColumn<bool>("outerCommits");
        QTest::newRow("inner committed, outer committed") << false << true;
        QTest::newRow("inner committed, outer rolled back") << false << false;
        QTest::newRow("inner failed, outer committed") << true << true;
        QTest::newRow("inner failed, outer rolled back") << true << false;
    }
    void nestedFollowsTheEnclosingTransaction()
    {
        QFETCH(bool, innerFails);
        QFETCH(bool, outerCommits);
        {
            // The outer transaction is opened first, so both actions run nested inside it at depth
            // 1.
            TTransaction outer(db());
            addOrg(db(), kFirst, false);
            try {
                // The inner failure is caught here so that the outer transaction can still commit
                // or roll back afterwards.
                addOrg(db(), kSecond, innerFails);
            } catch (const std::runtime_error&) { }
            // Still 1: neither a committed nor a failed inner action closes the enclosing
            // transaction.
            QCOMPARE(TTransaction::depth(db()), 1);
            if (outerCommits)
                outer.commit();
        }
        QCOMPARE(TTransaction::depth(db()), 0);
        // The first organization exists only if the outer transaction commits; the second also
        // needs the inner action to commit. For example, inner failed with outer committed gives
        // first 1 and second 0, so the failure undid only the inner action's own work.
        const int first = outerCommits ? 1 : 0;
        const int second = outerCommits && !innerFails ? 1 : 0;
        QCOMPARE(orgs(db(), kFirst), first);
        QCOMPARE(entries(db(), kFirst), first);
        QCOMPARE(orgs(db(), kSecond), second);
        QCOMPARE(entries(db(), kSecond), second);
    }
};

QTEST_GUILESS_MAIN(TestLoggedAction)
#include "tst_logged_action.moc"

// The record layer against the real database: rows written back by their
// identity (ROW_ID for multi-record sets, the key item for single-record
// sets), NULL kept apart from the empty text, a row changed or deleted by
// another user since it was read refused, and database errors sorted by
// SQLSTATE into the messages of the exception handler.

#include "client/records/RecordConflict.h"
#include "client/records/RecordSet.h"
#include "client/shell/ExceptionMessages.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/DatabaseErrorMapping.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QtTest>

namespace {

// Key for the multi-record sets: their rows are found again by the ROW_ID column, which the set
// reads but does not list among its field names.
const TRecordKey kRowId{QStringLiteral("ROW_ID")};
// Key for the single-record sets: their rows are found again by the A0000 item. This is also the
// item the tests filter on.
const TRecordKey kPerson{QStringLiteral("A0000")};
// Fixed A0000 value of the row that each test adds. Rows meant to stay untouched use other keys,
// such as 'other'.
const QString kKey = QStringLiteral("11111111-2222-3333-4444-555555555555");

// Writes an A01 row straight through SQL, around TRecordSet, so a set sees the row only when it is
// opened after this call.
void addPerson(const QSqlDatabase& db, const QString& key, const QString& name)
{
    ExecSql(db, QStringLiteral("INSERT INTO A01 (A0000, A0101) VALUES (?, ?)"), {key, name});
}

// Rebuilds the text the exception handler would show for a captured error: it rethrows the error,
// catches it as std::exception and passes it through DescribeException and ExceptionMessageFor.
// Only errors derived from std::exception are caught here.
QString shownFor(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ExceptionMessageFor(DescribeException(e));
    }
}

} // namespace

// Each slot builds its own TTestDatabase, so no rows carry over from one test to the next.
class TestRecordSet : public QObject {
    Q_OBJECT
private slots:
    // The structure model says how a set's rows are found again.
    void keysFromTheStructure()
    {
        TTestDatabase t;
        const auto structure = TStructureDBManager(t.db()).LoadStructure();
        // A01 and C02 are found again by A0000 and D01 by D0107. C06 and D16 fall back to ROW_ID,
        // the key that the multi-record tests below use.
        QCOMPARE(RecordKeyFor(*structure->FindTable(QStringLiteral("A01"))).Column, QStringLiteral("A0000"));
        QCOMPARE(RecordKeyFor(*structure->FindTable(QStringLiteral("C02"))).Column, QStringLiteral("A0000"));
        QCOMPARE(RecordKeyFor(*structure->FindTable(QStringLiteral("D01"))).Column, QStringLiteral("D0107"));
        QCOMPARE(RecordKeyFor(*structure->FindTable(QStringLiteral("C06"))).Column, QStringLiteral("ROW_ID"));
        QCOMPARE(RecordKeyFor(*structure->FindTable(QStringLiteral("D16"))).Column, QStringLiteral("ROW_ID"));
    }

    void multiRecordSetByRowIdentity()
    {
        TTestDatabase t;
        addPerson(t.db(), kKey, QStringLiteral("张三"));
        // Opened with a filter of item to value, here A0000 = kKey. The person was just added and
        // has no C06 rows yet.
        TRecordSet c06(t.db(), QStringLiteral("C06"), kRowId);
        c06.Open({{QStringLiteral("A0000"), kKey}});
        QVERIFY(c06.IsEmpty());
        QVERIFY(!c06.FieldNames().contains(QStringLiteral("ROW_ID"))); // hidden

        QStringList hooks;
        // The hook runs inside Insert and fills A0000, so every new row belongs to kKey. The list
        // records the order in which the hooks fire.
        c06.OnNewRecord = [&](TRecordSet& r) {
            hooks << "new";
            r.SetValue(QStringLiteral("A0000"), kKey);
        };
        c06.BeforePost = [&](TRecordSet&) { hooks << "beforePost"; };
        c06.AfterPost = [&](TRecordSet&) { hooks << "afterPost"; };
        c06.BeforeDelete = [&](TRecordSet&) { hooks << "beforeDelete"; };
        c06.AfterScroll = [&](TRecordSet&) { hooks << "scroll"; };
        // Two rows of the same person that differ only in C0601. A write limited by A0000 alone
        // would reach both of them.
        for (const char* date : {"20200101", "20210101"}) {
            c06.Insert();
            QCOMPARE(c06.State(), TDataSetState::dsInsert);
            c06.SetValue(QStringLiteral("C0601"), QString::fromLatin1(date));
            c06.Post();
        }
        // "scroll" is absent, so AfterScroll did not fire during these Inserts and Posts. Each
        // Post fires BeforePost and then AfterPost.
        QCOMPARE(hooks, QStringList({"new", "beforePost", "afterPost", "new", "beforePost", "afterPost"}));
        QCOMPARE(c06.RecordCount(), 2);
        // The set stays on the row just posted, so this is the second row's identity. It is used
        // below to prove that the second row was left alone.
        const qlonglong second = c06.Value(QStringLiteral("ROW_ID")).toLongLong();
        QVERIFY(second > 0); // read back from the database

        // Two rows of the same person: only the edited one changes.
        c06.First();
        // The first row's C0603 was never set, so the value read for it is an invalid QVariant
        // (NULL) and the new value is "20".
        c06.Edit();
        c06.SetValue(QStringLiteral("C0603"), QStringLiteral("20"));
        QCOMPARE(c06.OldValue(QStringLiteral("C0603")), QVariant());
        c06.Post();
        // Exactly one row holds "20", and the row with the second ROW_ID still has NULL. The
        // update was therefore limited to the edited row's ROW_ID.
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SELECT count(*) FROM C06 WHERE C0603 = '20'")).toInt(), 1);
        QVERIFY(QueryValue(t.db(), QStringLiteral("SELECT C0603 FROM C06 WHERE ROW_ID = ?"), {second}).isNull());

        // Deleting the last row leaves only the 20200101 row, both in the database and in the
        // set's RecordCount.
        c06.Last();
        c06.Delete();
        QVERIFY(hooks.contains(QStringLiteral("beforeDelete")));
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SELECT count(*) FROM C06")).toInt(), 1);
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SELECT C0601 FROM C06")).toString(), QStringLiteral("20200101"));
        QCOMPARE(c06.RecordCount(), 1);
    }

    void singleRecordSetByKey()
    {
        TTestDatabase t;
        addPerson(t.db(), kKey, QStringLiteral("张三"));
        addPerson(t.db(), QStringLiteral("other"), QStringLiteral("李四"));
        // A decimal and an integer item take part in the unchanged-row test.
        ExecSql(t.db(), QStringLiteral("UPDATE A01 SET A0193 = 12.30, SORTID = 3"));
        // A01 with the filter A0000 = kKey gives exactly one of the two rows, even though both
        // share the A0193 and SORTID values.
        TRecordSet a01(t.db(), QStringLiteral("A01"), kPerson);
        a01.Open({{QStringLiteral("A0000"), kKey}});
        QCOMPARE(a01.RecordCount(), 1);
        a01.Edit();
        a01.SetValue(QStringLiteral("A0101"), QStringLiteral("张三丰"));
        // Modified turns true once a value differs from the value read.
        QVERIFY(a01.Modified());
        a01.Post();
        QCOMPARE(a01.State(), TDataSetState::dsBrowse);
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SELECT A0101 FROM A01 WHERE A0000 = ?"), {kKey}).toString(),
                 QStringLiteral("张三丰"));
        // The row with A0000 'other' keeps its A0101, so Post wrote only the row found by its key
        // item.
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SELECT A0101 FROM A01 WHERE A0000 = 'other'")).toString(),
                 QStringLiteral("李四"));
        // Delete in browse state removes the kKey row, which leaves just the 'other' row.
        a01.Delete();
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SELECT count(*) FROM A01")).toInt(), 1);
    }

    void nullAndEmptyStayApart()
    {
        TTestDatabase t;
        TRecordSet a01(t.db(), QStringLiteral("A01"), kPerson);
        // Open without a filter reads every A01 row; here there are none yet.
        a01.Open();
        a01.Insert();
        a01.SetValue(QStringLiteral("A0000"), kKey);
        a01.SetValue(QStringLiteral("A0101"), QStringLiteral("")); // empty text
        a01.SetValue(QStringLiteral("A0121"), QString()); // null text: NULL
        a01.Post();
        // The database keeps the two apart: the empty text is stored as '' and the null QString as
        // NULL.
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SELECT A0101 IS NULL FROM A01")).toBool(), false);
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SELECT A0121 IS NULL FROM A01")).toBool(), true);

        // A fresh set reads the row back, so the difference has to survive the reading path as
        // well as the writing path.
        TRecordSet again(t.db(), QStringLiteral("A01"), kPerson);
        again.Open();
        QVERIFY(!again.IsNull(QStringLiteral("A0101")));
        QCOMPARE(again.Text(QStringLiteral("A0101")), QString(""));
        QVERIFY(again.IsNull(QStringLiteral("A0121")));
        // Changing an empty text to NULL is a change and is written.
        again.Edit();
        // SetNull on a field that holds '' counts as a change, so Post writes it and the column
        // becomes NULL.
        again.SetNull(QStringLiteral("A0101"));
        again.Post();
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SELECT A0101 IS NULL FROM A01")).toBool(), true);
    }

    // Each row gives a statement that a second connection runs between Edit and the write, whether
    // Delete is tried instead of Post, and the start of the expected conflict message.
    void concurrentChangeIsRefused_data()
    {
        QTest::addColumn<QString>("otherStatement");
        QTest::addColumn<bool>("deleteInstead");
        QTest::addColumn<QString>("expected");
        const QString changed = QStringLiteral("该记录已被其他用户修改");
        const QString deleted = QStringLiteral("该记录已被其他用户删除");
        QTest::newRow("edit after another user's edit") << "UPDATE C06 SET C0607 = '1'" << false << changed;
        // A change to NULL must be caught as well, not only a change from one text to another.
        QTest::newRow("edit after another user's edit to NULL") << "UPDATE C06 SET C0601 = NULL" << false << changed;
        // When the row is gone, the deleted message is expected rather than the changed one,
        // although the user only tried to edit.
        QTest::newRow("edit after another user's delete") << "DELETE FROM C06" << false << deleted;
        // Delete checks the row too: a row changed by another user is refused even though this
        // user only wants it removed.
        QTest::newRow("delete after another user's edit") << "UPDATE C06 SET C0602 = '20200102'" << true << changed;
    }
    void concurrentChangeIsRefused()
    {
        QFETCH(QString, otherStatement);
        QFETCH(bool, deleteInstead);
        QFETCH(QString, expected);
        TTestDatabase t;
        // A second connection to the same test database plays the other user.
        QSqlDatabase other = t.openAnother(QStringLiteral("other"));
        addPerson(t.db(), kKey, QStringLiteral("张三"));
        // C0603 starts as '' rather than NULL, so the row is read with a set date and an empty
        // text.
        ExecSql(t.db(), QStringLiteral("INSERT INTO C06 (A0000, C0601, C0603) VALUES (?, '20200101', '')"), {kKey});
        TRecordSet c06(t.db(), QStringLiteral("C06"), kRowId);
        c06.Open();
        c06.Edit();
        c06.SetValue(QStringLiteral("C0603"), QStringLiteral("10"));
        // Runs after Edit has read the row and before Post or Delete tries to write it.
        ExecSql(other, otherStatement);
        try {
            if (deleteInstead)
                c06.Delete();
            else
                c06.Post();
            // Reaching this line means the write went through over the other user's change, so the
            // test fails.
            QFAIL("the change of another user was overwritten");
        } catch (const ERecordConflict& e) {
            // Only the prefix is compared, because the message may go on after it.
            QVERIFY2(e.message().startsWith(expected), qPrintable(e.message()));
        }
        if (!deleteInstead) { // still in edit with the user's value
            // A refused Post leaves the set in dsEdit with the user's "10", so nothing the user
            // typed is lost.
            QCOMPARE(c06.State(), TDataSetState::dsEdit);
            QCOMPARE(c06.Text(QStringLiteral("C0603")), QStringLiteral("10"));
        }
        // No C06 row holds "10", so neither the refused Post nor the refused Delete wrote
        // anything.
        QVERIFY(!QueryHasRows(t.db(), QStringLiteral("SELECT 1 FROM C06 WHERE C0603 = '10'")));
    }

    void movingWhileEditingIsRefused()
    {
        TTestDatabase t;
        addPerson(t.db(), kKey, QStringLiteral("张三"));
        TRecordSet a01(t.db(), QStringLiteral("A01"), kPerson);
        a01.Open();
        a01.Edit();
        // Moving during an edit throws EVarnelError. Cancel then drops the edit and returns the
        // set to dsBrowse.
        QVERIFY_THROWS_EXCEPTION(EVarnelError, a01.Next());
        a01.Cancel();
        QCOMPARE(a01.State(), TDataSetState::dsBrowse);
    }

    // Rows pair an SQLSTATE and server text with the shown message. 22012 has its own message, and
    // 22P02, 22003 and 22008 share the conversion message. 08006 and 57P01 share the link-lost
    // message, while 23505, 22001 and other codes get the general message.
    void sqlStateMapping_data()
    {
        QTest::addColumn<QString>("sqlState");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("division by zero") << "22012"
                                          << "division by zero"
                                          << "除数不能为零，无法完成此操作！";
        QTest::newRow("bad number text") << "22P02"
                                         << "invalid input syntax for type integer"
                                         << "类型转换失败，无法完成此操作！";
        QTest::newRow("number out of range") << "22003"
                                             << "out of range"
                                             << "类型转换失败，无法完成此操作！";
        QTest::newRow("bad date") << "22008"
                                  << "date/time field value out of range"
                                  << "类型转换失败，无法完成此操作！";
        QTest::newRow("link broken") << "08006"
                                     << "connection failure"
                                     << "数据库链接意外中断，无法完成此操作！";
        QTest::newRow("server shut down") << "57P01"
                                          << "terminating connection"
                                          << "数据库链接意外中断，无法完成此操作！";
        // With an empty SQLSTATE the server text alone decides: "server closed the connection
        // unexpectedly" still gives the link-lost message, while "syntax error" gets the general
        // one.
        QTest::newRow("link lost without state") << ""
                                                 << "server closed the connection unexpectedly"
                                                 << "数据库链接意外中断，无法完成此操作！";
        QTest::newRow("unique key") << "23505"
                                    << "duplicate key"
                                    << "数据库操作出现错误，无法完成此操作！";
        QTest::newRow("too long") << "22001"
                                  << "value too long"
                                  << "数据库操作出现错误，无法完成此操作！";
        QTest::newRow("other without state") << ""
                                             << "syntax error"
                                             << "数据库操作出现错误，无法完成此操作！";
    }
    void sqlStateMapping()
    {
        QFETCH(QString, sqlState);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        // MappedDatabaseError returns an exception_ptr for the EDatabaseError built from this text
        // and state, and shownFor turns it into the displayed message.
        QCOMPARE(shownFor(MappedDatabaseError(EDatabaseError(message, sqlState))), shown);
    }

    // The states the server really reports arrive at the mapping.
    void serverErrorsAreMapped()
    {
        TTestDatabase t;
        TRecordSet d16(t.db(), QStringLiteral("D16"), kRowId);
        d16.Open();
        d16.Insert();
        d16.SetValue(QStringLiteral("D0107"), QStringLiteral("001"));
        d16.SetValue(QStringLiteral("D1691"), QStringLiteral("十")); // an integer item
        try {
            d16.Post();
            QFAIL("a text was stored in an integer item");
        } catch (const EConvertError&) { }
        QCOMPARE(d16.State(), TDataSetState::dsInsert); // the user's values stay

        d16.SetValue(QStringLiteral("D1691"), 10);
        // 101 characters. The server reports 22001, and EDatabaseError keeps that code in
        // sqlState.
        d16.SetValue(QStringLiteral("D1601A"), QString(101, QLatin1Char('x'))); // longer than the item
        try {
            d16.Post();
            QFAIL("an overlong text was stored");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.sqlState(), QStringLiteral("22001"));
        }

        TRecordSet a01(t.db(), QStringLiteral("A01"), kPerson);
        // The person is added after a01 is constructed but before Open, so Open reads it and the
        // insert below collides with it.
        addPerson(t.db(), kKey, QStringLiteral("张三"));
        a01.Open();
        a01.Insert();
        a01.SetValue(QStringLiteral("A0000"), kKey); // the key is taken
        try {
            a01.Post();
            QFAIL("a key was stored twice");
        } catch (const EDatabaseError& e) {
            // A duplicate key arrives as 23505 and is shown with the general database message.
            QCOMPARE(e.sqlState(), QStringLiteral("23505"));
            QCOMPARE(ExceptionMessageFor(DescribeException(e)), QStringLiteral("数据库操作出现错误，无法完成此操作！"));
        }

        // This connection is ended by the server: the link message.
        QSqlDatabase other = t.openAnother(QStringLiteral("killer"));
        // The PostgreSQL backend process of t.db(). The "killer" connection ends it with
        // pg_terminate_backend, so t.db() loses its server.
        const QVariant pid = QueryValue(t.db(), QStringLiteral("SELECT pg_backend_pid()"));
        ExecSql(other, QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
        // After the failed Post, a01 is still in dsInsert, so a new key can be set and Post tried
        // again on the ended connection.
        a01.SetValue(QStringLiteral("A0000"), QStringLiteral("new"));
        try {
            a01.Post();
            QFAIL("a post on a dead connection succeeded");
        } catch (const std::exception& e) {
            QCOMPARE(ExceptionMessageFor(DescribeException(e)), QStringLiteral("数据库链接意外中断，无法完成此操作！"));
        }
    }
};

// Builds the application object and runs each private slot as a test.
QTEST_MAIN(TestRecordSet)
#include "tst_record_set.moc"

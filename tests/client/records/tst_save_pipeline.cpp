// The one save pipeline: a record that fails a rule is refused with the
// rule's message and stays in edit; a passing record is saved with its
// cross-set updates and one log entry, all or nothing; an exception is
// rolled back, and the window shows it with the category message and logs it
// as an error entry. The pipeline itself shows nothing.

#include "client/records/OperationLog.h"
#include "client/records/RecordSet.h"
#include "client/records/SavePipeline.h"
#include "client/records/ui/SaveOutcomeDisplay.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/ErrorHandler.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QtTest>

namespace {

// A0000 of the one person that init inserts.
const QString kKey = QStringLiteral("p1");
// Passed in every request as Clock, so date-based rules give the same result on any day the tests
// run.
const TFixedClock kClock(QDate(2024, 6, 15));
// Collects every text sent to the message box hook, so a test can check what the user was told.
QStringList g_infos;
// Replaces the message boxes and answers true to each message. The bool argument is ignored.
bool collect(const QString& text, bool)
{
    g_infos << text;
    return true;
}

} // namespace

class TestSavePipeline : public QObject {
    Q_OBJECT
private:
    // Rebuilt in init and released in cleanup. The record set is reset before the database it
    // works on.
    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<TRecordSet> m_c02;
    // Texts given to the error presenter, that is, failures shown by the error handler. They are
    // kept apart from the refusals in g_infos.
    QStringList m_shown;
    // The presenter that was in place before initTestCase; cleanupTestCase puts it back.
    TErrorPresenter m_previous;

    QSqlDatabase db() const { return m_db->db(); }
    // Baseline request that saves m_c02 as C02 under the business "PartyMember"; tests change
    // fields on their copy.
    TSaveRequest request() const
    {
        TSaveRequest r;
        r.Db = db();
        r.Record = m_c02.get();
        r.Business = QStringLiteral("PartyMember");
        r.SetNames = QStringLiteral("C02");
        r.Clock = &kClock;
        return r;
    }
    // Counts LOGINFO rows with the given LOGSTATUS. These tests use 0 for a normal entry and 1 for
    // an error entry.
    int logEntries(int status) const
    {
        return QueryValue(db(), QStringLiteral("SELECT count(*) FROM LOGINFO WHERE LOGSTATUS = ?"), {status}).toInt();
    }
    // Saves or deletes as a window does: the outcome shown to the user.
    static TSaveResult save(const TSaveRequest& r) { return ShowSaveOutcome(nullptr, SaveRecord(r)); }
    // The delete counterpart of save: DeleteRecord followed by the same outcome display.
    static TSaveResult remove(const TSaveRequest& r) { return ShowSaveOutcome(nullptr, DeleteRecord(r)); }
    // Counts all C02 rows. Only kKey's person exists, so this is that person's count.
    int joiningRows() const { return QueryValue(db(), QStringLiteral("SELECT count(*) FROM C02")).toInt(); }
    // A new joining record of the person, probationary until C0217.
    void newJoining(const QString& joined, const QString& type, const QString& full)
    {
        // Insert puts m_c02 into dsInsert; nothing is written until a save.
        m_c02->Insert();
        m_c02->SetValue(QStringLiteral("A0000"), kKey);
        m_c02->SetValue(QStringLiteral("C0201A"), joined);
        m_c02->SetValue(QStringLiteral("C0211"), type);
        m_c02->SetValue(QStringLiteral("C0217"), full);
    }

private slots:
    void initTestCase()
    {
        SetMessageBoxHook(&collect);
        InstallOperationLog();
        // The lambda captures this, so cleanupTestCase restores the previous presenter before the
        // test object is destroyed.
        m_previous = SetErrorPresenter([this](const QString& m) { m_shown << m; });
    }
    void cleanupTestCase()
    {
        SetErrorPresenter(m_previous);
        SetErrorLogWriter({});
    }
    void init()
    {
        g_infos.clear();
        m_shown.clear();
        m_db = std::make_unique<TTestDatabase>();
        // The pipeline's rules read CurrentStructure, so it is loaded from each fresh database.
        CurrentStructure = TStructureDBManager(db()).LoadStructure();
        SystemInfo().VersionType = TVersionType::vtNetWorkClient;
        SystemInfo().CurrentUser.UserLog = QStringLiteral("clerk");
        ForgetNotedAction(); // as at the program start
        // Branch 001 and person kKey with A0159 '3'. Saving a type 11 joining record with C0217
        // set makes A0159 5, and clearing C0217 makes it 4.
        ExecSql(db(), QStringLiteral("INSERT INTO D01 (D0107, D0101) VALUES ('001', '第一支部')"));
        ExecSql(db(), QStringLiteral("INSERT INTO A01 (A0000, A0101, A0160, A0159) VALUES (?, '张三', '001', '3')"),
                {kKey});
        // C02 keyed on A0000 and opened on kKey's rows, of which there are none yet.
        m_c02 = std::make_unique<TRecordSet>(db(), QStringLiteral("C02"), TRecordKey{QStringLiteral("A0000")});
        m_c02->Open({{QStringLiteral("A0000"), kKey}});
    }
    void cleanup()
    {
        m_c02.reset();
        CurrentStructure.reset();
        m_db.reset();
    }

    // With a joining date of 20200101, the cross-item rule refuses a C0217 of 20201230, while
    // 20201231 passes it. The third row therefore reaches the item check, which is forced to fail.
    void failingRecordIsRefused_data()
    {
        QTest::addColumn<QString>("joined");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("itemCheckFails");
        QTest::newRow("record rule") << "20200101"
                                     << ""
                                     << ""
                                     << "必须填写\"加入Corvane组织日期\"和\"加入Corvane组织类型\"！" << false;
        QTest::newRow("cross-item rule") << "20200101"
                                         << "11"
                                         << "20201230"
                                         << "转正日期必须大于加入Corvane组织日期一年以上,小于两年以下！" << false;
        QTest::newRow("generic item check") << "20200101"
                                            << "11"
                                            << "20201231"
                                            << "“转正日期”格式不正确！" << true;
    }
    void failingRecordIsRefused()
    {
        QFETCH(QString, joined);
        QFETCH(QString, type);
        QFETCH(QString, full);
        QFETCH(QString, message);
        QFETCH(bool, itemCheckFails);
        newJoining(joined, type, full);
        TSaveRequest r = request();
        if (itemCheckFails)
            r.ItemChecks = [&message] { return message; };
        // SaveRecord alone only decides: the outcome carries Result and Message, and nothing has
        // been shown yet.
        const TSaveOutcome outcome = SaveRecord(r);
        QCOMPARE(outcome.Result, TSaveResult::Refused);
        QCOMPARE(outcome.Message, message);
        QVERIFY(g_infos.isEmpty()); // the pipeline decides, the window tells
        // ShowSaveOutcome is the step where a refusal reaches the message box hook. It returns the
        // same result it was given.
        QCOMPARE(ShowSaveOutcome(nullptr, outcome), TSaveResult::Refused);
        QCOMPARE(g_infos, QStringList{message});
        QCOMPARE(m_c02->State(), TDataSetState::dsInsert); // still in edit with the user's values
        QCOMPARE(m_c02->Text(QStringLiteral("C0217")), full);
        QCOMPARE(joiningRows(), 0);
        // A refusal writes neither a C02 row nor a log entry of either status.
        QCOMPARE(logEntries(0) + logEntries(1), 0);
    }

    void unreadableNumberRefusesWithItsText()
    {
        newJoining(QStringLiteral("20200101"), QStringLiteral("11"), QStringLiteral("20201231"));
        m_c02->SetValue(QStringLiteral("C0221A"), QStringLiteral("20210101"));
        // "2x1" in C0231 cannot be read as a number. The save is refused with the unreadable text
        // quoted rather than failed.
        m_c02->SetValue(QStringLiteral("C0231"), QStringLiteral("2x1"));
        QCOMPARE(save(request()), TSaveResult::Refused);
        QCOMPARE(g_infos, QStringList{QStringLiteral("“2x1”不是有效的整数！")});
        QCOMPARE(m_c02->State(), TDataSetState::dsInsert);
        QCOMPARE(joiningRows(), 0);
    }

    void passingRecordIsSavedWithUpdatesAndOneEntry()
    {
        newJoining(QStringLiteral("20200101"), QStringLiteral("11"), QStringLiteral("20201231"));
        // After the save there is no message, the set is in browse state, there is one C02 row,
        // A0159 has gone from 3 to 5, and there is one normal log entry.
        QCOMPARE(save(request()), TSaveResult::Saved);
        QVERIFY(g_infos.isEmpty());
        QCOMPARE(m_c02->State(), TDataSetState::dsBrowse);
        QCOMPARE(joiningRows(), 1);
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT A0159 FROM A01")).toString(), QStringLiteral("5"));
        QCOMPARE(logEntries(0), 1);
        // The target is the branch code in brackets followed by the person's A0101.
        QCOMPARE(
            QueryValue(db(), QStringLiteral("SELECT LOGACTION || '/' || LOGTABLE || '/' || LOGTARGET FROM LOGINFO"))
                .toString(),
            QStringLiteral("添加记录/C02/(001)张三"));

        // An edit of the saved record goes the same way.
        m_c02->Edit();
        // With C0217 cleared, the updates set A0159 to 4, and the edit adds a second normal entry.
        m_c02->SetValue(QStringLiteral("C0217"), QString());
        QCOMPARE(save(request()), TSaveResult::Saved);
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT A0159 FROM A01")).toString(), QStringLiteral("4"));
        QCOMPARE(logEntries(0), 2);
    }

    // The updates rewrite the branch row just saved; editing it again is not
    // mistaken for another user's change.
    void rowRewrittenByTheUpdatesCanBeEditedAgain()
    {
        TRecordSet c03(db(), QStringLiteral("C03"), TRecordKey{QStringLiteral("A0000")});
        c03.Open({{QStringLiteral("A0000"), kKey}});
        c03.Insert();
        c03.SetValue(QStringLiteral("A0000"), kKey);
        c03.SetValue(QStringLiteral("C0301"), QStringLiteral("001"));
        c03.SetValue(QStringLiteral("C0304"), QStringLiteral("20200101"));
        c03.SetValue(QStringLiteral("C0307"), QStringLiteral("001"));
        TSaveRequest r = request();
        r.Record = &c03;
        r.SetNames = QStringLiteral("C03");
        // The updates rewrite the C03 row just inserted and set C0323 to ''. The set reads the row
        // back, so its copy matches the database.
        QCOMPARE(save(r), TSaveResult::Saved);
        QCOMPARE(c03.Text(QStringLiteral("C0323")), QString("")); // written by the updates, read back
        QVERIFY(!c03.IsNull(QStringLiteral("C0323")));
        c03.Edit();
        c03.SetValue(QStringLiteral("C0307"), QStringLiteral("002"));
        // The second save compares against the read-back copy, so the updates' own write is not
        // taken for another user's change.
        QCOMPARE(save(r), TSaveResult::Saved);
        QVERIFY(g_infos.isEmpty());
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT C0307 FROM C03")).toString(), QStringLiteral("002"));
    }

    void failureInTheUpdatesUndoesEverything()
    {
        // Created over the owner connection. Every UPDATE of A01 then raises 'forced failure', so
        // the updates step after the C02 insert fails.
        ExecSql(m_db->ownerDb(),
                QStringLiteral("CREATE FUNCTION REFUSE_A01() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN RAISE EXCEPTION 'forced failure'; END $$"));
        ExecSql(m_db->ownerDb(),
                QStringLiteral(
                    "CREATE TRIGGER A01_REFUSE BEFORE UPDATE ON A01 FOR EACH ROW EXECUTE FUNCTION REFUSE_A01()"));
        newJoining(QStringLiteral("20200101"), QStringLiteral("11"), QStringLiteral("20201231"));
        // The raised error carries no unique_violation or link code, so the handler shows the
        // general database message.
        QCOMPARE(save(request()), TSaveResult::Failed);
        QCOMPARE(m_shown, QStringList{QStringLiteral("数据库操作出现错误，无法完成此操作！")});
        // The C02 insert is undone together with the failed updates, and A0159 stays 3.
        QCOMPARE(joiningRows(), 0); // the save went with the updates
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT A0159 FROM A01")).toString(), QStringLiteral("3"));
        QCOMPARE(m_c02->State(), TDataSetState::dsInsert);
        QCOMPARE(m_c02->Text(QStringLiteral("C0201A")), QStringLiteral("20200101"));
        QCOMPARE(logEntries(0), 0);
        // Exactly one error entry. Its LOGERRORINFO holds the server text and its LOGACTION the
        // insert action.
        QCOMPARE(logEntries(1), 1);
        const QString info = QueryValue(db(), QStringLiteral("SELECT LOGERRORINFO FROM LOGINFO")).toString();
        QVERIFY2(info.contains(QStringLiteral("forced failure")), qPrintable(info));
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT LOGACTION FROM LOGINFO")).toString(),
                 QStringLiteral("添加记录"));

        // Once the cause is gone the same record saves.
        ExecSql(m_db->ownerDb(), QStringLiteral("DROP TRIGGER A01_REFUSE ON A01"));
        // The set is still in dsInsert with the same values, so the same record saves once the
        // trigger is dropped.
        QCOMPARE(save(request()), TSaveResult::Saved);
        QCOMPARE(joiningRows(), 1);
    }

    // Code that throws after the row was written (a C++ failure, which the
    // database does not see) must still roll the row back.
    void failureAfterTheRowWasWrittenUndoesIt()
    {
        newJoining(QStringLiteral("20200101"), QStringLiteral("11"), QStringLiteral("20201231"));
        // The hook throws after the row was written. It is cleared right after SaveRecord so that
        // nothing else on m_c02 runs it.
        m_c02->AfterPost = [](TRecordSet&) { throw EVarnelError(QStringLiteral("after the row")); };
        const TSaveOutcome outcome = SaveRecord(request());
        m_c02->AfterPost = nullptr;
        QCOMPARE(outcome.Result, TSaveResult::Failed);
        // A failed outcome carries the exception in Error. Nothing is shown and no error entry
        // exists until ShowSaveOutcome shows one message and writes one status 1 entry.
        QVERIFY(outcome.Error);
        QVERIFY(m_shown.isEmpty());
        QCOMPARE(joiningRows(), 0);
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT A0159 FROM A01")).toString(), QStringLiteral("3"));
        QCOMPARE(logEntries(0), 0);
        QCOMPARE(m_c02->State(), TDataSetState::dsInsert);
        QCOMPARE(ShowSaveOutcome(nullptr, outcome), TSaveResult::Failed);
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(logEntries(1), 1);
    }

    void failureTheWindowExplainsIsARefusal()
    {
        // Raises unique_violation, that is SQLSTATE 23505, before each C02 insert.
        ExecSql(m_db->ownerDb(),
                QStringLiteral("CREATE FUNCTION DUPLICATE_C02() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN RAISE EXCEPTION 'duplicate' USING ERRCODE = 'unique_violation'; END $$"));
        ExecSql(m_db->ownerDb(),
                QStringLiteral(
                    "CREATE TRIGGER C02_DUPLICATE BEFORE INSERT ON C02 FOR EACH ROW EXECUTE FUNCTION DUPLICATE_C02()"));
        newJoining(QStringLiteral("20200101"), QStringLiteral("11"), QStringLiteral("20201231"));
        TSaveRequest r = request();
        // Returns a text for the errors the window can explain and an empty text for the rest. A
        // non-empty text turns the failure into a refusal that goes to the message box, with no
        // presenter call and no log entry.
        r.ExplainError = [](const std::exception& e) {
            const auto* db = dynamic_cast<const EDatabaseError*>(&e);
            return db && db->sqlState() == QLatin1String("23505") ? QStringLiteral("输入重复！") : QString();
        };
        QCOMPARE(save(r), TSaveResult::Refused);
        QCOMPARE(g_infos, QStringList{QStringLiteral("输入重复！")});
        QVERIFY(m_shown.isEmpty());
        QCOMPARE(m_c02->State(), TDataSetState::dsInsert);
        QCOMPARE(joiningRows(), 0);
        QCOMPARE(logEntries(0) + logEntries(1), 0);
    }

    void rowChangedByAnotherUserIsRefused()
    {
        // Written directly; Refresh reads the row into m_c02 so that it can be edited.
        ExecSql(db(), QStringLiteral("INSERT INTO C02 (A0000, C0201A, C0211) VALUES (?, '20200101', '11')"), {kKey});
        m_c02->Refresh();
        m_c02->Edit();
        m_c02->SetValue(QStringLiteral("C0217"), QStringLiteral("20201231"));
        QSqlDatabase other = m_db->openAnother(QStringLiteral("other"));
        // The other user changes C0211 after Edit has read the row.
        ExecSql(other, QStringLiteral("UPDATE C02 SET C0211 = '12'"));
        QCOMPARE(save(request()), TSaveResult::Refused);
        QCOMPARE(g_infos.size(), 1);
        QVERIFY2(g_infos.at(0).startsWith(QStringLiteral("该记录已被其他用户修改")), qPrintable(g_infos.at(0)));
        QCOMPARE(m_c02->State(), TDataSetState::dsEdit);
        // The other user's '12' stands and C0217 is still NULL (COALESCE shows it as '-'), so the
        // refused save wrote nothing.
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT C0211 || '/' || COALESCE(C0217, '-') FROM C02")).toString(),
                 QStringLiteral("12/-"));
        QCOMPARE(logEntries(0) + logEntries(1), 0);
    }

    void deleteIsLogged()
    {
        ExecSql(db(), QStringLiteral("INSERT INTO C02 (A0000, C0201A, C0211) VALUES (?, '20200101', '11')"), {kKey});
        m_c02->Refresh();
        // After Refresh the inserted row is current, so remove deletes it and logs the delete
        // action.
        QCOMPARE(remove(request()), TSaveResult::Saved);
        QCOMPARE(joiningRows(), 0);
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT LOGACTION FROM LOGINFO")).toString(),
                 QStringLiteral("删除记录"));
    }
};

QTEST_MAIN(TestSavePipeline)
#include "tst_save_pipeline.moc"

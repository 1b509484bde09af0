// The operation log against the real database: the entry functions fill an
// entry with display values, a logged action stores one entry, the exception
// handler's errors are written once per noted operation, a stand-alone
// installation writes nothing, and the viewer lists, exports and clears.

#include "client/records/LogDisplay.h"
#include "client/records/LogView.h"
#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "client/records/RecordSet.h"
#include "client/records/ui/FmLogView.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/shell/ui/VarnelApplication.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Key of the single A01 row inserted in init; it is used for display-value and entry lookups.
const QString kKey = QStringLiteral("11111111-2222-3333-4444-555555555555");
// Record key on A0000, the column that holds kKey.
const TRecordKey kPerson{QStringLiteral("A0000")};

// Counts entries by LOGSTATUS; these tests use 0 for entries written by a logged action and 1 for
// error entries.
int entries(const QSqlDatabase& db, int status)
{
    return QueryValue(db, QStringLiteral("SELECT count(*) FROM LOGINFO WHERE LOGSTATUS = ?"), {status}).toInt();
}

// Reads one column of the entry with the latest LOGTIME. The fixed-width LOGTIME text sorts in
// time order, and the name is pasted into the statement, so only column names from the tests are
// passed.
QString column(const QSqlDatabase& db, const QString& name)
{
    return QueryValue(db, QStringLiteral("SELECT %1 FROM LOGINFO ORDER BY LOGTIME DESC LIMIT 1").arg(name)).toString();
}

// Answers Yes to every question, so the viewer's Clear goes ahead without a dialog.
bool answerYes(const QString&, bool) { return true; }

} // namespace

class TestOperationLog : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TTestDatabase> m_db;
    QSqlDatabase db() const { return m_db->db(); }

private slots:
    void initTestCase() { SetMessageBoxHook(&answerYes); }

    void init()
    {
        m_db = std::make_unique<TTestDatabase>();
        CurrentStructure = TStructureDBManager(db()).LoadStructure();
        SystemInfo().VersionType = TVersionType::vtNetWorkClient;
        SystemInfo().CurrentUser = TUser();
        SystemInfo().CurrentUser.UserLog = QStringLiteral("clerk");
        ForgetNotedAction();
        // One organization 001 and one member under it; every expected display value below comes
        // from these two rows.
        ExecSql(db(), QStringLiteral("INSERT INTO D01 (D0107, D0101) VALUES ('001', '中共某市委员会')"));
        ExecSql(db(), QStringLiteral("INSERT INTO A01 (A0000, A0101, A0104, A0160) VALUES (?, '张三', '1', '001')"),
                {kKey});
    }
    void cleanup()
    {
        CurrentStructure.reset();
        m_db.reset();
    }

    void displayValues()
    {
        // A member key is shown as its organization code A0160 in brackets followed by A0101.
        QCOMPARE(DisplayValue(db(), QStringLiteral("C03"), QStringLiteral("A0000"), kKey), QStringLiteral("(001)张三"));
        QCOMPARE(DisplayValue(db(), QStringLiteral("A01"), QStringLiteral("A0160"), QStringLiteral("001")),
                 QStringLiteral("中共某市委员会"));
        QCOMPARE(DisplayValue(db(), QStringLiteral("A01"), QStringLiteral("A0101"), QStringLiteral("张三")),
                 QStringLiteral("张三"));
        // An unknown code and an empty value both give an empty display.
        QCOMPARE(DisplayValue(db(), QStringLiteral("A01"), QStringLiteral("A0160"), QStringLiteral("999")), QString());
        QCOMPARE(DisplayValue(db(), QStringLiteral("A01"), QStringLiteral("A0160"), QString()), QString());
        // A value is a bound parameter, never part of the statement.
        QCOMPARE(DisplayValue(db(), QStringLiteral("A01"), QStringLiteral("A0000"), QStringLiteral("x' OR '1'='1")),
                 QString());
    }

    void editNotesChangedItemsOnly()
    {
        // Opened on the one row; of the two values set below, only A0104 is listed in the entry.
        TRecordSet a01(db(), QStringLiteral("A01"), kPerson);
        a01.Open();
        a01.Edit();
        a01.SetValue(QStringLiteral("A0104"), QStringLiteral("2"));
        a01.SetValue(QStringLiteral("AKKY"), QStringLiteral("ZS")); // system-managed: never logged
        // Built before Post, while the record still holds both the stored values and the edited
        // ones.
        const TLogEntry p = RecordChangeEntry(db(), a01, QStringLiteral("PartyMember"), QStringLiteral("A01"));
        QCOMPARE(p.LogOperate, QStringLiteral("党员管理"));
        QCOMPARE(p.LogAction, QStringLiteral("修改记录"));
        QCOMPARE(p.LogTarget, QStringLiteral("(001)张三"));
        QCOMPARE(p.LogOldValue, QStringLiteral("[性别:男]"));
        QCOMPARE(p.LogNewValue, QStringLiteral("[性别:女]"));
        QCOMPARE(p.LogTable, QStringLiteral("A01"));
        QCOMPARE(p.LogTableCaption, QStringLiteral("基本信息"));

        {
            TLoggedAction action(db());
            action.note(p);
            a01.Post();
            action.commit();
            action.commit(); // the same action is written once
        }
        QCOMPARE(entries(db(), 0), 1);
        QCOMPARE(column(db(), QStringLiteral("LOGUSER")), QStringLiteral("clerk"));
        // Milliseconds follow the seconds after a colon, not a dot.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}$"))
                    .match(column(db(), QStringLiteral("LOGTIME")))
                    .hasMatch());

        // An edit that changes nothing gives empty old and new values.
        a01.Edit();
        // Edited again after Post with no value set, so the old and new values are the same and
        // neither side lists anything.
        const TLogEntry unchanged = RecordChangeEntry(db(), a01, QStringLiteral("PartyMember"), QStringLiteral("A01"));
        QCOMPARE(unchanged.LogOldValue, QString());
        QCOMPARE(unchanged.LogNewValue, QString());
        TLoggedAction action(db());
        action.note(unchanged);
        action.commit();
        // Even this empty change is written as an entry, so the count rises to 2.
        QCOMPARE(entries(db(), 0), 2);
    }

    void cardChangeTakesEachItemsSetFromTheStatement()
    {
        TRecordSet card(db(), QStringLiteral("A01"), kPerson);
        card.Open();
        card.Edit();
        card.SetValue(QStringLiteral("A0104"), QStringLiteral("2"));
        card.SetValue(QStringLiteral("A0101"), QStringLiteral("张三丰"));
        card.SetValue(QStringLiteral("AKKY"), QStringLiteral("ZSF"));
        // A0101 is named first as a set-less alias, so its set is not known.
        const TLogEntry p =
            CardChangeEntry(db(), card, QStringLiteral("PartyMember"),
                            QStringLiteral("SELECT A0101 AS NAME, A01.A0104, A01.AKKY, A01.A0101 FROM A01"));
        QCOMPARE(p.LogTable, QStringLiteral("Card"));
        QCOMPARE(p.LogTableCaption, QStringLiteral("登记表"));
        QCOMPARE(p.LogOperate, QStringLiteral("党员管理"));
        // The target uses the edited name, not the stored one.
        QCOMPARE(p.LogTarget, QStringLiteral("(001)张三丰"));
        QCOMPARE(p.LogAction, QStringLiteral("修改记录"));
        // Only A0104 is listed: AKKY is system-managed, and A0101's set is not known because of
        // the alias.
        QCOMPARE(p.LogOldValue, QStringLiteral("[性别:男]"));
        QCOMPARE(p.LogNewValue, QStringLiteral("[性别:女]"));
    }

    void insertAndDeleteOfOrganizationSets()
    {
        // D05 is keyed on ROW_ID; the row is inserted, so the entry built from it is the add form.
        TRecordSet d05(db(), QStringLiteral("D05"), {QStringLiteral("ROW_ID")});
        d05.Open();
        d05.Insert();
        d05.SetValue(QStringLiteral("D0107"), QStringLiteral("001"));
        d05.SetValue(QStringLiteral("D0507"), QStringLiteral("20200101"));
        const TLogEntry added = RecordChangeEntry(db(), d05, QStringLiteral("PARTYORG"), QStringLiteral("D05"));
        QCOMPARE(added.LogOperate, QStringLiteral("组织管理"));
        QCOMPARE(added.LogAction, QStringLiteral("添加记录"));
        // For organization sets the target is the name followed by the code in brackets, the
        // reverse of the member form.
        QCOMPARE(added.LogTarget, QStringLiteral("中共某市委员会(001)"));
        QCOMPARE(added.LogOldValue, QString());
        QCOMPARE(added.LogNewValue, QStringLiteral("[奖惩日期:20200101]")); // the key is system-managed
        d05.Post();
        // Built again from the same record set after Post, the entry takes the delete form: the
        // posted value moves to the old side and the new side is empty.
        const TLogEntry deleted = RecordChangeEntry(db(), d05, QStringLiteral("PARTYORG"), QStringLiteral("D05"));
        QCOMPARE(deleted.LogAction, QStringLiteral("删除记录"));
        QCOMPARE(deleted.LogOldValue, QStringLiteral("[奖惩日期:20200101]"));
        QCOMPARE(deleted.LogNewValue, QString());
    }

    void errorsAreLoggedOncePerOperation()
    {
        // Nothing noted since the start: nothing written.
        LogError(QStringLiteral("first"));
        // No error entry, because LogError writes only when an operation has been noted.
        QCOMPARE(entries(db(), 1), 0);

        const TLogEntry deleteAll = DeleteAllEntry(db(), QStringLiteral("PartyMember"), kKey);
        {
            TLoggedAction action(db());
            action.note(deleteAll);
            action.commit();
        }
        // The noted entry's time, with a dot before the milliseconds; the error information must
        // end with it.
        const QString noted = deleteAll.LogTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        // The handler's writer is the log's.
        InstallOperationLog();
        QString shown;
        // The presenter is swapped for a capture so that no dialog opens, and it is restored right
        // after.
        const TErrorPresenter previous = SetErrorPresenter([&](const QString& m) { shown = m; });
        ShowErrorAndLog(EDatabaseError(QStringLiteral("boom")));
        SetErrorPresenter(previous);
        QCOMPARE(shown, QStringLiteral("数据库操作出现错误，无法完成此操作！"));
        // One error entry, which takes the action and table of the noted delete-all entry.
        QCOMPARE(entries(db(), 1), 1);
        QCOMPARE(column(db(), QStringLiteral("LOGACTION")), QStringLiteral("删除记录"));
        QCOMPARE(column(db(), QStringLiteral("LOGTABLE")), QStringLiteral("All"));
        const QString info = column(db(), QStringLiteral("LOGERRORINFO"));
        QVERIFY2(info.contains(QStringLiteral("错误描述:boom")), qPrintable(info));
        QVERIFY2(info.endsWith(QStringLiteral("\r\n(日志信息时间：") + noted + QStringLiteral(")")), qPrintable(info));

        LogError(QStringLiteral("second")); // right after an error entry
        // Still 1: a second error with no newly noted operation writes nothing.
        QCOMPARE(entries(db(), 1), 1);
        // The writer is cleared so that the later tests write no error entries.
        SetErrorLogWriter({});
    }

    void standAloneKeepsNoLog()
    {
        // Replaces the network kind that init set.
        SystemInfo().VersionType = TVersionType::vtSingle;
        TLogEntry exit = MemberExitEntry(db(), 0, kKey);
        // Operate is empty for a stand-alone installation; it is filled in by hand so that only
        // the installation kind can keep the commit from writing.
        QCOMPARE(exit.LogOperate, QString());
        exit.LogOperate = QStringLiteral("党员管理");
        TLoggedAction action(db());
        action.note(exit);
        action.commit();
        QCOMPARE(entries(db(), 0), 0);
    }

    void fixedNotes()
    {
        // Exit kind 1 gives the death action and the fixed table C02/C03.
        const TLogEntry death = MemberExitEntry(db(), 1, kKey);
        QCOMPARE(death.LogAction, QStringLiteral("死亡操作"));
        QCOMPARE(death.LogTable, QStringLiteral("C02/C03"));
        // The count 3 appears only in the target text.
        TLogEntry batchAdd = BatchAddEntry(QStringLiteral("PartyMember"), QStringLiteral("A01"), 3);
        AddBatchValue(batchAdd, db(), QStringLiteral("A0104"), QStringLiteral("1"));
        AddBatchValue(batchAdd, db(), QStringLiteral("C0101"), QStringLiteral("20200101")); // not of the noted set
        QCOMPARE(batchAdd.LogTarget, QStringLiteral("增加了3条记录"));
        // Only A0104 is listed; the value of C0101 is dropped.
        QCOMPARE(batchAdd.LogNewValue, QStringLiteral("[性别:男]"));
        const TLogEntry batchModify =
            BatchModifyEntry(QStringLiteral("ApplyPartyMember"), QStringLiteral("C01"), QStringLiteral("5"));
        QCOMPARE(batchModify.LogOperate, QStringLiteral("申请人管理"));
        QCOMPARE(batchModify.LogTarget, QStringLiteral("被修改5记录"));

        // D1691 is "10" as old text and 10 as the new number, so it counts as unchanged and only
        // D1601A is listed.
        TMapRecordValues old(QVariantMap{{"D1601A", "旧单位"}, {"D1691", "10"}});
        const TLogEntry unit = UnitChangeEntry(
            db(), old, {{QStringLiteral("D1601A"), QStringLiteral("新单位")}, {QStringLiteral("D1691"), 10}}, 2,
            QStringLiteral("001"));
        QCOMPARE(unit.LogOldValue, QStringLiteral("[单位名称:旧单位]"));
        QCOMPARE(unit.LogNewValue, QStringLiteral("[单位名称:新单位]"));
        QCOMPARE(unit.LogTarget, QStringLiteral("中共某市委员会(001)"));
    }

    void viewerListsExportsAndClears()
    {
        // 'clerk' has a name in SYS_OPERATE; 'gone', used below, has no row there.
        ExecSql(db(),
                QStringLiteral("INSERT INTO SYS_OPERATE (USERID, USERNAME, USERLOG) VALUES (7, '王五', 'clerk')"));
        // One fixed day, so that a run across midnight reads the same dates.
        const QDate day(2026, 12, 13);
        const QString today = day.toString(QStringLiteral("yyyy-MM-dd"));
        const QString yesterday = day.addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
        const QString insert = QStringLiteral("INSERT INTO LOGINFO (LOGTIME, LOGUSER, LOGACTION) VALUES (?, ?, ?)");
        ExecSql(db(), insert,
                {today + QStringLiteral(" 08:00:00:000"), QStringLiteral("clerk"), QStringLiteral("修改记录")});
        ExecSql(db(), insert,
                {today + QStringLiteral(" 23:59:59:999"), QStringLiteral("gone"), QStringLiteral("添加记录")});
        ExecSql(db(), insert,
                {yesterday + QStringLiteral(" 12:00:00:000"), QStringLiteral("clerk"), QStringLiteral("删除记录")});

        // kAllLogUsers selects every user; only the two entries of the given day match.
        const TLogTable all = QueryLog(db(), day, day, QString::fromLatin1(kAllLogUsers));
        QCOMPARE(all.Rows.size(), 2); // by calendar day, also of users no longer known
        const int name = int(all.Columns.indexOf(QStringLiteral("USERNAME")));
        // Rows are in ascending time: clerk's 08:00 entry with its name, then gone's 23:59:59:999
        // entry with an empty name.
        QCOMPARE(all.Rows.at(0).at(name), QStringLiteral("王五"));
        QCOMPARE(all.Rows.at(1).at(name), QString());
        // Two days for clerk alone: yesterday's entry and today's 08:00 entry, but not gone's.
        QCOMPARE(QueryLog(db(), day.addDays(-1), day, QStringLiteral("clerk")).Rows.size(), 2);

        TUser clerk;
        clerk.UserLog = QStringLiteral("clerk");
        TfmLogView view(db(), clerk);
        view.dtpBegin->setDate(day);
        view.dtpEnd->setDate(day);
        view.btnQuery->click();
        QCOMPARE(view.grdLog->rowCount(), 2);
        // "全部", then every user
        QCOMPARE(view.cbbUser->count(),
                 1 + QueryValue(db(), QStringLiteral("SELECT count(*) FROM SYS_OPERATE")).toInt());
        QCOMPARE(view.cbbUser->itemData(0).toString(), QStringLiteral("-a-"));
        // The button is disabled for a user who is not a system user, and ClearLog itself refuses,
        // leaving all 3 rows.
        QVERIFY(!view.btnClear->isEnabled());
        QVERIFY_THROWS_EXCEPTION(EVarnelError, ClearLog(db(), clerk));
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT count(*) FROM LOGINFO")).toInt(), 3);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.xlsx"));
        view.ExportToFile(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The export is checked only by its zip signature.
        QVERIFY(file.read(2) == "PK"); // a workbook (zip container)

        TUser admin;
        admin.UserLog = QStringLiteral("admin");
        admin.IsSystemUser = true;
        TfmLogView adminView(db(), admin);
        // Enabled because admin has IsSystemUser set.
        QVERIFY(adminView.btnClear->isEnabled());
        adminView.Clear(); // the question is answered Yes
        // Clear removes the 3 rows and writes one entry of its own, naming admin and recording 3
        // as the old value; the grid then shows that single row.
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT count(*) FROM LOGINFO")).toInt(), 1);
        QCOMPARE(column(db(), QStringLiteral("LOGACTION")), QStringLiteral("清空日志"));
        QCOMPARE(column(db(), QStringLiteral("LOGUSER")), QStringLiteral("admin"));
        QCOMPARE(column(db(), QStringLiteral("LOGOLDVALUE")), QStringLiteral("[清除条数:3]"));
        QCOMPARE(adminView.grdLog->rowCount(), 1);
    }
};

QTEST_MAIN(TestOperationLog)
#include "tst_operation_log.moc"

// Changing many records at once from the member manager, as a user works:
// batch add of a work post or an appraisal to every listed member, all or
// nothing, each row through the same rules and cross-set updates as a
// single save.

#include "client/member/MemberFunctions.h"
#include "client/member/ui/BatchWindows.h"
#include "client/member/ui/FmBatAdd.h"
#include "client/member/ui/FmPMManage.h"
#include "client/org/OrgFunctions.h"
#include "client/org/ui/FmOrgManage.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/records/BatchModify.h"
#include "client/records/RecordSet.h"
#include "client/records/ui/FmBatModify.h"
#include "client/records/ui/FmInforAggregateSheet.h"
#include "client/shell/SystemInfo.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/LookupSource.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "common/database/SqlExec.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// The three persons that init places in organization 001, the organization the manager lists.
// Tests compare window row counts with its size and loop over it for per-person checks; q1 sits in
// organization 002 and must stay untouched.
const QStringList kPersons{"p1", "p2", "p3"};

// Loads the "PartyMember" list builder for user "admin" and sets A01 as its main table. The caller
// owns the result: init hands it to the manager, and the rights test passes it straight to the Run
// functions.
std::unique_ptr<TSQLBuilder> listBuilder(const QSqlDatabase& db)
{
    auto builder = TSQLDBManager(db).LoadListBuilder(QStringLiteral("admin"), QStringLiteral("PartyMember"));
    builder->SetMainTable(QStringLiteral("A01"));
    return builder;
}

// Answers the next modal window of type W; a check that fails inside still
// closes it, so the test goes on.
template <class W> void answer(std::function<void(W*)> work)
{
    // The handler must be registered before the action is triggered, because the modal window
    // blocks the trigger call until it closes.
    OnModal<W>([work](W* w) {
        // After work returns, the window is rejected only if it is still visible. A window that
        // closed itself after a successful save is therefore not closed a second time. The cast
        // assumes W derives from QDialog.
        work(w);
        if (w->isVisible())
            static_cast<QDialog*>(w)->done(QDialog::Rejected);
    });
}

// "C0601=20230101;C0603=30" entered into the window's fields.
void enter(TFmBatAdd* w, const QString& values)
{
    // Parts are split on ';', and empty parts are skipped, so a trailing ';' does no harm. The
    // item is the text before the first '=' and the value is everything after it. For example,
    // "C0603=30" gives item C0603 and value 30. A part with no '=' gives an empty value.
    for (const QString& part : values.split(u';', Qt::SkipEmptyParts)) {
        const QString item = part.section(u'=', 0, 0), value = part.section(u'=', 1);
        // A failed check here returns from enter only, so the remaining parts are not entered. The
        // test is still marked as failed.
        QWidget* field = w->ItemField(item);
        QVERIFY2(field, qPrintable(item));
        // Lookup combos take the code through CommitCode, which must report success. Any other
        // field has to be a QLineEdit; it is cleared and then typed key by key, as a user would
        // type it.
        if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(field)) {
            QVERIFY2(box->CommitCode(value), qPrintable(part));
        } else {
            auto* edit = qobject_cast<QLineEdit*>(field);
            QVERIFY(edit);
            edit->clear();
            QTest::keyClicks(edit, value);
        }
    }
}

// Clicks the grid's row with the modifier, as a user picks rows.
void clickRow(TFmBatModify* w, int row, Qt::KeyboardModifiers modifiers)
{
    // The target is column 0 of the row. The rect is invalid if the row does not exist or is not
    // laid out, and that fails the check. The click lands on the cell's centre with the modifier
    // held.
    QTableView* grid = w->Grid();
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    QVERIFY(cell.isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, cell.center());
}

// Clicks a column title of the grid.
void clickTitle(TFmBatModify* w, int column)
{
    // x is the middle of the section in viewport coordinates; sectionViewportPosition already
    // allows for horizontal scrolling. y is half the header's height.
    QHeaderView* header = w->Grid()->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace

// Each test runs on a fresh fixture database and a fresh member manager from init, and both are
// torn down again in cleanup.
class TestBatchWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;
    // The member manager was prepared with a builder from the fixture's database, so cleanup
    // resets it before the fixture.
    std::unique_ptr<TfmPMManage> m_manager;
    QSqlDatabase db() const { return m_fx->db(); }
    // The fixture's shared list of message texts shown during the test. Tests clear it and then
    // compare the exact sequence, so a stray or missing message fails the comparison.
    QStringList& messages() { return TOrgWindowFixture::Messages(); }
    // Returns the first column of the first row as an int; the tests use it with count(*) queries.
    int count(const QString& sql, const QVariantList& binds = {}) { return QueryValue(db(), sql, binds).toInt(); }
    // Uses the same action a menu click would fire. A missing action for the id fails the test and
    // names the id.
    void trigger(int id)
    {
        QAction* action = m_manager->FunctionAction(id);
        QVERIFY2(action, qPrintable(QString::number(id)));
        action->trigger();
    }
    // Opens batch add from the manager, chooses the set, enters the values
    // and saves; the window closes whatever happened.
    void batchAdd(int setIndex, const QString& values)
    {
        // If no window opens, the handler never runs, and the check after trigger fails on shown.
        bool shown = false;
        answer<TFmBatAdd>([&](TFmBatAdd* w) {
            shown = true;
            // The window works on the manager's list, so it counts organization 001's three
            // persons and not q1.
            QCOMPARE(w->PersonCount(), kPersons.size());
            // In these tests, index 0 is the work-post set (A98 items) and index 1 is the
            // appraisal set (C06 items).
            w->cbxSet->setCurrentIndex(setIndex);
            enter(w, values);
            QTest::mouseClick(w->btnSave, Qt::LeftButton);
        });
        trigger(MemberFunction::BatchAdd);
        QVERIFY(shown);
    }

    // Members' C02: p1 and p2 full members, p3 flowing in; all with a
    // full-membership date.
    void seedMembership()
    {
        // Makes p3 the member flowing in. The C02 rows then give all three listed persons, plus q1
        // outside the list, the same full-membership date, so later checks can tell changed rows
        // from untouched ones.
        ExecSql(db(), QStringLiteral("UPDATE A01 SET A0159 = '7' WHERE A0000 = 'p3'"));
        for (const QString& key : kPersons)
            ExecSql(db(), QStringLiteral("INSERT INTO C02 (A0000, C0217) VALUES (?, '20100101')"), {key});
        ExecSql(db(), QStringLiteral("INSERT INTO C02 (A0000, C0217) VALUES ('q1', '20100101')"));
    }
    // Reads one person's A0159 value, which the tests compare as the person's category.
    QString category(const QString& key)
    {
        return QueryValue(db(), QStringLiteral("SELECT A0159 FROM A01 WHERE A0000 = ?"), {key}).toString();
    }
    // Reads C0217 from the person's C02 row; the tests that use it create one such row per person.
    QString fullDate(const QString& key)
    {
        return QueryValue(db(), QStringLiteral("SELECT C0217 FROM C02 WHERE A0000 = ?"), {key}).toString();
    }

private slots:
    // Builds organization 001 with p1, p2 and p3, and organization 002 with q1, both with type
    // "631". Selecting 001 must list exactly three persons. Messages produced while setting up are
    // cleared so that each test sees only its own.
    void init()
    {
        m_fx = std::make_unique<TOrgWindowFixture>();
        AddOrganization(db(), "001", "", "一支部", "631");
        for (const QString& key : kPersons)
            AddPerson(db(), key, "001");
        AddOrganization(db(), "002", "", "二支部", "631");
        AddPerson(db(), "q1", "002");
        m_manager = std::make_unique<TfmPMManage>();
        QVERIFY(m_manager->PrepareList(listBuilder(db()), QStringLiteral("PartyMember")));
        m_manager->SelectOrganization(QStringLiteral("001"));
        QCOMPARE(m_manager->ListCount(), kPersons.size());
        messages().clear();
    }
    // SystemInfo outlives a single test. One test switches it to the network client so that the
    // log is kept, so the version type is put back to single here.
    void cleanup()
    {
        m_manager.reset();
        m_fx.reset();
        SystemInfo().VersionType = TVersionType::vtSingle;
    }

    void punishingAppraisalRecordsPunishmentForEveryPerson()
    {
        SystemInfo().VersionType = TVersionType::vtNetWorkClient; // the log is kept
        // Counting before the action lets the later difference isolate this batch from rows the
        // fixture may already hold.
        const int logBefore = count(QStringLiteral("SELECT count(*) FROM LOGINFO"));
        // Adds an appraisal for every listed person. The expected A14 rows take A1407 from C0602
        // (20230201) and A1417 from C0607 (21).
        batchAdd(1, QStringLiteral("C0601=20230101;C0602=20230201;C0603=30;C0604=11;C0607=21"));
        QCOMPARE(messages(), QStringList{QStringLiteral("增加成功")});
        for (const QString& key : kPersons) {
            QCOMPARE(count(QStringLiteral("SELECT count(*) FROM C06 WHERE A0000 = ? AND C0601 = '20230101' "
                                          "AND C0604 = '11'"),
                           {key}),
                     1);
            // The cross-set update of a single save: the punishment row.
            QCOMPARE(count(QStringLiteral("SELECT count(*) FROM A14 WHERE A0000 = ? AND A1404 = '4311' "
                                          "AND A1407 = '20230201' AND A1417 = '21'"),
                           {key}),
                     1);
        }
        // Only the listed persons, and one log entry for the whole action.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM C06 WHERE A0000 = 'q1' AND C0601 <> ''")), 0);
        // One log row is expected, even though three persons were each given two rows.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM LOGINFO")) - logBefore, 1);
        // Only one log row carries the batch-add action text, so no per-person entries were logged
        // under it.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM LOGINFO WHERE LOGACTION = '批量增加'")), 1);
    }

    // One person's refusal stops the batch: the person is named and nothing
    // of it stays, not even what was written for the persons before.
    void refusalNamesPersonAndWritesNothing_data()
    {
        // Each row names the set index, the entered values and the single message the refusal must
        // produce.
        QTest::addColumn<int>("set");
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("message");
        // p2 is seeded with an appraisal that has no result, so adding another for p2 breaks the
        // rule. p1 comes before p2 in the list, so p1's row has to be undone as well.
        QTest::newRow("rule: second appraisal without result")
            << 1 << "C0601=20230101"
            << "人员p2：一个人不能存在两条以上没有“评议结果”的“民主评议”记录！";
        // p2 already holds a post starting 20200101, so the same start date counts as a duplicate
        // for p2.
        QTest::newRow("post starting on the same date") << 0 << "A9801=20200101;A9811=011"
                                                        << "人员p2：已存在此信息,请勿重复添加";
    }
    void refusalNamesPersonAndWritesNothing()
    {
        QFETCH(int, set);
        QFETCH(QString, values);
        QFETCH(QString, message);
        // p1 holds an open post, p2 an appraisal without result and a post
        // starting on 20200101.
        ExecSql(db(), QStringLiteral("INSERT INTO A98 (A0000, A9801, A9811) VALUES ('p1', '20150101', '011')"));
        ExecSql(db(), QStringLiteral("INSERT INTO A98 (A0000, A9801, A9811) VALUES ('p2', '20200101', '011')"));
        ExecSql(db(), QStringLiteral("INSERT INTO C06 (A0000, C0601) VALUES ('p2', '20220101')"));
        // Counts are taken after seeding, so equality afterwards means the batch left no row
        // behind.
        const int posts = count(QStringLiteral("SELECT count(*) FROM A98"));
        const int appraisals = count(QStringLiteral("SELECT count(*) FROM C06"));
        batchAdd(set, values);
        QCOMPARE(messages(), QStringList{message});
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM A98")), posts);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM C06")), appraisals);
        // The earlier post of p1 still has an empty A9804. On a successful save it would carry the
        // new start date, as the next test shows.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM A98 WHERE A0000 = 'p1' AND COALESCE(A9804, '') = ''")), 1);
    }

    void postWithoutStopEndsOpenPostsAndDropsBlankRows()
    {
        // p1's post started before the new start date of 20200101, while p3's started after it
        // (20210101). The two show which open posts the batch ends.
        ExecSql(db(), QStringLiteral("INSERT INTO A98 (A0000, A9801, A9811) VALUES ('p1', '20150101', '011')"));
        ExecSql(db(), QStringLiteral("INSERT INTO A98 (A0000, A9801, A9811) VALUES ('p3', '20210101', '011')"));
        // A row holding only the person key; the batch removes it, as the last check shows.
        ExecSql(db(), QStringLiteral("INSERT INTO A98 (A0000) VALUES ('p2')")); // a blank row
        batchAdd(0, QStringLiteral("A9801=20200101;A9811=021"));
        QCOMPARE(messages(), QStringList{QStringLiteral("增加成功")});
        // p1's old post is ended on the new post's start date, 20200101.
        QCOMPARE(QueryColumn(db(), QStringLiteral("SELECT A9804 FROM A98 WHERE A0000 = 'p1' AND A9801 = '20150101'")),
                 QStringList{QStringLiteral("20200101")});
        // A post that began later stays open; the blank row is gone.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM A98 WHERE A0000 = 'p3' AND COALESCE(A9804, '') = ''")), 2);
        // Only the new post remains for p2, so the blank row was deleted rather than filled in.
        QCOMPARE(QueryColumn(db(), QStringLiteral("SELECT A9801 FROM A98 WHERE A0000 = 'p2'")),
                 QStringList{QStringLiteral("20200101")});
    }

    void badEntriesAreRefusedBeforeAnythingIsWritten_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("message");
        // The item whose field must hold focus after the refusal, so the user lands on the entry
        // to correct.
        QTest::addColumn<QString>("focus");
        QTest::newRow("no start") << 0 << "A9811=011"
                                  << "必须填写开始日期"
                                  << "A9801";
        QTest::newRow("start of wrong shape") << 0 << "A9801=2020011;A9811=011"
                                              << "必须填写正确的开始日期"
                                              << "A9801";
        QTest::newRow("no post") << 0 << "A9801=20200101"
                                 << "必须填写工作岗位"
                                 << "A9811";
        // The stop date 20191231 falls one day before the start date 20200101.
        QTest::newRow("stop before start") << 0 << "A9801=20200101;A9804=20191231;A9811=011"
                                           << "必须填写正确的结束日期"
                                           << "A9804";
        QTest::newRow("no appraisal start") << 1 << "C0602=20230201"
                                            << "必须填写开展评议日期"
                                            << "C0601";
        // The value 20231399 has the right length but no real month, so shape alone does not pass
        // it.
        QTest::newRow("appraisal end not a date") << 1 << "C0601=20230101;C0602=20231399"
                                                  << "必须填写正确的结束评议日期"
                                                  << "C0602";
        QTest::newRow("appraisal end before start") << 1 << "C0601=20230101;C0602=20221231"
                                                    << "结束评议日期不能早于开始评议日期"
                                                    << "C0602";
    }
    // The handler stays open after the refused save, so the checks run on the same window; answer
    // then rejects it.
    void badEntriesAreRefusedBeforeAnythingIsWritten()
    {
        QFETCH(int, set);
        QFETCH(QString, values);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        bool shown = false;
        answer<TFmBatAdd>([&](TFmBatAdd* w) {
            shown = true;
            w->cbxSet->setCurrentIndex(set);
            enter(w, values);
            QTest::mouseClick(w->btnSave, Qt::LeftButton);
            QCOMPARE(messages(), QStringList{message});
            // A refused entry must not close the window.
            QVERIFY(w->isVisible()); // the entries stay for another try
            QCOMPARE(w->focusWidget(), w->ItemField(focus));
        });
        trigger(MemberFunction::BatchAdd);
        QVERIFY(shown);
        // init adds no posts or appraisals, so the sum must stay zero after the window closes.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM A98")) + count(QStringLiteral("SELECT count(*) FROM C06")),
                 0);
    }

    void batchModifySelectedRowsFollowsUpCategory()
    {
        seedMembership();
        bool shown = false;
        answer<TFmBatModify>([&](TFmBatModify* w) {
            shown = true;
            // The person's organization is never offered; the unit is, for
            // the manager's organization.
            w->ChooseSet(QStringLiteral("A01"));
            // A0159 is the category, which follows full-membership changes rather than being set
            // here.
            QVERIFY(!w->OfferedItems().contains(QStringLiteral("A0160")));
            QVERIFY(!w->OfferedItems().contains(QStringLiteral("A0159")));
            QVERIFY(w->OfferedItems().contains(QStringLiteral("A0162")));
            w->ChooseSet(QStringLiteral("C02"));
            w->ChooseItem(QStringLiteral("C0217"));
            // C02 also holds q1's row, but the grid shows only the three persons of the listed
            // organization.
            QCOMPARE(w->Rows().RowCount(), kPersons.size()); // only the listed organization's persons
            // All rows start out chosen. Control-clicking rows 0 and 2 makes the change apply to
            // those two rows only, and that clears the check box.
            QVERIFY(w->chkAll->isChecked());
            clickRow(w, 0, Qt::ControlModifier);
            clickRow(w, 2, Qt::ControlModifier);
            QVERIFY(!w->chkAll->isChecked());
            // No value was typed, so the empty value is what gets applied to the chosen rows.
            QTest::mouseClick(w->btnApply, Qt::LeftButton);
            QVERIFY(messages().isEmpty());
            QCOMPARE(fullDate("p1"), QStringLiteral("20100101")); // pending until saved
            QTest::mouseClick(w->btnSave, Qt::LeftButton);
            // The save first asks for confirmation and then reports success; both texts land in
            // the message list in that order.
            QCOMPARE(messages(), (QStringList{QStringLiteral("是否保存所做的修改？"), QStringLiteral("保存成功！")}));
        });
        trigger(MemberFunction::BatchModify);
        QVERIFY(shown);
        // p1 and p3 (rows 0 and 2) lost the date; p2 and q1 keep 20100101.
        QCOMPARE(fullDate("p1"), QString(""));
        QCOMPARE(fullDate("p2"), QStringLiteral("20100101"));
        QCOMPARE(fullDate("p3"), QString(""));
        QCOMPARE(fullDate("q1"), QStringLiteral("20100101"));
        // Probationary without the date; a member flowing in keeps his category.
        QCOMPARE(category("p1"), QStringLiteral("4"));
        QCOMPARE(category("p2"), QStringLiteral("5"));
        QCOMPARE(category("p3"), QStringLiteral("7"));
    }

    // After a batch change the sheet below the list shows the record's new
    // values, and an edit made there afterwards is saved.
    void sheetShowsTheBatchChangeAndSavesAfterIt()
    {
        // The sheet below the list shows the manager's current person; the key must be one of the
        // listed persons.
        TfmInforAggregateSheet* sheet = m_manager->Sheet();
        sheet->SetCurrentTable(QStringLiteral("A01"));
        const QString key = sheet->CurrentKey();
        QVERIFY(kPersons.contains(key));
        const int page = sheet->PageIndexOf(QStringLiteral("A01"));
        auto* dues = qobject_cast<QLineEdit*>(sheet->FindItemControl(QStringLiteral("A0193"), page));
        auto* identity = qobject_cast<QLineEdit*>(sheet->FindItemControl(QStringLiteral("A0184"), page));
        QVERIFY(dues && identity);
        // A0193 starts empty for every person.
        QCOMPARE(dues->text(), QString());
        bool shown = false;
        answer<TFmBatModify>([&](TFmBatModify* w) {
            shown = true;
            w->ChooseSet(QStringLiteral("A01"));
            w->ChooseItem(QStringLiteral("A0193"));
            // Nothing is picked, so the value 50 is applied to all listed rows.
            QTest::keyClicks(qobject_cast<QLineEdit*>(w->ValueEditor()), QStringLiteral("50"));
            QTest::mouseClick(w->btnApply, Qt::LeftButton);
            QTest::mouseClick(w->btnSave, Qt::LeftButton);
        });
        trigger(MemberFunction::BatchModify);
        QVERIFY(shown);
        QCOMPARE(messages(), (QStringList{QStringLiteral("是否保存所做的修改？"), QStringLiteral("保存成功！")}));
        // A0193 now holds 50 in all three A01 rows.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM A01 WHERE A0193 = 50")), kPersons.size());
        // The sheet stays on the same person and shows the new value with two decimals, as
        // "50.00".
        QCOMPARE(sheet->CurrentKey(), key);
        QCOMPARE(dues->text(), QStringLiteral("50.00"));

        // Messages are cleared so the empty list afterwards shows that the sheet's save raised no
        // conflict after the batch change.
        messages().clear();
        identity->setFocus();
        identity->selectAll();
        QTest::keyClick(identity, Qt::Key_Delete);
        QTest::keyClicks(identity, QStringLiteral("110101198005150011"));
        QTest::mouseClick(sheet->btnPost, Qt::LeftButton);
        QCOMPARE(messages(), QStringList{});
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT A0184 FROM A01 WHERE A0000 = ?"), {key}).toString(),
                 QStringLiteral("110101198005150011"));
        // The sheet's own save must not write the old A0193 back over the batch value.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM A01 WHERE A0193 = 50")), kPersons.size());
    }

    // A save refused because the row changed meanwhile offers to read it
    // again: Yes shows the stored values, No keeps the edit.
    void conflictOffersARefresh_data()
    {
        QTest::addColumn<bool>("refresh");
        QTest::newRow("refresh") << true;
        QTest::newRow("keep the edit") << false;
    }
    void conflictOffersARefresh()
    {
        QFETCH(bool, refresh);
        // Same setup as the previous test, but this time the row is changed behind the sheet while
        // an edit is pending.
        TfmInforAggregateSheet* sheet = m_manager->Sheet();
        sheet->SetCurrentTable(QStringLiteral("A01"));
        const QString key = sheet->CurrentKey();
        const int page = sheet->PageIndexOf(QStringLiteral("A01"));
        auto* dues = qobject_cast<QLineEdit*>(sheet->FindItemControl(QStringLiteral("A0193"), page));
        auto* identity = qobject_cast<QLineEdit*>(sheet->FindItemControl(QStringLiteral("A0184"), page));
        QVERIFY(dues && identity);
        // The identity value as the sheet loaded it; the database must still hold it after the
        // refused save.
        const QString stored = identity->text();
        identity->setFocus();
        identity->selectAll();
        QTest::keyClick(identity, Qt::Key_Delete);
        QTest::keyClicks(identity, QStringLiteral("110101198005150011"));
        // A direct write, as another user would make, to the row the sheet is editing.
        ExecSql(db(), QStringLiteral("UPDATE A01 SET A0193 = 7 WHERE A0000 = ?"), {key});
        // The answer given to the refresh question: true for Yes, false for No.
        TOrgWindowFixture::Answers() = {refresh};
        QTest::mouseClick(sheet->btnPost, Qt::LeftButton);
        // Exactly one message, which begins with the conflict text and offers the refresh.
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().startsWith(QStringLiteral("其它用户已改变了这条记录的值，请先刷新，再修改！")),
                 qPrintable(messages().first()));
        QVERIFY(messages().first().contains(QStringLiteral("刷新")));
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT A0184 FROM A01 WHERE A0000 = ?"), {key}).toString(), stored);
        // After Yes the record has left editing and shows the stored values; after No it is still
        // editing with the typed text.
        QCOMPARE(sheet->CurrentRecord()->IsEditing(), !refresh);
        QCOMPARE(identity->text(), refresh ? stored : QStringLiteral("110101198005150011"));
        if (refresh) {
            // A0193 shows the value written behind the sheet, with two decimals.
            QCOMPARE(dues->text(), QStringLiteral("7.00"));
            // The edit made again on the values read now is saved.
            messages().clear();
            identity->setFocus();
            identity->selectAll();
            QTest::keyClick(identity, Qt::Key_Delete);
            QTest::keyClicks(identity, QStringLiteral("110101198005150011"));
            QTest::mouseClick(sheet->btnPost, Qt::LeftButton);
            QCOMPARE(messages(), QStringList{});
            QCOMPARE(QueryValue(db(), QStringLiteral("SELECT A0184 FROM A01 WHERE A0000 = ?"), {key}).toString(),
                     QStringLiteral("110101198005150011"));
        } else {
            // Ends the kept edit before the test finishes.
            sheet->CurrentRecord()->Cancel();
        }
    }

    // The code list offers what the item admits: the relation's change types
    // coming in and going out have lists of their own; others leaf codes only.
    void codeListsOfferTheItemsCodes()
    {
        bool shown = false;
        answer<TFmBatModify>([&](TFmBatModify* w) {
            shown = true;
            auto* box = w->findChild<TCustomDBLookUpCombox*>(QStringLiteral("cbxCode"));
            QVERIFY(box);
            // Collects the trimmed keys of the combo's current source. A missing source gives an
            // empty list, which the following non-empty check rejects.
            const auto offered = [box] {
                QStringList codes;
                for (int r = 0; box->Source() && r < box->Source()->RowCount(); ++r)
                    codes << box->Source()->Key(r).trimmed();
                return codes;
            };
            w->ChooseSet(QStringLiteral("C03"));
            w->ChooseItem(QStringLiteral("C0307"));
            const QStringList in = offered();
            QVERIFY(!in.isEmpty());
            // Codes are compared as strings. A code passes if it is 001 or 002, or if its first
            // two characters lie between "11" and "17"; for example, "1201" passes on "12" and
            // "18" fails.
            for (const QString& code : in)
                QVERIFY2(code == QLatin1String("001") || code == QLatin1String("002")
                             || (code.size() >= 2 && code.left(2) >= QLatin1String("11")
                                 && code.left(2) <= QLatin1String("17")),
                         qPrintable(code));
            w->ChooseItem(QStringLiteral("C0321"));
            const QStringList out = offered();
            QVERIFY(!out.isEmpty());
            // In string order "21" is greater than "2" and "2" is not. So this admits codes from
            // "2" followed by more characters upward, plus 003, 004 and 005.
            for (const QString& code : out)
                QVERIFY2(code > QLatin1String("2") || code == QLatin1String("003") || code == QLatin1String("004")
                             || code == QLatin1String("005"),
                         qPrintable(code));
            w->ChooseSet(QStringLiteral("C02"));
            w->ChooseItem(QStringLiteral("C0231"));
            const QStringList reasons = offered();
            QVERIFY(!reasons.isEmpty());
            // The offered codes go in as one array literal such as {a,b}. No offered C0231 code
            // may be one that KZ72 marks with CODE_LEAF '0'.
            QCOMPARE(count(QStringLiteral("SELECT count(*) FROM KZ72 WHERE CODE_LEAF = '0' AND CODE = ANY(?)"),
                           {QVariant(QStringLiteral("{%1}").arg(reasons.join(u',')))}),
                     0);
        });
        trigger(MemberFunction::BatchModify);
        QVERIFY(shown);
    }

    // Bad input in the window: a clear message and nothing written.
    void batchModifyRefusesBadInput_data()
    {
        // Each row gives the set and item to choose, the text to type and the single message
        // expected after Apply.
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // Seven digits where a date needs eight.
        QTest::newRow("date of wrong shape") << "C02"
                                             << "C0217"
                                             << "2020011"
                                             << "“转正日期 ”格式不正确!";
        // Right shape, but February has no 30th day.
        QTest::newRow("impossible date") << "C02"
                                         << "C0217"
                                         << "20200230"
                                         << "“转正日期 ”格式不正确!";
        QTest::newRow("not a number") << "A01"
                                      << "A0193"
                                      << "1.2.3"
                                      << "“月交纳党费金额(元)”必须填写数字！";
    }
    void batchModifyRefusesBadInput()
    {
        QFETCH(QString, set);
        QFETCH(QString, item);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // seedMembership gives each listed person a C02 row, so the C02 rows have something to act
        // on.
        seedMembership();
        bool shown = false;
        answer<TFmBatModify>([&](TFmBatModify* w) {
            shown = true;
            w->ChooseSet(set);
            w->ChooseItem(item);
            auto* edit = qobject_cast<QLineEdit*>(w->ValueEditor());
            QVERIFY(edit);
            QTest::keyClicks(edit, value);
            QTest::mouseClick(w->btnApply, Qt::LeftButton);
            QCOMPARE(messages(), QStringList{message});
            // A refused value leaves nothing pending in the grid, so a save would write nothing.
            QVERIFY(!w->Rows().HasPending());
        });
        trigger(MemberFunction::BatchModify);
        QVERIFY(shown);
        // Four C02 rows were seeded with 20100101: three listed persons plus q1.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM C02 WHERE C0217 = '20100101'")), 4);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM A01 WHERE A0193 IS NOT NULL")), 0);
    }

    // The value is applied to all three rows. The save then finds p2's row changed, and none of
    // the rows may be written, not even p1's, which comes before p2.
    void batchModifyRefusesRowChangedMeanwhile()
    {
        seedMembership();
        bool shown = false;
        answer<TFmBatModify>([&](TFmBatModify* w) {
            shown = true;
            w->ChooseSet(QStringLiteral("C02"));
            w->ChooseItem(QStringLiteral("C0217"));
            QTest::keyClicks(qobject_cast<QLineEdit*>(w->ValueEditor()), QStringLiteral("20120101"));
            QTest::mouseClick(w->btnApply, Qt::LeftButton);
            // Another user changes p2's row before the save.
            ExecSql(db(), QStringLiteral("UPDATE C02 SET C0218 = '1' WHERE A0000 = 'p2'"));
            QTest::mouseClick(w->btnSave, Qt::LeftButton);
            // The first message is the confirmation question; the second names the changed person
            // and says that nothing was saved.
            QCOMPARE(messages().size(), 2);
            QCOMPARE(messages().at(1),
                     QStringLiteral("“人员p2”的信息已被其他用户修改或删除，没有保存任何修改，请重新打开批量修改！"));
            QVERIFY(w->Rows().HasPending()); // the changes stay in the grid
        });
        trigger(MemberFunction::BatchModify);
        QVERIFY(shown);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM C02 WHERE C0217 = '20100101'")), 4);
    }

    // The value checks behind the window, for values it cannot type.
    void batchValueRefusal_data()
    {
        // Each row calls the check directly with the manager organization "001"; an empty expected
        // message means the value is accepted.
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("code outside the table") << "A01"
                                                << "A0141"
                                                << "ZZ"
                                                << "“其他党团”的代码“ZZ”不在代码表中！";
        QTest::newRow("grouping code") << "C02"
                                       << "C0231"
                                       << "2"
                                       << "“离开Corvane类型”的代码“2”不在代码表中！";
        QTest::newRow("organization code emptied") << "C02"
                                                   << "C0257"
                                                   << ""
                                                   << "不允许修改为空值！";
        // Emptying C0257 is refused, yet emptying A0141 in a later row is accepted, so refusing an
        // empty value depends on the item.
        QTest::newRow("organization code") << "C02"
                                           << "C0257"
                                           << "001"
                                           << "";
        QTest::newRow("unknown organization") << "C02"
                                              << "C0257"
                                              << "009"
                                              << "“入党时所在党组织”的代码“009”不在代码表中！";
        QTest::newRow("other code emptied") << "A01"
                                            << "A0141"
                                            << ""
                                            << "";
        // The unit belongs to organization 001 through the D16 rows inserted by the test; "二厂"
        // belongs to 002 and is refused.
        QTest::newRow("unit of the organization") << "A01"
                                                  << "A0162"
                                                  << "一厂"
                                                  << "";
        QTest::newRow("unit elsewhere") << "A01"
                                        << "A0162"
                                        << "二厂"
                                        << "“组织关系所在单位”必须是本组织的单位！";
        QTest::newRow("number") << "A01"
                                << "A0193"
                                << "12.5"
                                << "";
    }
    void batchValueRefusal()
    {
        QFETCH(QString, set);
        QFETCH(QString, item);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // Unit names for the two organizations, so A0162 can be checked against the organization
        // passed in.
        ExecSql(db(), QStringLiteral("INSERT INTO D16 (D0107, D1601A) VALUES ('001', '一厂'), ('002', '二厂')"));
        // The field description comes from the loaded structure; the check takes it together with
        // the raw text.
        const TDBField* field = CurrentStructure->FindField(set, item);
        QVERIFY(field);
        QCOMPARE(BatchValueRefusal(db(), *field, value, QStringLiteral("001")), message);
    }

    // Only probationary and full members follow their full-membership date.
    void categoryFollowUp_data()
    {
        // Each row gives p1's category before, the item and value handed to the follow-up, and the
        // category and C0317 expected after it. For example, before 4 with C0217 20200101 gives 5,
        // and C0317 keeps 20200101.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("branchLeaving");
        QTest::newRow("date given: full") << "4"
                                          << "C0217"
                                          << "20200101"
                                          << "5"
                                          << "20200101";
        QTest::newRow("date cleared: probationary") << "5"
                                                    << "C0217"
                                                    << ""
                                                    << "4"
                                                    << "20200101";
        QTest::newRow("former stays former") << "6"
                                             << "C0217"
                                             << ""
                                             << "6"
                                             << "20200101";
        QTest::newRow("flowing in stays") << "7"
                                          << "C0217"
                                          << "20200101"
                                          << "7"
                                          << "20200101";
        // Here the follow-up also empties the stored C0317, while the former-member row below
        // keeps it.
        QTest::newRow("branch leaving cleared") << "4"
                                                << "C0317"
                                                << ""
                                                << "5"
                                                << "";
        QTest::newRow("former keeps branch leaving") << "6"
                                                     << "C0317"
                                                     << ""
                                                     << "6"
                                                     << "20200101";
    }
    void categoryFollowUp()
    {
        QFETCH(QString, before);
        QFETCH(QString, item);
        QFETCH(QString, value);
        QFETCH(QString, after);
        QFETCH(QString, branchLeaving);
        // p1 starts with the row's category, a C02 date and a C03 row whose C0317 is 20200101 and
        // whose C0321 is '003'.
        ExecSql(db(), QStringLiteral("UPDATE A01 SET A0159 = ? WHERE A0000 = 'p1'"), {before});
        ExecSql(db(), QStringLiteral("INSERT INTO C02 (A0000, C0217) VALUES ('p1', '20100101')"));
        ExecSql(db(), QStringLiteral("INSERT INTO C03 (A0000, C0317, C0321) VALUES ('p1', '20200101', '003')"));
        // Only the follow-up is called; the item and value are passed in rather than written to
        // C02 first.
        FollowUpPersonCategory(db(), QStringLiteral("p1"), item, value);
        QCOMPARE(category("p1"), after);
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT C0317 FROM C03 WHERE A0000 = 'p1'")).toString(),
                 branchLeaving);
    }

    // The organization manager changes its listed organizations the same way.
    void batchModifyOrganizations()
    {
        // The manager lists the selected organization with its siblings.
        AddOrganization(db(), "001.001", "001", "一小组", "632");
        // Two sibling organizations under 001, so the organization manager's list has more than
        // the selected one.
        AddOrganization(db(), "001.002", "001", "二小组", "632");
        TfmOrgManage manager;
        auto builder = TSQLDBManager(db()).LoadListBuilder(QStringLiteral("admin"), QStringLiteral("PartyOrg"));
        builder->SetMainTable(QStringLiteral("D01"));
        QVERIFY(manager.PrepareList(std::move(builder), QStringLiteral("PartyOrg")));
        manager.SelectOrganization(QStringLiteral("001.001"));
        // Selecting 001.001 lists it together with 001.002.
        QCOMPARE(manager.ListCount(), 2);
        messages().clear();
        bool shown = false;
        answer<TFmBatModify>([&](TFmBatModify* w) {
            shown = true;
            // The organization's own key-like items D0107, D0127 and D0101 are not offered for
            // change.
            QVERIFY(!w->OfferedItems().contains(QStringLiteral("D0107")));
            QVERIFY(!w->OfferedItems().contains(QStringLiteral("D0127")));
            QVERIFY(!w->OfferedItems().contains(QStringLiteral("D0101")));
            w->ChooseItem(QStringLiteral("D0123"));
            auto* box = qobject_cast<TCustomDBLookUpCombox*>(w->ValueEditor());
            QVERIFY(box);
            // Nothing is picked, so the code "2" goes to both listed organizations.
            QVERIFY(box->CommitCode(QStringLiteral("2")));
            QTest::mouseClick(w->btnApply, Qt::LeftButton);
            QTest::mouseClick(w->btnSave, Qt::LeftButton);
            QCOMPARE(messages(), (QStringList{QStringLiteral("是否保存所做的修改？"), QStringLiteral("保存成功！")}));
        });
        manager.FunctionAction(OrgFunction::BatchModify)->trigger();
        QVERIFY(shown);
        // COALESCE turns an empty D0123 into "001=". The parent and 002 stay empty; only the two
        // listed children get 2.
        QCOMPARE(
            QueryColumn(db(), QStringLiteral("SELECT D0107 || '=' || COALESCE(D0123, '') FROM D01 ORDER BY D0107")),
            (QStringList{"001=", "001.001=2", "001.002=2", "002="}));
    }

    // The right is withdrawn after the menu was built: every path that opens
    // the windows asks again, and nothing opens.
    void rightIsCheckedWhenFunctionRuns_data()
    {
        // The row name is the function id.
        QTest::addColumn<int>("function");
        for (int id : {MemberFunction::BatchAdd, MemberFunction::BatchModify, MemberFunction::Ordering})
            QTest::newRow(qPrintable(QString::number(id))) << id;
    }
    void rightIsCheckedWhenFunctionRuns()
    {
        QFETCH(int, function);
        // The right is withdrawn after init built the manager's menu, so the action still exists
        // and can be triggered.
        ExecSql(db(), "UPDATE T_RIGHTS_FUN SET RIGHTS = 0 WHERE FUNID = ?", {function});
        const QString refused = QStringLiteral("您没有使用此功能的权限！");
        // The first path is the menu action.
        trigger(function);
        QCOMPARE(messages(), QStringList{refused});
        messages().clear();
        // The second path is the manager's dispatcher, called with the same id.
        m_manager->Dispatch(function);
        QCOMPARE(messages(), QStringList{refused});
        messages().clear();
        // The third path calls each Run function directly with a fresh builder. Each path must
        // give exactly one refusal message, and RunBatchAdd must also return false.
        auto builder = listBuilder(db());
        if (function == MemberFunction::BatchAdd)
            QVERIFY(!RunBatchAdd(m_manager.get(), function, 1, *builder));
        else if (function == MemberFunction::BatchModify)
            RunBatchModify(m_manager.get(), function, "PartyMember", "A01", "001", *builder);
        else
            RunMemberOrdering(m_manager.get(), function, "001", *builder);
        QCOMPARE(messages(), QStringList{refused});
    }

    // Sorting the grid by a column title keeps each pending value with its
    // row: the value follows the person, not the place in the grid.
    void sortedGridKeepsPendingValuesWithTheirRows()
    {
        seedMembership();
        bool shown = false;
        answer<TFmBatModify>([&](TFmBatModify* w) {
            shown = true;
            w->ChooseSet(QStringLiteral("C02"));
            w->ChooseItem(QStringLiteral("C0217"));
            const auto names = [w] {
                QStringList n;
                for (int r = 0; r < w->Grid()->model()->rowCount(); ++r)
                    n << w->Grid()->model()->index(r, 0).data().toString();
                return n;
            };
            // Two clicks on the name title sort the rows in descending order.
            clickTitle(w, 0);
            clickTitle(w, 0);
            QCOMPARE(names(), (QStringList{"人员p3", "人员p2", "人员p1"}));
            // Row 0 is now p3, so only p3 is chosen for the value.
            clickRow(w, 0, Qt::ControlModifier);
            QTest::keyClicks(qobject_cast<QLineEdit*>(w->ValueEditor()), QStringLiteral("20120101"));
            QTest::mouseClick(w->btnApply, Qt::LeftButton);
            // Re-sorting puts p3 on row 2; its pending value must move there with it.
            clickTitle(w, 0);
            QCOMPARE(names(), (QStringList{"人员p1", "人员p2", "人员p3"}));
            // Column 0 holds the person's name, so an item's column is its index in Items() plus
            // one.
            const int column = int(w->Rows().Items().indexOf(QStringLiteral("C0217"))) + 1;
            QCOMPARE(w->Grid()->model()->index(2, column).data().toString(), QStringLiteral("20120101"));
            QCOMPARE(w->Grid()->model()->index(0, column).data().toString(), QStringLiteral("20100101"));
            QTest::mouseClick(w->btnSave, Qt::LeftButton);
            QCOMPARE(messages().last(), QStringLiteral("保存成功！"));
        });
        trigger(MemberFunction::BatchModify);
        QVERIFY(shown);
        // Only p3's date changes; the others keep 20100101.
        QCOMPARE(fullDate("p1"), QStringLiteral("20100101"));
        QCOMPARE(fullDate("p2"), QStringLiteral("20100101"));
        QCOMPARE(fullDate("p3"), QStringLiteral("20120101"));
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestBatchWindows)
#include "tst_batch_windows.moc"

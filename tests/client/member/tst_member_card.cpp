// The member registration card driven through its own controls and buttons
// and through the member manager, as a user works: a new member is entered
// on the card with his education, work post, joining and branch rows;
// "复制输入" starts the next member of the same branch; an existing member is
// edited on his latest rows and the card walks the list; a member is
// deleted; bad entries are refused with their message and focus, saving
// nothing.

#include "client/member/MemberCard.h"
#include "client/member/MemberFunctionRules.h"
#include "client/member/ui/FmPMManage.h"
#include "client/member/ui/FmPMRegCard.h"
#include "client/member/ui/FrmSmallCards.h"
#include "client/member/ui/PhotoBox.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/query/ui/InformationList.h"
#include "client/records/RecordSet.h"
#include "client/records/ui/FmSubSet.h"
#include "client/rights/RightManager.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/VarnelApplication.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "common/database/SqlExec.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Searches the card's five sets in the order A01, A08, A98, C02, C03 for a child named
// DBEdit_<set>_<item>, so "A0801" finds DBEdit_A08_A0801; the first set that has the item wins,
// and an item on no set gives nullptr.
QWidget* control(TFmPMRegCard& card, const QString& item)
{
    for (const char* set : {"A01", "A08", "A98", "C02", "C03"})
        if (auto* w = card.findChild<QWidget*>(QStringLiteral("DBEdit_%1_%2").arg(QLatin1String(set), item)))
            return w;
    return nullptr;
}
// qobject_cast yields nullptr when the item is a lookup box rather than a line edit, so a wrong
// item name or kind fails later, in the QVERIFY of type() or at the dereference.
QLineEdit* edit(TFmPMRegCard& card, const QString& item) { return qobject_cast<QLineEdit*>(control(card, item)); }
// The lookup-box counterpart of edit(): nullptr when the item is missing or is a plain line edit,
// which choose() turns into a failure naming the item.
TCustomDBLookUpCombox* box(TFmPMRegCard& card, const QString& item)
{
    return qobject_cast<TCustomDBLookUpCombox*>(control(card, item));
}
// Finds the push button by object name and clicks its centre as a user would. A missing button
// fails the test with the button's name, but QVERIFY2 only returns from this helper, so the caller
// carries on with the test already failed.
void click(QWidget& window, const char* button)
{
    auto* b = window.findChild<QPushButton*>(QLatin1String(button));
    QVERIFY2(b, button);
    QTest::mouseClick(b, Qt::LeftButton);
}
// Types into an edit as the user does, Chinese characters too.
void type(QLineEdit* e, const QString& text)
{
    // Focus and a Delete over the selected text empty the edit first, so a value replaces the old
    // one; with an empty text this is how the tests clear a field. Each character then goes out as
    // a key event carrying only its text (Key_unknown), so characters without a key code, such as
    // Chinese ones, reach the edit as typed input.
    QVERIFY(e);
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
void choose(TFmPMRegCard& card, const char* item, const char* code)
{
    // CommitCode is expected to return false for a code the box does not take. Either that or a
    // missing box fails the test with the item's name, and only this helper returns.
    TCustomDBLookUpCombox* b = box(card, QLatin1String(item));
    QVERIFY2(b, item);
    QVERIFY2(b->CommitCode(QLatin1String(code)), item);
}
// What a new member needs, as a full member who joined in this branch.
void fillMember(TFmPMRegCard& card, const QString& name)
{
    // The identity number 11010119900307123X carries the birth date 19900307, which the birth-date
    // tests rely on. The school dates keep entry 20080901 before graduation 20120701, so moving
    // A0804 to 20130901 is what makes the "school after graduation" case fail.
    type(edit(card, "A0101"), name);
    choose(card, "A0104", "1");
    choose(card, "A0117", "01");
    choose(card, "A0111", "110000");
    type(edit(card, "A0184"), QStringLiteral("11010119900307123X"));
    type(edit(card, "A0124"), QStringLiteral("(010)6655-1234"));
    type(edit(card, "A0134"), QStringLiteral("20120801"));
    choose(card, "A0801", "21");
    choose(card, "A0837", "1");
    type(edit(card, "A0804"), QStringLiteral("20080901"));
    type(edit(card, "A0807"), QStringLiteral("20120701"));
    choose(card, "A9811", "011");
    type(edit(card, "A9801"), QStringLiteral("20120801"));
    type(edit(card, "C0201A"), QStringLiteral("20150701"));
    choose(card, "C0211", "001");
    type(edit(card, "C0217"), QStringLiteral("20160701"));
    type(edit(card, "C0304"), QStringLiteral("20150701"));
    choose(card, "C0307", "001");
}
// Mode "0" is the card for a new member: the save tests expect "1" after a save and "0" again
// after "复制输入". The key given here is the organization code the member is entered in. The card is
// shown without a modal loop, so the test drives it directly, and the returned pointer owns it.
std::unique_ptr<TFmPMRegCard> newCard(const QString& org)
{
    auto card = std::make_unique<TFmPMRegCard>();
    card->SetCardMode(QStringLiteral("0"));
    card->SetCardKey(org);
    card->LoadCard();
    card->show();
    return card;
}

// Whatever a check inside a modal card finds, the card goes at the end, so
// that a failure does not leave the test waiting on it.
struct TCloseAtEnd {
    // Not owned; the dialog must outlive this guard. It is the card handed to an OnModal callback.
    QDialog* Dialog;
    // A failing QCOMPARE inside an OnModal lambda only returns from the lambda. Rejecting the
    // still-visible dialog ends its modal loop, so the click that opened it returns and the test
    // can report the failure instead of hanging.
    ~TCloseAtEnd()
    {
        if (Dialog->isVisible())
            Dialog->done(QDialog::Rejected);
    }
};

} // namespace

// Each test slot runs on a fresh fixture built in init() and dropped in cleanup(), so database
// rows, the login and shown messages never carry over between slots.
class TestMemberCard : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;
    QSqlDatabase db() const { return m_fx->db(); }
    // One static list records every message box text the windows show. The tests clear it just
    // before the action they check, so the list holds only that action's messages.
    QStringList& messages() { return TOrgWindowFixture::Messages(); }
    int count(const QString& sql) const { return QueryValue(db(), sql).toInt(); }

    // Builds the member list for user "admin" on main table A01, as the manager window needs, and
    // returns nullptr if PrepareList refuses it; callers QVERIFY that. Messages raised while the
    // list loads or the branch is selected are cleared, so a test sees only its own.
    std::unique_ptr<TfmPMManage> openManager(const QString& org)
    {
        auto builder = TSQLDBManager(db()).LoadListBuilder(QStringLiteral("admin"), QStringLiteral("PartyMember"));
        builder->SetMainTable(QStringLiteral("A01"));
        auto manager = std::make_unique<TfmPMManage>();
        if (!manager->PrepareList(std::move(builder), QStringLiteral("PartyMember")))
            return nullptr;
        manager->show();
        manager->SelectOrganization(org);
        messages().clear();
        return manager;
    }
    // The A0000 key of each listed row, trimmed and in list order; selectRow() turns a key into a
    // row through this order.
    QStringList listed(TfmPMManage& manager)
    {
        QStringList keys;
        for (int row = 0; row < manager.ListCount(); ++row)
            keys << manager.List()->ListModel()->RawValue(row, QStringLiteral("A0000")).toString().trimmed();
        return keys;
    }
    void selectRow(TfmPMManage& manager, const QString& key)
    {
        // A key the list does not show fails the check, and the helper returns without moving the
        // selection.
        const int row = listed(manager).indexOf(key);
        QVERIFY2(row >= 0, qPrintable(key));
        manager.List()->setCurrentIndex(manager.List()->model()->index(row, 0));
    }

    // Double click on the current row, as the user opens a member.
    void doubleClickRow(TfmPMManage& manager)
    {
        // A hidden column has no visual rectangle to click in, so the first shown column is used
        // on the current row. The single click goes first, as in a user's double click, and the
        // double click then opens the member.
        QTableView* list = manager.List();
        int column = 0;
        while (list->isColumnHidden(column))
            ++column;
        const QModelIndex at = list->model()->index(list->currentIndex().row(), column);
        const QPoint centre = list->visualRect(at).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    }

private slots:
    // The tree is party committee 001 over branch 001.001 over group 001.001.001, and only the
    // branch has a work unit in D16. P1 and P2 sit in the branch with SORTID 1 and 7, so the tests
    // expect 8 for the next member saved and 9 for the one after. Login comes after the seeding.
    void init()
    {
        m_fx = std::make_unique<TOrgWindowFixture>();
        AddOrganization(db(), "001", "", "党委", "611");
        AddOrganization(db(), "001.001", "001", "一支部", "631");
        AddOrganization(db(), "001.001.001", "001.001", "一小组", "711");
        ExecSql(db(), "INSERT INTO D16 (D0107, D1601A, SORTID) VALUES ('001.001', '市第一机床厂', 1)");
        AddPerson(db(), "P1", "001.001");
        AddPerson(db(), "P2", "001.001");
        ExecSql(db(), "UPDATE A01 SET SORTID = 1 WHERE A0000 = 'P1'");
        ExecSql(db(), "UPDATE A01 SET SORTID = 7 WHERE A0000 = 'P2'");
        m_fx->Login();
        messages().clear();
    }
    void cleanup() { m_fx.reset(); }

    // OnModal is registered before the Insert click because the card opens modally and the click
    // returns only when it closes. The lambda's checks run inside that modal loop, so `ran` proves
    // the card opened at all.
    void newMemberFromTheManager()
    {
        auto manager = openManager("001.001");
        QVERIFY(manager);
        bool ran = false;
        OnModal<TFmPMRegCard>([&](TFmPMRegCard* card) {
            ran = true;
            TCloseAtEnd closing{card};
            QCOMPARE(card->windowTitle(), QStringLiteral("党员信息登记表"));
            QVERIFY(!card->findChild<QPushButton*>("btnPrior")->isVisible());
            fillMember(*card, QStringLiteral("张三"));
            click(*card, "btnSave");
            QCOMPARE(messages(), QStringList{"保存成功！"});
            QCOMPARE(card->Mode(), QStringLiteral("1"));
            card->close();
        });
        QTest::mouseClick(manager->findChild<QPushButton*>("btnInsert"), Qt::LeftButton);
        QVERIFY(ran);
        // Failures inside the lambda do not stop this function, so it stops here rather than
        // querying rows that were never saved.
        if (QTest::currentTestFailed())
            return;

        // The new key is a generated GUID text: 36 characters, 8-4-4-4-12 hexadecimal digits with
        // hyphens.
        const QString key = QueryValue(db(), "SELECT A0000 FROM A01 WHERE A0101 = '张三'").toString();
        QCOMPARE(key.size(), 36);
        QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$",
                                   QRegularExpression::CaseInsensitiveOption)
                    .match(key)
                    .hasMatch());
        // The category follows the joining data; the birth date is the
        // identity number's; the initials and the place come with him.
        QCOMPARE(QueryColumn(db(),
                             "SELECT A0160 || '|' || A0159 || '|' || A0107A || '|' || A0107 || '|' || AKKY || '|' "
                             "|| SORTID FROM A01 WHERE A0000 = ?",
                             {key}),
                 QStringList{"001.001|5|19900307|19900307|ZS|8"});
        // One education row with the card's code and both school dates.
        QCOMPARE(QueryColumn(db(), "SELECT A0801 || '|' || A0804 || '|' || A0807 FROM A08 WHERE A0000 = ?", {key}),
                 QStringList{"21|20080901|20120701"});
        QCOMPARE(QueryColumn(db(), "SELECT A9811 || '|' || A9801 FROM A98 WHERE A0000 = ?", {key}),
                 QStringList{"011|20120801"});
        // C0201 is expected to carry the same date typed into C0201A, and C0257 the branch the
        // card was opened on.
        QCOMPARE(QueryColumn(db(),
                             "SELECT C0201A || '|' || C0201 || '|' || C0217 || '|' || C0257 FROM C02 WHERE A0000 = ?",
                             {key}),
                 QStringList{"20150701|20150701|20160701|001.001"});
        // The joining row's C0301 is the organization the card was opened on, 001.001.
        QCOMPARE(QueryColumn(db(), "SELECT C0301 || '|' || C0304 || '|' || C0307 FROM C03 WHERE A0000 = ?", {key}),
                 QStringList{"001.001|20150701|001"});
        // The person's other sets got their rows from the database.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM A14 WHERE A0000 = '%1'").arg(key)), 1);
        // The manager lists him now.
        QVERIFY(listed(*manager).contains(key));
        // The expected "3" matches the three people the branch holds after this save: P1, P2 and
        // the new member.
        QCOMPARE(manager->StatusText(5), QStringLiteral("3"));
    }

    void copyInputStartsTheNextMember()
    {
        // Here the card is used directly, not through the manager, so it needs no modal handling.
        auto card = newCard("001.001");
        fillMember(*card, QStringLiteral("张三"));
        click(*card, "btnSave");
        QCOMPARE(messages(), QStringList{"保存成功！"});
        messages().clear();
        click(*card, "btnCopy");
        // "复制输入" asks nothing because the member was already saved.
        QCOMPARE(messages(), QStringList{}); // saved: nothing to ask
        // After the copy the card is back on a new member: name and identity number are empty,
        // while the branch-wide education, graduation date and joining rows stay filled. C0217 is
        // cleared.
        QCOMPARE(card->Mode(), QStringLiteral("0"));
        QVERIFY(edit(*card, "A0101")->text().isEmpty());
        QVERIFY(edit(*card, "A0184")->text().isEmpty());
        QCOMPARE(box(*card, "A0117")->Code(), QStringLiteral("01"));
        QCOMPARE(box(*card, "A0801")->Code(), QStringLiteral("21"));
        QCOMPARE(edit(*card, "A0807")->text(), QStringLiteral("20120701"));
        QCOMPARE(box(*card, "C0307")->Code(), QStringLiteral("001"));
        QCOMPARE(edit(*card, "C0304")->text(), QStringLiteral("20150701"));
        QVERIFY(edit(*card, "C0217")->text().isEmpty());

        // A probationary member this time, without identity number.
        type(edit(*card, "A0101"), QStringLiteral("李四"));
        // A0104 "2" makes him probationary; the row check below expects category A0159 4, where
        // the full member of fillMember gets 5.
        choose(*card, "A0104", "2");
        choose(*card, "A0837", "1");
        // Without an identity number the birth date is typed by hand, to the month only. The check
        // below expects the year and month 199105 stored in A0107 as 19910515.
        type(edit(*card, "A0107A"), QStringLiteral("199105"));
        type(edit(*card, "A0804"), QStringLiteral("20090901"));
        type(edit(*card, "C0201A"), QStringLiteral("20250301"));
        choose(*card, "C0211", "001");
        click(*card, "btnSave");
        QCOMPARE(messages(), QStringList{"保存成功！"});
        QCOMPARE(QueryColumn(db(),
                             "SELECT A0160 || '|' || A0159 || '|' || A0107 || '|' || A0117 || '|' || SORTID "
                             "FROM A01 WHERE A0101 = '李四'"),
                 QStringList{"001.001|4|19910515|01|9"});
        QCOMPARE(QueryColumn(db(), "SELECT A08.A0801 FROM A08 JOIN A01 ON A01.A0000 = A08.A0000 WHERE A0101 = '李四'"),
                 QStringList{"21"});
        QCOMPARE(QueryColumn(db(), "SELECT C0301 FROM C03 JOIN A01 ON A01.A0000 = C03.A0000 WHERE A0101 = '李四'"),
                 QStringList{"001.001"});
    }

    // P1 is given three education rows in insert order (ROW_ID), plus one row in each other set,
    // before the manager opens, so the card loads these rows.
    void editsTheLatestRowsAndWalksTheList()
    {
        // P1's education: two rows of the same graduation date and one
        // without a date; the later of the two dated rows is the latest.
        ExecSql(db(), "INSERT INTO A08 (A0000, A0801, A0807) VALUES ('P1', '31', '20100701')");
        ExecSql(db(), "INSERT INTO A08 (A0000, A0801, A0837, A0807) VALUES ('P1', '21', '1', '20100701')");
        // "<无>" is the stored form of an empty date, as educationNineNeedsNoSchoolDate shows, so
        // this third row counts as undated.
        ExecSql(db(), "INSERT INTO A08 (A0000, A0801, A0807) VALUES ('P1', '11', '<无>')");
        ExecSql(db(),
                "UPDATE A01 SET A0101 = '王五', A0104 = '1', A0117 = '01', A0111 = '110000', "
                "A0107A = '19800101' WHERE A0000 = 'P1'");
        ExecSql(db(), "INSERT INTO A98 (A0000, A9811, A9801) VALUES ('P1', '011', '20050101')");
        ExecSql(db(), "INSERT INTO C02 (A0000, C0201A, C0211, C0217) VALUES ('P1', '20100101', '001', '20110101')");
        ExecSql(db(), "INSERT INTO C03 (A0000, C0301, C0304, C0307) VALUES ('P1', '001.001', '20100101', '001')");
        auto manager = openManager("001.001");
        QVERIFY(manager);
        // The row is made current before the double click, which opens the card on P1.
        selectRow(*manager, "P1");
        bool ran = false;
        OnModal<TFmPMRegCard>([&](TFmPMRegCard* card) {
            ran = true;
            TCloseAtEnd closing{card};
            QCOMPARE(edit(*card, "A0101")->text(), QStringLiteral("王五"));
            QCOMPARE(box(*card, "A0801")->Code(), QStringLiteral("21"));
            // Opened on an existing member, the card hides the new-member button; "下一个" is enabled
            // because P2 follows P1 in the list.
            QVERIFY(!card->findChild<QPushButton*>("btnInsert")->isVisible());
            QVERIFY(card->findChild<QPushButton*>("btnNext")->isEnabled());
            // A change, then "下一个": asked, saved, on to the next person.
            type(edit(*card, "A0804"), QStringLiteral("20060901"));
            click(*card, "btnNext");
            // The first message is the save question raised by the unsaved change, the second the
            // save's result. The card then moves to P2, whose name "人员P2" comes from the test
            // data.
            QCOMPARE(messages(), (QStringList{"是否保存修改？", "保存成功！"}));
            QCOMPARE(card->PersonKey(), QStringLiteral("P2"));
            QCOMPARE(edit(*card, "A0101")->text(), QStringLiteral("人员P2"));
            card->close();
        });
        // Double click on the row, as the user opens a member.
        doubleClickRow(*manager);
        QVERIFY(ran);
        if (QTest::currentTestFailed())
            return;
        // Only the latest row, the second one, received the new school date; the first dated row
        // and the undated row keep none.
        QCOMPARE(QueryColumn(db(), "SELECT coalesce(A0804, '-') FROM A08 WHERE A0000 = 'P1' ORDER BY ROW_ID"),
                 (QStringList{"-", "20060901", "-"}));
    }

    void failedSaveWritesNoSetAndKeepsTheEntries()
    {
        // The person's dependent rows fail at the end of the save: nothing of
        // the five sets stays, and the card keeps the new member in edit.
        ExecSql(m_fx->ownerDb(),
                "ALTER PROCEDURE PRO_INSERTPERSONRECORD(varchar) RENAME TO PRO_INSERTPERSONRECORD_KEPT");
        // The owner connection swaps the database procedure that adds a person's dependent rows
        // for one that always raises, so the save fails at its last step. The real procedure is
        // kept under another name and restored below.
        ExecSql(m_fx->ownerDb(),
                "CREATE PROCEDURE PRO_INSERTPERSONRECORD(_as_id varchar) LANGUAGE plpgsql AS $$ "
                "BEGIN RAISE EXCEPTION 'broken' USING ERRCODE = 'XX000'; END $$");
        QStringList errors;
        // The previous presenter is put back right after the click, so later failures show as
        // usual; while it is set, each database error lands in `errors`.
        const TErrorPresenter previous = SetErrorPresenter([&errors](const QString& m) { errors << m; });
        auto card = newCard("001.001");
        fillMember(*card, QStringLiteral("张三"));
        click(*card, "btnSave");
        SetErrorPresenter(previous);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(messages(), QStringList{});
        // No new row stays in any of the five sets, so the failed save left no partial member.
        for (const char* set : {"A01", "A08", "A98", "C02", "C03"})
            QCOMPARE(
                count(
                    QStringLiteral("SELECT count(*) FROM %1 WHERE A0000 NOT IN ('P1', 'P2')").arg(QLatin1String(set))),
                0);
        // The card keeps the member in insert state with the typed name, so the same click can
        // save again.
        QCOMPARE(card->RecordOfSet("A01")->State(), TDataSetState::dsInsert);
        QCOMPARE(edit(*card, "A0101")->text(), QStringLiteral("张三"));

        // Mended, the same entries save once, one row in each set.
        ExecSql(m_fx->ownerDb(), "DROP PROCEDURE PRO_INSERTPERSONRECORD(varchar)");
        ExecSql(m_fx->ownerDb(),
                "ALTER PROCEDURE PRO_INSERTPERSONRECORD_KEPT(varchar) RENAME TO PRO_INSERTPERSONRECORD");
        messages().clear();
        click(*card, "btnSave");
        QCOMPARE(messages(), QStringList{"保存成功！"});
        for (const char* set : {"A01", "A08", "A98", "C02", "C03"})
            QCOMPARE(
                count(
                    QStringLiteral("SELECT count(*) FROM %1 WHERE A0000 NOT IN ('P1', 'P2')").arg(QLatin1String(set))),
                1);
        // SORTID 8 again: the failed attempt left no number used, as init's P2 holds 7.
        QCOMPARE(QueryColumn(db(), "SELECT SORTID FROM A01 WHERE A0101 = '张三'"), QStringList{"8"});
    }

    void networkInstallationLogsTheCard()
    {
        // SystemInfo() is shared program state, so the installation type is set back before any
        // check can return early and leave later tests on a network client.
        SystemInfo().VersionType = TVersionType::vtNetWorkClient;
        auto card = newCard("001.001");
        fillMember(*card, QStringLiteral("张三"));
        click(*card, "btnSave");
        SystemInfo().VersionType = TVersionType::vtSingle;
        QCOMPARE(messages(), QStringList{"保存成功！"});
        // One log row: operation, the member as "(org)name", the card as table, status 0.
        QCOMPARE(QueryColumn(db(),
                             "SELECT LOGOPERATE || '|' || LOGTARGET || '|' || LOGTABLE || '|' || LOGSTATUS "
                             "FROM LOGINFO"),
                 QStringList{"党员管理|(001.001)张三|Card|0"});
        // The entry names items of every set of the card.
        const QString values = QueryValue(db(), "SELECT LOGNEWVALUE FROM LOGINFO").toString();
        // The five values come from the A01 name, the A08 graduation, the A98 and A01 dates
        // 20120801, the C02 date 20160701 and the C02/C03 date 20150701.
        for (const char* value : {"张三", "20120701", "20120801", "20160701", "20150701"})
            QVERIFY2(values.contains(QString::fromUtf8(value)), value);
    }

    void cardButtonsNeedASavedPerson()
    {
        // Before the first save there is no person key, so the posts button only shows the
        // save-first message.
        auto card = newCard("001.001");
        click(*card, "btnPosts");
        QCOMPARE(messages(), QStringList{MemberCard::SaveFirst});
        fillMember(*card, QStringLiteral("张三"));
        click(*card, "btnSave");
        messages().clear();
        // Once saved, the buttons open the person's windows.
        bool opened = false;
        // Each window opens modally, so the callback is set before its click and closes the window
        // so the click returns.
        OnModal<TfrmAbroadCondition>([&opened](TfrmAbroadCondition* w) {
            opened = true;
            w->close();
        });
        click(*card, "btnAbroad");
        QVERIFY(opened);
        QVERIFY(messages().isEmpty());
        opened = false;
        OnModal<TFmSubSet>([&opened](TFmSubSet* w) {
            opened = true;
            w->close();
        });
        click(*card, "btnPosts");
        QVERIFY(opened);
    }

    // The photo sits on the card: none for a new member, attached and shown
    // once he is saved, and there again when his card opens next time.
    void photoOnTheCard()
    {
        // The change button stays disabled until the member is saved and has a key.
        auto card = newCard("001.001");
        QVERIFY(!card->PhotoBox()->btnChange->isEnabled());
        fillMember(*card, QStringLiteral("张三"));
        click(*card, "btnSave");
        QVERIFY(card->PhotoBox()->btnChange->isEnabled());
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("me.png"));
        // A 40×50 red picture in a temporary directory; Shown() must keep its size of 40×50 after
        // it is attached.
        QImage image(40, 50, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture));
        QVERIFY(card->PhotoBox()->Attach(picture));
        QCOMPARE(card->PhotoBox()->Shown().size(), QSize(40, 50));
        const QString key = card->PhotoBox()->PersonKey();
        QVERIFY(!key.isEmpty());
        // Reloading the card reads the photo back for the same person key, so a non-null picture
        // proves it was stored.
        card->LoadCard();
        QCOMPARE(card->PhotoBox()->PersonKey(), key);
        QVERIFY(!card->PhotoBox()->Shown().isNull());
    }

    void unitDropDownOffersTheOrganizationsUnits_data()
    {
        // Group 001.001.001 has no unit of its own in D16, so it gets the one unit of its parent
        // branch, the same one the branch itself offers.
        QTest::addColumn<QString>("org");
        QTest::newRow("branch: its own units") << "001.001";
        QTest::newRow("party group without units: its parent's") << "001.001.001";
    }
    void unitDropDownOffersTheOrganizationsUnits()
    {
        QFETCH(QString, org);
        auto card = newCard(org);
        // The list holds exactly one unit and cannot be edited, so only units of the organization
        // can be chosen.
        card->FillUnits();
        QCOMPARE(card->UnitBox()->count(), 1);
        QCOMPARE(card->UnitBox()->itemText(0), QStringLiteral("市第一机床厂"));
        QVERIFY(!card->UnitBox()->isEditable());
        // The chosen unit is saved with the member, in the organization
        // the card was opened on.
        fillMember(*card, QStringLiteral("张三"));
        card->UnitBox()->setCurrentIndex(0);
        click(*card, "btnSave");
        QCOMPARE(messages(), QStringList{"保存成功！"});
        // For the group row the expected line is "001.001.001|市第一机床厂|001.001.001": the member
        // stays in the group even though the unit came from its parent.
        QCOMPARE(QueryColumn(db(),
                             "SELECT A0160 || '|' || A0162 || '|' || C0301 FROM A01 JOIN C03 USING (A0000) "
                             "WHERE A0101 = '张三'"),
                 QStringList{org + "|市第一机床厂|" + org});
        QCOMPARE(card->UnitBox()->currentText(), QStringLiteral("市第一机床厂"));
    }

    void deleteMemberFromTheManager()
    {
        ExecSql(db(), "INSERT INTO A08 (A0000, A0801) VALUES ('P1', '21')");
        auto manager = openManager("001.001");
        QVERIFY(manager);
        selectRow(*manager, "P1");
        QTest::mouseClick(manager->findChild<QPushButton*>("btnDelete"), Qt::LeftButton);
        // The confirmation and the success message are both expected in turn, and the member's A08
        // row must go with him.
        QCOMPARE(messages(), (QStringList{"确定要删除 “人员P1” 的所有信息吗？", "信息删除成功！"}));
        QCOMPARE(count("SELECT count(*) FROM A01 WHERE A0000 = 'P1'"), 0);
        QCOMPARE(count("SELECT count(*) FROM A08 WHERE A0000 = 'P1'"), 0);
        // The manager list must drop P1 at once, leaving only P2.
        QCOMPARE(listed(*manager), QStringList{"P2"});
    }

    void rightIsCheckedOnEveryPath()
    {
        auto manager = openManager("001.001");
        QVERIFY(manager);
        // The user loses the right while the window is open.
        TUser clerk;
        clerk.UserId = 20;
        clerk.UserLog = QStringLiteral("clerk");
        clerk.UserName = QStringLiteral("王小明");
        clerk.OrgCode = QStringLiteral("001.001");
        QVERIFY(TRightDBManager(db()).AddUser(clerk, QStringLiteral("Secret99")));
        m_fx->Login(QStringLiteral("clerk"));
        selectRow(*manager, "P1");
        doubleClickRow(*manager);
        QTest::mouseClick(manager->findChild<QPushButton*>("btnInsert"), Qt::LeftButton);
        QTest::mouseClick(manager->findChild<QPushButton*>("btnModify"), Qt::LeftButton);
        QTest::mouseClick(manager->findChild<QPushButton*>("btnDelete"), Qt::LeftButton);
        // Four actions give four refusals (double click, Insert, Modify, Delete), no modal card
        // opens, and A01 still holds only P1 and P2.
        QCOMPARE(messages(), QStringList(4, QStringLiteral("您没有使用此功能的权限！")));
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(count("SELECT count(*) FROM A01"), 2);
    }

    void badEntriesAreRefused_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // Each row starts from a full member and changes one item. "20200230" is a February 30
        // that does not exist, and 200 name characters exceed the limit of 50.
        QTest::newRow("identity number of 17 characters") << "A0184"
                                                          << "11010119900307123"
                                                          << "“身份证号码”只能为15或18位！";
        QTest::newRow("identity number with a letter other than X") << "A0184"
                                                                    << "11010119900307123Y"
                                                                    << "“身份证号码”只能为数字或X！";
        QTest::newRow("phone with a letter") << "A0124"
                                             << "6655123a"
                                             << "“联系电话”不为空时,只能为数字或(,),-！";
        QTest::newRow("birth date 20200230") << "A0107A"
                                             << "20200230"
                                             << "“出生日期”格式不正确！";
        QTest::newRow("birth date abc") << "A0107A"
                                        << "abc"
                                        << "“出生日期”格式不正确！";
        QTest::newRow("school date abc") << "A0804"
                                         << "abc"
                                         << "“入学日期”格式不正确！";
        QTest::newRow("name with a quote") << "A0101"
                                           << "张'三"
                                           << "“姓名”不能含有引号或\\/:*?<>|等字符！";
        QTest::newRow("name with a double quote") << "A0101"
                                                  << "张\"三"
                                                  << "“姓名”不能含有引号或\\/:*?<>|等字符！";
        QTest::newRow("name of 200 characters") << "A0101" << QString(200, QChar(u'张')) << "“姓名”不能超过50个字符！";
        // 20130901 falls after the graduation date 20120701 that fillMember types.
        QTest::newRow("school after graduation") << "A0804"
                                                 << "20130901"
                                                 << "\"毕业日期\"应该晚于\"入学日期\"！";
    }
    void badEntriesAreRefused()
    {
        QFETCH(QString, item);
        QFETCH(QString, value);
        QFETCH(QString, message);
        auto card = newCard("001.001");
        fillMember(*card, QStringLiteral("张三"));
        if (item == QLatin1String("A0107A"))
            type(edit(*card, "A0184"), QString()); // no birth date from the identity number
        type(edit(*card, item), value);
        // The focus is put elsewhere first, so the check below proves the refused save moved it to
        // the faulty item.
        edit(*card, "A0121")->setFocus();
        messages().clear();
        click(*card, "btnSave");
        QCOMPARE(messages(), QStringList{message});
        // The message's item has the focus; the new member stays in edit
        // with what the user typed; nothing was written.
        const QString focusItem = message.contains(QStringLiteral("毕业")) ? QStringLiteral("A0807") : item;
        QCOMPARE(card->focusWidget(), control(*card, focusItem));
        QCOMPARE(edit(*card, item)->text(), value.trimmed());
        QVERIFY(card->IsEditing());
        QCOMPARE(card->RecordOfSet("A01")->State(), TDataSetState::dsInsert);
        QCOMPARE(count("SELECT count(*) FROM A01"), 2);
        QCOMPARE(count("SELECT count(*) FROM A08"), 0);
        QCOMPARE(count("SELECT count(*) FROM C03"), 0);
        // Mended, the same card saves.
        type(edit(*card, item),
             item == QLatin1String("A0101")        ? QStringLiteral("张三")
                 : item == QLatin1String("A0804")  ? QStringLiteral("20080901")
                 : item == QLatin1String("A0107A") ? QStringLiteral("19900307")
                 : item == QLatin1String("A0184")  ? QStringLiteral("11010119900307123X")
                                                   : QString());
        messages().clear();
        click(*card, "btnSave");
        QCOMPARE(messages(), QStringList{"保存成功！"});
        // A third A01 row: the refused attempt left the card able to save the same member.
        QCOMPARE(count("SELECT count(*) FROM A01"), 3);
    }

    void birthDateFromTheIdentityNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("birth");
        // An 18-character number carries the birth date in characters 7 to 14 (19851224). A
        // 15-character number carries it in characters 7 to 12 (851224), which the card is
        // expected to read as 19851224.
        QTest::newRow("18 characters") << "110101198512240011"
                                       << "19851224";
        QTest::newRow("15 characters") << "110101851224001"
                                       << "19851224";
    }
    void birthDateFromTheIdentityNumber()
    {
        QFETCH(QString, number);
        QFETCH(QString, birth);
        auto card = newCard("001.001");
        fillMember(*card, QStringLiteral("张三"));
        type(edit(*card, "A0184"), number);
        click(*card, "btnSave");
        QCOMPARE(messages(), QStringList{"保存成功！"});
        QCOMPARE(edit(*card, "A0107A")->text(), birth);
        QCOMPARE(QueryColumn(db(), "SELECT A0107A FROM A01 WHERE A0101 = '张三'"), QStringList{birth});
    }

    void educationNineNeedsNoSchoolDate()
    {
        auto card = newCard("001.001");
        fillMember(*card, QStringLiteral("张三"));
        // With education code 9 both school dates may be empty; they are stored as "<无>".
        choose(*card, "A0801", "9");
        type(edit(*card, "A0804"), QString());
        type(edit(*card, "A0807"), QString());
        click(*card, "btnSave");
        QCOMPARE(messages(), QStringList{"保存成功！"});
        QCOMPARE(QueryColumn(db(), "SELECT A0804 || '|' || A0807 FROM A08 JOIN A01 USING (A0000) WHERE A0101 = '张三'"),
                 QStringList{"<无>|<无>"});
    }
    // A birth date that disagrees with the identity number is asked about
    // before the save; one that agrees (also to the year or the month) is not.
    void birthDateDisagreeingWithTheNumberAsks_data()
    {
        // "199003" agrees with the number's 19900307 to the month, so nothing is asked, while
        // "199004" differs in the month and is asked about.
        QTest::addColumn<QString>("birth");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("answer");
        QTest::newRow("the same day") << "19900307" << false << true;
        QTest::newRow("the same month") << "199003" << false << true;
        QTest::newRow("another day, kept") << "19900308" << true << true;
        QTest::newRow("another day, not saved") << "19900308" << true << false;
        QTest::newRow("another year, not saved") << "19910307" << true << false;
        QTest::newRow("another month") << "199004" << true << true;
    }
    void birthDateDisagreeingWithTheNumberAsks()
    {
        QFETCH(QString, birth);
        QFETCH(bool, asks);
        QFETCH(bool, answer);
        auto card = newCard("001.001");
        fillMember(*card, QStringLiteral("张三")); // born 19900307 by the number
        type(edit(*card, "A0107A"), birth);
        messages().clear();
        // The queued answer is taken by the birth-date question when one is asked.
        TOrgWindowFixture::Answers() << answer;
        click(*card, "btnSave");
        const QString question =
            QStringLiteral("“出生日期”%1与“居民身份证号”中的出生日期19900307不一致，是否仍然保存？").arg(birth);
        if (!asks) {
            QCOMPARE(messages(), QStringList{"保存成功！"});
        } else if (answer) {
            QCOMPARE(messages(), (QStringList{question, "保存成功！"}));
        } else {
            // Answering no shows the not-saved message, focuses the birth date, keeps the card
            // editing and writes no row.
            QCOMPARE(messages(), (QStringList{question, "未保存：请核对“出生日期”与“居民身份证号”。"}));
            QCOMPARE(card->focusWidget(), control(*card, "A0107A"));
            QVERIFY(card->IsEditing());
            QCOMPARE(count("SELECT count(*) FROM A01 WHERE A0101 = '张三'"), 0);
            return;
        }
        QCOMPARE(QueryColumn(db(), "SELECT A0107A FROM A01 WHERE A0101 = '张三'"), QStringList{birth});
    }

    // Every field in the required colour refuses the save when emptied, and
    // no other does.
    void requiredColourMarksWhatIsRequired()
    {
        // A throwaway card in its own scope lists every enabled DBEdit_ line edit or lookup box.
        // The item is the part after the second underscore, as "A0101" from "DBEdit_A01_A0101".
        // The check of more than 20 items keeps an empty list from passing.
        const QColor required = SystemInfo().RequiredColor;
        QStringList items;
        {
            auto card = newCard("001.001");
            for (QWidget* w : card->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^DBEdit_"))))
                if (w->isEnabled() && (qobject_cast<QLineEdit*>(w) || qobject_cast<TCustomDBLookUpCombox*>(w)))
                    items << w->objectName().section(u'_', 2);
        }
        QVERIFY(items.size() > 20);
        QStringList painted, refused;
        for (const QString& item : items) {
            if (item == QLatin1String("A0184"))
                continue; // the birth date comes from it
            // Each item gets a fresh full card, and only that item is emptied before the save.
            auto card = newCard("001.001");
            fillMember(*card, QStringLiteral("张三"));
            QWidget* w = control(*card, item);
            QVERIFY2(w, qPrintable(item));
            if (w->palette().color(QPalette::Base) == required)
                painted << item;
            // For the birth date the identity number is emptied too, or it would fill the birth
            // date back in.
            if (item == QLatin1String("A0107A"))
                type(edit(*card, "A0184"), QString());
            if (auto* b = qobject_cast<TCustomDBLookUpCombox*>(w))
                QVERIFY(b->CommitCode(QString()));
            else
                type(qobject_cast<QLineEdit*>(w), QString());
            messages().clear();
            click(*card, "btnSave");
            if (messages() != QStringList{"保存成功！"})
                refused << item;
            // The saved member is removed so each round starts with only P1 and P2 in A01.
            ExecSql(db(), "DELETE FROM A01 WHERE A0101 = '张三'");
        }
        // Both lists grow in item order, so they are equal only when the same items are painted
        // and refused.
        QVERIFY2(painted == refused, qPrintable(painted.join(u',') + QStringLiteral(" / ") + refused.join(u',')));
    }
};

int main(int argc, char** argv)
{
    // The card and the manager are widgets and need a QApplication before the test object runs;
    // qExec then runs every private slot with the command-line arguments.
    QApplication app(argc, argv);
    TestMemberCard t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_member_card.moc"

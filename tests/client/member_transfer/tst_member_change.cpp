// The member changes driven as a user works: from the member manager's list
// pop-up for the row's person (or from its menu, choosing the person first),
// the wizard's checks in their order, and the change saved with its log
// entry as one action.

#include "client/member/ui/FmPMManage.h"
#include "client/member_transfer/ui/FrmTransferInfoList.h"
#include "client/member_transfer/ui/PartyMemberChange.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/query/ui/InformationList.h"
#include "client/rights/RightManager.h"
#include "client/shell/SystemInfo.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/database/SqlExec.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

// What the user enters on the change page.
struct TEntry {
    QString date, type, reason, authority, level;
};

// Puts an entry into the change window's widgets, found by object name. edtDate must exist because
// it is used without a check. Reason, authority and level are set only when their widgets exist,
// so death and stop windows can take the same entry.
void fill(TPartyMemberChange* w, const TEntry& e)
{
    w->findChild<QLineEdit*>("edtDate")->setText(e.date);
    // Each radio button whose text equals the type gets checked. An empty type matches none, so
    // whatever was checked before stays checked, which is why checks() clears the buttons by hand.
    for (QRadioButton* b : w->findChildren<QRadioButton*>())
        if (b->text() == e.type)
            b->setChecked(true);
    // findText gives -1 for an empty or unknown text, and setCurrentIndex(-1) leaves the combo
    // with no selection. That is how the rows without a reason or a level reach their refusal.
    if (auto* reason = w->findChild<QComboBox*>("cbReason"))
        reason->setCurrentIndex(reason->findText(e.reason));
    // The text goes in as given, so the single space of the "leave: no authority" row reaches the
    // window unchanged.
    if (auto* authority = w->findChild<QLineEdit*>("edtAuthority"))
        authority->setText(e.authority);
    if (auto* level = w->findChild<QComboBox*>("cbLevel"))
        level->setCurrentIndex(level->findText(e.level));
}

} // namespace

// Each test gets a fresh fixture database and member manager from init(). cleanup() tears both
// down and puts back the version type that init() overrides.
class TestMemberChange : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;
    // Declared after m_fx, and reset before it in cleanup(), so the manager window is gone before
    // the fixture's database.
    std::unique_ptr<TfmPMManage> m_manager;
    TVersionType m_kept = TVersionType::vtSingle;
    QSqlDatabase db() const { return m_fx->db(); }

    // Collects the A0000 key of each row the manager's list shows now, trimmed so it compares with
    // plain keys such as "P1".
    QStringList listed()
    {
        QStringList keys;
        for (int row = 0; row < m_manager->ListCount(); ++row)
            keys << m_manager->List()->ListModel()->RawValue(row, QStringLiteral("A0000")).toString().trimmed();
        return keys;
    }
    // Selects the branch and makes the person's row current. It then builds the list menu and
    // returns the action whose visible text equals caption, or null when none does. A person not
    // listed gives row -1, whose index is invalid, so no row becomes current.
    QAction* popupAction(const QString& person, const QString& caption)
    {
        m_manager->SelectOrganization("001.001");
        const int row = listed().indexOf(person);
        m_manager->List()->setCurrentIndex(m_manager->List()->model()->index(row, 0));
        m_manager->PrepareListMenu();
        for (QAction* a : m_manager->ListMenu()->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    }
    // The person's state: category, C02 leaving items, C03 out items, A14 rows.
    QString state(const QString& person)
    {
        // Joins A0159 with the C02 and C03 columns by '|', with '-' for each null. The left joins
        // keep a person who has no C02 or C03 row, and value(0) yields an empty string when no A01
        // row matches. The fields run in the order A0159, C0221A, C0221, C0231, C0227, C0317,
        // C0321, C0323, so "6|20200315|20200315|251|21|20200315|003|001.001" gives C0231 as 251.
        return QueryColumn(db(),
                           "SELECT A0159 || '|' || coalesce(C0221A, '-') || '|' || coalesce(C0221, '-') || '|' || "
                           "coalesce(C0231, '-') || '|' || coalesce(C0227, '-') || '|' || coalesce(C0317, '-') || '|' "
                           "|| coalesce(C0321, '-') || '|' || coalesce(C0323, '-') FROM A01 "
                           "LEFT JOIN C02 USING (A0000) LEFT JOIN C03 USING (A0000) WHERE A0000 = ?",
                           {person})
            .value(0);
    }
    QStringList records(const QString& person)
    {
        // Each A14 row of the person as six '|'-joined columns. There is no ORDER BY, which is
        // enough here since every test expects at most one row.
        return QueryColumn(db(),
                           "SELECT A1404 || '|' || A1407A || '|' || A1407 || '|' || A1411A || '|' || A1414 || '|' || "
                           "A1417 FROM A14 WHERE A0000 = ?",
                           {person});
    }
    QStringList logActions()
    {
        // Action and table of each log entry with status 0, oldest first. Tests compare the whole
        // list, so any extra entry makes them fail.
        return QueryColumn(db(),
                           "SELECT LOGACTION || '|' || LOGTABLE FROM LOGINFO WHERE LOGSTATUS = 0 ORDER BY LOGTIME");
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<TOrgWindowFixture>();
        // Kept before the override below, so cleanup() can restore it.
        m_kept = SystemInfo().VersionType;
        // The log is kept on network installations.
        SystemInfo().VersionType = TVersionType::vtNetWorkClient;
        AddOrganization(db(), "001", "", "党委", "611");
        AddOrganization(db(), "001.001", "001", "一支部", "631");
        AddPerson(db(), "P1", "001.001");
        AddPerson(db(), "P2", "001.001", "4");
        AddPerson(db(), "P3", "001.001", "7"); // an inflow member
        ExecSql(db(), "UPDATE A01 SET A0101 = '张三' WHERE A0000 = 'P1'");
        // These joining dates are what the "before joining" checks compare against. 20100630,
        // 201006 and 20090101 fall before 20100701, while 20100701 itself passes the date check.
        // C0227 is set to 29 here, which the death and stop rows expect to find unchanged.
        ExecSql(db(), "INSERT INTO C02 (A0000, C0201A, C0201, C0227) VALUES ('P1', '20100701', '20100701', '29')");
        ExecSql(db(), "INSERT INTO C03 (A0000, C0301) VALUES ('P1', '001.001')");
        // The list builder for user admin and business PartyMember gets A01 as its main table. It
        // is then moved into the manager, and a failing PrepareList fails init.
        auto builder = TSQLDBManager(db()).LoadListBuilder(QStringLiteral("admin"), QStringLiteral("PartyMember"));
        builder->SetMainTable(QStringLiteral("A01"));
        m_manager = std::make_unique<TfmPMManage>();
        QVERIFY(m_manager->PrepareList(std::move(builder), QStringLiteral("PartyMember")));
        // Messages raised during setup are dropped, because every test compares the whole list
        // collected from here on.
        TOrgWindowFixture::Messages().clear();
    }
    void cleanup()
    {
        // The order is the reverse of init(): manager first, then the version type, then the
        // fixture.
        m_manager.reset();
        SystemInfo().VersionType = m_kept;
        m_fx.reset();
    }

    // Each row gives the menu caption, the radio text, the expected question, the state string
    // after saving, the A14 rows and the single log entry. Only the leave row writes an A14 row
    // and logs A14 along with C02/C03.
    void changeFromThePopup_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("a14");
        QTest::addColumn<QString>("log");
        QTest::newRow("leave") << "党员出党"
                               << "开除党籍"
                               << "确定张三出党吗?"
                               << "6|20200315|20200315|251|21|20200315|003|001.001"
                               << QStringList{"4315|20200315|20200315|某县纪委|4|21"} << "出党操作|A14/C02/C03";
        QTest::newRow("death") << "党员死亡"
                               << "因公死亡"
                               << "确定张三已死亡吗?"
                               << "6|20200315|20200315|212|29|20200315|005|001.001" << QStringList{}
                               << "死亡操作|C02/C03";
        QTest::newRow("stop") << "停止党籍"
                              << "停止党籍"
                              << "确定张三停止党籍吗?"
                              << "6|20200315|20200315|261|29|20200315|004|001.001" << QStringList{}
                              << "停止党籍操作|C02/C03";
    }
    void changeFromThePopup()
    {
        QFETCH(QString, caption);
        QFETCH(QString, type);
        QFETCH(QString, question);
        QFETCH(QString, after);
        QFETCH(QStringList, a14);
        QFETCH(QString, log);
        QAction* action = popupAction("P1", caption);
        QVERIFY(action);
        QString label;
        // The handler is installed before the action is triggered, since the window it fills is
        // opened by that trigger. The label is read inside the handler, while the window still
        // exists.
        OnModal<TPartyMemberChange>([&](TPartyMemberChange* w) {
            label = w->findChild<QLabel*>("lblPerson")->text();
            // The same reason, authority and level are passed for every kind; fill() skips the
            // widgets a death or stop window lacks.
            fill(w, {"20200315", type, "违反政治纪律", "某县纪委", "县（市、区、旗）级"});
            w->findChild<QPushButton*>("btnOk")->click();
        });
        action->trigger();
        QCOMPARE(label, QStringLiteral("一支部:张三"));
        // Both messages arrive in order: the confirmation question, then the success message.
        QCOMPARE(TOrgWindowFixture::Messages(), (QStringList{question, "保存成功"}));
        QCOMPARE(state("P1"), after);
        QCOMPARE(records("P1"), a14);
        QCOMPARE(logActions(), QStringList{log});
        // The manager lists members only: the person has left its list.
        QVERIFY(!listed().contains("P1"));
        // P2 staying in the list shows the list was reloaded rather than emptied.
        QVERIFY(listed().contains("P2"));
    }

    // The checks in the window's order; each refusal leaves the person as he was.
    void checks_data()
    {
        // The kind is passed as an int and cast to TMemberChangeKind in checks(). The leave rows
        // use 1, death 2 and stop 3.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("authority");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("message");
        // Shared valid values. Each row spoils one field, so its message shows which check fires
        // at that point. The "joining day, no type" row uses 20100701, equal to the joining date,
        // so the date checks pass and the type check is reached.
        const QString t = "开除党籍", r = "违反政治纪律", a = "某县纪委", l = "县（市、区、旗）级";
        QTest::newRow("leave: no date") << 1 << "" << t << r << a << l << "请输入出党时间";
        QTest::newRow("leave: seven digits") << 1 << "2020031" << t << r << a << l << "请输入正确的出党时间";
        QTest::newRow("leave: no such day") << 1 << "20200230" << t << r << a << l << "请输入正确的出党时间";
        QTest::newRow("leave: after today") << 1 << "29990101" << t << r << a << l << "请输入正确的出党时间";
        QTest::newRow("leave: before joining") << 1 << "20100630" << t << r << a << l << "出党时间不能早于入党时间！";
        QTest::newRow("leave: joining day, no type") << 1 << "20100701"
                                                     << "" << r << a << l << "请选中出党类型";
        QTest::newRow("leave: no reason") << 1 << "20200315" << t << "" << a << l << "请选中出党原因";
        QTest::newRow("leave: no authority") << 1 << "20200315" << t << r << " " << l << "请输入批准机关";
        QTest::newRow("leave: no level") << 1 << "20200315" << t << r << a << ""
                                         << "请选中批准机关级别";
        QTest::newRow("death: no date") << 2 << ""
                                        << "牺牲"
                                        << ""
                                        << ""
                                        << ""
                                        << "请输入党员死亡时间";
        // Six digits with month 13. "201006" is also six digits, one month before the joining
        // month 201007, and reaches the joining check instead.
        QTest::newRow("death: month 13") << 2 << "201013"
                                         << "牺牲"
                                         << ""
                                         << ""
                                         << ""
                                         << "请输入正确的死亡时间";
        QTest::newRow("death: before joining") << 2 << "201006"
                                               << "牺牲"
                                               << ""
                                               << ""
                                               << ""
                                               << "死亡时间不能早于入党时间！";
        QTest::newRow("death: no type") << 2 << "20200315"
                                        << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "请选择死亡类型";
        QTest::newRow("stop: no date") << 3 << ""
                                       << "停止党籍"
                                       << ""
                                       << ""
                                       << ""
                                       << "请输入停止党籍时间";
        QTest::newRow("stop: not a date") << 3 << "1889"
                                          << "停止党籍"
                                          << ""
                                          << ""
                                          << ""
                                          << "请输入正确的停止党籍时间";
        QTest::newRow("stop: before joining") << 3 << "20090101"
                                              << "停止党籍"
                                              << ""
                                              << ""
                                              << ""
                                              << "停止党籍时间不能早于入党时间！";
    }
    void checks()
    {
        QFETCH(int, kind);
        QFETCH(QString, date);
        QFETCH(QString, type);
        QFETCH(QString, reason);
        QFETCH(QString, authority);
        QFETCH(QString, level);
        QFETCH(QString, message);
        const QString before = state("P1");
        // Built directly rather than through the manager, so no modal loop is involved and the
        // click returns once the checks have run.
        TPartyMemberChange w(db(), static_cast<TMemberChangeKind>(kind), "P1");
        fill(&w, {date, type, reason, authority, level});
        // Auto-exclusive buttons cannot uncheck the one checked button with setChecked(false), so
        // exclusivity is turned off first to leave none checked.
        if (type.isEmpty())
            for (QRadioButton* b : w.findChildren<QRadioButton*>())
                b->setAutoExclusive(false), b->setChecked(false);
        w.findChild<QPushButton*>("btnOk")->click();
        // Exactly one message is expected, so the first failing check stops the rest and no
        // confirmation question is asked.
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{message});
        QVERIFY(!w.Saved());
        QCOMPARE(state("P1"), before);
        QVERIFY(logActions().isEmpty());
    }

    void declinedChangesNothing()
    {
        const QString before = state("P1");
        // Queues a "no" for the confirmation question that the click raises.
        TOrgWindowFixture::Answers() << false;
        TPartyMemberChange w(db(), TMemberChangeKind::Death, "P1");
        fill(&w, {"20200315", "牺牲", {}, {}, {}});
        w.findChild<QPushButton*>("btnOk")->click();
        // Only the question is expected, with no success message after it.
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{"确定张三已死亡吗?"});
        QCOMPARE(state("P1"), before);
        QVERIFY(logActions().isEmpty());
    }

    // Any failing part undoes the whole change, its log entry included.
    void failureUndoesTheWholeChange()
    {
        const QString before = state("P1");
        // Through the owner connection, every A14 row with a non-null A1404 is rejected, so the
        // A14 insert of a leave fails after confirmation. The checks below then find C02, C03 and
        // the log unchanged as well.
        ExecSql(m_fx->ownerDb(), "ALTER TABLE A14 ADD CONSTRAINT refuse_all CHECK (A1404 IS NULL)");
        TPartyMemberChange w(db(), TMemberChangeKind::Leave, "P1");
        fill(&w, {"20200315", "退党除名", "违反政治纪律", "某县纪委", "县（市、区、旗）级"});
        w.findChild<QPushButton*>("btnOk")->click();
        QCOMPARE(TOrgWindowFixture::Messages().size(), 2); // the question, then the failure
        QVERIFY(!w.Saved());
        QCOMPARE(state("P1"), before);
        QVERIFY(records("P1").isEmpty());
        QVERIFY(logActions().isEmpty());
        // The window keeps what was entered.
        QCOMPARE(w.findChild<QLineEdit*>("edtDate")->text(), QStringLiteral("20200315"));
    }

    // A person already off the rolls is not changed a second time.
    void formerMemberIsRefused()
    {
        // Gives P1 the A0159 value that a successful change writes (the leading "6" of the
        // expected states), so P1 reads as already changed.
        ExecSql(db(), "UPDATE A01 SET A0159 = '6' WHERE A0000 = 'P1'");
        const QString before = state("P1");
        TPartyMemberChange w(db(), TMemberChangeKind::Stop, "P1");
        fill(&w, {"20200315", "停止党籍", {}, {}, {}});
        w.findChild<QPushButton*>("btnOk")->click();
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{"只能对党员进行此项操作！"});
        QCOMPARE(state("P1"), before);
    }

    // From the menu the person is chosen first, from the user's organizations.
    void menuChoosesThePersonFirst()
    {
        // The handler walks the wizard. A first Next with nobody chosen yields the first message.
        // The tree then selects the branch, and the listed names are pushed into Messages so their
        // content is checked in order with the rest.
        OnModal<TPartyMemberChange>([](TPartyMemberChange* w) {
            w->findChild<QPushButton*>("btnNext")->click(); // nobody chosen
            auto* tree = w->findChild<TFastTreeView*>("tvOrg");
            tree->SelectById("001.001");
            auto* members = w->findChild<QListWidget*>("lstMembers");
            QStringList names;
            for (int i = 0; i < members->count(); ++i)
                names << members->item(i)->text();
            TOrgWindowFixture::Messages() << names.join(",");
            // The expected "人员P2,张三" shows that P3 is not offered.
            members->setCurrentRow(names.indexOf("人员P2"));
            w->findChild<QPushButton*>("btnNext")->click();
            fill(w, {"20200315", "其他死亡", {}, {}, {}});
            w->findChild<QPushButton*>("btnOk")->click();
        });
        m_manager->SelectOrganization("001.001");
        // The branch is selected before the numbered function action is triggered.
        m_manager->FunctionAction(23324)->trigger();
        QCOMPARE(TOrgWindowFixture::Messages(),
                 (QStringList{"请选中党员", "人员P2,张三", "确定人员P2已死亡吗?", "保存成功"}));
        // C0227 reads '-' because P2 had no C02 row and this change does not fill it, while P1's
        // 29 from init() survives its death and stop changes.
        QCOMPARE(state("P2"), QStringLiteral("6|20200315|20200315|213|-|20200315|005|001.001"));
    }

    // The member manager's menu opens the transfer list on a network
    // installation; a branch's user is refused it.
    void transferListFromTheMenu_data()
    {
        QTest::addColumn<QString>("userOrg");
        QTest::addColumn<bool>("opens");
        QTest::newRow("committee") << "001" << true;
        QTest::newRow("branch") << "001.001" << false;
    }
    void transferListFromTheMenu()
    {
        QFETCH(QString, userOrg);
        QFETCH(bool, opens);
        SystemInfo().CurrentUser.OrgCode = userOrg;
        int opened = 0;
        // The handler is registered only when the list should open, and it closes the list so
        // trigger() can return.
        if (opens)
            OnModal<TfrmTransferInfoList>([&opened](TfrmTransferInfoList* list) {
                ++opened;
                list->close();
            });
        QAction* action = m_manager->FunctionAction(23344);
        // The action is enabled for both users; the branch user is refused only when it runs, by
        // the message below.
        QVERIFY(action && action->isEnabled());
        action->trigger();
        QCOMPARE(opened, opens ? 1 : 0);
        QCOMPARE(TOrgWindowFixture::Messages(), opens ? QStringList{} : QStringList{"没有权限使用此项功能！"});
    }

    // The right of the change's function is checked when the pop-up runs it.
    void popupChecksTheRight()
    {
        // A user of organization 001 is added and logged in, with no rights granted in this test.
        TUser clerk;
        clerk.UserId = 20;
        clerk.UserLog = QStringLiteral("clerk");
        clerk.UserName = QStringLiteral("王小明");
        clerk.OrgCode = QStringLiteral("001");
        QVERIFY(TRightDBManager(db()).AddUser(clerk, QStringLiteral("Secret99")));
        m_fx->Login(QStringLiteral("clerk"));
        const QString before = state("P1");
        QAction* action = popupAction("P1", "党员出党");
        QVERIFY(action);
        action->trigger();
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{"您没有使用此功能的权限！"});
        QCOMPARE(state("P1"), before);
    }
};

int main(int argc, char** argv)
{
    // A QApplication is needed because the tests create widgets. qExec runs the private slots,
    // each between init() and cleanup().
    QApplication app(argc, argv);
    TestMemberChange t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_member_change.moc"

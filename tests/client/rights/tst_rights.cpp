/*
 * Exercises the rights layer against a fresh TTestDatabase in each test. It covers TRightDBManager
 * storing users, roles and grants, the function menu and toolbar built from those grants, the
 * password rules and password windows, and the guards that check a right when a command runs.
 * Message boxes are routed to record, so each test checks the expected dialog texts as a list in
 * g_messages, which init empties. Tests that change the shared SystemInfo() or install a global
 * hook set it back at their end, so the next test starts with the single version and an empty
 * user.
 */
#include "client/rights/PasswordRules.h"
#include "client/rights/RightManager.h"
#include "client/rights/ui/FmSingleRightManagerUserForm.h"
#include "client/rights/ui/FunctionMenuBar.h"
#include "client/rights/ui/SessionLoader.h"
#include "client/shell/LauncherCommands.h"
#include "client/shell/LoginService.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/FrmFlashJacket.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "common/database/SqlExec.h"

#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QtTest>

namespace {
// Every text shown through the message-box hook, in order; cleared before each test so a test
// compares only its own messages.
QStringList g_messages;
// Records the text and answers true, so any question counts as confirmed; the second argument,
// which tells whether it is a question, is ignored.
bool record(const QString& text, bool)
{
    g_messages << text;
    return true;
}

// A small function tree of its own (numbers no real module uses):
// 9001 root (not grantable) > 90011 granted to nobody, 90012 granted to the
// role, 90013 separator, 90014 granted to the user but not in menus,
// 90015 granted to the user with a child 900151 granted too.
void addFunctions(const QSqlDatabase& db)
{
    // PARENTID '900' hangs 9001 under the parent that the menu tests pass, and FLAG 99 matches the
    // flag they pass. 90016 has VISIBLE 0.
    ExecSql(db,
            QStringLiteral("INSERT INTO T_FUNCTION (ID, PARENTID, TITLE, MENUVISIBLE, RIGHTVISIBLE, VISIBLE, FLAG, "
                           "SORT, LOCATION) VALUES "
                           "(9001, '900', '测试', 1, '0', 1, 99, 1, NULL),"
                           "(90011, '9001', '增加', 1, '1', 1, 99, 1, NULL),"
                           "(90012, '9001', '修改', 1, '1', 1, 99, 2, 'Ctrl+E'),"
                           "(90013, '9001', '-', 1, '1', 1, 99, 3, NULL),"
                           "(90014, '9001', '隐藏', 0, '1', 1, 99, 4, NULL),"
                           "(90015, '9001', '导出', 1, '1', 1, 99, 5, NULL),"
                           "(900151, '90015', '导出表格', 1, '1', 1, 99, 1, NULL),"
                           "(90016, '9001', '停用', 1, '0', 0, 99, 6, NULL)"));
    // Gives every function id from 9001 up to 999999 a T_RIGHTS_FUN row with RIGHTS 1, which takes
    // in all the test functions, 900151 included.
    ExecSql(
        db,
        QStringLiteral(
            "INSERT INTO T_RIGHTS_FUN (FUNID, RIGHTS) SELECT ID, 1 FROM T_FUNCTION WHERE ID >= 9001 AND ID < 1000000"));
    // Role 5 lets functionRightsAndMenus attach the clerk to a role and grant 90012 through it.
    ExecSql(db, QStringLiteral("INSERT INTO SYS_ROLE (ROLEID, ROLENAME) VALUES (5, 'clerks')"));
}
} // namespace

// Qt Test case; each private slot runs as one test, with init before it.
class TestRights : public QObject {
    Q_OBJECT

    TUser m_clerk;

    // Stores a clerk with id 20, login clerk, organization 001.002 and password Secret99, and
    // keeps him in m_clerk for later use as the session user and for FunctionRights. m_clerk is
    // reset first so no field from an earlier test stays in it.
    void addClerk(TRightDBManager& m)
    {
        m_clerk = TUser();
        m_clerk.UserId = 20;
        m_clerk.UserLog = QStringLiteral("clerk");
        m_clerk.UserName = QStringLiteral("王小明");
        m_clerk.OrgCode = QStringLiteral("001.002");
        QVERIFY(m.AddUser(m_clerk, QStringLiteral("Secret99")));
    }

private slots:
    // Installed once for the whole run, so every message box in these tests goes to record instead
    // of a window.
    void initTestCase() { SetMessageBoxHook(&record); }
    void init() { g_messages.clear(); }

    void rightIsOneRowOrNone()
    {
        TTestDatabase t;
        TRightDBManager m(t.db());
        // Counts only user 7's rows, so rights held by seeded users do not enter.
        auto count = [&]() {
            return QueryValue(t.db(), QStringLiteral("SELECT count(*) FROM SYS_USER_RIGHT WHERE USERID = 7")).toInt();
        };
        // The padded ' 001.002 ' and the plain code fill one and the same row, so the code is
        // stored trimmed and a second grant adds nothing.
        m.SetRight(7, QStringLiteral(" 001.002 "), QStringLiteral("D01"), false, true);
        m.SetRight(7, QStringLiteral("001.002"), QStringLiteral("D01"), false, true);
        QCOMPARE(count(), 1);
        // Revoking a right that was never granted leaves the existing row alone: the count stays
        // 1.
        m.SetRight(7, QStringLiteral("999"), QStringLiteral("FUNCTION"), false, false);
        QCOMPARE(count(), 1);
        m.SetRight(7, QStringLiteral("001.002"), QStringLiteral("D01"), false, false);
        QCOMPARE(count(), 0);
    }

    void deleteRoleTakesItsRights()
    {
        TTestDatabase t;
        TRightDBManager m(t.db());
        TRole r;
        r.RoleId = 3;
        r.RoleName = QStringLiteral("reporters");
        QVERIFY(m.AddRole(r));
        QCOMPARE(m.GetRole(3)->IsSystem, 0);
        // The fourth argument true files the grant under role 3 in SYS_ROLE_RIGHT instead of under
        // a user.
        m.SetRight(3, QStringLiteral("23111"), QStringLiteral("FUNCTION"), true, true);
        // DeleteRole is expected to remove both the role and every SYS_ROLE_RIGHT row it held.
        QVERIFY(m.DeleteRole(r));
        QVERIFY(!m.GetRole(3));
        QVERIFY(!QueryHasRows(t.db(), QStringLiteral("SELECT 1 FROM SYS_ROLE_RIGHT WHERE ROLEID = 3")));
    }

    void usersAndPasswords()
    {
        TTestDatabase t;
        TRightDBManager m(t.db());
        addClerk(m);
        const auto stored = m.GetUserByLog(QStringLiteral("clerk"));
        QVERIFY(stored);
        QVERIFY(!stored->IsSystemUser);
        QCOMPARE(stored->OrgCode, QStringLiteral("001.002"));
        const QString hash =
            QueryValue(t.db(), QStringLiteral("SELECT PASSWORD FROM SYS_OPERATE WHERE USERID = 20")).toString();
        // The stored value is an Argon2id hash string, not Secret99 itself.
        QVERIFY(hash.startsWith(QStringLiteral("$argon2id$")));

        TUser changed = *stored;
        changed.UserName = QStringLiteral("王大明");
        QVERIFY(m.UpdateUser(changed));
        // UpdateUser without a password leaves the stored hash exactly as it was.
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SELECT PASSWORD FROM SYS_OPERATE WHERE USERID = 20")).toString(),
                 hash);
        QVERIFY(m.UpdateUser(changed, QStringLiteral("NewPass77")));
        // IF NOT EXISTS makes this a no-op when D01 is already there; either way the table exists
        // before CheckLogin runs.
        ExecSql(t.db(),
                QStringLiteral(
                    "CREATE TABLE IF NOT EXISTS D01 (D0107 varchar(70), D0101 varchar(100), D0127 varchar(70))"));
        // The test expects the new password to log in even when typed in lower case, and the old
        // one to fail.
        QVERIFY(TLoginService(t.db()).CheckLogin(QStringLiteral("clerk"), QStringLiteral("newpass77")));
        QVERIFY(!TLoginService(t.db()).CheckLogin(QStringLiteral("clerk"), QStringLiteral("Secret99")));

        // The system user stays; an ordinary one goes with its rights.
        QVERIFY(!m.DeleteUser(*m.GetUserByLog(QStringLiteral("admin"))));
        QVERIFY(m.GetUserByLog(QStringLiteral("admin")));
        // A grant for user 20 is made first, so the test can see that DeleteUser takes it along.
        m.SetRight(20, QStringLiteral("001"), QStringLiteral("D01"), false, true);
        QVERIFY(m.DeleteUser(changed));
        QVERIFY(!m.GetUserById(20));
        QVERIFY(!QueryHasRows(t.db(), QStringLiteral("SELECT 1 FROM SYS_USER_RIGHT WHERE USERID = 20")));
    }

    void functionRightsAndMenus()
    {
        TTestDatabase t;
        addFunctions(t.db());
        TRightDBManager m(t.db());
        addClerk(m);
        // Puts the clerk in role 5, so 90012 reaches him through the role while 90014, 90015 and
        // 900151 are his own.
        ExecSql(t.db(), QStringLiteral("UPDATE SYS_OPERATE SET ROLEID = 5 WHERE USERID = 20"));
        m.SetRight(5, QStringLiteral("90012"), QStringLiteral("FUNCTION"), true, true);
        for (const char* id : {"90014", "90015", "900151"})
            m.SetRight(20, QLatin1String(id), QStringLiteral("FUNCTION"), false, true);

        const QSet<int> clerkRights = m.FunctionRights(m_clerk);
        const QSet<int> ours{9001, 90011, 90012, 90014, 90015, 900151, 90016};
        const QSet<int> expected{9001, 90012, 90014, 90015, 900151};
        // FunctionRights also returns seeded ids, so only the test ids are compared. 9001 is in
        // although never granted; 90011, granted to nobody, is out; 90012 comes from the role;
        // 90014, 90015 and 900151 are the clerk's own; 90016 is out with VISIBLE 0.
        QCOMPARE(clerkRights & ours, expected);
        TUser admin = *m.GetUserByLog(QStringLiteral("admin"));
        // With the copy marked as the system user, 90011 counts without any grant.
        admin.IsSystemUser = true;
        QVERIFY(m.FunctionRights(admin).contains(90011));
        QVERIFY(!m.FunctionRights(admin).contains(90016)); // out of use for everyone

        // One top item, 9001, is expected; its children follow their SORT values.
        const TFunctionMenu menu = LoadFunctionMenu(t.db(), QStringLiteral("900"), 99, clerkRights);
        QCOMPARE(menu.TopLevel.size(), 1);
        const auto& items = menu.TopLevel.first().Children;
        QStringList titles;
        for (const auto& e : items)
            titles << e.Title;
        // Not granted: gone; separator: stays; not in menus: only an action.
        QCOMPARE(titles, (QStringList{QStringLiteral("修改"), QStringLiteral("-"), QStringLiteral("导出")}));
        // Caption is a blank, the title, a blank and the LOCATION shortcut: ' ' + '修改' + ' ' +
        // 'Ctrl+E'.
        QCOMPARE(items[0].Caption, QStringLiteral(" 修改 Ctrl+E"));
        // The export entry keeps its granted child 900151.
        QCOMPARE(items[2].Children.size(), 1);
        // 90014 has MENUVISIBLE 0, so it appears only in HiddenActions.
        QCOMPARE(menu.HiddenActions.size(), 1);
        QCOMPARE(menu.HiddenActions.first().Id, 90014);
    }

    void loginLoadsTheSessionStructures()
    {
        TTestDatabase t;
        InstallSessionLoader();
        // Runs the loader that InstallSessionLoader put in place for the admin. Afterwards the
        // global CurrentStructure and CurrentCustomStructure are expected to be filled.
        RunSessionLoader(t.db(), *TRightDBManager(t.db()).GetUserByLog(QStringLiteral("admin")));
        QVERIFY(CurrentStructure && CurrentStructure->FindTable(QStringLiteral("D01")));
        QVERIFY(CurrentCustomStructure);
        const TCustomBusiness* org = CurrentCustomStructure->FindBusiness(QStringLiteral("PartyOrg"));
        QVERIFY(org && org->FindTable(QStringLiteral("D01")));
        // Empties the installed loader so later tests do not run it.
        SetSessionLoader({});
    }

    void passwordChangeRules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<bool>("network");
        QTest::addColumn<QString>("refusal");
        // Rows hit the checks in this order: an empty password, an empty confirmation (a lone
        // blank counts as empty), the initial password, fewer than six characters, then a
        // mismatch. An empty refusal means the pair is accepted.
        QTest::newRow("empty") << ""
                               << "" << true << "密码不能为空";
        QTest::newRow("no confirmation") << "abcdef1"
                                         << " " << true << "确认密码不能为空";
        QTest::newRow("default") << "908172"
                                 << "908172" << true << "密码不能为初始密码";
        // Blanks are trimmed before checking: ' 908172 ' is still the initial password, and 'abc12
        // ' has five characters.
        QTest::newRow("default with blanks") << " 908172 "
                                             << "908172" << true << "密码不能为初始密码";
        QTest::newRow("short with blanks") << "abc12  "
                                           << "abc12" << true << "密码不能少于6位";
        QTest::newRow("short") << "abc12"
                               << "abc12" << true << "密码不能少于6位";
        QTest::newRow("differ") << "abcdef1"
                                << "abcdef2" << true << "密码与重复密码输入应该一致！请确认输入是否正确！";
        QTest::newRow("good") << "abcdef1"
                              << "abcdef1" << true << "";
        // With network false only the comparison is made: the initial password passes, yet 'a'
        // against 'b' is still refused.
        QTest::newRow("stand-alone takes any pair") << "908172"
                                                    << "908172" << false << "";
        QTest::newRow("stand-alone still compares")
            << "a"
            << "b" << false << "密码与重复密码输入应该一致！请确认输入是否正确！";
    }
    void passwordChangeRules()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(bool, network);
        // QTEST compares the returned refusal with the row's refusal column.
        QTEST(PasswordChangeRefusal(password, confirmation, network), "refusal");
    }

    void passwordChangeWindow()
    {
        TTestDatabase t;
        // The network version and an admin still flagged with the default password are set before
        // the form is built.
        SystemInfo().VersionType = TVersionType::vtNetWorkServer;
        SystemInfo().CurrentUser = *TRightDBManager(t.db()).GetUserByLog(QStringLiteral("admin"));
        SystemInfo().CurrentUser.PasswordIsDefault = true;
        TfmSingleRightManagerUserForm form(t.db());
        QVERIFY(!form.btnCancel->isVisibleTo(&form)); // only a valid change leaves it
        form.edtPassword->setText(QStringLiteral("908172"));
        form.edtConfirm->setText(QStringLiteral("908172"));
        // This click is refused as the initial password. The second, valid pair is stored and
        // reported, so g_messages ends with exactly those two texts.
        form.btnOk->click();
        form.edtPassword->setText(QStringLiteral("Good'Pass1"));
        form.edtConfirm->setText(QStringLiteral("Good'Pass1"));
        form.btnOk->click();
        QCOMPARE(g_messages, (QStringList{QStringLiteral("密码不能为初始密码"), QStringLiteral("修改成功")}));
        // A stored change also clears the flag on the session user.
        QVERIFY(!SystemInfo().CurrentUser.PasswordIsDefault);
        ExecSql(t.db(),
                QStringLiteral(
                    "CREATE TABLE IF NOT EXISTS D01 (D0107 varchar(70), D0101 varchar(100), D0127 varchar(70))"));
        // The quote survives storing, and the new password works in lower case.
        QVERIFY(TLoginService(t.db()).CheckLogin(QStringLiteral("admin"), QStringLiteral("good'pass1")));
        // Sets the single version and an empty user back for the tests that follow.
        SystemInfo().VersionType = TVersionType::vtSingle;
        SystemInfo().CurrentUser = TUser();
    }

    // The stand-alone administrator whose password is still empty must set
    // a proper one: the window has no way out but a valid change.
    void standAloneAdministratorSetsAPasswordAtTheFirstLogin()
    {
        TTestDatabase t;
        SystemInfo().VersionType = TVersionType::vtSingle;
        // Empties the admin's password, the state that the comment above calls a password still
        // empty.
        ExecSql(t.db(), QStringLiteral("UPDATE SYS_OPERATE SET PASSWORD = '' WHERE lower(USERLOG) = 'admin'"));
        ExecSql(t.db(),
                QStringLiteral(
                    "CREATE TABLE IF NOT EXISTS D01 (D0107 varchar(70), D0101 varchar(100), D0127 varchar(70))"));
        // The empty password logs in, and the user comes back flagged as still holding the
        // default.
        const std::optional<TUser> admin = TLoginService(t.db()).CheckLogin(QStringLiteral("admin"), QString());
        QVERIFY(admin);
        QVERIFY(admin->PasswordIsDefault);
        SystemInfo().CurrentUser = *admin;
        TfmSingleRightManagerUserForm form(t.db());
        // Shown on screen so that visibility, Escape and close() act as they would for a user.
        form.show();
        QVERIFY(!form.btnCancel->isVisible());
        // Neither Escape nor close() takes the window down while no valid password is set; close()
        // returns false.
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(form.isVisible());
        QVERIFY(!form.close());
        // An empty, the initial and a short password are refused.
        for (const QString& tried : {QString(), QStringLiteral("908172"), QStringLiteral("abc12")}) {
            form.edtPassword->clear();
            form.edtConfirm->clear();
            // keyClicks types key by key, the way a user would, not through setText.
            QTest::keyClicks(form.edtPassword, tried);
            QTest::keyClicks(form.edtConfirm, tried);
            QTest::mouseClick(form.btnOk, Qt::LeftButton);
            QVERIFY(form.isVisible());
        }
        QCOMPARE(g_messages,
                 (QStringList{QStringLiteral("密码不能为空"), QStringLiteral("密码不能为初始密码"),
                              QStringLiteral("密码不能少于6位")}));
        // The refused attempts stored nothing: the empty password still logs in.
        QVERIFY(TLoginService(t.db()).CheckLogin(QStringLiteral("admin"), QString()));
        form.edtPassword->clear();
        form.edtConfirm->clear();
        QTest::keyClicks(form.edtPassword, QStringLiteral("Alone123"));
        QTest::keyClicks(form.edtConfirm, QStringLiteral("Alone123"));
        QTest::mouseClick(form.btnOk, Qt::LeftButton);
        // Only the valid pair accepts the dialog.
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(!SystemInfo().CurrentUser.PasswordIsDefault);
        // After the change the empty password no longer logs in.
        QVERIFY(!TLoginService(t.db()).CheckLogin(QStringLiteral("admin"), QString()));
        QVERIFY(TLoginService(t.db()).CheckLogin(QStringLiteral("admin"), QStringLiteral("Alone123")));

        // With a password set, the stand-alone window may be left again.
        TfmSingleRightManagerUserForm later(t.db());
        later.show();
        // Cancel is shown now and closes the window as Rejected.
        QVERIFY(later.btnCancel->isVisible());
        QTest::mouseClick(later.btnCancel, Qt::LeftButton);
        QCOMPARE(later.result(), int(QDialog::Rejected));
        SystemInfo().CurrentUser = TUser();
    }

    // The user removed by another administrator since the login: the dialog
    // says so and stays open; nothing is stored.
    void passwordChangeOfAVanishedUser()
    {
        TTestDatabase t;
        TRightDBManager m(t.db());
        addClerk(m);
        SystemInfo().CurrentUser = m_clerk;
        // The session still holds the clerk, but his row is gone before the form is built.
        QVERIFY(m.DeleteUser(m_clerk));
        TfmSingleRightManagerUserForm form(t.db());
        form.edtPassword->setText(QStringLiteral("Good'Pass1"));
        form.edtConfirm->setText(QStringLiteral("Good'Pass1"));
        form.btnOk->click();
        QCOMPARE(g_messages, QStringList{QStringLiteral("当前用户（clerk）已不存在，密码未修改！")});
        // result() stays Rejected: the click did not accept the dialog.
        QCOMPARE(form.result(), int(QDialog::Rejected));
        // The refused change did not bring the user back.
        QVERIFY(!m.GetUserById(m_clerk.UserId));
        SystemInfo().CurrentUser = TUser();
    }

    void systemAdministrationNeedsItsRight()
    {
        TTestDatabase t;
        TRightDBManager m(t.db());
        addClerk(m);
        SystemInfo().CurrentUser = m_clerk;
        // The guard checks the session user's rights before a launcher command opens anything.
        InstallCommandGuard();
        int opened = 0;
        // Counts openings of the administration window instead of showing it.
        TfrmFlashJacket::SetOpener(LauncherCommand::Administration, [&](QWidget*) { ++opened; });
        TfrmFlashJacket window;
        window.Start(TVersionType::vtNetWorkClient);
        // Without a right both commands are refused, one message each, and nothing opens.
        window.handleCommand(QStringLiteral("6"), QStringLiteral("show"));
        window.handleCommand(QStringLiteral("5"), QStringLiteral("show"));
        QCOMPARE(opened, 0);
        QCOMPARE(g_messages.size(), 2);
        QCOMPARE(g_messages.first(), QStringLiteral("您没有使用此功能的权限！"));

        // Takes the smallest grantable seeded function id beginning with 24; ID::text is
        // PostgreSQL's cast, so LIKE can match on the digits. Once the clerk holds it, command 6
        // reaches the administration opener.
        const QString adminFunction =
            QueryValue(
                t.db(),
                QStringLiteral("SELECT min(ID) FROM T_FUNCTION WHERE ID::text LIKE '24%' AND RIGHTVISIBLE = '1'"))
                .toString();
        m.SetRight(20, adminFunction, QStringLiteral("FUNCTION"), false, true);
        window.handleCommand(QStringLiteral("6"), QStringLiteral("show"));
        QCOMPARE(opened, 1);
        // Removes the guard and the opener so later windows run without them.
        TfrmFlashJacket::SetCommandGuard({});
        TfrmFlashJacket::SetOpener(LauncherCommand::Administration, {});
        SystemInfo().CurrentUser = TUser();
    }

    void commandsCheckTheRightWhenTheyRun()
    {
        TTestDatabase t;
        addFunctions(t.db());
        TRightDBManager m(t.db());
        addClerk(m);
        // Only 90015 is granted, so 90011 gets no action.
        m.SetRight(20, QStringLiteral("90015"), QStringLiteral("FUNCTION"), false, true);
        SystemInfo().CurrentUser = m_clerk;

        QMainWindow window;
        // Builds the menu under parent '900' for flag 99; the hash maps each granted id to its
        // QAction.
        const QHash<int, QAction*> actions =
            BuildFunctionMenu(&window, QStringLiteral("900"), window.menuBar(), 99, t.db());
        QVERIFY(actions.contains(90015));
        QVERIFY(!actions.contains(90011));
        // Actions are named Action<id> and submenus Menu<id>.
        QCOMPARE(actions[90015]->objectName(), QStringLiteral("Action90015"));
        QVERIFY(window.menuBar()->findChild<QMenu*>(QStringLiteral("Menu9001")));

        // Toolbar: only granted functions get a button, each the menu's own
        // action; a new bar number starts after a separator.
        ExecSql(t.db(),
                QStringLiteral("INSERT INTO T_TOOLBAR (FUNID, FORMNAME, TOOLBTNVISIBLE, BARID, SORT, CAPTION) VALUES "
                               "(90011, 'TfmTest', 1, 1, 1, '增加'), (90015, 'TfmTest', 1, 2, 1, '导出'),"
                               "(900151, 'TfmTest', 0, 2, 2, '导出表格'), (90015, 'TfmOther', 1, 1, 1, '导出')"));
        // 900151 is granted only after the menu was built, so actions has no entry for it; its
        // toolbar row also has TOOLBTNVISIBLE 0.
        m.SetRight(20, QStringLiteral("900151"), QStringLiteral("FUNCTION"), false, true);
        QToolBar toolbar;
        // Rows of TfmOther are ignored and 90011 lacks the right. Bar 1 is therefore empty, and no
        // separator comes before the bar-2 button, which is the menu's own QAction.
        BuildFunctionToolbar(&toolbar, QStringLiteral("TfmTest"), actions, t.db());
        QCOMPARE(toolbar.actions(), (QList<QAction*>{actions[90015]}));

        int runs = 0;
        // The test expects the right to be read again on each trigger, not once when the action is
        // bound.
        BindFunctionAction(actions[90015], 90015, t.db(), [&]() { ++runs; });
        actions[90015]->trigger();
        QCOMPARE(runs, 1);
        // The right is taken away while the window is open: the command refuses.
        m.SetRight(20, QStringLiteral("90015"), QStringLiteral("FUNCTION"), false, false);
        actions[90015]->trigger();
        QCOMPARE(runs, 1);
        // The refused run shows one no-right message and does not call the command.
        QCOMPARE(g_messages, QStringList{QStringLiteral("您没有使用此功能的权限！")});
        SystemInfo().CurrentUser = TUser();
    }
};

// QTEST_MAIN supplies main() with an application object; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestRights)
#include "tst_rights.moc"

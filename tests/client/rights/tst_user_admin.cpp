/*
 * Drives the user administration windows against a fresh TTestDatabase in each test: the user list
 * form, the user dialog it opens modally for new and changed users, and the party-organization
 * chooser opened from that dialog. init seeds organization 001 with children 001.001 and 001.002
 * and logs in as admin. cleanup empties the session user and drops the database. Message boxes go
 * to answer, which records each text and takes yes/no replies from the g_answers queue. Modal
 * dialogs are scripted with OnModal, whose handler must be registered before the click that opens
 * the dialog.
 */
#include "client/org/OrgReCode.h"
#include "client/rights/RightManager.h"
#include "client/rights/UserAdministration.h"
#include "client/rights/ui/FrmChoosePartyOrg.h"
#include "client/rights/ui/FrmRightManagerForm.h"
#include "client/rights/ui/FrmRigthManagerUserForm.h"
#include "client/shell/LoginService.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/database/SqlExec.h"

#include "tests/support/ModalWindows.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

namespace {
// Texts of all message boxes, in order; cleared in init.
QStringList g_messages;
// Replies to the coming questions, used front first; cleared in init.
QList<bool> g_answers;
bool answer(const QString& text, bool isQuestion)
{
    g_messages << text;
    // Plain messages return true. A question takes the next queued reply, or true when the queue
    // is empty.
    return !isQuestion || g_answers.isEmpty() || g_answers.takeFirst();
}

void login(const QSqlDatabase& db, const QString& log)
{
    // Makes the stored user with this login the session user and passes that copy to
    // RefreshUserOrganization; the dereference requires the login to exist.
    SystemInfo().CurrentUser = *TRightDBManager(db).GetUserByLog(log);
    RefreshUserOrganization(db, SystemInfo().CurrentUser);
}

QString storedPassword(const QSqlDatabase& db, int id)
{
    // The id is bound as a query parameter. The result is the stored hash, or an empty string
    // where PASSWORD is empty, as for admin below.
    return QueryValue(db, QStringLiteral("SELECT PASSWORD FROM SYS_OPERATE WHERE USERID = ?"), {id}).toString();
}
} // namespace

// m_t is created in init and destroyed in cleanup, so every test, and every data row, starts from
// a new database.
class TestUserAdmin : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_t;
    // Hands out the connection of the current database; usable only between init and cleanup.
    QSqlDatabase db() const { return m_t->db(); }

    // Adds user 20 with password Secret99 in organization 001.001 straight through
    // TRightDBManager, without the windows.
    void addClerk()
    {
        TUser clerk;
        clerk.UserId = 20;
        clerk.UserLog = QStringLiteral("clerk");
        clerk.UserName = QStringLiteral("王小明");
        clerk.OrgCode = QStringLiteral("001.001");
        QVERIFY(TRightDBManager(db()).AddUser(clerk, QStringLiteral("Secret99")));
    }
    // Finds a list row by exact login in column 0; nullptr when no row has it.
    QTreeWidgetItem* rowOf(TfrmRightManagerForm& f, const QString& login)
    {
        const auto found = f.lvUsers->findItems(login, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    }

private slots:
    // Installed once, so every box in these tests goes to answer.
    void initTestCase() { SetMessageBoxHook(&answer); }
    void init()
    {
        g_messages.clear();
        g_answers.clear();
        m_t = std::make_unique<TTestDatabase>();
        // D0127 holds the parent's code, which makes 001.001 and 001.002 children of 001. D0101
        // holds the names shown in the list and the chooser.
        ExecSql(db(),
                QStringLiteral(
                    "INSERT INTO D01 (D0107, D0127, D0101) VALUES ('001', '', '市委'), ('001.001', '001', '一支部'), "
                    "('001.002', '001', '二支部')"));
        // Every test starts as admin unless it logs in again.
        login(db(), QStringLiteral("admin"));
    }
    void cleanup()
    {
        SystemInfo().CurrentUser = TUser();
        m_t.reset();
    }

    void listShowsSystemUsersFirst()
    {
        addClerk();
        TfrmRightManagerForm f(db());
        f.LoadUsers();
        // Only admin and the clerk exist, and the system user is listed first.
        QCOMPARE(f.lvUsers->topLevelItemCount(), 2);
        QTreeWidgetItem* first = f.lvUsers->topLevelItem(0);
        QCOMPARE(first->text(0), QStringLiteral("admin"));
        QVERIFY(TfrmRightManagerForm::RowIsSystem(first));
        QTreeWidgetItem* clerk = f.lvUsers->topLevelItem(1);
        // The columns are login, name, organization name and organization code; the code column is
        // hidden.
        QCOMPARE((QStringList{clerk->text(0), clerk->text(1), clerk->text(2), clerk->text(3)}),
                 (QStringList{"clerk", "王小明", "一支部", "001.001"}));
        QCOMPARE(TfrmRightManagerForm::RowUserId(clerk), 20);
        QVERIFY(f.lvUsers->isColumnHidden(3));
    }

    void newUserWithChosenOrganization()
    {
        TfrmRightManagerForm f(db());
        f.LoadUsers();
        // Registered before btnNew is clicked, so the handler runs once the user dialog is shown
        // modally.
        OnModal<QWidget>([](QWidget* w) {
            auto* dialog = qobject_cast<TfrmRigthManagerUserForm*>(w);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("新建用户"));
            dialog->edtUserLog->setText(QStringLiteral("lisi"));
            dialog->edtUserName->setText(QStringLiteral("李四"));
            dialog->edtPassword->setText(QStringLiteral("Abc123"));
            dialog->edtConfirm->setText(QStringLiteral("Abc123"));
            // The chooser is modal too, so its handler is set inside the outer one before
            // btnChooseOrg is clicked.
            OnModal<QWidget>([](QWidget* c) {
                auto* chooser = qobject_cast<TfrmChoosePartyOrg*>(c);
                QVERIFY(chooser);
                QTreeWidgetItem* node = chooser->TreeView->FindNodeById(QStringLiteral("001.002"));
                chooser->ClickNode(node);
                chooser->TreeView->setCurrentItem(node);
                chooser->btnOk->click();
            });
            dialog->btnChooseOrg->click();
            // The chosen code 001.002 is shown by its name.
            QCOMPARE(dialog->edtOrg->text(), QStringLiteral("二支部"));
            dialog->btnOk->click();
        });
        f.btnNew->click();
        QCOMPARE(g_messages, QStringList{QStringLiteral("新用户:李四 增加成功！")});
        QTreeWidgetItem* row = f.lvUsers->currentItem();
        QVERIFY(row);
        QCOMPARE((QStringList{row->text(0), row->text(1), row->text(2), row->text(3)}),
                 (QStringList{"lisi", "李四", "二支部", "001.002"}));
        // The new row is made current. Id 2 follows admin's 1, since this test adds no clerk.
        QCOMPARE(TfrmRightManagerForm::RowUserId(row), 2);
        const auto stored = TRightDBManager(db()).GetUserByLog(QStringLiteral("lisi"));
        QVERIFY(stored);
        QCOMPARE(stored->UserId, 2);
        QCOMPARE(stored->OrgCode, QStringLiteral("001.002"));
        QVERIFY(!stored->IsSystemUser);
        QVERIFY(storedPassword(db(), 2).startsWith(QStringLiteral("$argon2id$")));
        // The password is stored as an Argon2id hash and logs in when typed in lower case.
        QVERIFY(TLoginService(db()).CheckLogin(QStringLiteral("lisi"), QStringLiteral("abc123")));
    }

    void entryRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("org");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        // Each row breaks one rule and expects only that message. The rules are name, login,
        // organization, password (two blanks count as empty), confirmation, the initial password,
        // length, a mismatch, and a login equal to admin apart from case.
        QTest::newRow("no name") << ""
                                 << "lisi"
                                 << "001"
                                 << "abc123"
                                 << "abc123"
                                 << "管理员姓名不能为空！请输入！";
        QTest::newRow("no login") << "李四"
                                  << ""
                                  << "001"
                                  << "abc123"
                                  << "abc123"
                                  << "用户名不能为空！请输入！";
        QTest::newRow("no organization") << "李四"
                                         << "lisi"
                                         << ""
                                         << "abc123"
                                         << "abc123"
                                         << "党组织权限不能为空！请输入！";
        QTest::newRow("no password") << "李四"
                                     << "lisi"
                                     << "001"
                                     << "  "
                                     << "abc123"
                                     << "密码不能为空";
        QTest::newRow("no confirmation") << "李四"
                                         << "lisi"
                                         << "001"
                                         << "abc123"
                                         << ""
                                         << "确认密码不能为空";
        QTest::newRow("default password") << "李四"
                                          << "lisi"
                                          << "001"
                                          << "908172"
                                          << "908172"
                                          << "密码不能为初始密码";
        QTest::newRow("short password") << "李四"
                                        << "lisi"
                                        << "001"
                                        << "abc12"
                                        << "abc12"
                                        << "密码不能少于6位";
        QTest::newRow("differing confirmation") << "李四"
                                                << "lisi"
                                                << "001"
                                                << "abc123"
                                                << "abc124"
                                                << "密码与确认密码输入不一致！请重新确认！";
        QTest::newRow("login taken in other case") << "李四"
                                                   << "Admin"
                                                   << "001"
                                                   << "abc123"
                                                   << "abc123"
                                                   << "已经存在该用户名的用户，请重新输入！";
    }
    void entryRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, login);
        QFETCH(QString, org);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        TfrmRigthManagerUserForm dialog(db());
        TUser user;
        user.OrgCode = org;
        // Opens the dialog as for a new user (true) without exec(), so btnOk->click() runs the
        // checks directly.
        dialog.Open(user, true);
        dialog.edtUserName->setText(name);
        dialog.edtUserLog->setText(login);
        dialog.edtPassword->setText(password);
        dialog.edtConfirm->setText(confirmation);
        dialog.btnOk->click();
        // Exactly one message is shown, and result() stays Rejected: the refused click did not
        // accept the dialog.
        QCOMPARE(g_messages, QStringList{message});
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // After a password refusal the confirmation field is expected to be emptied.
        if (IsPasswordRefusal(message))
            QVERIFY(dialog.edtConfirm->text().isEmpty());
    }

    void loginTakesLettersAndDigitsOnly()
    {
        TfrmRigthManagerUserForm dialog(db());
        dialog.Open(TUser(), true);
        // Typed key by key so the field's input filter applies: the quote, blank and hyphen are
        // dropped, leaving abc1.
        QTest::keyClicks(dialog.edtUserLog, QStringLiteral("ab' c-1"));
        QCOMPARE(dialog.edtUserLog->text(), QStringLiteral("abc1"));
    }

    void firstUserOfAnEmptySystemGetsIdOne()
    {
        // With no users left, numbering starts at 1 for both UserId and OrderNum.
        ExecSql(db(), QStringLiteral("DELETE FROM SYS_OPERATE"));
        TfrmRigthManagerUserForm dialog(db());
        TUser user;
        user.OrgCode = QStringLiteral("001");
        dialog.Open(user, true);
        dialog.edtUserName->setText(QStringLiteral("李四"));
        dialog.edtUserLog->setText(QStringLiteral("lisi"));
        // The blanks around ' abc123 ' are trimmed, so the password matches the confirmation and
        // NewPassword returns abc123 with no message shown.
        dialog.edtPassword->setText(QStringLiteral(" abc123 "));
        dialog.edtConfirm->setText(QStringLiteral("abc123"));
        dialog.btnOk->click();
        QVERIFY(g_messages.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.EditedUser().UserId, 1);
        QCOMPARE(dialog.EditedUser().OrderNum, 1);
        QCOMPARE(dialog.NewPassword(), QStringLiteral("abc123"));
    }

    void changingKeepsOrReplacesThePassword()
    {
        addClerk();
        const QString clerkHash = storedPassword(db(), 20);
        TfrmRightManagerForm f(db());
        f.LoadUsers();

        // The system user: no organization asked, login fixed, password kept.
        f.lvUsers->setCurrentItem(rowOf(f, QStringLiteral("admin")));
        OnModal<QWidget>([](QWidget* w) {
            auto* dialog = qobject_cast<TfrmRigthManagerUserForm*>(w);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("修改用户"));
            QVERIFY(dialog->edtOrg->isHidden());
            QVERIFY(dialog->btnChooseOrg->isHidden());
            QVERIFY(dialog->edtUserLog->isReadOnly());
            QVERIFY(dialog->edtPassword->text().isEmpty());
            dialog->edtUserName->setText(QStringLiteral("总管理员"));
            dialog->btnOk->click();
        });
        f.btnChange->click();
        QCOMPARE(g_messages, QStringList{QStringLiteral("用户:总管理员 更新成功！")});
        QCOMPARE(rowOf(f, QStringLiteral("admin"))->text(1), QStringLiteral("总管理员"));
        QCOMPARE(TRightDBManager(db()).GetUserById(1)->UserName, QStringLiteral("总管理员"));
        // admin's stored password was empty, and the empty password field leaves it so.
        QCOMPARE(storedPassword(db(), 1), QString());

        // An ordinary user: the stored password is never shown; a new one
        // replaces it.
        g_messages.clear();
        f.lvUsers->setCurrentItem(rowOf(f, QStringLiteral("clerk")));
        OnModal<QWidget>([](QWidget* w) {
            auto* dialog = qobject_cast<TfrmRigthManagerUserForm*>(w);
            QVERIFY(dialog);
            QCOMPARE(dialog->edtOrg->text(), QStringLiteral("一支部"));
            QVERIFY(!dialog->edtUserLog->isReadOnly());
            QVERIFY(dialog->edtPassword->text().isEmpty());
            dialog->edtUserLog->setText(QStringLiteral("clerk2"));
            dialog->edtPassword->setText(QStringLiteral("Fresh123"));
            dialog->edtConfirm->setText(QStringLiteral("Fresh123"));
            dialog->btnOk->click();
        });
        f.btnChange->click();
        // The success message names the user by name, not by the new login.
        QCOMPARE(g_messages, QStringList{QStringLiteral("用户:王小明 更新成功！")});
        QVERIFY(rowOf(f, QStringLiteral("clerk2")));
        // A new hash replaced the old one, while the organization, untouched in the dialog, stays
        // 001.001.
        QVERIFY(storedPassword(db(), 20) != clerkHash);
        QCOMPARE(TRightDBManager(db()).GetUserById(20)->OrgCode, QStringLiteral("001.001"));
        QVERIFY(TLoginService(db()).CheckLogin(QStringLiteral("clerk2"), QStringLiteral("fresh123")));
    }

    void deletion()
    {
        addClerk();
        TfrmRightManagerForm f(db());
        f.LoadUsers();
        // With no current item and no selection, Delete and Change each answer with their own
        // selection message.
        f.lvUsers->setCurrentItem(nullptr);
        f.lvUsers->clearSelection();
        f.btnDelete->click();
        f.btnChange->click();
        f.lvUsers->setCurrentItem(rowOf(f, QStringLiteral("admin")));
        // The system user is refused for deletion.
        f.btnDelete->click();
        f.lvUsers->setCurrentItem(rowOf(f, QStringLiteral("clerk")));
        // The first confirmation is answered no, so user 20 stays. The second is answered yes and
        // removes him and his row.
        g_answers << false << true;
        f.btnDelete->click();
        QVERIFY(TRightDBManager(db()).GetUserById(20));
        f.btnDelete->click();
        QVERIFY(!TRightDBManager(db()).GetUserById(20));
        QVERIFY(!rowOf(f, QStringLiteral("clerk")));
        QCOMPARE(g_messages,
                 (QStringList{"请选中一个用户！", "请选中一个更新用户！", "用户:admin 为系统默认管理用户，不能删除！",
                              "确定要删除用户:clerk 吗？", "确定要删除用户:clerk 吗？", "用户:clerk 已被成功删除！"}));
        // With the list emptied, Delete reports the empty list.
        f.lvUsers->clear();
        f.btnDelete->click();
        QCOMPARE(g_messages.last(), QStringLiteral("用户列表不能为空！"));
    }

    // Every failing action says why, and the list stays as it was.
    void failuresSayWhy()
    {
        addClerk();
        TfrmRightManagerForm f(db());
        f.LoadUsers();
        // Scripts the next user dialog to set a name and press OK.
        const auto okWithName = [](const QString& name) {
            OnModal<QWidget>([name](QWidget* w) {
                auto* dialog = qobject_cast<TfrmRigthManagerUserForm*>(w);
                QVERIFY(dialog);
                dialog->edtUserName->setText(name);
                dialog->btnOk->click();
            });
        };

        // The organizations cannot be read for the chooser.
        OnModal<QWidget>([this](QWidget* w) {
            auto* dialog = qobject_cast<TfrmRigthManagerUserForm*>(w);
            QVERIFY(dialog);
            // D01 is renamed away only while the chooser is asked for. It is restored before the
            // dialog is rejected, so the later steps find it again.
            ExecSql(db(), QStringLiteral("ALTER TABLE D01 RENAME TO D01_AWAY"));
            dialog->btnChooseOrg->click();
            ExecSql(db(), QStringLiteral("ALTER TABLE D01_AWAY RENAME TO D01"));
            dialog->reject();
        });
        f.btnNew->click();
        QCOMPARE(g_messages, QStringList{QStringLiteral("无法读取党组织！")});
        g_messages.clear();

        // The database refuses the change.
        ExecSql(db(),
                QStringLiteral("CREATE FUNCTION REFUSE_CHANGE() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN RAISE EXCEPTION 'change refused'; END $$"));
        // A trigger that raises on every UPDATE of SYS_OPERATE makes the stored change fail.
        ExecSql(db(),
                QStringLiteral("CREATE TRIGGER SYS_OPERATE_REFUSE BEFORE UPDATE ON SYS_OPERATE "
                               "FOR EACH ROW EXECUTE FUNCTION REFUSE_CHANGE()"));
        f.lvUsers->setCurrentItem(rowOf(f, QStringLiteral("admin")));
        okWithName(QStringLiteral("总管理员"));
        f.btnChange->click();
        QCOMPARE(g_messages, QStringList{QStringLiteral("用户:总管理员 更新失败！")});
        // The row still shows the name the database holds, not the one typed.
        QCOMPARE(rowOf(f, QStringLiteral("admin"))->text(1), TRightDBManager(db()).GetUserById(1)->UserName);
        // Dropped so that the later steps can update again.
        ExecSql(db(), QStringLiteral("DROP TRIGGER SYS_OPERATE_REFUSE ON SYS_OPERATE"));

        // Another administrator removed the user meanwhile.
        ExecSql(db(), QStringLiteral("DELETE FROM SYS_OPERATE WHERE USERID = 20"));
        g_messages.clear();
        f.lvUsers->setCurrentItem(rowOf(f, QStringLiteral("clerk")));
        okWithName(QStringLiteral("王大明"));
        // The list was not reloaded, so the clerk's row is still there. Change fails because the
        // user is gone; Delete first asks, the empty queue answers yes, and then it fails the same
        // way.
        f.btnChange->click();
        f.btnDelete->click();
        QCOMPARE(g_messages,
                 (QStringList{"用户:clerk 已不存在，未能更新！", "确定要删除用户:clerk 吗？",
                              "用户:clerk 已不存在，未能删除！"}));
        QVERIFY(rowOf(f, QStringLiteral("clerk")));
        QVERIFY(!TRightDBManager(db()).GetUserById(20));
    }

    void noMoreThanMaxUsers()
    {
        // generate_series is inclusive, so ids 2 to MaxUsers plus admin make exactly MaxUsers
        // users.
        ExecSql(db(),
                QStringLiteral("INSERT INTO SYS_OPERATE (USERID, USERNAME, USERLOG) "
                               "SELECT n, 'u' || n, 'u' || n FROM generate_series(2, ?::int) n"),
                {MaxUsers});
        TfrmRightManagerForm f(db());
        f.LoadUsers();
        // Should a dialog open after all, it is closed so the test ends.
        QTimer guard;
        connect(&guard, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                static_cast<QDialog*>(w)->reject();
        });
        // Every 50 ms, any open modal dialog is rejected.
        guard.start(50);
        f.btnNew->click();
        QCOMPARE(g_messages, QStringList{QStringLiteral("本软件只支持80个用户!")});
        // The refused click added nobody.
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT count(*) FROM SYS_OPERATE")).toInt(), MaxUsers);
    }

    void onlySystemAdministration()
    {
        addClerk();
        login(db(), QStringLiteral("clerk"));
        TfrmRightManagerForm f(db());
        f.LoadUsers();
        // Without the administration right the clerk sees no users.
        QCOMPARE(f.lvUsers->topLevelItemCount(), 0);
        f.btnNew->click();
        // Two no-right messages are expected once New has been clicked.
        QCOMPARE(g_messages, (QStringList{NoRightMessage, NoRightMessage}));

        // Granted system administration, the clerk manages users but not the
        // system user.
        ExecSql(db(),
                QStringLiteral(
                    "INSERT INTO T_FUNCTION (ID, PARENTID, TITLE, RIGHTVISIBLE) VALUES (249001, '24', '用户', '1')"));
        // A function under parent '24' with a T_RIGHTS_FUN row, granted to the clerk, serves as
        // the administration right.
        ExecSql(db(), QStringLiteral("INSERT INTO T_RIGHTS_FUN (FUNID, RIGHTS) VALUES (249001, 1)"));
        TRightDBManager(db()).SetRight(20, QStringLiteral("249001"), QStringLiteral("FUNCTION"), false, true);
        g_messages.clear();
        f.LoadUsers();
        // Both users are listed now, yet changing the system user's row is refused.
        QCOMPARE(f.lvUsers->topLevelItemCount(), 2);
        f.lvUsers->setCurrentItem(rowOf(f, QStringLiteral("admin")));
        f.btnChange->click();
        QCOMPARE(g_messages, QStringList{NoRightMessage});

        // Nor himself, nor a user of an organization outside his own.
        TUser other;
        other.UserId = 21;
        other.UserLog = QStringLiteral("other");
        other.UserName = QStringLiteral("李四");
        other.OrgCode = QStringLiteral("001.002");
        QVERIFY(TRightDBManager(db()).AddUser(other, QStringLiteral("Secret99")));
        f.LoadUsers();
        const QString outOfReach = QStringLiteral("该用户不在您的管理范围内！");
        // The clerk himself and a user of 001.002, outside his own 001.001, are each refused for
        // both change and delete.
        for (const char* log : {"clerk", "other"}) {
            g_messages.clear();
            f.lvUsers->setCurrentItem(rowOf(f, QLatin1String(log)));
            f.btnChange->click();
            f.btnDelete->click();
            QCOMPARE(g_messages, (QStringList{outOfReach, outOfReach}));
        }
        // admin, clerk and other all remain.
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT count(*) FROM SYS_OPERATE")).toInt(), 3);
    }
};

// Same role as in the other test file: main() with an application object, and the .moc include for
// the Q_OBJECT class in this .cpp file.
QTEST_MAIN(TestUserAdmin)
#include "tst_user_admin.moc"

/*
 * Tests the login from the service up to the window. TLoginService checks hashed passwords and
 * looks up the user's organisation, lets one workstation at a time claim a login name, and picks
 * the network kind by name. TFmLogin is then driven stand-alone, as a network client that refuses
 * bad input, as an older client whose settings hold the owner's password, and as a client where
 * each user logs into the server as their own role. Message boxes go through a hook that records
 * the text and answers no, so every yes/no question, such as the daily backup offer, is declined.
 * Tests that change the global SystemInfo or the statistics ini file set them back at their end.
 */
#include "client/rights/ui/FmSingleRightManagerUserForm.h"
#include "client/rights/ui/SessionLoader.h"
#include "client/shell/DMComPty.h"
#include "client/shell/DailyBackup.h"
#include "client/shell/LoginService.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/FmLogin.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/config/IniFile.h"
#include "common/config/NetworkSettings.h"
#include "common/config/ProgramDir.h"
#include "common/database/NetworkRoles.h"
#include "common/database/PgConnection.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"
#include "common/security/PasswordHash.h"

#include "tests/support/TestDatabase.h"
#include "tests/support/TestServerDatabase.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {
// Every message box text, in order; init clears it before each test.
QStringList g_messages;
// Answers no to every question and records its text; the stand-alone window test relies on this to
// decline the backup offer.
bool answerNo(const QString& text, bool)
{
    g_messages << text;
    return false;
}

// The organization table as far as the login reads it, when the standard
// structure has not made it.
void ensureOrganizations(const QSqlDatabase& db)
{
    // to_regclass gives null for a missing table, so D01 is created only when the test database
    // lacks it. The insert then always runs, giving a top organisation with no parent and one
    // branch under it.
    if (!QueryValue(db, QStringLiteral("SELECT to_regclass('d01') IS NOT NULL")).toBool())
        ExecSql(
            db,
            QStringLiteral("CREATE TABLE D01 (D0107 varchar(70) PRIMARY KEY, D0101 varchar(100), D0127 varchar(70))"));
    ExecSql(db,
            QStringLiteral("INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001', '中共某市委员会', ''), ('001.002', "
                           "'第一支部', '001')"));
}

// Stores the login name as both USERNAME and USERLOG and hashes the password the way the login
// expects. The org becomes PARTYORGID and may name no D01 row, or be empty.
void addUser(const QSqlDatabase& db, int id, const QString& log, const QString& password, const QString& org)
{
    ExecSql(db,
            QStringLiteral(
                "INSERT INTO SYS_OPERATE (USERID, USERNAME, USERLOG, PASSWORD, PARTYORGID) VALUES (?, ?, ?, ?, ?)"),
            {id, log, log, HashPassword(password), org});
}
} // namespace

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    // Installed once for the whole run, so no test ever waits on a real box.
    void initTestCase() { SetMessageBoxHook(&answerNo); }
    void init() { g_messages.clear(); }

    void freshAdminHasNoPassword()
    {
        TTestDatabase t;
        ensureOrganizations(t.db());
        TLoginService s(t.db());
        // The fresh admin has an empty password: any typed password is refused, while an empty one
        // is accepted with the name in any letter case.
        QVERIFY(!s.CheckLogin(QStringLiteral("admin"), QStringLiteral("anything")));
        const auto admin = s.CheckLogin(QStringLiteral("ADMIN"), QString());
        QVERIFY(admin);
        QVERIFY(admin->IsSystemUser);
        QVERIFY(admin->PasswordIsDefault);
        QCOMPARE(admin->OrgCode, QStringLiteral("001")); // the system user works from the top
        QCOMPARE(admin->OrgName, QStringLiteral("中共某市委员会"));
        // No window or statement ever sees a password in clear.
        QVERIFY(!QueryHasRows(
            t.db(),
            QStringLiteral("SELECT 1 FROM SYS_OPERATE WHERE PASSWORD <> '' AND PASSWORD NOT LIKE '$argon2id$%'")));
    }

    void checks_data()
    {
        // Each row creates this user afresh and tries one login. The rows cover letter case of
        // name and password, injection text in either field, trimming when the password is set and
        // when it is checked, and the default password being flagged.
        QTest::addColumn<QString>("stored"); // the clerk's password as set
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("isDefault"); // he is asked to replace it
        QTest::newRow("exact") << "Secret99"
                               << "clerk"
                               << "Secret99" << true << false;
        QTest::newRow("case of both ignored") << "Secret99"
                                              << "CLERK"
                                              << "sECRET99" << true << false;
        QTest::newRow("wrong password") << "Secret99"
                                        << "clerk"
                                        << "Secret98" << false << false;
        QTest::newRow("empty password") << "Secret99"
                                        << "clerk"
                                        << "" << false << false;
        QTest::newRow("quote in name") << "Secret99"
                                       << "cl'erk"
                                       << "Secret99" << false << false;
        // Injection text in the name must simply fail to match any user, like any other unknown
        // name.
        QTest::newRow("sql in name") << "Secret99"
                                     << "x' OR '1'='1"
                                     << "x' OR '1'='1" << false << false;
        QTest::newRow("sql in password") << "Secret99"
                                         << "clerk"
                                         << "' OR ''='" << false << false;
        // Passwords are taken trimmed when they are set, so also at the login.
        QTest::newRow("blanks around the typed password") << "Secret99"
                                                          << "clerk"
                                                          << " Secret99 " << true << false;
        QTest::newRow("blanks around the set password") << " Secret99\t"
                                                        << "clerk"
                                                        << "Secret99" << true << false;
        QTest::newRow("blanks inside are kept") << "Secret99"
                                                << "clerk"
                                                << "Secret 99" << false << false;
        QTest::newRow("default password") << "908172"
                                          << "clerk"
                                          << "908172" << true << true;
        QTest::newRow("default password with blanks") << "908172"
                                                      << "clerk"
                                                      << " 908172 " << true << true;
    }
    void checks()
    {
        QFETCH(QString, stored);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        QFETCH(bool, isDefault);
        TTestDatabase t;
        ensureOrganizations(t.db());
        addUser(t.db(), 10, QStringLiteral("clerk"), stored, QStringLiteral("001.002"));
        // Each row has its own TTestDatabase, so user id 10 never collides between rows.
        const auto user = TLoginService(t.db()).CheckLogin(name, password);
        QCOMPARE(bool(user), accepted);
        if (user) {
            QCOMPARE(user->UserLog, QStringLiteral("clerk"));
            QCOMPARE(user->OrgName, QStringLiteral("第一支部"));
            QCOMPARE(user->OrgParentCode, QStringLiteral("001"));
            QCOMPARE(user->PasswordIsDefault, isDefault);
        }
    }

    void userWithoutOrganization()
    {
        TTestDatabase t;
        ensureOrganizations(t.db());
        addUser(t.db(), 11, QStringLiteral("gone"), QStringLiteral("Secret99"), QStringLiteral("001.999"));
        addUser(t.db(), 12, QStringLiteral("none"), QStringLiteral("Secret99"), QStringLiteral(""));
        TLoginService s(t.db());
        // A PARTYORGID with no D01 row, or an empty one, still passes CheckLogin, and the
        // organisation name comes back as NoOrg. The window refuses such users later, as
        // windowNetworkRefusals shows.
        QCOMPARE(s.CheckLogin(QStringLiteral("gone"), QStringLiteral("Secret99"))->OrgName, QStringLiteral("NoOrg"));
        QCOMPARE(s.CheckLogin(QStringLiteral("none"), QStringLiteral("Secret99"))->OrgName, QStringLiteral("NoOrg"));
    }

    void oneWorkstationPerLoginName()
    {
        TTestDatabase t;
        ensureOrganizations(t.db());
        addUser(t.db(), 10, QStringLiteral("clerk"), QStringLiteral("Secret99"), QStringLiteral("001.002"));
        // Two connections act as two workstations claiming the same login name.
        QSqlDatabase a = t.openAnother(QStringLiteral("workstationA"));
        QSqlDatabase b = t.openAnother(QStringLiteral("workstationB"));
        TLoginService onA(a), onB(b);
        // WorkstationAddress reports the address the server sees for this connection, which over
        // the test's local connection is the loopback address.
        QCOMPARE(onA.WorkstationAddress(), QStringLiteral("127.0.0.1"));
        QVERIFY(onA.ClaimLogin(QStringLiteral("clerk"), QStringLiteral("10.0.0.1")));
        // While the first workstation holds the claim, the second is refused in any letter case,
        // and a name with no user cannot be claimed at all.
        QVERIFY(!onB.ClaimLogin(QStringLiteral("clerk"), QStringLiteral("10.0.0.2")));
        QVERIFY(!onB.ClaimLogin(QStringLiteral("CLERK"), QStringLiteral("10.0.0.2"))); // no way round by letter case
        QVERIFY(!onB.ClaimLogin(QStringLiteral("nobody"), QStringLiteral("10.0.0.2")));
        // The first workstation goes away: its claim is free again.
        a.close();
        // The claim is tied to the connection through SYS_PID. After the first connection closes,
        // its pid may take a moment to leave SYS_STAT_ACTIVITY, so QTRY retries for up to five
        // seconds before the next claim.
        QTRY_VERIFY_WITH_TIMEOUT(!QueryHasRows(b,
                                               QStringLiteral("SELECT 1 FROM SYS_STAT_ACTIVITY WHERE PROCPID = (SELECT "
                                                              "SYS_PID FROM SYS_OPERATE WHERE USERLOG = 'clerk')")),
                                 5000);
        // A freed claim can be taken over, and LOGINIP then records the new workstation's address.
        QVERIFY(onB.ClaimLogin(QStringLiteral("clerk"), QStringLiteral("10.0.0.2")));
        QCOMPARE(QueryValue(b, QStringLiteral("SELECT LOGINIP FROM SYS_OPERATE WHERE USERLOG = 'clerk'")).toString(),
                 QStringLiteral("10.0.0.2"));
        // Coming back from the workstation that holds it takes the claim over.
        QVERIFY(onB.ClaimLogin(QStringLiteral("clerk"), QStringLiteral("10.0.0.2")));
    }

    void networkKinds()
    {
        // The admin name in any letter case maps to the network server kind, and the clerk maps to
        // a client.
        QCOMPARE(TLoginService::NetworkKindFor(QStringLiteral("AdMiN")), TVersionType::vtNetWorkServer);
        QCOMPARE(TLoginService::NetworkKindFor(QStringLiteral("clerk")), TVersionType::vtNetWorkClient);
    }

    void windowStandAlone()
    {
        TTestDatabase t;
        ensureOrganizations(t.db());
        // SystemInfo is global: with the stand-alone kind the user name field is hidden, and the
        // window checks the password of admin.
        SystemInfo().VersionType = TVersionType::vtSingle;
        const QDate day(2026, 12, 13); // one day for the whole test, also across midnight
        // Any dump or declined mark already in the real backup folder for this day is removed
        // first; otherwise the backup question would not be asked.
        QFile::remove(DailyBackup::Folder() + QLatin1Char('/') + DailyBackup::FileName(day));
        QFile::remove(DailyBackup::Folder() + QLatin1Char('/') + DailyBackup::DeclinedMarkName(day));
        TFmLogin login(t.db());
        login.SetBackupDay(day);
        login.show();
        QVERIFY(!login.LEdtUserID->isVisible());
        login.LEdtPass->setText(QStringLiteral("wrong"));
        // A wrong password gives one message, empties the password field and leaves Tag at 0,
        // which the tests read as not logged in.
        login.login();
        QCOMPARE(g_messages, QStringList{QStringLiteral("输入的密码不正确，请重新输入！")});
        QCOMPARE(login.Tag, 0);
        QVERIFY(login.LEdtPass->text().isEmpty());
        g_messages.clear();
        login.login(); // the fresh admin has no password yet
        // Tag 1 means accepted, and the global current user is now admin.
        QCOMPARE(login.Tag, 1);
        QCOMPARE(SystemInfo().CurrentUser.UserLog, QStringLiteral("admin"));
        QVERIFY(g_messages.contains(QStringLiteral("是否进行自动备份？"))); // declined by the hook
        QVERIFY(DailyBackup::AlreadyDone(DailyBackup::Folder(), day)); // not asked again that day
        // Declining writes no file that looks like a backup.
        QVERIFY(!QFile::exists(DailyBackup::Folder() + QLatin1Char('/') + DailyBackup::FileName(day)));
    }

    void windowNetworkRefusals()
    {
        TTestDatabase t;
        ensureOrganizations(t.db());
        addUser(t.db(), 11, QStringLiteral("gone"), QStringLiteral("Secret99"), QStringLiteral("001.999"));
        // With the network client kind the user name field is shown. The test's home folder has no
        // ini file, so show() reports that first.
        SystemInfo().VersionType = TVersionType::vtNetWorkClient;
        TFmLogin login(t.db());
        login.show();
        QCOMPARE(g_messages, QStringList{QStringLiteral("没有找到ini文件！")}); // this test's home has none
        g_messages.clear();
        QVERIFY(login.LEdtUserID->isVisible());
        login.LEdtUserID->clear();
        // Three attempts, each refused with its own message: an empty name, an injection text
        // matching no user, and a user whose organisation no longer exists.
        login.login();
        login.LEdtUserID->setText(QStringLiteral("x'; DROP TABLE SYS_OPERATE; --"));
        login.login();
        login.LEdtUserID->setText(QStringLiteral("gone"));
        login.LEdtPass->setText(QStringLiteral("Secret99"));
        login.login();
        QCOMPARE(
            g_messages,
            (QStringList{QStringLiteral("请输入用户名！"), QStringLiteral("输入的登录名和密码不正确，请重新输入！"),
                         QStringLiteral("对应的机构已经不存在，不能进入系统！")}));
        QCOMPARE(login.Tag, 0);
        // SYS_OPERATE still has its rows, so the injection text did nothing to the table.
        QVERIFY(QueryHasRows(t.db(), QStringLiteral("SELECT 1 FROM SYS_OPERATE")));
        // Sets the global kind back for the tests that follow.
        SystemInfo().VersionType = TVersionType::vtSingle;
    }

    // A client of the older form, whose settings hold the owner's password,
    // keeps working; it says once in the log, and on the login window without
    // a box, that it holds the password and how to set it up anew.
    void windowNetworkSharedAccount()
    {
        // A server database of its own, whose client settings carry the owner's password as the
        // older client form stored it.
        TTestServerDatabase server(QStringLiteral("login_shared_"));
        {
            TPgConnection c(server.adminParams());
            // SET ROLE makes the inserts run as the database owner, on the owner's own connection
            // to the server.
            c.execScript(QStringLiteral("SET ROLE ") + c.quotedIdentifier(server.owner()));
            c.execScript(QStringLiteral(
                "INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001', '委员会', ''), ('001.002', '第一支部', '001');"));
        }
        const TNetworkSettings settings = server.clientSettings();
        QVERIFY(!settings.LogPassword.isEmpty());
        QDir().mkpath(ProgramDir());
        QFile::remove(StatisticsIniPath());
        WriteNetworkSettings(StatisticsIniPath(), settings);
        QString notice;
        {
            // ignoreMessage also expects the warning: the test fails unless TDMComPty logs one
            // naming statistics.ini, the owner and --configure-network.
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("statistics.ini.*%1.*--configure-network")
                                                        .arg(QRegularExpression::escape(server.owner()))));
            TDMComPty dm;
            QVERIFY2(dm.failure().isEmpty(), qPrintable(dm.failure()));
            QVERIFY(dm.connected());
            // The module connects with the stored owner password and reports holding it. Its
            // notice names the database but never contains the password.
            QVERIFY(dm.holdsOwnerPassword());
            notice = dm.sharedAccountNotice();
            QVERIFY(notice.contains(QStringLiteral("--database ") + settings.Database));
            QVERIFY(!notice.contains(settings.LogPassword));
            // The user is added through the module's own connection, which is the one the login
            // window reads.
            addUser(dm.ADOConParty(), 21, QStringLiteral("shared"), QStringLiteral("Shared-pass-1"),
                    QStringLiteral("001.002"));

            TFmLogin login;
            g_messages.clear();
            login.show();
            const QLabel* hint = login.findChild<QLabel*>(QStringLiteral("LblHint"));
            // The same notice shows as text on the window's hint label, and no message box
            // appears.
            QVERIFY(hint->isVisible());
            QCOMPARE(hint->text(), notice);
            QVERIFY(g_messages.isEmpty()); // no box
            // The login works as it did.
            login.LEdtUserID->clear();
            QTest::keyClicks(login.LEdtUserID, QStringLiteral("shared"));
            QTest::keyClicks(login.LEdtPass, QStringLiteral("Shared-pass-1"));
            // Pressing Return in the password field triggers the login, just as the button would.
            QTest::keyClick(login.LEdtPass, Qt::Key_Return);
            QVERIFY2(login.Tag == 1, qPrintable(g_messages.join(QLatin1Char('\n'))));
            // Releases the claim this login took, so it does not outlast the block.
            ReleaseUserClaim(dm.ADOConParty(), QStringLiteral("shared"));
        }
        {
            // The log has it once a run: a second start says no more.
            QTest::failOnWarning(QRegularExpression(QStringLiteral("statistics.ini")));
            // failOnWarning fails this block if any statistics.ini warning is logged again, while
            // the hint on the window still shows the same notice.
            TDMComPty dm;
            QVERIFY(dm.holdsOwnerPassword());
            TFmLogin login;
            login.show();
            QCOMPARE(login.findChild<QLabel*>(QStringLiteral("LblHint"))->text(), notice);
        }
        // Removes the settings and resets the global kind and user for the tests that follow.
        QFile::remove(StatisticsIniPath());
        SystemInfo().VersionType = TVersionType::vtSingle;
        SystemInfo().CurrentUser = TUser();
    }

    // A network client whose settings hold no password: the window's name
    // and password are the user's own login to the server; a wrong one is
    // refused by the server with the login's own message; the session then
    // works as his role and sees his branch only.
    void windowNetworkOwnRole()
    {
        // Makes sure the login has the password change window to open when a first password must
        // be replaced; later this test removes it and then puts it back.
        InstallPasswordChange();
        TTestServerDatabase server(QStringLiteral("login_"));
        QString role;
        {
            TPgConnection c(server.adminParams());
            c.execScript(QStringLiteral("SET ROLE ") + c.quotedIdentifier(server.owner()));
            c.execScript(QStringLiteral(
                "INSERT INTO D01 (D0107, D0101, D0127) VALUES ('001', '委员会', ''), ('001.002', '第一支部', '001'), "
                "('001.003', '第二支部', '001');"
                "INSERT INTO A01 (A0000, A0101, A0160) VALUES ('p1', '甲', '001.002'), ('p2', '乙', '001.003');"
                "INSERT INTO SYS_OPERATE (USERID, USERNAME, USERLOG, PARTYORGID) VALUES (12, '支部', 'Clerk', "
                "'001.002');"));
            // MakeUserLogin creates the server login for user 12 with a first password, and
            // returns the role name that current_user is later compared with.
            role = MakeUserLogin(c, 12, QStringLiteral("Clerk"), QStringLiteral("Clerk-own-1"), false);
        }
        TNetworkSettings settings = server.clientSettings();
        // Over the loopback address, where every role needs its password.
        settings.ServerName = QStringLiteral("127.0.0.1");
        // No stored password, together with UserLogins set to "1", puts the module into per-user
        // login mode.
        settings.LogPassword.clear();
        QDir().mkpath(ProgramDir());
        WriteNetworkSettings(StatisticsIniPath(), settings);
        TIniFile(StatisticsIniPath()).writeString(QLatin1String(kDatabaseSection), QLatin1String(kUserLoginsKey), "1");
        {
            TDMComPty dm;
            QVERIFY2(dm.failure().isEmpty(), qPrintable(dm.failure()));
            // The module is ready but not yet connected: it waits for the typed name and password
            // to open the connection.
            QVERIFY(dm.awaitsUserLogin());
            QVERIFY(!dm.connected());
            QVERIFY(dm.ready());
            QVERIFY(!dm.holdsOwnerPassword());

            TFmLogin login;
            login.show();
            // Nothing to say about the settings.
            QVERIFY(!login.findChild<QLabel*>(QStringLiteral("LblHint"))->isVisible());
            g_messages.clear();
            // The server refuses a wrong password, the window shows its own login message, and no
            // connection is left open.
            login.LEdtUserID->setText(QStringLiteral("clerk"));
            login.LEdtPass->setText(QStringLiteral("Clerk-own-2"));
            login.login();
            QCOMPARE(g_messages, QStringList{QStringLiteral("输入的登录名和密码不正确，请重新输入！")});
            QCOMPARE(login.Tag, 0);
            QVERIFY(!dm.connected());
            g_messages.clear();
            // The first password, set by the administrator: before anything
            // else the window demands his own, typed as he types it.
            int demanded = 0;
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [&] {
                auto* form = qobject_cast<TfmSingleRightManagerUserForm*>(QApplication::activeModalWidget());
                if (!form)
                    return;
                answer.stop();
                ++demanded;
                // It cannot be left without a change.
                QTest::keyClick(form, Qt::Key_Escape);
                // Escape must not close the form while the password is still unchanged.
                QVERIFY(form->isVisible());
                QTest::keyClicks(form->edtPassword, QStringLiteral("Clerk-new-7"));
                QTest::keyClicks(form->edtConfirm, QStringLiteral("Clerk-new-7"));
                QTest::mouseClick(form->btnOk, Qt::LeftButton);
            });
            answer.start(10);
            login.LEdtUserID->clear();
            login.LEdtPass->clear();
            QTest::keyClicks(login.LEdtUserID, QStringLiteral("clerk"));
            QTest::keyClicks(login.LEdtPass, QStringLiteral("Clerk-own-1"));
            // Return starts the login, which opens the change form before letting the user in.
            QTest::keyClick(login.LEdtPass, Qt::Key_Return);
            answer.stop();
            QCOMPARE(demanded, 1);
            QVERIFY2(login.Tag == 1, qPrintable(g_messages.join(QLatin1Char('\n'))));
            // After the change, the role is no longer marked as needing a new password.
            QVERIFY(!MustChangeOwnLoginPassword(dm.ADOConParty()));
            // The current user takes the name's letter case from the table, not as it was typed,
            // and gets the branch's organisation.
            QCOMPARE(SystemInfo().CurrentUser.UserLog, QStringLiteral("Clerk"));
            QCOMPARE(SystemInfo().CurrentUser.OrgCode, QStringLiteral("001.002"));
            QVERIFY(dm.connected());
            // Both connections run as the user's role, and A01 shows only the person in his
            // branch.
            QCOMPARE(QueryValue(dm.ADOConParty(), QStringLiteral("SELECT current_user")).toString(), role);
            QCOMPARE(QueryValue(dm.ADOTrans(), QStringLiteral("SELECT current_user")).toString(), role);
            QCOMPARE(QueryValue(dm.ADOConParty(), QStringLiteral("SELECT string_agg(A0000, ',') FROM A01")).toString(),
                     QStringLiteral("p1"));
            // The settings still hold no password.
            QVERIFY(ReadDatabaseConfig(StatisticsIniPath()).logPassword.isEmpty());
        }
        // The server now takes his own password only.
        TPgParams own = server.clientSettings().params();
        own.host = QStringLiteral("127.0.0.1");
        own.user = role;
        own.password = QStringLiteral("Clerk-own-1");
        // Connecting directly proves the server now takes only the changed password: the first
        // password throws, and the new one connects.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TPgConnection{own});
        own.password = QStringLiteral("Clerk-new-7");
        TPgConnection{own};
        {
            // The next login asks for nothing.
            TDMComPty dm;
            // A new module waits for a user login again. The changed password goes through with no
            // change form and no success message.
            QVERIFY(dm.awaitsUserLogin());
            TFmLogin login;
            login.show();
            g_messages.clear();
            login.LEdtUserID->clear();
            login.LEdtPass->clear();
            QTest::keyClicks(login.LEdtUserID, QStringLiteral("clerk"));
            QTest::keyClicks(login.LEdtPass, QStringLiteral("Clerk-new-7"));
            QTest::keyClick(login.LEdtPass, Qt::Key_Return);
            QVERIFY2(login.Tag == 1, qPrintable(g_messages.join(QLatin1Char('\n'))));
            QVERIFY(!g_messages.contains(QStringLiteral("修改成功")));
        }
        {
            // An administrator gives him a password anew: it is demanded again,
            // and a window without the change window lets him not in.
            TPgConnection c(server.adminParams());
            c.execScript(QStringLiteral("SET ROLE ") + c.quotedIdentifier(server.owner()));
            // An administrator setting a password anew marks it to be changed again at the next
            // login.
            MakeUserLogin(c, 12, QStringLiteral("Clerk"), QStringLiteral("Clerk-own-3"), false);
        }
        // An empty changer leaves the window with no change form, so this login must be refused
        // with its message and Tag 0.
        TFmLogin::SetPasswordChanger({});
        {
            TDMComPty dm;
            TFmLogin login;
            login.show();
            g_messages.clear();
            login.LEdtUserID->clear();
            login.LEdtPass->clear();
            QTest::keyClicks(login.LEdtUserID, QStringLiteral("clerk"));
            QTest::keyClicks(login.LEdtPass, QStringLiteral("Clerk-own-3"));
            QTest::keyClick(login.LEdtPass, Qt::Key_Return);
            QCOMPARE(login.Tag, 0);
            QCOMPARE(g_messages, QStringList{QStringLiteral("请先修改管理员设置的初始密码，然后才能进入系统！")});
        }
        // Puts the change window back, removes the settings and resets the global state for the
        // tests that follow.
        InstallPasswordChange();
        QFile::remove(StatisticsIniPath());
        SystemInfo().VersionType = TVersionType::vtSingle;
        SystemInfo().CurrentUser = TUser();
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"

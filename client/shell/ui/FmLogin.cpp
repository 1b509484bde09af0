/*
 * Runs the login dialog: a frameless window whose two red labels act as buttons through an event
 * filter, with Enter in the password box also logging in. showEvent adapts the window to the
 * installation kind before it appears. login checks the user through the server when the data
 * module awaits a per-user login, otherwise through the login service. It then claims the name,
 * may force a password change, loads the session, stores the name in statistics.ini and offers the
 * daily backup. SystemInfo's VersionType and CurrentUser are the shared state it sets.
 */
#include "client/shell/ui/FmLogin.h"

#include "client/shell/DMComPty.h"
#include "client/shell/DailyBackup.h"
#include "client/shell/LoginService.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/config/IniFile.h"
#include "common/config/ProgramDir.h"
#include "common/database/NetworkRoles.h"
#include "common/errors/VarnelError.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

// Builds a label styled as a button; it does nothing by itself until the dialog filters its mouse
// releases.
QLabel* clickableLabel(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setCursor(Qt::PointingHandCursor);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral(
        "QLabel { color: white; background: #b22222; border-radius: 4px; padding: 6px 18px; font-size: 15px; }"
        "QLabel:hover { background: #d03030; }"));
    return label;
}

} // namespace

TFmLogin::TFmLogin(QSqlDatabase db, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_db(db.isValid() ? db : ADOConParty())
{
    setWindowTitle(QStringLiteral("系统登录"));
    setObjectName(QStringLiteral("FmLogin"));
    // The 625 by 333 design plus 4 pixels, two on each side for the style sheet's 2px border.
    setFixedSize(625 + 4, 333 + 4);
    setStyleSheet(
        QStringLiteral("#FmLogin { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #c0392b, stop:1 #f5e6d3);"
                       " border: 2px solid #7f1d1d; }"));

    auto* title = new QLabel(QStringLiteral("Varnel 党员信息管理系统"), this);
    title->setStyleSheet(QStringLiteral("color: #fff8e1; font-size: 26px; font-weight: bold;"));
    auto* userLabel = new QLabel(QStringLiteral("用户名："), this);
    auto* passLabel = new QLabel(QStringLiteral("密  码："), this);
    LEdtUserID = new QLineEdit(QStringLiteral("admin"), this);
    LEdtUserID->setObjectName(QStringLiteral("LEdtUserID"));
    LEdtPass = new QLineEdit(this);
    LEdtPass->setObjectName(QStringLiteral("LEdtPass"));
    LEdtPass->setEchoMode(QLineEdit::Password);
    LblLogin = clickableLabel(QStringLiteral("登  录"), QStringLiteral("LblLogin"), this);
    LblExit = clickableLabel(QStringLiteral("退  出"), QStringLiteral("LblExit"), this);
    // These three filters are what feed eventFilter.
    LblLogin->installEventFilter(this);
    LblExit->installEventFilter(this);
    LEdtPass->installEventFilter(this);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(80, 40, 80, 40);
    grid->addWidget(title, 0, 0, 1, 3, Qt::AlignCenter);
    grid->setRowStretch(1, 1);
    grid->addWidget(userLabel, 2, 0);
    grid->addWidget(LEdtUserID, 2, 1, 1, 2);
    grid->addWidget(passLabel, 3, 0);
    grid->addWidget(LEdtPass, 3, 1, 1, 2);
    grid->addWidget(LblLogin, 4, 1);
    grid->addWidget(LblExit, 4, 2);
    m_userLabel = userLabel;
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("LblHint"));
    m_hint->setStyleSheet(QStringLiteral("color: #5a1a1a;"));
    m_hint->setWordWrap(true);
    m_hint->hide();
    grid->addWidget(m_hint, 5, 0, 1, 3);

    // The service checks users on m_db; login replaces both after a per-user server login.
    m_service = std::make_unique<TLoginService>(m_db);
}

TFmLogin::~TFmLogin() = default;

void TFmLogin::showEvent(QShowEvent* event)
{
    TSystemInfo& info = SystemInfo();
    if (!info.isSingle()) {
        // Any kind other than stand-alone is set to network client while the window shows; login
        // refines it from the user name.
        info.VersionType = TVersionType::vtNetWorkClient;
        if (!QFileInfo::exists(StatisticsIniPath())) {
            ShowInfo(this, QStringLiteral("没有找到ini文件！"));
        } else {
            const TIniFile ini(StatisticsIniPath());
            // Fills in the last user name stored in the ini, or leaves the box empty when none is
            // stored.
            LEdtUserID->setText(ini.readString(QLatin1String(kDatabaseSection), QStringLiteral("UserName"), QString()));
        }
        // The shared-account notice appears only when the data module exists and holds the owner
        // password.
        if (DMComPty() && DMComPty()->holdsOwnerPassword()) {
            m_hint->setText(DMComPty()->sharedAccountNotice());
            m_hint->show();
        }
        // Focus goes to the first box the user still has to fill.
        if (LEdtUserID->text().isEmpty())
            LEdtUserID->setFocus();
        else
            LEdtPass->setFocus();
    } else {
        // A stand-alone installation always logs in as "admin".
        LEdtUserID->setText(QStringLiteral("admin"));
        LEdtUserID->hide();
        m_userLabel->hide();
        LEdtPass->setFocus();
        // The first-use hint shows only while admin has no password yet.
        if (m_service->HasNoPasswordYet(LEdtUserID->text())) {
            m_hint->setText(QStringLiteral("首次使用：系统管理员尚未设置密码，请直接点击“登  录”，进入后设置密码。"));
            m_hint->show();
        }
    }
    // Makes sure the output folder under the program path and the daily backup folder exist before
    // any login.
    QDir().mkpath(ProgramPath(QStringLiteral("信息输出")));
    QDir().mkpath(DailyBackup::Folder());
    QDialog::showEvent(event);
}

bool TFmLogin::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release counts as a click; returning true keeps the label from handling
    // the event itself.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == LblLogin) {
            login();
            return true;
        }
        if (watched == LblExit) {
            reject();
            return true;
        }
    }
    // Acts on key release, and both Return and the keypad's Enter log in.
    if (watched == LEdtPass && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            login();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

namespace {
// A function-local static shared by every login window, empty until SetPasswordChanger installs
// one.
TFmLogin::TPasswordChanger& passwordChanger()
{
    static TFmLogin::TPasswordChanger changer;
    return changer;
}
} // namespace

void TFmLogin::SetPasswordChanger(TPasswordChanger changer) { passwordChanger() = std::move(changer); }

void TFmLogin::login()
{
    TSystemInfo& info = SystemInfo();
    const QString userName = LEdtUserID->text().trimmed();
    if (userName.isEmpty()) {
        ShowInfo(this, QStringLiteral("请输入用户名！"));
        return;
    }
    // The network kind is chosen from the user name before any check, through NetworkKindFor.
    if (!info.isSingle())
        info.VersionType = TLoginService::NetworkKindFor(userName);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on every way out below, including the early returns and exceptions.
    struct CursorGuard {
        ~CursorGuard() { QApplication::restoreOverrideCursor(); }
    } cursorGuard;

    std::optional<TUser> user;
    // The server checks the login only on a network installation whose data module awaits a user's
    // own login. Otherwise the login service checks name and password on m_db.
    const bool userLogin = !info.isSingle() && DMComPty() && DMComPty()->awaitsUserLogin();
    if (userLogin) {
        // The server checks the name and password: the user logs in to it
        // as his own role.
        bool wrongLogin = false;
        try {
            // A rejected name or password sets wrongLogin and is handled below as no user; any
            // other error is shown and ends the attempt.
            DMComPty()->connectAsUser(userName, LEdtPass->text(), &wrongLogin);
        } catch (const EVarnelError& e) {
            if (!wrongLogin) {
                ShowInfo(this, e.message());
                return;
            }
        }
        if (!wrongLogin) {
            // The module's connection now belongs to the user, so the service is rebuilt on it
            // before the session user is read.
            m_db = DMComPty()->ADOConParty();
            m_service = std::make_unique<TLoginService>(m_db);
            user = m_service->SessionUser(LEdtPass->text());
        }
    } else {
        user = m_service->CheckLogin(userName, LEdtPass->text());
    }
    // A failed login clears CurrentUser and the password box but keeps the name.
    if (!user) {
        info.CurrentUser = TUser();
        ShowInfo(this,
                 info.isSingle() ? QStringLiteral("输入的密码不正确，请重新输入！")
                                 : QStringLiteral("输入的登录名和密码不正确，请重新输入！"));
        LEdtPass->clear();
        return;
    }
    // An organisation name of "NoOrg" refuses the user, and both boxes are cleared.
    if (user->OrgName == QLatin1String("NoOrg")) {
        ShowInfo(this, QStringLiteral("对应的机构已经不存在，不能进入系统！"));
        LEdtUserID->clear();
        LEdtPass->clear();
        LEdtUserID->setFocus();
        return;
    }
    // On a network installation the name is claimed for this workstation's address; when the claim
    // is refused, the entered text is kept.
    if (!info.isSingle() && !m_service->ClaimLogin(userName, m_service->WorkstationAddress())) {
        ShowInfo(this,
                 QStringLiteral("当前用户名:[") + userName
                     + QStringLiteral("]不存在或已被其他用户占用，您无法使用当前用户名进入系统！"));
        return;
    }
    // Set here and cleared again if no changer is installed or the change is refused.
    info.CurrentUser = *user;
    if (userLogin && MustChangeOwnLoginPassword(m_db)) {
        // The first password, or one an administrator gave anew: the user
        // chooses his own before anything else opens.
        if (!passwordChanger() || !passwordChanger()(m_db, this)) {
            info.CurrentUser = TUser();
            ShowInfo(this, QStringLiteral("请先修改管理员设置的初始密码，然后才能进入系统！"));
            LEdtPass->clear();
            return;
        }
    }
    // Loads the session for the user once every check has passed.
    RunSessionLoader(m_db, *user);

    // Storing the name is best effort: a missing or unwritable ini is reported, and the login
    // still goes on.
    if (QFileInfo::exists(StatisticsIniPath())) {
        try {
            TIniFile ini(StatisticsIniPath());
            ini.writeString(QLatin1String(kDatabaseSection), QStringLiteral("UserName"), userName);
        } catch (const EFOpenError&) {
            ShowInfo(this, QStringLiteral("写入ini文件失败！"));
        }
    } else {
        ShowInfo(this, QStringLiteral("没有找到ini文件！"));
    }
    Tag = 1;
    // The backup offer is skipped for network clients and made for every other kind.
    if (info.VersionType != TVersionType::vtNetWorkClient)
        offerDailyBackup();
    accept();
}

void TFmLogin::offerDailyBackup()
{
    const QString folder = DailyBackup::Folder();
    const QDate today = BackupDay();
    // Nothing is asked when the backup for this day already counts as done.
    if (DailyBackup::AlreadyDone(folder, today))
        return;
    if (!AskConfirm(this, QStringLiteral("是否进行自动备份？"))) {
        // Declining is recorded for the day in the backup folder.
        DailyBackup::MarkDeclined(folder, today);
        return;
    }
    try {
        // Uses the data module's config when the module exists, otherwise the one read from the
        // ini. A backup error is shown, and the login still ends in accept.
        const TDatabaseConfig config = DMComPty() ? DMComPty()->config() : ReadDatabaseConfig(StatisticsIniPath());
        DailyBackup::Run(config, folder, today);
    } catch (const EVarnelError& e) {
        ShowInfo(this, e.message());
    }
}

/*
 * Dialog that edits one user. EditUser calls Open, which fills the fields (reading the stored user
 * again in change mode), runs the dialog modally and, on acceptance, copies m_user back to the
 * caller. m_user is the state shared by Open, chooseOrg and confirm: chooseOrg sets its
 * organization, and confirm validates the entry with UserEntryRefusal, gives a new user its id and
 * only then accepts. The password is never put into m_user; the caller reads it afterwards with
 * NewPassword.
 */
#include "client/rights/ui/FrmRigthManagerUserForm.h"

#include "client/rights/RightManager.h"
#include "client/rights/UserAdministration.h"
#include "client/rights/ui/FrmChoosePartyOrg.h"
#include "client/shell/ui/MessageBoxes.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

TfrmRigthManagerUserForm::TfrmRigthManagerUserForm(QSqlDatabase db, QWidget* parent)
    : TFmBasicForm(parent), m_db(std::move(db))
{
    edtUserLog = new QLineEdit(this);
    edtUserLog->setObjectName(QStringLiteral("edtUserLog"));
    // A login name is letters and digits only.
    edtUserLog->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]*")), edtUserLog));
    // Login and name are each capped at 50 characters.
    edtUserLog->setMaxLength(50);
    edtUserName = new QLineEdit(this);
    edtUserName->setObjectName(QStringLiteral("edtUserName"));
    edtUserName->setMaxLength(50);
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtConfirm = new QLineEdit(this);
    edtConfirm->setObjectName(QStringLiteral("edtConfirm"));
    for (QLineEdit* edit : {edtPassword, edtConfirm})
        edit->setEchoMode(QLineEdit::Password);
    edtOrg = new QLineEdit(this);
    edtOrg->setObjectName(QStringLiteral("edtOrg"));
    edtOrg->setReadOnly(true);
    lblOrg = new QLabel(QStringLiteral("党组织权限"), this);
    btnChooseOrg = new QPushButton(QStringLiteral("···"), this);
    btnOk = new QPushButton(QStringLiteral("确  定"), this);
    btnCancel = new QPushButton(QStringLiteral("取  消"), this);
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("用户名"), this), 0, 0);
    grid->addWidget(edtUserLog, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("管理员姓名"), this), 1, 0);
    grid->addWidget(edtUserName, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("密  码"), this), 2, 0);
    grid->addWidget(edtPassword, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("确认密码"), this), 3, 0);
    grid->addWidget(edtConfirm, 3, 1, 1, 2);
    grid->addWidget(lblOrg, 4, 0);
    grid->addWidget(edtOrg, 4, 1);
    grid->addWidget(btnChooseOrg, 4, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 5, 0, 1, 3);

    // edtOrg is read only and gets no filter; the four editable fields share the Enter handling
    // below.
    for (QLineEdit* edit : {edtUserLog, edtUserName, edtPassword, edtConfirm})
        edit->installEventFilter(this);
    connect(btnChooseOrg, &QPushButton::clicked, this, &TfrmRigthManagerUserForm::chooseOrg);
    connect(btnOk, &QPushButton::clicked, this, &TfrmRigthManagerUserForm::confirm);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmRigthManagerUserForm::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in a field moves to the next one.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Returning true consumes the key, so neither the field nor the dialog handles Enter
            // in any other way.
            focusNextChild();
            return true;
        }
    }
    return TFmBasicForm::eventFilter(watched, event);
}

void TfrmRigthManagerUserForm::Open(const TUser& user, bool isNew)
{
    m_user = user;
    m_isNew = isNew;
    setWindowTitle(isNew ? QStringLiteral("新建用户") : QStringLiteral("修改用户"));
    // Clearing lets one dialog be reused; the password fields stay empty in change mode, too.
    for (QLineEdit* edit : {edtUserLog, edtUserName, edtPassword, edtConfirm, edtOrg})
        edit->clear();
    if (!isNew) {
        try {
            // When no stored user matches, the caller's values stay in m_user; the organization
            // name is looked up either way.
            if (const auto stored = TRightDBManager(m_db).GetUserById(user.UserId)) {
                m_user.UserName = stored->UserName;
                m_user.UserLog = stored->UserLog;
                m_user.OrgCode = stored->OrgCode;
                m_user.IsSystemUser = stored->IsSystemUser;
            }
            m_user.OrgName = OrgNameOf(m_db, m_user.OrgCode);
        } catch (const std::exception& e) {
            // After a read failure the dialog still opens, showing whatever m_user holds.
            ShowFailure(this, QStringLiteral("无法读取用户信息！"), e);
        }
        edtUserName->setText(m_user.UserName);
        edtUserLog->setText(m_user.UserLog);
        edtOrg->setText(m_user.OrgName);
    }
    // The login "admin", in any letter case, cannot be edited.
    edtUserLog->setReadOnly(m_user.UserLog.compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0);
    // A system user has no organization: the field is hidden and any code is dropped, so it is
    // saved empty.
    const bool askOrg = !m_user.IsSystemUser;
    lblOrg->setVisible(askOrg);
    edtOrg->setVisible(askOrg);
    btnChooseOrg->setVisible(askOrg);
    if (!askOrg)
        m_user.OrgCode.clear();
    adjustSize();
}

bool TfrmRigthManagerUserForm::EditUser(TUser& user, bool isNew)
{
    Open(user, isNew);
    if (exec() != QDialog::Accepted)
        return false;
    user = m_user;
    return true;
}

// Trimming makes a password of only spaces count as empty, which keeps the stored password.
QString TfrmRigthManagerUserForm::NewPassword() const { return edtPassword->text().trimmed(); }

void TfrmRigthManagerUserForm::chooseOrg()
{
    TfrmChoosePartyOrg chooser(m_db, this);
    TUser target;
    // The chooser writes into target, whose values reach m_user only when a choice was made.
    chooser.TargetUser = &target;
    try {
        if (!chooser.ChooseOrg(false, false))
            return;
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("无法读取党组织！"), e);
        return;
    }
    m_user.OrgCode = target.OrgCode;
    m_user.OrgName = target.OrgName;
    edtOrg->setText(target.OrgName);
}

void TfrmRigthManagerUserForm::confirm()
{
    TUserEntry entry;
    // A new entry is validated with id 0, since its real id is only fetched once the entry passes.
    entry.UserId = m_isNew ? 0 : m_user.UserId;
    entry.IsSystem = m_user.IsSystemUser;
    entry.UserName = edtUserName->text();
    entry.UserLog = edtUserLog->text();
    entry.OrgCode = m_user.OrgCode;
    entry.Password = edtPassword->text();
    entry.Confirmation = edtConfirm->text();
    QString refusal;
    try {
        refusal = UserEntryRefusal(m_db, entry);
        if (refusal.isEmpty() && m_isNew)
            m_newUserId = NextUserId(m_db);
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("无法检查用户信息！"), e);
        return;
    }
    if (!refusal.isEmpty()) {
        ShowInfo(this, refusal);
        // After a password refusal the confirmation is cleared and the focus goes back to the
        // password.
        if (IsPasswordRefusal(refusal)) {
            edtConfirm->clear();
            edtPassword->setFocus();
        }
        return;
    }
    if (m_isNew) {
        // A new user's order number equals its new id (id 7 gets 7), and a new user is never a
        // system user.
        m_user.UserId = m_newUserId;
        if (m_user.UserId == 1)
            m_user.OrderNum = 1;
        else
            m_user.OrderNum = m_user.UserId;
        m_user.IsSystemUser = false;
    }
    m_user.UserName = entry.UserName.trimmed();
    m_user.UserLog = entry.UserLog.trimmed();
    m_user.FunctionRight.clear();
    accept();
}

/*
 * Runs the current user's password change. The constructor fixes m_mustChange once, from the
 * installation type and the current user's default-password flag. That flag hides Cancel and makes
 * reject and closeEvent refuse every way out, so only a successful save closes the window. save
 * checks the fields, then stores the password either as the user's own server login or through
 * TRightDBManager::UpdateUser. Only after the store succeeds does it update PasswordIsDefault in
 * the session's current user.
 */
#include "client/rights/ui/FmSingleRightManagerUserForm.h"

#include "client/rights/PasswordRules.h"
#include "client/rights/RightManager.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/database/NetworkRoles.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TfmSingleRightManagerUserForm::TfmSingleRightManagerUserForm(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      m_db(std::move(db)),
      m_mustChange(!SystemInfo().isSingle() || SystemInfo().CurrentUser.PasswordIsDefault)
{
    setWindowTitle(QStringLiteral("修改密码"));
    edtPassword = new QLineEdit(this);
    edtConfirm = new QLineEdit(this);
    for (QLineEdit* edit : {edtPassword, edtConfirm}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(15);
    }
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtConfirm->setObjectName(QStringLiteral("edtConfirm"));
    btnOk = new QPushButton(QStringLiteral("确  定"), this);
    btnCancel = new QPushButton(QStringLiteral("取  消"), this);
    btnCancel->setVisible(!m_mustChange);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("密  码"), edtPassword);
    form->addRow(QStringLiteral("确认密码"), edtConfirm);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    form->addRow(buttons);
    connect(btnOk, &QPushButton::clicked, this, &TfmSingleRightManagerUserForm::save);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmSingleRightManagerUserForm::save()
{
    const QString refusal = PasswordChangeRefusal(edtPassword->text(), edtConfirm->text(), m_mustChange);
    if (!refusal.isEmpty()) {
        ShowInfo(this, refusal);
        edtPassword->setFocus();
        return;
    }
    TUser& user = SystemInfo().CurrentUser;
    // The rule check above gets the untrimmed texts, while the trimmed text is what gets stored.
    const QString password = edtPassword->text().trimmed();
    try {
        TRightDBManager manager(m_db);
        const std::optional<TUser> stored = manager.GetUserById(user.UserId);
        // IsOwnLogin is asked only when the stored user exists. A user removed since the login
        // falls to the else branch and is reported there.
        if (stored && IsOwnLogin(m_db, user.UserId)) {
            // Logged in to the server as his own role: he changes his own
            // password there, and nothing else of the users.
            ChangeOwnLoginPassword(m_db, password);
        } else if (!stored || !manager.UpdateUser(*stored, password)) {
            // Removed by another administrator since the login.
            ShowInfo(this, QStringLiteral("当前用户（%1）已不存在，密码未修改！").arg(user.UserLog));
            return;
        }
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("修改密码失败！"), e);
        return;
    }
    // This runs only after a successful store. Storing an empty or initial password sets the flag
    // again, and another password clears it.
    user.PasswordIsDefault = password.isEmpty() || password == QLatin1String(kDefaultPassword);
    ShowInfo(this, QStringLiteral("修改成功"));
    QDialog::accept();
}

void TfmSingleRightManagerUserForm::reject()
{
    // The Escape key and Cancel both end here. While a change is required the call is ignored and
    // the dialog stays open.
    if (!m_mustChange)
        QDialog::reject();
}

void TfmSingleRightManagerUserForm::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open when it is closed from its title bar while a change
    // is required.
    if (m_mustChange)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

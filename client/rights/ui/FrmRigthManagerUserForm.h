#pragma once
// "新建用户" / "修改用户": the entry of one user for the user administration.
// Passwords are stored as hashes and never shown: in change mode the
// password fields start empty and, left empty, keep the stored password.

#include "client/shell/User.h"
#include "client/shell/ui/FmBasicForm.h"

#include <QSqlDatabase>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmRigthManagerUserForm : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TfrmRigthManagerUserForm(QSqlDatabase db, QWidget* parent = nullptr);

    // Shows the dialog for the user; whether OK was pressed with a valid
    // entry. Then the user object holds the entry; the caller stores it.
    bool EditUser(TUser& user, bool isNew);
    // Fills the dialog for the user without showing it.
    void Open(const TUser& user, bool isNew);
    // The user as entered (valid after the dialog was accepted).
    const TUser& EditedUser() const { return m_user; }
    // The new password, trimmed; empty when the stored one is kept.
    QString NewPassword() const;

    QLineEdit* edtUserLog = nullptr; // "用户名"
    QLineEdit* edtUserName = nullptr; // "管理员姓名"
    QLineEdit* edtPassword = nullptr; // "密  码"
    QLineEdit* edtConfirm = nullptr; // "确认密码"
    QLineEdit* edtOrg = nullptr; // "党组织权限" (read only)
    QLabel* lblOrg = nullptr;
    QPushButton* btnChooseOrg = nullptr; // "···"
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseOrg();
    void confirm();

    QSqlDatabase m_db;
    TUser m_user;
    bool m_isNew = true;
    int m_newUserId = 0;
};

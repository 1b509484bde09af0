#pragma once
#include <QDialog>
#include <QSqlDatabase>

class QLineEdit;
class QPushButton;

// "修改密码": the current user changes his own password. On a network
// installation, and on a stand-alone one while the current password is
// empty or the initial one (the administrator's first login), the window can
// only be left by a valid change to a proper password.
class TfmSingleRightManagerUserForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmSingleRightManagerUserForm(QSqlDatabase db, QWidget* parent = nullptr);

    QLineEdit* edtPassword = nullptr;
    QLineEdit* edtConfirm = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void save();
    QSqlDatabase m_db;
    bool m_mustChange = false;
};

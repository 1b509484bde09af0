#pragma once
// "消息队列设置": the broker's address, ports and account of this
// installation (section MessageQueue of statistics.ini). "确  定" logs in at
// the broker with what is entered and saves it only when that succeeds, the
// password scrambled. The stored password is never shown: an empty password
// field keeps it.

#include <QDialog>

class QLineEdit;
class QPushButton;

class TfrmQueueSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrmQueueSettings(QWidget* parent = nullptr);

    QLineEdit* edtHost;
    QLineEdit* edtPort;
    QLineEdit* edtManagementPort;
    QLineEdit* edtAccount;
    QLineEdit* edtPassword;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    void save();
    bool m_hasPassword = false;
};

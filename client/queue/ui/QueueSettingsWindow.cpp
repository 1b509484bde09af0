/*
 * Lets the user edit the broker address, ports, account and password in a dialog over the settings
 * file. The constructor fills the fields from ReadQueueSettings. save reads the file again,
 * applies the fields, checks them and passes the result with the database server name to
 * CheckAndWriteQueueSettings. The dialog closes with accept only when that call returns without
 * throwing.
 */
#include "client/queue/ui/QueueSettingsWindow.h"

#include "client/queue/OnceMQManager.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/config/DatabaseConfig.h"
#include "common/errors/VarnelError.h"
#include "common/queue/QueueSettings.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Returns 0 for text that is not a port from 1 to 65535, with surrounding spaces allowed: " 5672 "
// gives 5672, while "0" and "x" give 0.
int portOf(const QLineEdit* edit)
{
    bool ok = false;
    const int port = edit->text().trimmed().toInt(&ok);
    return ok && port > 0 && port < 65536 ? port : 0;
}

} // namespace

TfrmQueueSettings::TfrmQueueSettings(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("消息队列设置"));
    const TQueueSettings s = ReadQueueSettings(StatisticsIniPath());
    m_hasPassword = !s.Password.isEmpty();
    edtHost = new QLineEdit(s.Host, this);
    edtHost->setObjectName(QStringLiteral("edtHost"));
    edtHost->setPlaceholderText(QStringLiteral("数据库服务器"));
    edtPort = new QLineEdit(QString::number(s.Port), this);
    edtPort->setObjectName(QStringLiteral("edtPort"));
    edtManagementPort = new QLineEdit(QString::number(s.ManagementPort), this);
    edtManagementPort->setObjectName(QStringLiteral("edtManagementPort"));
    edtAccount = new QLineEdit(s.Account, this);
    edtAccount->setObjectName(QStringLiteral("edtAccount"));
    // The stored password is never put into the field; the placeholder only says that one exists.
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    if (m_hasPassword)
        edtPassword->setPlaceholderText(QStringLiteral("（已设置，不填则不变）"));
    btnOk = new QPushButton(QStringLiteral("确  定"), this);
    btnCancel = new QPushButton(QStringLiteral("取  消"), this);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("消息服务器地址:"), edtHost);
    form->addRow(QStringLiteral("端口:"), edtPort);
    form->addRow(QStringLiteral("管理端口:"), edtManagementPort);
    form->addRow(QStringLiteral("账户:"), edtAccount);
    form->addRow(QStringLiteral("密码:"), edtPassword);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    form->addRow(buttons);
    connect(btnOk, &QPushButton::clicked, this, &TfrmQueueSettings::save);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmQueueSettings::save()
{
    // Starts from the stored settings, so values the dialog lacks, such as the stored password,
    // are kept.
    TQueueSettings s = ReadQueueSettings(StatisticsIniPath());
    s.Host = edtHost->text().trimmed();
    s.Account = edtAccount->text().trimmed();
    s.Port = portOf(edtPort);
    s.ManagementPort = portOf(edtManagementPort);
    if (s.Port == 0 || s.ManagementPort == 0) {
        ShowInfo(this, QStringLiteral("请输入有效的端口号!"));
        return;
    }
    if (s.Account.isEmpty()) {
        ShowInfo(this, QStringLiteral("请输入消息队列账户!"));
        return;
    }
    // An empty password field keeps the stored password; only when none is stored is the user
    // asked for one.
    if (!edtPassword->text().isEmpty())
        s.Password = edtPassword->text();
    if (s.Password.isEmpty()) {
        ShowInfo(this, QStringLiteral("请输入消息队列账户的密码!"));
        return;
    }
    try {
        CheckAndWriteQueueSettings(StatisticsIniPath(), s, OnceMQManager::ReadQueueServerName());
    } catch (const EVarnelError& e) {
        // The reason (never the password) tells a wrong password from a broker out of reach.
        ShowInfo(this, QStringLiteral("消息队列设置未保存!\n%1").arg(e.message()));
        // The dialog stays open with the entries as typed, so the user can correct them.
        return;
    }
    accept();
}

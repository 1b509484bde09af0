/*
 * Builds the first-start dialog that picks a stand-alone or network installation and, on OK,
 * writes the matching settings. The server fields sit in one container that is enabled only while
 * the network choice is checked. accept is overridden: it validates the fields, configures the
 * client through the setup commands and calls the base accept only after they succeed. A Varnel
 * error is shown and the dialog stays open with its entries as they were.
 */
#include "client/shell/ui/FmInstallKind.h"

#include "client/shell/DMComPty.h"
#include "client/shell/SetupCommands.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/config/NetworkSettings.h"
#include "common/errors/VarnelError.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfmInstallKind::TfmInstallKind(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("安装类型"));
    auto* label = new QLabel(QStringLiteral("这是本机的第一次启动，请选择安装类型："), this);
    rbSingle = new QRadioButton(QStringLiteral("单机版：数据库建在本机"), this);
    rbSingle->setObjectName(QStringLiteral("rbSingle"));
    rbNetwork = new QRadioButton(QStringLiteral("网络版：连接单位的数据库服务器"), this);
    rbNetwork->setObjectName(QStringLiteral("rbNetwork"));
    // Stand-alone is preselected, so the server fields start disabled once kindChanged runs at the
    // end of the constructor.
    rbSingle->setChecked(true);

    m_serverFields = new QWidget(this);
    auto* form = new QFormLayout(m_serverFields);
    // Adds one labelled line edit, with its object name set, to the server form and returns it.
    auto field = [this, form](const char* name, const QString& caption, const QString& text) {
        auto* edit = new QLineEdit(text, m_serverFields);
        edit->setObjectName(QLatin1String(name));
        form->addRow(caption, edit);
        return edit;
    };
    edtServer = field("edtServer", QStringLiteral("服务器地址："), QString());
    edtServer->setToolTip(QStringLiteral("ip地址诸如：\r\n    192.168.1.12\r\n                 格式"));
    // Port, database and account are prefilled with 5432, RLDB and varnel; the server and password
    // start empty.
    edtPort = field("edtPort", QStringLiteral("端口："), QStringLiteral("5432"));
    edtDatabase = field("edtDatabase", QStringLiteral("数据库："), QStringLiteral("RLDB"));
    edtUser = field("edtUser", QStringLiteral("数据库账户："), QStringLiteral("varnel"));
    edtUser->setToolTip(QStringLiteral("本单位数据库的所有者账户（服务器管理员运行 --init-server 时给出）"));
    edtPassword = field("edtPassword", QStringLiteral("密码："), QString());
    edtPassword->setEchoMode(QLineEdit::Password);
    // Empty: each user logs in with his own account; a password here is the
    // owner's, the older shared-account form.
    edtPassword->setPlaceholderText(QStringLiteral("留空：每个用户以自己的账户登录"));
    edtPassword->setToolTip(QStringLiteral("留空时每个用户在登录窗口以自己的数据库账户登录，本机不保存密码。\n"
                                           "填写所有者账户的密码则为较弱的共用账户方式：本机保存该密码。"));

    btnOk = new QPushButton(QStringLiteral("确  定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取  消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(rbSingle);
    layout->addWidget(rbNetwork);
    layout->addWidget(m_serverFields);
    layout->addLayout(buttons);

    // Only rbNetwork's toggle is watched: the two radio buttons share a parent and are exclusive,
    // so it toggles whenever the choice changes either way.
    connect(rbNetwork, &QRadioButton::toggled, this, &TfmInstallKind::kindChanged);
    connect(btnOk, &QPushButton::clicked, this, &TfmInstallKind::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfmInstallKind::reject);
    // Applies the initial enabled state, because setChecked ran before the connect.
    kindChanged();
}

void TfmInstallKind::kindChanged() { m_serverFields->setEnabled(rbNetwork->isChecked()); }

void TfmInstallKind::accept()
{
    try {
        if (rbSingle->isChecked()) {
            // Stand-alone needs only statistics.ini to exist, and no field is read.
            EnsureStatisticsIni();
            QDialog::accept();
            return;
        }
        TNetworkSettings settings;
        settings.ServerName = edtServer->text().trimmed();
        settings.Database = edtDatabase->text().trimmed();
        settings.LogId = edtUser->text().trimmed();
        // Unlike the other fields, the password is not trimmed, so spaces in it count.
        settings.LogPassword = edtPassword->text();
        bool portOk = false;
        settings.Port = edtPort->text().trimmed().toInt(&portOk);
        QLineEdit* missing = settings.ServerName.isEmpty()           ? edtServer
            : !portOk || settings.Port <= 0 || settings.Port > 65535 ? edtPort
            : settings.Database.isEmpty()                            ? edtDatabase
            : settings.LogId.isEmpty()                               ? edtUser
                                                                     : nullptr;
        if (missing) {
            ShowInfo(this,
                     missing == edtPort ? QStringLiteral("请输入有效的端口号！")
                                        : QStringLiteral("请填写服务器地址、数据库和数据库账户！"));
            missing->setFocus();
            return;
        }
        // The wait cursor covers the connection test and the writing of settings.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            // Whether the password is empty alone picks the configuration routine.
            if (settings.LogPassword.isEmpty())
                ConfigureUserLoginsClient(settings);
            else
                ConfigureNetworkClient(settings);
        } catch (...) {
            // Restores the cursor before rethrowing, so the handlers below show their message with
            // the normal cursor and the dialog is not accepted.
            QGuiApplication::restoreOverrideCursor();
            throw;
        }
        QGuiApplication::restoreOverrideCursor();
        QDialog::accept();
    } catch (const EDatabaseError& e) {
        ShowFailure(this, QStringLiteral("数据库服务未启动或连接设置错误\n%1").arg(e.message()), e);
    } catch (const EVarnelError& e) {
        ShowFailure(this, e.message(), e);
    }
}

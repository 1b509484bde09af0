/*
 * Edits one server address. Without a shortcut name it is the ServerName in statistics.ini; with
 * one, it is the host of that name's .url shortcut in the current and desktop folders.
 * ExecuteAddressDialog reports through m_retry whether the caller should try connecting again: OK
 * and closing by the frame leave it true, and only Cancel clears it.
 */
#include "client/shell/ui/FmSetNetCondition.h"

#include "client/shell/ShortcutUrl.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
// The section of the .url files that holds the URL key.
const QString kShortcutSection = QStringLiteral("InternetShortcut");
}

TfmSetNetCondition::TfmSetNetCondition(QString shortcutName, QWidget* parent)
    : QDialog(parent),
      m_shortcutName(std::move(shortcutName)),
      m_currentFolder(QDir::currentPath()),
      m_desktopFolder(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
{
    setWindowTitle(QStringLiteral("服务器IP地址设置"));
    auto* label = new QLabel(QStringLiteral("请输入服务器IP地址："), this);
    edtIp = new QLineEdit(this);
    edtIp->setObjectName(QStringLiteral("edtIp"));
    edtIp->setToolTip(QStringLiteral("ip地址诸如：\r\n    192.168.1.12\r\n                 格式"));
    btnOk = new QPushButton(QStringLiteral("确  定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("取  消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Neither button is auto-default, so Enter in the address box presses neither.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edtIp);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &TfmSetNetCondition::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfmSetNetCondition::reject);
    // Enter in the address moves on to OK rather than confirming at once.
    connect(edtIp, &QLineEdit::returnPressed, btnOk, qOverload<>(&QWidget::setFocus));
}

// Replaces both folders; showEvent and accept read them, so the change takes effect from the next
// show on.
void TfmSetNetCondition::setShortcutFolders(const QString& current, const QString& desktop)
{
    m_currentFolder = current;
    m_desktopFolder = desktop;
}

bool TfmSetNetCondition::ExecuteAddressDialog()
{
    // Set before exec, so it ends false only through reject.
    m_retry = true;
    exec();
    return m_retry;
}

void TfmSetNetCondition::showEvent(QShowEvent* event)
{
    if (m_shortcutName.isEmpty()) {
        setWindowTitle(QStringLiteral("客户端服务器IP地址设置"));
        const TIniFile ini(StatisticsIniPath());
        edtIp->setText(
            ini.readString(QLatin1String(kDatabaseSection), QStringLiteral("ServerName"), QStringLiteral("localhost")));
    } else {
        setWindowTitle(QStringLiteral("领导查询服务器IP地址设置"));
        // Reads only the current folder's shortcut, while accept writes both folders.
        const TIniFile shortcut(m_currentFolder + QLatin1Char('/') + m_shortcutName + QStringLiteral(".url"));
        edtIp->setText(AddressFromShortcutUrl(
            shortcut.readString(kShortcutSection, QStringLiteral("URL"), QStringLiteral("http://127.0.0.1:8080"))));
    }
    QDialog::showEvent(event);
}

void TfmSetNetCondition::accept()
{
    const QString address = edtIp->text().trimmed();
    if (address.isEmpty()) {
        ShowInfo(this, QStringLiteral("请先输入IP地址!"));
        return;
    }
    if (m_shortcutName.isEmpty()) {
        TIniFile ini(StatisticsIniPath());
        ini.writeString(QLatin1String(kDatabaseSection), QStringLiteral("ServerName"), address);
    } else {
        // Each folder's shortcut is rewritten only if the folder is set and the file exists; a
        // missing one is skipped without a message. Its URL goes through ReplaceShortcutUrlHost
        // with the new address.
        for (const QString& folder : {m_currentFolder, m_desktopFolder}) {
            const QString path = folder + QLatin1Char('/') + m_shortcutName + QStringLiteral(".url");
            if (folder.isEmpty() || !QFileInfo::exists(path))
                continue;
            TIniFile shortcut(path);
            const QString url = shortcut.readString(kShortcutSection, QStringLiteral("URL"),
                                                    QStringLiteral("http://127.0.0.1:98021/query"));
            shortcut.writeString(kShortcutSection, QStringLiteral("URL"), ReplaceShortcutUrlHost(url, address));
        }
    }
    // An accept with nothing written, because no shortcut file exists, still asks for a retry.
    m_retry = true;
    QDialog::accept();
}

void TfmSetNetCondition::reject()
{
    m_retry = false;
    QDialog::reject();
}

void TfmSetNetCondition::closeEvent(QCloseEvent* event)
{
    // Closing by the frame is not a cancel: the connection is tried again.
    m_retry = true;
    event->accept();
    // done ends exec with the rejected code without calling reject, so m_retry stays true.
    QDialog::done(QDialog::Rejected);
}

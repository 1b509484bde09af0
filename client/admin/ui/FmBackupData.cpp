/*
 * Dialog that proposes a backup file named from the organization and the current time in
 * BackupFolder, lets the user choose another file with a non-native save dialog, and on OK runs
 * BackupDatabase with the settings of its own open connection. Both fields are read-only. The name
 * field is always derived from the path, either in the constructor or by ChooseFile.
 */
#include "client/admin/ui/FmBackupData.h"

#include "client/admin/BackupRestore.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/errors/VarnelError.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFmBackupData::TFmBackupData(const QSqlDatabase& db, const QString& orgName, QWidget* parent)
    : TFmBasicForm(parent), m_db(db)
{
    setObjectName(QStringLiteral("TFmBackupData"));
    setWindowTitle(QStringLiteral("信息备份"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edtFileName = new QLineEdit(this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    edtFileName->setReadOnly(true);
    edtPath = new QLineEdit(this);
    edtPath->setObjectName(QStringLiteral("edtPath"));
    edtPath->setReadOnly(true);
    edtPath->setMinimumWidth(360);
    form->addRow(QStringLiteral("文件名称"), edtFileName);
    form->addRow(QStringLiteral("保存位置"), edtPath);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnBrowse = AddCommandButton(this, buttons, "btnBrowse", QStringLiteral("浏 览"));
    btnOk = AddCommandButton(this, buttons, "btnOk", QStringLiteral("确  定"));
    btnCancel = AddCommandButton(this, buttons, "btnCancel", QStringLiteral("取  消"));
    layout->addLayout(buttons);

    const QString name = DefaultBackupName(orgName, QDateTime::currentDateTime());
    edtFileName->setText(name);
    // The proposed path is the backup folder, then the name, then ".bf".
    edtPath->setText(QDir(BackupFolder()).filePath(name + QLatin1String(kBackupSuffix)));
    connect(btnBrowse, &QPushButton::clicked, this, &TFmBackupData::browse);
    connect(btnOk, &QPushButton::clicked, this, &TFmBackupData::backUp);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFmBackupData::ChooseFile(const QString& path)
{
    const QString full = WithBackupSuffix(path);
    edtPath->setText(full);
    QString name = QFileInfo(full).fileName();
    // WithBackupSuffix guarantees the ending, so chopping its length leaves the bare name: "/x/a"
    // becomes "/x/a.bf", and the name field shows "a".
    name.chop(int(qstrlen(kBackupSuffix)));
    edtFileName->setText(name);
}

void TFmBackupData::browse()
{
    QFileDialog dialog(this, QStringLiteral("信息备份"), QFileInfo(edtPath->text()).absolutePath(),
                       QStringLiteral("(*.bf)"));
    dialog.setObjectName(QStringLiteral("dlgSave"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(QFileInfo(edtPath->text()).fileName());
    // Cancelling, or accepting with no file selected, leaves both fields as they were.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        ChooseFile(dialog.selectedFiles().constFirst());
}

void TFmBackupData::backUp()
{
    const QString path = edtPath->text();
    // The earlier file is replaced only once the new backup is complete.
    if (QFileInfo::exists(path) && !AskConfirm(this, QStringLiteral("文件已经存在,是否删除？")))
        return;
    // The wait cursor is restored on both the success and failure paths before any message box
    // appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // ConnectionParams makes the dump tool reach the same database, as the same account, as
        // the dialog's connection.
        BackupDatabase(ConnectionParams(m_db), path);
        QApplication::restoreOverrideCursor();
    } catch (const EVarnelError& e) {
        QApplication::restoreOverrideCursor();
        ShowFailure(this, QStringLiteral("信息备份失败!\n%1").arg(e.message()), e);
        return;
    }
    ShowInfo(this, QStringLiteral("信息备份完成！"));
    // The dialog closes only after a successful backup. After a failure it stays open, so another
    // path can be tried.
    accept();
}

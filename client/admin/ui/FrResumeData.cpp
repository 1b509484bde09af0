/*
 * Restores the database from a backup file. The path can only be set by "浏 览" or ChooseFile, and
 * OK stays disabled while it is empty. restore asks for confirmation and then replaces the
 * database from the file. It moves the system user to the restored top organization and logs the
 * restore. Only on success does it close the dialog, after showing any notice about work left to
 * do on the server.
 */
#include "client/admin/ui/FrResumeData.h"

#include "client/admin/BackupRestore.h"
#include "client/admin/DatabaseHousekeeping.h"
#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrResumeData::TFrResumeData(const QSqlDatabase& db, QWidget* parent) : TFmBasicForm(parent), m_db(db)
{
    setObjectName(QStringLiteral("TFrResumeData"));
    setWindowTitle(QStringLiteral("信息恢复"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("选择文件:"), this));
    edtFile = new QLineEdit(this);
    edtFile->setObjectName(QStringLiteral("edtFile"));
    // The field is read-only, so the path comes only from ChooseFile.
    edtFile->setReadOnly(true);
    edtFile->setMinimumWidth(360);
    row->addWidget(edtFile);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnBrowse = AddCommandButton(this, buttons, "btnBrowse", QStringLiteral("浏 览"));
    btnOk = AddCommandButton(this, buttons, "btnOk", QStringLiteral("确  定"));
    btnCancel = AddCommandButton(this, buttons, "btnCancel", QStringLiteral("取  消"));
    layout->addLayout(buttons);
    // OK stays disabled until ChooseFile receives a path that is not empty.
    btnOk->setEnabled(false);
    connect(btnBrowse, &QPushButton::clicked, this, &TFrResumeData::browse);
    connect(btnOk, &QPushButton::clicked, this, &TFrResumeData::restore);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrResumeData::ChooseFile(const QString& path)
{
    edtFile->setText(path);
    // An empty path disables OK again, so restore never runs with no file.
    btnOk->setEnabled(!path.isEmpty());
}

void TFrResumeData::browse()
{
    // The dialog starts in the backup folder and offers only .bf files.
    QFileDialog dialog(this, QStringLiteral("信息恢复"), BackupFolder(), QStringLiteral("(*.bf)"));
    dialog.setObjectName(QStringLiteral("dlgOpen"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A cancelled dialog leaves the previous choice, and OK, as they were.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        ChooseFile(dialog.selectedFiles().constFirst());
}

void TFrResumeData::restore()
{
    if (!AskConfirm(this,
                    QStringLiteral("此操作会覆盖原有的组织人员信息,确定要恢复吗?\r\n恢复过程中请不要进行其他操作"),
                    false))
        return;
    const QString path = edtFile->text();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString notice;
    try {
        const TPgParams params = ConnectionParams(m_db);
        // Local-owner database creation is allowed before the restore, using the same connection
        // parameters.
        LetLocalOwnerCreateDatabases(params);
        notice = RestoreNotice(RestoreDatabase(m_db, params, path), params);
        // The organization tree is the backup's now: the system user works
        // below its top; another user keeps the organization he is bound to.
        TUser& user = SystemInfo().CurrentUser;
        // Only the system user is moved to the restored top organization, and his parent code is
        // cleared. Other users keep their organization.
        if (user.IsSystemUser) {
            const auto top = TopOrganization(m_db);
            user.OrgCode = top.first;
            user.OrgName = top.second;
            user.OrgParentCode.clear();
        }
        TLoggedAction action(m_db);
        // The log entry names only the file, not its folder. It is committed only after the
        // restore succeeded.
        action.note(AdministrationEntry(QStringLiteral("信息恢复"), QFileInfo(path).fileName()));
        action.commit();
        QApplication::restoreOverrideCursor();
    } catch (const EVarnelError& e) {
        // On failure the cursor is restored before the message box, and the dialog stays open so
        // the user can try another file.
        QApplication::restoreOverrideCursor();
        ShowFailure(this, QStringLiteral("信息恢复失败!\n%1").arg(e.message()), e);
        return;
    }
    // What is left to do on the server, said at once.
    ShowInfo(this, notice.isEmpty() ? QStringLiteral("信息恢复完成！") : QStringLiteral("信息恢复完成！\n") + notice);
    accept();
}

/*
 * Holds the helpers the package dialogs share: a non-native Qt file dialog for rar files,
 * check-list rows that carry a key in Qt::UserRole, and issue and receive flows. Each flow wraps a
 * caller's write or receive callback with its file choice or overwrite question, the reporting of
 * an EVarnelError, and a success message. Both flows return true only when the callback finished
 * without throwing.
 */
#include "client/report/packages/ui/PackageFileDialog.h"

#include "client/shell/ui/MessageBoxes.h"
#include "common/config/ProgramDir.h"
#include "common/errors/VarnelError.h"
#include "common/system/PrivateFiles.h"

#include <QDir>
#include <QFileDialog>
#include <QListWidget>

QString ChoosePackageFile(QWidget* parent, bool save, const QString& title, const QString& filter,
                          const QString& proposed)
{
    QFileDialog dialog(parent, title);
    dialog.setObjectName(QStringLiteral("dlgPackageFile"));
    // With the native dialog turned off, the same Qt widget appears on every platform and can be
    // found by its object name.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save)
        dialog.setDefaultSuffix(QStringLiteral("rar"));
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    // A cancelled dialog gives an empty string, which every caller treats as "stop".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QListWidgetItem* AddCheckRow(QListWidget* list, const QString& text, const QString& key, bool checked, bool editable)
{
    auto* item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, key);
    // A fixed row gets only ItemIsUserCheckable, without ItemIsEnabled, so the user cannot toggle
    // it, while its check state is still set below.
    item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable
                            : Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// Returns the UserRole key, not the shown text. In the report dialog, for example, a row showing
// the class id plus the name yields only the class id.
QStringList CheckedKeys(const QListWidget* list)
{
    QStringList keys;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            keys << list->item(i)->data(Qt::UserRole).toString();
    return keys;
}

bool IssuePackage(QWidget* parent, const QString& folder, const QString& title, const QString& name,
                  const std::function<void(const QString&)>& write, const QString& okText)
{
    // The proposed file lies in a folder below the program directory, which MakePrivatePath
    // prepares before the dialog opens.
    const QString dir = ProgramPath(folder);
    MakePrivatePath(dir);
    const QString path =
        ChoosePackageFile(parent, true, title, QStringLiteral("加密压缩文件(rar) (*.rar)"), QDir(dir).filePath(name));
    if (path.isEmpty())
        return false;
    // Only an EVarnelError is caught and reported. The shown text joins a fixed database hint with
    // the error's own message.
    try {
        write(path);
    } catch (const EVarnelError& e) {
        ShowFailure(parent, QStringLiteral("生成文件失败！请确认数据库连接情况！\n") + e.message(), e);
        return false;
    }
    ShowInfo(parent, okText);
    return true;
}

bool ReceivePackage(QWidget* parent, const std::function<bool()>& exists, const std::function<void()>& receive,
                    const QString& okText, const QString& failText)
{
    try {
        // exists also runs inside the try, so an error while checking is reported with failText.
        // Declining the overwrite returns false without any message.
        if (exists() && !AskConfirm(parent, QStringLiteral("数据库中已经存在相同的模板，是否覆盖接收？")))
            return false;
        receive();
    } catch (const EVarnelError& e) {
        ShowFailure(parent, failText + QLatin1Char('\n') + e.message(), e);
        return false;
    }
    ShowInfo(parent, okText);
    return true;
}

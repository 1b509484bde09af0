/*
 * Runs a modal Qt file dialog set up for saving or opening a package and returns the chosen path,
 * or an empty string when it is cancelled or nothing is selected.
 */
#include "client/report/transfer/ui/PackageFileDialog.h"

#include <QFileDialog>

QString ChoosePackageFile(QWidget* parent, bool save, const QString& title, const QString& filter,
                          const QString& proposed)
{
    QFileDialog dialog(parent, title);
    dialog.setObjectName(QStringLiteral("dlgPackageFile"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save)
        dialog.setDefaultSuffix(QStringLiteral("rar"));
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

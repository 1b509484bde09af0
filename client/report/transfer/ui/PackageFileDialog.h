#pragma once
#include <QString>

class QWidget;

// The file dialog of the package dialogs: Qt's own dialog (object name
// "dlgPackageFile"), modal, so that every host shows the same one. Returns
// the chosen path, empty when cancelled. A save dialog asks before
// replacing a file.
QString ChoosePackageFile(QWidget* parent, bool save, const QString& title, const QString& filter,
                          const QString& proposed = {});

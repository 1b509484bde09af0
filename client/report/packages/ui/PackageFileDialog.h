#pragma once
// What the package dialogs share: Qt's own file dialog, the check list of
// what to issue, issuing to a chosen file, and receiving after asking before
// replacing.

#include <QString>
#include <QStringList>

#include <functional>

class QListWidget;
class QListWidgetItem;
class QWidget;

// The file dialog (object name "dlgPackageFile"), modal, so that every host
// shows the same one. Returns the chosen path, empty when cancelled. A save
// dialog asks before replacing a file.
QString ChoosePackageFile(QWidget* parent, bool save, const QString& title, const QString& filter,
                          const QString& proposed = {});

// A row of a check list: text shown, key kept; checked rows are fixed when
// not editable.
QListWidgetItem* AddCheckRow(QListWidget* list, const QString& text, const QString& key, bool checked, bool editable);
// The keys of the checked rows, in list order.
QStringList CheckedKeys(const QListWidget* list);

// Proposes name in the folder below the installation folder (created when
// missing), asks for the file and runs write on it. Shows okText, or
// "生成文件失败！…" with the cause. True when the package was written.
bool IssuePackage(QWidget* parent, const QString& folder, const QString& title, const QString& name,
                  const std::function<void(const QString& path)>& write, const QString& okText);

// Asks "数据库中已经存在相同的模板，是否覆盖接收？" when exists says so, then
// receives; shows okText, or failText with the cause. True when received.
bool ReceivePackage(QWidget* parent, const std::function<bool()>& exists, const std::function<void()>& receive,
                    const QString& okText, const QString& failText);

#pragma once
// What the report designer's dialogs share: widgets made with their object
// names (the windows' tests find them by name) and the OK/cancel row.

#include <QString>

#include <functional>

class QDialog;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

QPushButton* NamedButton(QWidget* parent, const QString& name, const QString& text);
QLineEdit* NamedEdit(QWidget* parent, const QString& name);

// The row at the foot of a dialog: "btnOk" and "btnCancel" at the right;
// cancel rejects the dialog, ok is given back to connect.
QHBoxLayout* OkCancelRow(QDialog* dialog, QPushButton** ok, const QString& okText = QStringLiteral("确  定"),
                         const QString& cancelText = QStringLiteral("取  消"));

// Runs a save under the hourglass cursor: a refusal (ERptRefused) is shown as
// it stands, any other failure as the given text with its cause logged.
// True when it saved.
bool RunSave(QWidget* owner, const std::function<void()>& save, const QString& failure);

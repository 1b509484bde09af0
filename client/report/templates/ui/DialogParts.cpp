/*
 * Builds the pieces the designer's dialogs share: buttons and line edits created under a parent
 * with an object name, a right-aligned OK/cancel row, and RunSave, which runs a save callback
 * under the wait cursor and turns its two exception kinds into messages.
 */
#include "client/report/templates/ui/DialogParts.h"

#include "client/report/templates/RptTemplates.h"
#include "client/shell/ui/MessageBoxes.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

QPushButton* NamedButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Enter belongs to the fields (it moves between them), not to a button.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* NamedEdit(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// Only cancel is wired here; the ok button is handed back through *ok, and the caller must connect
// its click.
QHBoxLayout* OkCancelRow(QDialog* dialog, QPushButton** ok, const QString& okText, const QString& cancelText)
{
    *ok = NamedButton(dialog, QStringLiteral("btnOk"), okText);
    QPushButton* cancel = NamedButton(dialog, QStringLiteral("btnCancel"), cancelText);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(*ok);
    row->addWidget(cancel);
    return row;
}

bool RunSave(QWidget* owner, const std::function<void()>& save, const QString& failure)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        save();
    } catch (const ERptRefused& e) {
        // The cursor is restored before each message box, so the box is not shown under the
        // hourglass.
        QApplication::restoreOverrideCursor();
        ShowInfo(owner, e.message());
        return false;
    } catch (const EVarnelError& e) {
        QApplication::restoreOverrideCursor();
        ShowFailure(owner, failure, e);
        return false;
    }
    QApplication::restoreOverrideCursor();
    return true;
}

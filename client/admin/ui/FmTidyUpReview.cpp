/*
 * Lists the changes the full tidy-up would make, one line per string given, under a warning that
 * deleted records cannot be recovered. "确定删除" accepts the dialog and "取  消" rejects it. The caller
 * deletes only when exec() returns Accepted.
 */
#include "client/admin/ui/FmTidyUpReview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFmTidyUpReview::TFmTidyUpReview(const QStringList& changes, QWidget* parent) : TFmBasicForm(parent)
{
    setObjectName(QStringLiteral("TFmTidyUpReview"));
    setWindowTitle(QStringLiteral("信息整理"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("完整性检查发现以下信息不完整，整理时将作如下处理（删除的信息不能恢复，请先做信息备份）："),
        this));
    lstChanges = new QListWidget(this);
    lstChanges->setObjectName(QStringLiteral("lstChanges"));
    lstChanges->addItems(changes);
    lstChanges->setMinimumSize(480, 280);
    layout->addWidget(lstChanges);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = AddCommandButton(this, buttons, "btnOk", QStringLiteral("确定删除"));
    btnCancel = AddCommandButton(this, buttons, "btnCancel", QStringLiteral("取  消"));
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    // Closing the window in any other way also counts as a rejection, so the records stay
    // untouched.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

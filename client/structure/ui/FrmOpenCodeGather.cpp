/*
 * A dialog that either creates a code set in a code group or changes the name and description of
 * an existing one. Both constructors call build for the three fields and the OK and Cancel
 * buttons; the edit constructor then fills the fields and locks the number. Save hands the typed
 * values to CheckCodeSet and writes the entry's values back into the fields. Only when the check
 * reports no problem does it call AddCodeSet or UpdateCodeSet through the manager. On success the
 * dialog accepts, and Table() then returns the stored table.
 */
#include "client/structure/ui/FrmOpenCodeGather.h"

#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/Business.h"
#include "client/structure/CodeSetRules.h"
#include "client/structure/StructureCodes.h"
#include "common/errors/VarnelError.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

// This constructor leaves m_table null, and that is what makes Save add a new set rather than
// update one.
TfrmOpenCodeGather::TfrmOpenCodeGather(QSqlDatabase db, IStructureManager* manager, TBusiness* group, QWidget* parent)
    : QDialog(parent), m_db(std::move(db)), m_manager(manager), m_group(group)
{
    build();
    setWindowTitle(QStringLiteral("新建代码集"));
    // With a group, the number field starts as the group's business type; with no group it starts
    // empty.
    if (group)
        edtNumber->setText(group->BusinessType);
}

// The table is dereferenced without a check, so this constructor needs an existing table; m_group
// stays null.
TfrmOpenCodeGather::TfrmOpenCodeGather(QSqlDatabase db, IStructureManager* manager, TDBTable* table, QWidget* parent)
    : QDialog(parent), m_db(std::move(db)), m_manager(manager), m_table(table)
{
    build();
    setWindowTitle(QStringLiteral("修改代码集"));
    edtNumber->setText(table->Name);
    edtNumber->setReadOnly(true); // the number names the table
    edtName->setText(table->Caption);
    edtDescription->setText(table->Remarks);
}

void TfrmOpenCodeGather::build()
{
    setObjectName(QStringLiteral("frmOpenCodeGather"));
    edtNumber = new QLineEdit(this);
    edtNumber->setObjectName(QStringLiteral("edtNumber"));
    // The number becomes a table name: letters and digits, at most 30.
    edtNumber->setMaxLength(30);
    // The pattern also accepts the empty string, so an empty number is left for CheckCodeSet to
    // report.
    edtNumber->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]*")), this));
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(50);
    edtDescription = new QLineEdit(this);
    edtDescription->setObjectName(QStringLiteral("edtDescription"));
    edtDescription->setMaxLength(255);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // OK runs Save rather than accept, so the dialog closes only when Save itself calls accept; a
    // refused entry leaves it open.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmOpenCodeGather::Save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("代码集编号"), edtNumber);
    form->addRow(QStringLiteral("代码集名称"), edtName);
    form->addRow(QStringLiteral("代码集描述"), edtDescription);
    form->addRow(buttons);
}

bool TfrmOpenCodeGather::Save()
{
    const bool isNew = m_table == nullptr;
    TCodeSetEntry entry{edtNumber->text(), edtName->text(), edtDescription->text()};
    TCodeSetProblem problem;
    try {
        // A database error during the check shows the connection message and keeps the dialog open
        // with the typed values.
        problem = CheckCodeSet(entry, isNew, m_db);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("操作失败，请检查数据库连接情况！"), e);
        return false;
    }
    edtNumber->setText(entry.Number);
    edtName->setText(entry.Name);
    edtDescription->setText(entry.Description);
    if (!problem.ok()) {
        ShowInfo(this, problem.Message);
        // Focus goes to the field the problem names; any field other than Number or Name falls
        // back to the description.
        QLineEdit* field = problem.Field == TCodeSetField::Number ? edtNumber
            : problem.Field == TCodeSetField::Name                ? edtName
                                                                  : edtDescription;
        field->setFocus();
        return false;
    }
    try {
        if (isNew) {
            // The added table becomes m_table, which Table() returns after the dialog accepts.
            m_table = AddCodeSet(*m_manager, m_group, entry);
            ShowInfo(this, QStringLiteral("新代码集：%1 添加成功！").arg(entry.Name));
        } else {
            UpdateCodeSet(*m_manager, m_table, entry);
            ShowInfo(this, QStringLiteral("代码集：%1 修改成功！").arg(entry.Name));
        }
    } catch (const EVarnelError& e) {
        ShowFailure(this,
                    isNew ? QStringLiteral("代码集：%1 保存失败！请检查数据库连接情况！").arg(entry.Name)
                          : QStringLiteral("代码集：%1 修改失败！请检查数据库连接情况！").arg(entry.Name),
                    e);
        return false;
    }
    accept();
    return true;
}

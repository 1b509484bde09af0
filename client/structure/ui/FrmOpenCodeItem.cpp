/*
 * A dialog that adds a code to a code table or changes an existing code, with all checks and
 * storing done by a TCodeTableEditor. build lays out the fields and fills the parent combo with a
 * blank first entry followed by every code the editor lists. The constructors then select a parent
 * and fill in or default the other fields. An event filter on the sort-number field lets through
 * only digits and editing keys. Save runs the editor's CheckEntry first, then AddCode or
 * UpdateCode; on success it records the trimmed code for SavedCode() and accepts.
 */
#include "client/structure/ui/FrmOpenCodeItem.h"

#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CodeTableEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

TfrmOpenCodeItem::TfrmOpenCodeItem(TCodeTableEditor* editor, const QString& tableCaption, const QString& parentCode,
                                   QWidget* parent)
    : QDialog(parent), m_editor(editor), m_isNew(true)
{
    build(tableCaption);
    setWindowTitle(QStringLiteral("新建代码项"));
    selectParent(parentCode);
    // A given parent is locked by disabling the combo. An empty parent code selects the blank
    // first entry and leaves the combo free to choose. A parent code not in the list also falls
    // back to that entry.
    if (!parentCode.isEmpty())
        cbxParent->setEnabled(false);
    // New codes start with both boxes checked.
    chkInUse->setChecked(true);
    chkLeaf->setChecked(true);
}

TfrmOpenCodeItem::TfrmOpenCodeItem(TCodeTableEditor* editor, const QString& tableCaption, const TCodeRow& code,
                                   QWidget* parent)
    : QDialog(parent), m_editor(editor), m_isNew(false)
{
    build(tableCaption);
    setWindowTitle(QStringLiteral("修改代码项"));
    selectParent(code.SupCode);
    edtCode->setText(code.Code);
    edtCode->setReadOnly(true); // the code is the key of its records
    edtName->setText(code.Name);
    // An abbreviation equal to the name is shown as empty, so only a distinct abbreviation
    // appears. For example, Name "党员" with Abbr2 "党员" leaves the field blank.
    edtAbbr->setText(code.Abbr2 == code.Name ? QString() : code.Abbr2);
    edtSortNo->setText(code.SortNo);
    // The box is checked exactly when Invalid is the string "1"; any other value, empty included,
    // leaves it unchecked.
    chkInUse->setChecked(code.Invalid == QLatin1String("1"));
    chkLeaf->setChecked(code.Leaf == QStringLiteral("是"));
}

void TfrmOpenCodeItem::build(const QString& tableCaption)
{
    setObjectName(QStringLiteral("frmOpenCodeItem"));
    edtTable = new QLineEdit(this);
    edtTable->setObjectName(QStringLiteral("edtTable"));
    edtTable->setReadOnly(true);
    // Without an editor the set field stays empty, and Save refuses before reading any other
    // field.
    edtTable->setText(m_editor ? tableCaption : QString());
    cbxParent = new QComboBox(this);
    cbxParent->setObjectName(QStringLiteral("cbxParent"));
    // The blank first entry carries an empty string as its data, which Save stores as the parent
    // code.
    cbxParent->addItem(QString(), QString());
    if (m_editor)
        for (const TCodeRow& row : m_editor->Codes())
            cbxParent->addItem(row.Code + QLatin1Char(':') + row.Name, row.Code);
    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->setMaxLength(8);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(80);
    edtAbbr = new QLineEdit(this);
    edtAbbr->setObjectName(QStringLiteral("edtAbbr"));
    edtAbbr->setMaxLength(60);
    edtSortNo = new QLineEdit(this);
    edtSortNo->setObjectName(QStringLiteral("edtSortNo"));
    edtSortNo->setMaxLength(15);
    // Key presses in the sort number pass through eventFilter below before the line edit sees
    // them.
    edtSortNo->installEventFilter(this);
    chkInUse = new QCheckBox(QStringLiteral("设为使用"), this);
    chkInUse->setObjectName(QStringLiteral("chkInUse"));
    chkLeaf = new QCheckBox(QStringLiteral("设为可选"), this);
    chkLeaf->setObjectName(QStringLiteral("chkLeaf"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmOpenCodeItem::Save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("所属代码集"), edtTable);
    form->addRow(QStringLiteral("上 级 代码"), cbxParent);
    form->addRow(QStringLiteral("代码项编号"), edtCode);
    form->addRow(QStringLiteral("代码项名称"), edtName);
    form->addRow(QStringLiteral("代码项简称"), edtAbbr);
    form->addRow(QStringLiteral("代码项序号"), edtSortNo);
    form->addRow(chkInUse);
    form->addRow(chkLeaf);
    form->addRow(buttons);
}

void TfrmOpenCodeItem::selectParent(const QString& code)
{
    // findData returns -1 for a code not in the list, and that case selects the blank entry at
    // index 0.
    const int at = cbxParent->findData(code);
    cbxParent->setCurrentIndex(at < 0 ? 0 : at);
}

bool TfrmOpenCodeItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtSortNo && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Keys that produce no text, such as arrows and modifiers, count as editing keys, as do
        // Backspace, Delete, Tab, Return and Enter. These keys always pass.
        const bool control = text.isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete
            || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Any other key passes only if it types one ASCII digit. "a" is refused, and so is the
        // full-width "５": isDigit is true for it, but its code 65301 is not below 128. A refused
        // key shows the notice, and returning true swallows it.
        if (!control && !(text.size() == 1 && text.at(0).isDigit() && text.at(0).unicode() < 128)) {
            ShowInfo(this, QStringLiteral("代码项序号内容为数字，请输入数字！"));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmOpenCodeItem::Save()
{
    if (!m_editor) {
        ShowInfo(this, QStringLiteral("所属信息集不能为空!请检查！"));
        return false;
    }
    TCodeEntry entry;
    entry.Code = edtCode->text();
    entry.Name = edtName->text();
    entry.Abbr2 = edtAbbr->text();
    entry.SupCode = cbxParent->currentData().toString();
    entry.SortNo = edtSortNo->text();
    entry.Leaf = chkLeaf->isChecked();
    entry.InUse = chkInUse->isChecked();
    // The trimmed name is used only in the messages; the entry keeps the name as typed.
    const QString name = entry.Name.trimmed();
    try {
        // The entry's own checks first, with their messages.
        TCodeEntry checked = entry;
        // An empty string means the entry passed; any other text is shown as it is, and the dialog
        // stays open.
        const QString problem = m_editor->CheckEntry(checked, m_isNew);
        if (!problem.isEmpty()) {
            ShowInfo(this, problem);
            return false;
        }
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("操作失败，请检查数据库连接情况！"), e);
        return false;
    }
    try {
        if (m_isNew)
            m_editor->AddCode(entry);
        else
            m_editor->UpdateCode(entry);
    } catch (const ECodeRefused& refused) {
        // A refusal from the editor is shown as a plain notice without the failure details; any
        // other EVarnelError goes to the failure message below.
        ShowInfo(this, refused.message());
        return false;
    } catch (const EVarnelError& e) {
        ShowFailure(this,
                    m_isNew ? QStringLiteral("新代码项：%1 保存失败！").arg(name)
                            : QStringLiteral("代码项：%1 修改失败！请检查数据库连接情况！").arg(name),
                    e);
        return false;
    }
    ShowInfo(this,
             m_isNew ? QStringLiteral("新代码项:%1 保存成功！").arg(name)
                     : QStringLiteral("代码项:%1 修改保存成功！").arg(name));
    // The code is stored trimmed, so " 0101 " becomes "0101" for SavedCode().
    m_saved = entry.Code.trimmed();
    accept();
    return true;
}

/*
 * A dialog that keeps the formula and check rules of one report: loadRules fills m_rules from
 * TRptFormulaStore and mirrors them row for row into the list, and selecting a row shows that
 * rule's text and type. Adding creates an unsaved row with CHECKID 0. Saving and deleting go to
 * the store and then reload everything, so m_rules always reflects the store after either
 * succeeds. The owning window forwards picked grid cells (PickCells) and keys (TypeKey) into the
 * formula field while the dialog is open.
 */
#include "client/report/templates/ui/FmCheckFomula.h"

#include "client/report/templates/RptTemplates.h"
#include "client/report/templates/ui/DialogParts.h"
#include "client/shell/ui/MessageBoxes.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The index of a name is the stored check type, so it is used both to label list rows and to set
// and read the type box.
const QStringList kTypeNames{QStringLiteral("表内公式"), QStringLiteral("表内校核"), QStringLiteral("表间校核")};
} // namespace

TFCheckFomula::TFCheckFomula(QSqlDatabase db, const QString& rptId, QWidget* parent)
    : QDialog(parent), m_db(std::move(db)), m_rptId(rptId)
{
    setObjectName(QStringLiteral("FCheckFomula"));
    setWindowTitle(QStringLiteral("定义公式"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstRules"));
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("cmbType"));
    m_type->addItems(kTypeNames);
    m_pickMode = new QComboBox(this);
    m_pickMode->setObjectName(QStringLiteral("cmbPickMode"));
    m_pickMode->addItems({QStringLiteral("单元格方式"), QStringLiteral("行方式"), QStringLiteral("列方式")});
    m_formula = new QLineEdit(this);
    m_formula->setObjectName(QStringLiteral("edtFormula"));
    auto* add = NamedButton(this, QStringLiteral("btnAdd"), QStringLiteral("添  加"));
    auto* remove = NamedButton(this, QStringLiteral("btnDelete"), QStringLiteral("删  除"));
    auto* save = NamedButton(this, QStringLiteral("btnSave"), QStringLiteral("保  存"));
    auto* cancel = NamedButton(this, QStringLiteral("btnCancel"), QStringLiteral("取  消"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add, remove, save, cancel})
        buttons->addWidget(b);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("类型"), m_type);
    fields->addRow(QStringLiteral("表格选取方式"), m_pickMode);
    fields->addRow(QStringLiteral("公式"), m_formula);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &TFCheckFomula::addRule);
    connect(remove, &QPushButton::clicked, this, &TFCheckFomula::deleteRule);
    connect(save, &QPushButton::clicked, this, &TFCheckFomula::saveRule);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::currentRowChanged, this, &TFCheckFomula::showRule);
    loadRules();
}

void TFCheckFomula::PickCells(const TSheet& sheet, const TCellRange& selection)
{
    const QString picked =
        RptFormulas::PickReferences(sheet, selection, RptFormulas::TPickMode(m_pickMode->currentIndex()));
    if (picked.isEmpty())
        return;
    // The start is taken before insert(), because insert() replaces any selection and moves the
    // cursor past the new text. For example, with "A+B" and "B" selected (start 2), inserting "C1"
    // gives "A+C1" with "C1" selected at 2..4.
    const int start = m_formula->hasSelectedText() ? m_formula->selectionStart() : m_formula->cursorPosition();
    m_formula->insert(picked); // replaces the selected part
    m_formula->setSelection(start, int(picked.size()));
}

void TFCheckFomula::TypeKey(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    // A synthetic key press sent to the line edit is handled exactly as typing there, including
    // cursor movement and replacing selected text.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(m_formula, &press);
}

void TFCheckFomula::loadRules()
{
    // On failure m_rules and the list are left as they were, so row indexes still match.
    try {
        m_rules = TRptFormulaStore(m_db).ListRules(m_rptId);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("读取公式失败！"), e);
        return;
    }
    m_list->clear();
    for (const TCheckRuleRow& r : std::as_const(m_rules))
        m_list->addItem(QStringLiteral("%1  [%2]").arg(r.rule, kTypeNames.value(r.checkType)));
}

void TFCheckFomula::showRule()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_rules.size())
        return;
    m_formula->setText(m_rules[row].rule);
    // Only the text and type are shown; the picking mode is left as the user set it.
    m_type->setCurrentIndex(m_rules[row].checkType);
}

void TFCheckFomula::addRule()
{
    // A formula typed before 添加 is the new rule's text: only the text of a
    // rule that is merely shown is cleared.
    const int row = m_list->currentRow();
    const bool shown = row >= 0 && row < m_rules.size();
    // The text is captured here because setCurrentRow below fires showRule, which overwrites the
    // formula field. Example: a stored rule "A1=B1" shown unchanged gives an empty new rule;
    // edited to "A1=B2", that text becomes the new rule's text.
    const QString typed = !shown || m_formula->text() != m_rules[row].rule ? m_formula->text() : QString();
    // A new rule not yet saved is taken again rather than doubled.
    if (!shown || m_rules[row].checkId > 0 || !m_rules[row].rule.isEmpty()) {
        m_rules << TCheckRuleRow{0, QString(), m_type->currentIndex()};
        m_list->addItem(QString());
        m_list->setCurrentRow(int(m_rules.size()) - 1);
    }
    m_formula->setText(typed);
    m_formula->setFocus();
}

void TFCheckFomula::deleteRule()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_rules.size())
        return;
    try {
        // An unsaved row exists only in m_rules, so it needs no store call; the reload below drops
        // it.
        if (m_rules[row].checkId > 0)
            TRptFormulaStore(m_db).DeleteRule(m_rptId, m_rules[row].checkId);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("删除公式失败！"), e);
        return;
    }
    loadRules();
}

void TFCheckFomula::saveRule()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_rules.size())
        return;
    const auto type = RptFormulas::TCheckType(m_type->currentIndex());
    // A formula that is empty after RptFormulas::Clean is ignored silently.
    if (RptFormulas::Clean(m_formula->text()).isEmpty())
        return;
    // A row with stored text is an update and needs confirmation; a new empty row is saved without
    // asking.
    if (!m_rules[row].rule.isEmpty() && !AskConfirm(this, QStringLiteral("确定要更新选中项目吗？")))
        return;
    try {
        // checkId 0 is passed for a new row and the stored id for an existing one.
        TRptFormulaStore(m_db).SaveRule(m_rptId, m_rules[row].checkId, m_formula->text(), type);
    } catch (const ERptRefused& e) {
        ShowInfo(this, e.message(), QStringLiteral("警告"));
        return; // the typed text stays for mending
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("保存公式失败！"), e);
        return;
    }
    // The reload takes new ids from the store, and reselecting the same index calls showRule to
    // display the stored form of the text.
    loadRules();
    m_list->setCurrentRow(row);
}

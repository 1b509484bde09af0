/*
 * Builds the measure manager and its dialogs. TFrmMainMeasure loads the rows of the measure tree
 * into m_rows through TMeasureStore. It shows the category rows as a set tree and the other rows
 * of the chosen set as a list, and reloads the tree after each successful change. TFrmCategory and
 * TFrmNewMeasure save through a callback or the shared store and accept only when that succeeds: a
 * refusal (ERptRefused) is shown as information and keeps the dialog open, and EVarnelError is
 * shown as a failure. TFrmNewMeasure keeps its condition rows in a TSQLBuilder and redraws the
 * grid from it after each change, while TFrmAddFunction supplies a function call text that becomes
 * the value of the next row.
 */
#include "client/report/templates/ui/MeasureWindows.h"

#include "client/query/SQLBuilder.h"
#include "client/report/templates/ui/DialogParts.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/Business.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/ui/FastTreeView.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Creates an empty combo box owned by parent, with name as its object name.
QComboBox* combo(QWidget* parent, const QString& name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    return c;
}

// The kinds of measures: caption, the business types of the sets offered
// (by their letters) and the main set.
struct TMeasureKind {
    // Shown in the kind combo, in array order.
    const char* caption;
    // Each letter is looked up with FindBusiness in kindChosen, and every table of each business
    // found is offered, in letter order: "CA" lists the C tables before the A tables.
    const char* businesses;
    // Given to the builder as its main table, and compared with a loaded measure's MainTable to
    // pick the kind when editing.
    const char* mainTable;
};
// The position in this array is the index in the kind combo; kindChosen and the constructor both
// depend on the two matching.
constexpr TMeasureKind kKinds[] = {
    {"党员", "A", "A01"},
    {"申请人", "CA", "C01"},
    {"党组织", "D", "D01"},
};

// Offered in this order in the operator combo. Each item carries the operator's int value as data,
// and addRow reads it from there rather than from the index.
constexpr TConditionOperator kOperators[] = {coEqual,  coNotEqual,    coGreater, coGreaterEqual,
                                             coLesser, coLesserEqual, coContain, coLeftContain,
                                             coNull,   coNotNull,     coIn,      coNotIn};

} // namespace

// ---------------------------------------------------------------- set

TFrmCategory::TFrmCategory(QWidget* parent, const QString& caption, const QString& name, const QString& remarks,
                           TSave save)
    : TFmBasicForm(parent), m_save(std::move(save))
{
    // The caption also selects the wording: confirm compares the window title with the new-set
    // caption to pick its failure message.
    setWindowTitle(caption);
    m_name = NamedEdit(this, QStringLiteral("edtName"));
    m_name->setText(name);
    m_remarks = NamedEdit(this, QStringLiteral("edtRemarks"));
    m_remarks->setText(remarks);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("指标集名称"), m_name);
    form->addRow(QStringLiteral("说明"), m_remarks);
    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = OkCancelRow(this, &ok);
    connect(ok, &QPushButton::clicked, this, &TFrmCategory::confirm);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void TFrmCategory::confirm()
{
    QString done;
    try {
        // The callback does the saving and returns the success text. Both texts reach it trimmed,
        // and the dialog accepts only if it returns without throwing.
        done = m_save(m_name->text().trimmed(), m_remarks->text().trimmed());
    } catch (const ERptRefused& e) {
        // A refusal is shown as plain information, and focus returns to the name for another try.
        ShowInfo(this, e.message());
        m_name->setFocus();
        return;
    } catch (const EVarnelError& e) {
        // Any other store error is shown as a failure, worded for adding or editing according to
        // the title.
        ShowFailure(this,
                    windowTitle() == QLatin1String("新建指标集") ? QStringLiteral("新增失败，请检查数据库连接情况！")
                                                                 : QStringLiteral("修改失败，请检查数据库连接情况！"),
                    e);
        return;
    }
    ShowInfo(this, done);
    accept();
}

// ---------------------------------------------------------------- function

TFrmAddFunction::TFrmAddFunction(QWidget* parent, const TMeasureStore& store)
    : TFmBasicForm(parent), m_functions(store.LoadFunctions())
{
    setWindowTitle(QStringLiteral("增加函数"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tvFunctions"));
    m_tree->setHeaderHidden(true);
    QHash<QString, QTreeWidgetItem*> groups;
    // Groups are placed before any function so that functions can hang under them. A group whose
    // parent code is not yet in the hash, because it is unknown or comes later, becomes a
    // top-level item, so parents must precede their children in LoadFunctionGroups order.
    for (const TFunctionGroup& g : store.LoadFunctionGroups()) {
        auto* item = new QTreeWidgetItem(QStringList{g.Name});
        // -1 marks a group item; function items store their index into m_functions instead.
        item->setData(0, Qt::UserRole, -1);
        if (QTreeWidgetItem* parentItem = groups.value(g.Parent))
            parentItem->addChild(item);
        else
            m_tree->addTopLevelItem(item);
        groups.insert(g.Code, item);
    }
    for (size_t i = 0; i < m_functions.size(); ++i) {
        auto* item = new QTreeWidgetItem(QStringList{m_functions[i].Name});
        item->setData(0, Qt::UserRole, int(i));
        // A function whose group code matches no group goes to the top level.
        if (QTreeWidgetItem* parentItem = groups.value(m_functions[i].Group))
            parentItem->addChild(item);
        else
            m_tree->addTopLevelItem(item);
    }
    m_tree->expandAll();
    m_prototype = new QLabel(this);
    m_prototype->setObjectName(QStringLiteral("lblPrototype"));
    auto* form = new QFormLayout;
    // There are always three parameter fields; confirm reads at most this many whatever
    // ParameterCount says.
    for (int i = 0; i < 3; ++i) {
        m_parameters.push_back(NamedEdit(this, QStringLiteral("edtParam%1").arg(i + 1)));
        form->addRow(QStringLiteral("参数%1").arg(i + 1), m_parameters.back());
    }
    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = OkCancelRow(this, &ok, QStringLiteral("确定"), QStringLiteral("取消"));
    connect(ok, &QPushButton::clicked, this, &TFrmAddFunction::confirm);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TFrmAddFunction::chosen);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &TFrmAddFunction::confirm);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addWidget(m_prototype);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Run once so that, with nothing selected yet, the prototype starts empty and every parameter
    // field starts disabled.
    chosen();
}

void TFrmAddFunction::chosen()
{
    // No current item and a group item both give index -1, which disables every field. For a
    // function with ParameterCount 2, fields 1 and 2 are enabled and field 3 is disabled.
    const int index = m_tree->currentItem() ? m_tree->currentItem()->data(0, Qt::UserRole).toInt() : -1;
    const int count = index >= 0 ? m_functions[size_t(index)].ParameterCount : 0;
    m_prototype->setText(index >= 0 ? m_functions[size_t(index)].Prototype : QString());
    for (int i = 0; i < int(m_parameters.size()); ++i)
        m_parameters[size_t(i)]->setEnabled(i < count);
}

void TFrmAddFunction::confirm()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) {
        ShowInfo(this, QStringLiteral("请选择要增加的函数，或者通过双击来选择函数！"));
        return;
    }
    const int index = item->data(0, Qt::UserRole).toInt();
    // Group items hold -1 and cannot be chosen; the message names the group.
    if (index < 0) {
        ShowInfo(this, QStringLiteral("[%1] 不是函数，请选择其子节点！").arg(item->text(0)));
        return;
    }
    const TFunctionEntry& f = m_functions[size_t(index)];
    QStringList parameters;
    // Reads the first ParameterCount fields, at most three. The first empty one stops the loop,
    // shows a message and takes focus.
    for (int i = 0; i < f.ParameterCount && i < int(m_parameters.size()); ++i) {
        const QString p = m_parameters[size_t(i)]->text().trimmed();
        if (p.isEmpty()) {
            ShowInfo(this, QStringLiteral("函数：%1还有参数未输入，请输入！").arg(f.Name));
            m_parameters[size_t(i)]->setFocus();
            return;
        }
        parameters << p;
    }
    // For example, a function code F with parameters a and 1 gives F(a,1), and a function without
    // parameters gives F().
    m_text = f.Code + QLatin1Char('(') + parameters.join(QLatin1Char(',')) + QLatin1Char(')');
    accept();
}

// ---------------------------------------------------------------- measure

TFrmNewMeasure::TFrmNewMeasure(QWidget* parent, TMeasureStore& store, const QString& setId, const QString& measureId)
    : TFmBasicForm(parent), m_store(store), m_setId(setId), m_measureId(measureId)
{
    // An empty measure id means a new measure. confirm stores the id returned by SaveMeasure, so
    // saving again updates that measure.
    setWindowTitle(measureId.isEmpty() ? QStringLiteral("新建指标") : QStringLiteral("修改指标"));
    // The builder works on the current custom structure and holds the condition rows. It is owned
    // here and freed with the dialog.
    m_builder = std::make_unique<TSQLBuilder>(CurrentCustomStructure.get());
    m_name = NamedEdit(this, QStringLiteral("edtName"));
    m_remarks = NamedEdit(this, QStringLiteral("edtRemarks"));
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("lblDescription"));
    m_description->setWordWrap(true);
    m_kind = combo(this, QStringLiteral("cmbKind"));
    for (const TMeasureKind& k : kKinds)
        m_kind->addItem(QString::fromUtf8(k.caption));
    m_set = combo(this, QStringLiteral("cmbSet"));
    m_item = combo(this, QStringLiteral("cmbItem"));
    m_operator = combo(this, QStringLiteral("cmbOperator"));
    for (TConditionOperator op : kOperators)
        m_operator->addItem(TSQLCondition::OperatorDisplayText(op), int(op));
    m_value = NamedEdit(this, QStringLiteral("edtValue"));
    m_link = combo(this, QStringLiteral("cmbLink"));
    // Link items carry the TConditionLink value as data, which addRow reads back.
    m_link->addItem(QStringLiteral("并且"), int(clAnd));
    m_link->addItem(QStringLiteral("或者"), int(clOr));
    m_lBracket = NamedEdit(this, QStringLiteral("edtLBracket"));
    m_rBracket = NamedEdit(this, QStringLiteral("edtRBracket"));
    // Four read-only columns: the item with its left bracket, the operator, the value with its
    // right bracket, and the link. Whole rows are selected, so deleteRow can use the current row
    // as the condition index.
    m_rows = new QTableWidget(0, 4, this);
    m_rows->setObjectName(QStringLiteral("gridConditions"));
    m_rows->setHorizontalHeaderLabels(
        {QStringLiteral("信息集.信息项"), QStringLiteral("操作符"), QStringLiteral("值"), QStringLiteral("关系")});
    m_rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("指标名称"), m_name);
    form->addRow(QStringLiteral("指标说明"), m_remarks);
    form->addRow(QStringLiteral("指标条件说明"), m_description);
    auto* setting = new QFormLayout;
    setting->addRow(QStringLiteral("统计类型"), m_kind);
    setting->addRow(QStringLiteral("选择信息集"), m_set);
    setting->addRow(QStringLiteral("选择信息项"), m_item);
    setting->addRow(QStringLiteral("操作符"), m_operator);
    setting->addRow(QStringLiteral("值"), m_value);
    setting->addRow(QStringLiteral("关系"), m_link);
    setting->addRow(QStringLiteral("左括号"), m_lBracket);
    setting->addRow(QStringLiteral("右括号"), m_rBracket);
    auto* rowButtons = new QHBoxLayout;
    const struct {
        const char* name;
        const char* text;
        void (TFrmNewMeasure::*slot)();
    } actions[] = {
        {"btnAddRow", "添加", &TFrmNewMeasure::addRow},
        {"btnDeleteRow", "删除", &TFrmNewMeasure::deleteRow},
        {"btnFunction", "函数", &TFrmNewMeasure::addFunction},
        {"btnValidate", "验证", &TFrmNewMeasure::validate},
    };
    // Each button is connected through the member pointer in its table entry.
    for (const auto& a : actions) {
        auto* b = NamedButton(this, QString::fromLatin1(a.name), QString::fromUtf8(a.text));
        connect(b, &QPushButton::clicked, this, a.slot);
        rowButtons->addWidget(b);
    }
    QPushButton* ok = nullptr;
    QHBoxLayout* buttons = OkCancelRow(this, &ok);
    connect(ok, &QPushButton::clicked, this, &TFrmNewMeasure::confirm);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("指标条件设置"), this));
    layout->addLayout(setting);
    layout->addLayout(rowButtons);
    layout->addWidget(m_rows);
    layout->addLayout(buttons);

    // Connected after the kind combo already holds its items. An edited measure's setCurrentIndex
    // below therefore runs kindChosen; the explicit call afterwards covers the case where the
    // index stays 0.
    connect(m_kind, &QComboBox::currentIndexChanged, this, &TFrmNewMeasure::kindChosen);
    connect(m_set, &QComboBox::currentIndexChanged, this, &TFrmNewMeasure::setChosen);

    // The kind is chosen by matching MainTable and stays at the first kind if none matches. Loaded
    // conditions go straight into the builder.
    if (!measureId.isEmpty()) {
        const TMeasureRow row = store.Load(measureId);
        m_name->setText(row.Name);
        m_remarks->setText(row.Remarks);
        for (int i = 0; i < int(std::size(kKinds)); ++i)
            if (row.MainTable == QLatin1String(kKinds[i].mainTable))
                m_kind->setCurrentIndex(i);
        for (const auto& condition : store.LoadConditions(measureId))
            m_builder->AddCondition(condition);
    }
    // Sets the builder's main table, fills the set and item combos, then draws any loaded
    // conditions.
    kindChosen();
    showRows();
}

// Defined here, where TSQLBuilder is complete, because the header only forward-declares it and
// unique_ptr needs the full type to delete it.
TFrmNewMeasure::~TFrmNewMeasure() = default;

void TFrmNewMeasure::kindChosen()
{
    // qBound maps an index of -1, from an empty combo, to the first kind.
    const TMeasureKind& kind = kKinds[size_t(qBound(0, m_kind->currentIndex(), int(std::size(kKinds)) - 1))];
    m_builder->SetMainTable(QString::fromLatin1(kind.mainTable));
    // Signals are blocked while the set list is rebuilt, so clearing and refilling does not run
    // setChosen once per item; it runs once at the end instead.
    m_set->blockSignals(true);
    m_set->clear();
    // A letter with no business, or no CurrentStructure at all, adds nothing. Each item shows
    // "Name Caption" and keeps the table name as data.
    for (const QChar type : QString::fromLatin1(kind.businesses))
        if (TBusiness* business = CurrentStructure ? CurrentStructure->FindBusiness(type) : nullptr)
            for (int i = 0; i < business->TableCount(); ++i)
                m_set->addItem(business->GetTable(i)->Name + QLatin1Char(' ') + business->GetTable(i)->Caption,
                               business->GetTable(i)->Name);
    m_set->blockSignals(false);
    setChosen();
}

void TFrmNewMeasure::setChosen()
{
    m_item->clear();
    // With no set or no matching table, the item combo stays empty, and addRow then refuses to add
    // a row.
    TDBTable* table = CurrentStructure ? CurrentStructure->FindTable(m_set->currentData().toString()) : nullptr;
    if (!table)
        return;
    for (int i = 0; i < table->FieldCount(); ++i)
        m_item->addItem(table->GetField(i)->Caption, table->GetField(i)->FieldName);
}

void TFrmNewMeasure::showRows()
{
    // The grid is rebuilt from the builder each time, so grid row i always shows condition i.
    m_rows->setRowCount(m_builder->ConditionCount());
    for (int i = 0; i < m_builder->ConditionCount(); ++i) {
        const TSQLCondition* c = m_builder->GetCondition(i);
        const QString item =
            c->Item && c->Item->Table ? c->Item->Table->Caption + QLatin1Char('.') + c->Item->Caption : QString();
        m_rows->setItem(i, 0, new QTableWidgetItem(c->LBracket + item));
        m_rows->setItem(i, 1, new QTableWidgetItem(TSQLCondition::OperatorDisplayText(c->Operator)));
        m_rows->setItem(i, 2, new QTableWidgetItem(c->Value + c->RBracket));
        m_rows->setItem(i, 3, new QTableWidgetItem(TSQLCondition::LinkText(c->ConditionLink).trimmed()));
    }
    // The condition description label follows the builder's current text.
    m_description->setText(m_builder->ConditionsDisplayText());
}

void TFrmNewMeasure::addRow()
{
    // The field is found again from the set and item data, not from the combos' displayed text.
    TDBField* item = CurrentStructure
        ? CurrentStructure->FindField(m_set->currentData().toString(), m_item->currentData().toString())
        : nullptr;
    if (!item || m_operator->currentIndex() < 0) {
        ShowInfo(this, QStringLiteral("请选择信息项和操作符来定义指标条件再点添加！"));
        return;
    }
    const auto op = TConditionOperator(m_operator->currentData().toInt());
    // Null and not-null take no value, and any value typed for them is dropped.
    const bool needsValue = op != coNull && op != coNotNull;
    if (needsValue && m_value->text().trimmed().isEmpty()) {
        ShowInfo(this, QStringLiteral("请先选择信息集、信息项、操作符及值，才能定义关系！"));
        return;
    }
    auto condition = MakeItemCondition(item, op, needsValue ? m_value->text().trimmed() : QString(),
                                       TConditionLink(m_link->currentData().toInt()), m_lBracket->text().trimmed(),
                                       m_rBracket->text().trimmed());
    // The function flag set by addFunction marks the value as a function call. It is cleared below
    // together with the other inputs, so it applies to one row only.
    if (m_value->property("function").toBool() && needsValue)
        condition->ValueType = cvFunction;
    m_builder->AddCondition(condition);
    m_value->clear();
    m_value->setProperty("function", false);
    m_lBracket->clear();
    m_rBracket->clear();
    showRows();
}

void TFrmNewMeasure::deleteRow()
{
    const int row = m_rows->currentRow();
    // The row index doubles as the condition index because showRows draws the conditions in
    // builder order.
    if (row < 0 || row >= m_builder->ConditionCount()) {
        ShowInfo(this, QStringLiteral("此行为空！请选择要删除的行来删除！"));
        return;
    }
    m_builder->DeleteCondition(row);
    showRows();
}

void TFrmNewMeasure::addFunction()
{
    // A function can only be picked once at least one condition row exists.
    if (m_builder->ConditionCount() == 0) {
        ShowInfo(this, QStringLiteral("请先定义指标条件，再增加函数！"));
        return;
    }
    TFrmAddFunction dialog(this, m_store);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The function becomes the value of the next row.
    m_value->setText(dialog.FunctionText());
    // The flag stays set until addRow uses it and clears it.
    m_value->setProperty("function", true);
}

void TFrmNewMeasure::validate()
{
    try {
        // Handlers are tried in order, so the condition and refusal cases are dealt with before
        // the general EVarnelError. For EMeasureCondition, its detail text becomes the failure's
        // detail.
        m_store.ValidateCondition(*m_builder);
    } catch (const EMeasureCondition& e) {
        ShowFailure(this, e.message(), EDatabaseError(e.detail()));
        return;
    } catch (const ERptRefused& e) {
        ShowInfo(this, e.message());
        return;
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("SQL条件不正确，请检查！"), e);
        return;
    }
    ShowInfo(this, QStringLiteral("指标条件正确！"));
}

void TFrmNewMeasure::confirm()
{
    // Taken before saving, because a successful save of a new measure fills m_measureId.
    const bool adding = m_measureId.isEmpty();
    try {
        // The name and remarks are passed as typed, without trimming; only the success message
        // trims the name.
        m_measureId = m_store.SaveMeasure(*m_builder, m_measureId, m_setId, m_name->text(), m_remarks->text());
    } catch (const EMeasureCondition& e) {
        ShowFailure(this, e.message(), EDatabaseError(e.detail()));
        return;
    } catch (const ERptRefused& e) {
        ShowInfo(this, e.message());
        // Focus moves to the name only when the name is blank.
        if (m_name->text().trimmed().isEmpty())
            m_name->setFocus();
        return;
    } catch (const EVarnelError& e) {
        ShowFailure(this,
                    adding ? QStringLiteral("保存失败！请检查数据库连接情况！")
                           : QStringLiteral("修改失败！请检查数据库连接情况！"),
                    e);
        return;
    }
    ShowInfo(this, QStringLiteral("指标：[%1] 保存成功！").arg(m_name->text().trimmed()));
    accept();
}

// ---------------------------------------------------------------- manager

TFrmMainMeasure::TFrmMainMeasure(QWidget* parent, QSqlDatabase db, int mode)
    : TFmBasicForm(parent), m_store(std::move(db)), m_mode(mode)
{
    // Mode 1 gets the read-only title, and every other mode the editing one.
    setWindowTitle(mode == 1 ? QStringLiteral("查看固定指标") : QStringLiteral("设定指标"));
    m_sets = new TFastTreeView(this);
    m_sets->setObjectName(QStringLiteral("tvSets"));
    m_sets->setHeaderHidden(true);
    m_measures = new QTreeWidget(this);
    m_measures->setObjectName(QStringLiteral("lvMeasures"));
    m_measures->setHeaderLabels({QStringLiteral("指标名称"), QStringLiteral("指标条件说明")});
    m_measures->setRootIsDecorated(false);
    auto* buttons = new QHBoxLayout;
    const struct {
        const char* name;
        const char* text;
        void (TFrmMainMeasure::*slot)();
    } actions[] = {
        {"btnNewSet", "新建指标集", &TFrmMainMeasure::newSet},
        {"btnEditSet", "修改指标集", &TFrmMainMeasure::editSet},
        {"btnDeleteSet", "删除指标集", &TFrmMainMeasure::deleteSet},
        {"btnNewMeasure", "新建指标", &TFrmMainMeasure::newMeasure},
        {"btnEditMeasure", "修改指标", &TFrmMainMeasure::editMeasure},
        {"btnDeleteMeasure", "删除指标", &TFrmMainMeasure::deleteMeasure},
    };
    for (const auto& a : actions) {
        auto* b = NamedButton(this, QString::fromLatin1(a.name), QString::fromUtf8(a.text));
        connect(b, &QPushButton::clicked, this, a.slot);
        // The editing buttons are visible only in mode 0; in any other mode only Close remains.
        b->setVisible(mode == 0);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* close = NamedButton(this, QStringLiteral("btnClose"), QStringLiteral("关  闭"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    auto* lists = new QHBoxLayout;
    lists->addWidget(m_sets, 1);
    lists->addWidget(m_measures, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(buttons);
    connect(m_sets, &QTreeWidget::currentItemChanged, this, &TFrmMainMeasure::loadMeasures);
    loadTree();
}

void TFrmMainMeasure::loadTree(const QString& select)
{
    // Sets and measures are all kept in m_rows, and loadMeasures filters them without another
    // query. LoadTree receives true only in mode 1.
    m_rows = m_store.LoadTree(m_mode == 1);
    m_sets->clear();
    for (const TMeasureRow& row : m_rows) {
        if (!row.IsCategory)
            continue;
        auto item = std::make_unique<TNodeDataItem>();
        item->Id = row.Id;
        // The root is given no parent so that it becomes the top node.
        item->ParentId = row.Id == QLatin1String(MeasureRootId) ? QString() : row.ParentId;
        item->Text = row.Name;
        m_sets->AddItem(std::move(item));
    }
    m_sets->BuildTree();
    m_sets->expandAll();
    // With no id to select, the root is selected.
    m_sets->SelectById(select.isEmpty() ? QString::fromLatin1(MeasureRootId) : select);
    // Called explicitly so the list is rebuilt from the new m_rows even when the selected set is
    // unchanged.
    loadMeasures();
}

void TFrmMainMeasure::loadMeasures()
{
    m_measures->clear();
    const QString setId = currentSetId();
    for (const TMeasureRow& row : m_rows)
        if (!row.IsCategory && row.ParentId == setId) {
            auto* item = new QTreeWidgetItem(QStringList{row.Name, row.Description});
            item->setData(0, Qt::UserRole, row.Id);
            m_measures->addTopLevelItem(item);
        }
}

QString TFrmMainMeasure::currentSetId() const
{
    return m_sets->CurrentNodeData() ? m_sets->CurrentNodeData()->Id : QString();
}

QString TFrmMainMeasure::currentSetName() const
{
    return m_sets->CurrentNodeData() ? m_sets->CurrentNodeData()->Text : QString();
}

void TFrmMainMeasure::newSet()
{
    // Without a current set, the new set goes under the root.
    const QString parent = currentSetId().isEmpty() ? QString::fromLatin1(MeasureRootId) : currentSetId();
    QString created;
    TFrmCategory dialog(this, QStringLiteral("新建指标集"), {}, {},
                        [this, parent, &created](const QString& name, const QString& remarks) {
                            // created is filled through a reference, which stays valid because
                            // exec runs the dialog to its end before newSet returns. After
                            // acceptance, the tree selects the new set.
                            created = m_store.AddSet(parent, name, remarks);
                            return QStringLiteral("指标集：%1新增成功！").arg(name);
                        });
    if (dialog.exec() == QDialog::Accepted)
        loadTree(created);
}

void TFrmMainMeasure::editSet()
{
    const QString id = currentSetId();
    // Neither an empty selection nor the root can be edited.
    if (id.isEmpty() || id == QLatin1String(MeasureRootId)) {
        ShowInfo(this, QStringLiteral("请选择要修改的指标集！注：根结点[统计指标]不能修改！"));
        return;
    }
    const TMeasureRow row = m_store.Load(id);
    TFrmCategory dialog(this, QStringLiteral("修改指标集"), row.Name, row.Remarks,
                        [this, id](const QString& name, const QString& remarks) {
                            m_store.RenameSet(id, name, remarks);
                            return QStringLiteral("修改成功！");
                        });
    if (dialog.exec() == QDialog::Accepted)
        loadTree(id);
}

void TFrmMainMeasure::deleteSet()
{
    const QString id = currentSetId();
    const QString name = currentSetName();
    if (id.isEmpty())
        return;
    if (id == QLatin1String(MeasureRootId)) {
        ShowInfo(this, QStringLiteral("根指标集[%1]不能删除！").arg(name));
        return;
    }
    // Only the measures listed for the current set, taken from m_rows, are counted here.
    if (m_measures->topLevelItemCount() > 0) {
        ShowInfo(this, QStringLiteral("下有指标!不能删除!请先删除其下级指标！"));
        return;
    }
    if (!AskConfirm(this, QStringLiteral("确定要删除指标集：[") + name))
        return;
    try {
        m_store.DeleteSet(id);
    } catch (const ERptRefused& e) {
        ShowInfo(this, e.message());
        return;
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("指标集删除失败！请检查数据库连接情况！"), e);
        return;
    }
    ShowInfo(this, QStringLiteral("指标集：%1被成功删除！").arg(name));
    // Reloading with no id selects the root.
    loadTree();
}

void TFrmMainMeasure::newMeasure()
{
    const QString setId = currentSetId();
    try {
        // An empty setId is checked as the root. A refusal is shown and no dialog opens.
        m_store.CheckCanHoldMeasures(setId.isEmpty() ? QString::fromLatin1(MeasureRootId) : setId);
    } catch (const ERptRefused& e) {
        ShowInfo(this, e.message());
        return;
    }
    TFrmNewMeasure dialog(this, m_store, setId);
    if (dialog.exec() == QDialog::Accepted)
        loadTree(setId);
}

void TFrmMainMeasure::editMeasure()
{
    QTreeWidgetItem* item = m_measures->currentItem();
    if (!item) {
        ShowInfo(this, QStringLiteral("请选择要修改的指标！注：未节点为指标！"));
        return;
    }
    const QString setId = currentSetId();
    // The measure id comes from the item's data, set by loadMeasures.
    TFrmNewMeasure dialog(this, m_store, setId, item->data(0, Qt::UserRole).toString());
    if (dialog.exec() == QDialog::Accepted)
        loadTree(setId);
}

void TFrmMainMeasure::deleteMeasure()
{
    QTreeWidgetItem* item = m_measures->currentItem();
    if (!item) {
        ShowInfo(this, QStringLiteral("请从指标窗口中选择要删除的指标！"));
        return;
    }
    const QString name = item->text(0);
    if (!AskConfirm(this, QStringLiteral("确定要删除指标：") + name))
        return;
    try {
        m_store.DeleteMeasure(item->data(0, Qt::UserRole).toString());
    } catch (const ERptRefused& e) {
        ShowInfo(this, e.message());
        return;
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("删除失败，请检查数据库连接情况！"), e);
        return;
    }
    ShowInfo(this, QStringLiteral("指标：%1删除成功！").arg(name));
    // The tree is reloaded with the same set selected.
    loadTree(currentSetId());
}

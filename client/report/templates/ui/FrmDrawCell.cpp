#include "client/report/templates/ui/FrmDrawCell.h"

#include "client/report/templates/RptTemplates.h"
#include "client/report/templates/ui/DialogParts.h"
#include "client/report/workbook/view/Cell.h"
#include "client/shell/ui/MessageBoxes.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QUuid>
#include <QVBoxLayout>

#include <functional>

namespace {

const QStringList kTypeNames{QStringLiteral("表内公式"), QStringLiteral("表内校核"), QStringLiteral("表间校核")};

bool captionUsed(const QList<TDrawItem>& items, const QString& caption)
{
    for (const TDrawItem& i : items)
        if (i.caption == caption || captionUsed(i.children, caption))
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------

TFCheckFomula::TFCheckFomula(QSqlDatabase db, const QString& rptId, QWidget* parent)
    : QDialog(parent), m_db(std::move(db)), m_rptId(rptId)
{
    setWindowTitle(QStringLiteral("定义公式"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstRules"));
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("cmbType"));
    m_type->addItems(kTypeNames);
    m_formula = new QLineEdit(this);
    m_formula->setObjectName(QStringLiteral("edtFormula"));
    auto* add = NamedButton(this, QStringLiteral("btnAdd"), QStringLiteral("添  加"));
    auto* remove = NamedButton(this, QStringLiteral("btnDelete"), QStringLiteral("删  除"));
    auto* save = NamedButton(this, QStringLiteral("btnSave"), QStringLiteral("保  存"));
    auto* cancel = NamedButton(this, QStringLiteral("btnCancel"), QStringLiteral("取  消"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add, remove, save, cancel})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_type);
    layout->addWidget(m_formula);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &TFCheckFomula::addRule);
    connect(remove, &QPushButton::clicked, this, &TFCheckFomula::deleteRule);
    connect(save, &QPushButton::clicked, this, &TFCheckFomula::saveRule);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::currentRowChanged, this, &TFCheckFomula::showRule);
    loadRules();
}

void TFCheckFomula::loadRules()
{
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
    m_type->setCurrentIndex(m_rules[row].checkType);
}

void TFCheckFomula::addRule()
{
    m_rules << TCheckRuleRow{0, QString(), m_type->currentIndex()};
    m_list->addItem(QString());
    m_list->setCurrentRow(int(m_rules.size()) - 1);
    m_formula->clear();
    m_formula->setFocus();
}

void TFCheckFomula::deleteRule()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_rules.size())
        return;
    try {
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
    if (RptFormulas::Clean(m_formula->text()).isEmpty())
        return;
    if (!m_rules[row].rule.isEmpty() && !AskConfirm(this, QStringLiteral("确定要更新选中项目吗？")))
        return;
    try {
        TRptFormulaStore(m_db).SaveRule(m_rptId, m_rules[row].checkId, m_formula->text(), type);
    } catch (const ERptRefused& e) {
        ShowInfo(this, e.message(), QStringLiteral("警告"));
        return; // the typed text stays for mending
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("保存公式失败！"), e);
        return;
    }
    loadRules();
    m_list->setCurrentRow(row);
}

// ---------------------------------------------------------------------------

TFDrawCell::TFDrawCell(QSqlDatabase db, const QString& rptId, QWidget* parent)
    : QMainWindow(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("FDrawCell"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_design = TSubTableStore(m_db).Load(rptId);
    m_grid = new TCell(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tvItems"));
    m_tree->setHeaderHidden(true);
    m_measures = new QTreeWidget(this);
    m_measures->setObjectName(QStringLiteral("tvMeasures"));
    m_measures->setHeaderLabel(QStringLiteral("统计指标"));
    auto* split = new QSplitter(this);
    split->addWidget(m_measures);
    split->addWidget(m_tree);
    m_conditions = new QListWidget(this);
    m_conditions->setObjectName(QStringLiteral("lstConditions"));
    m_conditions->setToolTip(QStringLiteral("表条件"));
    split->addWidget(m_conditions);
    split->addWidget(m_grid);
    setCentralWidget(split);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("模板编辑"));
    m_add = edit->addAction(QStringLiteral("增加项目"), this, &TFDrawCell::addItem);
    m_delete = edit->addAction(QStringLiteral("删除项目"), this, &TFDrawCell::deleteItem);
    m_up = edit->addAction(QStringLiteral("上移项目"), this, [this] { moveItem(-1); });
    m_down = edit->addAction(QStringLiteral("下移项目"), this, [this] { moveItem(1); });
    m_noVisible = edit->addAction(QStringLiteral("显示为通栏"), this, &TFDrawCell::toggleNoVisible);
    m_newLine = edit->addAction(QStringLiteral("项目分栏"), this, &TFDrawCell::toggleNewLine);
    m_noVisible->setCheckable(true);
    m_newLine->setCheckable(true);
    edit->addAction(QStringLiteral("保存模板"), this, &TFDrawCell::save);
    edit->addAction(QStringLiteral("退出"), this, &QWidget::close);
    QMenu* measures = menuBar()->addMenu(QStringLiteral("定义指标"));
    measures->addAction(QStringLiteral("加入所选指标"), this, &TFDrawCell::addMeasure);
    measures->addAction(QStringLiteral("所选指标作为表条件"), this, &TFDrawCell::addCondition);
    measures->addAction(QStringLiteral("删除所选表条件"), this, &TFDrawCell::deleteCondition);
    QMenu* formulas = menuBar()->addMenu(QStringLiteral("定义公式"));
    formulas->addAction(QStringLiteral("添加公式"), this, &TFDrawCell::openFormulas);
    formulas->addAction(QStringLiteral("编辑公式"), this, &TFDrawCell::openFormulas);

    connect(m_tree, &QTreeWidget::itemChanged, this, &TFDrawCell::renamed);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TFDrawCell::updateActions);
    if (m_design.content.isEmpty())
        m_grid->Reset();
    else
        m_grid->LoadFromBuffer(m_design.content);
    if (m_grid->Workbook().SheetCount() == 1) {
        m_grid->Workbook().InsertSheet(1, 1);
        m_grid->Workbook().SetSheetLabel(1, QStringLiteral("指标解释"));
        m_grid->Workbook().SetColumnCount(1, 10);
        m_grid->Workbook().SetRowCount(1, 21);
        m_grid->SetCurrentSheet(0);
    }
    m_measureRows = TMeasureStore(m_db).LoadTree(true);
    QHash<QString, QTreeWidgetItem*> nodes;
    for (const TMeasureRow& m : m_measureRows) {
        QTreeWidgetItem* parent = nodes.value(m.ParentId);
        auto* node = parent ? new QTreeWidgetItem(parent, {m.Name}) : new QTreeWidgetItem(m_measures, {m.Name});
        node->setData(0, Qt::UserRole, m.Id);
        nodes.insert(m.Id, node);
    }
    m_measures->expandAll();
    SubTableLayout::TagBlocks(m_grid->Workbook().Sheet(0), m_design.blocks);
    rebuildTree();
    fillConditions();
    m_modified = false;
    setWindowTitle(QStringLiteral("子表编辑"));
}

void TFDrawCell::rebuildTree()
{
    m_rebuilding = true;
    const QString current = m_tree->currentItem() ? m_tree->currentItem()->data(0, Qt::UserRole).toString() : QString();
    m_tree->clear();
    QTreeWidgetItem* select = nullptr;
    std::function<void(QTreeWidgetItem*, const QList<TDrawItem>&)> fill = [&](QTreeWidgetItem* parent,
                                                                              const QList<TDrawItem>& items) {
        for (const TDrawItem& i : items) {
            auto* node = new QTreeWidgetItem(parent, {i.caption});
            node->setData(0, Qt::UserRole, i.conId);
            node->setFlags(node->flags() | Qt::ItemIsEditable);
            if (i.conId == current)
                select = node;
            fill(node, i.children);
        }
    };
    auto* rows = new QTreeWidgetItem(m_tree, {QStringLiteral("主栏")});
    rows->setData(0, Qt::UserRole, QStringLiteral("#1"));
    auto* cols = new QTreeWidgetItem(m_tree, {QStringLiteral("宾栏")});
    cols->setData(0, Qt::UserRole, QStringLiteral("#2"));
    for (QTreeWidgetItem* top : {rows, cols})
        if (top->data(0, Qt::UserRole).toString() == current)
            select = top;
    fill(rows, m_design.rowItems);
    fill(cols, m_design.columnItems);
    m_tree->expandAll();
    if (select)
        m_tree->setCurrentItem(select);
    m_rebuilding = false;
    updateActions();
}

QList<TDrawItem>* TFDrawCell::selectedList(int& index, int& level)
{
    QTreeWidgetItem* node = m_tree->currentItem();
    index = -1;
    level = 0;
    if (!node)
        return nullptr;
    QList<int> path;
    while (node->parent()) {
        path.prepend(node->parent()->indexOfChild(node));
        node = node->parent();
    }
    QList<TDrawItem>* list = m_tree->indexOfTopLevelItem(node) == 0 ? &m_design.rowItems : &m_design.columnItems;
    level = int(path.size());
    if (path.isEmpty())
        return list;
    for (int i = 0; i + 1 < path.size(); ++i)
        list = &(*list)[path[i]].children;
    index = path.last();
    return list;
}

void TFDrawCell::updateActions()
{
    if (m_rebuilding)
        return;
    int index = 0, level = 0;
    QList<TDrawItem>* list = selectedList(index, level);
    const bool item = list && index >= 0;
    const bool isRow = m_tree->currentItem() && m_tree->indexOfTopLevelItem([&] {
        QTreeWidgetItem* n = m_tree->currentItem();
        while (n->parent())
            n = n->parent();
        return n;
    }()) == 0;
    m_add->setEnabled(list != nullptr);
    m_delete->setEnabled(item);
    m_up->setEnabled(item);
    m_down->setEnabled(item);
    m_noVisible->setEnabled(item && !(*list)[index].children.isEmpty());
    m_noVisible->setChecked(item && (*list)[index].noVisible);
    m_newLine->setEnabled(item && isRow && level == 1);
    m_newLine->setChecked(item && (*list)[index].isNewLine);
}

void TFDrawCell::changed()
{
    m_modified = true;
    setWindowTitle(QStringLiteral("子表编辑*"));
    rebuildTree();
    redraw();
}

void TFDrawCell::redraw()
{
    TDrawResult r = SubTableLayout::Draw(m_grid->Workbook().Sheet(0), m_design.rowItems, m_design.columnItems,
                                         m_design.params, true);
    m_design.blocks = r.blocks;
    m_design.periodMode = r.periodMode;
    m_design.periodColumn = r.periodColumn;
    m_grid->viewport()->update();
}

void TFDrawCell::addItem()
{
    int index = 0, level = 0;
    QList<TDrawItem>* list = selectedList(index, level);
    if (!list)
        return;
    QList<TDrawItem>& siblings = index >= 0 ? (*list)[index].children : *list;
    TDrawItem item;
    item.conId = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    int n = int(siblings.size()) + 1;
    auto taken = [&](const QString& c) {
        return captionUsed(m_design.rowItems, c) || captionUsed(m_design.columnItems, c);
    };
    while (taken(QStringLiteral("新项目%1").arg(n)))
        ++n;
    item.caption = QStringLiteral("新项目%1").arg(n);
    siblings << item;
    changed();
    const auto found = m_tree->findItems(item.caption, Qt::MatchExactly | Qt::MatchRecursive);
    if (!found.isEmpty())
        m_tree->setCurrentItem(found.first());
}

void TFDrawCell::addMeasure()
{
    QTreeWidgetItem* chosen = m_measures->currentItem();
    int index = 0, level = 0;
    QList<TDrawItem>* list = selectedList(index, level);
    if (!chosen || !chosen->parent() || !list)
        return; // the measure tree's top node is no measure
    const QString id = chosen->data(0, Qt::UserRole).toString();
    const auto measure =
        std::find_if(m_measureRows.begin(), m_measureRows.end(), [&](const TMeasureRow& m) { return m.Id == id; });
    if (measure == m_measureRows.end())
        return;
    QList<TDrawItem>& children = index >= 0 ? (*list)[index].children : *list;
    for (const TDrawItem& c : std::as_const(children))
        if (c.caption == measure->Name) {
            ShowInfo(this, QStringLiteral("项目名称: [ %1 ] 在目标项目下已存在！不能重名!").arg(measure->Name));
            return;
        }
    children << SubTableSave::FromMeasure(m_measureRows, *measure);
    changed();
}

void TFDrawCell::fillConditions()
{
    m_conditions->clear();
    for (const TDrawItem& c : std::as_const(m_design.conditions))
        m_conditions->addItem(c.caption);
}

// Only a measure (third level or deeper of the measure tree) restricts the table.
void TFDrawCell::addCondition()
{
    QTreeWidgetItem* chosen = m_measures->currentItem();
    if (!chosen || !chosen->parent() || !chosen->parent()->parent())
        return;
    const QString id = chosen->data(0, Qt::UserRole).toString();
    const auto measure =
        std::find_if(m_measureRows.begin(), m_measureRows.end(), [&](const TMeasureRow& m) { return m.Id == id; });
    if (measure == m_measureRows.end())
        return;
    TDrawItem condition = SubTableSave::FromMeasure({}, *measure);
    condition.isCalculate = false;
    m_design.conditions << condition;
    fillConditions();
    changed();
}

void TFDrawCell::deleteCondition()
{
    const int row = m_conditions->currentRow();
    if (row < 0 || row >= m_design.conditions.size())
        return;
    m_design.conditions.removeAt(row);
    fillConditions();
    changed();
}

void TFDrawCell::renamed(QTreeWidgetItem* node, int)
{
    if (m_rebuilding || !node->parent())
        return;
    QTreeWidgetItem* keep = m_tree->currentItem();
    m_tree->setCurrentItem(node);
    int index = 0, level = 0;
    QList<TDrawItem>* list = selectedList(index, level);
    if (!list || index < 0)
        return;
    const QString caption = node->text(0).trimmed();
    bool clash = caption.isEmpty();
    for (int i = 0; i < list->size(); ++i)
        if (i != index && (*list)[i].caption == caption)
            clash = true;
    if (clash) {
        if (!caption.isEmpty())
            ShowInfo(this, QStringLiteral("项目名称: [ %1 ] 已经在同级中存在！不能重名!").arg(caption));
        rebuildTree();
        return;
    }
    (*list)[index].caption = caption;
    if (keep)
        m_tree->setCurrentItem(keep);
    changed();
}

void TFDrawCell::deleteItem()
{
    int index = 0, level = 0;
    QList<TDrawItem>* list = selectedList(index, level);
    if (!list || index < 0)
        return;
    list->removeAt(index);
    changed();
}

void TFDrawCell::moveItem(int step)
{
    int index = 0, level = 0;
    QList<TDrawItem>* list = selectedList(index, level);
    if (!list || index < 0 || index + step < 0 || index + step >= list->size())
        return;
    list->swapItemsAt(index, index + step);
    changed();
}

void TFDrawCell::toggleNoVisible()
{
    int index = 0, level = 0;
    QList<TDrawItem>* list = selectedList(index, level);
    if (!list || index < 0 || (*list)[index].children.isEmpty())
        return;
    (*list)[index].noVisible = !(*list)[index].noVisible;
    changed();
}

void TFDrawCell::toggleNewLine()
{
    int index = 0, level = 0;
    QList<TDrawItem>* list = selectedList(index, level);
    if (!list || index < 0 || level != 1 || list != &m_design.rowItems)
        return;
    (*list)[index].isNewLine = !(*list)[index].isNewLine;
    changed();
}

bool TFDrawCell::save()
{
    redraw();
    m_design.content = m_grid->SaveToBuffer();
    try {
        TSubTableStore(m_db).Save(m_design);
    } catch (const ERptRefused& e) {
        ShowInfo(this, e.message());
        return false;
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("保存模板失败！"), e);
        return false;
    }
    m_modified = false;
    setWindowTitle(QStringLiteral("子表编辑"));
    return true;
}

void TFDrawCell::openFormulas()
{
    if (!save())
        return;
    if (!m_formulas)
        m_formulas = new TFCheckFomula(m_db, m_design.rptId, this);
    m_formulas->show();
}

void TFDrawCell::closeEvent(QCloseEvent* event)
{
    if (m_modified && AskConfirm(this, QStringLiteral("是否要对模板进行保存？")) && !save()) {
        event->ignore();
        return;
    }
    event->accept();
}

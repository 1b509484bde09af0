/*
 * Two dialogs for maintaining which model sets and items a custom structure refers to.
 * TfrmCustomStructureTable picks the model set and moves its items between an unreferenced list
 * and an ordered referenced list; saving hands the chosen field names to SaveCustomSelection.
 * TfrmCustomStructureForm shows each custom business with its referenced self-owned sets and the
 * items of the selected set. Its commands open the chooser or the business setting dialog, or
 * delete a set reference. After an accepted dialog it rebuilds its tree from the custom model and
 * reselects the affected node.
 */
#include "client/structure/ui/FrmCustomStructureForm.h"

#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/Business.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureMaintenance.h"
#include "client/structure/StructureManager.h"
#include "client/structure/ui/FrmCustomStructureBusinessSetting.h"
#include "common/errors/VarnelError.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The one data role: a business name on top nodes, a set name on set nodes, a field name on list
// items.
constexpr int kIdRole = Qt::UserRole;

// The set types a custom business draws on: organizations for "PartyOrg",
// persons and their membership sets for the others.
bool suits(const TCustomBusiness* business, const TBusiness* model)
{
    // Code groups never supply sets to a custom business.
    if (model->IsCodeGroup)
        return false;
    const QString type = model->BusinessType.trimmed();
    // Types are trimmed before comparing. PartyOrg accepts only type D; every other business
    // accepts A or C, so " A" matches but "AB" does not.
    return business->Name == QLatin1String("PartyOrg") ? type == QLatin1String("D")
                                                       : type == QLatin1String("A") || type == QLatin1String("C");
}

// The first business in model order holding the name wins; null if no business does.
TDBTable* findSet(TOpenStructure* model, const QString& name)
{
    for (int b = 0; b < model->BusinessCount(); ++b)
        if (TDBTable* t = model->GetBusiness(b)->FindTable(name))
            return t;
    return nullptr;
}

// Shows the caption and keeps FieldName, which save collects in list order.
void addListItem(QListWidget* list, const TDBField* field)
{
    auto* item = new QListWidgetItem(field->Caption, list);
    item->setData(kIdRole, field->FieldName);
}

} // namespace

// ---- item chooser -----------------------------------------------------------

TfrmCustomStructureTable::TfrmCustomStructureTable(TOpenStructure* model, TCustomBusiness* business,
                                                   IStructureManager* manager, const QString& set, const QString& title,
                                                   QWidget* parent)
    : TFmBasicForm(parent), m_model(model), m_business(business), m_manager(manager)
{
    setObjectName(QStringLiteral("TfrmCustomStructureTable"));
    setWindowTitle(title);
    auto* layout = new QHBoxLayout(this);
    TreeView = new QTreeWidget(this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    layout->addWidget(TreeView);
    // Group nodes carry no id; only their self-owned set children do, which is what the selection
    // handler relies on.
    for (int b = 0; b < model->BusinessCount(); ++b) {
        const TBusiness* mb = model->GetBusiness(b);
        if (!suits(business, mb))
            continue;
        auto* node = new QTreeWidgetItem(TreeView, {mb->BusinessType.trimmed() + QLatin1Char(':') + mb->Caption});
        for (int i = 0; i < mb->TableCount(); ++i)
            if (const TDBTable* t = mb->GetTable(i); t->OwnerType == otSelf) {
                auto* child = new QTreeWidgetItem(node, {t->Name + QLatin1Char(':') + t->Caption});
                child->setData(0, kIdRole, t->Name);
            }
    }
    TreeView->expandAll();

    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("未引用信息项"), this), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("已引用信息项"), this), 0, 2);
    lstUnchosen = new QListWidget(this);
    lstUnchosen->setObjectName(QStringLiteral("lstUnchosen"));
    lstChosen = new QListWidget(this);
    lstChosen->setObjectName(QStringLiteral("lstChosen"));
    lists->addWidget(lstUnchosen, 1, 0);
    lists->addWidget(lstChosen, 1, 2);
    auto* middle = new QVBoxLayout;
    btnAdd = AddCommandButton(this, middle, "btnAdd", QStringLiteral(">"));
    btnAddAll = AddCommandButton(this, middle, "btnAddAll", QStringLiteral(">>"));
    btnRemove = AddCommandButton(this, middle, "btnRemove", QStringLiteral("<"));
    btnRemoveAll = AddCommandButton(this, middle, "btnRemoveAll", QStringLiteral("<<"));
    btnUp = AddCommandButton(this, middle, "btnUp", QStringLiteral("上  移"));
    btnDown = AddCommandButton(this, middle, "btnDown", QStringLiteral("下  移"));
    lists->addLayout(middle, 1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    btnSave = AddCommandButton(this, bottom, "btnSave", QStringLiteral("保  存"));
    btnClose = AddCommandButton(this, bottom, "btnClose", QStringLiteral("关  闭"));
    lists->addLayout(bottom, 2, 0, 1, 3);
    layout->addLayout(lists, 1);

    // Only set nodes load the lists; clicking a group node leaves the previous set's lists in
    // place.
    connect(TreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
        if (node && node->parent())
            ChooseSet(node->data(0, kIdRole).toString());
    });
    connect(btnAdd, &QPushButton::clicked, this, [this] { move(lstUnchosen, lstChosen, false); });
    connect(btnAddAll, &QPushButton::clicked, this, [this] { move(lstUnchosen, lstChosen, true); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { move(lstChosen, lstUnchosen, false); });
    connect(btnRemoveAll, &QPushButton::clicked, this, [this] { move(lstChosen, lstUnchosen, true); });
    connect(lstUnchosen, &QListWidget::itemDoubleClicked, this, [this] { move(lstUnchosen, lstChosen, false); });
    connect(lstChosen, &QListWidget::itemDoubleClicked, this, [this] { move(lstChosen, lstUnchosen, false); });
    connect(btnUp, &QPushButton::clicked, this, [this] { shift(-1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { shift(1); });
    connect(btnSave, &QPushButton::clicked, this, &TfrmCustomStructureTable::save);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // A set passed in loads its lists without selecting a tree node; the set command passes none,
    // so the user must pick one.
    if (!set.isEmpty())
        ChooseSet(set);
}

// m_set is updated even when the set is not in the model, which leaves both lists empty and makes
// save refuse.
void TfrmCustomStructureTable::ChooseSet(const QString& set)
{
    m_set = set;
    lstUnchosen->clear();
    lstChosen->clear();
    const TDBTable* table = findSet(m_model, set);
    if (!table)
        return;
    // The key item is kept out of both lists.
    const QString key = KeyItemOf(table);
    const TCustomDBTable* custom = m_business->FindTable(set);
    if (custom)
        for (int i = 0; i < custom->FieldCount(); ++i)
            if (const TDBField* f = custom->GetField(i)->Field; f && f->FieldName != key)
                addListItem(lstChosen, f);
    // Unreferenced items are the model fields that are neither the key, nor system-managed, nor
    // already referenced.
    for (int i = 0; i < table->FieldCount(); ++i) {
        const TDBField* f = table->GetField(i);
        if (f->FieldName != key && !f->IsSystemManaged && !(custom && custom->FindField(f->FieldName)))
            addListItem(lstUnchosen, f);
    }
}

// Bulk moves append in source order. A single move appends to the end of the target, and the
// source keeps a current row at the same position or the new last one. For example, taking row 2
// of three leaves row 1 current.
void TfrmCustomStructureTable::move(QListWidget* from, QListWidget* to, bool all)
{
    if (from->count() == 0) {
        ShowInfo(
            this,
            all ? (from == lstUnchosen ? QStringLiteral("没有未选中项可移动") : QStringLiteral("没有已选中项可移动"))
                : QStringLiteral("信息集列表不能为空！"));
        return;
    }
    if (all) {
        while (from->count() > 0)
            to->addItem(from->takeItem(0));
        return;
    }
    const int row = from->currentRow();
    if (row < 0) {
        ShowInfo(this, QStringLiteral("请选中一个信息项！"));
        return;
    }
    to->addItem(from->takeItem(row));
    if (from->count() > 0)
        from->setCurrentRow(std::min(row, from->count() - 1));
}

// Only the referenced list can be reordered, and only within its bounds.
void TfrmCustomStructureTable::shift(int step)
{
    const int row = lstChosen->currentRow();
    if (row < 0) {
        ShowInfo(this, QStringLiteral("没有已选中项可移动"));
        return;
    }
    const int target = row + step;
    if (target < 0 || target >= lstChosen->count()) {
        ShowInfo(this,
                 step < 0 ? QStringLiteral("信息项不能再向上移动了！") : QStringLiteral("信息项不能再向下移动了！"));
        return;
    }
    lstChosen->insertItem(target, lstChosen->takeItem(row));
    lstChosen->setCurrentRow(target);
}

// Needs a set known to the model and at least one referenced item. On a failure the dialog stays
// open with its lists as they were.
void TfrmCustomStructureTable::save()
{
    TDBTable* table = findSet(m_model, m_set);
    if (!table || lstChosen->count() == 0) {
        ShowInfo(this, QStringLiteral("没有信息项要保存！"));
        return;
    }
    QStringList chosen;
    for (int i = 0; i < lstChosen->count(); ++i)
        chosen << lstChosen->item(i)->data(kIdRole).toString();
    try {
        SaveCustomSelection(*m_manager, *m_business, table, chosen);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("保存失败：%1").arg(e.message()), e);
        return;
    }
    ShowInfo(this, QStringLiteral("保存成功！"));
    accept();
}

// ---- the maintenance window ---------------------------------------------------

TfrmCustomStructureForm::TfrmCustomStructureForm(TOpenStructure* model, TCustomStructure* custom,
                                                 IStructureManager* manager, QWidget* parent)
    : TFmBasicForm(parent), m_model(model), m_custom(custom), m_manager(manager)
{
    // Close accepts the dialog; each command stores its own changes when it runs.
    setObjectName(QStringLiteral("TfrmCustomStructureForm"));
    setWindowTitle(QStringLiteral("信息集引用维护"));
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    TreeView = new QTreeWidget(this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    body->addWidget(TreeView);
    lstItems = new QListWidget(this);
    lstItems->setObjectName(QStringLiteral("lstItems"));
    body->addWidget(lstItems, 1);
    layout->addLayout(body);
    auto* buttons = new QHBoxLayout;
    btnAddTable = AddCommandButton(this, buttons, "btnAddTable", QStringLiteral("引用信息集"));
    btnDeleteTable = AddCommandButton(this, buttons, "btnDeleteTable", QStringLiteral("删除信息集"));
    btnAddField = AddCommandButton(this, buttons, "btnAddField", QStringLiteral("引用信息项"));
    btnBusiness = AddCommandButton(this, buttons, "btnBusiness", QStringLiteral("业务设置"));
    buttons->addStretch();
    btnClose = AddCommandButton(this, buttons, "btnClose", QStringLiteral("退  出"));
    layout->addLayout(buttons);
    buildTree();
    connect(TreeView, &QTreeWidget::currentItemChanged, this, &TfrmCustomStructureForm::showItems);
    connect(btnAddTable, &QPushButton::clicked, this, [this] { choose(true); });
    connect(btnAddField, &QPushButton::clicked, this, [this] { choose(false); });
    connect(btnDeleteTable, &QPushButton::clicked, this, &TfrmCustomStructureForm::deleteTable);
    connect(btnBusiness, &QPushButton::clicked, this, &TfrmCustomStructureForm::orderSets);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

// Each custom business is a top node. Set references whose model table is missing or not
// self-owned are left out of the tree.
void TfrmCustomStructureForm::buildTree()
{
    TreeView->clear();
    for (int b = 0; b < m_custom->BusinessCount(); ++b) {
        const TCustomBusiness* business = m_custom->GetBusiness(b);
        auto* node = new QTreeWidgetItem(TreeView, {business->Caption});
        node->setData(0, kIdRole, business->Name);
        for (int i = 0; i < business->TableCount(); ++i) {
            const TCustomDBTable* t = business->GetTable(i);
            if (!t->Table || t->Table->OwnerType != otSelf)
                continue;
            auto* child = new QTreeWidgetItem(node, {t->Name() + QLatin1Char(':') + t->Table->Caption});
            child->setData(0, kIdRole, t->Name());
        }
    }
    TreeView->expandAll();
}

// Searches in pre-order, so a business node is found before its own sets if an id is used for
// both.
QTreeWidgetItem* TfrmCustomStructureForm::FindNode(const QString& id) const
{
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it)
        if ((*it)->data(0, kIdRole).toString() == id)
            return *it;
    return nullptr;
}

// Only set nodes show items, as "FieldName:Caption". Fields with no model field are skipped.
void TfrmCustomStructureForm::showItems()
{
    lstItems->clear();
    QTreeWidgetItem* node = TreeView->currentItem();
    if (!node || !node->parent())
        return;
    const TCustomBusiness* business = m_custom->FindBusiness(node->parent()->data(0, kIdRole).toString());
    const TCustomDBTable* t = business ? business->FindTable(node->data(0, kIdRole).toString()) : nullptr;
    if (!t)
        return;
    for (int i = 0; i < t->FieldCount(); ++i)
        if (const TDBField* f = t->GetField(i)->Field)
            lstItems->addItem(f->FieldName + QLatin1Char(':') + f->Caption);
}

// Adding a set needs a business node, and adding items needs a set node. Only the item chooser
// gets the set preselected. After acceptance the tree is rebuilt and the node whose id equals the
// chooser's CurrentSet() is selected.
void TfrmCustomStructureForm::choose(bool forSet)
{
    QTreeWidgetItem* node = TreeView->currentItem();
    if (forSet ? !node || node->parent() : !node || !node->parent()) {
        ShowInfo(this, forSet ? QStringLiteral("请选中一个业务类型！") : QStringLiteral("请选中一个信息集！"));
        return;
    }
    QTreeWidgetItem* businessNode = forSet ? node : node->parent();
    TCustomBusiness* business = m_custom->FindBusiness(businessNode->data(0, kIdRole).toString());
    if (!business)
        return;
    TfrmCustomStructureTable chooser(m_model, business, m_manager,
                                     forSet ? QString() : node->data(0, kIdRole).toString(),
                                     forSet ? QStringLiteral("引用信息集") : QStringLiteral("引用信息项"), this);
    if (chooser.exec() != QDialog::Accepted)
        return;
    buildTree();
    if (QTreeWidgetItem* shown = FindNode(chooser.CurrentSet()))
        TreeView->setCurrentItem(shown);
}

// Needs a business node. The tree is rebuilt because the dialog reorders the tables of every
// business, and the same business is then reselected.
void TfrmCustomStructureForm::orderSets()
{
    QTreeWidgetItem* node = TreeView->currentItem();
    if (!node || node->parent()) {
        ShowInfo(this, QStringLiteral("请选中一个业务！"));
        return;
    }
    TCustomBusiness* business = m_custom->FindBusiness(node->data(0, kIdRole).toString());
    if (!business)
        return;
    TfrmCustomStructureBusinessSetting dialog(m_custom, business, m_manager, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    buildTree();
    if (QTreeWidgetItem* shown = FindNode(business->Name))
        TreeView->setCurrentItem(shown);
}

// Needs a set node; a reference to a main table is refused. The model and the tree are only
// changed after the manager's delete succeeds, so a failure leaves both as they were.
void TfrmCustomStructureForm::deleteTable()
{
    QTreeWidgetItem* node = TreeView->currentItem();
    if (!node || !node->parent()) {
        ShowInfo(this, QStringLiteral("请选中一个信息集！"));
        return;
    }
    TCustomBusiness* business = m_custom->FindBusiness(node->parent()->data(0, kIdRole).toString());
    TCustomDBTable* t = business ? business->FindTable(node->data(0, kIdRole).toString()) : nullptr;
    if (!t)
        return;
    if (t->Table && t->Table->IsMainTable) {
        ShowInfo(this, QStringLiteral("对不起，此信息集不能删除！"));
        return;
    }
    if (!AskConfirm(this, QStringLiteral("确定要删除此信息集引用吗？"), false))
        return;
    try {
        m_manager->DeleteCustomTable(t);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("删除失败：%1").arg(e.message()), e);
        return;
    }
    business->RemoveTable(node->data(0, kIdRole).toString());
    // Deleting a QTreeWidgetItem also takes it out of its tree.
    delete node;
}

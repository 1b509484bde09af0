/*
 * Maintenance of the installation's own information sets and their items: a set dialog, an item
 * dialog and the main window that opens them. The window builds a two-level tree of the non-code
 * businesses with their otSelf sets. Choosing a set node loads its items that are not
 * system-managed from OS_FIELD into the grid. Each dialog checks its entry with CheckSetEntry or
 * CheckItemEntry, stores it through IStructureManager and accepts. After an item is saved, the
 * window calls FollowItemUse for the custom business matched by the business node, then reloads
 * the grid.
 */
#include "client/structure/ui/FrmOpenStructure.h"

#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/Business.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/LookupInfo.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureMaintenance.h"
#include "client/structure/StructureManager.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// On business nodes this role holds the id from businessNodeId; on set nodes it holds the table
// name. FindNode searches this role.
constexpr int kIdRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1; // the business type on business nodes, empty on sets

// The type is trimmed, then "A" maps to PartyMember and "C" to ApplyPartyMember. Every other
// value, the empty one included, maps to PartyOrg. For example, "A " trims to "A" and gives
// PartyMember.
QString businessNodeId(const QString& type)
{
    const QString t = type.trimmed();
    return t == QLatin1String("A") ? QStringLiteral("PartyMember")
        : t == QLatin1String("C")  ? QStringLiteral("ApplyPartyMember")
                                   : QStringLiteral("PartyOrg");
}

// The captions follow the same mapping as businessNodeId, so a node's text and id always agree.
QString businessNodeText(const QString& type)
{
    const QString t = type.trimmed();
    return t == QLatin1String("A") ? QStringLiteral("党员信息")
        : t == QLatin1String("C")  ? QStringLiteral("申请入党人信息")
                                   : QStringLiteral("党组织信息");
}

// The line edit is owned by owner and added to the form as a labelled row; the caller keeps the
// returned pointer.
QLineEdit* addEntry(QWidget* owner, QFormLayout* form, const char* name, const QString& label)
{
    auto* e = new QLineEdit(owner);
    e->setObjectName(QLatin1String(name));
    form->addRow(label, e);
    return e;
}

// Builds a right-aligned OK and Cancel row under the form; it returns the OK button and passes
// Cancel out through the pointer.
QPushButton* dialogButtons(QWidget* owner, QBoxLayout* layout, QPushButton** cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    QPushButton* ok = AddCommandButton(owner, row, "btnOk", QStringLiteral("确  定"));
    *cancel = AddCommandButton(owner, row, "btnCancel", QStringLiteral("取  消"));
    layout->addLayout(row);
    return ok;
}

} // namespace

// ---- set dialog -----------------------------------------------------------

TfrmOpenStructureTable::TfrmOpenStructureTable(const QSqlDatabase& db, IStructureManager* manager, TBusiness* business,
                                               TDBTable* table, QWidget* parent)
    : TFmBasicForm(parent), m_db(db), m_manager(manager), m_business(business), m_table(table)
{
    setObjectName(QStringLiteral("TfrmOpenStructureTable"));
    setWindowTitle(QStringLiteral("信息集维护"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edtCode = addEntry(this, form, "edtCode", QStringLiteral("信息集代码"));
    edtCaption = addEntry(this, form, "edtCaption", QStringLiteral("信息集名称"));
    edtOrder = addEntry(this, form, "edtOrder", QStringLiteral("信息集序号"));
    edtRemarks = addEntry(this, form, "edtRemarks", QStringLiteral("信息集描述"));
    layout->addLayout(form);
    btnOk = dialogButtons(this, layout, &btnCancel);
    // m_table decides the mode. A non-null table is edited with its code locked. A null table
    // creates a new set in m_business, which must then be non-null.
    if (m_table) {
        edtCode->setText(m_table->Name);
        edtCode->setReadOnly(true);
        edtCaption->setText(m_table->Caption);
        edtOrder->setText(QString::number(m_table->OrderNum));
        edtRemarks->setText(m_table->Remarks);
    } else {
        // A new set's code starts as the trimmed business type.
        edtCode->setText(m_business->BusinessType.trimmed());
        // The order is one past the largest ORDERNUM of the business type. With no rows the
        // maximum is NULL, which converts to 0, so the first set gets 1; a maximum of 7 gives 8.
        const int last = QueryValue(db, QStringLiteral("SELECT max(ORDERNUM) FROM OS_TABLE WHERE BUSINESSTYPE = ?"),
                                    {m_business->BusinessType})
                             .toInt();
        edtOrder->setText(QString::number(last + 1));
    }
    connect(btnOk, &QPushButton::clicked, this, &TfrmOpenStructureTable::save);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmOpenStructureTable::save()
{
    const TSetEntry entry{edtCode->text(), edtCaption->text(), edtOrder->text()};
    // The third argument is true for a new set. The entry holds the raw text; trimming is done
    // only when the values are stored below.
    const TEntryRefusal refusal = CheckSetEntry(m_db, entry, !m_table);
    if (!refusal.accepted()) {
        // Focus goes to the field the refusal names: "Caption", "Order", or the code for any other
        // name.
        ShowInfo(this, refusal.Message);
        (refusal.Field == QLatin1String("Caption")     ? edtCaption
             : refusal.Field == QLatin1String("Order") ? edtOrder
                                                       : edtCode)
            ->setFocus();
        return;
    }
    try {
        if (m_table) {
            // Editing writes the new values into the model's table object in place, and
            // UpdateTable then stores that same object.
            m_table->Caption = entry.Caption.trimmed();
            m_table->OrderNum = entry.Order.trimmed().toInt();
            m_table->Remarks = edtRemarks->text();
            m_manager->UpdateTable(m_table);
        } else {
            auto table = std::make_unique<TDBTable>();
            // The code is trimmed and upper-cased, so "a01 " becomes "A01". otSelf is what lets
            // buildTree list the new set.
            table->Name = entry.Code.trimmed().toUpper();
            table->Caption = entry.Caption.trimmed();
            table->OrderNum = entry.Order.trimmed().toInt();
            table->Remarks = edtRemarks->text();
            table->OwnerType = otSelf;
            // AddTable takes ownership of the new table, and its result is kept in m_table.
            m_table = m_manager->AddTable(m_business, std::move(table));
        }
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("信息集保存失败：%1").arg(e.message()), e);
        return;
    }
    ShowInfo(this, QStringLiteral("保存成功！"));
    accept();
}

// ---- item dialog ----------------------------------------------------------

TfrmOpenStructureField::TfrmOpenStructureField(const QSqlDatabase& db, IStructureManager* manager,
                                               TOpenStructure* model, TDBTable* table, TDBField* field, QWidget* parent)
    : TFmBasicForm(parent), m_db(db), m_manager(manager), m_table(table), m_field(field)
{
    setObjectName(QStringLiteral("TfrmOpenStructureField"));
    setWindowTitle(QStringLiteral("信息项"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* set = addEntry(this, form, "edtTable", QStringLiteral("所属信息集"));
    // The owning set is shown as "NAME:Caption" and cannot be edited.
    set->setText(table->Name + QLatin1Char(':') + table->Caption);
    set->setReadOnly(true);
    edtCode = addEntry(this, form, "edtCode", QStringLiteral("信息项代码"));
    edtCaption = addEntry(this, form, "edtCaption", QStringLiteral("信息项名称"));
    cbType = new QComboBox(this);
    cbType->setObjectName(QStringLiteral("cbType"));
    // The combo's data is the enum value as an int, which findData matches against an existing
    // field's type and save converts back.
    for (TDBFieldType t : {dbftString, dbftInt, dbftDate, dbftBool, dbftDouble})
        cbType->addItem(FieldTypeName(t), int(t));
    form->addRow(QStringLiteral("信息项类型"), cbType);
    edtSize = addEntry(this, form, "edtSize", QStringLiteral("信息项长度"));
    edtOrder = addEntry(this, form, "edtOrder", QStringLiteral("信息项序号"));
    cbCodeTable = new QComboBox(this);
    cbCodeTable->setObjectName(QStringLiteral("cbCodeTable"));
    // The first entry has no data, so its currentData converts to an empty string, which makes
    // fill clear the lookup.
    cbCodeTable->addItem(QStringLiteral("[无代码表]"));
    // After the first entry come all tables of every code-group business, then the fixed D01 entry
    // last.
    for (int b = 0; b < model->BusinessCount(); ++b)
        if (const TBusiness* group = model->GetBusiness(b); group->IsCodeGroup)
            for (int i = 0; i < group->TableCount(); ++i)
                cbCodeTable->addItem(group->GetTable(i)->Name + QLatin1Char(':') + group->GetTable(i)->Caption,
                                     group->GetTable(i)->Name);
    // D01 is the one entry that save maps to D0107 and D0101 instead of CODE and CODE_ABR2.
    cbCodeTable->addItem(QStringLiteral("D01:党组织表"), QStringLiteral("D01"));
    form->addRow(QStringLiteral("引用代码集"), cbCodeTable);
    chkUsed = new QCheckBox(QStringLiteral("引用"), this);
    chkUsed->setObjectName(QStringLiteral("chkUsed"));
    chkNullable = new QCheckBox(QStringLiteral("可以为空值"), this);
    chkNullable->setObjectName(QStringLiteral("chkNullable"));
    chkKey = new QCheckBox(QStringLiteral("设为主键"), this);
    chkKey->setObjectName(QStringLiteral("chkKey"));
    form->addRow(chkUsed);
    form->addRow(chkNullable);
    form->addRow(chkKey);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("信息项类型和信息项长度保存之后不可修改，请慎重"), this));
    btnOk = dialogButtons(this, layout, &btnCancel);

    if (m_field) {
        edtCode->setText(m_field->FieldName);
        edtCaption->setText(m_field->Caption);
        cbType->setCurrentIndex(cbType->findData(int(m_field->FieldType)));
        edtSize->setText(QString::number(m_field->FieldSize));
        edtOrder->setText(QString::number(m_field->OrderNum));
        chkUsed->setChecked(!m_field->NotUsedByAdmin);
        chkNullable->setChecked(m_field->IsNullable);
        chkKey->setChecked(m_field->IsKey);
        if (m_field->Lookup)
            cbCodeTable->setCurrentIndex(std::max(0, cbCodeTable->findData(m_field->Lookup->FromTable)));
        // For an existing item the code, type, size and key cannot change; only caption, order,
        // the use flag, nullability and the code table can.
        for (QWidget* fixed : std::initializer_list<QWidget*>{edtCode, cbType, edtSize, chkKey})
            fixed->setEnabled(false);
    } else {
        // A new item's code starts as the set name, with size 50 to match the default string type
        // at index 0. Its order is one past the set's largest ORDERNUM in OS_FIELD, and it starts
        // used and nullable.
        edtCode->setText(table->Name);
        edtSize->setText(QStringLiteral("50"));
        const int last =
            QueryValue(db, QStringLiteral("SELECT max(ORDERNUM) FROM OS_FIELD WHERE TABLENAME = ?"), {table->Name})
                .toInt();
        edtOrder->setText(QString::number(last + 1));
        chkUsed->setChecked(true);
        chkNullable->setChecked(true);
    }
    // The type signal is connected only after an existing field's type was loaded, so loading it
    // does not reset its size.
    connect(cbType, &QComboBox::currentIndexChanged, this, &TfrmOpenStructureField::typeChosen);
    connect(btnOk, &QPushButton::clicked, this, &TfrmOpenStructureField::save);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmOpenStructureField::typeChosen()
{
    const auto type = TDBFieldType(cbType->currentData().toInt());
    const bool isNew = !m_field;
    // Date fixes the size at 8 and Bool at 1, while Int and Double clear it, which save stores as
    // 0. Any other type resets the size to 50 and leaves it editable only for a new item.
    switch (type) {
    case dbftDate:
        edtSize->setText(QStringLiteral("8"));
        edtSize->setEnabled(false);
        break;
    case dbftBool:
        edtSize->setText(QStringLiteral("1"));
        edtSize->setEnabled(false);
        break;
    case dbftInt:
    case dbftDouble:
        edtSize->clear();
        edtSize->setEnabled(false);
        break;
    default:
        edtSize->setText(QStringLiteral("50"));
        edtSize->setEnabled(isNew);
        break;
    }
}

void TfrmOpenStructureField::save()
{
    const TItemEntry entry{edtCode->text(),
                           edtCaption->text(),
                           edtSize->text(),
                           edtOrder->text(),
                           TDBFieldType(cbType->currentData().toInt()),
                           chkKey->isChecked(),
                           chkNullable->isChecked()};
    // The last argument is true for a new item; the set's name scopes the check to this set.
    const TEntryRefusal refusal = CheckItemEntry(m_db, m_table->Name, entry, !m_field);
    if (!refusal.accepted()) {
        ShowInfo(this, refusal.Message);
        // Focus goes to the field the refusal names: "Caption", "Order", "Size", "IsNullable", or
        // the code for any other name.
        QWidget* focus = refusal.Field == QLatin1String("Caption") ? static_cast<QWidget*>(edtCaption)
            : refusal.Field == QLatin1String("Order")              ? edtOrder
            : refusal.Field == QLatin1String("Size")               ? edtSize
            : refusal.Field == QLatin1String("IsNullable")         ? static_cast<QWidget*>(chkNullable)
                                                                   : edtCode;
        focus->setFocus();
        return;
    }
    // These properties are shared by a new and a changed item. The use box is stored inverted as
    // NotUsedByAdmin.
    const auto fill = [&](TDBField* f) {
        f->Caption = entry.Caption.trimmed();
        f->OrderNum = entry.Order.trimmed().toInt();
        f->NotUsedByAdmin = !chkUsed->isChecked();
        f->IsNullable = entry.IsNullable;
        const QString codeTable = cbCodeTable->currentData().toString();
        if (codeTable.isEmpty()) {
            f->Lookup.reset();
        } else {
            f->Lookup = std::make_unique<TLookupInfo>();
            f->Lookup->FromTable = codeTable;
            // D01 looks up D0107 and shows D0101; every other code table looks up CODE and shows
            // CODE_ABR2.
            const bool org = codeTable == QLatin1String("D01");
            f->Lookup->FromField = org ? QStringLiteral("D0107") : QStringLiteral("CODE");
            f->Lookup->DisplayField = org ? QStringLiteral("D0101") : QStringLiteral("CODE_ABR2");
        }
    };
    try {
        if (m_field) {
            // A changed item is updated in place; its name, type, size and key keep their stored
            // values.
            fill(m_field);
            m_manager->UpdateField(m_field);
        } else {
            auto field = std::make_unique<TDBField>();
            field->FieldName = entry.Code.trimmed().toUpper();
            field->FieldType = entry.Type;
            // A blank size becomes 0, as after choosing Int or Double; non-numeric text also
            // converts to 0 through toInt.
            field->FieldSize = entry.Size.trimmed().isEmpty() ? 0 : entry.Size.trimmed().toInt();
            field->IsKey = entry.IsKey;
            field->OwnerType = otSelf;
            fill(field.get());
            // AddFieldWithColumn takes ownership of the new field, and its result is kept in
            // m_field.
            m_field = m_manager->AddFieldWithColumn(m_table, std::move(field));
        }
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("信息项保存失败：%1").arg(e.message()), e);
        return;
    }
    ShowInfo(this, QStringLiteral("保存成功！"));
    accept();
}

// ---- the maintenance window ---------------------------------------------------

TfrmOpenStructure::TfrmOpenStructure(const QSqlDatabase& db, TOpenStructure* model, TCustomStructure* custom,
                                     IStructureManager* manager, QWidget* parent)
    : TFmBasicForm(parent), m_db(db), m_model(model), m_custom(custom), m_manager(manager)
{
    setObjectName(QStringLiteral("TfrmOpenStructure"));
    setWindowTitle(QStringLiteral("信息集维护"));
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    TreeView = new QTreeWidget(this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setMinimumWidth(220);
    body->addWidget(TreeView);
    // The grid has six read-only columns that match the query in showItems, and a click selects
    // whole rows.
    GridFields = new QTableWidget(0, 6, this);
    GridFields->setObjectName(QStringLiteral("GridFields"));
    GridFields->setHorizontalHeaderLabels({QStringLiteral("信息集代码"), QStringLiteral("信息项代码"),
                                           QStringLiteral("信息项名称"), QStringLiteral("信息项大小"),
                                           QStringLiteral("信息项类型"), QStringLiteral("是否引用")});
    GridFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridFields->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridFields->setMinimumWidth(520);
    body->addWidget(GridFields, 1);
    layout->addLayout(body);
    auto* buttons = new QHBoxLayout;
    btnNewTable = AddCommandButton(this, buttons, "btnNewTable", QStringLiteral("新建信息集"));
    btnEditTable = AddCommandButton(this, buttons, "btnEditTable", QStringLiteral("修改信息集"));
    btnNewField = AddCommandButton(this, buttons, "btnNewField", QStringLiteral("新建信息项"));
    btnEditField = AddCommandButton(this, buttons, "btnEditField", QStringLiteral("修改信息项"));
    buttons->addStretch();
    btnClose = AddCommandButton(this, buttons, "btnClose", QStringLiteral("退  出"));
    layout->addLayout(buttons);

    // The tree is filled before currentItemChanged is connected, so building it runs no grid
    // query.
    buildTree();
    connect(TreeView, &QTreeWidget::currentItemChanged, this, &TfrmOpenStructure::showItems);
    connect(btnNewTable, &QPushButton::clicked, this, &TfrmOpenStructure::newTable);
    connect(btnEditTable, &QPushButton::clicked, this, &TfrmOpenStructure::editTable);
    connect(btnNewField, &QPushButton::clicked, this, &TfrmOpenStructure::newField);
    connect(btnEditField, &QPushButton::clicked, this, &TfrmOpenStructure::editField);
    // A double click edits the current row, like the edit button; the row and column the signal
    // sends are not used.
    connect(GridFields, &QTableWidget::cellDoubleClicked, this, &TfrmOpenStructure::editField);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmOpenStructure::buildTree()
{
    TreeView->clear();
    for (int b = 0; b < m_model->BusinessCount(); ++b) {
        const TBusiness* business = m_model->GetBusiness(b);
        // Code groups are left out of the tree; they appear only in the item dialog's code-table
        // combo.
        if (business->IsCodeGroup)
            continue;
        auto* node = new QTreeWidgetItem(TreeView, {businessNodeText(business->BusinessType)});
        node->setData(0, kIdRole, businessNodeId(business->BusinessType));
        // The business type stored here is what selectedSet and newTable use to find the model
        // business.
        node->setData(0, kKindRole, business->BusinessType);
        for (int i = 0; i < business->TableCount(); ++i) {
            const TDBTable* table = business->GetTable(i);
            // Only the installation's own sets (otSelf) are listed under a business.
            if (table->OwnerType != otSelf)
                continue;
            auto* child = new QTreeWidgetItem(node, {table->Name + QLatin1Char(':') + table->Caption});
            child->setData(0, kIdRole, table->Name);
        }
    }
    TreeView->expandAll();
}

QTreeWidgetItem* TfrmOpenStructure::FindNode(const QString& id) const
{
    // The walk visits every node, depth first, and returns the first whose id matches, or null
    // when none does.
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it)
        if ((*it)->data(0, kIdRole).toString() == id)
            return *it;
    return nullptr;
}

QTreeWidgetItem* TfrmOpenStructure::businessNode() const
{
    QTreeWidgetItem* node = TreeView->currentItem();
    // A set node gives its parent business node, and a business node gives itself. With nothing
    // selected the result is null.
    return node && node->parent() ? node->parent() : node;
}

TDBTable* TfrmOpenStructure::selectedSet() const
{
    QTreeWidgetItem* node = TreeView->currentItem();
    // Only a set node has a parent. The set is then found in the model through its parent's
    // business type and its own table name.
    if (!node || !node->parent())
        return nullptr;
    const TBusiness* business = m_model->FindBusiness(node->parent()->data(0, kKindRole).toString());
    return business ? business->FindTable(node->data(0, kIdRole).toString()) : nullptr;
}

void TfrmOpenStructure::showItems()
{
    // The grid is emptied first, so a business node or no selection leaves it empty.
    GridFields->setRowCount(0);
    const TDBTable* set = selectedSet();
    if (!set)
        return;
    // Items with ISSYSTEMMANAGED set are not listed, and rows come in ORDERNUM order.
    QSqlQuery q = ExecSql(m_db,
                          QStringLiteral("SELECT TABLENAME, FIELDNAME, CAPTION, FIELDSIZE, FIELDTYPE, NOTUSEDBYADMIN "
                                         "FROM OS_FIELD WHERE TABLENAME = ? AND ISSYSTEMMANAGED = 0 ORDER BY ORDERNUM"),
                          {set->Name});
    while (q.next()) {
        const int row = GridFields->rowCount();
        GridFields->insertRow(row);
        for (int c = 0; c < 5; ++c)
            GridFields->setItem(row, c, new QTableWidgetItem(q.value(c).toString()));
        // NOTUSEDBYADMIN 0 is shown as "是" (referenced); any other value is shown as "否".
        GridFields->setItem(
            row, 5, new QTableWidgetItem(q.value(5).toInt() == 0 ? QStringLiteral("是") : QStringLiteral("否")));
    }
}

void TfrmOpenStructure::newTable()
{
    QTreeWidgetItem* node = businessNode();
    if (!node)
        return;
    // This works with either node selected because businessNode climbs from a set node to its
    // business.
    TBusiness* business = m_model->FindBusiness(node->data(0, kKindRole).toString());
    if (!business)
        return;
    TfrmOpenStructureTable dialog(m_db, m_manager, business, nullptr, this);
    // The dialog gets a null table, so it creates a set; nothing changes unless it accepted with a
    // result.
    if (dialog.exec() != QDialog::Accepted || !dialog.Result())
        return;
    const TDBTable* table = dialog.Result();
    // The new node gets the same text and id as those from buildTree. Making it current fires
    // currentItemChanged, which loads its (empty) grid.
    auto* child = new QTreeWidgetItem(node, {table->Name + QLatin1Char(':') + table->Caption});
    child->setData(0, kIdRole, table->Name);
    TreeView->setCurrentItem(child);
}

void TfrmOpenStructure::editTable()
{
    TDBTable* set = selectedSet();
    if (!set)
        return;
    // The set's own business is passed in, while the dialog updates the set itself.
    TfrmOpenStructureTable dialog(m_db, m_manager, set->Business, set, this);
    if (dialog.exec() == QDialog::Accepted)
        TreeView->currentItem()->setText(0, set->Name + QLatin1Char(':') + set->Caption);
}

void TfrmOpenStructure::newField()
{
    TDBTable* set = selectedSet();
    if (!set) {
        ShowInfo(this, QStringLiteral("请先选择信息集！"));
        return;
    }
    TfrmOpenStructureField dialog(m_db, m_manager, m_model, set, nullptr, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.Result())
        return;
    itemChanged(dialog.Result());
    showItems();
}

void TfrmOpenStructure::editField()
{
    TDBTable* set = selectedSet();
    const int row = GridFields->currentRow();
    if (!set || row < 0)
        return;
    // The item is found in the model set by the field name in grid column 1. A row with no model
    // field opens no dialog.
    TDBField* field = set->FindField(GridFields->item(row, 1)->text());
    if (!field)
        return;
    TfrmOpenStructureField dialog(m_db, m_manager, m_model, set, field, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Use is followed for both new and changed items, and the grid is reloaded so it shows the
    // stored values.
    itemChanged(field);
    showItems();
}

void TfrmOpenStructure::itemChanged(TDBField* field)
{
    // Without a custom structure there is nothing to follow.
    if (!m_custom)
        return;
    QTreeWidgetItem* node = businessNode();
    // The custom business is found by the business node's id (for example "PartyMember"), not by
    // its business type.
    TCustomBusiness* business = node ? m_custom->FindBusiness(node->data(0, kIdRole).toString()) : nullptr;
    if (!business)
        return;
    try {
        FollowItemUse(*m_manager, *business, field);
    } catch (const EVarnelError& e) {
        // A failure here is only reported; the item itself is already saved.
        ShowFailure(this, QStringLiteral("信息集引用更新失败：%1").arg(e.message()), e);
    }
}

/*
 * Maintains the codes of the self-defined code tables. The left tree lists each code group of the
 * structure model, except the GB and ZB groups, with its self-owned tables. Selecting a table
 * creates a fresh TCodeTableEditor for it. The editor's Codes() then fill the right side twice: as
 * a parent/child tree and as a read-only grid. m_selectedCode is the one selection that both views
 * and all commands share. m_loading mutes the view handlers while the views are refilled or
 * synced, so filling never overwrites that selection. After a code command is accepted, the codes
 * are reloaded and the saved code is reselected.
 */
#include "client/structure/ui/FrmCodeOpen.h"

#include "client/shell/ui/MessageBoxes.h"
#include "client/shell/ui/WindowPlace.h"
#include "client/structure/CodeTableEditor.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/ui/FastTreeView.h"
#include "client/structure/ui/FrmOpenCodeGather.h"
#include "client/structure/ui/FrmOpenCodeItem.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSet>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// SelectedTable accepts only kind 1, so a group node or no node leaves the right side empty and
// the code commands refuse.
constexpr int kKindRole = Qt::UserRole; // 0 group, 1 table
// NewCodeSet, SelectedGroup, SelectedTable and SelectTable all find nodes again by this stored
// value rather than by the shown text.
constexpr int kNameRole = Qt::UserRole + 1; // business type or table name
// Nine grid headers; their order must match the cells list built per row in loadCodes.
const QStringList kListTitles{QStringLiteral("代码"),     QStringLiteral("代码名称"), QStringLiteral("简称一"),
                              QStringLiteral("简称二"),   QStringLiteral("是否可选"), QStringLiteral("代码级别"),
                              QStringLiteral("上级代码"), QStringLiteral("序号"),     QStringLiteral("是否使用")};
} // namespace

// Widgets are built and their signals connected before fillGroups, so the editor is only ever
// created through a selection change on the left tree.
TfrmCodeOpen::TfrmCodeOpen(QSqlDatabase db, TOpenStructure* structure, IStructureManager* manager, QWidget* parent)
    : QDialog(parent), m_db(std::move(db)), m_structure(structure), m_manager(manager)
{
    setObjectName(QStringLiteral("frmCodeOpen"));
    setWindowTitle(QStringLiteral("代码维护"));
    resize(900, 600);
    new TWindowPlace(this, TWindowPlacement::Large);

    auto* toolbar = new QToolBar(this);
    actNewSet = toolbar->addAction(QStringLiteral("新建代码集"), this, &TfrmCodeOpen::NewCodeSet);
    actChangeSet = toolbar->addAction(QStringLiteral("修改代码集"), this, &TfrmCodeOpen::ChangeCodeSet);
    actNewCode = toolbar->addAction(QStringLiteral("新建代码"), this, &TfrmCodeOpen::NewCode);
    actChangeCode = toolbar->addAction(QStringLiteral("修改代码"), this, &TfrmCodeOpen::ChangeCode);
    actDeleteCode = toolbar->addAction(QStringLiteral("删除代码"), this, &TfrmCodeOpen::DeleteCode);
    // Exit simply rejects the dialog; nothing is pending, because every command stores its change
    // when it is made.
    actExit = toolbar->addAction(QStringLiteral("退  出"), this, &QDialog::reject);

    tvGroups = new QTreeWidget(this);
    tvGroups->setObjectName(QStringLiteral("tvGroups"));
    tvGroups->setHeaderHidden(true);
    tvCodes = new TFastTreeView(this);
    tvCodes->setObjectName(QStringLiteral("tvCodes"));
    grdCodes = new QTableWidget(this);
    grdCodes->setObjectName(QStringLiteral("grdCodes"));
    grdCodes->setColumnCount(kListTitles.size());
    grdCodes->setHorizontalHeaderLabels(kListTitles);
    grdCodes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdCodes->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdCodes->setSelectionMode(QAbstractItemView::SingleSelection);
    pcCodes = new QTabWidget(this);
    pcCodes->addTab(tvCodes, QStringLiteral("树状显示"));
    pcCodes->addTab(grdCodes, QStringLiteral("列表显示"));

    auto* splitter = new QSplitter(this);
    splitter->addWidget(tvGroups);
    splitter->addWidget(pcCodes);
    // Gives the code tabs three parts of any extra width for each part the group tree gets.
    splitter->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolbar);
    layout->addWidget(splitter, 1);

    // Any change of the left selection, including to a group node or to none, runs
    // onGroupSelected, which drops the editor and reloads.
    connect(tvGroups, &QTreeWidget::currentItemChanged, this, [this] { onGroupSelected(); });
    // A node without data leaves m_selectedCode as it was; during loading the change is ignored so
    // the tree being rebuilt cannot pick a code.
    connect(tvCodes, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
        if (!m_loading)
            if (const TNodeDataItem* data = TFastTreeView::NodeData(node))
                m_selectedCode = data->Id;
    });
    // Column 0 holds the code; row is -1 when the grid loses its current cell, and that case is
    // ignored.
    connect(grdCodes, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_loading && row >= 0 && grdCodes->item(row, 0))
            m_selectedCode = grdCodes->item(row, 0)->text();
    });
    // The other page shows the same code selected.
    connect(pcCodes, &QTabWidget::currentChanged, this, [this] { SelectCode(m_selectedCode); });
    // Double-click edits whatever code the selection handlers above have just stored in
    // m_selectedCode.
    connect(tvCodes, &QTreeWidget::itemDoubleClicked, this, [this] { ChangeCode(); });
    connect(grdCodes, &QTableWidget::cellDoubleClicked, this, [this] { ChangeCode(); });
    fillGroups();
}

// Defined here rather than in the header so that the unique_ptr member sees the complete
// TCodeTableEditor type.
TfrmCodeOpen::~TfrmCodeOpen() = default;

// Rebuilds the left tree from the structure model; with no model the tree stays empty and every
// command finds no selection.
void TfrmCodeOpen::fillGroups()
{
    tvGroups->clear();
    if (!m_structure)
        return;
    for (int b = 0; b < m_structure->BusinessCount(); ++b) {
        TBusiness* business = m_structure->GetBusiness(b);
        const QString type = business->BusinessType.toUpper();
        // The standard code tables are the central department's.
        if (!business->IsCodeGroup || type == QLatin1String("GB") || type == QLatin1String("ZB"))
            continue;
        // A group without a caption shows its upper-cased type, while kNameRole keeps BusinessType
        // in its original case for FindBusiness.
        auto* group = new QTreeWidgetItem(tvGroups, {business->Caption.isEmpty() ? type : business->Caption});
        group->setData(0, kKindRole, 0);
        group->setData(0, kNameRole, business->BusinessType);
        for (int t = 0; t < business->TableCount(); ++t) {
            TDBTable* table = business->GetTable(t);
            // Only tables the group owns itself are listed; others are left out of code
            // maintenance.
            if (table->OwnerType == otSelf)
                addTableNode(group, table);
        }
        group->setExpanded(true);
    }
}

// Node text is "Name:Caption"; a table T1 with caption Sex shows as "T1:Sex". The same format is
// rebuilt by ChangeCodeSet, NewCode and ChangeCode.
QTreeWidgetItem* TfrmCodeOpen::addTableNode(QTreeWidgetItem* group, TDBTable* table)
{
    auto* node = new QTreeWidgetItem(group, {table->Name + QLatin1Char(':') + table->Caption});
    node->setData(0, kKindRole, 1);
    node->setData(0, kNameRole, table->Name);
    return node;
}

// Returns null for no current item, a group node or no model; otherwise it looks the table up in
// the whole model by the stored name.
TDBTable* TfrmCodeOpen::SelectedTable() const
{
    const QTreeWidgetItem* node = tvGroups->currentItem();
    if (!node || node->data(0, kKindRole).toInt() != 1 || !m_structure)
        return nullptr;
    return m_structure->FindTable(node->data(0, kNameRole).toString());
}

// A table node climbs to its parent, so either kind of node yields its group.
TBusiness* TfrmCodeOpen::SelectedGroup() const
{
    const QTreeWidgetItem* node = tvGroups->currentItem();
    if (!node || !m_structure)
        return nullptr;
    if (node->parent())
        node = node->parent();
    return m_structure->FindBusiness(node->data(0, kNameRole).toString());
}

// Compares only table nodes, case-insensitively, and stops at the first match; setCurrentItem then
// fires onGroupSelected, which loads the codes. No match leaves the current selection untouched.
bool TfrmCodeOpen::SelectTable(const QString& name)
{
    for (int g = 0; g < tvGroups->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tvGroups->topLevelItem(g);
        for (int t = 0; t < group->childCount(); ++t)
            if (group->child(t)->data(0, kNameRole).toString().compare(name, Qt::CaseInsensitive) == 0) {
                tvGroups->setCurrentItem(group->child(t));
                return true;
            }
    }
    return false;
}

// The old editor and selection are always dropped first. If the new editor throws, its message is
// shown and m_editor stays null, so loadCodes shows empty views and the code commands refuse.
void TfrmCodeOpen::onGroupSelected()
{
    m_editor.reset();
    m_selectedCode.clear();
    if (TDBTable* table = SelectedTable()) {
        try {
            m_editor = std::make_unique<TCodeTableEditor>(m_db, table->Name);
        } catch (const EVarnelError& e) {
            ShowInfo(this, e.message());
        }
    }
    loadCodes();
}

// A failure reading the codes is reported and leaves both views empty; m_selectedCode is not
// touched here, so callers reselect or clear it afterwards.
void TfrmCodeOpen::loadCodes()
{
    m_loading = true;
    tvCodes->clear();
    grdCodes->setRowCount(0);
    QList<TCodeRow> rows;
    if (m_editor) {
        try {
            rows = m_editor->Codes();
        } catch (const EVarnelError& e) {
            ShowFailure(this, QStringLiteral("操作失败，请检查数据库连接情况！"), e);
        }
    }
    // All codes of the table, used so a parent is only linked when it is present.
    QSet<QString> codes;
    for (const TCodeRow& row : rows)
        codes.insert(row.Code);
    grdCodes->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const TCodeRow& row = rows.at(r);
        auto item = std::make_unique<TNodeDataItem>();
        item->Id = row.Code;
        // A code whose parent is gone is still shown, at the top.
        item->ParentId = codes.contains(row.SupCode) && row.SupCode != row.Code ? row.SupCode : QString();
        item->Text = row.Code + QLatin1Char(':') + row.Name;
        // The tree view takes ownership of the item.
        tvCodes->AddItem(std::move(item));
        const QStringList cells{row.Code,  row.Name,    row.Abbr1,  row.Abbr2,  row.Leaf,
                                row.Level, row.SupCode, row.SortNo, row.Invalid};
        for (int c = 0; c < cells.size(); ++c)
            grdCodes->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    // The tree is built only once every row has been added.
    tvCodes->BuildTree();
    tvCodes->expandAll();
    // Views are filled; from here selection changes by the user update m_selectedCode again.
    m_loading = false;
}

// Moves both views to the code while the handlers are muted, then stores the code itself. A code
// found in neither view still becomes m_selectedCode, and the grid keeps its previous current row.
void TfrmCodeOpen::SelectCode(const QString& code)
{
    m_loading = true;
    tvCodes->SelectById(code);
    for (int r = 0; r < grdCodes->rowCount(); ++r)
        if (grdCodes->item(r, 0) && grdCodes->item(r, 0)->text() == code) {
            grdCodes->setCurrentCell(r, 0);
            break;
        }
    m_loading = false;
    m_selectedCode = code;
}

// Either a group or one of its table nodes names the group. A rejected dialog, or one that
// produced no table, adds nothing.
void TfrmCodeOpen::NewCodeSet()
{
    TBusiness* group = SelectedGroup();
    if (!group) {
        ShowInfo(this, QStringLiteral("请选择代码集，以新建代码集！"));
        return;
    }
    TfrmOpenCodeGather dialog(m_db, m_manager, group, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.Table())
        return;
    // The new node goes under the top-level node whose stored type equals BusinessType exactly;
    // selecting it loads the new table's (empty) codes.
    for (int g = 0; g < tvGroups->topLevelItemCount(); ++g) {
        QTreeWidgetItem* node = tvGroups->topLevelItem(g);
        if (node->data(0, kNameRole).toString() == group->BusinessType)
            tvGroups->setCurrentItem(addTableNode(node, dialog.Table()));
    }
}

// After acceptance only the node's label is refreshed from the table's Name and Caption; the code
// views are not reloaded.
void TfrmCodeOpen::ChangeCodeSet()
{
    TDBTable* table = SelectedTable();
    if (!table) {
        ShowInfo(this, QStringLiteral("请选择要修改的代码集！"));
        return;
    }
    TfrmOpenCodeGather dialog(m_db, m_manager, table, this);
    if (dialog.exec() == QDialog::Accepted)
        tvGroups->currentItem()->setText(0, table->Name + QLatin1Char(':') + table->Caption);
}

// The current m_selectedCode is handed to the item dialog. After saving, the views are reloaded
// and the saved code is selected in both.
void TfrmCodeOpen::NewCode()
{
    TDBTable* table = SelectedTable();
    if (!table || !m_editor) {
        ShowInfo(this, QStringLiteral("请选择要新增代码项的代码集！"));
        return;
    }
    TfrmOpenCodeItem dialog(m_editor.get(), table->Name + QLatin1Char(':') + table->Caption, m_selectedCode, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    loadCodes();
    SelectCode(dialog.SavedCode());
}

// The row is reread from the editor rather than taken from the grid cells, so the dialog gets all
// fields. The last row with a matching code wins, and a code no longer present is treated as no
// selection.
void TfrmCodeOpen::ChangeCode()
{
    TDBTable* table = SelectedTable();
    if (!table || !m_editor || m_selectedCode.isEmpty()) {
        ShowInfo(this, QStringLiteral("请选择要修改的代码项！"));
        return;
    }
    TCodeRow current;
    try {
        for (const TCodeRow& row : m_editor->Codes())
            if (row.Code == m_selectedCode)
                current = row;
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("操作失败，请检查数据库连接情况！"), e);
        return;
    }
    if (current.Code.isEmpty()) {
        ShowInfo(this, QStringLiteral("请选择要修改的代码项！"));
        return;
    }
    TfrmOpenCodeItem dialog(m_editor.get(), table->Name + QLatin1Char(':') + table->Caption, current, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    loadCodes();
    SelectCode(dialog.SavedCode());
}

// Only needs an editor and a selected code. ECodeRefused is caught before EVarnelError so that a
// refusal shows its own message as information rather than as a database failure.
void TfrmCodeOpen::DeleteCode()
{
    if (!m_editor || m_selectedCode.isEmpty()) {
        ShowInfo(this, QStringLiteral("请选择要删除的代码项！"));
        return;
    }
    if (!AskConfirm(this, QStringLiteral("确定要删除此代码项吗？")))
        return;
    try {
        m_editor->DeleteCode(m_selectedCode);
    } catch (const ECodeRefused& refused) {
        ShowInfo(this, refused.message());
        return;
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("操作失败，请检查数据库连接情况！"), e);
        return;
    }
    ShowInfo(this, QStringLiteral("删除成功"));
    loadCodes();
    // Cleared after the reload, because loadCodes keeps m_selectedCode and it would still name the
    // deleted code.
    m_selectedCode.clear();
}

/*
 * Holds the analysis-template editor and its two helper dialogs. TFFetch lists the templates,
 * shows the selected template's item tree and its drawn table, and sends every store change
 * through change(). change() reports refusals and failures, then reloads the tree and the table.
 * TFFetchItemTree turns dropping one item onto another into itemDropped, which the editor passes
 * to MoveItemUnder. TFFetchCond edits an item's formula elements in memory, normalizing after each
 * edit, and writes them only on save. TFCellShowToSelect shows a sub-table's template with its
 * block cells coloured and returns the logical address of the chosen cell.
 */
#include "client/report/fetch/ui/FFetch.h"

#include "client/report/fetch/FetchDraw.h"
#include "client/report/templates/RptTemplates.h"
#include "client/report/templates/SubTableLayout.h"
#include "client/report/templates/SubTableSave.h"
#include "client/report/workbook/view/Cell.h"
#include "client/report/workbook/view/CellPrinting.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/errors/VarnelError.h"

#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Tree nodes keep their CONID under this role and list entries keep their CLASSID. The root node
// has none, so currentItem() returns an empty id for it.
constexpr int kIdRole = Qt::UserRole;
constexpr QRgb kPickable = 0xffff8080; // RGB(255,128,128)

} // namespace

// --- the item tree -------------------------------------------------------------

const QString TFetchItemTree::MimeType = QStringLiteral("application/x-varnel-fetch-item");

TFetchItemTree::TFetchItemTree(QWidget* parent) : QTreeWidget(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

QMimeData* TFetchItemTree::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    // Only the first selected node is dragged, as its CONID in UTF-8. Every item sits under the
    // root, so refusing parentless nodes keeps the root from being dragged.
    if (items.isEmpty() || !items.first()->parent())
        return nullptr; // the top node stays
    auto* data = new QMimeData;
    data->setData(MimeType, items.first()->data(0, kIdRole).toString().toUtf8());
    return data;
}

void TFetchItemTree::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(MimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFetchItemTree::dragMoveEvent(QDragMoveEvent* event)
{
    // The base view handles the drop indicator and auto-scroll first, then only this tree's format
    // is accepted.
    QTreeWidget::dragMoveEvent(event);
    if (event->mimeData()->hasFormat(MimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFetchItemTree::dropEvent(QDropEvent* event)
{
    // Dropping on the root gives an empty target id, which the editor treats as the first level.
    // The node is not moved here; the tree is rebuilt from the store.
    const QTreeWidgetItem* target = itemAt(event->position().toPoint());
    const QMimeData* data = event->mimeData();
    if (target && data->hasFormat(MimeType))
        emit itemDropped(QString::fromUtf8(data->data(MimeType)), target->data(0, kIdRole).toString());
    // The drop is reported as a copy, so the view does not remove the dragged node on its own.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// --- the cell picker ----------------------------------------------------------

TFCellShowToSelect::TFCellShowToSelect(QSqlDatabase db, const QString& rptId, QWidget* parent)
    : QDialog(parent),
      m_grid(new TCell(this)),
      m_name(new QLabel(this)),
      m_ok(new QPushButton(QStringLiteral("确  定"), this))
{
    setObjectName(QStringLiteral("FCellShowToSelect"));
    setWindowTitle(QStringLiteral("选择单元格"));
    m_grid->setObjectName(QStringLiteral("grid"));
    m_ok->setObjectName(QStringLiteral("btnOk"));
    auto* cancel = new QPushButton(QStringLiteral("取  消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    const TRptTemplateStore templates(db);
    QString name;
    // The name is looked up only among the statistical sub-tables. Any other id shows the
    // not-found text and disables OK.
    for (const auto& [id, text] : TFetchStore(db).StatisticalSubTables())
        if (id == rptId)
            name = text;
    if (name.isEmpty()) {
        m_name->setText(QStringLiteral("未找到报表!"));
        m_ok->setEnabled(false);
    } else {
        m_name->setText(name);
        m_blocks = TSubTableStore(db).Blocks(rptId);
        const QByteArray content = templates.TemplateContent(rptId);
        if (!content.isEmpty())
            m_grid->LoadFromBuffer(content);
        TSheet& sheet = m_grid->Workbook().Sheet(0);
        SubTableLayout::TagBlocks(sheet, m_blocks);
        // Cells are coloured only where a block lies inside the sheet's row and column counts.
        for (const TRptBlock& b : m_blocks)
            for (int row = b.startRow; row <= b.endRow && row < sheet.rowCount(); ++row)
                for (int col = b.startColumn; col <= b.endColumn && col < sheet.columnCount(); ++col)
                    sheet.cellRef(col, row).backColor = kPickable;
        m_grid->SetWorkbookReadonly(true);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_name, 1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    resize(800, 600);
    connect(m_ok, &QPushButton::clicked, this, &TFCellShowToSelect::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Double-clicking a cell works the same as pressing OK.
    connect(m_grid, &TCell::OnMouseDblClick, this, [this] { confirm(); });
}

void TFCellShowToSelect::confirm()
{
    // A cell outside every block is refused with a message and the dialog stays open.
    const auto address = BlockCellAddress(m_blocks, m_grid->CurrentColumn(), m_grid->CurrentRow());
    if (!address) {
        ShowInfo(this, QStringLiteral("所选择的单元格不在数据区，请重新选择"));
        return;
    }
    m_address = *address;
    accept();
}

// --- the formula window -------------------------------------------------------

TFFetchCond::TFFetchCond(QSqlDatabase db, const QString& conId, const QString& orgCode, QWidget* parent)
    : QDialog(parent),
      m_store(db),
      m_db(db),
      m_conId(conId),
      m_report(new QComboBox(this)),
      m_cell(new QComboBox(this)),
      m_period(new QComboBox(this)),
      m_list(new QTreeWidget(this)),
      m_formula(new QLabel(this))
{
    setObjectName(QStringLiteral("FFetchCond"));
    setWindowTitle(QStringLiteral("添加公式"));
    m_report->setObjectName(QStringLiteral("cbReport"));
    m_cell->setObjectName(QStringLiteral("cbCell"));
    m_period->setObjectName(QStringLiteral("cbPeriod"));
    m_list->setObjectName(QStringLiteral("lvElements"));
    m_formula->setObjectName(QStringLiteral("lblFormula"));
    m_formula->setWordWrap(true);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("("), QStringLiteral("报表"),
                             QStringLiteral("表项"), QStringLiteral("报告期"), QStringLiteral(")"),
                             QStringLiteral("运算")});
    // The empty first entry has empty data, so an unset table reads as an empty rptId.
    m_report->addItem(QString(), QString());
    for (const auto& [id, name] : m_store.StatisticalSubTables())
        m_report->addItem(name, id);
    // m_periods follows the period combo index by index; addElement relies on that.
    m_periods = m_store.Periods(orgCode);
    for (const TFetchPeriod& p : m_periods)
        m_period->addItem(p.name);
    m_elements = m_store.Elements(conId);

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("报表："), this), 0, 0);
    form->addWidget(m_report, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("表   项："), this), 1, 0);
    form->addWidget(m_cell, 1, 1);
    form->addWidget(button(QStringLiteral("btnPick"), QStringLiteral("选择单元格")), 1, 2);
    form->addWidget(new QLabel(QStringLiteral("报告期："), this), 2, 0);
    form->addWidget(m_period, 2, 1);
    auto* row = new QHBoxLayout;
    // Buttons are found again through these object names when their signals are connected.
    const QList<std::pair<QString, QString>> buttons{
        {"btnAdd", "添  加"},    {"btnPlus", "＋"},      {"btnMinus", "－"},     {"btnDivide", "/"},
        {"btnDelete", "删  除"}, {"btnClear", "全  删"}, {"btnUp", "上  移"},    {"btnDown", "下  移"},
        {"btnTidy", "整  理"},   {"btnSave", "保  存"},  {"btnCancel", "取  消"}};
    for (const auto& [name, text] : buttons)
        row->addWidget(button(name, text));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(row);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_formula);
    resize(760, 480);

    // This is connected after the table combo is filled, so the cell combo stays empty until the
    // user picks a table.
    connect(m_report, &QComboBox::currentIndexChanged, this, &TFFetchCond::fillCells);
    connect(findChild<QPushButton*>("btnPick"), &QPushButton::clicked, this, &TFFetchCond::pickCell);
    connect(findChild<QPushButton*>("btnAdd"), &QPushButton::clicked, this, &TFFetchCond::addElement);
    connect(findChild<QPushButton*>("btnPlus"), &QPushButton::clicked, this, [this] { setOperator(kFetchPlus); });
    connect(findChild<QPushButton*>("btnMinus"), &QPushButton::clicked, this, [this] { setOperator(kFetchMinus); });
    connect(findChild<QPushButton*>("btnDivide"), &QPushButton::clicked, this, [this] { setOperator(kFetchDivide); });
    connect(findChild<QPushButton*>("btnDelete"), &QPushButton::clicked, this, [this] { removeCurrent(false); });
    connect(findChild<QPushButton*>("btnClear"), &QPushButton::clicked, this, [this] { removeCurrent(true); });
    connect(findChild<QPushButton*>("btnUp"), &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(findChild<QPushButton*>("btnDown"), &QPushButton::clicked, this, [this] { moveCurrent(+1); });
    // Only refreshes the formula text from the elements in memory.
    connect(findChild<QPushButton*>("btnTidy"), &QPushButton::clicked, this,
            [this] { m_formula->setText(FetchFormulaText(m_elements)); });
    // The dialog closes only when saving succeeds.
    connect(findChild<QPushButton*>("btnSave"), &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(findChild<QPushButton*>("btnCancel"), &QPushButton::clicked, this, &TFFetchCond::reject);
    // Lists the loaded elements with no row selected.
    show(-1);
}

QPushButton* TFFetchCond::button(const QString& name, const QString& text)
{
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    // Without autoDefault, pressing Enter in the dialog does not trigger one of these buttons.
    b->setAutoDefault(false);
    return b;
}

void TFFetchCond::fillCells()
{
    m_cell->clear();
    const QString rptId = m_report->currentData().toString();
    if (!rptId.isEmpty())
        m_cell->addItems(m_store.CellAddresses(rptId));
}

void TFFetchCond::pickCell()
{
    const QString rptId = m_report->currentData().toString();
    if (rptId.isEmpty()) {
        ShowInfo(this, QStringLiteral("请您先选择报表!再来选择单元格！"));
        return;
    }
    TFCellShowToSelect picker(m_db, rptId, this);
    if (picker.exec() != Accepted)
        return;
    // A picked address that is not in the cell combo is added and selected.
    int at = m_cell->findText(picker.Address());
    if (at < 0) {
        m_cell->addItem(picker.Address());
        at = m_cell->count() - 1;
    }
    m_cell->setCurrentIndex(at);
}

void TFFetchCond::addElement()
{
    if (m_report->currentData().toString().isEmpty() || m_cell->currentText().isEmpty()) {
        ShowInfo(this, QStringLiteral("请选择报表及表项！"));
        return;
    }
    TFetchElement e;
    e.rptId = m_report->currentData().toString();
    e.rptName = m_report->currentText();
    e.rowCol = m_cell->currentText();
    // A missing period selection (index −1) falls back to the current period in position 0.
    const TFetchPeriod& p = m_periods.value(std::max(0, m_period->currentIndex()));
    e.timeName = p.name;
    e.timeBegin = p.begin;
    e.timeEnd = p.end;
    e.customTime = p.custom;
    m_elements << e;
    // Normalizing gives the previous last element the "＋" it lacked as the last one.
    NormalizeFetchElements(m_elements);
    m_changed = true;
    show(int(m_elements.size()) - 1);
}

void TFFetchCond::setOperator(const QString& op)
{
    const int at = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (at < 0)
        return;
    // An operator set on the last row is cleared again by normalization, because the last element
    // carries none.
    SetFetchOperator(m_elements, at, op);
    m_changed = true;
    show(at);
}

void TFFetchCond::removeCurrent(bool all)
{
    const int at = m_list->indexOfTopLevelItem(m_list->currentItem());
    // Clearing all works with or without a selection; deleting one needs a selected row.
    if (all)
        m_elements.clear();
    else if (at >= 0)
        m_elements.removeAt(at);
    else
        return;
    NormalizeFetchElements(m_elements);
    m_changed = true;
    // Keeps the selection at the same position, or on the new last row. An empty list gives −1,
    // which selects nothing.
    show(std::min(at, int(m_elements.size()) - 1));
}

void TFFetchCond::moveCurrent(int direction)
{
    const int at = m_list->indexOfTopLevelItem(m_list->currentItem());
    const int to = at + direction;
    if (at < 0 || to < 0 || to >= m_elements.size())
        return;
    // Operators travel with their elements, then normalization fixes them up. For example, moving
    // the last element up gives it a "＋" and clears the operator of the element now last.
    m_elements.swapItemsAt(at, to);
    NormalizeFetchElements(m_elements);
    m_changed = true;
    show(to);
}

void TFFetchCond::show(int current)
{
    // The whole list is rebuilt after every edit, so rows always match m_elements by position.
    m_list->clear();
    for (int i = 0; i < m_elements.size(); ++i) {
        const TFetchElement& e = m_elements[i];
        new QTreeWidgetItem(
            m_list, {QString::number(i + 1), e.leftBrack, e.rptName, e.rowCol, e.timeName, e.rightBrack, e.relate});
    }
    if (current >= 0 && current < m_list->topLevelItemCount())
        m_list->setCurrentItem(m_list->topLevelItem(current));
    m_formula->setText(FetchFormulaText(m_elements));
}

bool TFFetchCond::save()
{
    // Saving an empty list asks first. If confirmed, the item's elements are deleted.
    if (m_elements.isEmpty() && !AskConfirm(this, QStringLiteral("没有可保存的内容,是否继续保存？")))
        return false;
    try {
        m_store.SaveElements(m_conId, m_elements);
    } catch (const EVarnelError& e) {
        ShowFailure(this, e.message(), e);
        return false;
    }
    m_changed = false;
    ShowInfo(this, QStringLiteral("保存成功！"));
    return true;
}

void TFFetchCond::reject()
{
    // If the user chooses to save and it fails, the dialog stays open. If the user declines to
    // save, it closes without writing.
    if (m_changed && AskConfirm(this, QStringLiteral("还有操作未保存，退出前是否保存?")) && !save())
        return;
    QDialog::reject();
}

// --- the editor ---------------------------------------------------------------

TFFetch::TFFetch(QSqlDatabase db, const QString& orgCode, QWidget* parent)
    : QDialog(parent),
      m_store(db),
      m_db(db),
      m_orgCode(orgCode),
      m_menu(new QMenuBar(this)),
      m_templates(new QListWidget(this)),
      m_items(new TFetchItemTree(this)),
      m_grid(new TCell(this))
{
    setObjectName(QStringLiteral("FFetch"));
    setWindowTitle(QStringLiteral("设计分析表模板"));
    // Opens maximized.
    setWindowState(windowState() | Qt::WindowMaximized);
    m_templates->setObjectName(QStringLiteral("lstTemplates"));
    m_items->setObjectName(QStringLiteral("tvItems"));
    m_items->setHeaderLabel(QStringLiteral("项目编辑"));
    m_grid->SetWorkbookReadonly(true);
    auto add = [this](QMenu* menu, const QString& text, auto&& slot) {
        QAction* action = menu->addAction(text);
        // Each action is named by its own text, and MenuAction finds it by that name.
        action->setObjectName(text);
        connect(action, &QAction::triggered, this, slot);
    };
    QMenu* templates = m_menu->addMenu(QStringLiteral("模板编辑"));
    add(templates, QStringLiteral("增加模板"), [this] { addTemplate(); });
    add(templates, QStringLiteral("修改模板名"), [this] { renameTemplate(); });
    add(templates, QStringLiteral("删除模板"), [this] { deleteTemplate(); });
    add(templates, QStringLiteral("退出"), [this] { reject(); });
    QMenu* items = m_menu->addMenu(QStringLiteral("编辑表"));
    add(items, QStringLiteral("增加项目"), [this] { addItem(); });
    add(items, QStringLiteral("修改项目名"), [this] { renameItem(); });
    add(items, QStringLiteral("删除项目"), [this] { deleteItem(); });
    add(items, QStringLiteral("显示为通栏"), [this] { toggleSpanning(); });
    add(items, QStringLiteral("上移项目"), [this] {
        // The id is read when the menu is triggered, before change() reloads the tree.
        const QString id = currentItem();
        change([this, id] { m_store.MoveItem(id, -1); }, id);
    });
    add(items, QStringLiteral("下移项目"), [this] {
        const QString id = currentItem();
        change([this, id] { m_store.MoveItem(id, +1); }, id);
    });
    QMenu* formula = m_menu->addMenu(QStringLiteral("定义公式"));
    add(formula, QStringLiteral("添加公式"), [this] { editFormula(); });
    add(formula, QStringLiteral("编辑公式"), [this] { editFormula(); });
    QMenu* output = m_menu->addMenu(QStringLiteral("打印/导出"));
    add(output, QStringLiteral("页面设置"), [this] { m_grid->PageSetupDialog(); });
    add(output, QStringLiteral("打印预览"), [this] { m_grid->PrintPreview(0); });
    add(output, QStringLiteral("导出Excel"), [this] { exportWithDialog(); });

    auto* split = new QSplitter(this);
    split->addWidget(m_templates);
    split->addWidget(m_items);
    split->addWidget(m_grid);
    split->setStretchFactor(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(m_menu);
    layout->addWidget(split);
    // The template list drives the tree: changing the row reloads it, and an in-place edit
    // renames.
    connect(m_templates, &QListWidget::currentRowChanged, this, [this] { loadItems(); });
    connect(m_templates, &QListWidget::itemChanged, this, &TFFetch::templateNameEdited);
    connect(m_items, &QTreeWidget::itemDoubleClicked, this, [this] { editFormula(); });
    connect(m_grid, &TCell::OnMouseDblClick, this, &TFFetch::headerDoubleClicked);
    connect(m_items, &TFetchItemTree::itemDropped, this, &TFFetch::moveItemUnder);
    loadTemplates();
}

QAction* TFFetch::MenuAction(const QString& text) const { return m_menu->findChild<QAction*>(text); }

QString TFFetch::currentTemplate() const
{
    const QListWidgetItem* item = m_templates->currentItem();
    return item ? item->data(kIdRole).toString() : QString();
}

QString TFFetch::currentItem() const
{
    const QTreeWidgetItem* item = m_items->currentItem();
    return item ? item->data(0, kIdRole).toString() : QString();
}

void TFFetch::loadTemplates(const QString& select)
{
    // Signals are blocked during the rebuild so the row changes do not reload the tree. loadItems
    // then runs once, for the chosen or first template.
    m_templates->blockSignals(true);
    m_templates->clear();
    for (const TFetchTemplate& t : m_store.Templates()) {
        auto* item = new QListWidgetItem(t.name, m_templates);
        item->setData(kIdRole, t.classId);
        if (t.classId == select)
            m_templates->setCurrentItem(item);
    }
    if (!m_templates->currentItem() && m_templates->count() > 0)
        m_templates->setCurrentRow(0);
    m_templates->blockSignals(false);
    loadItems();
}

void TFFetch::loadItems()
{
    // The selected CONID is remembered so the same node can be selected again after the rebuild.
    const QString keep = currentItem();
    m_items->clear();
    const QString classId = currentTemplate();
    if (classId.isEmpty()) {
        m_grid->Reset();
        return;
    }
    auto* root = new QTreeWidgetItem(m_items, {m_templates->currentItem()->text()});
    QHash<QString, QTreeWidgetItem*> byId;
    QList<TFetchItem> pending = m_store.Items(classId);
    // Parents come before their children in SORTID order only by chance.
    while (!pending.isEmpty()) {
        const qsizetype before = pending.size();
        for (qsizetype i = 0; i < pending.size();) {
            const TFetchItem& it = pending[i];
            QTreeWidgetItem* parent = it.parentId.isEmpty() ? root : byId.value(it.parentId);
            if (!parent) {
                ++i;
                continue;
            }
            auto* node =
                new QTreeWidgetItem(parent, {it.spanning ? it.caption + QStringLiteral("（通栏）") : it.caption});
            node->setData(0, kIdRole, it.conId);
            node->setToolTip(0, it.pression);
            byId.insert(it.conId, node);
            pending.removeAt(i);
        }
        if (pending.size() == before)
            break; // items whose parent is gone are not shown
    }
    m_items->expandAll();
    // Falls back to the root when the remembered item is gone.
    m_items->setCurrentItem(byId.value(keep, root));
    // A template with no stored table is drawn for display only. Nothing is written here.
    const QByteArray content = m_store.Content(classId);
    if (content.isEmpty()) {
        // Stored before tables were drawn: shown drawn, stored on the next change.
        m_grid->Reset();
        FetchDraw::Draw(m_grid->Workbook().Sheet(0), m_templates->currentItem()->text(), m_store.Items(classId));
    } else {
        m_grid->LoadFromBuffer(content);
    }
    m_grid->SetWorkbookReadonly(true); // the table follows the items only
}

void TFFetch::moveItemUnder(const QString& conId, const QString& parentId)
{
    // A drag with no id, or a drop onto the item itself, is ignored. An empty parent means the
    // first level.
    if (conId.isEmpty() || conId == parentId)
        return;
    change([&] { m_store.MoveItemUnder(conId, parentId); }, conId);
}

void TFFetch::headerDoubleClicked(int col, int row)
{
    const TSheet& sheet = m_grid->Workbook().Sheet(0);
    if (!sheet.isCell(col, row))
        return;
    // Headers are merged, so the tag is read from the merged range's top-left cell. Only item
    // headers carry a CONID tag. Title, unit captions and code letters have empty tags and do
    // nothing.
    const TCellRange at = sheet.mergedRange(col, row);
    const TCellData* cell = sheet.cell(at.col1, at.row1);
    if (!cell || cell->tag.isEmpty())
        return;
    for (QTreeWidgetItemIterator it(m_items); *it; ++it)
        if ((*it)->data(0, kIdRole).toString() == cell->tag) {
            m_items->setCurrentItem(*it);
            editFormula();
            return;
        }
}

bool TFFetch::ExportTo(const QString& path) { return ExportWorkbookFile(this, m_grid->Workbook(), path); }

void TFFetch::exportWithDialog()
{
    const QString excel = QStringLiteral("Excel电子表格(*.xlsx)");
    const QString html = QStringLiteral("网页文件(*.html)");
    QString filter = excel;
    const QListWidgetItem* current = m_templates->currentItem();
    QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("导出Excel"), current ? current->text() : QString(),
                                     excel + QStringLiteral(";;") + html, &filter);
    if (path.isEmpty())
        return;
    // A file name without a suffix gets the one for the chosen filter, with .xlsx as the default.
    if (QFileInfo(path).suffix().isEmpty())
        path += filter == html ? QStringLiteral(".html") : QStringLiteral(".xlsx");
    ExportTo(path);
}

template <class Change> void TFFetch::change(Change work, const QString& keep)
{
    // A refusal is shown as information and any other error as a failure. Both return before
    // reloading, so the view keeps its state. ERptRefused is caught ahead of the general error.
    try {
        work();
    } catch (const ERptRefused& e) {
        ShowInfo(this, e.message());
        return;
    } catch (const EVarnelError& e) {
        ShowFailure(this, e.message(), e);
        return;
    }
    // After success the tree and table are reloaded from the store. The node for keep, if given,
    // is selected.
    loadItems();
    if (!keep.isEmpty())
        for (QTreeWidgetItemIterator it(m_items); *it; ++it)
            if ((*it)->data(0, kIdRole).toString() == keep)
                m_items->setCurrentItem(*it);
}

QString TFFetch::askName(const QString& title, const QString& text)
{
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgName"));
    dialog.setWindowTitle(title);
    dialog.setLabelText(title);
    dialog.setTextValue(text);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // Returns the text trimmed. Cancel gives an empty string, which callers treat as no change.
    return dialog.textValue().trimmed();
}

void TFFetch::addTemplate()
{
    try {
        const TFetchTemplate t = m_store.AddTemplate();
        // Reloads the list with the new template selected.
        loadTemplates(t.classId);
    } catch (const EVarnelError& e) {
        ShowFailure(this, e.message(), e);
        return;
    }
    // The new name is open for editing in the list.
    QListWidgetItem* item = m_templates->currentItem();
    // Setting the flags with signals blocked keeps the flag change from being handled as a rename.
    m_templates->blockSignals(true);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_templates->blockSignals(false);
    m_templates->editItem(item);
}

void TFFetch::templateNameEdited(QListWidgetItem* item)
{
    const QString classId = item->data(kIdRole).toString();
    const QString name = item->text().trimmed();
    QString stored;
    for (const TFetchTemplate& t : m_store.Templates())
        if (t.classId == classId)
            stored = t.name;
    // Skips a commit that leaves the name unchanged, so no rename or log entry is made for it.
    if (name == stored)
        return;
    // A name that is empty after trimming is not sent to the store.
    if (!name.isEmpty())
        change([&] { m_store.RenameTemplate(classId, name); }, {});
    // The list shows the stored name, whatever came of the edit; the item is
    // not rebuilt while its editor is still committing.
    for (const TFetchTemplate& t : m_store.Templates())
        if (t.classId == classId) {
            m_templates->blockSignals(true);
            item->setText(t.name);
            m_templates->blockSignals(false);
        }
}

void TFFetch::renameTemplate()
{
    const QString classId = currentTemplate();
    if (classId.isEmpty())
        return;
    const QString name = askName(QStringLiteral("修改模板名"), m_templates->currentItem()->text());
    if (name.isEmpty())
        return;
    // change() reloads only the items, so the template list is rebuilt as well to show the new
    // name.
    change([&] { m_store.RenameTemplate(classId, name); }, {});
    loadTemplates(classId);
}

void TFFetch::deleteTemplate()
{
    const QString classId = currentTemplate();
    if (classId.isEmpty()
        || !AskConfirm(this, QStringLiteral("是否删除模板[%1]及其全部项目？").arg(m_templates->currentItem()->text())))
        return;
    change([&] { m_store.DeleteTemplate(classId); }, {});
    // Nothing is selected on purpose here, so the first remaining template is chosen.
    loadTemplates();
}

void TFFetch::addItem()
{
    const QString classId = currentTemplate();
    if (classId.isEmpty()) {
        ShowInfo(this, QStringLiteral("请先增加模板！再增加其项目！"));
        return;
    }
    // The selected node becomes the parent. Selecting the root gives an empty id, which adds a
    // first-level item.
    const QString parent = currentItem();
    const QString caption = askName(QStringLiteral("增加项目"), QStringLiteral("新项目"));
    if (caption.isEmpty())
        return;
    QString added;
    // The first reload selects the parent. The empty second change reloads again only to select
    // the new item.
    change([&] { added = m_store.AddItem(classId, parent, caption).conId; }, parent);
    if (!added.isEmpty())
        change([] {}, added);
}

void TFFetch::renameItem()
{
    const QString id = currentItem();
    if (id.isEmpty()) {
        ShowInfo(this, QStringLiteral("该节点为根节点不能修改及删除！"));
        return;
    }
    const QString caption = askName(QStringLiteral("修改项目名"), m_items->currentItem()->text(0));
    if (caption.isEmpty())
        return;
    change([&] { m_store.RenameItem(id, caption); }, id);
}

void TFFetch::deleteItem()
{
    const QString id = currentItem();
    if (id.isEmpty()) {
        ShowInfo(this, QStringLiteral("该节点为根节点不能修改及删除！"));
        return;
    }
    change([&] { m_store.DeleteItem(id); }, {});
}

void TFFetch::toggleSpanning()
{
    const QString id = currentItem();
    if (id.isEmpty())
        return;
    bool spanning = false;
    // The flag is read from the store rather than from the tree text, then flipped.
    for (const TFetchItem& i : m_store.Items(currentTemplate()))
        if (i.conId == id)
            spanning = i.spanning;
    change([&] { m_store.SetSpanning(id, !spanning); }, id);
}

void TFFetch::editFormula()
{
    const QString id = currentItem();
    if (id.isEmpty()) {
        ShowInfo(this, QStringLiteral("请选择要定义公式的项目！"));
        return;
    }
    // The formula window writes through its own store on save.
    TFFetchCond window(m_db, id, m_orgCode, this);
    window.exec();
    // Reloads afterwards so the item tooltip shows the new PRESSION, with the same item still
    // selected.
    change([] {}, id);
}

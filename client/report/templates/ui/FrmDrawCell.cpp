/*
 * A main window that edits one sub-table design loaded from TSubTableStore. An item tree over the
 * design's row and column item lists, a measure tree, a table-condition list and a grid sit side
 * by side. Every structural edit ends in changed(), which marks the window modified, refreshes the
 * menu actions and redraws sheet 0 of the grid from the design through SubTableLayout::Draw. Grid
 * events flow the other way: selecting a header cell selects its tree item, and editing the title,
 * table number or a header renames it. While the formulas dialog is open, clicks and keys in the
 * grid are forwarded to it. A report id ending in "00" makes the design statistical; any other id
 * makes it a roster with no measures, conditions or formulas.
 */
#include "client/report/templates/ui/FrmDrawCell.h"

#include "client/report/templates/RptTemplates.h"
#include "client/report/templates/ui/DialogParts.h"
#include "client/report/templates/ui/DrawItemTree.h"
#include "client/report/templates/ui/FDrawCellDefine.h"
#include "client/report/workbook/CellMeasure.h"
#include "client/report/workbook/view/Cell.h"
#include "client/report/workbook/view/CellFormatDialog.h"
#include "client/report/workbook/view/CellPrinting.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/shell/ui/WindowPlace.h"
#include "common/database/SqlExec.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QSplitter>
#include <QTimer>

#include <functional>

namespace {

const QString kTitle = QStringLiteral("子表编辑");

// The table-condition list: measures dropped on it restrict the whole table.
class TTableConditionList : public QListWidget {
public:
    // Set by the owning window; a drop without it set is accepted but does nothing.
    std::function<void(const QString&)> MeasureDropped;
    explicit TTableConditionList(QWidget* parent) : QListWidget(parent)
    {
        setAcceptDrops(true);
        // Item views receive drag events through their viewport, so both widgets must accept
        // drops.
        viewport()->setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (e->mimeData()->hasFormat(TMeasureTree::MimeType))
            e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        if (e->mimeData()->hasFormat(TMeasureTree::MimeType))
            e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override
    {
        if (e->mimeData()->hasFormat(TMeasureTree::MimeType) && MeasureDropped)
            MeasureDropped(QString::fromUtf8(e->mimeData()->data(TMeasureTree::MimeType)));
        // Reporting a copy keeps the measure tree from treating the drag as a move of its item.
        e->setDropAction(Qt::CopyAction);
        e->accept();
    }
};

} // namespace

TFDrawCell::TFDrawCell(QSqlDatabase db, const QString& rptId, QWidget* parent)
    : QMainWindow(parent), m_db(std::move(db)), m_statistical(rptId.endsWith(QLatin1String("00")))
{
    setObjectName(QStringLiteral("FDrawCell"));
    // Closing therefore hides the window rather than deleting it, and the open formulas dialog is
    // closed with it in closeEvent.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // It opens over the window it was opened from, within that window's
    // screen and never beyond its edges (its panels ask for much of it).
    new TWindowPlace(this, TWindowPlacement::Centred);
    // The design is loaded before any widget uses it; the tree later holds pointers into its
    // lists.
    m_design = TSubTableStore(m_db).Load(rptId);
    m_grid = new TCell(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->AllowCopy = false;
    m_grid->AllowCut = false;
    m_tree = new TDrawItemTree(this);
    m_tree->setObjectName(QStringLiteral("tvItems"));
    m_tree->SetRoster(!m_statistical);
    m_measures = new TMeasureTree(this);
    m_measures->setObjectName(QStringLiteral("tvMeasures"));
    m_tree->SetMeasureTree(m_measures);
    auto* conditions = new TTableConditionList(this);
    conditions->MeasureDropped = [this](const QString& id) { dropCondition(id); };
    m_conditions = conditions;
    m_conditions->setObjectName(QStringLiteral("lstConditions"));
    m_conditions->setToolTip(QStringLiteral("表条件"));
    auto* split = new QSplitter(this);
    split->addWidget(m_measures);
    split->addWidget(m_tree);
    split->addWidget(m_conditions);
    split->addWidget(m_grid);
    setCentralWidget(split);
    buildMenus();

    connect(m_tree, &TDrawItemTree::Changed, this, &TFDrawCell::changed);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TFDrawCell::updateActions);
    connect(m_grid, &TCell::OnMouseLClick, this, &TFDrawCell::cellClicked);
    connect(m_grid, &TCell::OnKeyDown, this, &TFDrawCell::keyInGrid);
    connect(m_grid, &TCell::OnSelChanged, this, [this](int c, int r, int, int) { selectionChanged(c, r); });
    connect(m_grid, &TCell::OnEditFinish, this, &TFDrawCell::editFinished);
    connect(m_grid, &TCell::OnMenuStart, this, &TFDrawCell::menuStart);
    connect(m_grid, &TCell::OnMenuCommand, this, &TFDrawCell::menuCommand);

    if (m_design.content.isEmpty())
        m_grid->Reset();
    else
        m_grid->LoadFromBuffer(m_design.content);
    // A statistical design with one sheet gains a second sheet labelled "指标解释" (10 columns by 21
    // rows); the first sheet is made current again because every drawing step works on sheet 0.
    if (m_statistical && m_grid->Workbook().SheetCount() == 1) {
        m_grid->Workbook().InsertSheet(1, 1);
        m_grid->Workbook().SetSheetLabel(1, QStringLiteral("指标解释"));
        m_grid->Workbook().SetColumnCount(1, 10);
        m_grid->Workbook().SetRowCount(1, 21);
        m_grid->SetCurrentSheet(0);
    }
    if (m_statistical)
        m_measures->SetMeasures(TMeasureStore(m_db).LoadTree(true));
    else // a roster has column items typed by hand and no computed cells
        m_measures->hide();
    m_conditions->setEnabled(m_statistical);
    // Sheet 0 is tagged from the stored blocks so that header cells carry item tags before any
    // redraw happens.
    SubTableLayout::TagBlocks(m_grid->Workbook().Sheet(0), m_design.blocks);
    // The tree edits m_design.rowItems and m_design.columnItems in place through these pointers,
    // so those lists must stay in this object for as long as the tree is used.
    m_tree->SetTops({{QStringLiteral("主栏"), &m_design.rowItems}, {QStringLiteral("宾栏"), &m_design.columnItems}});
    fillConditions();
    updateActions();
    // Set last so that the window starts unmodified and untitled with '*'.
    m_modified = false;
    setWindowTitle(kTitle);
}

void TFDrawCell::buildMenus()
{
    QMenu* edit = menuBar()->addMenu(QStringLiteral("模板编辑"));
    m_add = edit->addAction(QStringLiteral("增加项目"), this, [this] { m_tree->AddItem(); });
    m_rename = edit->addAction(QStringLiteral("修改项目名"), this, [this] {
        // A node without a parent is a top node, which cannot be renamed.
        if (m_tree->currentItem() && m_tree->currentItem()->parent())
            m_tree->editItem(m_tree->currentItem());
    });
    m_delete = edit->addAction(QStringLiteral("删除项目"), this, [this] { m_tree->DeleteItem(); });
    m_up = edit->addAction(QStringLiteral("上移项目"), this, [this] { m_tree->MoveItem(-1); });
    m_down = edit->addAction(QStringLiteral("下移项目"), this, [this] { m_tree->MoveItem(1); });
    m_noVisible = edit->addAction(QStringLiteral("显示为通栏"), this, &TFDrawCell::toggleNoVisible);
    m_newLine = edit->addAction(QStringLiteral("项目分栏"), this, &TFDrawCell::toggleNewLine);
    edit->addAction(QStringLiteral("设置表格生成参数"), this, &TFDrawCell::editParameters);
    edit->addAction(QStringLiteral("保存模板"), this, &TFDrawCell::save);
    edit->addAction(QStringLiteral("退出"), this, &QWidget::close);

    QMenu* measures = menuBar()->addMenu(QStringLiteral("定义指标"));
    // The measure and formula menus are disabled for a roster, so their actions are only reachable
    // for a statistical design.
    measures->setEnabled(m_statistical);
    measures->addAction(QStringLiteral("显示树形框"), this, [this] { togglePanel(m_tree); });
    measures->addAction(QStringLiteral("调用固定指标"), this, [this] { togglePanel(m_measures); });
    measures->addAction(QStringLiteral("设置表格生成参数"), this, &TFDrawCell::editParameters);
    m_addUnder = measures->addAction(QStringLiteral("选中项目下增加项目"), this, [this] { m_tree->AddItem(); });
    m_deleteUnder = measures->addAction(QStringLiteral("删除选中项目"), this, [this] { m_tree->DeleteItem(); });
    m_noVisible2 = measures->addAction(QStringLiteral("选中项目不占一行(列)"), this, &TFDrawCell::toggleNoVisible);
    m_newLine2 = measures->addAction(QStringLiteral("从选中项目开始新列"), this, &TFDrawCell::toggleNewLine);
    measures->addAction(QStringLiteral("显示表条件"), this,
                        [this] { m_conditions->setVisible(!m_conditions->isVisible()); });
    measures->addAction(QStringLiteral("删除所选表条件"), this, &TFDrawCell::deleteCondition);
    // The menu's way to what dragging a measure does.
    measures->addAction(QStringLiteral("加入所选指标"), this, [this] {
        if (const TMeasureRow* m = m_measures->MeasureOf(m_measures->currentItem()))
            m_tree->AddMeasure(*m);
    });
    measures->addAction(QStringLiteral("所选指标作为表条件"), this, &TFDrawCell::addCondition);
    // Check marks are only set in updateActions; the handlers flip the item's flag and then call
    // changed(), which refreshes the marks.
    for (QAction* a : {m_noVisible, m_newLine, m_noVisible2, m_newLine2})
        a->setCheckable(true);

    QMenu* formulas = menuBar()->addMenu(QStringLiteral("定义公式"));
    formulas->setEnabled(m_statistical);
    formulas->addAction(QStringLiteral("添加公式"), this, &TFDrawCell::openFormulas);
    formulas->addAction(QStringLiteral("编辑公式"), this, &TFDrawCell::openFormulas);

    QMenu* output = menuBar()->addMenu(QStringLiteral("打印/导出"));
    output->addAction(QStringLiteral("页面设置"), this, [this] { m_grid->PageSetupDialog(); });
    output->addAction(QStringLiteral("打印预览"), this, [this] { m_grid->PrintPreview(m_grid->CurrentSheet()); });
    output->addAction(QStringLiteral("导出Excel"), this, &TFDrawCell::exportWithDialog);
}

void TFDrawCell::updateActions()
{
    int index = 0, level = 0, top = 0;
    QList<TDrawItem>* list = m_tree->SelectedList(index, level, top);
    TDrawItem* item = m_tree->SelectedItem();
    // A roster cannot add under the first top node ("主栏"), matching the rule the tree keeps in
    // roster mode.
    const bool addable = list && !(!m_statistical && top == 0);
    for (QAction* a : {m_add, m_addUnder})
        a->setEnabled(addable);
    for (QAction* a : {m_rename, m_delete, m_deleteUnder, m_up, m_down})
        a->setEnabled(item != nullptr);
    for (QAction* a : {m_noVisible, m_noVisible2}) {
        // Showing as a full-width band needs children, so the action is disabled for leaf items;
        // toggleNoVisible applies the same check.
        a->setEnabled(item && !item->children.isEmpty());
        a->setChecked(item && item->noVisible);
    }
    for (QAction* a : {m_newLine, m_newLine2}) {
        // Splitting is only offered for a first-level row item of a statistical design;
        // toggleNewLine checks the same conditions because the grid menu can also call it.
        a->setEnabled(item && m_statistical && top == 0 && level == 1);
        a->setChecked(item && item->isNewLine);
    }
}

void TFDrawCell::changed()
{
    m_modified = true;
    setWindowTitle(kTitle + QLatin1Char('*'));
    updateActions();
    redraw();
}

void TFDrawCell::redraw()
{
    TSheet& sheet = m_grid->Workbook().Sheet(0);
    TDrawResult r =
        SubTableLayout::Draw(sheet, m_design.rowItems, m_design.columnItems, m_design.params, m_statistical);
    // The drawing result replaces the stored blocks and the period settings, so they always
    // describe the sheet as it was last drawn.
    m_design.blocks = r.blocks;
    m_design.periodMode = r.periodMode;
    m_design.periodColumn = r.periodColumn;
    // Rows from 1 onward get their best-fit height; row 0 keeps whatever height it has.
    for (int row = 1; row < sheet.rowCount(); ++row)
        m_grid->Workbook().SetRowHeight(row, 0, BestFitRowHeight(m_grid->Workbook(), 0, row));
    m_grid->viewport()->update();
}

void TFDrawCell::fillConditions()
{
    m_conditions->clear();
    // List rows are rebuilt in the order of m_design.conditions, so a list row index is also an
    // index into that list.
    for (const TDrawItem& c : std::as_const(m_design.conditions))
        m_conditions->addItem(c.caption);
}

void TFDrawCell::addCondition()
{
    if (QTreeWidgetItem* node = m_measures->currentItem())
        dropCondition(node->data(0, Qt::UserRole).toString());
}

// Only a measure of the third level or deeper restricts the table.
void TFDrawCell::dropCondition(const QString& measureId)
{
    const TMeasureRow* measure = m_measures->MeasureById(measureId);
    if (!m_statistical || !measure)
        return;
    int depth = 1;
    for (QString parent = measure->ParentId; !parent.isEmpty() && depth < 32; ++depth) {
        // The walk counts levels up through ParentId: with a measure under P, P under G, and G at
        // the top, depth ends at 3 and the measure is accepted. An unknown parent id ends the
        // walk, and the cap of 32 stops a cycle of parent ids from looping forever.
        const TMeasureRow* up = m_measures->MeasureById(parent);
        parent = up ? up->ParentId : QString();
    }
    if (depth < 3)
        return;
    TDrawItem condition = SubTableSave::FromMeasure({}, *measure);
    // A table condition restricts the table and is never computed, whatever the measure says.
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
    // The row index is valid here because the list mirrors m_design.conditions one to one.
    m_design.conditions.removeAt(row);
    fillConditions();
    changed();
}

void TFDrawCell::toggleNoVisible()
{
    TDrawItem* item = m_tree->SelectedItem();
    if (!item || item->children.isEmpty())
        return;
    item->noVisible = !item->noVisible;
    changed();
}

void TFDrawCell::toggleNewLine()
{
    int index = 0, level = 0, top = 0;
    m_tree->SelectedList(index, level, top);
    TDrawItem* item = m_tree->SelectedItem();
    if (!item || !m_statistical || top != 0 || level != 1)
        return;
    item->isNewLine = !item->isNewLine;
    changed();
}

void TFDrawCell::editParameters()
{
    TFDrawCellDefine dialog(m_design.params, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_design.params = dialog.Params();
    changed();
}

// Changing the structure may break the stored formulas: the designer is asked first.
void TFDrawCell::togglePanel(QWidget* panel)
{
    if (!panel->isVisible()) {
        bool hasRules = false;
        try {
            // Only showing a panel asks; hiding it never does. A failed query leaves the panel as
            // it was.
            hasRules =
                QueryHasRows(m_db, QStringLiteral("SELECT 1 FROM RPTCHECKRULE WHERE RPTID = ?"), {m_design.rptId});
        } catch (const EVarnelError& e) {
            ShowFailure(this, QStringLiteral("读取公式失败！"), e);
            return;
        }
        if (hasRules
            && !AskConfirm(this,
                           QStringLiteral("此表已经定义了一些计算公式及校核公式,如果重新编辑表结构,"
                                          "可能会造成已设置公式不再正确(需要重新设置), 是否要编辑？")))
            return;
    }
    panel->setVisible(!panel->isVisible());
}

bool TFDrawCell::ExportTo(const QString& path) { return ExportWorkbookFile(this, m_grid->Workbook(), path); }

void TFDrawCell::exportWithDialog()
{
    const QString excel = QStringLiteral("Excel files(*.xlsx)");
    const QString html = QStringLiteral("Html files(*.html)");
    QString filter = excel;
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出Excel"), m_design.params.title,
                                                excel + QStringLiteral(";;") + html, &filter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += filter == html ? QStringLiteral(".html") : QStringLiteral(".xlsx");
    ExportTo(path);
}

bool TFDrawCell::save()
{
    // The grid's current content is copied into the design first, so the store receives the sheet
    // as shown.
    m_design.content = m_grid->SaveToBuffer();
    if (!RunSave(
            this, [this] { TSubTableStore(m_db).Save(m_design); }, QStringLiteral("保存模板失败！")))
        return false;
    // On failure the modified flag and '*' title stay, so closing will ask again.
    m_modified = false;
    setWindowTitle(kTitle);
    return true;
}

void TFDrawCell::openFormulas()
{
    // The design is saved first; if saving fails, the formulas dialog is not opened.
    if (!m_statistical || !save())
        return;
    if (!m_formulas)
        m_formulas = new TFCheckFomula(m_db, m_design.rptId, this);
    m_formulas->show();
}

void TFDrawCell::cellClicked()
{
    // Picking only reads sheet 0, where the drawn table lies.
    if (m_formulas && m_formulas->isVisible() && m_grid->CurrentSheet() == 0)
        m_formulas->PickCells(m_grid->Workbook().Sheet(0), m_grid->Selection());
}

void TFDrawCell::keyInGrid(int key, Qt::KeyboardModifiers modifiers)
{
    if (!m_formulas || !m_formulas->isVisible())
        return;
    const QString text =
        key >= 0x20 && key < 0x7f && !(modifiers & Qt::ControlModifier) ? QString(QChar(key)) : QString();
    m_formulas->TypeKey(key, modifiers, text);
}

// A header cell selects its item in the tree.
void TFDrawCell::selectionChanged(int col, int row)
{
    if (m_grid->CurrentSheet() != 0)
        return;
    const TSheet& sheet = m_grid->Workbook().Sheet(0);
    const TCellData* cell = sheet.isCell(col, row) ? sheet.cell(col, row) : nullptr;
    // Header cells carry their item's identity as a tag starting with '{', which is what
    // SelectItem looks up.
    if (cell && cell->tag.startsWith(QLatin1Char('{')))
        m_tree->SelectItem(cell->tag);
}

// Typing into the title, the table number or a header renames it; the table
// is drawn again once the edit is done.
void TFDrawCell::editFinished(int col, int row, QString& text, bool& approve)
{
    if (m_grid->CurrentSheet() != 0)
        return;
    const TCellData* cell = m_grid->Workbook().Sheet(0).cell(col, row);
    const QString tag = cell ? cell->tag : QString();
    const QString value = text.trimmed();
    // "&T" and "&S" tag the title and table-number cells; a tag that is none of these leaves the
    // edit alone and nothing is redrawn.
    if (tag == QLatin1String("&T"))
        m_design.params.title = value;
    else if (tag == QLatin1String("&S"))
        m_design.params.tableNumber = value;
    else if (tag.startsWith(QLatin1Char('{'))) {
        m_tree->SelectItem(tag);
        int index = 0, level = 0, top = 0;
        QList<TDrawItem>* list = m_tree->SelectedList(index, level, top);
        // An empty name, or a top node reached through the tag, is refused by setting approve to
        // false, so the grid keeps its old text.
        if (!list || index < 0 || value.isEmpty()) {
            approve = false;
            return;
        }
        // Names must be unique among siblings only; the item's own position is skipped so saving
        // an unchanged name passes.
        for (int i = 0; i < list->size(); ++i)
            if (i != index && (*list)[i].caption == value) {
                ShowInfo(this, QStringLiteral("项目名称: [ %1 ] 已经在同级中存在！不能重名!").arg(value));
                approve = false;
                return;
            }
        (*list)[index].caption = value;
        m_tree->Rebuild();
    } else
        return;
    // The redraw is posted to the event loop so that it runs after the grid has finished applying
    // this edit, instead of redrawing the sheet while the edit is still in progress.
    QTimer::singleShot(0, this, &TFDrawCell::changed);
}

void TFDrawCell::menuStart(int col, int row, int section)
{
    if (section != TCell::SectionCell)
        return;
    // The second sheet of a statistical design is free-form, so only formatting and merging are
    // offered there.
    if (m_grid->CurrentSheet() == 1 && m_statistical) {
        m_grid->AddMenuItem(MenuCellFormat, QStringLiteral("单元格格式(&D)..."));
        m_grid->AddMenuItem(MenuMerge, QStringLiteral("组合单元格(&Z)"));
        m_grid->AddMenuItem(MenuUnmerge, QStringLiteral("拆分单元格(&C)"));
        return;
    }
    if (m_grid->CurrentSheet() != 0)
        return;
    const TSheet& sheet = m_grid->Workbook().Sheet(0);
    const TCellData* cell = sheet.isCell(col, row) ? sheet.cell(col, row) : nullptr;
    const QString tag = cell ? cell->tag : QString();
    if (tag == QLatin1String("&D")) {
        // Each period entry is checked when it matches the current mode (0 none, 1 end date, 2
        // start and end).
        auto flag = [this](int mode) { return m_design.periodMode == mode ? int(TCell::MenuChecked) : 0; };
        m_grid->AddMenuItem(MenuNoPeriod, QStringLiteral("无报告期显示"), flag(0));
        m_grid->AddMenuItem(MenuPeriodEnd, QStringLiteral("显示报告期截至日期"), flag(1));
        m_grid->AddMenuItem(MenuPeriodBeginEnd, QStringLiteral("显示报告期起止日期"), flag(2));
    } else if (tag.startsWith(QLatin1Char('{'))) {
        m_tree->SelectItem(tag);
        // The actions are refreshed after selecting so that the grayed and checked flags describe
        // the clicked item, not the previous selection.
        updateActions();
        auto flags = [](QAction* a) {
            return (a->isEnabled() ? 0 : int(TCell::MenuGrayed)) | (a->isChecked() ? int(TCell::MenuChecked) : 0);
        };
        m_grid->AddMenuItem(MenuNoVisible, QStringLiteral("显示为通栏"), flags(m_noVisible));
        m_grid->AddMenuItem(MenuNewLine, QStringLiteral("项目分栏"), flags(m_newLine));
    }
}

void TFDrawCell::menuCommand(int col, int row, int id)
{
    switch (id) {
    case MenuNoPeriod:
    case MenuPeriodEnd:
    case MenuPeriodBeginEnd: {
        static const QString texts[] = {QString(), QStringLiteral("报告期--截止日期"),
                                        QStringLiteral("报告期--起止日期")};
        // This relies on the three period ids being consecutive: MenuNoPeriod gives 0,
        // MenuPeriodEnd 1, MenuPeriodBeginEnd 2, which also index texts.
        m_design.periodMode = id - MenuNoPeriod;
        m_design.periodColumn = m_design.periodMode == 0 ? -1 : col;
        // Only this cell's text changes and no redraw is run, so the window is marked modified
        // here by hand.
        m_grid->Workbook().SetCellText(col, row, 0, texts[m_design.periodMode]);
        m_modified = true;
        setWindowTitle(kTitle + QLatin1Char('*'));
        break;
    }
    case MenuNoVisible: toggleNoVisible(); break;
    case MenuNewLine: toggleNewLine(); break;
    // Merge, unmerge and cell format are only offered on the second sheet, so they act on sheet 1
    // without checking it.
    case MenuMerge: m_grid->Workbook().Sheet(1).merge(m_grid->Selection()); break;
    case MenuUnmerge: m_grid->Workbook().Sheet(1).unmerge(m_grid->Selection()); break;
    case MenuCellFormat:
        if (ShowCellFormatDialog(this, m_grid)) {
            m_modified = true;
            setWindowTitle(kTitle + QLatin1Char('*'));
        }
        break;
    default: break;
    }
}

void TFDrawCell::closeEvent(QCloseEvent* event)
{
    // Declining the question closes without saving; only a save that was attempted and failed
    // keeps the window open.
    if (m_modified && AskConfirm(this, QStringLiteral("是否要对模板进行保存？")) && !save()) {
        event->ignore();
        return;
    }
    if (m_formulas)
        m_formulas->close();
    event->accept();
}

/*
 * Edits a direct-statistics design loaded by report id. The item tree's three tops point straight
 * at the design's row items, column items and conditions, so edits in the tree change m_design in
 * place, and measures are added there from the measure tree. Every tree change goes through
 * changed(), which marks the dialog modified, refreshes the buttons and redraws the whole design
 * onto sheet 0 of the grid. save() redraws once more, stores the grid's buffer in the design and
 * writes it through the store. Closing with unsaved changes asks first.
 */
#include "client/report/templates/ui/FrmRPTCreat.h"

#include "client/report/templates/RptTemplates.h"
#include "client/report/templates/ui/DialogParts.h"
#include "client/report/templates/ui/DrawItemTree.h"
#include "client/report/workbook/view/Cell.h"
#include "client/shell/ui/MessageBoxes.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("子表编辑");
} // namespace

TFRPTCreat::TFRPTCreat(QSqlDatabase db, const QString& rptId, const QString& name, const QString& kindLabel,
                       QWidget* parent)
    : QDialog(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("FRPTCreat"));
    // The design is loaded first because the grid content, the tagged block and the item lists
    // below are all taken from it.
    m_design = TDirectStatStore(m_db).Load(rptId);
    m_grid = new TCell(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->AllowCopy = false;
    m_grid->AllowCut = false;
    m_tree = new TDrawItemTree(this);
    m_tree->setObjectName(QStringLiteral("tvItems"));
    m_measures = new TMeasureTree(this);
    m_measures->setObjectName(QStringLiteral("tvMeasures"));
    m_measures->SetMeasures(TDirectStatStore(m_db).Measures());
    // The item tree is handed the measure tree so that measures chosen there can be added to the
    // selected list.
    m_tree->SetMeasureTree(m_measures);

    auto* caption = new QLabel(QStringLiteral("%1  %2  (%3)").arg(rptId, name, kindLabel), this);
    caption->setObjectName(QStringLiteral("lblSubTable"));
    m_add = NamedButton(this, QStringLiteral("btnAdd"), QStringLiteral("增加项目"));
    m_delete = NamedButton(this, QStringLiteral("btnDelete"), QStringLiteral("删除项目"));
    m_up = NamedButton(this, QStringLiteral("btnUp"), QStringLiteral("上移"));
    m_down = NamedButton(this, QStringLiteral("btnDown"), QStringLiteral("下移"));
    m_addMeasure = NamedButton(this, QStringLiteral("btnAddMeasure"), QStringLiteral("加入所选指标"));
    m_noVisible = NamedButton(this, QStringLiteral("btnNoVisible"), QStringLiteral("不占一行(列)"));
    m_noMeasure = NamedButton(this, QStringLiteral("btnNoMeasure"), QStringLiteral("不使用指标"));
    m_noVisible->setCheckable(true);
    m_noMeasure->setCheckable(true);
    auto* save = NamedButton(this, QStringLiteral("btnSave"), QStringLiteral("保存"));
    auto* close = NamedButton(this, QStringLiteral("btnClose"), QStringLiteral("关闭"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_add, m_delete, m_up, m_down, m_addMeasure, m_noVisible, m_noMeasure, save, close})
        buttons->addWidget(b);
    auto* split = new QSplitter(this);
    split->addWidget(m_measures);
    split->addWidget(m_tree);
    split->addWidget(m_grid);
    // Index 2 is the grid, so it takes the spare width when the splitter grows.
    split->setStretchFactor(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, m_tree, &TDrawItemTree::AddItem);
    connect(m_delete, &QPushButton::clicked, m_tree, &TDrawItemTree::DeleteItem);
    // MoveItem takes a step: -1 moves the selected item up, 1 moves it down.
    connect(m_up, &QPushButton::clicked, this, [this] { m_tree->MoveItem(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { m_tree->MoveItem(1); });
    connect(m_addMeasure, &QPushButton::clicked, this, &TFRPTCreat::addMeasure);
    connect(m_noVisible, &QPushButton::clicked, this, &TFRPTCreat::toggleNoVisible);
    connect(m_noMeasure, &QPushButton::clicked, this, &TFRPTCreat::toggleNoMeasure);
    // this->save() is needed because the local button named save hides the member function; the
    // info box appears only when saving succeeded.
    connect(save, &QPushButton::clicked, this, [this] {
        if (this->save())
            ShowInfo(this, QStringLiteral("保存成功"));
    });
    // Close goes through the reject override, so it gets the same unsaved-changes prompt as any
    // other reject.
    connect(close, &QPushButton::clicked, this, &TFRPTCreat::reject);
    connect(m_tree, &TDrawItemTree::Changed, this, &TFRPTCreat::changed);
    // A selection change only refreshes the buttons; only Changed marks the design modified and
    // redraws.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TFRPTCreat::updateButtons);

    // A design with no stored content starts from an empty grid; otherwise the saved workbook is
    // restored.
    if (m_design.content.isEmpty())
        m_grid->Reset();
    else
        m_grid->LoadFromBuffer(m_design.content);
    // The block is tagged only when it has rows: with startRow 3 and endRow 2 nothing is tagged.
    if (m_design.block.endRow >= m_design.block.startRow)
        SubTableLayout::TagBlocks(m_grid->Workbook().Sheet(0), {m_design.block});
    // The order of these tops matters to updateButtons, which tests the selected top's index
    // against 2.
    m_tree->SetTops({{QStringLiteral("主栏"), &m_design.rowItems},
                     {QStringLiteral("宾栏"), &m_design.columnItems},
                     {QStringLiteral("总表条件"), &m_design.conditions}});
    updateButtons();
    setWindowTitle(kTitle);
    resize(1000, 640);
}

void TFRPTCreat::updateButtons()
{
    // SelectedList fills index, level and top through its reference arguments; a non-null list
    // means there is a place to add into, a non-null item means an item is selected.
    int index = 0, level = 0, top = 0;
    QList<TDrawItem>* list = m_tree->SelectedList(index, level, top);
    TDrawItem* item = m_tree->SelectedItem();
    m_add->setEnabled(list != nullptr);
    m_addMeasure->setEnabled(list != nullptr);
    for (QPushButton* b : {m_delete, m_up, m_down, m_noMeasure})
        b->setEnabled(item != nullptr);
    // "不占一行(列)" is offered only for a selected item that has children and is not under top 2; with
    // no item both toggles show unchecked.
    m_noVisible->setEnabled(item && top != 2 && !item->children.isEmpty());
    m_noVisible->setChecked(item && item->noVisible);
    // The button is checked when the item does not calculate, so checked means "uses no measure".
    m_noMeasure->setChecked(item && !item->isCalculate);
}

void TFRPTCreat::changed()
{
    m_modified = true;
    // The trailing asterisk marks unsaved changes; save() puts the plain title back.
    setWindowTitle(kTitle + QLatin1Char('*'));
    updateButtons();
    redraw();
}

void TFRPTCreat::redraw()
{
    DirectStat::Draw(m_grid->Workbook().Sheet(0), m_design);
    m_grid->viewport()->update();
}

void TFRPTCreat::addMeasure()
{
    // Nothing happens when the current measure-tree item maps to no measure.
    if (const TMeasureRow* m = m_measures->MeasureOf(m_measures->currentItem()))
        m_tree->AddMeasure(*m);
}

void TFRPTCreat::toggleNoVisible()
{
    TDrawItem* item = m_tree->SelectedItem();
    // The flag flips only for an item with children, as the button's enabled rule requires, but
    // changed() runs either way and marks the design modified.
    if (item && !item->children.isEmpty())
        item->noVisible = !item->noVisible;
    changed();
}

// An item that uses no measure takes its row or column but gets no cell query.
void TFRPTCreat::toggleNoMeasure()
{
    if (TDrawItem* item = m_tree->SelectedItem())
        item->isCalculate = !item->isCalculate;
    changed();
}

bool TFRPTCreat::save()
{
    // Redrawing first makes the saved buffer match the current design, not the last drawn one.
    redraw();
    m_design.content = m_grid->SaveToBuffer();
    // RunSave runs the store write and returns false on failure; the modified flag and starred
    // title are then kept.
    if (!RunSave(
            this, [this] { TDirectStatStore(m_db).Save(m_design); }, QStringLiteral("保存模板失败！")))
        return false;
    m_modified = false;
    setWindowTitle(kTitle);
    return true;
}

void TFRPTCreat::reject()
{
    // When the user declines, the dialog closes without saving; when they accept and saving fails,
    // it stays open.
    if (m_modified && AskConfirm(this, QStringLiteral("是否要对模板进行保存？")) && !save())
        return;
    QDialog::reject();
}

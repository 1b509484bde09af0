/*
 * Lists the stored statistics tables of one kind in a four-column grid and lets the user count,
 * create, change or delete them. Refresh reloads the grid from TStatStore and keeps the selected
 * ID. SelectedId reads the ID back from the text of column 0, so every action works from the grid
 * itself. Running first asks for an organization scope, then passes the table, the scope and the
 * filter given at construction to RunStatTable. The design dialogs are modal, and the grid is
 * reloaded only when one is accepted.
 */
#include "client/stat/ui/FrmStatReportList.h"

#include "client/shell/ui/MessageBoxes.h"
#include "client/stat/StatTable.h"
#include "client/stat/ui/FrmStatReportDesign.h"
#include "client/stat/ui/StatWindows.h"
#include "common/errors/VarnelError.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

TFrmStatReportList::TFrmStatReportList(QSqlDatabase db, const QString& kind, const QString& caption,
                                       TConditionList filter, bool oneOrg, QWidget* parent)
    : TFmBasicForm(parent), m_db(std::move(db)), m_kind(kind), m_filter(std::move(filter)), m_oneOrg(oneOrg)
{
    // The title depends only on oneOrg; caption is not shown anywhere.
    Q_UNUSED(caption);
    setWindowTitle(oneOrg ? QStringLiteral("一个党组织组合统计") : QStringLiteral("多个党组织组合统计"));
    setObjectName(QStringLiteral("FrmStatReportList"));
    auto* layout = new QVBoxLayout(this);
    Grid = new QTableWidget(0, 4, this);
    Grid->setHorizontalHeaderLabels(
        {QStringLiteral("编号"), QStringLiteral("表名"), QStringLiteral("列项数"), QStringLiteral("行项数")});
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Only the name column stretches; the ID and count columns keep their own widths.
    Grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(Grid, 1);
    auto* buttons = new QHBoxLayout;
    btnRun = AddCommandButton(this, buttons, "btnRun", QStringLiteral("统  计"));
    btnNew = AddCommandButton(this, buttons, "btnNew", QStringLiteral("新建表"));
    btnModify = AddCommandButton(this, buttons, "btnModify", QStringLiteral("修改表"));
    btnDelete = AddCommandButton(this, buttons, "btnDelete", QStringLiteral("删除表"));
    buttons->addStretch();
    btnClose = AddCommandButton(this, buttons, "btnClose", QStringLiteral("关  闭"));
    layout->addLayout(buttons);
    connect(btnRun, &QPushButton::clicked, this, &TFrmStatReportList::RunSelected);
    // RunSelected takes no arguments, so the clicked row and column are dropped and the current
    // row decides which table runs.
    connect(Grid, &QTableWidget::cellDoubleClicked, this, &TFrmStatReportList::RunSelected);
    connect(btnNew, &QPushButton::clicked, this, &TFrmStatReportList::NewTable);
    connect(btnModify, &QPushButton::clicked, this, &TFrmStatReportList::ModifyTable);
    connect(btnDelete, &QPushButton::clicked, this, &TFrmStatReportList::DeleteTable);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // On the empty grid SelectedId is 0, so this first load selects row 0 when there are tables.
    Refresh();
}

void TFrmStatReportList::Refresh()
{
    // Read before the rows are rewritten, because setItem below replaces the items that SelectedId
    // reads.
    const int keep = SelectedId();
    const auto tables = TStatStore(m_db).ListTables(m_kind);
    // Existing rows are reused and their items replaced by setItem, so no clear is needed first.
    Grid->setRowCount(int(tables.size()));
    for (int i = 0; i < int(tables.size()); ++i) {
        const TStatTableEntry& t = tables[size_t(i)];
        const QStringList texts{QString::number(t.Id), t.Name, QString::number(t.Columns), QString::number(t.Rows)};
        for (int c = 0; c < 4; ++c)
            Grid->setItem(i, c, new QTableWidgetItem(texts.at(c)));
    }
    // If the kept ID is no longer listed, for example after a delete, SelectId matches no row and
    // selects nothing.
    if (keep)
        SelectId(keep);
    else if (!tables.empty())
        Grid->selectRow(0);
}

int TFrmStatReportList::SelectedId() const
{
    const int row = Grid->currentRow();
    // A missing item or text that is not a number gives 0 through toInt, the same as having no
    // selection, so a table ID of 0 cannot be told apart from none.
    return row >= 0 && Grid->item(row, 0) ? Grid->item(row, 0)->text().toInt() : 0;
}

void TFrmStatReportList::SelectId(int id)
{
    // This relies on Refresh having filled column 0 of every row. With duplicate IDs each matching
    // row is selected in turn, and the last one stays selected.
    for (int r = 0; r < Grid->rowCount(); ++r)
        if (Grid->item(r, 0)->text().toInt() == id)
            Grid->selectRow(r);
}

void TFrmStatReportList::RunSelected()
{
    const int id = SelectedId();
    if (!id) {
        ShowInfo(this, QStringLiteral("没有可统计的记录！"));
        return;
    }
    // A cancelled chooser gives no scope, and nothing is counted.
    const auto scope = ChooseStatScope(m_db, m_oneOrg, windowTitle(), this);
    if (scope)
        RunStatTable(m_db, id, *scope, m_filter, this);
}

void TFrmStatReportList::NewTable()
{
    // An ID of 0 opens the designer for a new table.
    TFrmStatReportDesign design(m_db, m_kind, m_oneOrg, 0, this);
    if (design.exec() == QDialog::Accepted) {
        Refresh();
        // Refresh first restores the old selection, and then the new table's ID replaces it.
        SelectId(design.SavedId());
    }
}

void TFrmStatReportList::ModifyTable()
{
    const int id = SelectedId();
    if (!id)
        return;
    TFrmStatReportDesign design(m_db, m_kind, m_oneOrg, id, this);
    if (design.exec() == QDialog::Accepted)
        Refresh();
}

void TFrmStatReportList::DeleteTable()
{
    const int id = SelectedId();
    // The short-circuit skips the confirmation when there is no selection.
    if (!id || !AskConfirm(this, QStringLiteral("确定要删除此统计表吗？")))
        return;
    try {
        TStatStore(m_db).DeleteTable(id);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("删除失败！"), e);
    }
    // This runs after a failure too, so the grid shows what the store actually holds.
    Refresh();
}

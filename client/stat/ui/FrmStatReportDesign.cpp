/*
 * Edits a statistics table design made of a title and a grid. Row 0 and column 0 of the grid are
 * header cells that hold conditions; the corner cell and the body cells take no input.
 * m_conditions maps each header cell to its condition, and the grid items hold only the titles
 * shown. Deleting a row or column therefore has to shift the map as well as the grid. Table()
 * joins the map and the grid by taking each title from the cell text. Save stores the result
 * through TStatStore and keeps the id it returns.
 */
#include "client/stat/ui/FrmStatReportDesign.h"

#include "client/shell/ui/MessageBoxes.h"
#include "client/stat/ui/FrmStatReportCondition.h"
#include "client/structure/CurrentStructure.h"
#include "common/errors/VarnelError.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {
// Background colour given to header cells.
const QColor HeaderColour(0xCC, 0xFF, 0xCC);
}

TFrmStatReportDesign::TFrmStatReportDesign(QSqlDatabase db, const QString& kind, bool oneOrg, int id, QWidget* parent)
    : TFmBasicForm(parent), m_db(std::move(db)), m_kind(kind), m_oneOrg(oneOrg)
{
    setWindowTitle(QStringLiteral("统计报表设计"));
    setObjectName(QStringLiteral("FrmStatReportDesign"));
    auto* layout = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(QStringLiteral("标题:"), this));
    edtTitle = new QLineEdit(this);
    titleRow->addWidget(edtTitle, 1);
    layout->addLayout(titleRow);
    // A new design starts at 2 by 2: the corner, one row header, one column header and one body
    // cell.
    Grid = new QTableWidget(2, 2, this);
    Grid->horizontalHeader()->setVisible(false);
    Grid->verticalHeader()->setVisible(false);
    // A double click chooses the condition; typing changes the title.
    Grid->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                          | QAbstractItemView::SelectedClicked);
    layout->addWidget(Grid, 1);
    layout->addWidget(new QLabel(
        QStringLiteral("请双击淡绿色单元格添加条件或修改条件；如果要修改显示标题，直接在单元格中修改。"), this));
    auto* buttons = new QHBoxLayout;
    btnAddRow = AddCommandButton(this, buttons, "btnAddRow", QStringLiteral("增加行"));
    btnDeleteRow = AddCommandButton(this, buttons, "btnDeleteRow", QStringLiteral("删除行"));
    btnAddColumn = AddCommandButton(this, buttons, "btnAddColumn", QStringLiteral("增加列"));
    btnDeleteColumn = AddCommandButton(this, buttons, "btnDeleteColumn", QStringLiteral("删除列"));
    buttons->addStretch();
    btnSave = AddCommandButton(this, buttons, "btnSave", QStringLiteral("保  存"));
    btnCancel = AddCommandButton(this, buttons, "btnCancel", QStringLiteral("取  消"));
    layout->addLayout(buttons);

    if (id > 0) {
        const TStatTable table = TStatStore(m_db).LoadTable(id);
        m_id = id;
        edtTitle->setText(table.Name);
        // The grid always keeps at least one row header and one column header beyond the header
        // line: a table with three row conditions and no column conditions gets 4 rows and 2
        // columns.
        Grid->setRowCount(int(std::max<size_t>(table.Rows.size(), 1)) + 1);
        Grid->setColumnCount(int(std::max<size_t>(table.Columns.size(), 1)) + 1);
        for (size_t i = 0; i < table.Rows.size(); ++i)
            setHeader(int(i) + 1, 0, &table.Rows[i]);
        for (size_t j = 0; j < table.Columns.size(); ++j)
            setHeader(0, int(j) + 1, &table.Columns[j]);
    }
    // Runs after loading so that cells without items get one, and every cell gets its colour and
    // flags.
    paintHeaders();

    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) { EditCondition(row, column); });
    connect(btnAddRow, &QPushButton::clicked, this, &TFrmStatReportDesign::AddRow);
    connect(btnAddColumn, &QPushButton::clicked, this, &TFrmStatReportDesign::AddColumn);
    connect(btnDeleteRow, &QPushButton::clicked, this, [this] { DeleteRow(); });
    connect(btnDeleteColumn, &QPushButton::clicked, this, [this] { DeleteColumn(); });
    connect(btnSave, &QPushButton::clicked, this, [this] {
        if (Save())
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmStatReportDesign::paintHeaders()
{
    for (int r = 0; r < Grid->rowCount(); ++r)
        for (int c = 0; c < Grid->columnCount(); ++c) {
            QTableWidgetItem* cell = Grid->item(r, c);
            if (!cell) {
                cell = new QTableWidgetItem;
                Grid->setItem(r, c, cell);
            }
            // A cell is a header when exactly one of its row and column is 0. So (0,2) and (3,0)
            // are headers, while (0,0) and (2,3) are plain cells that cannot be edited.
            const bool header = (r == 0) != (c == 0);
            cell->setBackground(header ? QBrush(HeaderColour) : QBrush());
            // These flags replace the flags of the items placed by setHeader, so header titles
            // stay editable and body cells do not.
            cell->setFlags(header ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                  : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
}

void TFrmStatReportDesign::setHeader(int row, int column, const TCellCondition* condition)
{
    // A null condition leaves both the cell and the map untouched.
    if (condition) {
        // Replaces any earlier condition at this cell. The new item has no header colour or flags,
        // so paintHeaders has to run afterwards, as EditCondition does.
        m_conditions[{row, column}] = *condition;
        auto* cell = new QTableWidgetItem(condition->Title.isEmpty() ? condition->ShownText : condition->Title);
        cell->setToolTip(condition->ShownText);
        Grid->setItem(row, column, cell);
    }
}

void TFrmStatReportDesign::AddRow()
{
    Grid->setRowCount(Grid->rowCount() + 1);
    paintHeaders();
}

void TFrmStatReportDesign::AddColumn()
{
    Grid->setColumnCount(Grid->columnCount() + 1);
    paintHeaders();
}

bool TFrmStatReportDesign::DeleteRow()
{
    const int row = Grid->currentRow();
    // Row 0 is the header line. When there is no current cell, currentRow is -1, which is rejected
    // too.
    if (row < 1) {
        ShowInfo(this, QStringLiteral("请选择需要删除的行！"));
        return false;
    }
    // The header line and at least one condition row must remain.
    if (Grid->rowCount() <= 2) {
        ShowInfo(this, QStringLiteral("组合统计的行条件不能少于一列！"));
        return false;
    }
    std::map<std::pair<int, int>, TCellCondition> kept;
    // The conditions of the deleted row are dropped and those below move up one: after deleting
    // row 2, the condition at (3,0) moves to (2,0). Column headers in row 0 keep their place.
    for (auto& [at, c] : m_conditions)
        if (at.first != row)
            kept[{at.first > row ? at.first - 1 : at.first, at.second}] = c;
    m_conditions = std::move(kept);
    Grid->removeRow(row);
    return true;
}

bool TFrmStatReportDesign::DeleteColumn()
{
    const int column = Grid->currentColumn();
    if (column < 1) {
        ShowInfo(this, QStringLiteral("请选择需要删除的列！"));
        return false;
    }
    if (Grid->columnCount() <= 2) {
        ShowInfo(this, QStringLiteral("组合统计的列条件不能少于一列"));
        return false;
    }
    std::map<std::pair<int, int>, TCellCondition> kept;
    // Same shifting as DeleteRow, applied to columns: after deleting column 2, the condition at
    // (0,3) moves to (0,2).
    for (auto& [at, c] : m_conditions)
        if (at.second != column)
            kept[{at.first, at.second > column ? at.second - 1 : at.second}] = c;
    m_conditions = std::move(kept);
    Grid->removeColumn(column);
    return true;
}

void TFrmStatReportDesign::EditCondition(int row, int column)
{
    // Only header cells open the dialog; the corner cell and body cells return at once.
    if ((row == 0) == (column == 0))
        return;
    TFrmStatReportCondition dialog(m_db, m_kind, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    TCellCondition c = dialog.Condition();
    // The position decides the direction: a cell in column 0 holds a row condition.
    c.IsRow = column == 0;
    setHeader(row, column, &c);
    paintHeaders();
}

TStatTable TFrmStatReportDesign::Table() const
{
    TStatTable t;
    t.Id = m_id;
    t.Kind = m_kind;
    t.Name = edtTitle->text().trimmed();
    // The map is ordered by (row, column), so the column headers in row 0 come first, from left to
    // right, and then the row headers from top to bottom.
    for (const auto& [at, condition] : m_conditions) {
        TCellCondition c = condition;
        const QTableWidgetItem* cell = Grid->item(at.first, at.second);
        // The title comes from the grid text, which the user may have typed over; an empty cell
        // gives an empty title.
        c.Title = cell ? cell->text().trimmed() : c.Title; // a typed title
        // An entry that is not a header cell is skipped.
        if (at.second == 0 && at.first > 0) {
            c.IsRow = true;
            t.Rows.push_back(c);
        } else if (at.first == 0 && at.second > 0) {
            c.IsRow = false;
            t.Columns.push_back(c);
        }
    }
    return t;
}

bool TFrmStatReportDesign::Save()
{
    try {
        // The id returned by SaveTable becomes m_id, which SavedId reports.
        m_id = TStatStore(m_db).SaveTable(Table(), m_oneOrg, CurrentStructure.get());
        return true;
    } catch (const EDatabaseError& e) {
        ShowFailure(this, QStringLiteral("保存失败！"), e);
    } catch (const EVarnelError& e) {
        ShowInfo(this, e.message());
    }
    return false;
}

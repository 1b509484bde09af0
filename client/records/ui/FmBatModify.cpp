/*
 * Dialog for setting one item to one value across the records of a caller's list. The caller
 * passes the list's query through SetBatchBuilder, then calls PrepareBatchModify or
 * OpenBatchModify. Choosing a set reloads m_rows with a copy of that query cut down to the key and
 * name fields, then refills the item choices, and choosing an item picks one of three editors.
 * ApplyValue checks the value, marks it pending on all rows or on the selected ones, and shows it
 * in the grid. SaveChanges writes the pending values and UndoChanges drops them. m_rows holds the
 * rows and pending changes, while the grid model is only a view that fillGrid rebuilds after each
 * load, sort, save or undo.
 */
#include "client/records/ui/FmBatModify.h"

#include "client/query/SQLBuilder.h"
#include "client/records/RecordConflict.h"
#include "client/shell/DMComPty.h"
#include "client/shell/ui/FmBasicForm.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CodeChoiceRule.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/LookupSourceInfo.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

TFmBatModify::TFmBatModify(QWidget* parent) : TFmBasicForm(parent)
{
    setObjectName(QStringLiteral("TFmBatModify"));
    setWindowTitle(QStringLiteral("批量修改"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    cbxSet = new QComboBox(this);
    cbxSet->setObjectName(QStringLiteral("cbxSet"));
    cbxItem = new QComboBox(this);
    cbxItem->setObjectName(QStringLiteral("cbxItem"));
    // The three editors share one place; itemChosen decides which is current, and valueText reads
    // whichever that is.
    m_editors = new QStackedWidget(this);
    edtValue = new QLineEdit(m_editors);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    cbxCode = new TCustomDBLookUpCombox(m_editors);
    cbxCode->setObjectName(QStringLiteral("cbxCode"));
    cbxUnit = new QComboBox(m_editors);
    cbxUnit->setObjectName(QStringLiteral("cbxUnit"));
    m_editors->addWidget(edtValue);
    m_editors->addWidget(cbxCode);
    m_editors->addWidget(cbxUnit);
    chkAll = new QCheckBox(QStringLiteral("全部处理"), this);
    chkAll->setObjectName(QStringLiteral("chkAll"));
    // Checked by default, so a value goes to every row unless rows were picked with Shift or Ctrl.
    chkAll->setChecked(true);
    top->addWidget(new QLabel(QStringLiteral("选择信息集"), this), 0, 0);
    top->addWidget(cbxSet, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("选择信息项"), this), 0, 2);
    top->addWidget(cbxItem, 0, 3);
    top->addWidget(new QLabel(QStringLiteral("修改值"), this), 1, 0);
    top->addWidget(m_editors, 1, 1, 1, 3);
    top->addWidget(chkAll, 1, 4);
    layout->addLayout(top);

    grdRows = new QTableView(this);
    grdRows->setObjectName(QStringLiteral("grdRows"));
    m_model = new QStandardItemModel(this);
    grdRows->setModel(m_model);
    grdRows->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdRows->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Mouse presses arrive at the viewport, not at the view itself, so the filter goes there.
    grdRows->viewport()->installEventFilter(this);
    // A click on a column title sorts by it, a second click the other way.
    grdRows->horizontalHeader()->setSectionsClickable(true);
    // Sort state lives in m_sortColumn and m_sortDescending, not in the view.
    connect(grdRows->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFmBatModify::SortByColumn);
    layout->addWidget(grdRows, 1);

    auto* buttons = new QHBoxLayout;
    lblCount = new QLabel(QStringLiteral("0"), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    buttons->addWidget(lblCount);
    buttons->addStretch(1);
    const auto button = [this, buttons](const char* name, const QString& text) {
        return AddCommandButton(this, buttons, name, text);
    };
    btnApply = button("btnApply", QStringLiteral("开始处理"));
    btnSave = button("btnSave", QStringLiteral("保  存"));
    btnUndo = button("btnUndo", QStringLiteral("撤  销"));
    btnClose = button("btnClose", QStringLiteral("关  闭"));
    layout->addLayout(buttons);

    // PrepareBatchModify and setChosen block these signals while refilling the boxes, then call
    // the slots once themselves.
    connect(cbxSet, &QComboBox::currentIndexChanged, this, &TFmBatModify::setChosen);
    connect(cbxItem, &QComboBox::currentIndexChanged, this, &TFmBatModify::itemChosen);
    connect(btnApply, &QPushButton::clicked, this, &TFmBatModify::ApplyValue);
    connect(btnSave, &QPushButton::clicked, this, &TFmBatModify::SaveChanges);
    connect(btnUndo, &QPushButton::clicked, this, &TFmBatModify::UndoChanges);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

TFmBatModify::~TFmBatModify() = default;

// The dialog keeps its own clone; without one, PrepareBatchModify refuses with a message.
void TFmBatModify::SetBatchBuilder(const TSQLBuilder& builder) { m_builder = builder.Clone(); }

bool TFmBatModify::PrepareBatchModify(const QString& business, const QString& setName)
{
    m_business = business;
    if (!m_builder) {
        ShowInfo(this, QStringLiteral("没有要处理的记录！"));
        return false;
    }
    // The second argument tells whether an organization code is set.
    const QStringList sets = BatchModifySets(business, !m_orgCode.isEmpty());
    // The blocker stops clearing and refilling from calling setChosen once per change; setChosen
    // is called once below.
    const QSignalBlocker block(cbxSet);
    cbxSet->clear();
    for (const QString& set : sets) {
        const TDBTable* table = CurrentStructure->FindTable(set);
        cbxSet->addItem(table && !table->Caption.isEmpty() ? table->Caption : set, set);
    }
    // An unoffered set name gives index -1, which max turns into 0. Example: with sets {"A01",
    // "D01"}, "d01" picks 1 and "X" picks 0.
    const int chosen = std::max(0, int(sets.indexOf(setName.toUpper())));
    // With no sets the dialog still counts as prepared, and ApplyValue later refuses because no
    // set is chosen.
    if (sets.isEmpty())
        return true;
    cbxSet->setCurrentIndex(chosen);
    // Loading may throw. The failure is shown and false returned, so OpenBatchModify returns
    // Rejected without showing the dialog.
    try {
        setChosen(chosen);
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("读取批量修改的记录失败！"), e);
        return false;
    }
    return true;
}

int TFmBatModify::OpenBatchModify(const QString& business, const QString& setName)
{
    if (!PrepareBatchModify(business, setName))
        return QDialog::Rejected;
    return exec();
}

void TFmBatModify::loadRows(const QString& set)
{
    // The list's records by key and name; the set's rows are joined to them.
    std::unique_ptr<TSQLBuilder> records = m_builder->Clone();
    // Every field of the copy is removed and only the main set's key and name are added, so each
    // loaded row carries just those besides the set's own items; the rest of the caller's query
    // stays.
    while (records->FieldCount() > 0)
        records->DeleteField(0);
    const QString main = BatchRecordSet(m_business);
    if (!records->AddFieldByName(main, BatchRecordKeyItem(m_business))
        || !records->AddFieldByName(main, BatchRecordNameItem(m_business)))
        throw EVarnelError(QStringLiteral("信息结构中没有记录的关键字段。"));
    // Errors here propagate to PrepareBatchModify's catch or to whoever emitted the index change.
    m_rows.Load(ADOConParty(), m_business, set, records->BuildSQL(false, true, true));
    fillGrid();
}

void TFmBatModify::setChosen(int index)
{
    const QString set = cbxSet->itemData(index).toString();
    if (set.isEmpty())
        return;
    // Pending changes are dropped only when a different set is loaded.
    if (m_rows.HasPending() && m_rows.Set() != set)
        m_rows.DiscardPending(); // another set's grid: what was pending there goes
    // Freshly loaded rows carry no sort, so the next header click starts ascending.
    m_sortColumn = -1;
    loadRows(set);
    const QSignalBlocker block(cbxItem);
    cbxItem->clear();
    for (const TDBField* f : BatchModifyItems(m_business, set, !m_orgCode.isEmpty()))
        cbxItem->addItem(f->Caption.isEmpty() ? f->FieldName : f->Caption, f->FieldName.toUpper());
    // Selects the first item, or -1 when none is offered. itemChosen is called directly because
    // the signal is blocked.
    cbxItem->setCurrentIndex(cbxItem->count() > 0 ? 0 : -1);
    itemChosen(cbxItem->currentIndex());
}

// Returns the upper-case item names stored as item data, in the order offered.
QStringList TFmBatModify::OfferedItems() const
{
    QStringList items;
    for (int i = 0; i < cbxItem->count(); ++i)
        items << cbxItem->itemData(i).toString();
    return items;
}

void TFmBatModify::ChooseSet(const QString& set)
{
    // Matches the stored set name, not the caption. An unknown set changes nothing, and choosing
    // the current set again fires no signal.
    const int i = cbxSet->findData(set.toUpper());
    if (i >= 0)
        cbxSet->setCurrentIndex(i);
}

void TFmBatModify::ChooseItem(const QString& item)
{
    const int i = cbxItem->findData(item.toUpper());
    if (i >= 0)
        cbxItem->setCurrentIndex(i);
}

const TDBField* TFmBatModify::chosenItem() const
{
    const QString item = cbxItem->currentData().toString();
    if (item.isEmpty() || !CurrentStructure)
        return nullptr;
    // The field is looked up in the loaded set, not in the set box's current entry; the result is
    // null without a structure or an item.
    return CurrentStructure->FindField(m_rows.Set(), item);
}

void TFmBatModify::itemChosen(int)
{
    const TDBField* item = chosenItem();
    // Each choice resets the edit's text and validator, so the previous item's rule does not carry
    // over.
    edtValue->clear();
    edtValue->setValidator(nullptr);
    if (!item) {
        m_editors->setCurrentWidget(edtValue);
        return;
    }
    if (item->FieldName.compare(QLatin1String("A0162"), Qt::CaseInsensitive) == 0) {
        // For this item the choices come from a query filtered by m_orgCode, in SORTID order,
        // after an empty first entry.
        cbxUnit->clear();
        cbxUnit->addItem(QString());
        QSqlQuery q = ExecSql(ADOConParty(), QStringLiteral("SELECT D1601A FROM D16 WHERE D0107 = ? ORDER BY SORTID"),
                              {m_orgCode});
        while (q.next())
            cbxUnit->addItem(q.value(0).toString());
        m_editors->setCurrentWidget(cbxUnit);
    } else if (item->Lookup && !item->Lookup->FromTable.isEmpty()) {
        // The list of the new item, filtered from the start.
        cbxCode->SetCodeTable(QString());
        const QString condition = BatchModifyCodeCondition(m_business, item->FieldName, item->Lookup->FromTable);
        // An empty condition means no filter at all, rather than an empty one.
        cbxCode->SetFilter(condition.isEmpty() ? std::nullopt : std::optional(TLookupFilter{condition, {}}));
        cbxCode->SetCodeTable(item->Lookup->FromTable);
        cbxCode->SetChoiceRule(CodeChoiceRuleFor(item->Lookup->FromTable, item->FieldName, item->Caption));
        cbxCode->SetCode(QString());
        m_editors->setCurrentWidget(cbxCode);
    } else {
        // Numeric and date items accept only digits and dots; "12.5" passes and "-3" is blocked.
        if (item->FieldType == dbftInt || item->FieldType == dbftDouble || item->FieldType == dbftDate)
            edtValue->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edtValue));
        // Only a positive size sets a length limit.
        if (item->FieldSize > 0)
            edtValue->setMaxLength(item->FieldSize);
        m_editors->setCurrentWidget(edtValue);
    }
}

QWidget* TFmBatModify::ValueEditor() const { return m_editors->currentWidget(); }

// A code box gives its code and the unit box its shown text; the edit's text is not trimmed.
QString TFmBatModify::valueText() const
{
    if (m_editors->currentWidget() == cbxCode)
        return cbxCode->Code();
    if (m_editors->currentWidget() == cbxUnit)
        return cbxUnit->currentText();
    return edtValue->text();
}

void TFmBatModify::fillGrid()
{
    // The name column's caption depends on which name item the business uses.
    const QString nameCaption =
        BatchRecordNameItem(m_business) == QLatin1String("D0101") ? QStringLiteral("组织名称") : QStringLiteral("姓名");
    const TDBTable* table = CurrentStructure ? CurrentStructure->FindTable(m_rows.Set()) : nullptr;
    QStringList headers{nameCaption};
    // Each column header falls back to the item name when the field is unknown or has no caption.
    for (const QString& item : m_rows.Items()) {
        const TDBField* f = table ? table->FindField(item) : nullptr;
        headers << (f && !f->Caption.isEmpty() ? f->Caption : item);
    }
    // Column 0 holds the record name and item c is shown in column c + 1, so header position and
    // SortByColumn's index agree.
    m_model->clear();
    m_model->setHorizontalHeaderLabels(headers);
    m_model->setRowCount(m_rows.RowCount());
    for (int r = 0; r < m_rows.RowCount(); ++r) {
        m_model->setItem(r, 0, new QStandardItem(m_rows.Row(r).Name));
        for (int c = 0; c < m_rows.Items().size(); ++c)
            m_model->setItem(r, c + 1, new QStandardItem(m_rows.Value(r, m_rows.Items().at(c)).toString()));
    }
    lblCount->setText(QString::number(m_rows.RowCount()));
}

bool TFmBatModify::eventFilter(QObject* watched, QEvent* event)
{
    // A click with Shift or Ctrl picks rows; a plain click means all rows.
    if (watched == grdRows->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A plain press checks "全部处理"; a press with Shift or Ctrl unchecks it, so ApplyValue uses
        // the selection.
        chkAll->setChecked(!(mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)));
    }
    return TFmBasicForm::eventFilter(watched, event);
}

bool TFmBatModify::ApplyValue()
{
    // Set, item and value are each checked before any row changes. The value check uses m_clock
    // when one is given, else the system clock.
    if (cbxSet->currentIndex() < 0) {
        ShowInfo(this, QStringLiteral("请先选择要处理的信息集！"));
        return false;
    }
    const TDBField* item = chosenItem();
    if (!item) {
        ShowInfo(this, QStringLiteral("请先选择要处理的信息项！"));
        return false;
    }
    const QString text = valueText();
    try {
        const QString refusal =
            BatchValueRefusal(ADOConParty(), *item, text, m_orgCode, m_clock ? *m_clock : SystemClock());
        if (!refusal.isEmpty()) {
            ShowInfo(this, refusal);
            return false;
        }
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("检查修改值失败！"), e);
        return false;
    }
    QList<int> rows;
    // Row numbers index m_rows directly, which matches the model because fillGrid writes rows in
    // m_rows order.
    if (chkAll->isChecked()) {
        for (int r = 0; r < m_rows.RowCount(); ++r)
            rows << r;
    } else {
        for (const QModelIndex& index : grdRows->selectionModel()->selectedRows())
            rows << index.row();
        if (rows.isEmpty()) {
            ShowInfo(this, QStringLiteral("请先用Ctrl键或Shift键加鼠标组合选择要修改的记录！"));
            return false;
        }
    }
    m_rows.SetPending(rows, item->FieldName, BatchStoredValue(*item, text));
    // The + 1 skips the name column.
    const int column = int(m_rows.Items().indexOf(item->FieldName.toUpper())) + 1;
    for (int r : rows)
        if (QStandardItem* cell = m_model->item(r, column))
            cell->setText(m_rows.Value(r, item->FieldName).toString());
    return true;
}

bool TFmBatModify::SaveChanges()
{
    // With nothing pending it returns false without a message.
    if (!m_rows.HasPending())
        return false;
    if (!AskConfirm(this, QStringLiteral("是否保存所做的修改？")))
        return false;
    try {
        m_rows.Save(ADOConParty(), QString::number(m_rows.PendingRowCount()));
    } catch (const ERecordConflict& e) {
        ShowInfo(this, e.message()); // nothing written; the changes stay pending
        return false;
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("保存失败！"), e);
        return false;
    }
    // The grid is redrawn from the rows as saved.
    fillGrid();
    ShowInfo(this, QStringLiteral("保存成功！"));
    return true;
}

void TFmBatModify::SortByColumn(int column)
{
    // Valid columns run from 0 to the item count, and 0 sorts by name (an empty item). Example:
    // clicking column 2 twice sorts it descending, and clicking column 1 afterwards sorts
    // ascending again.
    if (column < 0 || column > m_rows.Items().size())
        return;
    m_sortDescending = column == m_sortColumn ? !m_sortDescending : false;
    m_sortColumn = column;
    m_rows.SortBy(column == 0 ? QString() : m_rows.Items().at(column - 1), m_sortDescending);
    // The old selection is cleared because row numbers no longer point at the same records after
    // sorting.
    grdRows->clearSelection();
    fillGrid();
}

void TFmBatModify::UndoChanges()
{
    // Pending values are dropped and the grid shows the loaded values again.
    m_rows.DiscardPending();
    fillGrid();
}

/*
 * A combined-search dialog. The user picks a set, an item, an operator and a value, builds a list
 * of conditions with links and brackets, manages named fixed queries (save, load, delete, import,
 * export), and runs the search. The conditions live in a TGeneralSearch that Prepare creates from
 * the source builder; each button calls into it and then redraws the list from its display lines.
 * SetSourceBuilder and then Prepare or ExecuteSearch must come before any button is used, since
 * the fixed-query handlers use m_search without checking it. Running asks one hook for an
 * organization and hands the restricted builder to another.
 */
#include "client/query/ui/FmGeneralSearch.h"

#include "client/query/CodeTexts.h"
#include "client/query/GeneralSearch.h"
#include "client/query/SQLBuilder.h"
#include "client/query/ui/CodeBoxEditor.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/LookupInfo.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "common/config/ProgramDir.h"
#include "common/errors/VarnelError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Import and export offer .rar files first, then any file.
const QString kFilter = QStringLiteral("rar (*.rar);;all (*.*)");

// The combo boxes take no typed characters and ignore the Delete key.
class TChoiceFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Delete and every key producing text are eaten, except Return, Enter and Space, which pass on
    // to the box.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Return and Enter carry text ("\r"), so they reach this branch; that is why the
            // return value excludes them.
            if (key->key() == Qt::Key_Delete || !key->text().isEmpty())
                return key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Space;
        }
        return QObject::eventFilter(watched, event);
    }
};

QString folderBelowProgram(const QString& relative)
{
    const QString folder = QDir(ProgramDir()).filePath(relative);
    // mkpath also creates missing parent folders, so the file dialogs open in an existing folder.
    // A failure here is not reported.
    QDir().mkpath(folder);
    return folder;
}

} // namespace

TFmGeneralSearch::TFmGeneralSearch(QSqlDatabase db, TGeneralSearchHooks hooks, QWidget* parent)
    : TFmBasicForm(parent), m_db(std::move(db)), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("TFmGeneralSearch"));
    setWindowTitle(QStringLiteral("组合查询"));
    // Being public members, the two file choosers can be replaced before use; the defaults are the
    // standard Qt file dialogs.
    ChooseSaveFile = [](QWidget* owner, const QString& folder, const QString& proposed) {
        return QFileDialog::getSaveFileName(owner, QStringLiteral("导出条件"), QDir(folder).filePath(proposed),
                                            kFilter);
    };
    ChooseOpenFile = [](QWidget* owner, const QString& folder) {
        return QFileDialog::getOpenFileName(owner, QStringLiteral("导入条件"), folder, kFilter);
    };

    // Three areas: condition entry and list, the fixed-query grid with its buttons, and the
    // flow-in check box with the search button.
    auto* root = new QVBoxLayout(this);
    auto* conditionsBox = new QGroupBox(QStringLiteral("条件设置"), this);
    auto* grid = new QGridLayout(conditionsBox);
    CBxTables = new QComboBox(conditionsBox);
    CBxColumns = new QComboBox(conditionsBox);
    CBxOperator = new QComboBox(conditionsBox);
    edtValue = new QLineEdit(conditionsBox);
    CBxTables->setObjectName(QStringLiteral("CBxTables"));
    CBxColumns->setObjectName(QStringLiteral("CBxColumns"));
    CBxOperator->setObjectName(QStringLiteral("CBxOperator"));
    edtValue->setObjectName(QStringLiteral("edtValue"));
    // One filter object, owned by the dialog, serves all three combo boxes.
    auto* filter = new TChoiceFilter(this);
    for (QComboBox* box : {CBxTables, CBxColumns, CBxOperator})
        box->installEventFilter(filter);
    grid->addWidget(new QLabel(QStringLiteral("选择信息集"), conditionsBox), 0, 0);
    grid->addWidget(CBxTables, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("选择信息项"), conditionsBox), 0, 1);
    grid->addWidget(CBxColumns, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("操作符"), conditionsBox), 0, 2);
    grid->addWidget(CBxOperator, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("查询值"), conditionsBox), 0, 3);
    grid->addWidget(edtValue, 1, 3);
    LBxCondition = new QListWidget(conditionsBox);
    LBxCondition->setObjectName(QStringLiteral("LBxCondition"));
    grid->addWidget(LBxCondition, 2, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    grid->addLayout(buttons, 3, 0, 1, 4);
    btnAnd = AddCommandButton(this, buttons, "btnAnd", QStringLiteral("并且"));
    btnOr = AddCommandButton(this, buttons, "btnOr", QStringLiteral("或者"));
    btnLBracketAdd = AddCommandButton(this, buttons, "btnLBracketAdd", QStringLiteral("(+"));
    btnRBracketAdd = AddCommandButton(this, buttons, "btnRBracketAdd", QStringLiteral("+)"));
    btnLBracketDel = AddCommandButton(this, buttons, "btnLBracketDel", QStringLiteral("(-"));
    btnRBracketDel = AddCommandButton(this, buttons, "btnRBracketDel", QStringLiteral("-)"));
    btnAdd = AddCommandButton(this, buttons, "btnAdd", QStringLiteral("添  加"));
    btnDelete = AddCommandButton(this, buttons, "btnDelete", QStringLiteral("删  除"));
    btnDeleteAll = AddCommandButton(this, buttons, "btnDeleteAll", QStringLiteral("全  删"));
    btnUp = AddCommandButton(this, buttons, "btnUp", QStringLiteral("上  移"));
    btnDown = AddCommandButton(this, buttons, "btnDown", QStringLiteral("下  移"));
    btnSaveCondition = AddCommandButton(this, buttons, "btnSaveCondition", QStringLiteral("保存条件"));
    root->addWidget(conditionsBox);

    auto* fixedBox = new QGroupBox(QStringLiteral("固定查询条件"), this);
    auto* fixed = new QVBoxLayout(fixedBox);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("名 称"), fixedBox));
    edtConditionName = new QLineEdit(fixedBox);
    edtConditionName->setObjectName(QStringLiteral("edtConditionName"));
    edtConditionName->setMaxLength(100);
    nameRow->addWidget(edtConditionName);
    fixed->addLayout(nameRow);
    // The grid is read-only with single-row selection, so its current row names at most one fixed
    // query.
    DBGridCondition = new QTableWidget(0, 2, fixedBox);
    DBGridCondition->setObjectName(QStringLiteral("DBGridCondition"));
    DBGridCondition->setHorizontalHeaderLabels({QStringLiteral("固定查询名称"), QStringLiteral("定义类别")});
    DBGridCondition->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridCondition->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridCondition->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridCondition->horizontalHeader()->setStretchLastSection(true);
    fixed->addWidget(DBGridCondition);
    auto* fixedButtons = new QHBoxLayout;
    fixed->addLayout(fixedButtons);
    btnClose = AddCommandButton(this, fixedButtons, "btnClose", QStringLiteral("关  闭"));
    btnDeleteCondition = AddCommandButton(this, fixedButtons, "btnDeleteCondition", QStringLiteral("删除条件"));
    btnImport = AddCommandButton(this, fixedButtons, "btnImport", QStringLiteral("导入条件"));
    btnExport = AddCommandButton(this, fixedButtons, "btnExport", QStringLiteral("导出条件"));
    root->addWidget(fixedBox);

    auto* bottom = new QHBoxLayout;
    cBoxFlowIn = new QCheckBox(QStringLiteral("包含流入党员"), this);
    cBoxFlowIn->setObjectName(QStringLiteral("cBoxFlowIn"));
    bottom->addWidget(cBoxFlowIn);
    bottom->addStretch();
    btnSearch = AddCommandButton(this, bottom, "btnSearch", QStringLiteral("查  询"));
    root->addLayout(bottom);

    // act dispatches on these numbers: 1 to 6 act on the selected condition, the others on the
    // list or the dialog. A tag must match its case there.
    const QList<QPair<QPushButton*, int>> tagged{
        {btnAnd, 1},         {btnOr, 2},      {btnLBracketAdd, 3}, {btnRBracketAdd, 4}, {btnLBracketDel, 5},
        {btnRBracketDel, 6}, {btnAdd, 7},     {btnUp, 8},          {btnDown, 9},        {btnDelete, 10},
        {btnDeleteAll, 11},  {btnSearch, 12}, {btnClose, 15}};
    for (const auto& [button, tag] : tagged)
        connect(button, &QPushButton::clicked, this, [this, tag = tag] { act(tag); });
    connect(btnSaveCondition, &QPushButton::clicked, this, &TFmGeneralSearch::saveCondition);
    connect(btnDeleteCondition, &QPushButton::clicked, this, &TFmGeneralSearch::deleteCondition);
    connect(btnExport, &QPushButton::clicked, this, &TFmGeneralSearch::exportCondition);
    connect(btnImport, &QPushButton::clicked, this, &TFmGeneralSearch::importCondition);
    // A double-click loads that row's fixed query; the column is ignored.
    connect(DBGridCondition, &QTableWidget::cellDoubleClicked, this, [this](int row) { loadCondition(row); });
    // Changing the set refills the items, which rebuilds the value editor. Changing the operator
    // updates the value entry.
    connect(CBxTables, &QComboBox::currentIndexChanged, this, [this] { fillItems(); });
    connect(CBxColumns, &QComboBox::currentIndexChanged, this, [this] { setUpValueEntry(); });
    connect(CBxOperator, &QComboBox::currentIndexChanged, this, [this] { operatorChanged(); });
    resize(760, 620);
}

TFmGeneralSearch::~TFmGeneralSearch() = default;

// Only Prepare reads this builder; without it Prepare throws.
void TFmGeneralSearch::SetSourceBuilder(std::unique_ptr<TSQLBuilder> builder) { m_source = std::move(builder); }

void TFmGeneralSearch::Prepare(const QString& kind)
{
    // The check comes before anything changes, so a failed Prepare leaves the dialog as it was.
    if (!m_source)
        throw EVarnelError(QStringLiteral("组合查询没有列表的查询！"));
    m_kind = kind;
    // A new search replaces any earlier one together with its conditions.
    m_search = std::make_unique<TGeneralSearch>(m_db, kind, m_historyMode, *m_source);

    // blockOps lasts to the end of Prepare. operatorChanged still runs once through the explicit
    // call at the end of fillItems.
    const QSignalBlocker blockOps(CBxOperator);
    CBxOperator->clear();
    // Each entry shows the operator's text and carries its enumerator name, which OperatorFromName
    // and ChooseOperator read.
    for (const TOperatorChoice& op : SearchOperators(m_search->OperatorTexts()))
        CBxOperator->addItem(op.Text, op.Name);
    CBxOperator->setCurrentIndex(0);

    {
        const QSignalBlocker blockSets(CBxTables);
        CBxTables->clear();
        if (TCustomBusiness* business = m_search->Business())
            for (int i = 0; i < business->TableCount(); ++i) {
                TCustomDBTable* t = business->GetTable(i);
                // Sets without a table definition are skipped. Each entry shows the caption, or
                // the name when the caption is blank, and carries the name.
                if (t && t->Table)
                    CBxTables->addItem(t->Table->Caption.isEmpty() ? t->Table->Name : t->Table->Caption,
                                       t->Table->Name);
            }
        CBxTables->setCurrentIndex(CBxTables->count() > 0 ? 0 : -1);
    }
    // The items follow the chosen set, the condition list is redrawn with nothing selected, and
    // the fixed queries are read again.
    fillItems();
    refillConditions(-1);
    reopenFixedQueries();
}

void TFmGeneralSearch::ExecuteSearch(const QString& kind)
{
    Prepare(kind);
    // exec is modal and returns when the dialog closes.
    exec();
}

void TFmGeneralSearch::fillItems()
{
    {
        const QSignalBlocker block(CBxColumns);
        CBxColumns->clear();
        if (m_search)
            for (TDBField* f : m_search->SearchItems(CBxTables->currentData().toString()))
                CBxColumns->addItem(f->Caption.isEmpty() ? f->FieldName : f->Caption, f->FieldName);
        CBxColumns->setCurrentIndex(CBxColumns->count() > 0 ? 0 : -1);
    }
    setUpValueEntry();
}

TDBField* TFmGeneralSearch::currentItem() const
{
    if (!m_search)
        return nullptr;
    // The item is found again by name in the current set's items on each call. The result is null
    // when no set or item is chosen or the name is missing.
    const QString name = CBxColumns->currentData().toString();
    for (TDBField* f : m_search->SearchItems(CBxTables->currentData().toString()))
        if (f->FieldName == name)
            return f;
    return nullptr;
}

void TFmGeneralSearch::setUpValueEntry()
{
    // The previous code box is deleted on every item change, even when the new item uses the same
    // table. Deleting a null pointer does nothing.
    delete dbComboxValue;
    dbComboxValue = nullptr;
    TDBField* item = currentItem();
    // Only items with a look-up get a code box. It goes into the grid cell of edtValue, which is
    // hidden while the box is there.
    if (item && item->Lookup) {
        const TCodeEditorFactory factory = CodeBoxEditorFactory();
        dbComboxValue = factory.Create(edtValue->parentWidget(), *item);
        dbComboxValue->setObjectName(QStringLiteral("dbComboxValue"));
        if (auto* grid = qobject_cast<QGridLayout*>(edtValue->parentWidget()->layout()))
            grid->addWidget(dbComboxValue, 1, 3);
        edtValue->hide();
    } else {
        edtValue->show();
    }
    // Ending in operatorChanged gives the new box the choice rule and enabled state of the current
    // operator.
    operatorChanged();
}

QString TFmGeneralSearch::CodeValue() const
{
    // A fresh factory is made on each call; its accessors capture nothing, so they work on any box
    // that Create made. Code also commits typed text first. The result is empty when the item is
    // not coded.
    return dbComboxValue ? CodeBoxEditorFactory().Code(dbComboxValue) : QString();
}

void TFmGeneralSearch::SetCodeValue(const QString& code)
{
    if (dbComboxValue)
        CodeBoxEditorFactory().SetCode(dbComboxValue, code);
}

bool TFmGeneralSearch::ChooseItem(const QString& set, const QString& item)
{
    // Setting the set refills CBxColumns through its signal, so the item is looked up in the new
    // list. A missing item returns false with the set already changed.
    const int s = CBxTables->findData(set);
    if (s < 0)
        return false;
    CBxTables->setCurrentIndex(s);
    const int i = CBxColumns->findData(item);
    if (i < 0)
        return false;
    CBxColumns->setCurrentIndex(i);
    return true;
}

bool TFmGeneralSearch::ChooseOperator(const QString& operatorName)
{
    // Matches the enumerator name carried as data, e.g. "coEqual".
    const int i = CBxOperator->findData(operatorName);
    if (i >= 0)
        CBxOperator->setCurrentIndex(i);
    return i >= 0;
}

void TFmGeneralSearch::operatorChanged()
{
    // The empty tests take no value, whatever place they have in the list.
    const TConditionOperator op = OperatorFromName(CBxOperator->currentData().toString());
    // Operators for which IsEmptinessTest holds disable both value editors and clear them.
    const bool takesValue = !IsEmptinessTest(op);
    // Codes are hierarchical: "begins with" a grouping code finds every code
    // under it, so the code box takes grouping codes for that test.
    if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(dbComboxValue))
        if (const TDBField* item = currentItem()) {
            // The rule is rebuilt from the item each time, so moving away from coLeftContain
            // restores the table's own setting.
            TCodeChoiceRule rule = CodeChoiceRuleFor(box->CodeTable(), item->FieldName, item->Caption);
            // For example, a table rule with AllowAnyCode false becomes true under coLeftContain
            // only; every other operator keeps it false.
            rule.AllowAnyCode = rule.AllowAnyCode || op == coLeftContain;
            box->SetChoiceRule(rule);
        }
    edtValue->setEnabled(takesValue);
    if (dbComboxValue)
        dbComboxValue->setEnabled(takesValue);
    // Clearing keeps a stale value from being added together with an operator that takes none.
    if (!takesValue) {
        edtValue->clear();
        SetCodeValue({});
    }
}

void TFmGeneralSearch::refillConditions(int select)
{
    LBxCondition->clear();
    if (m_search)
        LBxCondition->addItems(m_search->DisplayLines());
    // An out-of-range select, -1 included, leaves no row selected.
    if (select >= 0 && select < LBxCondition->count())
        LBxCondition->setCurrentRow(select);
}

void TFmGeneralSearch::act(int tag)
{
    if (!m_search)
        return;
    const int i = LBxCondition->currentRow();
    // Link and bracket buttons need a selected row. Only that row's text is rewritten, so the
    // selection stays.
    if (tag >= 1 && tag <= 6) {
        if (i < 0)
            return;
        switch (tag) {
        case 1: m_search->SetLink(i, clAnd); break;
        case 2: m_search->SetLink(i, clOr); break;
        case 3: m_search->AddOpening(i); break;
        case 4: m_search->AddClosing(i); break;
        case 5: m_search->RemoveOpening(i); break;
        case 6: m_search->RemoveClosing(i); break;
        }
        LBxCondition->item(i)->setText(m_search->DisplayText(i));
        return;
    }
    switch (tag) {
    case 7: {
        TDBField* item = currentItem();
        if (!item)
            return;
        const QString op = CBxOperator->currentData().toString();
        const bool coded = dbComboxValue != nullptr;
        // Coded items take the code from the box; other items take the typed text.
        const QString value = coded ? CodeValue() : edtValue->text();
        QString text = value;
        // For display, a code is replaced by its text from the code table; plain values are shown
        // as typed.
        if (coded && item->Lookup && !value.isEmpty())
            text = TCodeTexts(m_db).Text(*item->Lookup, value);
        // A rejected condition is shown as information and the list stays unchanged.
        try {
            m_search->AddCondition(CBxTables->currentData().toString(), item->FieldName, op, value, text);
        } catch (const EVarnelError& e) {
            ShowInfo(this, e.message());
            return;
        }
        // The new condition, last in the list, becomes selected.
        refillConditions(m_search->ConditionCount() - 1);
        return;
    }
    case 8:
    case 9:
        // Move returns false at an edge, e.g. Up on row 0, and then the list is left alone.
        // Otherwise the selection follows the moved row.
        if (m_search->Move(i, tag == 8 ? -1 : 1))
            refillConditions(i + (tag == 8 ? -1 : 1));
        return;
    case 10:
        if (i >= 0) {
            m_search->Remove(i);
            // The same index stays selected, or the new last row: removing row 4 of 5 selects row
            // 3. An emptied list gives -1 and no selection.
            refillConditions(qMin(i, m_search->ConditionCount() - 1));
        }
        return;
    case 11:
        m_search->Clear();
        refillConditions(-1);
        return;
    case 12: runSearch(); return;
    case 15: close(); return;
    default: return;
    }
}

void TFmGeneralSearch::runSearch()
{
    // Building, choosing an organization and restricting can each stop the run. Errors from
    // building or restricting are shown as information.
    std::unique_ptr<TSQLBuilder> run;
    try {
        run = m_search->BuildRun(cBoxFlowIn->isChecked());
    } catch (const EVarnelError& e) {
        ShowInfo(this, e.message());
        return;
    }
    // An empty answer, or a missing ChooseOrg hook, stops the run silently.
    const QString org = m_hooks.ChooseOrg ? m_hooks.ChooseOrg(this) : QString();
    if (org.isEmpty())
        return;
    try {
        m_search->RestrictRun(*run, org);
    } catch (const EVarnelError& e) {
        ShowInfo(this, e.message());
        return;
    }
    // The run builder's ownership passes to the hook; without a hook it is destroyed here.
    if (m_hooks.ShowResult)
        m_hooks.ShowResult(this, std::move(run));
}

void TFmGeneralSearch::reopenFixedQueries(const QString& caption)
{
    // The grid is emptied first, so an absent search or a failed read leaves no stale rows.
    DBGridCondition->setRowCount(0);
    if (!m_search)
        return;
    QList<TFixedQuery> queries;
    try {
        queries = m_search->FixedQueries();
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("固定查询条件读取失败!"), e);
        return;
    }
    DBGridCondition->setRowCount(int(queries.size()));
    for (int r = 0; r < queries.size(); ++r) {
        auto* name = new QTableWidgetItem(queries[r].Caption);
        // Id, relation ID and system flag ride on column 0 under successive user roles, which
        // fixedQueryOf reads back.
        name->setData(Qt::UserRole, queries[r].Id);
        name->setData(Qt::UserRole + 1, queries[r].RelationId);
        name->setData(Qt::UserRole + 2, queries[r].IsSystem);
        DBGridCondition->setItem(r, 0, name);
        DBGridCondition->setItem(
            r, 1, new QTableWidgetItem(queries[r].IsSystem ? QStringLiteral("系统定义") : QStringLiteral("自定义")));
        // The row whose caption equals the given one becomes current; if several match, the last
        // one wins.
        if (queries[r].Caption == caption)
            DBGridCondition->setCurrentCell(r, 0);
    }
    // Without a caption, the first row becomes current.
    if (caption.isEmpty() && !queries.isEmpty())
        DBGridCondition->setCurrentCell(0, 0);
}

int TFmGeneralSearch::currentFixedRow() const
{
    const int row = DBGridCondition->currentRow();
    // Yields -1 both when there is no current row and when the row lies beyond the grid.
    return row >= 0 && row < DBGridCondition->rowCount() ? row : -1;
}

namespace {

TFixedQuery fixedQueryOf(const QTableWidget* grid, int row)
{
    // Every row has an item in column 0, because reopenFixedQueries sets one on each row.
    const QTableWidgetItem* item = grid->item(row, 0);
    // Values are given in TFixedQuery's member order: id, relation ID, caption, system flag.
    return {item->data(Qt::UserRole).toInt(), item->data(Qt::UserRole + 1).toString(), item->text(),
            item->data(Qt::UserRole + 2).toBool()};
}

} // namespace

void TFmGeneralSearch::saveCondition()
{
    try {
        // ESearchError is shown as plain information; any other EVarnelError is reported as a
        // failure.
        m_search->SaveFixedQuery(edtConditionName->text());
    } catch (const ESearchError& e) {
        ShowInfo(this, e.message());
        return;
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("查询条件保存失败!"), e);
        return;
    }
    ShowInfo(this, QStringLiteral("查询条件保存成功!"));
    // Reloads the grid and selects the row whose caption equals the trimmed name.
    reopenFixedQueries(edtConditionName->text().trimmed());
}

void TFmGeneralSearch::loadCondition(int row)
{
    if (row < 0 || row >= DBGridCondition->rowCount())
        return;
    const TFixedQuery query = fixedQueryOf(DBGridCondition, row);
    try {
        // A failed load leaves the name field and the condition list untouched.
        m_search->LoadFixedQuery(query);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("查询条件读取失败!"), e);
        return;
    }
    edtConditionName->setText(query.Caption);
    refillConditions(-1);
}

void TFmGeneralSearch::deleteCondition()
{
    const int row = currentFixedRow();
    if (row < 0)
        return;
    const TFixedQuery query = fixedQueryOf(DBGridCondition, row);
    // System queries are refused before any confirmation is asked.
    if (query.IsSystem) {
        ShowInfo(this, QStringLiteral("系统定义的查询条件不能删除!"));
        return;
    }
    if (!AskConfirm(this, QStringLiteral("确定要删除 “%1” 这条查询条件吗？").arg(query.Caption), false))
        return;
    try {
        // If the delete throws, the name and conditions are kept; the grid is reloaded either way.
        m_search->DeleteFixedQuery(query);
        edtConditionName->clear();
        m_search->Clear();
        refillConditions(-1);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("删除失败!"), e);
    }
    reopenFixedQueries();
}

void TFmGeneralSearch::exportCondition()
{
    const int row = currentFixedRow();
    // A selected row with a blank caption counts as no selection.
    if (row < 0 || DBGridCondition->item(row, 0)->text().trimmed().isEmpty()) {
        ShowInfo(this, QStringLiteral("请先选择要导出的查询条件！"));
        return;
    }
    const TFixedQuery query = fixedQueryOf(DBGridCondition, row);
    const QString folder = folderBelowProgram(QStringLiteral("信息输出/固定查询条件"));
    // Proposes "<caption>.rar" in the export folder.
    QString path = ChooseSaveFile(this, folder, query.Caption + QStringLiteral(".rar"));
    if (path.isEmpty())
        return;
    // A name without an extension gets ".rar": "list" becomes "list.rar", while "list.txt" stays
    // as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".rar");
    try {
        m_search->ExportFixedQuery(query, path);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("查询条件导出失败!"), e);
        return;
    }
    ShowInfo(this, QStringLiteral("查询条件导出成功!"));
}

void TFmGeneralSearch::importCondition()
{
    const QString folder = folderBelowProgram(QStringLiteral("信息输入/固定查询条件"));
    const QString path = ChooseOpenFile(this, folder);
    if (path.isEmpty())
        return;
    QString caption;
    try {
        // The returned caption is used to select the imported row in the grid.
        caption = m_search->ImportFixedQuery(path);
    } catch (const ESearchError& e) {
        ShowInfo(this, e.message());
        return;
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("查询条件导入失败!"), e);
        return;
    }
    ShowInfo(this, QStringLiteral("查询条件导入成功!"));
    // After an import the working conditions are cleared. The imported query is only selected in
    // the grid, not loaded.
    m_search->Clear();
    refillConditions(-1);
    reopenFixedQueries(caption);
}

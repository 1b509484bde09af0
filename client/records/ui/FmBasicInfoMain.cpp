/*
 * Builds the shared record-list window: a query list above the sheet of its current row, split
 * vertically, with flavours deciding how the list is prepared and refreshed. Opening a builder
 * connects the list's selection so that each current-row change reaches CurrentRowChanged, which
 * reloads the sheet through LoadSheet. LoadSheet loads the page for m_currentKey, the key the
 * flavour stores with SetCurrent and the key each new sub-set row takes. LoadSheet does nothing
 * until the sheet has a business, which SetUpSheet gives it only when a custom structure exists.
 * Sorting, export, whole-record deletion and the manager and result frames all work on the same
 * list.
 */
#include "client/records/ui/FmBasicInfoMain.h"

#include "client/query/GridExport.h"
#include "client/query/SQLBuilder.h"
#include "client/query/ui/InformationList.h"
#include "client/records/BlankRows.h"
#include "client/records/OperationLog.h"
#include "client/records/RecordProcedures.h"
#include "client/records/RecordSet.h"
#include "client/records/SaveErrorTexts.h"
#include "client/records/SheetLabels.h"
#include "client/records/ui/FmInforAggregateSheet.h"
#include "client/shell/DMComPty.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/PinyinInitials.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

// Throws EVarnelError naming set.item when there is no current structure or no such field; op and
// link are cast directly to the condition enums.
std::shared_ptr<TSQLCondition> ItemCondition(const QString& set, const QString& item, int op, const QString& value,
                                             int link, const QString& lb, const QString& rb)
{
    TDBField* field = CurrentStructure ? CurrentStructure->FindField(set, item) : nullptr;
    if (!field)
        throw EVarnelError(QStringLiteral("信息项“%1.%2”不存在！").arg(set, item));
    return MakeItemCondition(field, TConditionOperator(op), value, TConditionLink(link), lb, rb);
}

TFmBasicInfoMain::TFmBasicInfoMain(QWidget* parent) : TFmBasicForm(parent)
{
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    SetPlacement(TWindowPlacement::Large);
    // The splitter is not put into a layout here; BuildResultFrame adds it, and BuildManagerFrame
    // later moves it into its body splitter.
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("ListSheetSplitter"));
    InformationList = new TInformationList(m_splitter);
    InformationList->setObjectName(QStringLiteral("InformationList"));
    InformationList->SetConnection(ADOConParty());
    InformationList->setSelectionBehavior(QAbstractItemView::SelectRows);
    InformationList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fmInforAggregateSheet = new TfmInforAggregateSheet(m_splitter);
    fmInforAggregateSheet->setObjectName(QStringLiteral("fmInforAggregateSheet"));
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 1);
    // Header clicks go to SortByColumn, which reopens the query instead of sorting the fetched
    // rows in the view.
    InformationList->horizontalHeader()->setSectionsClickable(true);
    connect(InformationList->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFmBasicInfoMain::SortByColumn);
}

TFmBasicInfoMain::~TFmBasicInfoMain() = default;

void TFmBasicInfoMain::SetSQLBuilder(std::unique_ptr<TSQLBuilder> builder) { m_sqlBuilder = std::move(builder); }

void TFmBasicInfoMain::OpenList(std::unique_ptr<TSQLBuilder> builder, const QString& businessName)
{
    // The modal loop runs only when PrepareList reports something to show.
    if (PrepareList(std::move(builder), businessName))
        exec();
}

int TFmBasicInfoMain::ListCount() const
{
    // TotalRowCount is the full count of the list, unlike rowCount, which holds only the rows
    // fetched so far; a closed list counts 0.
    return InformationList->ListModel()->IsOpen() ? InformationList->ListModel()->TotalRowCount() : 0;
}

int TFmBasicInfoMain::RowsRead() const
{
    return InformationList->ListModel()->IsOpen() ? InformationList->ListModel()->rowCount() : 0;
}

QString TFmBasicInfoMain::ListCountText() const
{
    TInformationListModel* model = InformationList->ListModel();
    // While the count is still open, the fetched rows get a plus sign: 1500 rows fetched shows as
    // "1500+".
    if (model->IsOpen() && !model->IsCounted())
        return QStringLiteral("%1+").arg(model->rowCount());
    return QString::number(RowsRead());
}

void TFmBasicInfoMain::RequireListItem(const QString& set, const QString& item)
{
    // The item is added only when no builder column has it, so repeated calls add it once; with no
    // manager builder nothing happens.
    if (m_sqlBuilder && m_sqlBuilder->IndexOfField(item) < 0)
        m_sqlBuilder->AddFieldByName(set, item);
}

void TFmBasicInfoMain::OpenBuilder(TSQLBuilder& builder)
{
    // Connections to the old selection model are dropped before reopening and the current one is
    // connected afresh, so each row change reaches CurrentRowChanged once.
    if (auto* selection = InformationList->selectionModel())
        disconnect(selection, nullptr, this, nullptr);
    InformationList->Open(builder, true);
    connect(InformationList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { CurrentRowChanged(current.isValid() ? current.row() : -1); });
    // An empty list still reports -1 through SelectRow, so the sheet follows the list.
    SelectRow(RowsRead() > 0 ? 0 : -1);
}

void TFmBasicInfoMain::SelectRow(int row)
{
    // Any out-of-range row, -1 included, is reported as -1.
    if (row < 0 || row >= RowsRead()) {
        CurrentRowChanged(-1);
        return;
    }
    const QModelIndex index = InformationList->model()->index(row, 0);
    // Setting the index that is already current emits no change, so that case calls
    // CurrentRowChanged itself to reload the sheet.
    if (InformationList->currentIndex().row() == row)
        CurrentRowChanged(row);
    else
        InformationList->setCurrentIndex(index);
    InformationList->scrollTo(index);
}

QString TFmBasicInfoMain::RowText(int row, const QString& item)
{
    if (row < 0 || row >= RowsRead())
        return {};
    return InformationList->ListModel()->RawValue(row, item).toString().trimmed();
}

int TFmBasicInfoMain::FindRow(const QString& item, const QString& value)
{
    // The loop runs to ListCount, while RowText gives an empty text for any row at or past
    // RowsRead; the first trimmed match wins.
    const int count = ListCount();
    for (int row = 0; row < count; ++row)
        if (RowText(row, item) == value.trimmed())
            return row;
    return -1;
}

void TFmBasicInfoMain::CurrentRowChanged(int row)
{
    // The row is ignored: LoadSheet works from m_currentKey.
    Q_UNUSED(row);
    LoadSheet();
}

void TFmBasicInfoMain::SetUpSheet(const QString& keyItem)
{
    TSheetHostHooks hooks;
    // Each sheet event is routed to a virtual of this window, so flavours change the behaviour by
    // overriding.
    hooks.SubSetBeforeInsert = [this](TRecordSet& r) { return SubSetBeforeInsert(r); };
    hooks.SubSetAfterInsert = [this](TRecordSet& r) { SubSetAfterInsert(r); };
    hooks.SubSetBeforePost = [this](TRecordSet& r) { return SubSetBeforePost(r); };
    hooks.SubSetAfterPost = [this](TRecordSet& r) { SubSetAfterPost(r); };
    hooks.SubSetBeforeDelete = [this](TRecordSet& r) { return SubSetBeforeDelete(r); };
    hooks.SubSetAfterDelete = [this](TRecordSet& r) { SubSetAfterDelete(r); };
    // A record keeps one row in each of the sets that need one: the blank
    // row is written in the delete's own transaction.
    hooks.SubSetWritesWith = [this](TRecordSet& r, bool deleted) {
        if (deleted)
            InsertBlankRowIfEmpty(r.Database(), r.TableName(), m_currentKey);
    };
    hooks.SubSetPostError = [this](TRecordSet& r, TSaveResult result) { SubSetPostError(r, result); };
    hooks.ExplainSaveError = RecordListSaveErrorText;
    hooks.GridDblClick = [this](QTableView* grid) { SubSetGridDblClick(grid); };
    hooks.ControlsCreated = [this] { SheetControlsCreated(); };
    hooks.LabelFormatter = [](QLabel* label, const QString& caption, const QString& business) {
        // The item is the part of the label's object name after its first underscore: "lbl_A0101"
        // formats as item A0101.
        label->setText(FormatSheetLabel(label->objectName().section(u'_', 1), caption, business));
    };
    fmInforAggregateSheet->SetConnection(ADOConParty());
    fmInforAggregateSheet->SetStructure(CurrentCustomStructure.get());
    fmInforAggregateSheet->SetKeyItem(keyItem);
    fmInforAggregateSheet->SetHostHooks(std::move(hooks));
    // Disconnecting first keeps a repeated SetUpSheet from calling SheetEditLeft twice for one
    // exit.
    disconnect(fmInforAggregateSheet, &TfmInforAggregateSheet::OnEditExit, this, nullptr);
    connect(fmInforAggregateSheet, &TfmInforAggregateSheet::OnEditExit, this, &TFmBasicInfoMain::SheetEditLeft);
    // Without a custom structure the sheet gets no business, and LoadSheet then returns at once.
    if (CurrentCustomStructure)
        fmInforAggregateSheet->SetBusiness(m_businessName);
}

void TFmBasicInfoMain::LoadSheet()
{
    // Nothing to load when the sheet has no business, or when it already shows the current key and
    // no reread was asked for.
    if (!fmInforAggregateSheet->SheetBusiness()
        || (m_currentKey == fmInforAggregateSheet->CurrentKey() && !m_rereadSheet))
        return;
    // Guards the re-entry caused below: moving the list back fires CurrentRowChanged, which calls
    // LoadSheet again.
    if (m_returningToSheet)
        return;
    // Only a successful load clears the reread request; a failed one leaves it set for the next
    // call.
    if (fmInforAggregateSheet->LoadPage(m_currentKey)) {
        m_rereadSheet = false;
        return;
    }
    // The sheet keeps the record whose edits could not be saved: the list
    // goes back to it, so that the row the list marks is the record the
    // sheet shows and its edits are stored to.
    const QString kept = fmInforAggregateSheet->CurrentKey();
    const int row = kept.isEmpty() ? -1 : FindRow(fmInforAggregateSheet->KeyItem(), kept);
    // The list stays put when the kept record is not in it or is already the marked row.
    if (row < 0 || row == InformationList->currentIndex().row())
        return;
    m_returningToSheet = true;
    InformationList->setCurrentIndex(InformationList->model()->index(row, 0));
    m_returningToSheet = false;
}

void TFmBasicInfoMain::SheetEditLeft(const QString& item)
{
    // A person's name keeps its phonetic initials, so that the code boxes
    // and searches find the person by them.
    if (item.toUpper() != QLatin1String("A0101"))
        return;
    TRecordSet* record = fmInforAggregateSheet->CurrentRecord();
    // Skipped when the record has no AKKY item, or has RecNo below 0 while not in edit.
    if (!record || !record->HasItem(QStringLiteral("AKKY")) || (record->RecNo() < 0 && !record->IsEditing()))
        return;
    const QString name = record->Text(QStringLiteral("A0101")).trimmed();
    if (name.isEmpty())
        return;
    const QString initials = PinyinInitials(name);
    // Equal initials leave the record alone, so it is not put into edit for nothing.
    if (initials == record->Text(QStringLiteral("AKKY")))
        return;
    if (!record->IsEditing())
        record->Edit();
    record->SetValue(QStringLiteral("AKKY"), initials);
}

// The base allows every insert.
bool TFmBasicInfoMain::SubSetBeforeInsert(TRecordSet&) { return true; }

void TFmBasicInfoMain::SubSetAfterInsert(TRecordSet& record)
{
    // A new row belongs to the record current in the list.
    record.SetValue(fmInforAggregateSheet->KeyItem(), m_currentKey);
}

QString TFmBasicInfoMain::SubSetBeforePost(TRecordSet&)
{
    // A non-empty text refuses the post with that message; the base refuses only when the list has
    // no rows.
    if (RowsRead() == 0)
        return QStringLiteral("列表没有信息,不能保存修改!");
    return {};
}

// After each post the flavour rebuilds the list.
void TFmBasicInfoMain::SubSetAfterPost(TRecordSet&) { RefreshList(); }

bool TFmBasicInfoMain::SubSetBeforeDelete(TRecordSet&)
{
    // The user's answer decides whether the delete goes ahead.
    return AskConfirm(this, QStringLiteral("确定要删除吗？"), false);
}

void TFmBasicInfoMain::SubSetAfterDelete(TRecordSet& record)
{
    // The blank row the delete left in place of the last one.
    if (record.IsEmpty() && KeepsBlankRow(record.TableName()))
        record.Refresh();
}

// Empty defaults for flavours to override.
void TFmBasicInfoMain::SubSetPostError(TRecordSet&, TSaveResult) { }
void TFmBasicInfoMain::SubSetGridDblClick(QTableView*) { }
void TFmBasicInfoMain::SheetControlsCreated() { }

void TFmBasicInfoMain::reject()
{
    // Pending edits of the active page are offered for saving first.
    const int page = fmInforAggregateSheet->LastPageIndex();
    // A negative page index means no active page; a refused save keeps the window open.
    if (page >= 0 && !fmInforAggregateSheet->AskSavePage(page))
        return;
    TFmBasicForm::reject();
}

void TFmBasicInfoMain::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Escape in a manager frame is caught; a "no" keeps the window open, and either
    // way the key never reaches the base handler.
    if (m_askBeforeEscape && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (AskConfirm(this, QStringLiteral("确定要关闭“%1”吗？").arg(windowTitle()), false))
            reject();
        return;
    }
    TFmBasicForm::keyPressEvent(event);
}

void TFmBasicInfoMain::SortByColumn(int column)
{
    TInformationListModel* model = InformationList->ListModel();
    // Clicks without a list builder, or on a column outside the model, are ignored.
    if (!m_listBuilder || column < 0 || column >= model->columnCount())
        return;
    QString item = model->Column(column).Name;
    // Lookup columns carry the item after the seven-character "LookUp_" prefix, so "LookUp_A0104"
    // sorts by A0104.
    if (item.startsWith(QLatin1String("LookUp_")))
        item = item.mid(7);
    TDBField* field = CurrentStructure ? CurrentStructure->FindField(item) : nullptr;
    if (!field)
        return;
    // A second click on the same column sorts descending and clears m_sortField, so three clicks
    // on A0101 give ascending, descending, ascending.
    const bool descending = item == m_sortField;
    // The list is read through a cursor: the sort is the statement's own.
    auto sorted = m_listBuilder->Clone();
    // All earlier sorts are removed, so only the clicked column orders the rows.
    while (sorted->SortCount() > 0)
        sorted->DeleteSort(0);
    sorted->AddSort(std::make_shared<TSQLSort>(field, descending));
    InformationList->horizontalHeader()->setSortIndicatorShown(true);
    InformationList->horizontalHeader()->setSortIndicator(column,
                                                          descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    m_sortField = descending ? QString() : item;
    // OpenBuilder stands on the first row, so the key is taken first and the row holding it,
    // looked up by column 0, is selected afterwards.
    const QString key = m_currentKey;
    OpenBuilder(*sorted);
    m_listBuilder = std::move(sorted);
    SelectRow(FindRow(InformationList->ListModel()->Column(0).Name, key));
}

bool TFmBasicInfoMain::DeleteWholeRecord(const QString& key)
{
    // An empty list deletes nothing.
    if (RowsRead() == 0)
        return false;
    if (!AskConfirm(this, QStringLiteral("确定要删除 “%1” 的所有信息吗？").arg(m_currentName), false))
        return false;
    const QSqlDatabase db = ADOConParty();
    // Any std::exception from the logged delete is shown as a failure and counts as not deleted.
    try {
        DeleteWholeRecordLogged(db, key, m_businessName);
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("删除信息出错，请检查数据是否正确！"), e);
        return false;
    }
    ShowInfo(this, QStringLiteral("信息删除成功！"));
    return true;
}

QString TFmBasicInfoMain::ExportListTo(const QString& path)
{
    // xls and xlsx both write Xlsx, htm and html both write Htm; an unknown or missing extension
    // falls back to Xlsx.
    static const QList<QPair<QString, TExportFormat>> kinds{{"xlsx", TExportFormat::Xlsx}, {"xls", TExportFormat::Xlsx},
                                                            {"rtf", TExportFormat::Rtf},   {"txt", TExportFormat::Txt},
                                                            {"csv", TExportFormat::Csv},   {"htm", TExportFormat::Htm},
                                                            {"html", TExportFormat::Htm}};
    TExportFormat format = TExportFormat::Xlsx;
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const auto& [ext, kind] : kinds)
        if (ext == suffix)
            format = kind;
    const QString target = ExportFileName(path, format);
    InformationList->selectAll();
    ExportList(*InformationList->ListModel(), target, format);
    return target;
}

TFmBasicInfoMain::TManagerFrame TFmBasicInfoMain::BuildManagerFrame(const QString& nameCaption,
                                                                    const QStringList& panelCaptions)
{
    TManagerFrame f;
    m_askBeforeEscape = true;
    // Assumes the window's layout is a QVBoxLayout holding m_splitter, as BuildResultFrame creates
    // it.
    auto* outer = static_cast<QVBoxLayout*>(layout());
    f.Menu = new QMenuBar(this);
    outer->setMenuBar(f.Menu);

    f.Top = new QHBoxLayout;
    f.Top->addWidget(new QLabel(nameCaption, this));
    f.Name = new QLineEdit(this);
    f.Name->setObjectName(QStringLiteral("edtName"));
    f.Top->addWidget(f.Name);
    f.Search = AddButton(f.Top, "btnName", QStringLiteral("开始查询"));
    f.Top->addStretch();
    outer->insertLayout(0, f.Top);

    // The tree goes to the left of the list and its sheet.
    auto* body = new QSplitter(Qt::Horizontal, this);
    body->setObjectName(QStringLiteral("TreeSplitter"));
    f.Tree = new TFastTreeView(body);
    f.Tree->setObjectName(QStringLiteral("TWvParty"));
    f.Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The splitter is swapped out of the layout before it becomes the body's right pane, which
    // takes the spare width by its stretch factor.
    outer->replaceWidget(m_splitter, body);
    body->addWidget(f.Tree);
    body->addWidget(m_splitter);
    body->setStretchFactor(1, 3);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    for (int i = 0; i < panelCaptions.size(); ++i) {
        auto* label = new QLabel(panelCaptions.at(i), status);
        // Panels are named Panel0, Panel1 and so on, in caption order.
        label->setObjectName(QStringLiteral("Panel%1").arg(i));
        status->addWidget(label);
        f.Panels << label;
    }
    outer->addWidget(status);
    return f;
}

QPushButton* TFmBasicInfoMain::AddButton(QHBoxLayout* row, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    // With autoDefault off the button does not become the dialog's default when focused, so Enter
    // in the name field does not press it.
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
}

TFmBasicInfoMain::TResultFrame TFmBasicInfoMain::BuildResultFrame()
{
    TResultFrame f;
    // Creates the window's own layout, which BuildManagerFrame then reuses, so this call comes
    // first.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 0);
    outer->addWidget(m_splitter, 1);
    f.Panel = new QWidget(this);
    f.Panel->setObjectName(QStringLiteral("Panel6"));
    f.Buttons = new QHBoxLayout(f.Panel);
    f.Buttons->addStretch();
    outer->addWidget(f.Panel);
    f.Status = new QStatusBar(this);
    f.Status->setSizeGripEnabled(false);
    f.Status->addWidget(new QLabel(QStringLiteral("记录数"), f.Status));
    f.Count = new QLabel(f.Status);
    f.Count->setObjectName(QStringLiteral("lblCount"));
    f.Status->addWidget(f.Count);
    outer->addWidget(f.Status);
    return f;
}

QString TFmBasicInfoMain::ChooseExportFile(int* filterIndex)
{
    const QStringList filters = ExportFilters();
    QString chosen = filters.first();
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("另存为"), QStringLiteral("file1.xlsx"),
                                                      filters.join(QStringLiteral(";;")), &chosen);
    *filterIndex = qMax(0, int(filters.indexOf(chosen)));
    return name;
}

void TFmBasicInfoMain::SaveAs()
{
    int filter = 0;
    const QString name = ChooseExportFile(&filter);
    if (name.isEmpty())
        return;
    const TExportFormat format = ExportFormatAt(filter);
    try {
        // Only EVarnelError is caught and shown; other exceptions leave SaveAs.
        ExportListTo(ExportFileName(name, format));
    } catch (const EVarnelError& e) {
        ShowInfo(this, e.message());
    }
}

QAction* TFmBasicInfoMain::SaveAsAction()
{
    // Created on the first request and reused afterwards, with the window as its parent.
    if (!m_saveAs) {
        m_saveAs = new QAction(QStringLiteral("另存为"), this);
        m_saveAs->setObjectName(QStringLiteral("actSaveAs"));
        connect(m_saveAs, &QAction::triggered, this, &TFmBasicInfoMain::SaveAs);
    }
    return m_saveAs;
}

void TFmBasicInfoMain::AddSaveAsToSystemMenu(QMenuBar* menuBar)
{
    QMenu* system = nullptr;
    // When several top-level menus are titled "系统", the last one is used.
    for (QAction* a : menuBar->actions())
        if (a->menu() && a->menu()->title().trimmed() == QStringLiteral("系统"))
            system = a->menu();
    if (!system) {
        system = new QMenu(QStringLiteral("系统"), menuBar);
        // A new "系统" menu goes first; on an empty menu bar value(0) is null, which appends it.
        menuBar->insertMenu(menuBar->actions().value(0), system);
    }
    // Before the separator that sets "退出" apart, else at the end.
    const QList<QAction*> entries = system->actions();
    QAction* before = nullptr;
    // The last separator is used; with none, before stays null and the action is appended at the
    // end.
    for (QAction* a : entries)
        if (a->isSeparator())
            before = a;
    system->insertAction(before, SaveAsAction());
}

void TFmBasicInfoMain::SetListBuilder(std::unique_ptr<TSQLBuilder> builder) { m_listBuilder = std::move(builder); }

/*
 * Shows one tab per table of a business's custom structure and builds each page only on its first
 * visit: a single-record table becomes a card of labelled fields, and any other table becomes a
 * grid over the page's own record set. Typed text, committed codes and grid cells all write into
 * the page's TRecordSet, entered through ensureEditing, which inserts a row when the set is empty.
 * Saving and deleting hand a request, carrying the item checks and the caller's hooks, to
 * SaveRecord or DeleteRecord, and then refresh rewrites the widgets with m_refreshing set so that
 * their signals do not echo back. AskSavePage runs before the user leaves a page, a grid row or
 * the sheet, and m_asking stops it from nesting. SetBusiness must create the pages before LoadPage
 * can open one.
 */
#include "client/records/ui/FmInforAggregateSheet.h"

#include "client/check/Clock.h"
#include "client/records/CodeFieldRules.h"
#include "client/records/OrgNameText.h"
#include "client/records/RecordKey.h"
#include "client/records/RecordSet.h"
#include "client/records/SheetCardLayout.h"
#include "client/records/SheetGridModel.h"
#include "client/records/SheetItemChecks.h"
#include "client/records/ui/FieldTextFit.h"
#include "client/records/ui/SaveOutcomeDisplay.h"
#include "client/records/ui/SheetGridDelegate.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/EntryColours.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "client/structure/ui/FmCodeName.h"
#include "common/errors/VarnelError.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// pageChanged paints the current tab's text with this colour and returns the tab it leaves to the
// default QColor().
const QColor kActiveTabColor(Qt::blue);

// An item counts as required when it may not be null or is marked as required for statistics, and
// createField paints it with the required colour.
bool isRequired(const TDBField& item) { return !item.IsNullable || item.IsStatRequired; }

// Enter moves on as Tab does: the Tab key is posted so that every widget's
// own handling of Enter (a code box commits its text) runs first.
void postTab(QWidget* w)
{
    // Qt's event queue owns the posted event and deletes it after delivery, so the Tab reaches the
    // field only after the current key event has finished.
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
}

} // namespace

// Holds one tab's state. Record stays null until BuildPage runs for the tab. Fields, Labels and
// Content are used only by a card, and Grid and GridModel only by a grid, while Box belongs to
// both. The lambdas keep TPage pointers, and these stay valid because each page lives in its own
// unique_ptr.
struct TfmInforAggregateSheet::TPage {
    QString Table;
    TCustomDBTable* Custom = nullptr;
    TDBTable* Model = nullptr;
    QWidget* Tab = nullptr;
    std::unique_ptr<TRecordSet> Record; // the page's query
    QList<const TDBField*> Items; // shown, in order
    bool IsCard = false;
    QScrollArea* Box = nullptr;
    QMap<QString, QWidget*> Fields; // card: item -> field
    QList<QLabel*> Labels; // card: one per item shown, in order
    QWidget* Content = nullptr; // card: what the box scrolls
    QTableView* Grid = nullptr;
    TSheetGridModel* GridModel = nullptr;
};

// Each button only triggers its action, so a click and a direct trigger of the action run the same
// slot. actEdit has no button.
TfmInforAggregateSheet::TfmInforAggregateSheet(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("fmInforAggregateSheet"));
    PgCtrlTable = new QTabWidget(this);
    PgCtrlTable->setObjectName(QStringLiteral("PgCtrlTable"));

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlButtons"));
    auto* buttons = new QVBoxLayout(panel);
    buttons->setContentsMargins(4, 4, 4, 4);
    // Creates the action and the button as a pair and routes the button's click through the
    // action.
    auto button = [&](QPushButton*& b, QAction*& a, const char* name, const QString& caption, const QString& action) {
        a = new QAction(action, this);
        b = new QPushButton(caption, panel);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        buttons->addWidget(b);
    };
    button(btnInsert, actInsert, "btnInsert", QStringLiteral("增  加"), QStringLiteral("增加"));
    button(btnDelete, actDelete, "btnDelete", QStringLiteral("删  除"), QStringLiteral("删除"));
    button(btnPost, actPost, "btnPost", QStringLiteral("保  存"), QStringLiteral("保存"));
    button(btnCancel, actCancel, "btnCancel", QStringLiteral("撤  销"), QStringLiteral("撤消"));
    buttons->addStretch();
    actEdit = new QAction(QStringLiteral("修改"), this);

    connect(actInsert, &QAction::triggered, this, &TfmInforAggregateSheet::insertClicked);
    connect(actDelete, &QAction::triggered, this, &TfmInforAggregateSheet::deleteClicked);
    // Save always acts on the page shown last, m_lastPageIndex.
    connect(actPost, &QAction::triggered, this, [this] { SavePage(m_lastPageIndex); });
    connect(actCancel, &QAction::triggered, this, &TfmInforAggregateSheet::cancelClicked);
    connect(actEdit, &QAction::triggered, this, &TfmInforAggregateSheet::editClicked);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PgCtrlTable, 1);
    layout->addWidget(panel);

    connect(PgCtrlTable, &QTabWidget::currentChanged, this, &TfmInforAggregateSheet::pageChanged);
    // The connection covers the whole application, which lets focusChanged notice focus leaving
    // the sheet for another window.
    connect(qApp, &QApplication::focusChanged, this, &TfmInforAggregateSheet::focusChanged);
}

TfmInforAggregateSheet::~TfmInforAggregateSheet()
{
    // The pages' views go before the record sets they show: a cell editor
    // that closes hands its value to the record set.
    disconnect(qApp, nullptr, this, nullptr);
    // With this flag set, AskSavePage returns true at once, so the teardown asks no "save?"
    // question while the views close.
    m_asking = true;
    delete PgCtrlTable;
}

QString TfmInforAggregateSheet::BusinessName() const { return m_business ? m_business->Name : QString(); }

// Bounds-checked, so callers can pass -1 from PageIndexOf directly and get null.
TfmInforAggregateSheet::TPage* TfmInforAggregateSheet::page(int index) const
{
    return index >= 0 && index < int(m_pages.size()) ? m_pages[size_t(index)].get() : nullptr;
}

// Matches by the record set's address, so a record set that no page owns gives null.
TfmInforAggregateSheet::TPage* TfmInforAggregateSheet::pageOf(const TRecordSet& record) const
{
    for (const auto& p : m_pages)
        if (p->Record.get() == &record)
            return p.get();
    return nullptr;
}

int TfmInforAggregateSheet::PageCount() const { return int(m_pages.size()); }

// Compares case-insensitively and returns the first match, or -1.
int TfmInforAggregateSheet::PageIndexOf(const QString& table) const
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i]->Table.compare(table, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TRecordSet* TfmInforAggregateSheet::PageRecord(int pageIndex) const
{
    TPage* p = page(pageIndex);
    return p ? p->Record.get() : nullptr;
}

void TfmInforAggregateSheet::SetBusiness(const QString& businessName)
{
    SetBusiness(m_structure ? m_structure->FindBusiness(businessName) : nullptr);
}

// Throws when the business is null. Tabs are created only while the tab widget is empty, so a
// second call changes m_business but keeps the first business's pages. Tables with no model are
// skipped, and a non-empty m_onlyTable keeps only that one table.
void TfmInforAggregateSheet::SetBusiness(TCustomBusiness* business)
{
    if (!business)
        throw EVarnelError(QStringLiteral("没有找到业务的自定义信息结构。"));
    m_business = business;
    if (PgCtrlTable->count() == 0) {
        // Adding the first tab makes QTabWidget emit currentChanged(0). The flag makes pageChanged
        // ignore that signal until every tab exists.
        m_switching = true;
        for (int i = 0; i < business->TableCount(); ++i) {
            TCustomDBTable* custom = business->GetTable(i);
            if (!custom->Table)
                continue;
            if (!m_onlyTable.isEmpty() && custom->Table->Name.compare(m_onlyTable, Qt::CaseInsensitive) != 0)
                continue;
            auto p = std::make_unique<TPage>();
            p->Table = custom->Table->Name.toUpper();
            p->Custom = custom;
            p->Model = custom->Table;
            // The tab is an empty shell: BuildPage puts the card or grid into it when the page is
            // first shown.
            p->Tab = new QWidget;
            p->Tab->setObjectName(QStringLiteral("Tab_") + p->Table);
            auto* tabLayout = new QVBoxLayout(p->Tab);
            tabLayout->setContentsMargins(0, 0, 0, 0);
            const int at = PgCtrlTable->addTab(p->Tab, custom->Table->Caption);
            PgCtrlTable->setTabToolTip(at, p->Table);
            PgCtrlTable->tabBar()->setTabData(at, p->Table);
            m_pages.push_back(std::move(p));
        }
        m_switching = false;
    }
    if (m_pages.empty())
        return;
    PgCtrlTable->setCurrentIndex(0);
    // Called directly because setCurrentIndex emits nothing when tab 0 is already current.
    pageChanged(0);
}

// An unknown table is ignored. Choosing the tab that is already current runs pageChanged by hand,
// because the tab widget would not signal.
void TfmInforAggregateSheet::SetCurrentTable(const QString& table)
{
    const int index = PageIndexOf(table);
    if (index < 0)
        return;
    if (PgCtrlTable->currentIndex() == index)
        pageChanged(index);
    else
        PgCtrlTable->setCurrentIndex(index);
}

// Example: the user has pending edits on page 2 and clicks page 0. AskSavePage(2) runs, and if the
// save fails, the tab widget is set back to page 2 with m_switching set so that this slot does not
// run again. Otherwise page 0 is coloured, built, opened for the loaded key and announced.
void TfmInforAggregateSheet::pageChanged(int index)
{
    if (m_switching || !page(index))
        return;
    // The page being left keeps the user's edits unless they are saved or
    // discarded; a failed save keeps it active.
    if (m_savePageIndex >= 0 && m_savePageIndex != index && !AskSavePage(m_savePageIndex)) {
        m_switching = true;
        PgCtrlTable->setCurrentIndex(m_savePageIndex);
        m_switching = false;
        return;
    }
    // The previous index can be -1 or beyond the tab count, so it is checked before its colour is
    // reset.
    if (m_lastPageIndex >= 0 && m_lastPageIndex < PgCtrlTable->count())
        PgCtrlTable->tabBar()->setTabTextColor(m_lastPageIndex, QColor());
    PgCtrlTable->tabBar()->setTabTextColor(index, kActiveTabColor);
    TPage* p = page(index);
    m_currentTable = p->Table;
    BuildPage(index, p->Table);
    ShowRowButtons(p->Table);
    m_lastPageIndex = index;
    // From here on, the page just shown is the one whose edits are asked about when the user
    // leaves it.
    m_savePageIndex = index;
    // A page reads records only once a key has been loaded. Before the first LoadPage, pages are
    // built but not opened.
    if (!m_key.isEmpty())
        LoadPage(m_key, p->Table);
    emit PgCtrlTableOnChange(p->Table);
}

// Single-record tables hide Insert and Delete. An unknown table finds no page and leaves both
// buttons visible.
void TfmInforAggregateSheet::ShowRowButtons(const QString& table)
{
    const TPage* p = page(PageIndexOf(table));
    const bool single = p && p->Model->IsSingleRecord;
    btnInsert->setVisible(!single);
    btnDelete->setVisible(!single);
}

// Runs once per table, because m_builtTables records the pages already built, and does nothing
// when the index does not name this table. Only items that are neither system-managed nor computed
// are shown. Their order follows the custom structure.
void TfmInforAggregateSheet::BuildPage(int pageIndex, const QString& table)
{
    TPage* p = page(pageIndex);
    if (!p || p->Table.compare(table, Qt::CaseInsensitive) != 0 || m_builtTables.contains(p->Table))
        return;
    p->Record = std::make_unique<TRecordSet>(m_db, p->Table, RecordKeyFor(*p->Model));
    // Rows of these two sets are read in SORTID order.
    if (p->Table == QLatin1String("D16") || p->Table == QLatin1String("D30"))
        p->Record->SetSortItems({QStringLiteral("SORTID")});
    for (int i = 0; i < p->Custom->FieldCount(); ++i) {
        const TDBField* item = p->Custom->GetField(i)->Field;
        if (item && !item->IsSystemManaged && !item->IsComputed())
            p->Items << item;
    }
    p->IsCard = p->Model->IsSingleRecord;
    if (p->IsCard)
        buildCard(*p);
    else
        buildGrid(*p);
    m_builtTables << p->Table;
}

// Places field n and label n where TSheetCardLayout puts them for the box's current height, then
// sizes the scrolled content to the union of all placed widgets. It runs on build and on every
// resize of the box.
void TfmInforAggregateSheet::layoutCard(TPage& p)
{
    const TSheetCardLayout layout(p.Box->contentsRect().height());
    QRect extent;
    for (int n = 0; n < p.Labels.size(); ++n) {
        QWidget* field = p.Fields.value(p.Items.at(n)->FieldName);
        field->setGeometry(layout.FieldRect(n));
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            FitFieldText(edit);
        // A label takes the height its wrapped text needs, centred on its field.
        QLabel* label = p.Labels.at(n);
        QRect rect = layout.LabelRect(n);
        const int needed = label->heightForWidth(rect.width());
        if (needed > rect.height())
            rect = QRect(rect.left(), rect.top() - (needed - rect.height()) / 2, rect.width(), needed);
        label->setGeometry(rect);
        extent |= rect | field->geometry();
    }
    // QRect::right() and bottom() are inclusive, hence the +1s. The reserve leaves room below the
    // last row so the box can scroll to it.
    p.Content->resize(extent.right() + 1, extent.bottom() + 1 + TSheetCardLayout::BottomReserve);
}

// Creates the labels and fields in item order, so Labels.at(n) and Items.at(n) stay paired for
// layoutCard. The box is disabled while it is being filled.
void TfmInforAggregateSheet::buildCard(TPage& p)
{
    p.Box = new QScrollArea(p.Tab);
    p.Box->setObjectName(QStringLiteral("Box_") + p.Table);
    p.Box->setEnabled(false); // while it is filled
    p.Content = new QWidget;
    for (int n = 0; n < p.Items.size(); ++n) {
        const TDBField& item = *p.Items.at(n);
        auto* label = new QLabel(item.Caption, p.Content);
        label->setObjectName(QStringLiteral("Label_") + item.FieldName);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        p.Labels << label;

        QWidget* field = createField(p, item, p.Content);
        QFont font = field->font();
        // pointSize() is -1 for a font sized in pixels, and then the label keeps its own font.
        if (font.pointSize() > 0) {
            font.setPointSize(font.pointSize() + 1);
            label->setFont(font);
        }
        emit OnAfterControlCreate(field);
        if (m_hooks.LabelFormatter)
            m_hooks.LabelFormatter(label, item.Caption, BusinessName());
    }
    p.Box->setWidget(p.Content);
    p.Tab->layout()->addWidget(p.Box);
    // The rows of a column follow the page's real height, also as it changes.
    p.Box->installEventFilter(this);
    layoutCard(p);
    p.Box->setEnabled(true);
    if (m_hooks.ControlsCreated)
        m_hooks.ControlsCreated();
}

// Lookup items get a code box and all other items a line edit. The lambdas keep a reference to
// item, so the TDBField must outlive the widget.
QWidget* TfmInforAggregateSheet::createField(TPage& p, const TDBField& item, QWidget* parent)
{
    QWidget* field = nullptr;
    const QString name = item.FieldName;
    if (item.Lookup) {
        auto* box = new TCustomDBLookUpCombox(parent);
        box->SetCodeItem(p.Custom->FindField(name));
        box->SetChoiceRule(CodeChoiceRuleFor(item.Lookup->FromTable, name, item.Caption));
        box->SetCodeTable(item.Lookup->FromTable);
        wireCodeButton(box, item);
        TPage* page = &p;
        connect(box, &TCustomDBLookUpCombox::CodeCommitted, this,
                [this, page, &item](const QString& code) { codeChanged(*page, item, code); });
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
        if (m_hooks.CodeFieldSetup)
            m_hooks.CodeFieldSetup(box, item);
        field = box;
    } else {
        auto* edit = new QLineEdit(parent);
        // Only string items with a positive size limit what can be typed.
        if (item.FieldSize > 0 && item.FieldType == dbftString)
            edit->setMaxLength(item.FieldSize);
        TPage* page = &p;
        connect(edit, &QLineEdit::textEdited, this,
                [this, page, &item](const QString& text) { textEdited(*page, item, text); });
        connect(edit, &QLineEdit::editingFinished, this, [this, name] { emit OnEditExit(name); });
        edit->installEventFilter(this);
        KeepFieldTextFitted(edit);
        field = edit;
    }
    field->setObjectName(QStringLiteral("DBEdit_") + name);
    // eventFilter reads this property to learn which item a field, or a code box's inner line
    // edit, belongs to.
    field->setProperty("varnelItem", name);
    PaintEntry(field, isRequired(item) ? SystemInfo().RequiredColor : SystemInfo().NormalColor);
    if (IsTreePlacingItem(p.Table, name)) {
        // Shown, never edited here: the tree changes through the card.
        field->setEnabled(false);
        PaintEntry(field, SystemInfo().DisabledColor);
    }
    p.Fields.insert(name, field);
    return field;
}

// Each press of the code button first emits OnEditDblClick. A CodeFieldButton hook then replaces
// the built-in chooser, ChooseCode.
void TfmInforAggregateSheet::wireCodeButton(TCustomDBLookUpCombox* box, const TDBField& item)
{
    box->OnCodeButton = [this, &item](TCustomDBLookUpCombox* b) {
        emit OnEditDblClick(item.FieldName);
        if (m_hooks.CodeFieldButton)
            m_hooks.CodeFieldButton(b, item);
        else
            ChooseCode(b, item);
    };
}

void TfmInforAggregateSheet::buildGrid(TPage& p)
{
    // The grid of a multi-record set shows the page's own rows, so that a
    // changed row is saved through the save pipeline like a card.
    p.Box = new QScrollArea(p.Tab);
    p.Box->setObjectName(QStringLiteral("Box_") + p.Table);
    p.Box->setWidgetResizable(true);
    // The grid shows rows through TSheetGridModel, which reads from the page's record set, so the
    // grid and the record set share one current row.
    p.Grid = new QTableView;
    p.Grid->setObjectName(QStringLiteral("Grid_") + p.Table);
    p.GridModel = new TSheetGridModel(p.Record.get(), p.Items, p.Grid);
    p.Grid->setModel(p.GridModel);
    p.Grid->verticalHeader()->hide(); // no row numbers
    // Column titles are read in full.
    for (int c = 0; c < p.GridModel->columnCount(); ++c)
        p.Grid->setColumnWidth(
            c, qMax(p.Grid->horizontalHeader()->defaultSectionSize(), p.Grid->horizontalHeader()->sectionSizeHint(c)));
    p.Grid->setAlternatingRowColors(false);
    p.Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    p.Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    p.Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    TPage* page = &p;
    // Decides whether a cell may start editing. While a row is being edited, only that row may be
    // edited. An inactive set refuses. An empty set inserts a row. Any other set moves to the row
    // and enters edit, and an error shows its message and refuses.
    p.GridModel->BeginEdit = [this, page](int row) {
        TRecordSet& r = *page->Record;
        if (r.IsEditing())
            return row == page->GridModel->CurrentRow();
        if (r.State() == TDataSetState::dsInactive)
            return false;
        if (r.IsEmpty())
            return insertRow(*page);
        try {
            r.MoveTo(row);
            r.Edit();
        } catch (const std::exception& e) {
            ShowInfo(this, QString::fromUtf8(e.what()));
            return false;
        }
        return true;
    };
    auto* delegate = new TSheetGridDelegate(p.GridModel, p.Grid);
    // Cell editors are created for each edit, so each new code box gets the card's setup together
    // with a filter computed from the row's current values.
    delegate->PrepareCodeBox = [this, page](TCustomDBLookUpCombox* box, int column) {
        const TDBField& item = *page->GridModel->Item(column);
        box->SetCodeItem(page->Custom->FindField(item.FieldName));
        box->SetChoiceRule(CodeChoiceRuleFor(item.Lookup->FromTable, item.FieldName, item.Caption));
        box->SetCodeTable(item.Lookup->FromTable);
        applyCodeFilter(*page, box, item);
        wireCodeButton(box, item);
        if (m_hooks.CodeFieldSetup)
            m_hooks.CodeFieldSetup(box, item);
    };
    p.Grid->setItemDelegate(delegate);
    // Only user changes to the row being edited are reported. Each code column's text is
    // announced, not only the cell that changed.
    connect(p.GridModel, &QAbstractItemModel::dataChanged, this, [this, page](const QModelIndex& from) {
        if (m_refreshing || !page->Record->IsEditing())
            return;
        for (int c = 0; c < page->Items.size(); ++c) {
            const TDBField* item = page->Items.at(c);
            if (item->Lookup && from.row() == page->GridModel->CurrentRow())
                emit FieldOnChange(item->FieldName, page->Record->Text(item->FieldName));
        }
    });
    // Moving to another row with pending edits asks first. If the save fails, refresh puts the
    // selection back on the record's row. Otherwise the record set follows the selection when the
    // row exists.
    connect(p.Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, page](const QModelIndex& now) {
                TRecordSet& r = *page->Record;
                if (m_refreshing || !now.isValid() || now.row() == page->GridModel->CurrentRow())
                    return;
                if (r.IsEditing() && !AskSavePage(PageIndexOf(page->Table))) {
                    refresh(*page);
                    return;
                }
                if (!r.IsEditing() && now.row() < r.RecordCount())
                    r.MoveTo(now.row());
            });
    connect(p.Grid, &QTableView::doubleClicked, this, [this, page] {
        if (m_hooks.GridDblClick)
            m_hooks.GridDblClick(page->Grid);
    });
    p.Box->setWidget(p.Grid);
    p.Tab->layout()->addWidget(p.Box);
    if (m_hooks.GridCreated)
        m_hooks.GridCreated(p.Grid);
}

// An empty table means the current one. The page is built if needed. Returns false for an unknown
// table, or when pending edits could not be saved, and in that case the old key stays.
bool TfmInforAggregateSheet::LoadPage(const QString& key, const QString& table)
{
    const int index = PageIndexOf(table.isEmpty() ? m_currentTable : table);
    TPage* p = page(index);
    if (!p)
        return false;
    BuildPage(index, p->Table);
    if (!AskSavePage(index))
        return false;
    m_key = key;
    // Opens the set with the key item set to the given key, so each page shows only the rows of
    // one record.
    p->Record->Open({{m_keyItem, key}});
    refresh(*p);
    return true;
}

// Skips a set that is unopened or being edited, so a refresh never throws away the user's edits.
void TfmInforAggregateSheet::RefreshPage()
{
    TPage* p = page(m_lastPageIndex);
    if (!p || !p->Record || p->Record->State() == TDataSetState::dsInactive || p->Record->IsEditing())
        return;
    p->Record->Refresh();
    refresh(*p);
}

// Drops any edit and rereads the set. SavePage and deleteClicked hand it to ShowSaveOutcome.
void TfmInforAggregateSheet::reread(TPage& p)
{
    if (!p.Record || p.Record->State() == TDataSetState::dsInactive)
        return;
    p.Record->Cancel();
    p.Record->Refresh();
    refresh(p);
}

// Copies the record set's values into the page. m_refreshing is set for the whole copy so that
// codeChanged, textEdited, the grid's dataChanged and currentRowChanged handlers ignore the
// changes it makes.
void TfmInforAggregateSheet::refresh(TPage& p)
{
    m_refreshing = true;
    const TRecordSet& r = *p.Record;
    if (p.IsCard) {
        for (const TDBField* item : p.Items) {
            QWidget* field = p.Fields.value(item->FieldName);
            const QString value = r.Text(item->FieldName);
            if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(field)) {
                // A parent list fits the organization shown (never itself).
                if (IsTreePlacingItem(p.Table, item->FieldName))
                    applyCodeFilter(p, box, *item);
                box->SetCode(value);
            } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
                // Setting the same text would move the cursor, so only changed text is written.
                if (edit->text() != value)
                    edit->setText(value);
            }
        }
        // A record read anew gets the switches of its own codes, not those
        // the previous record left behind.
        for (const TDBField* item : p.Items)
            if (item->Lookup)
                applySwitches(p, item->FieldName, r.Text(item->FieldName), false);
    } else if (p.GridModel) {
        p.GridModel->Reload();
        const int row = p.GridModel->CurrentRow();
        if (row >= 0)
            p.Grid->selectRow(row);
    }
    m_refreshing = false;
}

// Enables or disables the items that depend on one code item and repaints them. An item with no
// field on the page is skipped, and that covers every item of a grid page, whose Fields map stays
// empty.
void TfmInforAggregateSheet::applySwitches(TPage& p, const QString& item, const QString& value, bool byUser)
{
    for (const TFieldSwitch& s : DependentFieldSwitches(p.Table, item, value, byUser)) {
        QWidget* field = p.Fields.value(s.item);
        if (!field)
            continue;
        field->setEnabled(s.enabled);
        if (!s.enabled)
            PaintEntry(field, SystemInfo().DisabledColor);
        else
            PaintEntry(field,
                       s.colour == TFieldSwitch::Colour::Required ? SystemInfo().RequiredColor
                                                                  : SystemInfo().NormalColor);
    }
}

// SubSetBeforeInsert can veto the insert. The key item gets the loaded key, so the new row belongs
// to the shown record. Any exception cancels the insert and shows its message.
bool TfmInforAggregateSheet::insertRow(TPage& p)
{
    TRecordSet& r = *p.Record;
    if (r.State() == TDataSetState::dsInactive)
        return false;
    if (m_hooks.SubSetBeforeInsert && !m_hooks.SubSetBeforeInsert(r))
        return false;
    try {
        r.Insert();
        if (r.HasItem(m_keyItem))
            r.SetValue(m_keyItem, m_key);
        if (m_hooks.SubSetAfterInsert)
            m_hooks.SubSetAfterInsert(r);
    } catch (const std::exception& e) {
        r.Cancel();
        ShowInfo(this, QString::fromUtf8(e.what()));
        refresh(p);
        return false;
    }
    refresh(p);
    return true;
}

// Returns true when the set is already being edited, or once it enters edit or insert. Returns
// false for an unopened set or when Edit fails.
bool TfmInforAggregateSheet::ensureEditing(TPage& p)
{
    TRecordSet& r = *p.Record;
    if (r.IsEditing())
        return true;
    if (r.State() == TDataSetState::dsInactive)
        return false;
    // A set that holds no row yet for the record gets it on the first entry.
    if (r.IsEmpty())
        return insertRow(p);
    try {
        r.Edit();
    } catch (const std::exception& e) {
        ShowInfo(this, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// Ignores refreshes and tree-placing items, and a commit of the code the current row already
// holds. After the value is stored, a freshly inserted row is refreshed so that its other values
// appear, and then the dependent switches are applied as a user change.
void TfmInforAggregateSheet::codeChanged(TPage& p, const TDBField& item, const QString& code)
{
    if (m_refreshing || IsTreePlacingItem(p.Table, item.FieldName))
        return;
    TRecordSet& r = *p.Record;
    if (r.State() != TDataSetState::dsInactive && r.Text(item.FieldName) == code && !r.IsEmpty())
        return; // the same code again
    const QString value = code; // kept: ensureEditing may refresh the box
    if (!ensureEditing(p)) {
        refresh(p);
        return;
    }
    r.SetValue(item.FieldName, value);
    if (r.IsEmpty() || r.State() == TDataSetState::dsInsert)
        refresh(p); // the inserted row's other values
    applySwitches(p, item.FieldName, value, true);
    emit FieldOnChange(item.FieldName, value);
}

// For D0101, the forbidden characters are removed before anything is stored, and the edit shows
// the cleaned text.
void TfmInforAggregateSheet::textEdited(TPage& p, const TDBField& item, const QString& typed)
{
    auto* edit = qobject_cast<QLineEdit*>(p.Fields.value(item.FieldName));
    QString text = typed;
    if (item.FieldName == QLatin1String("D0101")) {
        const QString clean = WithoutForbiddenOrgNameChars(text);
        if (clean != text && edit) {
            // Example: six characters typed, five left after cleaning, cursor at 6: the cursor
            // goes to 5. qMax keeps it from going below 0.
            const int cursor = edit->cursorPosition() - int(text.size() - clean.size());
            edit->setText(clean);
            edit->setCursorPosition(qMax(0, cursor));
        }
        text = clean;
    }
    if (!ensureEditing(p)) {
        refresh(p);
        return;
    }
    // Writing the typed text back with m_refreshing set keeps this slot from running again for it.
    if (edit && edit->text() != text) {
        // Inserting the row refreshed the fields; the typed text stays.
        m_refreshing = true;
        edit->setText(text);
        m_refreshing = false;
    }
    TRecordSet& r = *p.Record;
    // For numeric items, blank text is stored as null, and any other text is stored trimmed.
    if (item.FieldType == dbftInt || item.FieldType == dbftDouble)
        r.SetValue(item.FieldName, text.trimmed().isEmpty() ? QVariant() : QVariant(text.trimmed()));
    else
        r.SetValue(item.FieldName, text);
}

// Builds the code list's filter from the current row's values. Any exception leaves the list
// unfiltered instead of stopping the edit.
void TfmInforAggregateSheet::applyCodeFilter(TPage& p, TCustomDBLookUpCombox* box, const TDBField& item)
{
    const TRecordSet& r = *p.Record;
    const TRecordValues values = [&r](const QString& name) { return r.Text(name); };
    // A filter that cannot be built leaves the list unfiltered.
    try {
        const TCodeFilter filter = CodeFieldFilter(BusinessName(), item.FieldName, values);
        const QString condition = CodeListCondition(item.Lookup->FromTable.toUpper(), filter);
        if (p.Table == QLatin1String("D01") && item.FieldName == QLatin1String("D0127")) {
            // An organization is never offered as its own parent, nor one
            // of the organizations below it.
            const QString own = r.Text(QStringLiteral("D0107")).trimmed();
            // Example: for own code 001, the list excludes 001 and every code starting with 001.
            box->SetFilter(
                TLookupFilter{QStringLiteral("D0107 <> ? AND D0107 NOT LIKE ?"), {own, own + QStringLiteral(".%")}});
        } else if (condition.isEmpty())
            box->SetFilter(std::nullopt);
        else
            box->SetFilter(TLookupFilter{condition, {}});
    } catch (const std::exception&) {
        box->SetFilter(std::nullopt);
    }
}

// Works on the page shown last. CodeChooserRefusal can stop the chooser and its message is shown.
// A code that is picked is committed through the box, which then runs the same path as a typed
// code.
void TfmInforAggregateSheet::ChooseCode(TCustomDBLookUpCombox* box, const TDBField& item)
{
    TPage* p = page(m_lastPageIndex);
    if (!p || !item.Lookup)
        return;
    const TRecordSet& r = *p->Record;
    const TRecordValues values = [&r](const QString& name) { return r.Text(name); };
    if (const std::optional<QString> refusal = CodeChooserRefusal(item.FieldName, values)) {
        ShowInfo(this, *refusal);
        return;
    }
    // The chooser shows the whole tree the filter admits, grouping codes too.
    const TCodeFilter filter = CodeFieldFilter(BusinessName(), item.FieldName, values);
    const TLookupFilter lookupFilter{filter.sqlText(), {}};
    // The picker runs its own event loop, in which a grid may close (and
    // delete) its cell editor.
    const QPointer<TCustomDBLookUpCombox> guarded(box);
    const std::optional<QString> chosen =
        PickCode(box->Code(), item.Lookup->FromTable, box->ChoiceRule().AllowAnyCode,
                 filter.isEmpty() ? nullptr : &lookupFilter, item.Caption, item.FieldName, this);
    if (chosen && guarded)
        guarded->CommitCode(*chosen);
}

// Checks the page's shown items against the record, using m_clock when set and SystemClock
// otherwise. On a failure, it focuses the failing field, or the failing cell of the current grid
// row, and returns the message. An empty result means the record passed.
QString TfmInforAggregateSheet::CheckPage(TRecordSet& record)
{
    TPage* p = pageOf(record);
    if (!p)
        return {};
    const TItemCheckFailure failure = CheckSheetItems(p->Items, record, m_clock ? *m_clock : SystemClock());
    if (!failure.Failed())
        return {};
    if (p->IsCard) {
        if (QWidget* field = p->Fields.value(failure.Item))
            field->setFocus();
    } else if (p->Grid) {
        const int column = p->GridModel->ColumnOf(failure.Item);
        if (column >= 0) {
            p->Grid->setCurrentIndex(p->GridModel->index(p->GridModel->CurrentRow(), column));
            p->Grid->setFocus();
        }
    }
    return failure.Message;
}

// Bundles what SaveRecord and DeleteRecord need. ItemChecks runs the page's item checks first, and
// runs SubSetBeforePost only when they pass. deleting reaches SubSetWritesWith.
TSaveRequest TfmInforAggregateSheet::request(TPage& p, bool deleting)
{
    TSaveRequest r;
    r.Db = m_db;
    r.Record = p.Record.get();
    r.Business = BusinessName();
    r.SetNames = p.Table;
    r.Clock = m_clock;
    r.ExplainError = m_hooks.ExplainSaveError;
    TRecordSet* record = p.Record.get();
    if (m_hooks.SubSetWritesWith)
        r.AfterWrite = [this, record, deleting] { m_hooks.SubSetWritesWith(*record, deleting); };
    r.ItemChecks = [this, record] {
        QString message = CheckPage(*record);
        if (message.isEmpty() && m_hooks.SubSetBeforePost)
            message = m_hooks.SubSetBeforePost(*record);
        return message;
    };
    return r;
}

// A page with nothing being edited counts as saved. After the outcome is shown, the matching hook
// runs, and the page is refreshed whatever the result.
TSaveResult TfmInforAggregateSheet::SavePage(int pageIndex)
{
    TPage* p = page(pageIndex);
    if (!p || !p->Record || !p->Record->IsEditing())
        return TSaveResult::Saved;
    if (p->Grid && p->Grid->indexWidget(p->Grid->currentIndex()) == nullptr)
        p->Grid->setFocus(); // an open cell editor hands its value over first
    const TSaveResult result = ShowSaveOutcome(this, SaveRecord(request(*p)), [this, p] { reread(*p); });
    if (result == TSaveResult::Saved) {
        if (m_hooks.SubSetAfterPost)
            m_hooks.SubSetAfterPost(*p->Record);
    } else if (m_hooks.SubSetPostError) {
        m_hooks.SubSetPostError(*p->Record, result);
    }
    refresh(*p);
    return result;
}

// Returns whether the user may leave the page. It returns true with nothing pending, or while a
// question is already open. Yes saves and allows leaving only when the save succeeds, and No
// discards the edits.
bool TfmInforAggregateSheet::AskSavePage(int pageIndex)
{
    TPage* p = page(pageIndex);
    if (!p || !p->Record || !p->Record->IsEditing() || m_asking)
        return true;
    m_asking = true;
    const bool save = AskConfirm(this, QStringLiteral("是否保存修改？"));
    bool mayLeave = true;
    if (save) {
        mayLeave = SavePage(pageIndex) == TSaveResult::Saved;
    } else {
        p->Record->Cancel();
        refresh(*p);
    }
    m_asking = false;
    return mayLeave;
}

// A card returns the item's field, looked up in upper case. A grid page returns the grid itself
// when the item has a column. Anything else gives null.
QWidget* TfmInforAggregateSheet::FindItemControl(const QString& item, int pageIndex) const
{
    const TPage* p = page(pageIndex);
    if (!p)
        return nullptr;
    if (p->IsCard)
        return p->Fields.value(item.toUpper());
    if (p->Grid && p->GridModel->ColumnOf(item) >= 0)
        return p->Grid;
    return nullptr;
}

// Pending edits are saved first, and a failed save stops the insert.
void TfmInforAggregateSheet::insertClicked()
{
    TPage* p = page(m_lastPageIndex);
    if (!p || !p->Record)
        return;
    if (p->Record->IsEditing() && SavePage(m_lastPageIndex) != TSaveResult::Saved)
        return;
    insertRow(*p);
}

// Nothing happens on an empty or unopened set. A row being inserted was never written, so it is
// only cancelled. SubSetBeforeDelete can veto the delete.
void TfmInforAggregateSheet::deleteClicked()
{
    TPage* p = page(m_lastPageIndex);
    if (!p || !p->Record || p->Record->State() == TDataSetState::dsInactive || p->Record->IsEmpty())
        return;
    TRecordSet& r = *p->Record;
    if (r.State() == TDataSetState::dsInsert) {
        r.Cancel(); // the new row was never saved
        refresh(*p);
        return;
    }
    if (m_hooks.SubSetBeforeDelete && !m_hooks.SubSetBeforeDelete(r))
        return;
    const TSaveResult result = ShowSaveOutcome(this, DeleteRecord(request(*p, true)), [this, p] { reread(*p); });
    if (result == TSaveResult::Saved) {
        if (m_hooks.SubSetAfterDelete)
            m_hooks.SubSetAfterDelete(r);
    } else if (m_hooks.SubSetPostError) {
        m_hooks.SubSetPostError(r, result);
    }
    refresh(*p);
}

void TfmInforAggregateSheet::cancelClicked()
{
    TPage* p = page(m_lastPageIndex);
    if (!p || !p->Record)
        return;
    p->Record->Cancel();
    refresh(*p);
}

// The only action without a button: it puts the shown page into edit, or adds a row when the set
// is empty.
void TfmInforAggregateSheet::editClicked()
{
    if (TPage* p = page(m_lastPageIndex); p && p->Record)
        ensureEditing(*p);
}

// Relays out a card when its box is resized. Turns Enter into Tab in a field. Refits a code list
// when a code field gets focus.
bool TfmInforAggregateSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        for (const auto& p : m_pages)
            if (p->IsCard && p->Box == watched && p->Content)
                layoutCard(*p);
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w)
        return QFrame::eventFilter(watched, event);
    // The code box and its line edit carry the item on the box.
    QWidget* field = w->property("varnelItem").isValid() ? w : w->parentWidget();
    const QString item = field ? field->property("varnelItem").toString() : QString();
    if (item.isEmpty())
        return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            postTab(field);
            // A code box commits its text itself; a line edit has nothing more to do.
            return qobject_cast<QLineEdit*>(field) != nullptr;
        }
    } else if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // Entering the field fits its list to the record; coming back from
        // its own list keeps the list the entry was chosen from.
        if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(field)) {
            // Item definitions come from the page shown last, the page whose fields have focus.
            TPage* p = page(m_lastPageIndex);
            const TDBField* dbItem = p ? p->Model->FindField(item) : nullptr;
            if (p && dbItem && dbItem->Lookup)
                applyCodeFilter(*p, box, *dbItem);
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Walks the parent chain, so widgets in other windows whose parents lead back to the sheet count
// as inside.
bool TfmInforAggregateSheet::contains(const QWidget* w) const
{
    // Across windows too: the code box's popups and the sheet's own dialogs
    // count as inside.
    for (; w; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

// Asks about pending edits only when focus moves from inside the sheet to a widget outside it.
// Focus lost to no widget is ignored.
void TfmInforAggregateSheet::focusChanged(QWidget* old, QWidget* now)
{
    if (!old || !now || !contains(old) || contains(now))
        return;
    AskSavePage(m_lastPageIndex);
}

/*
 * Hosts one information aggregation sheet restricted to a single set, with its tab bar hidden and
 * a close button added beside the sheet's row buttons. OpenSet fills the sheet's hooks with this
 * window's rules, binds the business, loads the rows for the key, and gives new rows a SORTID when
 * the set has that item. updateInsert keeps the insert button in step after cancels, saves and
 * deletes. ShowSubSet creates the window, opens the set and shows it modally, turning an
 * EVarnelError into a message.
 */
#include "client/records/ui/FmSubSet.h"

#include "client/records/BlankRows.h"
#include "client/records/RecordSet.h"
#include "client/records/SaveErrorTexts.h"
#include "client/records/SubSetRows.h"
#include "client/records/ui/FmInforAggregateSheet.h"
#include "client/shell/DMComPty.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QAction>
#include <QLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

TFmSubSet::TFmSubSet(QWidget* parent) : TFmBasicForm(parent)
{
    setObjectName(QStringLiteral("TFmSubSet"));
    setWindowTitle(QStringLiteral("子集信息"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(760, 360);
    auto* layout = new QVBoxLayout(this);
    m_sheet = new TfmInforAggregateSheet(this);
    layout->addWidget(m_sheet, 1);
    // These are the sheet's own buttons under the window's names; their clicks stay wired to the
    // sheet.
    btnInsert = m_sheet->btnInsert;
    btnDelete = m_sheet->btnDelete;
    btnPost = m_sheet->btnPost;
    btnCancel = m_sheet->btnCancel;
    // "关  闭" stands below the row buttons.
    btnClose = new QPushButton(QStringLiteral("关  闭"), btnPost->parentWidget());
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    // The close button goes before the last item of the buttons' layout; with any other layout
    // type it is parented but not placed.
    if (auto* buttons = qobject_cast<QVBoxLayout*>(btnPost->parentWidget()->layout()))
        buttons->insertWidget(buttons->count() - 1, btnClose);
    // With autoDefault off, Enter in a field does not press a row button as the dialog's default
    // button.
    for (QPushButton* b : {btnInsert, btnDelete, btnPost, btnCancel})
        b->setAutoDefault(false);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    // A cancel can change which rows exist, so the insert button is checked again.
    connect(m_sheet->actCancel, &QAction::triggered, this, [this] { updateInsert(); });
}

TFmSubSet::~TFmSubSet() = default;

TRecordSet* TFmSubSet::Record() const { return m_sheet->CurrentRecord(); }

QTableView* TFmSubSet::Grid() const { return m_sheet->findChild<QTableView*>(QStringLiteral("Grid_") + m_set); }

void TFmSubSet::OpenSet(const QString& businessName, const QString& set, const QString& key)
{
    m_business = businessName;
    m_set = set.trimmed().toUpper();
    m_key = key;
    m_keyItem = SubSetKeyItem(businessName);
    // A missing current structure counts the same as an unknown business.
    TCustomBusiness* business = CurrentCustomStructure ? CurrentCustomStructure->FindBusiness(businessName) : nullptr;
    if (!business)
        throw EVarnelError(QStringLiteral("没有找到业务的自定义信息结构。"));

    TSheetHostHooks hooks;
    hooks.SubSetBeforeInsert = [this](TRecordSet& r) { return !AddWaitsForBlankRow(r, m_keyItem); };
    // Without a derive function, the empty message lets the save go on.
    hooks.SubSetBeforePost = [this](TRecordSet& r) { return m_beforePost ? m_beforePost(r) : QString(); };
    hooks.SubSetAfterPost = [this](TRecordSet&) {
        // Boxes belong to the sheet: focus moving into them is not leaving it.
        ShowInfo(m_sheet, QStringLiteral("保存成功！"));
        updateInsert();
    };
    hooks.SubSetBeforeDelete = [this](TRecordSet&) {
        return AskConfirm(m_sheet, QStringLiteral("确定要删除吗？"), false);
    };
    // The set keeps a row for the record: the last row deleted leaves its
    // blank row, written by the same action.
    hooks.SubSetWritesWith = [this](TRecordSet& r, bool deleted) {
        if (deleted)
            InsertBlankRowIfEmpty(r.Database(), m_set, m_key);
    };
    hooks.SubSetAfterDelete = [this](TRecordSet& r) {
        // Reading the rows again shows what the delete and its blank-row write left behind.
        r.Refresh();
        updateInsert();
    };
    hooks.ExplainSaveError = RegCardSaveErrorText;
    m_sheet->SetConnection(ADOConParty());
    m_sheet->SetStructure(CurrentCustomStructure.get());
    m_sheet->SetKeyItem(m_keyItem);
    m_sheet->SetClock(m_clock);
    m_sheet->SetHostHooks(std::move(hooks));
    // The restriction must come before SetBusiness, which builds the tabs.
    m_sheet->RestrictToTable(m_set);
    m_sheet->SetBusiness(business);
    // The page is missing when the business does not show the set; ShowSubSet catches this throw
    // and shows its message.
    if (m_sheet->PageIndexOf(m_set) < 0)
        throw EVarnelError(QStringLiteral("“%1”不显示信息集%2。").arg(business->Caption, m_set));
    m_sheet->PgCtrlTable->tabBar()->hide();
    m_sheet->LoadPage(key, m_set);
    if (TRecordSet* r = Record(); r && r->HasItem(QStringLiteral("SORTID"))) {
        // A new row stands after the record's others; its number is taken
        // inside the save's transaction.
        const QString set = m_set, keyItem = m_keyItem, recordKey = m_key;
        r->BeforePost = [set, keyItem, recordKey](TRecordSet& record) {
            // Only an inserted row whose SORTID is still null gets a number; a value already given
            // is kept.
            if (record.State() != TDataSetState::dsInsert || !record.IsNull(QStringLiteral("SORTID")))
                return;
            record.SetValue(QStringLiteral("SORTID"), NextSortId(record.Database(), set, keyItem, recordKey));
        };
    }
    updateInsert();
}

void TFmSubSet::updateInsert()
{
    const TRecordSet* r = Record();
    // Disabled when no page record exists, or while the blank row waits to be filled.
    btnInsert->setEnabled(r && !AddWaitsForBlankRow(*r, m_keyItem));
}

void TFmSubSet::reject()
{
    // Unsaved changes are offered for saving ("是否保存修改？"); a save that
    // is refused keeps the window open.
    if (m_sheet->LastPageIndex() >= 0 && !m_sheet->AskSavePage(m_sheet->LastPageIndex()))
        return;
    TFmBasicForm::reject();
}

void ShowSubSet(QWidget* owner, const QString& title, const QString& businessName, const QString& set,
                const QString& key, std::function<QString(TRecordSet&)> beforePost)
{
    // The unique_ptr destroys the window if OpenSet throws; otherwise ShowModalWindow takes it.
    auto window = std::make_unique<TFmSubSet>(owner);
    window->setWindowTitle(title);
    window->SetBeforePost(std::move(beforePost));
    try {
        window->OpenSet(businessName, set, key);
    } catch (const EVarnelError& e) {
        ShowInfo(owner, e.message());
        return;
    }
    ShowModalWindow(std::move(window), owner);
}

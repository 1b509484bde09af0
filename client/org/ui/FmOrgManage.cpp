/*
 * The organization manager window: it builds a frame of tree, list, six status panels and buttons,
 * and ties tree and list together so that picking a node lists that organization with its
 * siblings, and picking a row selects its node. Every list query starts from scopedBuilder, which
 * confines it to the current user's scope, and then adds a parent, subtree or name condition.
 * ListedParentCode records whose children the list shows, so a move between siblings only moves
 * the row; TreeSyncSuppressed and NameSearchActive keep tree and list from driving each other in a
 * loop. Each menu action, and each button bound to one, goes through Dispatch.
 */
#include "client/org/ui/FmOrgManage.h"

#include "client/admin/ui/FmManageID.h"
#include "client/exchange/OrgTreeTransfer.h"
#include "client/exchange/ui/ExchangeWindows.h"
#include "client/org/OrgDeletion.h"
#include "client/org/OrgFunctions.h"
#include "client/org/OrgScope.h"
#include "client/org/OrgUnitOrder.h"
#include "client/org/ui/FmOrgInnerTransfer.h"
#include "client/org/ui/FmOrgRegCard.h"
#include "client/org/ui/LeaderList.h"
#include "client/org/ui/OrgSearchWindows.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/query/SubtreeRestriction.h"
#include "client/query/ui/InformationList.h"
#include "client/records/OperationLog.h"
#include "client/records/RecordSet.h"
#include "client/records/ui/FmBatModify.h"
#include "client/records/ui/FmInforAggregateSheet.h"
#include "client/report/roster/ui/FmRoster.h"
#include "client/rights/FunctionMenu.h"
#include "client/rights/ui/FrmChoosePartyOrg.h"
#include "client/rights/ui/FrmOrgSelect.h"
#include "client/rights/ui/FunctionMenuBar.h"
#include "client/rights/ui/OrgScopeTree.h"
#include "client/shell/DMComPty.h"
#include "client/shell/LauncherCommands.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/FmAbout.h"
#include "client/shell/ui/FmHelp.h"
#include "client/shell/ui/FrmFlashJacket.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/stat/ui/StatWindows.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/config/ProgramDir.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"
#include "common/widgets/FmProgressBar.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>

namespace {

// Functions that run while no organization exists yet.
const QSet<int> kWithoutTree{OrgFunction::NewOrganization, OrgFunction::Help, OrgFunction::About, OrgFunction::Support,
                             OrgFunction::TreeImport};

// The condition "the item lies in the subtree of code" as builder conditions:
// the code itself, or a code that begins with it and ".".
void AddSubtree(TSQLBuilder& builder, const QString& item, const QString& code)
{
    // The first condition opens a bracket and is joined by OR, and the second closes it. For code
    // "430.101" this matches "430.101" and "430.101.001" but not "430.1011", because the dot is
    // appended before the prefix test.
    builder.AddCondition(ItemCondition("D01", item, coEqual, code, clOr, "(", ""));
    builder.AddCondition(ItemCondition("D01", item, coLeftContain, code + u'.', clAnd, "", ")"));
}

// The condition "the organization's parent is parent"; a top organization's
// parent code is empty or missing.
void AddParent(TSQLBuilder& builder, const QString& parent)
{
    // A parent made only of spaces counts as empty, so those organizations are listed as top
    // organizations through a null test.
    if (parent.trimmed().isEmpty())
        builder.AddCondition(ItemCondition("D01", "D0127", coNull, QString()));
    else
        builder.AddCondition(ItemCondition("D01", "D0127", coEqual, parent.trimmed()));
}

} // namespace

TfmOrgManage::TfmOrgManage(QWidget* parent) : TfmOrgSearchResult(parent)
{
    setObjectName(QStringLiteral("TfmOrgManage"));
    setWindowTitle(QStringLiteral("党组织信息管理"));
    // The inherited panel and status bar are hidden; the frame built below supplies its own status
    // panels.
    Panel6->hide();
    StatusBar->hide();

    // The panels alternate caption and value: panel 1 holds the user name, panel 3 the current
    // organization and panel 5 the list count, and later code writes these indices directly.
    const TManagerFrame frame = BuildManagerFrame(QStringLiteral("党组织名称"),
                                                  {QStringLiteral("当前用户"), QString(), QStringLiteral("当前组织"),
                                                   QString(), QStringLiteral("当前组织数"), QString()});
    MainMenu = frame.Menu;
    edtName = frame.Name;
    btnName = frame.Search;
    TWvParty = frame.Tree;
    m_panels = frame.Panels;
    btnInsert = AddButton(frame.Top, "btnInsert", QStringLiteral("新增组织"));
    btnModify = AddButton(frame.Top, "btnModify", QStringLiteral("修改组织"));
    btnDelete = AddButton(frame.Top, "btnDelete", QStringLiteral("删除组织"));

    // The name search always uses the edit's current text; SearchByName refuses empty text itself.
    connect(btnName, &QPushButton::clicked, this, [this] { SearchByName(edtName->text()); });
    connect(TWvParty, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) {
        // A click ends name-search mode, so the list follows the tree again.
        NameSearchActive = false;
        treeSelected(node);
    });
    connect(TWvParty, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
        // Keyboard moves in the tree are followed only while no name-search result is listed, so
        // the search result is not replaced by moving through the tree.
        if (node && !NameSearchActive)
            treeSelected(node);
    });
    // Collapsing a node also selects it, and the list moves to that node's siblings.
    connect(TWvParty, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* node) { treeSelected(node); });
    // The inherited double-click handlers are removed first, so a double click only triggers the
    // modify action. Nothing happens when the menu has no such action.
    disconnect(List(), &QAbstractItemView::doubleClicked, nullptr, nullptr);
    connect(List(), &QAbstractItemView::doubleClicked, this, [this] {
        if (QAction* a = m_actions.value(OrgFunction::ModifyOrganization))
            a->trigger();
    });
    m_listMenu = new QMenu(this);
    m_listMenu->setObjectName(QStringLiteral("ListPopup"));
    m_listMenu->addAction(SaveAsAction());
    List()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The pop-up position arrives in viewport coordinates and is mapped to the screen before the
    // menu opens.
    connect(List(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_listMenu->popup(List()->viewport()->mapToGlobal(at)); });
    buildFunctions();
    AddSaveAsToSystemMenu(MainMenu);
}

void TfmOrgManage::buildFunctions()
{
    // m_actions maps each function id to its menu action, and every action calls Dispatch with its
    // id. A function missing from the menu has no entry, so value() returns null for it.
    m_actions = BuildDispatchedFunctionMenu(this, OrgFunction::ModuleRoot, MainMenu, 2, ADOConParty(),
                                            [this](int id) { Dispatch(id); });
    // The three top buttons trigger the same actions, so they pass through the same dispatcher and
    // right checks.
    BindButtonToFunction(btnInsert, m_actions, OrgFunction::NewOrganization);
    BindButtonToFunction(btnModify, m_actions, OrgFunction::ModifyOrganization);
    BindButtonToFunction(btnDelete, m_actions, OrgFunction::DeleteOrganization);
    // The tree travels between stand-alone installations only; whole
    // organizations move in and out of a network client through its server.
    const TVersionType kind = SystemInfo().VersionType;
    QList<int> hidden;
    // Tree export and import are hidden on every kind of installation except vtSingle. A network
    // client also loses the whole-transfer functions.
    if (kind != TVersionType::vtSingle)
        hidden << OrgFunction::TreeExport << OrgFunction::TreeImport;
    if (kind == TVersionType::vtNetWorkClient)
        hidden << OrgFunction::WholeTransferOut << OrgFunction::WholeTransferIn;
    for (int id : hidden)
        if (QAction* a = m_actions.value(id)) {
            // The actions are disabled as well as hidden, so their shortcuts do not fire either.
            a->setVisible(false);
            a->setEnabled(false);
        }
}

QString TfmOrgManage::StatusText(int panel) const
{
    // QList::value returns null for an index out of range, so any panel number gives empty text
    // rather than failing.
    return m_panels.value(panel) ? m_panels[panel]->text() : QString();
}

std::unique_ptr<TSQLBuilder> TfmOrgManage::scopedBuilder() const
{
    // The builder is cloned, so the conditions added by callers never pile up on the window's own
    // SQLBuilder.
    auto builder = SQLBuilder()->Clone();
    const TUser& user = SystemInfo().CurrentUser;
    const TOrgScope scope(user);
    // A scope with a root code limits results to that subtree. A scope without a root that reaches
    // everything adds no condition at all.
    if (!scope.rootCode().isEmpty())
        AddSubtree(*builder, QStringLiteral("D0107"), scope.rootCode());
    else if (!scope.reachesAll())
        builder->AddCondition(ItemCondition("D01", "D0107", coNull, QString())); // reaches nothing
    return builder;
}

bool TfmOrgManage::PrepareList(std::unique_ptr<TSQLBuilder> builder, const QString& businessName)
{
    // The builder and business name are set before the items are required, because RequireListItem
    // and AddSort work on SQLBuilder.
    SetSQLBuilder(std::move(builder));
    SetBusinessName(businessName);
    SQLBuilder()->SetMainTable(QStringLiteral("D01"));
    // Code, name, category and parent must be columns of the list, because FindRow, CurrentName
    // and the tree sync read them from rows.
    RequireListItem(QStringLiteral("D01"), QStringLiteral("D0107"));
    RequireListItem(QStringLiteral("D01"), QStringLiteral("D0101"));
    RequireListItem(QStringLiteral("D01"), QStringLiteral("D0121"));
    RequireListItem(QStringLiteral("D01"), QStringLiteral("D0127"));
    // Rows are sorted by code, so siblings appear in code order.
    SQLBuilder()->AddSort(
        std::make_shared<TSQLSort>(CurrentStructure->FindField(QStringLiteral("D01"), QStringLiteral("D0107"))));
    List()->SetBusinessName(businessName);
    SetUpSheet(QStringLiteral("D0107"));
    addSheetButtons();
    // Panel 1 shows the user name.
    m_panels[1]->setText(SystemInfo().CurrentUser.UserName);
    LoadTree();
    // The next treeSelected compares the node's parent with this value and reopens the list when
    // they differ.
    ListedParentCode = QStringLiteral("001");
    if (TWvParty->topLevelItemCount() > 0) {
        // When a tree exists, selecting its first node lists it with its siblings.
        selectFirstNode();
    } else {
        // With no tree in scope, the list shows the organizations whose parent matches the user's
        // parent code.
        SetListBuilder(scopedBuilder());
        AddParent(*ListBuilder(), SystemInfo().CurrentUser.OrgParentCode);
        OpenBuilder(*ListBuilder());
        ShowCount();
    }
    return true;
}

void TfmOrgManage::addSheetButtons()
{
    // PrepareList can run more than once; the existing buttons stop a second set from being added.
    if (btnRowUp)
        return;
    // Below the sheet's own buttons: picking leaders and moving rows of the
    // hand-ordered sets, shown on the pages they serve.
    QWidget* panel = Sheet()->findChild<QWidget*>(QStringLiteral("pnlButtons"));
    // Without the sheet's button panel, the buttons are parented to the sheet and stay out of any
    // layout.
    QLayout* buttons = panel ? panel->layout() : nullptr;
    const auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, panel ? panel : Sheet());
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        if (buttons)
            buttons->addWidget(b);
        // Each button starts hidden; sheetPageChanged shows the ones that serve the current page.
        b->hide();
        return b;
    };
    btnPickLeaders = button("btnPickLeaders", QStringLiteral("提取成员"));
    btnRowUp = button("btnRowUp", QStringLiteral("上  移"));
    btnRowDown = button("btnRowDown", QStringLiteral("下  移"));
    connect(btnPickLeaders, &QPushButton::clicked, this, [this] {
        // The sheet reloads only when the leader list reports that it changed something.
        if (TLeaderList::OpenLeaderList(ADOConParty(), Sheet()->CurrentKey(), this))
            LoadSheet();
    });
    connect(btnRowUp, &QPushButton::clicked, this, [this] { moveSheetRow(true); });
    connect(btnRowDown, &QPushButton::clicked, this, [this] { moveSheetRow(false); });
    connect(Sheet(), &TfmInforAggregateSheet::PgCtrlTableOnChange, this, &TfmOrgManage::sheetPageChanged);
    // The buttons are set once for the page already open, because the page-change signal fires
    // only on later changes.
    sheetPageChanged(Sheet()->CurrentTable());
}

void TfmOrgManage::sheetPageChanged(const QString& table)
{
    // D16 and D30 are the hand-ordered sets, so the move buttons show only on their pages. Leader
    // picking shows only on D30.
    const bool ordered = table == QLatin1String("D16") || table == QLatin1String("D30");
    btnPickLeaders->setVisible(table == QLatin1String("D30"));
    btnRowUp->setVisible(ordered);
    btnRowDown->setVisible(ordered);
}

void TfmOrgManage::moveSheetRow(bool up)
{
    TRecordSet* record = Sheet()->CurrentRecord();
    const QString table = Sheet()->CurrentTable();
    // Nothing moves when there is no row, the set is empty, an edit is pending, or no organization
    // row is current.
    if (!record || record->IsEmpty() || record->IsEditing() || CurrentKey().isEmpty())
        return;
    // ROW_ID picks the row inside the table for the current organization, and MoveRow swaps its
    // place with its neighbour's.
    const qint64 rowId = record->Value(QStringLiteral("ROW_ID")).toLongLong();
    MoveRow(ADOConParty(), table, CurrentKey(), rowId, up);
    Sheet()->RefreshPage(); // the moved row stays highlighted in its new place
}

void TfmOrgManage::SubSetAfterPost(TRecordSet& record)
{
    // The base class handles the post first; only posts to D01 change what the tree shows.
    TfmOrgSearchResult::SubSetAfterPost(record);
    if (record.TableName() != QLatin1String("D01"))
        return;
    // The node follows a name or category changed in the sheet.
    const QString code = record.Text(QStringLiteral("D0107")).trimmed();
    // An organization without a node (for example, one outside the loaded tree) leaves the tree
    // unchanged.
    QTreeWidgetItem* node = TWvParty->FindNodeById(code);
    TNodeDataItem* data = node ? TFastTreeView::NodeData(node) : nullptr;
    if (!data)
        return;
    data->Text = record.Text(QStringLiteral("D0101")).trimmed();
    data->ExtraText = record.Text(QStringLiteral("D0121")).trimmed();
    node->setText(0, data->Text);
    // The status panel is rewritten only when the edited organization is the selected one.
    if (code == SelectedOrgCode)
        m_panels[3]->setText(data->Text);
}

void TfmOrgManage::LoadTree() { FillOrgScopeTree(*TWvParty, ADOConParty(), SystemInfo().CurrentUser); }

void TfmOrgManage::selectFirstNode()
{
    if (QTreeWidgetItem* first = TWvParty->topLevelItem(0)) {
        {
            const QSignalBlocker block(TWvParty);
            // Signals are blocked so setCurrentItem does not run treeSelected through
            // currentItemChanged; the explicit call below runs it exactly once.
            TWvParty->setCurrentItem(first);
        }
        treeSelected(first);
    }
}

void TfmOrgManage::SelectOrganization(const QString& code)
{
    QTreeWidgetItem* node = TWvParty->FindNodeById(code);
    // An unknown code leaves the selection and the list as they are.
    if (!node)
        return;
    {
        const QSignalBlocker block(TWvParty);
        // SelectById runs with signals blocked, so the handlers do not fire; treeSelected below
        // runs once with the node found.
        TWvParty->SelectById(code);
    }
    NameSearchActive = false;
    treeSelected(node);
}

void TfmOrgManage::treeSelected(QTreeWidgetItem* node)
{
    const TNodeDataItem* data = TFastTreeView::NodeData(node);
    if (!data)
        return;
    // The name edit is cleared because the list no longer shows a search result.
    edtName->clear();
    SelectedOrgCode = data->Id;
    SelectedOrgCategory = data->ExtraText;
    TreeSyncSuppressed = true;
    m_panels[3]->setText(data->Text);
    // The list is reopened only when the parent changes. For example, clicking 430.101 and then
    // 430.102 (both below 430) only moves the highlighted row.
    if (data->ParentId != ListedParentCode) {
        SetListBuilder(scopedBuilder());
        AddParent(*ListBuilder(), data->ParentId);
        OpenBuilder(*ListBuilder());
        ShowCount();
    }
    TreeSyncSuppressed = true;
    // Suppression is kept on around SelectRow, so the row change does not call back into
    // CurrentRowChanged and reselect the node.
    SelectRow(FindRow(QStringLiteral("D0107"), data->Id));
    // The parent is recorded only after the list and row are in place, so the next selection can
    // compare against it.
    ListedParentCode = data->ParentId;
    TreeSyncSuppressed = false;
}

void TfmOrgManage::CurrentRowChanged(int row)
{
    TfmOrgSearchResult::CurrentRowChanged(row);
    // A row chosen in the list selects its node, unless the tree itself or
    // the name search put the list where it is.
    if (TreeSyncSuppressed || NameSearchActive || CurrentKey().isEmpty())
        return;
    if (QTreeWidgetItem* node = TWvParty->FindNodeById(CurrentKey())) {
        // The node is selected with signals blocked, so treeSelected does not reopen the list that
        // the user is moving through.
        const QSignalBlocker block(TWvParty);
        TWvParty->SelectById(CurrentKey());
        SelectedOrgCode = CurrentKey();
        SelectedOrgCategory = TFastTreeView::NodeData(node)->ExtraText;
        m_panels[3]->setText(CurrentName());
    }
}

void TfmOrgManage::ShowCount()
{
    TfmOrgSearchResult::ShowCount();
    // Panel 5 repeats the list count next to the organization name.
    m_panels[5]->setText(ListCountText());
}

void TfmOrgManage::SearchByName(const QString& name)
{
    // The flag is set before the checks, so even a refused search stops keyboard moves in the tree
    // from driving the list.
    NameSearchActive = true;
    if (name.trimmed().isEmpty()) {
        ShowInfo(this, QStringLiteral("请先输入党组织名称!"));
        return;
    }
    if (SelectedOrgCode.isEmpty()) {
        ShowInfo(this, QStringLiteral("请先选中要查询的党组织!"));
        return;
    }
    // The search covers the selected organization and everything below it, matching names that
    // contain the trimmed text.
    SetListBuilder(scopedBuilder());
    AddSubtree(*ListBuilder(), QStringLiteral("D0107"), SelectedOrgCode);
    ListBuilder()->AddCondition(ItemCondition("D01", "D0101", coContain, name.trimmed()));
    OpenBuilder(*ListBuilder());
    ShowCount();
    // The list no longer shows one parent's children. After this, the next node whose parent is
    // not empty reopens the list.
    ListedParentCode.clear();
}

bool TfmOrgManage::requireNode()
{
    // Both a code and a current tree item are needed, because a code can remain after the tree has
    // lost its selection.
    if (SelectedOrgCode.isEmpty() || !TWvParty->currentItem()) {
        ShowInfo(this, QStringLiteral("请先选择党组织!"));
        return false;
    }
    return true;
}

void TfmOrgManage::Dispatch(int id)
{
    // With no organization in the tree, only the functions in kWithoutTree run; every other
    // function is refused here.
    if (TWvParty->topLevelItemCount() == 0 && !kWithoutTree.contains(id)) {
        ShowInfo(this, QStringLiteral("请先建立党组织!"));
        return;
    }
    // The caption is used for the "not available" message; a function without an action is named
    // by its number.
    const QString caption = m_actions.value(id) ? m_actions.value(id)->text() : QString::number(id);
    // Random and combined statistics of organizations.
    if (RunStatFunction(ADOConParty(), id, QStringLiteral("PartyOrg"), this))
        return;
    switch (id) {
    case OrgFunction::NewOrganization: newOrganization(); return;
    case OrgFunction::ModifyOrganization: modifyOrganization(); return;
    case OrgFunction::DeleteOrganization: deleteOrganization(); return;
    case OrgFunction::Exit: close(); return;
    case OrgFunction::TreeExport: exportTree(); return;
    case OrgFunction::TreeImport: importTree(); return;
    case OrgFunction::WholeTransferOut:
        // The export needs CurrentStructure as well as a selected organization.
        if (SelectedOrgCode.isEmpty() || !CurrentStructure) {
            ShowInfo(this, QStringLiteral("请先选择党组织！"));
            return;
        }
        // The tree is read again only when the export reports success.
        if (OpenInfoExport(ADOConParty(), *CurrentStructure, TExportMode::WholeOrgTransfer, this, SelectedOrgCode,
                           TWvParty->currentItem() ? TWvParty->currentItem()->text(0) : SelectedOrgCode))
            LoadTree();
        return;
    case OrgFunction::WholeTransferIn: wholeTransferIn(); return;
    case OrgFunction::PrintOrgRoster: printOrgRoster(); return;
    case OrgFunction::PrintLeaderRoster: printLeaderRoster(); return;
    case OrgFunction::Help: showHelp(); return;
    case OrgFunction::About: ShowAboutWindow(this, ADOConParty()); return;
    case OrgFunction::Support: ShowSupportWindow(this, ADOConParty()); return;
    case OrgFunction::BatchModify:
        // An empty list is refused before the right is checked.
        if (RowsRead() == 0) {
            ShowInfo(this, QStringLiteral("当前列表中没有信息，不能进行批量修改！"));
            return;
        }
        // The right is checked again when the function runs, and the batch works on the list's own
        // conditions, so it covers exactly the listed rows.
        if (CurrentUserHasFunction(ADOConParty(), id) && ListBuilder()) {
            TFmBatModify window(this);
            window.SetBatchBuilder(*ListBuilder());
            window.OpenBatchModify(QStringLiteral("PartyOrg"), QStringLiteral("D01"));
            // The list is refreshed whether or not the batch changed anything.
            RefreshList();
        } else {
            ShowInfo(this, QStringLiteral("您没有使用此功能的权限！"));
        }
        return;
    case OrgFunction::LeaderOrdering:
    case OrgFunction::UnitOrdering: orderRows(id); return;
    case OrgFunction::CheckRun:
    case OrgFunction::InnerWholeTransfer:
        // Both functions need a selected organization; the inner transfer then branches off before
        // the check-run code.
        if (SelectedOrgCode.isEmpty()) {
            ShowInfo(this, QStringLiteral("请先选择党组织！"));
            return;
        }
        if (id == OrgFunction::InnerWholeTransfer) {
            innerWholeTransfer();
            return;
        }
        // The check runs over SQLBuilder for the selected organization, and the list is refreshed
        // afterwards to show any changes.
        if (ListBuilder() && SQLBuilder()) {
            RunOrgCheck(this, *SQLBuilder(), SelectedOrgCode,
                        TWvParty->currentItem() ? TWvParty->currentItem()->text(0) : SelectedOrgCode);
            RefreshList();
        }
        return;
    case OrgFunction::GeneralSearch:
        if (SQLBuilder()) {
            OpenOrgGeneralSearch(this, *SQLBuilder());
            RefreshList();
        }
        return;
    default: break;
    }
    // The windows of these functions belong to other parts of the system.
    ShowInfo(this, FunctionNotAvailable(caption));
}

// The import needs CurrentStructure; without it the function does nothing.
void TfmOrgManage::wholeTransferIn()
{
    if (!CurrentStructure)
        return;
    // The receiving organization and the new code segment are chosen first;
    // the package is then received below it.
    TfrmOrgSelect chooser(ADOConParty(), this);
    // SelectReceiver gives -1 when there is no organization to receive into and 1 when one was
    // chosen; any other value means the user backed out.
    const int chosen = chooser.SelectReceiver();
    if (chosen == -1) {
        ShowInfo(this, QStringLiteral("库中没有跟单位，无法整建制转入"));
        return;
    }
    if (chosen != 1)
        return;
    // The package is received below the chosen code, and the tree is reloaded on success.
    if (OpenInfoImport(ADOConParty(), *CurrentStructure, TImportMode::InfoClassReceive, chooser.ReceiverCode(), this))
        LoadTree();
}

void TfmOrgManage::printOrgRoster()
{
    if (!SQLBuilder())
        return;
    TfrmChoosePartyOrg chooser(ADOConParty(), this);
    chooser.setWindowTitle(QStringLiteral("打印党组织信息--选择党组织"));
    // The roster is printed only when the chooser was accepted and gave at least one code.
    if (!chooser.ChooseOrg(true, true) || chooser.ChosenCodes.isEmpty())
        return;
    std::unique_ptr<TSQLBuilder> builder = scopedBuilder();
    // The roster covers the user's scope, narrowed to the subtrees of the chosen organizations.
    RestrictToOrgSubtrees(*builder, QStringLiteral("D01"), QStringLiteral("D0107"), chooser.ChosenCodes);
    RunRoster(this, ADOConParty(), QStringLiteral("PartyOrg"), *builder);
}

void TfmOrgManage::printLeaderRoster()
{
    // The leaders of the organization of the list's current row.
    const QString code = CurrentKey().isEmpty() ? SelectedOrgCode : CurrentKey();
    if (code.isEmpty() || !SQLBuilder()) {
        ShowInfo(this, QStringLiteral("请先选择党组织!"));
        return;
    }
    std::unique_ptr<TSQLBuilder> builder = scopedBuilder();
    RestrictToItemValue(*builder, QStringLiteral("D01"), QStringLiteral("D0107"), code);
    RunRoster(this, ADOConParty(), QStringLiteral("Leader"), *builder);
}

void TfmOrgManage::orderRows(int id)
{
    // The leaders or units of the organization whose sheet is shown.
    const QString code = !CurrentKey().isEmpty() ? CurrentKey() : SelectedOrgCode;
    if (code.isEmpty()) {
        ShowInfo(this, QStringLiteral("请先选择党组织！"));
        return;
    }
    // The right is checked again, as the menu may be stale.
    if (!CurrentUserHasFunction(ADOConParty(), id)) {
        ShowInfo(this, QStringLiteral("您没有使用此功能的权限！"));
        return;
    }
    const bool leaders = id == OrgFunction::LeaderOrdering;
    TFmManageID window(this);
    window.setWindowTitle(leaders ? QStringLiteral("班子成员排序") : QStringLiteral("单位排序"));
    // The second argument ("2" for leaders, "3" for units) is passed through as it stands.
    window.OpenManageID(QStringLiteral("PartyOrg"), leaders ? QStringLiteral("2") : QStringLiteral("3"), code);
    // The sheet is reloaded, so it shows the order just set.
    LoadSheet();
}

void TfmOrgManage::innerWholeTransfer()
{
    TFmOrgInnerTransfer window(ADOConParty(), this);
    // The transfer window is modal; the tree and list are read again only when it reports that an
    // organization moved.
    window.exec();
    if (window.TransferDone()) {
        LoadTree();
        RefreshList();
    }
}

void TfmOrgManage::newOrganization()
{
    // When a tree exists, the new organization goes below the selected node. With no tree, the
    // card gets an empty parent and creates a top organization.
    const bool hasTree = TWvParty->topLevelItemCount() > 0;
    if (hasTree && !requireNode())
        return;
    auto card = std::make_unique<TFmOrgRegCard>(this);
    card->SetCardMode(QStringLiteral("0"));
    card->SetCardKey(hasTree ? SelectedOrgCode : QString());
    card->SetCardCategory(hasTree ? SelectedOrgCategory : QString());
    card->SetCardBusiness(QStringLiteral("PartyOrg"));
    card->LoadCard();
    card->exec();
    const QStringList result = card->CardResult();
    // The card is destroyed before the tree is rebuilt; only its result is kept.
    card.reset();
    // The card gives an empty first value when nothing was saved, and then nothing is reloaded.
    if (result.value(0).isEmpty())
        return;
    // The selected code is kept before LoadTree, because the rebuild loses the current item; the
    // parent is then selected again.
    const QString selected = SelectedOrgCode;
    LoadTree();
    ListedParentCode = QStringLiteral("001");
    if (hasTree)
        SelectOrganization(selected);
    else
        selectFirstNode();
    ShowCount();
}

void TfmOrgManage::modifyOrganization()
{
    if (!requireNode() || CurrentKey().isEmpty())
        return;
    const TUser& user = SystemInfo().CurrentUser;
    // On a network client, an ordinary user opening the own organization gets the card in its
    // locked form.
    const bool locked =
        SystemInfo().VersionType == TVersionType::vtNetWorkClient && !user.IsSystemUser && CurrentKey() == user.OrgCode;
    QStringList result;
    if (OpenCardOfCurrent(locked, &result)) {
        // The tree is read again: a changed code moves the whole branch.
        const QString code = NameSearchActive ? QString() : result.value(0);
        LoadTree();
        ListedParentCode = QStringLiteral("001");
        if (code.isEmpty() || !TWvParty->FindNodeById(code))
            selectFirstNode();
        else
            SelectOrganization(code);
    }
    // The list is refreshed even when the card saved nothing.
    RefreshList();
    // Panel 3 takes the current node's name, which catches a rename after a reload.
    if (QTreeWidgetItem* node = TWvParty->currentItem())
        m_panels[3]->setText(TFastTreeView::NodeData(node)->Text);
}

void TfmOrgManage::deleteOrganization()
{
    if (!requireNode() || CurrentKey().isEmpty())
        return;
    const QSqlDatabase db = ADOConParty();
    TUser& user = SystemInfo().CurrentUser;
    const QString code = CurrentKey();
    // The refusal check runs before the confirmation, so the user is not asked about a deletion
    // that cannot happen.
    if (const QString refusal = OrgDeleteRefusal(db, user, code); !refusal.isEmpty()) {
        ShowInfo(this, refusal);
        return;
    }
    if (!AskConfirm(this, QStringLiteral("确定要删除 “%1” 的所有信息吗？").arg(CurrentName()), false))
        return;
    try {
        // DeleteOrganization can still refuse; its message is shown like the one from the early
        // check.
        if (const QString refusal = DeleteOrganization(db, user, code); !refusal.isEmpty()) {
            ShowInfo(this, refusal);
            return;
        }
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("删除信息出错，请检查数据是否正确！"), e);
        return;
    }
    ShowInfo(this, QStringLiteral("信息删除成功！"));
    // The parent's code is read before LoadTree, because rebuilding the tree destroys the node
    // objects.
    QTreeWidgetItem* node = TWvParty->FindNodeById(code);
    QTreeWidgetItem* parent = node ? node->parent() : nullptr;
    const QString parentCode = parent ? TFastTreeView::NodeData(parent)->Id : QString();
    LoadTree();
    ListedParentCode = QStringLiteral("001");
    // The parent is selected again if it is still in the tree; otherwise the first node is chosen.
    // When the tree is empty, the selection is cleared and the list refreshed.
    if (!parentCode.isEmpty() && TWvParty->FindNodeById(parentCode))
        SelectOrganization(parentCode);
    else if (TWvParty->topLevelItemCount() > 0)
        selectFirstNode();
    else {
        SelectedOrgCode.clear();
        RefreshList();
    }
}

QString TfmOrgManage::ChooseFile(bool save, const QString& folder, const QString& proposed, const QString& filter)
{
    // Saving proposes the file name inside the folder; opening starts in the folder with no name.
    return save
        ? QFileDialog::getSaveFileName(this, QStringLiteral("组织树导出"), QDir(folder).filePath(proposed), filter)
        : QFileDialog::getOpenFileName(this, QStringLiteral("组织树导入"), folder, filter);
}

void TfmOrgManage::exportTree()
{
    // Only the first top-level node, with its subtree, is exported.
    QTreeWidgetItem* first = TWvParty->topLevelItem(0);
    const TNodeDataItem* data = first ? TFastTreeView::NodeData(first) : nullptr;
    if (!data)
        return;
    const QString proposed = OrgTreeExportFileName(data->Text, data->Id, QDate::currentDate());
    const QString target = ChooseFile(true, OrgTreeExportFolder(), proposed, QStringLiteral("数据包 (*.rar)"));
    if (target.isEmpty())
        return;
    try {
        ExportOrgTree(ADOConParty(), target, data->Id, data->Text);
    } catch (const EVarnelError& e) {
        // The error's own message comes first, then the general failure notice.
        ShowInfo(this, e.message());
        ShowInfo(this, QStringLiteral("导出失败"));
        return;
    }
    ShowInfo(this, QStringLiteral("导出成功"));
}

void TfmOrgManage::importTree()
{
    // Import runs only into an empty database. D01 is checked as well as the tree, because a tree
    // limited by scope can be empty while organizations exist.
    if (TWvParty->topLevelItemCount() > 0 || QueryHasRows(ADOConParty(), QStringLiteral("SELECT 1 FROM D01"))) {
        ShowInfo(this, QStringLiteral("已经存在组织信息，您不能使用组织树导入功能"));
        return;
    }
    const QString package = ChooseFile(false, OrgTreeImportFolder(), QString(), QStringLiteral("数据包 (*.rar)"));
    if (package.isEmpty())
        return;
    TFmProgressBar progress(this);
    progress.setInfo(QStringLiteral("正在导入机构信息，请稍候..."));
    progress.showAndProcess();
    try {
        // The callback sets the range on every step, so totals that change during the import still
        // show correctly. It also processes pending events to keep the window responsive.
        ImportOrgTree(ADOConParty(), package, SystemInfo().CurrentUser, [&progress](int done, int total) {
            progress.setRange(0, total);
            progress.setProgress(done);
            TFmProgressBar::processPendingEvents();
        });
    } catch (const EVarnelError& e) {
        progress.hide();
        ShowInfo(this, e.message());
        ShowInfo(this, QStringLiteral("导入失败"));
        return;
    }
    progress.hide();
    // After an import the tree is rebuilt and the first node selected, as if the window had just
    // opened.
    LoadTree();
    ListedParentCode = QStringLiteral("001");
    selectFirstNode();
    ShowInfo(this, QStringLiteral("导入成功"));
}

void TfmOrgManage::showHelp() { ShowHelp(this, QStringLiteral("organizations")); }

void InstallOrgManager()
{
    // The opener loads the list builder stored for the user's UserLog and PartyOrg. It then runs a
    // manager window owned by the launcher's widget, which lives only as long as this call.
    TfrmFlashJacket::SetOpener(LauncherCommand::Organizations, [](QWidget* owner) {
        const QSqlDatabase db = ADOConParty();
        auto builder = TSQLDBManager(db).LoadListBuilder(SystemInfo().CurrentUser.UserLog, QStringLiteral("PartyOrg"));
        builder->SetMainTable(QStringLiteral("D01"));
        TfmOrgManage manager(owner);
        manager.OpenList(std::move(builder), QStringLiteral("PartyOrg"));
    });
}

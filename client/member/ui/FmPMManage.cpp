/*
 * Runs the person manager that the member, applicant and former-member windows share: an
 * organization tree, the person list of the chosen node, a name search, a function menu with top
 * buttons, and a row pop-up, all shaped by a TPersonManagerKind. PrepareList sets up the base
 * builder (main table, fixed sorts, base condition, sheet), loads the tree and selects its first
 * node. Each tree selection or name search clones that base builder into the list builder and adds
 * an organization or name condition before opening it. Menu actions and buttons end in Dispatch,
 * and pop-up entries end in actions bound to their functions' rights. The former-member window is
 * reached through an opener installed with SetFormerMembersOpener.
 */
#include "client/member/ui/FmPMManage.h"

#include "client/member/MemberFunctionRules.h"
#include "client/member/MemberFunctions.h"
#include "client/member/MemberListConditions.h"
#include "client/member/TransferNotices.h"
#include "client/member/ui/BatchWindows.h"
#include "client/member/ui/FmInnerCheckOut.h"
#include "client/member/ui/FmSetInfoItem.h"
#include "client/member/ui/FrmShowPartyMember.h"
#include "client/member/ui/MemberRecordWindows.h"
#include "client/member/ui/PersonSearchWindows.h"
#include "client/member_transfer/ExpiredTransfers.h"
#include "client/member_transfer/ui/FrmComeOut.h"
#include "client/member_transfer/ui/FrmReceivePartyMember.h"
#include "client/member_transfer/ui/FrmTransferInfoList.h"
#include "client/member_transfer/ui/PartyMemberChange.h"
#include "client/query/SQLBuilder.h"
#include "client/query/ui/InformationList.h"
#include "client/records/ui/FmInforAggregateSheet.h"
#include "client/report/roster/ui/FmPersonDocument.h"
#include "client/report/roster/ui/FmRoster.h"
#include "client/rights/FunctionMenu.h"
#include "client/rights/ui/FrmChoosePartyOrg.h"
#include "client/rights/ui/FunctionMenuBar.h"
#include "client/rights/ui/OrgScopeTree.h"
#include "client/shell/DMComPty.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/FmAbout.h"
#include "client/shell/ui/FmHelp.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/stat/ui/StatWindows.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/config/ProgramDir.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace {

// A single opener for the whole process. It stays empty until SetFormerMembersOpener runs, and
// Dispatch throws if it is still empty when needed.
TfmPMManage::TFormerMembersOpener& FormerMembersOpener()
{
    static TfmPMManage::TFormerMembersOpener opener;
    return opener;
}

// kKey is the key column given to SetUpSheet; kOrg is the organization column that
// locateOrganization reads from the current row.
const QString kKey = QStringLiteral("A0000");
const QString kOrg = QStringLiteral("A0160");

// The member kind has every top button, the transfer notices switched on, and row entries for the
// three member changes and three prints, separated by "-".
const TPersonManagerKind& memberManagerKind()
{
    static const TPersonManagerKind kind{
        QStringLiteral("TfmPMManage"),
        QStringLiteral("党员信息管理"),
        MemberFunction::ModuleRoot,
        MemberFunction::NewMember,
        MemberFunction::ModifyMember,
        MemberFunction::DeleteMember,
        MemberFunction::ListSettings,
        QStringLiteral("新增党员"),
        QStringLiteral("修改党员"),
        QStringLiteral("删除党员"),
        {QStringLiteral("A0160"), QStringLiteral("SORTID"), QStringLiteral("A0101")},
        {QStringLiteral("党员出党"), QStringLiteral("党员死亡"), QStringLiteral("停止党籍"), QStringLiteral("-"),
         QStringLiteral("打印党员卡片"), QStringLiteral("打印组织关系介绍信"), QStringLiteral("打印党员证明信")},
        true,
    };
    return kind;
}

// The function of a member change by its pop-up caption; 0 for others.
int memberChangeFunction(const QString& caption)
{
    if (caption == QStringLiteral("党员出党"))
        return MemberFunction::LeaveParty;
    if (caption == QStringLiteral("党员死亡"))
        return MemberFunction::Death;
    if (caption == QStringLiteral("停止党籍"))
        return MemberFunction::StopMembership;
    return 0;
}

// The document a pop-up entry prints for the row, and the function whose
// right it needs; an empty kind for other entries.
struct TRowDocument {
    QString Kind;
    int Function = 0;
};
TRowDocument rowDocument(const QString& caption)
{
    if (caption == QStringLiteral("打印党员卡片"))
        return {QStringLiteral("DangYuanCard"), MemberFunction::PrintMemberCards};
    if (caption == QStringLiteral("打印组织关系介绍信"))
        return {QStringLiteral("JieShaoXin"), MemberFunction::PrintIntroductionLetter};
    if (caption == QStringLiteral("打印党员证明信"))
        return {QStringLiteral("ProvePaper"), MemberFunction::PrintProofLetters};
    return {};
}

// Any function other than Death or StopMembership, LeaveParty included, maps to Leave.
TMemberChangeKind memberChangeKind(int function)
{
    switch (function) {
    case MemberFunction::Death: return TMemberChangeKind::Death;
    case MemberFunction::StopMembership: return TMemberChangeKind::Stop;
    default: return TMemberChangeKind::Leave;
    }
}

} // namespace

TfmPMManage::TfmPMManage(QWidget* parent) : TfmPMManage(memberManagerKind(), parent) { }

TfmPMManage::TfmPMManage(const TPersonManagerKind& kind, QWidget* parent)
    : TfmPMSearchResult(parent), m_transferNotices(kind.TransferNotices), m_sorts(kind.Sorts)
{
    setObjectName(kind.ObjectName);
    setWindowTitle(kind.Title);
    // Panel6 and the inherited status bar are hidden; the frame built next supplies the panels
    // that StatusText and ShowCount write to.
    Panel6->hide();
    StatusBar->hide();
    // The seven panels form label and value pairs. Indexes 1, 3 and 5 hold the values written
    // later: the user's name, "code--name" of the node, and the count.
    const TManagerFrame frame = BuildManagerFrame(QStringLiteral("姓名"),
                                                  {QStringLiteral("当前用户"), QString(), QStringLiteral("当前组织"),
                                                   QString(), QStringLiteral("当前人数"), QString(), QString()});
    MainMenu = frame.Menu;
    edtName = frame.Name;
    btnName = frame.Search;
    TWvParty = frame.Tree;
    m_panels = frame.Panels;
    m_top = frame.Top;

    connect(btnName, &QPushButton::clicked, this, [this] { SearchByName(edtName->text()); });
    // Enter in the name field clicks the search button, so both ways run the same search.
    connect(edtName, &QLineEdit::returnPressed, btnName, &QPushButton::click);
    connect(TWvParty, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { treeSelected(node); });
    // currentItemChanged passes null when the tree loses its current item, and only real nodes
    // reload the list.
    connect(TWvParty, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
        if (node)
            treeSelected(node);
    });
    // This removes every handler on the list's double-click, the base class's included, so a
    // double-click only triggers the modify action, with its right checked as it would be from the
    // menu.
    disconnect(List(), &QAbstractItemView::doubleClicked, nullptr, nullptr);
    const int modify = kind.ModifyFunction;
    // The modify number is copied into the lambda, so the lambda does not depend on the kind
    // reference outliving the constructor.
    connect(List(), &QAbstractItemView::doubleClicked, this, [this, modify] {
        if (QAction* a = m_actions.value(modify))
            a->trigger();
    });
    List()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(List(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // m_listMenu is null while the list is empty (see setListMenu), so right-clicking an empty
        // list shows nothing.
        if (!m_listMenu)
            return;
        PrepareListMenu();
        m_listMenu->popup(List()->viewport()->mapToGlobal(at));
    });
    buildFunctions(kind);
    buildListMenu(kind.RowItems);
    AddSaveAsToSystemMenu(MainMenu);
}

QPushButton* TfmPMManage::AddTopButton(const char* name, const QString& caption)
{
    return AddButton(m_top, name, caption);
}

void TfmPMManage::buildFunctions(const TPersonManagerKind& kind)
{
    // Actions are keyed by function number. The buttons, the double-click, the transfer-list
    // hiding and Dispatch's caption lookup all go through this map.
    m_actions = BuildDispatchedFunctionMenu(this, kind.ModuleRoot, MainMenu, 2, ADOConParty(),
                                            [this](int id) { Dispatch(id); });
    // Each button runs its function's action, so the right is checked as
    // from the menu.
    const auto button = [this](const char* name, const QString& caption, int function) -> QPushButton* {
        // A zero function means the kind has no such command, so the button member stays null;
        // code that uses it must allow for that.
        if (function == 0)
            return nullptr;
        QPushButton* b = AddButton(m_top, name, caption);
        BindButtonToFunction(b, m_actions, function);
        return b;
    };
    btnInsert = button("btnInsert", kind.NewCaption, kind.NewFunction);
    btnModify = button("btnModify", kind.ModifyCaption, kind.ModifyFunction);
    btnDelete = button("btnDelete", kind.DeleteCaption, kind.DeleteFunction);
    btnListSet = button("btnListSet", QStringLiteral("列表设置"), kind.ListSettingsFunction);
    // The transfer list serves networked installations only.
    const TVersionType versionKind = SystemInfo().VersionType;
    // On single and area installations the transfer-list action is both hidden and disabled, but
    // it stays in m_actions under its number.
    if (versionKind == TVersionType::vtSingle || versionKind == TVersionType::vtArea)
        if (QAction* a = m_actions.value(MemberFunction::TransferList)) {
            a->setVisible(false);
            a->setEnabled(false);
        }
}

void TfmPMManage::buildListMenu(const QStringList& rowItems)
{
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("ListPopup"));
    // The changes and prints of the row; their windows belong to other
    // parts of the system.
    for (const QString& text : rowItems) {
        if (text == QLatin1String("-")) {
            m_popup->addSeparator();
            continue;
        }
        // Each caption is tried first as a member change, then as a printed document; any other
        // caption only shows the not-available message.
        QAction* a = m_popup->addAction(text);
        // The member changes of the row run under the rights of their
        // functions, checked again each time.
        if (const int change = memberChangeFunction(text); change != 0) {
            BindFunctionAction(a, change, ADOConParty(), [this, change] { changeCurrentMember(change); });
            continue;
        }
        if (const TRowDocument document = rowDocument(text); !document.Kind.isEmpty()) {
            BindFunctionAction(a, document.Function, ADOConParty(), [this, kind = document.Kind] {
                // Nothing is printed when no row is current.
                if (!CurrentKey().isEmpty())
                    RunPersonDocument(this, ADOConParty(), kind, {CurrentKey()});
            });
            continue;
        }
        connect(a, &QAction::triggered, this, [this, text] { ShowInfo(this, FunctionNotAvailable(text)); });
    }
    // The separator is added only after row entries, so an empty row list gives a menu of just
    // save-as and locate.
    if (!rowItems.isEmpty())
        m_popup->addSeparator();
    m_popup->addAction(SaveAsAction());
    m_locate = m_popup->addAction(QStringLiteral("定位党组织"));
    connect(m_locate, &QAction::triggered, this, &TfmPMManage::locateOrganization);
}

void TfmPMManage::setListMenu(bool withLocate)
{
    // With no rows read, no menu is set. withLocate is true only from SearchByName, and from
    // RefreshList while a name search is active, so the locate entry appears only for name-search
    // results.
    m_listMenu = RowsRead() > 0 ? m_popup : nullptr;
    m_locate->setVisible(withLocate);
}

void TfmPMManage::PrepareListMenu()
{
    // An inflow member's relation stays with another organization: nothing
    // of the menu applies to him here.
    const bool enabled = !IsInflowMember(CurrentCategory());
    for (QAction* a : m_popup->actions())
        a->setEnabled(enabled || a == SaveAsAction()); // the list is saved whatever the row
}

// An index outside the panel list, or a null panel, gives an empty text.
QString TfmPMManage::StatusText(int panel) const { return m_panels.value(panel) ? m_panels[panel]->text() : QString(); }

void TfmPMManage::AddBaseCondition() { AddMemberBaseCondition(*SQLBuilder()); }

// The order matters. The builder and business name must be set before the base condition and the
// sheet use them, and the tree is loaded last, so selecting its first node opens a list from a
// fully prepared builder.
bool TfmPMManage::PrepareList(std::unique_ptr<TSQLBuilder> builder, const QString& businessName)
{
    SetSQLBuilder(std::move(builder));
    SetBusinessName(businessName);
    SQLBuilder()->SetMainTable(QStringLiteral("A01"));
    RequirePersonItems();
    // All existing sorts are dropped, so for the member kind the list sorts only by organization,
    // SORTID, then name.
    while (SQLBuilder()->SortCount() > 0)
        SQLBuilder()->DeleteSort(0);
    for (const QString& item : m_sorts)
        SQLBuilder()->AddSort(std::make_shared<TSQLSort>(CurrentStructure->FindField(QStringLiteral("A01"), item)));
    AddBaseCondition();
    List()->SetBusinessName(businessName);
    SetUpSheet(kKey);
    m_panels[1]->setText(SystemInfo().CurrentUser.UserName);
    LoadTree();
    // An empty tree returns false after telling the user; callers such as OpenHistory then do not
    // show the window.
    if (TWvParty->topLevelItemCount() == 0) {
        ShowInfo(this, MemberMessages::NoOrganizations);
        return false;
    }
    selectFirstNode();
    return true;
}

void TfmPMManage::LoadTree() { FillOrgScopeTree(*TWvParty, ADOConParty(), SystemInfo().CurrentUser); }

void TfmPMManage::selectFirstNode()
{
    if (QTreeWidgetItem* first = TWvParty->topLevelItem(0)) {
        {
            // Blocking the tree's signals keeps currentItemChanged from loading the list, so
            // treeSelected below runs exactly once.
            const QSignalBlocker block(TWvParty);
            TWvParty->setCurrentItem(first);
        }
        treeSelected(first);
    }
}

void TfmPMManage::SelectOrganization(const QString& code)
{
    // Both the lookup and the selection use the trimmed code. An unknown code leaves the current
    // selection and list unchanged.
    QTreeWidgetItem* node = TWvParty->FindNodeById(code.trimmed());
    if (!node)
        return;
    {
        const QSignalBlocker block(TWvParty);
        TWvParty->SelectById(code.trimmed());
    }
    treeSelected(node);
}

void TfmPMManage::treeSelected(QTreeWidgetItem* node)
{
    const TNodeDataItem* data = TFastTreeView::NodeData(node);
    if (!data)
        return;
    // A tree selection ends any name search, clears the name field, and through setListMenu(false)
    // hides the locate entry.
    NameSearchActive = false;
    edtName->clear();
    SelectedOrgCode = data->Id;
    SelectedOrgCategory = data->ExtraText;
    SelectedOrgName = data->Text;
    m_panels[3]->setText(data->Id + QStringLiteral("--") + data->Text);
    // Each selection starts from a fresh clone of the base builder, so organization conditions
    // never pile up across selections.
    SetListBuilder(SQLBuilder()->Clone());
    AddMemberOrgCondition(*ListBuilder(), SelectedOrgCode, SelectedOrgCategory);
    OpenBuilder(*ListBuilder());
    setListMenu(false);
    ShowCount();
}

void TfmPMManage::SearchByName(const QString& text)
{
    // A name made only of spaces is refused like an empty one.
    if (text.trimmed().isEmpty()) {
        ShowInfo(this, MemberMessages::NameEmpty);
        return;
    }
    // A node must be selected first, because the name condition is built with its code.
    if (SelectedOrgCode.isEmpty()) {
        ShowInfo(this, MemberMessages::NameWithoutOrg);
        return;
    }
    NameSearchActive = true;
    SetListBuilder(SQLBuilder()->Clone());
    AddMemberNameCondition(*ListBuilder(), SelectedOrgCode, text);
    OpenBuilder(*ListBuilder());
    setListMenu(true);
    ShowCount();
}

void TfmPMManage::RefreshList()
{
    TfmPMSearchResult::RefreshList();
    // The menu is reapplied after the reload: the row count may have fallen to zero, and the
    // locate entry follows whether a name search is active.
    setListMenu(NameSearchActive);
}

void TfmPMManage::ShowCount()
{
    TfmPMSearchResult::ShowCount();
    // The count text goes into the value panel next to "当前人数".
    m_panels[5]->setText(ListCountText());
}

void TfmPMManage::locateOrganization()
{
    // Selecting the row's organization moves the tree and reloads that organization's list, which
    // also ends the name search.
    const QString code = RowText(List()->currentIndex().row(), kOrg);
    if (!code.isEmpty())
        SelectOrganization(code);
}

void TfmPMManage::showEvent(QShowEvent* event)
{
    TfmPMSearchResult::showEvent(event);
    // A zero-delay timer defers the notice until after the show event returns, so the window is
    // already up when a question appears.
    if (m_transferNotices && !TransferNoticeShown)
        QTimer::singleShot(0, this, &TfmPMManage::ShowTransferNotices);
}

void TfmPMManage::ShowTransferNotices()
{
    // This is checked again here because more than one show event can queue the call before the
    // flag is set.
    if (TransferNoticeShown || !m_transferNotices)
        return;
    const TUser& user = SystemInfo().CurrentUser;
    const QSqlDatabase db = ADOConParty();
    // Committees of branches and below and unit-level organizations handle
    // no transfers of their own.
    if (!OrgCategoryGetsTransferNotices(OrgCategoryOf(db, user.OrgCode)))
        return;
    const TVersionType kind = SystemInfo().VersionType;
    // Network installations are all installation types except single and area.
    const bool network = kind != TVersionType::vtSingle && kind != TVersionType::vtArea;
    // System users, users without the transfer-list right, and non-network installations skip the
    // expired check and go straight to the pending-transfer notice.
    if (network && !user.IsSystemUser && CurrentUserHasFunction(db, MemberFunction::TransferList)) {
        // Transfers of the user's subtree that the receiver let run out: the
        // persons may come back as they were before.
        const QString today = QueryValue(db, QStringLiteral("SELECT to_char(current_date, 'YYYY-MM-DD')")).toString();
        const QList<TExpiredTransfer> expired = FindExpiredTransfers(db, user.OrgCode, today);
        if (!expired.isEmpty()) {
            // The flag is set before asking, so the question appears once whether or not the user
            // accepts it. Only the first expired person is named.
            TransferNoticeShown = true;
            if (AskConfirm(this, expired.first().PersonName + QStringLiteral("已过有效期,是否处理？"))) {
                try {
                    ReturnExpiredTransfers(db, expired);
                } catch (const EVarnelError& e) {
                    // When the return fails, the list is not refreshed.
                    ShowFailure(this, e.message(), e);
                    return;
                }
                RefreshList();
            }
            // When expired transfers were found, the pending-transfer notice is skipped for this
            // show.
            return;
        }
    }
    // An empty notice text leaves TransferNoticeShown false, so a later show checks again.
    TransferNoticeMask = ::TransferNoticeMask(PendingTransferFlags(db, user.OrgCode));
    const QString text = TransferNoticeText(TransferNoticeMask, !user.IsSystemUser);
    if (text.isEmpty())
        return;
    TransferNoticeShown = true;
    if (AskConfirm(this, text))
        openTransferList();
}

TMemberFunctionState TfmPMManage::FunctionState()
{
    TMemberFunctionState state;
    // A node counts only when an organization code is held and the tree has a current item.
    state.hasNode = !SelectedOrgCode.isEmpty() && TWvParty->currentItem();
    state.nodeCategory = SelectedOrgCategory;
    state.listCount = RowsRead();
    state.rowPersonCategory = CurrentCategory();
    return state;
}

void TfmPMManage::Dispatch(int id)
{
    // The caption falls back to the number when no action holds it.
    const QString caption = m_actions.value(id) ? m_actions.value(id)->text() : QString::number(id);
    if (const QString refusal = MemberFunctionRefusal(id, FunctionState()); !refusal.isEmpty()) {
        ShowInfo(this, refusal);
        return;
    }
    // The current member's sub-sets, small cards and photo.
    if (IsMemberRecordFunction(id))
        return RunMemberRecordFunction(this, id, CurrentKey(), CurrentName());
    // Statistics, random and dynamic statistics and the stored tables.
    if (RunStatFunction(ADOConParty(), id, BusinessName(), this))
        return;
    // Numbers reaching the switch have passed the rules and were neither record nor statistics
    // functions.
    switch (id) {
    case MemberFunction::NewMemberFromMenu:
    case MemberFunction::NewMember: NewPerson(); return;
    case MemberFunction::ModifyMember: ModifyPerson(); return;
    case MemberFunction::DeleteMember: DeletePerson(); return;
    case MemberFunction::LeaveParty:
    case MemberFunction::Death:
    case MemberFunction::StopMembership:
        // From the menu the change starts with an empty key, while changeCurrentMember passes the
        // current row's key.
        if (TPartyMemberChange::Execute(ADOConParty(), memberChangeKind(id), QString(), this))
            RefreshList();
        return;
    case MemberFunction::TransferList: openTransferList(); return;
    case MemberFunction::InnerTransfer:
        if (TFmInnerCheckOut::OpenInnerTransfer(ADOConParty(), TTransferredPersons::Members, this))
            RefreshList();
        return;
    case MemberFunction::TransferOut:
        if (TfrmComeOut::OpenFromFunction(ADOConParty(), id, false, this))
            RefreshList();
        return;
    case MemberFunction::TransferIn:
        if (TfrmReceivePartyMember::OpenFromFunction(ADOConParty(), id, false, this))
            RefreshList();
        return;
    case MemberFunction::Exit: close(); return;
    case MemberFunction::FormerMembers: {
        // The former members of the selected organization, from a copy of
        // this list's builder: this manager keeps its own conditions.
        if (!FormerMembersOpener())
            throw EVarnelError(QStringLiteral("历史党员信息管理未安装。"));
        // The opener receives its own clone. Afterwards this list is refreshed, because the
        // former-member window may have changed persons.
        FormerMembersOpener()(this, SQLBuilder()->Clone(), BusinessName(), SelectedOrgCode);
        RefreshList();
        return;
    }
    case MemberFunction::Help: ShowHelpPage(QStringLiteral("2.3")); return;
    case MemberFunction::About: ShowAboutWindow(this, ADOConParty()); return;
    case MemberFunction::Support: ShowSupportWindow(this, ADOConParty()); return;
    case MemberFunction::ListSettings: ChooseListColumns(); return;
    case MemberFunction::Ordering:
        // Ordering and batch modify work on the list builder of the current node or search;
        // without one they do nothing.
        if (ListBuilder()) {
            RunMemberOrdering(this, id, SelectedOrgCode, *ListBuilder());
            RefreshList();
        }
        return;
    case MemberFunction::BatchModify:
        if (ListBuilder()) {
            RunBatchModify(this, id, BusinessName(), QStringLiteral("A01"), SelectedOrgCode, *ListBuilder());
            RefreshList();
        }
        return;
    case MemberFunction::BatchAdd:
        // Kind 1 tells the batch window that these are members; the list is refreshed only when
        // rows were added.
        if (ListBuilder() && RunBatchAdd(this, id, 1, *ListBuilder()))
            RefreshList();
        return;
    case MemberFunction::PrintMemberCards:
    case MemberFunction::PrintProofLetters: {
        // The members are chosen here; the printing of their templates
        // belongs to the report part of the system.
        QStringList keys;
        if (!ChoosePartyMembers(keys, this))
            return;
        RunPersonDocument(this, ADOConParty(),
                          id == MemberFunction::PrintMemberCards ? QStringLiteral("DangYuanCard")
                                                                 : QStringLiteral("ProvePaper"),
                          keys);
        return;
    }
    case MemberFunction::PrintRoster: printRosterOfChosen({QStringLiteral("5"), QStringLiteral("4")}); return;
    case MemberFunction::GeneralSearch:
        if (SQLBuilder()) {
            OpenPersonGeneralSearch(this, BusinessName(), false, *SQLBuilder());
            RefreshList();
        }
        return;
    case MemberFunction::CheckRun:
        // The question names the selected organization, and a refusal ends the function before the
        // builder is checked.
        if (!AskConfirm(this, QStringLiteral("是否要对“%1”信息进行校核？").arg(SelectedOrgName)))
            return;
        if (SQLBuilder()) {
            RunPersonCheck(this, BusinessName(), *SQLBuilder(), SelectedOrgCode, SelectedOrgName);
            RefreshList();
        }
        return;
    case MemberFunction::PrintBlankLetter: RunBlankDocument(this, ADOConParty(), QStringLiteral("JieShaoXin")); return;
    case MemberFunction::PrintIntroductionLetter:
        if (!AskConfirm(this, QStringLiteral("是否要对'%1'开具组织关系介绍信？").arg(CurrentName())))
            return;
        RunPersonDocument(this, ADOConParty(), QStringLiteral("JieShaoXin"), {CurrentKey()});
        return;
    default: break;
    }
    // The windows of these functions belong to other parts of the system.
    ShowInfo(this, FunctionNotAvailable(caption));
}

void TfmPMManage::printRosterOfChosen(const QStringList& categories)
{
    // The persons of the chosen organizations and their subtrees.
    if (!SQLBuilder())
        return;
    TfrmChoosePartyOrg chooser(ADOConParty(), this);
    chooser.setWindowTitle(QStringLiteral("打印党员名册--选择党组织"));
    // A cancelled chooser or an empty choice prints nothing.
    if (!chooser.ChooseOrg(true, true) || chooser.ChosenCodes.isEmpty())
        return;
    // The roster always uses the PartyMember business name, whichever manager calls it; only the
    // categories differ.
    RunRoster(this, ADOConParty(), QStringLiteral("PartyMember"),
              *RosterOfOrganizations(*SQLBuilder(), categories, chooser.ChosenCodes));
}

void TfmPMManage::changeCurrentMember(int function)
{
    const QString key = CurrentKey();
    // Nothing happens without a current row or for an inflow member, matching the disabled pop-up
    // entries.
    if (key.isEmpty() || IsInflowMember(CurrentCategory()))
        return;
    if (TPartyMemberChange::Execute(ADOConParty(), memberChangeKind(function), key, this))
        RefreshList();
}

void TfmPMManage::openTransferList()
{
    // The reminder opens the list as the menu does: under the list's right.
    if (!CurrentUserHasFunction(ADOConParty(), MemberFunction::TransferList)) {
        ShowInfo(this, QStringLiteral("您没有使用此功能的权限！"));
        return;
    }
    if (TfrmTransferInfoList::Execute(ADOConParty(), this))
        RefreshList();
}

void TfmPMManage::NewPerson()
{
    // The first argument is "0" for a new person and "1" for a change. The count is refreshed
    // after a new card, and the card opens on the selected organization.
    OpenMemberCard(QStringLiteral("0"), SelectedOrgCode);
    ShowCount();
}

void TfmPMManage::ModifyPerson() { OpenMemberCard(QStringLiteral("1"), SelectedOrgCode); }

void TfmPMManage::DeletePerson()
{
    // The list and count are refreshed only when the deletion took place.
    if (DeleteWholeRecord(CurrentKey())) {
        RefreshList();
        ShowCount();
    }
}

void TfmPMManage::ChooseListColumns()
{
    // The dialog works on the base builder; an accepted dialog with no result leaves everything as
    // it was.
    TfmSetInfoItem dialog(*SQLBuilder(), BusinessName(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::unique_ptr<TSQLBuilder> chosen = dialog.TakeResult();
    if (!chosen)
        return;
    SetSQLBuilder(std::move(chosen));
    // The chosen builder replaces the base one, so the person items are required again and the
    // current node is reopened to rebuild its list builder from it.
    RequirePersonItems();
    if (QTreeWidgetItem* node = TWvParty->currentItem())
        treeSelected(node);
}

// A later call replaces any earlier opener.
void TfmPMManage::SetFormerMembersOpener(TFormerMembersOpener opener) { FormerMembersOpener() = std::move(opener); }

// Any page other than "2.4", "2.3" included, opens the members' help.
void TfmPMManage::ShowHelpPage(const QString& page)
{
    // The managers' page numbers: 2.3 members (and former members), 2.4 applicants.
    ShowHelp(this, page == QLatin1String("2.4") ? QStringLiteral("applicants") : QStringLiteral("members"));
}

/*
 * A search result window over organizations (table D01). PrepareList narrows the handed-in query
 * builder to the user's part of the tree, requires the D0107, D0101 and D0121 items and opens the
 * list. Selecting a row loads its sheet. The buttons open the registration card for the current
 * row, and run batch changes or the roster over the list's builder. Sheet hooks send unit (D16)
 * inserts and double clicks to a unit dialog, place new leaders (D30) after the others, check
 * organization items before posting and renumber units after a delete.
 */
#include "client/org/ui/FmOrgSearchResult.h"

#include "client/org/OrgCardChecks.h"
#include "client/org/OrgFunctions.h"
#include "client/org/OrgScope.h"
#include "client/org/OrgUnitOrder.h"
#include "client/org/ui/FactoryInfo.h"
#include "client/org/ui/FmOrgRegCard.h"
#include "client/query/GridExport.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SubtreeRestriction.h"
#include "client/query/ui/InformationList.h"
#include "client/records/RecordSet.h"
#include "client/records/SubSetRows.h"
#include "client/records/ui/FmBatModify.h"
#include "client/records/ui/FmInforAggregateSheet.h"
#include "client/report/roster/ui/FmRoster.h"
#include "client/rights/FunctionMenu.h"
#include "client/rights/ui/FunctionMenuBar.h"
#include "client/shell/DMComPty.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

TfmOrgSearchResult::TfmOrgSearchResult(QWidget* parent) : TFmBasicInfoMain(parent)
{
    setObjectName(QStringLiteral("TfmOrgSearchResult"));
    setWindowTitle(QStringLiteral("党组织信息"));
    // The frame supplies the button panel, status bar, count label and button row; buttons appear
    // in the order they are added.
    const TResultFrame frame = BuildResultFrame();
    Panel6 = frame.Panel;
    StatusBar = frame.Status;
    // A large list is counted in the background: the labels follow.
    connect(List()->ListModel(), &TInformationListModel::rowsCounted, this, [this] { ShowCount(); });
    lblCount = frame.Count;
    btnPMRegCard = AddButton(frame.Buttons, "btnPMRegCard", QStringLiteral("修改组织"));
    btnBatchUpdate = AddButton(frame.Buttons, "btnBatchUpdate", QStringLiteral("批量修改"));
    btnPrint = AddButton(frame.Buttons, "btnPrint", QStringLiteral("打印"));
    btnSaveAS = AddButton(frame.Buttons, "btnSaveAS", QStringLiteral("另存为"));
    btnClose = AddButton(frame.Buttons, "btnClose", QStringLiteral("关闭"));

    connect(btnPMRegCard, &QPushButton::clicked, this, &TfmOrgSearchResult::ModifyCurrent);
    connect(List(), &QAbstractItemView::doubleClicked, this, [this] {
        // The card opens on double click only while the button panel is shown, so a list shown
        // without its buttons cannot open cards.
        if (Panel6->isVisible())
            ModifyCurrent();
    });
    // Batch changes and the roster over exactly the organizations found.
    connect(btnBatchUpdate, &QPushButton::clicked, this, [this] {
        // Without rows or a list builder there is nothing to change; the batch window works from
        // the list builder, so it covers the same organizations the list shows.
        if (RowsRead() == 0 || !ListBuilder())
            return;
        if (!CurrentUserHasFunction(ADOConParty(), OrgFunction::BatchModify)) {
            ShowInfo(this, QStringLiteral("您没有使用此功能的权限！"));
            return;
        }
        TFmBatModify window(this);
        window.SetBatchBuilder(*ListBuilder());
        window.OpenBatchModify(QStringLiteral("PartyOrg"), QStringLiteral("D01"));
        // The list is refreshed afterwards so changed values and counts appear.
        RefreshList();
    });
    connect(btnPrint, &QPushButton::clicked, this, [this] {
        if (RowsRead() > 0 && ListBuilder())
            RunRoster(this, ADOConParty(), QStringLiteral("PartyOrg"), *ListBuilder());
    });
    connect(btnSaveAS, &QPushButton::clicked, this, &TfmOrgSearchResult::SaveAs);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

bool TfmOrgSearchResult::PrepareList(std::unique_ptr<TSQLBuilder> builder, const QString& businessName)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard's destructor restores the cursor on every return path, including an exception
    // thrown while opening the builder.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    SetSQLBuilder(std::move(builder));
    SetBusinessName(businessName);
    SQLBuilder()->SetMainTable(QStringLiteral("D01"));
    // Whoever made the search, the list holds only organizations of the
    // user's part of the tree.
    const TOrgScope scope(SystemInfo().CurrentUser);
    RestrictToOrgSubtree(*SQLBuilder(), QStringLiteral("D01"), QStringLiteral("D0107"), scope.rootCode(),
                         scope.reachesAll());
    RequireListItem(QStringLiteral("D01"), QStringLiteral("D0107"));
    RequireListItem(QStringLiteral("D01"), QStringLiteral("D0101"));
    RequireListItem(QStringLiteral("D01"), QStringLiteral("D0121"));
    List()->SetBusinessName(businessName);
    SetUpSheet(QStringLiteral("D0107"));
    // The list builder is a clone taken after the subtree restriction, so refreshes, batch changes
    // and the roster reuse the restricted query; RefreshList falls back to SQLBuilder only when no
    // clone exists.
    SetListBuilder(SQLBuilder()->Clone());
    OpenBuilder(*ListBuilder());
    // An empty result shows the message and returns false, with no count shown.
    if (RowsRead() == 0) {
        ShowInfo(this, QStringLiteral("没有查到符合条件的信息！"));
        return false;
    }
    ShowCount();
    return true;
}

void TfmOrgSearchResult::ShowCount() { lblCount->setText(ListCountText()); }

void TfmOrgSearchResult::RefreshList()
{
    // The key is taken before rereading so the same organization can be reselected; a negative
    // FindRow result (for example -1, key no longer listed) is clamped to row 0.
    const QString key = CurrentKey();
    // The records may have changed (a batch change): the sheet shows them
    // as they are now.
    RereadSheet();
    try {
        OpenBuilder(ListBuilder() ? *ListBuilder() : *SQLBuilder());
        SelectRow(qMax(0, FindRow(QStringLiteral("D0107"), key)));
        ShowCount();
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("刷新失败!"), e);
    }
}

void TfmOrgSearchResult::CurrentRowChanged(int row)
{
    // The row's D0107 becomes the current key, and D0101 is passed alongside it.
    SetCurrent(RowText(row, QStringLiteral("D0107")), RowText(row, QStringLiteral("D0101")));
    LoadSheet();
}

QStringList TfmOrgSearchResult::ListedKeys()
{
    QStringList keys;
    const int count = ListCount();
    // Keys are kept in list order, so the current row number passed with them in SetNavigationSet
    // indexes the same organization.
    for (int row = 0; row < count; ++row)
        keys << RowText(row, QStringLiteral("D0107"));
    return keys;
}

bool TfmOrgSearchResult::OpenCardOfCurrent(bool codeLocked, QStringList* result)
{
    // Without a current key no card opens and the result is false.
    if (CurrentKey().isEmpty())
        return false;
    const int row = List()->currentIndex().row();
    auto card = std::make_unique<TFmOrgRegCard>(this);
    card->SetCardMode(QStringLiteral("1"));
    card->SetCardKey(CurrentKey());
    card->SetCardCategory(RowText(row, QStringLiteral("D0121")));
    card->SetCardBusiness(QStringLiteral("PartyOrg"));
    card->SetNavigationSet(ListedKeys(), row);
    card->SetCodeLocked(codeLocked);
    card->LoadCard();
    // The card is modal; its result is read only after it closes, and true means CardChanged
    // reported a change.
    card->exec();
    if (result)
        *result = card->CardResult();
    return card->CardChanged() != 0;
}

void TfmOrgSearchResult::ModifyCurrent()
{
    // The list is refreshed whether or not the card reported a change.
    OpenCardOfCurrent(false);
    RefreshList();
}

bool TfmOrgSearchResult::SubSetBeforeInsert(TRecordSet& record)
{
    // Units are entered in their own dialog.
    if (record.TableName() == QLatin1String("D16")) {
        // Returning false stops the sheet's own insert; the unit dialog in mode 1 creates the unit
        // instead.
        OpenUnitOfRow(QString());
        return false;
    }
    return TFmBasicInfoMain::SubSetBeforeInsert(record);
}

void TfmOrgSearchResult::SubSetAfterInsert(TRecordSet& record)
{
    TFmBasicInfoMain::SubSetAfterInsert(record);
    if (record.TableName() == QLatin1String("D30")) {
        // A new leader stands after the others.
        record.SetValue(QStringLiteral("SORTID"),
                        NextSortId(ADOConParty(), QStringLiteral("D30"), QStringLiteral("D0107"), CurrentKey()));
        // D3007 starts empty for each new leader row.
        record.SetValue(QStringLiteral("D3007"), QString());
    }
}

QString TfmOrgSearchResult::SubSetBeforePost(TRecordSet& record)
{
    const QString refused = TFmBasicInfoMain::SubSetBeforePost(record);
    // A refusal from the base class wins; only D01 records get the organization checks.
    if (!refused.isEmpty() || record.TableName() != QLatin1String("D01"))
        return refused;
    const TOrgCardRefusal refusal = CheckOrgItems(record, ADOConParty());
    if (refusal.ok())
        return {};
    // The control of the refused item on the D01 page, when found, takes focus, and the message is
    // returned as the refusal.
    if (QWidget* control = Sheet()->FindItemControl(refusal.Item, Sheet()->PageIndexOf(QStringLiteral("D01"))))
        control->setFocus();
    return refusal.Message;
}

void TfmOrgSearchResult::SubSetAfterDelete(TRecordSet& record)
{
    TFmBasicInfoMain::SubSetAfterDelete(record);
    if (record.TableName() == QLatin1String("D16")) {
        // After a unit is deleted, the organization's remaining D16 rows are renumbered and the
        // record set refreshed to show the new order.
        RenumberRows(ADOConParty(), QStringLiteral("D16"), CurrentKey());
        record.Refresh();
    }
}

void TfmOrgSearchResult::SubSetGridDblClick(QTableView*)
{
    if (Sheet()->CurrentTable() != QLatin1String("D16"))
        return;
    const TRecordSet* units = Sheet()->CurrentRecord();
    // A missing or empty unit record yields an empty name, which opens the dialog for a new unit.
    OpenUnitOfRow(units && !units->IsEmpty() ? units->Text(QStringLiteral("D1601A")).trimmed() : QString());
}

void TfmOrgSearchResult::OpenUnitOfRow(const QString& unit)
{
    if (CurrentKey().isEmpty())
        return;
    TFactoryInfo dialog(this);
    // Mode 1 adds a unit with no name given; mode 2 opens the named unit.
    const bool saved =
        unit.isEmpty() ? dialog.OpenUnitInfo(1, CurrentKey(), QString()) : dialog.OpenUnitInfo(2, CurrentKey(), unit);
    // The D16 page reloads after a save, and always after a new-unit dialog.
    if (saved || unit.isEmpty())
        Sheet()->LoadPage(CurrentKey(), QStringLiteral("D16"));
}

void TfmOrgSearchResult::SheetControlsCreated()
{
    // The organization code changes only on the registration card.
    const int page = Sheet()->PageIndexOf(QStringLiteral("D01"));
    // When the sheet has no D0107 control on that page, nothing is disabled.
    if (QWidget* code = Sheet()->FindItemControl(QStringLiteral("D0107"), page))
        code->setEnabled(false);
}

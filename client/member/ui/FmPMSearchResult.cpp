/*
 * Builds the search-result window for members, applicants and former members: a list limited to
 * the user's part of the organization tree, the current person's sheet beneath it, and buttons
 * that open the card, run batch changes, print a roster, save the list or close. PrepareList
 * installs the search builder, reads the list and keeps a clone as the list builder that printing,
 * batch work and RefreshList reuse. RefreshList rereads after a card or batch change and reselects
 * the same person by A0000. The subclasses change only names, titles and the function ids checked;
 * the applicant list also renames the card button.
 */
#include "client/member/ui/FmPMSearchResult.h"

#include "client/member/ApplicantCard.h"
#include "client/member/MemberFunctions.h"
#include "client/member/MemberRowDerivations.h"
#include "client/member/ui/BatchWindows.h"
#include "client/member/ui/FmApplyPMRegCard.h"
#include "client/member/ui/FmPMRegCard.h"
#include "client/member/ui/PersonUnitBox.h"
#include "client/org/OrgScope.h"
#include "client/person/PersonUnits.h"
#include "client/query/GridExport.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SubtreeRestriction.h"
#include "client/query/ui/InformationList.h"
#include "client/records/RecordSet.h"
#include "client/records/ui/FmInforAggregateSheet.h"
#include "client/report/roster/ui/FmRoster.h"
#include "client/rights/FunctionMenu.h"
#include "client/rights/ui/FunctionMenuBar.h"
#include "client/shell/DMComPty.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

#include <functional>

namespace {

const QString kKey = QStringLiteral("A0000");
const QString kName = QStringLiteral("A0101");

// Leaves the box holding just this text, or nothing when it is empty; signals are blocked so
// clearing and refilling emit no index-change signals.
void showOnly(QComboBox* box, const QString& text)
{
    const QSignalBlocker block(box);
    box->clear();
    if (!text.isEmpty())
        box->addItem(text);
}

} // namespace

TfmPMSearchResult::TfmPMSearchResult(QWidget* parent)
    : TFmBasicInfoMain(parent), m_modifyFunction(MemberFunction::ModifyMember)
{
    setObjectName(QStringLiteral("TfmPMSearchResult"));
    setWindowTitle(QStringLiteral("党员查询结果"));
    // The frame supplies the panel, status bar, count label and button row kept in the members
    // below.
    const TResultFrame frame = BuildResultFrame();
    Panel6 = frame.Panel;
    StatusBar = frame.Status;
    // A large list is counted in the background: the labels follow.
    connect(List()->ListModel(), &TInformationListModel::rowsCounted, this, [this] { ShowCount(); });
    lblCount = frame.Count;
    btnPMRegCard = AddButton(frame.Buttons, "btnPMRegCard", QStringLiteral("修改党员"));
    btnBatchUpdate = AddButton(frame.Buttons, "btnBatchUpdate", QStringLiteral("批量修改"));
    btnBatchAdd = AddButton(frame.Buttons, "btnBatchAdd", QStringLiteral("批量增加"));
    btnPrint = AddButton(frame.Buttons, "btnPrint", QStringLiteral("打印"));
    btnSaveAS = AddButton(frame.Buttons, "btnSaveAS", QStringLiteral("另存为"));
    btnClose = AddButton(frame.Buttons, "btnClose", QStringLiteral("关闭"));

    // The roster of exactly the persons found.
    connect(btnPrint, &QPushButton::clicked, this, [this] {
        // Nothing is printed for an empty list or without a list builder; the roster name follows
        // the business name, so an applicant list prints the applicant roster.
        if (RowsRead() > 0 && ListBuilder())
            RunRoster(this, ADOConParty(),
                      ListsApplicants() ? QStringLiteral("ApplyPartyMember") : QStringLiteral("PartyMember"),
                      *ListBuilder());
    });
    connect(btnPMRegCard, &QPushButton::clicked, this, [this] {
        // The same right as modifying the person in the manager.
        if (RowsRead() == 0)
            return;
        const QSqlDatabase db = ADOConParty();
        if (!CurrentUserHasFunction(db, m_modifyFunction)) {
            ShowInfo(this, QStringLiteral("您没有使用此功能的权限！"));
            return;
        }
        // The card key is the current person's organization (A0160) read from A01 and trimmed;
        // mode "1" then opens that person with the list as navigation.
        const QString org = QueryValue(db, QStringLiteral("SELECT A0160 FROM A01 WHERE A01.A0000 = ?"), {CurrentKey()})
                                .toString()
                                .trimmed();
        OpenMemberCard(QStringLiteral("1"), org);
    });
    // Batch work over the found persons, under the rights of the manager's
    // batch functions.
    connect(btnBatchAdd, &QPushButton::clicked, this, [this] {
        // The list is reread only when RunBatchAdd returns true; batch kind 2 is passed for
        // applicants, 1 otherwise.
        if (RowsRead() > 0 && ListBuilder()
            && RunBatchAdd(this, m_batchAddFunction, ListsApplicants() ? 2 : 1, *ListBuilder()))
            RefreshList();
    });
    connect(btnBatchUpdate, &QPushButton::clicked, this, [this] {
        if (RowsRead() == 0 || !ListBuilder())
            return;
        RunBatchModify(this, m_batchModifyFunction, BusinessName(), QStringLiteral("A01"), QString(), *ListBuilder());
        // Unlike batch add, batch modify rereads the list after every run.
        RefreshList();
    });
    connect(List(), &QAbstractItemView::doubleClicked, this, [this] {
        // A double-click acts as the card button only while the button panel is visible, so it
        // goes through the same right check.
        if (Panel6->isVisible())
            btnPMRegCard->click();
    });
    connect(btnSaveAS, &QPushButton::clicked, this, &TfmPMSearchResult::SaveAs);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

void TfmPMSearchResult::RequirePersonItems()
{
    // The key, name, organization and category serve the window itself.
    for (const char* item : {"A0000", "A0101", "A0160", "A0159"})
        RequireListItem(QStringLiteral("A01"), QLatin1String(item));
}

bool TfmPMSearchResult::PrepareList(std::unique_ptr<TSQLBuilder> builder, const QString& businessName)
{
    // The builder and business name must be set first: SQLBuilder() below uses the new builder,
    // and the business name later picks the card and roster kind.
    SetSQLBuilder(std::move(builder));
    SetBusinessName(businessName);
    SQLBuilder()->SetMainTable(QStringLiteral("A01"));
    // Whoever made the search, the list holds only persons of the user's part
    // of the tree.
    const TOrgScope scope(SystemInfo().CurrentUser);
    // The restriction goes into the builder before the clone at the end, so the list builder that
    // print, batch and refresh reuse carries it too.
    RestrictToOrgSubtree(*SQLBuilder(), QStringLiteral("A01"), QStringLiteral("A0160"), scope.rootCode(),
                         scope.reachesAll());
    RequirePersonItems();
    List()->SetBusinessName(businessName);
    SetUpSheet(kKey);
    SetListBuilder(SQLBuilder()->Clone());
    OpenBuilder(*ListBuilder());
    // An empty result returns false after the message, with the count left unshown.
    if (RowsRead() == 0) {
        ShowInfo(this, QStringLiteral("没有查到符合条件的信息！"));
        return false;
    }
    ShowCount();
    return true;
}

void TfmPMSearchResult::ShowCount() { lblCount->setText(ListCountText()); }

void TfmPMSearchResult::RefreshList()
{
    if (!ListBuilder())
        return;
    // The key is taken before rereading so the same person can be reselected; when he is no longer
    // listed, FindRow's -1 is clamped to row 0.
    const QString key = CurrentKey();
    // The records may have changed (a batch change): the sheet shows them
    // as they are now.
    RereadSheet();
    // A failed reopen is reported here instead of propagating to the button handlers that call
    // this.
    try {
        OpenBuilder(*ListBuilder());
        SelectRow(qMax(0, FindRow(kKey, key)));
        ShowCount();
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("刷新失败!"), e);
    }
}

void TfmPMSearchResult::CurrentRowChanged(int row)
{
    SetCurrent(RowText(row, kKey), RowText(row, kName));
    LoadSheet();
}

QString TfmPMSearchResult::CurrentCategory() { return RowText(List()->currentIndex().row(), QStringLiteral("A0159")); }

bool TfmPMSearchResult::ListsApplicants() const { return BusinessName() == QLatin1String("ApplyPartyMember"); }

std::unique_ptr<TFmPMRegCard> TfmPMSearchResult::MakeCard()
{
    if (ListsApplicants())
        return std::make_unique<TFmApplyPMRegCard>(this);
    return std::make_unique<TFmPMRegCard>(this);
}

void TfmPMSearchResult::OpenMemberCard(const QString& mode, const QString& cardKey)
{
    // The card is owned here and destroyed when this method returns, after exec() has closed it.
    const std::unique_ptr<TFmPMRegCard> made = MakeCard();
    TFmPMRegCard& card = *made;
    card.SetCardMode(mode);
    card.SetCardKey(cardKey);
    // Only mode "1" hands the card every listed key as its navigation set, starting at the current
    // row; with no current index (-1) it starts at row 0.
    if (mode == QLatin1String("1")) {
        QStringList keys;
        for (int row = 0; row < ListCount(); ++row)
            keys << RowText(row, kKey);
        card.SetSubSetKey(CurrentKey());
        card.SetNavigationSet(keys, qMax(0, List()->currentIndex().row()));
    }
    // A load failure is reported with the card's title and returns without showing the card or
    // refreshing.
    try {
        card.LoadCard();
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("打开%1出错！").arg(card.windowTitle()), e);
        return;
    }
    card.exec();
    // Reread after the card closes, as the card may have saved changes to listed persons.
    RefreshList();
}

QString TfmPMSearchResult::SubSetBeforePost(TRecordSet& record)
{
    // The base class's refusal wins; a non-empty string refuses the post, and the C01 dependency
    // check runs only for applicant lists.
    if (QString refusal = TFmBasicInfoMain::SubSetBeforePost(record); !refusal.isEmpty())
        return refusal;
    // An application record's later stages need the earlier ones; the
    // sheet's own checks, the set's rules and the log follow as for any row.
    if (ListsApplicants() && record.TableName().compare(QLatin1String("C01"), Qt::CaseInsensitive) == 0)
        if (QString refusal = C01DependencyRefusal(record); !refusal.isEmpty())
            return refusal;
    // Derivation runs only once every check has passed.
    DeriveMemberRowValues(record);
    return {};
}

void TfmPMSearchResult::SubSetAfterPost(TRecordSet& record)
{
    // When an A98 row was posted and EndPreviousWorkPost returns true for the current person, the
    // record is refreshed to show the ended post; the base handling follows in every case.
    if (record.TableName().compare(QLatin1String("A98"), Qt::CaseInsensitive) == 0
        && EndPreviousWorkPost(ADOConParty(), CurrentKey()))
        record.Refresh();
    TFmBasicInfoMain::SubSetAfterPost(record);
}

void TfmPMSearchResult::SheetControlsCreated()
{
    TfmInforAggregateSheet* sheet = Sheet();
    // The organization left on a transfer is written by the transfer itself.
    if (QWidget* left = sheet->FindItemControl(QStringLiteral("C0323"), sheet->PageIndexOf(QStringLiteral("C03")));
        left && left->objectName() == QLatin1String("DBEdit_C0323")) {
        left->hide();
        if (auto* label = left->parentWidget()->findChild<QLabel*>(QStringLiteral("Label_C0323")))
            label->hide();
    }
    // The unit edit (A0162) of the A01 page is covered by a drop-down; the property marks an edit
    // already covered, so a repeated call adds no second box.
    const int page = sheet->PageIndexOf(QStringLiteral("A01"));
    auto* unit = qobject_cast<QLineEdit*>(sheet->FindItemControl(QStringLiteral("A0162"), page));
    if (!unit || unit->property("varnelCovered").toBool())
        return;
    unit->setProperty("varnelCovered", true);
    // The edit stays as the holder of the value, disabled; the box mirrors its text through the
    // textChanged link below.
    unit->setEnabled(false);
    auto* box = new TPersonUnitBox(unit->parentWidget());
    box->setObjectName(QStringLiteral("cbA0162"));
    box->setGeometry(unit->geometry());
    QPalette palette = box->palette();
    // Both Base and Button take the required color, so the box looks like a required entry.
    palette.setColor(QPalette::Base, SystemInfo().RequiredColor);
    palette.setColor(QPalette::Button, SystemInfo().RequiredColor);
    box->setPalette(palette);
    box->show();
    box->raise();
    showOnly(box, unit->text());
    // Only a differing text rebuilds the box: after a choice sets the edit to the box's own text,
    // the texts match and the filled list is kept.
    connect(unit, &QLineEdit::textChanged, box, [box](const QString& text) {
        if (box->currentText() != text)
            showOnly(box, text);
    });
    // The list is filled only on opening, from the units of the organization in the page's record,
    // with the current unit reselected; findText gives -1 when it is not among them, leaving no
    // selection.
    box->BeforePopup = [this, box, unit, page] {
        TRecordSet* record = Sheet()->PageRecord(page);
        if (!record || record->IsEmpty())
            return;
        const QString current = unit->text();
        const QSignalBlocker block(box);
        box->clear();
        box->addItems(PersonUnitNames(ADOConParty(), record->Text(QStringLiteral("A0160"))));
        box->setCurrentIndex(box->findText(current));
    };
    // A choice is written only when the page has a record and the unit differs; the record enters
    // edit mode first if needed, then the edit shows the new unit.
    connect(box, &QComboBox::activated, this, [this, box, unit, page](int index) {
        TRecordSet* record = Sheet()->PageRecord(page);
        const QString text = box->itemText(index);
        if (!record || record->IsEmpty() || text == record->Text(QStringLiteral("A0162")))
            return;
        if (!record->IsEditing())
            record->Edit();
        record->SetValue(QStringLiteral("A0162"), text);
        unit->setText(text);
    });
}

TfmAppPMSearchResult::TfmAppPMSearchResult(QWidget* parent) : TfmPMSearchResult(parent)
{
    setObjectName(QStringLiteral("TfmAppPMSearchResult"));
    setWindowTitle(QStringLiteral("申请人查询结果"));
    btnPMRegCard->setText(QStringLiteral("修改人员"));
    // Applicant rights replace the member ones for the card button and both batch buttons.
    SetModifyFunction(ApplicantFunction::ModifyApplicant);
    SetBatchFunctions(ApplicantFunction::BatchAdd, ApplicantFunction::BatchModify);
}

TfmHisPMSearchResult::TfmHisPMSearchResult(QWidget* parent) : TfmPMSearchResult(parent)
{
    setObjectName(QStringLiteral("TfmHisPMSearchResult"));
    setWindowTitle(QStringLiteral("历史党员查询结果"));
    // Only the card right changes; the batch buttons keep the member batch functions set as
    // defaults.
    SetModifyFunction(FormerMemberFunction::ModifyMember);
}

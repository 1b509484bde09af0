/*
 * The registration card of one party organization: its D01 items, its units from D16 in an
 * editable grid, and buttons to the leader and reward subsets. OpenRecord opens the card either as
 * a new organization, where CardKey is the parent's code, or as an existing one, where CardKey is
 * its own code. The code is split into a read-only parent part and an editable own section.
 * SaveRecordNow runs the save pipeline with the organization checks and then reopens a new
 * organization for modifying, or re-codes an existing one whose composed code changed. Unit grid
 * edits collect in m_editedUnitRows until they are saved or discarded.
 */
#include "client/org/ui/FmOrgRegCard.h"

#include "client/org/OrgCardChecks.h"
#include "client/org/OrgCode.h"
#include "client/org/OrgProcedures.h"
#include "client/org/OrgReCode.h"
#include "client/org/OrgUnitOrder.h"
#include "client/org/UnitGridEdits.h"
#include "client/org/UnitInfoStore.h"
#include "client/org/ui/FactoryInfo.h"
#include "client/query/CodeTexts.h"
#include "client/records/OperationLog.h"
#include "client/records/RecordSet.h"
#include "client/records/SaveErrorTexts.h"
#include "client/records/SavePipeline.h"
#include "client/records/ui/FmSubSet.h"
#include "client/records/ui/SaveOutcomeDisplay.h"
#include "client/shell/DMComPty.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/EntryColours.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The items the card shows; the operation log reads each item's set here.
const QString kCardSql = QStringLiteral(
    "SELECT D01.D0107, D01.D0127, D01.D0101, D01.D0121, D01.D0123, D01.D0171, D01.D0174, D01.D0177, D01.D0178, "
    "D01.D0179, D01.D0144, D01.D0181, D01.D0184, D01.D0191, D01.D0192, D01.D0193, D01.D0194 FROM D01");

// Characters a name may not hold (they break file names of exports).
const QString kNameRefused = QStringLiteral("\\\"*:?|/<>");

// Branch categories: only they hold appraisal dates.
bool IsBranch(const QString& category) { return category == QLatin1String("631") || category == QLatin1String("632"); }

} // namespace

TFmOrgRegCard::TFmOrgRegCard(QWidget* parent) : TFmBasicRegCard(parent)
{
    setObjectName(QStringLiteral("TFmOrgRegCard"));
    setWindowTitle(QStringLiteral("党组织信息登记表"));
    resize(760, 620);
    SetCardBusiness(QStringLiteral("PartyOrg"));
    buildLayout();
    // Controls are bound only after buildLayout has created every named control.
    BindControls();
    // The insert button adds another organization below the same parent.
    connect(btnInsert, &QPushButton::clicked, this, &TFmOrgRegCard::AppendNew);
}

TFmOrgRegCard::~TFmOrgRegCard() = default;

void TFmOrgRegCard::buildLayout()
{
    auto* layout = new QVBoxLayout(Body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* basic = new QGroupBox(QStringLiteral("党组织基本情况"), Body);
    auto* grid = new QGridLayout(basic);
    int row = 0, col = 0;
    // Each field takes a label column plus span*2-1 control columns, so with span 1 two fields
    // fill a row. For example, fields go at columns 0–1, then 2–3, and the third starts row 1.
    const auto place = [&](const QString& label, QWidget* control, int span = 1) {
        grid->addWidget(new QLabel(label, basic), row, col);
        grid->addWidget(control, row, col + 1, 1, span * 2 - 1);
        col += span * 2;
        if (col >= 4) {
            col = 0;
            ++row;
        }
    };
    // Bound edits are named DBEdit_D01_<item>, which is the name ItemControl uses to find them by
    // item.
    const auto edit = [&](const char* item) {
        auto* e = new QLineEdit(basic);
        e->setObjectName(QStringLiteral("DBEdit_D01_%1").arg(QLatin1String(item)));
        return e;
    };
    const auto codeBox = [&](const char* item) {
        auto* b = new TCustomDBLookUpCombox(basic);
        b->setObjectName(QStringLiteral("DBEdit_D01_%1").arg(QLatin1String(item)));
        return b;
    };
    // Below a parent the parent's part of the code stands, read-only, before
    // the organization's own section.
    auto* code = new QWidget(basic);
    auto* codeLayout = new QHBoxLayout(code);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(0);
    // The parent part cannot be typed into or focused, so only the organization's own section is
    // editable.
    m_parentPart = new QLineEdit(code);
    m_parentPart->setObjectName(QStringLiteral("Edit_D01_ParentPart"));
    m_parentPart->setReadOnly(true);
    m_parentPart->setFocusPolicy(Qt::NoFocus);
    m_parentPart->setToolTip(QStringLiteral("上级党组织代码"));
    codeLayout->addWidget(m_parentPart);
    m_codeEdit = new QLineEdit(code);
    m_codeEdit->setObjectName(QStringLiteral("Edit_D01_D0107"));
    codeLayout->addWidget(m_codeEdit, 1);
    // Typed in upper case, as codes are stored.
    connect(m_codeEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text != text.toUpper()) {
            const int cursor = m_codeEdit->cursorPosition();
            m_codeEdit->setText(text.toUpper());
            m_codeEdit->setCursorPosition(cursor);
        }
    });
    place(QStringLiteral("党组织代码"), code);
    QLineEdit* name = edit("D0101");
    place(QStringLiteral("党组织名称"), name);
    place(QStringLiteral("组织类别"), codeBox("D0121"));
    place(QStringLiteral("党组织属地关系"), codeBox("D0123"));
    place(QStringLiteral("选举方式"), codeBox("D0174"));
    place(QStringLiteral("选举应到会人数"), edit("D0178"));
    place(QStringLiteral("选举实到会人数"), edit("D0179"));
    place(QStringLiteral("领导班子当选日期"), edit("D0171"));
    place(QStringLiteral("本届届满日期"), edit("D0177"));
    place(QStringLiteral("批准建立党组织日期"), edit("D0144"));
    place(QStringLiteral("开展评议日期"), edit("D0181"));
    place(QStringLiteral("结束评议日期"), edit("D0184"));
    place(QStringLiteral("通讯地址"), edit("D0191"));
    place(QStringLiteral("邮政编码"), edit("D0192"));
    place(QStringLiteral("联系电话"), edit("D0193"));
    place(QStringLiteral("传真号码"), edit("D0194"));
    layout->addWidget(basic);
    // The two attendance counts accept only whole numbers from 0 to 99999.
    for (const char* item : {"D0178", "D0179"})
        static_cast<QLineEdit*>(ItemControl(QLatin1String(item)))->setValidator(new QIntValidator(0, 99999, this));

    // The name loses the characters it may not hold, typed or pasted.
    connect(name, &QLineEdit::textEdited, this, [name](const QString& text) {
        QString clean = text;
        clean.removeIf([](QChar c) { return kNameRefused.contains(c); });
        if (clean != text)
            name->setText(clean);
    });
    // Changing the category switches the appraisal dates on or off through categoryChanged.
    connect(static_cast<TCustomDBLookUpCombox*>(ItemControl(QStringLiteral("D0121"))),
            &TCustomDBLookUpCombox::CodeCommitted, this, &TFmOrgRegCard::categoryChanged);

    auto* units = new QGroupBox(QStringLiteral("所在单位信息"), Body);
    auto* unitLayout = new QHBoxLayout(units);
    m_units = new QTableView(units);
    m_units->setObjectName(QStringLiteral("QryOrgUnitInfo"));
    // Cells are edited by typing (a double click opens the unit dialog);
    // the changes wait for "保存单位" or "撤销修改".
    m_units->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_units->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_units->setSelectionMode(QAbstractItemView::SingleSelection);
    m_unitModel = new QStandardItemModel(this);
    m_units->setModel(m_unitModel);
    // Changes made while reloadUnits fills the model are ignored; only user edits mark rows for
    // saving.
    connect(m_unitModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        if (m_loadingUnits)
            return;
        m_editedUnitRows.insert(item->row());
        showUnitEditState();
    });
    unitLayout->addWidget(m_units, 1);
    auto* unitButtons = new QVBoxLayout;
    const auto unitButton = [&](const char* objectName, const QString& caption) {
        auto* b = new QPushButton(caption, units);
        b->setObjectName(QLatin1String(objectName));
        b->setAutoDefault(false);
        unitButtons->addWidget(b);
        return b;
    };
    btnAddUnit = unitButton("btnAddUnit", QStringLiteral("新增单位"));
    btnSaveUnits = unitButton("btnSaveUnits", QStringLiteral("保存单位"));
    btnCancelUnits = unitButton("btnCancelUnits", QStringLiteral("撤销修改"));
    btnDeleteUnit = unitButton("btnDeleteUnit", QStringLiteral("删除单位"));
    btnUnitUp = unitButton("btnUnitUp", QStringLiteral("上  移"));
    btnUnitDown = unitButton("btnUnitDown", QStringLiteral("下  移"));
    unitButtons->addSpacing(12);
    btnLeaders = unitButton("btnLeaders", QStringLiteral("班子成员"));
    btnRewards = unitButton("btnRewards", QStringLiteral("奖惩信息"));
    unitButtons->addStretch();
    unitLayout->addLayout(unitButtons);
    layout->addWidget(units, 1);
    connect(btnAddUnit, &QPushButton::clicked, this, &TFmOrgRegCard::AddUnit);
    connect(btnSaveUnits, &QPushButton::clicked, this, &TFmOrgRegCard::SaveUnits);
    connect(btnCancelUnits, &QPushButton::clicked, this, &TFmOrgRegCard::CancelUnitEdits);
    connect(m_units, &QTableView::doubleClicked, this, &TFmOrgRegCard::EditUnit);
    connect(btnDeleteUnit, &QPushButton::clicked, this, &TFmOrgRegCard::DeleteUnit);
    connect(btnUnitUp, &QPushButton::clicked, this, [this] { MoveUnit(true); });
    connect(btnUnitDown, &QPushButton::clicked, this, [this] { MoveUnit(false); });
    connect(btnLeaders, &QPushButton::clicked, this, &TFmOrgRegCard::OpenLeaders);
    connect(btnRewards, &QPushButton::clicked, this, &TFmOrgRegCard::OpenRewards);
}

void TFmOrgRegCard::setCodeEditShape(const QString& parentCode)
{
    // A child's own section: three letters or digits, shown after the
    // parent's part; the whole code typed or pasted is taken too when it
    // begins with the parent's part (the save refuses anything else). A top
    // organization's whole code: sections joined by ".". Nothing typed is
    // cut off: what the field shows is what the save reads.
    const QString parent = parentCode.trimmed();
    m_parentPart->setVisible(!parent.isEmpty());
    // For parent "430.101", the part shows "430.101." and the own section follows it.
    m_parentPart->setText(parent.isEmpty() ? QString() : parent + u'.');
    // The part is sized to its text plus 12 pixels, so the full parent code stays visible.
    m_parentPart->setFixedWidth(m_parentPart->fontMetrics().horizontalAdvance(m_parentPart->text()) + 12);
    // Any input mask is removed; the validator alone limits characters, so nothing typed is cut
    // off.
    m_codeEdit->setInputMask(QString());
    // Lower-case letters pass the validator; the textEdited handler turns them into upper case.
    m_codeEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z. ]*")), m_codeEdit));
    m_codeEdit->setPlaceholderText(parent.isEmpty() ? QStringLiteral("如 430.101") : QStringLiteral("三位，如 001"));
}

void TFmOrgRegCard::paintRequired()
{
    const QColor required = SystemInfo().RequiredColor;
    PaintEntry(m_codeEdit, required);
    // The code edit is painted separately because it is not one of the bound item controls.
    for (const char* item : {"D0101", "D0121", "D0123", "D0171", "D0177", "D0144"})
        if (QWidget* w = ItemControl(QLatin1String(item)))
            PaintEntry(w, required);
}

void TFmOrgRegCard::categoryChanged()
{
    const QString category = static_cast<TCustomDBLookUpCombox*>(ItemControl(QStringLiteral("D0121")))->Code();
    // For categories 631 and 632, the appraisal dates are enabled and painted as required; for any
    // other category they are disabled and painted grey.
    const bool branch = IsBranch(category);
    for (const char* item : {"D0181", "D0184"}) {
        QWidget* w = ItemControl(QLatin1String(item));
        w->setEnabled(branch);
        PaintEntry(w, branch ? SystemInfo().RequiredColor : SystemInfo().DisabledColor);
    }
}

void TFmOrgRegCard::OpenRecord()
{
    // Unsaved unit edits are offered for saving before the card moves to another record.
    OfferUnitSave();
    // The flag is cleared on every open; afterNewSaved sets it again after its own OpenRecord.
    m_justCreated = false;
    const QSqlDatabase db = ADOConParty();
    // A fresh record set replaces the previous one on each open.
    SetRecord(std::make_unique<TRecordSet>(db, QStringLiteral("D01"), TRecordKey{QStringLiteral("D0107")}));
    const QString key = CardKey().trimmed();
    if (CardMode() == QLatin1String("0")) {
        // CardKey() is the parent's code; empty for a top organization.
        m_newRecordPending = true;
        m_openedForModify = false;
        m_oldCode.clear();
        m_ownSection.clear();
        const bool hasParent = !key.isEmpty();
        // The insert button is shown only when there is a parent, so more organizations can be
        // added below it.
        btnInsert->setVisible(hasParent);
        setCodeEditShape(key);
        QryRegCard()->Open({{QStringLiteral("D0107"), QString()}}); // nothing: a new row follows
        QryRegCard()->Insert();
        // The parent's code is written into the new row at once; an empty key leaves a top
        // organization with no parent.
        QryRegCard()->SetValue(QStringLiteral("D0127"), key);
        m_codeEdit->clear();
    } else {
        m_newRecordPending = false;
        m_openedForModify = true;
        btnInsert->hide();
        QryRegCard()->Open({{QStringLiteral("D0107"), key}});
        // An organization that no longer exists stops the card from opening.
        if (QryRegCard()->IsEmpty())
            throw EVarnelError(QStringLiteral("该党组织不存在！"));
        const QString parent = QryRegCard()->Text(QStringLiteral("D0127")).trimmed();
        const bool hasParent = !parent.isEmpty();
        setCodeEditShape(parent);
        m_oldCode = QryRegCard()->Text(QStringLiteral("D0107")).trimmed();
        // With a parent, the last three characters are the own section. For example, "430.101.001"
        // shows "001" after the part "430.101.". A top organization shows its whole code.
        m_codeEdit->setText(hasParent ? m_oldCode.right(3) : m_oldCode);
        // The section as loaded is the baseline that IsEditing and resetCodeEdit compare with.
        m_ownSection = m_codeEdit->text();
    }
    // The code edit follows m_codeLocked, so a locked card can still change other items.
    m_codeEdit->setEnabled(!m_codeLocked);
    // Units need a saved organization, so adding is off while a new one is pending.
    btnAddUnit->setEnabled(!m_newRecordPending);
    RecordToControls();
    paintRequired();
    categoryChanged();
    reloadUnits();
}

bool TFmOrgRegCard::IsEditing() const
{
    if (TFmBasicRegCard::IsEditing())
        return true;
    // The code edit is not bound to the record, so for a saved organization a changed section
    // counts as an edit by itself.
    return QryRegCard() && !m_newRecordPending && m_codeEdit->text().trimmed() != m_ownSection;
}

// An unsaved new card gives an empty code, and every unit action refuses to run on it.
QString TFmOrgRegCard::savedOrgCode() const { return m_newRecordPending ? QString() : m_oldCode; }

void TFmOrgRegCard::resetCodeEdit() { m_codeEdit->setText(m_ownSection); }

bool TFmOrgRegCard::SaveRecordNow()
{
    const QSqlDatabase db = ADOConParty();
    const bool isNew = m_newRecordPending;
    // This branch runs only right after an organization was added and only when a code is typed.
    // Answering yes saves the entries as a new sibling; answering no continues and re-codes the
    // one just saved.
    if (!isNew && m_justCreated && !m_codeEdit->text().trimmed().isEmpty()) {
        // The card still shows the organization it has just added: a new
        // code typed here is most likely the next organization, never a
        // silent re-code of the one saved.
        const QString parent = QryRegCard()->Text(QStringLiteral("D0127")).trimmed();
        const QString newCode = ComposeOrgCode(parent, m_codeEdit->text());
        if (newCode != m_oldCode
            && AskConfirm(this,
                          QStringLiteral("“%1”刚刚新增。是否以代码“%2”再新增一个党组织？\n"
                                         "选“否”将把“%1”的代码改为“%2”。")
                              .arg(m_oldCode, newCode)))
            return saveAsNewSibling();
    }
    ControlsToRecord();
    if (!QryRegCard()->IsEditing())
        QryRegCard()->Edit(); // only the code changed: the checks still run
    // The old name and category are read before saving, so afterExistingSaved can tell whether the
    // tree needs updating.
    const QString oldName = QryRegCard()->OldValue(QStringLiteral("D0101")).toString().trimmed();
    const QString oldCategory = QryRegCard()->OldValue(QStringLiteral("D0121")).toString().trimmed();

    TOrgCardInput input;
    input.IsNew = isNew;
    // A new organization takes its parent from CardKey; an existing one takes it from its stored
    // row.
    input.ParentCode = isNew ? CardKey().trimmed() : QryRegCard()->Text(QStringLiteral("D0127")).trimmed();
    input.OldCode = m_oldCode;
    input.CodeEntry = m_codeEdit->text();

    TSaveRequest r;
    r.Db = db;
    r.Record = QryRegCard();
    r.Business = QStringLiteral("PartyOrg");
    r.SetNames = QStringLiteral("D01");
    r.Mode = QStringLiteral("1");
    r.CardSql = kCardSql;
    r.ExplainError = RegCardSaveErrorText;
    r.ItemChecks = [&]() -> QString {
        const TOrgCardRefusal refusal = CheckOrgCard(*QryRegCard(), input, db, SystemInfo().CurrentUser);
        if (!refusal.ok()) {
            // The refusal names the item to focus; "CODE" stands for the unbound code edit.
            QWidget* focus = refusal.Item == QLatin1String("CODE") ? m_codeEdit : ItemControl(refusal.Item);
            if (focus)
                focus->setFocus();
            return refusal.Message;
        }
        if (isNew) {
            // Only when the checks pass does a new row receive its composed code and parent, just
            // before it is posted.
            QryRegCard()->SetValue(QStringLiteral("D0107"), OrgCardCode(input));
            QryRegCard()->SetValue(QStringLiteral("D0127"), input.ParentCode);
        }
        return {};
    };
    // A new organization's dependent rows, and a first top organization
    // becoming its creator's own, are written in the save's transaction.
    const bool becomesUsersOrg = isNew && input.ParentCode.isEmpty();
    // The hook captures by value, so it works on the posted record inside the save's transaction.
    // It does nothing for existing organizations.
    QryRegCard()->AfterPost = [isNew, becomesUsersOrg, db](TRecordSet& record) {
        if (!isNew)
            return;
        const QString code = record.Text(QStringLiteral("D0107"));
        InsertOrgRecord(db, code);
        if (becomesUsersOrg)
            ExecSql(db, QStringLiteral("UPDATE SYS_OPERATE SET PARTYORGID = ? WHERE USERID = ?"),
                    {code, SystemInfo().CurrentUser.UserId});
    };
    const TSaveResult result = ShowSaveOutcome(this, SaveRecord(r));
    // The hook is removed after this save, so it does not run on a later post of the same record
    // set.
    QryRegCard()->AfterPost = nullptr;
    // Any result other than Saved leaves the card as it is and reports failure to the caller.
    if (result != TSaveResult::Saved)
        return false;
    MarkSaved();
    if (isNew)
        afterNewSaved();
    else
        afterExistingSaved(oldName, oldCategory);
    return true;
}

bool TFmOrgRegCard::saveAsNewSibling()
{
    // The entries of the card go into a new organization below the same
    // parent; the one just added stays as it was saved.
    ControlsToRecord();
    // The bound items other than code and parent are kept, because OpenRecord resets every
    // control.
    QList<QPair<QString, QVariant>> entered;
    for (const QString& item : QryRegCard()->FieldNames())
        if (item != QLatin1String("D0107") && item != QLatin1String("D0127") && ItemControl(item))
            entered << qMakePair(item, QryRegCard()->Value(item));
    const QString entry = m_codeEdit->text();
    SetCardKey(QryRegCard()->Text(QStringLiteral("D0127")).trimmed());
    SetCardMode(QStringLiteral("0"));
    // The card reopens as a new record below the same parent; the entries and the typed code are
    // then put back.
    OpenRecord();
    for (const auto& [item, value] : entered)
        QryRegCard()->SetValue(item, value);
    RecordToControls();
    m_codeEdit->setText(entry);
    // The nested save runs with a pending new record, so it does not reach the just-created
    // question again.
    return SaveRecordNow();
}

void TFmOrgRegCard::afterNewSaved()
{
    const QString code = QryRegCard()->Text(QStringLiteral("D0107")).trimmed();
    const QString parent = QryRegCard()->Text(QStringLiteral("D0127")).trimmed();
    ShowInfo(this, QStringLiteral("保存成功！"));
    // A top organization becomes the current user's organization in memory; the AfterPost hook has
    // already written it to SYS_OPERATE.
    if (parent.isEmpty()) {
        TUser& user = SystemInfo().CurrentUser;
        user.OrgCode = code;
        user.OrgName = QryRegCard()->Text(QStringLiteral("D0101")).trimmed();
        user.OrgParentCode.clear();
    }
    m_cardChanged = 1;
    SetCardKey(code);
    SetCardMode(QStringLiteral("1"));
    // The new organization reopens in modify mode, so units, leaders and rewards become available
    // at once.
    OpenRecord();
    ShowNavigation();
    // The next organization below the same parent is one click away.
    m_justCreated = true;
    btnInsert->setVisible(!parent.isEmpty());
}

void TFmOrgRegCard::afterExistingSaved(const QString& oldName, const QString& oldCategory)
{
    const QString name = QryRegCard()->Text(QStringLiteral("D0101")).trimmed();
    const QString category = QryRegCard()->Text(QStringLiteral("D0121")).trimmed();
    TUser& user = SystemInfo().CurrentUser;
    // Only a change of name or category marks the card as changed. The user's organization name
    // follows a rename of the user's own organization.
    if (name != oldName || category != oldCategory) {
        m_cardChanged = 1;
        if (user.OrgCode == m_oldCode)
            user.OrgName = name;
    }
    const QString parent = QryRegCard()->Text(QStringLiteral("D0127")).trimmed();
    const QString newCode = ComposeOrgCode(parent, m_codeEdit->text());
    // An unchanged composed code ends the save here; a different one goes on to the re-code.
    if (newCode == m_oldCode) {
        ShowInfo(this, QStringLiteral("保存成功！"));
        return;
    }
    changeCode(newCode);
}

bool TFmOrgRegCard::changeCode(const QString& newCode)
{
    // Declining puts the original section back, while the other items stay saved.
    if (!AskConfirm(this, QStringLiteral("修改本级组织代码将更新下级组织代码及相关人员信息，确定修改吗？"), false)) {
        resetCodeEdit();
        return false;
    }
    const QSqlDatabase db = ADOConParty();
    QString refusal;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The destructor restores the cursor on both a normal return and an exception.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        refusal = ReCodeOrganization(db, SystemInfo().CurrentUser, m_oldCode, newCode,
                                     QryRegCard()->Text(QStringLiteral("D0101")).trimmed());
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("代码修改出错！"), e);
        resetCodeEdit();
        return false;
    }
    // A refusal from the re-code also restores the original section.
    if (!refusal.isEmpty()) {
        ShowInfo(this, refusal);
        resetCodeEdit();
        return false;
    }
    ShowInfo(this, QStringLiteral("代码修改成功！"));
    // The navigation list swaps the old key for the new one, so moving between records still finds
    // this organization.
    ReplaceNavigationKey(m_oldCode, newCode);
    m_oldCode = newCode;
    SetCardKey(newCode);
    m_cardChanged = 1;
    OpenRecord();
    ShowNavigation();
    return true;
}

void TFmOrgRegCard::UndoRecord()
{
    TFmBasicRegCard::UndoRecord();
    // A saved organization also gets its own section back, because the code edit is not part of
    // the record.
    if (!m_newRecordPending)
        resetCodeEdit();
}

void TFmOrgRegCard::AppendNew()
{
    // Stopping here keeps unit edits that failed to save from being lost when the card moves on.
    if (!OfferUnitSave())
        return;
    if (!AskToSave())
        return;
    // Another new organization below the parent of the one just entered.
    if (!m_newRecordPending)
        SetCardKey(QryRegCard()->Text(QStringLiteral("D0127")).trimmed());
    SetCardMode(QStringLiteral("0"));
    LoadCard();
}

void TFmOrgRegCard::CardClosing()
{
    OfferUnitSave();
    if (m_newRecordPending || !QryRegCard() || QryRegCard()->IsEmpty()) {
        // Four empty values mean nothing was saved; the manager tests the first one.
        m_cardResult = QStringList{QString(), QString(), QString(), QString()};
        return;
    }
    // The row is read again, so the result carries stored values: code, name, parent and category.
    QryRegCard()->Refresh();
    m_cardResult = QStringList{
        QryRegCard()->Text(QStringLiteral("D0107")).trimmed(), QryRegCard()->Text(QStringLiteral("D0101")).trimmed(),
        QryRegCard()->Text(QStringLiteral("D0127")).trimmed(), QryRegCard()->Text(QStringLiteral("D0121")).trimmed()};
}

void TFmOrgRegCard::reloadUnits()
{
    const QStringList& items = UnitInfoItems();
    // A new card queries with an empty code. Rows without SORTID come after the others, and ROW_ID
    // breaks ties.
    QSqlQuery q = ExecSql(ADOConParty(),
                          QStringLiteral("SELECT ROW_ID, SORTID, %1 FROM D16 WHERE D16.D0107 = ? "
                                         "ORDER BY D16.SORTID NULLS LAST, ROW_ID")
                              .arg(items.join(u',')),
                          {savedOrgCode()});
    // Model signals are ignored until the reload ends, so filling the model marks no rows.
    m_loadingUnits = true;
    m_unitModel->clear();
    m_editedUnitRows.clear();
    // Columns: the row (hidden), the name, the place, then the other items.
    QStringList titles{QStringLiteral("ROW_ID"), QStringLiteral("单位名称"), QStringLiteral("排序号")};
    QList<const TDBField*> fields;
    TCodeTexts codes(ADOConParty());
    for (const QString& item : items) {
        const TDBField* f = CurrentStructure ? CurrentStructure->FindField(QStringLiteral("D16"), item) : nullptr;
        fields << f;
        if (item != QLatin1String("D1601A"))
            titles << (f && !f->Caption.isEmpty() ? f->Caption : item);
    }
    m_unitModel->setHorizontalHeaderLabels(titles);
    // All rows first: the code texts are read on the same connection.
    QList<QStringList> stored;
    while (q.next()) {
        QStringList values;
        // Each row has items.size()+2 values: ROW_ID, SORTID, then the items in order.
        for (int i = 0; i < items.size() + 2; ++i)
            values << q.value(i).toString();
        stored << values;
    }
    for (const QStringList& values : stored) {
        QList<QStandardItem*> row;
        auto* id = new QStandardItem(values[0]);
        id->setEditable(false);
        auto* place = new QStandardItem(values[1]);
        place->setEditable(false);
        QList<QStandardItem*> rest;
        QStandardItem* name = nullptr;
        for (int i = 0; i < items.size(); ++i) {
            const QString value = values[i + 2];
            auto* cell = new QStandardItem(value);
            cell->setData(items[i], kUnitItemRole);
            // The stored value is kept in a role, because a lookup cell shows text instead of its
            // code.
            cell->setData(value, kUnitCodeRole);
            const TDBField* f = fields[i];
            // Lookup cells show the code's text and cannot be edited in the grid.
            if (f && f->Lookup && !f->Lookup->FromTable.isEmpty()) {
                // Codes are chosen in the unit dialog; the grid shows their text.
                cell->setText(value.trimmed().isEmpty() ? QString() : codes.Text(*f->Lookup, value.trimmed()));
                cell->setEditable(false);
            }
            if (items[i] == QLatin1String("D1601A"))
                name = cell;
            else
                rest << cell;
        }
        // The column order of id, name, place and the rest matches the titles set above.
        row << id << name << place << rest;
        m_unitModel->appendRow(row);
    }
    m_units->hideColumn(0);
    m_loadingUnits = false;
    showUnitEditState();
}

void TFmOrgRegCard::showUnitEditState()
{
    const bool edited = !m_editedUnitRows.isEmpty();
    btnSaveUnits->setEnabled(edited);
    btnCancelUnits->setEnabled(edited);
}

bool TFmOrgRegCard::SaveUnits()
{
    if (m_editedUnitRows.isEmpty())
        return true;
    if (!requireSavedOrg(QStringLiteral("请先保存党组织基本信息！")))
        return false;
    QList<TUnitRowEdit> rows;
    // Rows are handed over in ascending order.
    QList<int> ordered = m_editedUnitRows.values();
    std::sort(ordered.begin(), ordered.end());
    for (int r : ordered) {
        TUnitRowEdit edit;
        edit.Row = r;
        // Column 0 holds ROW_ID. Columns without an item role, such as the sort number, are
        // skipped.
        edit.Old.RowId = m_unitModel->item(r, 0)->text().toLongLong();
        for (int c = 1; c < m_unitModel->columnCount(); ++c) {
            const QStandardItem* cell = m_unitModel->item(r, c);
            const QString item = cell ? cell->data(kUnitItemRole).toString() : QString();
            if (item.isEmpty())
                continue;
            const QString stored = cell->data(kUnitCodeRole).toString();
            edit.Old.Values.insert(item, stored);
            // Editable cells give their typed text; lookup cells give their stored code unchanged.
            edit.Values.insert(item, cell->isEditable() ? cell->text() : stored);
        }
        rows << edit;
    }
    TUnitEditRefusal refusal;
    try {
        refusal = SaveUnitEdits(ADOConParty(), savedOrgCode(), rows);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("保存失败！"), e);
        return false;
    }
    if (refusal.Refused()) {
        ShowInfo(this, refusal.Message);
        // The cell of the refused item in the refused row becomes current, so the user sees what
        // to correct.
        for (int c = 1; c < m_unitModel->columnCount(); ++c)
            if (m_unitModel->item(refusal.Row, c)
                && m_unitModel->item(refusal.Row, c)->data(kUnitItemRole).toString() == refusal.Item)
                m_units->setCurrentIndex(m_unitModel->index(refusal.Row, c));
        return false;
    }
    ShowInfo(this, QStringLiteral("保存成功！"));
    m_cardChanged = 1;
    // Reloading clears the edited rows and turns the save and cancel buttons off.
    reloadUnits();
    return true;
}

void TFmOrgRegCard::CancelUnitEdits() { reloadUnits(); }

bool TFmOrgRegCard::OfferUnitSave()
{
    if (m_editedUnitRows.isEmpty())
        return true;
    // Declining discards the edits by reloading; the caller continues in both cases unless the
    // save fails.
    if (AskConfirm(this, QStringLiteral("单位信息已经修改,是否保存？")))
        return SaveUnits();
    reloadUnits();
    return true;
}

bool TFmOrgRegCard::requireSavedOrg(const QString& message)
{
    if (savedOrgCode().isEmpty()) {
        ShowInfo(this, message);
        return false;
    }
    return true;
}

void TFmOrgRegCard::AddUnit()
{
    if (!requireSavedOrg(QStringLiteral("请先填写或保存组织信息！")))
        return;
    // The dialog mode is 1 for a new unit and 2 for an existing one, passed together with the
    // unit's name.
    openUnit(1, QString());
}

void TFmOrgRegCard::EditUnit()
{
    const QModelIndex current = m_units->currentIndex();
    const QString unit =
        current.isValid() ? m_unitModel->index(current.row(), 1).data().toString().trimmed() : QString();
    // A row without a name, or no current row, opens a new unit instead.
    if (unit.isEmpty()) {
        AddUnit();
        return;
    }
    if (!requireSavedOrg(QStringLiteral("请先填写或保存组织信息！")))
        return;
    openUnit(2, unit);
}

void TFmOrgRegCard::openUnit(int mode, const QString& unit)
{
    TFactoryInfo dialog(this);
    const bool saved = dialog.OpenUnitInfo(mode, savedOrgCode(), unit);
    // The grid is reloaded even after a cancel, while the card is marked changed only after a
    // save.
    reloadUnits();
    if (saved)
        m_cardChanged = 1;
}

void TFmOrgRegCard::DeleteUnit()
{
    const QModelIndex current = m_units->currentIndex();
    if (savedOrgCode().isEmpty() || !current.isValid())
        return;
    const qint64 rowId = m_unitModel->index(current.row(), 0).data().toLongLong();
    const QString unit = m_unitModel->index(current.row(), 1).data().toString().trimmed();
    if (!AskConfirm(this, QStringLiteral("确定要删除 “%1” 的所有信息吗？").arg(unit), false))
        return;
    // The unit goes through the delete pipeline (note, delete and log entry
    // in one transaction); the rest are numbered 1..n again.
    const QSqlDatabase db = ADOConParty();
    TRecordSet unitRow(db, QStringLiteral("D16"), TRecordKey{QStringLiteral("ROW_ID")});
    // The row is opened by its ROW_ID and the organization's code, so only a unit of this
    // organization can be deleted.
    unitRow.Open({{QStringLiteral("ROW_ID"), rowId}, {QStringLiteral("D0107"), savedOrgCode()}});
    TSaveRequest r;
    r.Db = db;
    r.Record = &unitRow;
    r.Business = QStringLiteral("PartyOrg");
    r.SetNames = QStringLiteral("D16");
    r.ExplainError = RegCardSaveErrorText;
    if (ShowSaveOutcome(this, DeleteRecord(r)) != TSaveResult::Saved)
        return;
    // The remaining units are numbered again only after the delete has succeeded.
    RenumberRows(db, QStringLiteral("D16"), savedOrgCode());
    m_cardChanged = 1;
    reloadUnits();
}

void TFmOrgRegCard::MoveUnit(bool up)
{
    const QModelIndex current = m_units->currentIndex();
    if (savedOrgCode().isEmpty() || !current.isValid())
        return;
    const qint64 rowId = m_unitModel->index(current.row(), 0).data().toLongLong();
    const bool moved = MoveRow(ADOConParty(), QStringLiteral("D16"), savedOrgCode(), rowId, up);
    reloadUnits();
    // The selection follows the moved unit. For example, row 3 moved up selects row 2; a refused
    // move keeps row 3.
    const int row = moved ? (up ? current.row() - 1 : current.row() + 1) : current.row();
    m_units->selectRow(row);
    if (moved)
        m_cardChanged = 1;
}

void TFmOrgRegCard::OpenLeaders()
{
    if (!requireSavedOrg(QStringLiteral("请先填写并保存党组织基本信息！")))
        return;
    // Leaders are shown only for a saved organization, keyed by its code.
    ShowSubSet(this, QStringLiteral("班子成员"), QStringLiteral("PartyOrg"), QStringLiteral("D30"), savedOrgCode());
}

void TFmOrgRegCard::OpenRewards()
{
    if (!requireSavedOrg(QStringLiteral("请先填写并保存党组织基本信息！")))
        return;
    ShowSubSet(this, QStringLiteral("奖惩信息"), QStringLiteral("PartyOrg"), QStringLiteral("D05"), savedOrgCode());
}

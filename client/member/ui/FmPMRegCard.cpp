/*
 * Builds and runs the member registration card from the form table below. buildLayout makes one
 * control per item, named DBEdit_<set>_<item>, so that loadControls, storeControls and IsEditing
 * can find each control's record set and item from its name alone. OpenRecord opens A01 as the
 * main record, opens the form's other sets as companions in m_others, and builds m_values over all
 * of them for the checks to read. SaveRecordNow copies the controls into the records and puts
 * every record into edit or insert. It then hands the records to SaveRecord, with checkBeforeSave
 * and prepareForSave as callbacks, and reopens the card afterwards. The buttons for the person's
 * other windows only open for a person whose basic data is saved.
 */
#include "client/member/ui/FmPMRegCard.h"

#include "client/check/DateTexts.h"
#include "client/member/MemberCard.h"
#include "client/member/MemberFunctions.h"
#include "client/member/ui/MemberRecordWindows.h"
#include "client/member/ui/PersonUnitBox.h"
#include "client/member/ui/PhotoBox.h"
#include "client/person/PersonUnits.h"
#include "client/records/CardRecord.h"
#include "client/records/RecordKey.h"
#include "client/records/RecordProcedures.h"
#include "client/records/RecordSet.h"
#include "client/records/SaveErrorTexts.h"
#include "client/records/SavePipeline.h"
#include "client/records/ui/SaveOutcomeDisplay.h"
#include "client/rights/FunctionMenu.h"
#include "client/shell/DMComPty.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/Utilities.h"
#include "client/shell/ui/EntryColours.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "common/errors/VarnelError.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <functional>

namespace {

// The person's key item: every set is opened by it, and PersonKey and the save read it from the
// main record.
const QString kKey = QStringLiteral("A0000");

// The member card: layout row by row (label, set, item, whether it is a
// code field).
const TPersonCardForm& memberCardForm()
{
    // Built once, on the first call, and kept for the life of the program. buildLayout places the
    // layout entries two per grid row, so their order here is their order on screen. paintRequired
    // paints the required list, CopyInput carries the copied items, and the button entries open
    // the person's other windows. setOrganization splits the dotted string at its dot to get a set
    // and an item, which receive the organization as well.
    static const TPersonCardForm form{
        QStringLiteral("TFmPMRegCard"),
        QStringLiteral("党员信息登记表"),
        QStringLiteral("PartyMember"),
        QStringLiteral("党员基本信息"),
        MemberCard::Sets,
        MemberCard::SetNames,
        MemberCard::Sql,
        {
            {"姓      名", "A01", "A0101", false},         {"性      别", "A01", "A0104", true},
            {"民      族", "A01", "A0117", true},          {"出生 日 期", "A01", "A0107A", false},
            {"籍      贯", "A01", "A0111", true},          {"居民身份证号", "A01", "A0184", false},
            {"参加工作日期", "A01", "A0134", false},       {"组织关系所在单位", "A01", "A0162", false},
            {"家 庭 住 址", "A01", "A0121", false},        {"户口所在派出所", "A01", "A0181", false},
            {"联 系 电 话", "A01", "A0124", false},        {"月交纳党费金额(元)", "A01", "A0193", false},
            {"其 他 党 团", "A01", "A0141", true},         {"其他党团开始日期", "A01", "A0144", false},
            {"学      历", "A08", "A0801", true},          {"入学 日 期", "A08", "A0804", false},
            {"毕业(授予)日期", "A08", "A0807", false},     {"学      位", "A08", "A0851", true},
            {"教育 类 别", "A08", "A0837", true},          {"工作 岗 位", "A98", "A9811", true},
            {"工作岗位开始日期", "A98", "A9801", false},   {"新社会阶层人员", "A98", "A9821", true},
            {"一线 情 况", "A98", "A9831", true},          {"加入Corvane组织日期", "C02", "C0201A", false},
            {"加入Corvane组织类型", "C02", "C0211", true}, {"转 正 日 期", "C02", "C0217", false},
            {"转 正 情 况", "C02", "C0218", true},         {"进入党支部日期", "C03", "C0304", false},
            {"进入党支部类型", "C03", "C0307", true},
        },
        // What the card's checks require (an item painted here and not
        // required tells the clerk to fill what may stay empty).
        {"A0101", "A0104", "A0117", "A0107A", "A0111", "A0801", "A0804", "A0837", "A9811", "C0201A", "C0211", "C0304",
         "C0307", "A0162"},
        MemberCard::CopiedItems,
        {
            {"btnPosts", "职务信息", MemberFunction::Posts},
            {"btnAppraisals", "民主评议", MemberFunction::Appraisals},
            {"btnRewards", "奖惩情况", MemberFunction::Rewards},
            {"btnTitles", "技术职务", MemberFunction::Titles},
            {"btnFlowing", "流动党员", MemberFunction::FlowingMember},
            {"btnDifficulty", "困难党员", MemberFunction::DifficultMember},
            {"btnAbroad", "出国出境", MemberFunction::StayAbroad},
        },
        QStringLiteral("C03.C0301"),
        true,
    };
    return form;
}

// A null record has no row. A set with no stored row shows empty controls and is inserted rather
// than edited when it is written.
bool hasRow(const TRecordSet* r) { return r && (r->RecNo() >= 0 || r->State() == TDataSetState::dsInsert); }

// A record of a person's set: one-record sets by the person, the others by
// their row identity.
std::unique_ptr<TRecordSet> recordOf(const QSqlDatabase& db, const QString& set)
{
    // Throws, naming the set, when no structure is loaded or the structure lacks the set. The
    // record's key comes from the table's description.
    const TDBTable* table = CurrentStructure ? CurrentStructure->FindTable(set) : nullptr;
    if (!table)
        throw EVarnelError(QStringLiteral("信息集“%1”不存在。").arg(set));
    return std::make_unique<TRecordSet>(db, set, RecordKeyFor(*table));
}

} // namespace

// The member card uses the member form; other cards can pass their own form to the second
// constructor.
TFmPMRegCard::TFmPMRegCard(QWidget* parent) : TFmPMRegCard(memberCardForm(), parent) { }

TFmPMRegCard::TFmPMRegCard(const TPersonCardForm& form, QWidget* parent) : TFmBasicRegCard(parent), m_form(form)
{
    setObjectName(m_form.ObjectName);
    setWindowTitle(m_form.Title);
    resize(820, 600);
    SetCardBusiness(m_form.Business);
    // The named controls must exist before BindControls runs. The insert button's visibility is
    // set later by OpenRecord.
    buildLayout();
    BindControls();
    btnCopy->show();
    connect(btnInsert, &QPushButton::clicked, this, &TFmPMRegCard::AppendNew);
    connect(btnCopy, &QPushButton::clicked, this, &TFmPMRegCard::CopyInput);
}

TFmPMRegCard::~TFmPMRegCard() = default;

void TFmPMRegCard::buildLayout()
{
    auto* layout = new QVBoxLayout(Body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* basic = new QGroupBox(m_form.GroupCaption, Body);
    auto* grid = new QGridLayout(basic);
    int at = 0;
    for (const TPersonCardForm::TItem& c : m_form.Layout) {
        // ControlItem parses this name back into set and item, so a renamed control drops out of
        // loading, storing and change detection.
        const QString name = QStringLiteral("DBEdit_%1_%2").arg(QLatin1String(c.Set), QLatin1String(c.Item));
        QWidget* control = nullptr;
        // A code item gets a lookup box, and controlText reads its code rather than the text it
        // shows.
        if (c.Code) {
            control = new TCustomDBLookUpCombox(basic);
        } else if (QLatin1String(c.Item) == QLatin1String("A0162")) {
            auto* box = new TPersonUnitBox(basic);
            box->BeforePopup = [this] { FillUnits(); };
            m_unitBox = box;
            control = box;
        } else {
            auto* edit = new QLineEdit(basic);
            // Accepts up to eight digits, optionally followed by a point and up to two decimals:
            // "1234.5" passes, "1.234" does not.
            if (QLatin1String(c.Item) == QLatin1String("A0193"))
                edit->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("[0-9]{0,8}(\\.[0-9]{0,2})?")), edit));
            control = edit;
        }
        control->setObjectName(name);
        auto* label = new QLabel(QString::fromUtf8(c.Label), basic);
        label->setObjectName(QStringLiteral("Label_%1").arg(QLatin1String(c.Item)));
        label->setBuddy(control);
        // Two items per grid row: the sixth item (at = 5) goes to row 2, with its label in column
        // 2 and its control in column 3.
        grid->addWidget(label, at / 2, (at % 2) * 2);
        grid->addWidget(control, at / 2, (at % 2) * 2 + 1);
        ++at;
    }
    // The organization the person belongs to is kept, not shown.
    auto* org = new QLineEdit(basic);
    // Named like the bound controls so that A01.A0160 is loaded, stored and compared, and so that
    // CopyInput and FillUnits can read it while it stays hidden.
    org->setObjectName(QStringLiteral("DBEdit_A01_A0160"));
    org->setEnabled(false);
    org->hide();
    auto* top = new QHBoxLayout;
    top->addWidget(basic, 1);
    // The photo beside the basic data: shown for a saved person and
    // replaced from here.
    m_photo = new TPhotoBox(Body);
    m_photo->setObjectName(QStringLiteral("PhotoBox"));
    // The box is created in every case and only shown when the form asks for a photo.
    m_photo->setVisible(m_form.Photo);
    top->addWidget(m_photo, 0, Qt::AlignTop);
    layout->addLayout(top);

    auto* sets = new QHBoxLayout;
    for (const TPersonCardForm::TButton& button : m_form.Buttons) {
        auto* b = new QPushButton(QString::fromUtf8(button.Caption), Body);
        b->setObjectName(QLatin1String(button.Name));
        b->setAutoDefault(false);
        sets->addWidget(b);
        // The function number is captured by value for each button. The click goes through
        // openPersonWindow, which refuses an unsaved person.
        const int function = button.Function;
        connect(b, &QPushButton::clicked, this, [this, function] { openPersonWindow(function); });
    }
    sets->addStretch();
    layout->addLayout(sets);
    layout->addStretch();
}

void TFmPMRegCard::paintRequired()
{
    // Required items that have no control on the card are skipped.
    const QColor required = SystemInfo().RequiredColor;
    for (const QString& item : m_form.Required)
        if (QWidget* w = ItemControl(item))
            PaintEntry(w, required);
}

QList<TRecordSet*> TFmPMRegCard::records() const
{
    // The main record comes first, then the companions in form order; RecordOfSet returns the
    // first match in this order.
    QList<TRecordSet*> all;
    if (QryRegCard())
        all << QryRegCard();
    for (const auto& r : m_others)
        all << r.get();
    return all;
}

TRecordSet* TFmPMRegCard::RecordOfSet(const QString& set) const
{
    // Set names are compared without regard to case; null means the card has no such set.
    for (TRecordSet* r : records())
        if (r->TableName().compare(set, Qt::CaseInsensitive) == 0)
            return r;
    return nullptr;
}

QString TFmPMRegCard::PersonKey() const
{
    // Empty while there is no main record or it has no row.
    return QryRegCard() && hasRow(QryRegCard()) ? QryRegCard()->Text(kKey).trimmed() : QString();
}

QString TFmPMRegCard::controlText(const QWidget* control) const
{
    // The lookup box is tested first, so a lookup box yields its code before the plain combo box
    // branch can take it.
    if (const auto* box = qobject_cast<const TCustomDBLookUpCombox*>(control))
        return box->Code();
    if (const auto* box = qobject_cast<const QComboBox*>(control))
        return box->currentText().trimmed();
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text().trimmed();
    return {};
}

void TFmPMRegCard::setControlText(QWidget* control, const QString& value)
{
    if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(control)) {
        box->SetCode(value);
    } else if (auto* box = qobject_cast<QComboBox*>(control)) {
        // The blocker keeps refilling from firing change signals. A plain combo box ends up
        // holding only the value itself, or no item when the value is empty.
        const QSignalBlocker block(box);
        box->clear();
        if (!value.isEmpty())
            box->addItem(value);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(value);
    }
}

void TFmPMRegCard::loadControls()
{
    // Controls whose names do not parse to a set are skipped. A control whose set has no row, or
    // lacks the item, is cleared.
    for (QWidget* w : Body->findChildren<QWidget*>()) {
        const auto [set, item] = ControlItem(w->objectName());
        if (set.isEmpty())
            continue;
        const TRecordSet* r = RecordOfSet(set);
        setControlText(w, hasRow(r) && r->HasItem(item) ? r->Text(item).trimmed() : QString());
    }
}

void TFmPMRegCard::storeControls()
{
    for (QWidget* w : Body->findChildren<QWidget*>()) {
        const auto [set, item] = ControlItem(w->objectName());
        TRecordSet* r = set.isEmpty() ? nullptr : RecordOfSet(set);
        if (!r || !r->HasItem(item))
            continue;
        const QString value = controlText(w);
        // An unchanged value leaves its record out of edit state, so opening and closing the card
        // writes nothing.
        if (value == (hasRow(r) ? r->Text(item).trimmed() : QString()))
            continue; // an untouched NULL stays NULL
        // The first changed item of a set starts Edit on a stored row, or Insert when the set has
        // no row.
        if (!r->IsEditing()) {
            if (hasRow(r))
                r->Edit();
            else
                r->Insert();
        }
        // A cleared amount is no amount; a cleared text the empty text.
        if (value.isEmpty() && item == QLatin1String("A0193"))
            r->SetNull(item);
        else
            r->SetValue(item, value);
    }
}

bool TFmPMRegCard::IsEditing() const
{
    // Without a main record nothing counts as edited.
    if (!QryRegCard())
        return false;
    if (QryRegCard()->State() == TDataSetState::dsInsert)
        return true; // a new member
    // Catches values already stored into records that are still open for editing.
    for (const TRecordSet* r : records())
        if (r->IsEditing() && r->Modified())
            return true;
    // Catches typing that is not yet stored: any bound control whose trimmed text differs from its
    // record's current text.
    for (QWidget* w : Body->findChildren<QWidget*>()) {
        const auto [set, item] = ControlItem(w->objectName());
        const TRecordSet* r = set.isEmpty() ? nullptr : RecordOfSet(set);
        if (!r || !r->HasItem(item))
            continue;
        if (controlText(w) != (hasRow(r) ? r->Text(item).trimmed() : QString()))
            return true;
    }
    return false;
}

void TFmPMRegCard::OpenRecord()
{
    const QSqlDatabase db = ADOConParty();
    // Mode "0" is a new member. The key stays empty, so every set opens on that empty key.
    const bool isNew = CardMode() == QLatin1String("0");
    const QString key = isNew ? QString() : SubSetKey().trimmed();
    auto a01 = recordOf(db, QStringLiteral("A01"));
    a01->Open({{kKey, key}});
    if (!isNew && a01->IsEmpty())
        throw EVarnelError(QStringLiteral("该党员不存在！"));
    m_others.clear();
    // Each set after the form's first becomes a companion record; the companions are rebuilt on
    // every open.
    for (const QString& set : m_form.Sets.mid(1)) {
        auto r = recordOf(db, set);
        if (set == QLatin1String("A08") || set == QLatin1String("A98")) {
            // The card edits the latest education and the latest work post.
            const QVariant row = isNew ? QVariant() : LatestRowId(db, set, key);
            // Row id -1 is used when the person is new or has no row in the set. The set then
            // opens empty and gets a row inserted when saved.
            r->Open({{QLatin1String(kRowIdColumn), row.isNull() ? QVariant(qlonglong(-1)) : row}, {kKey, key}});
        } else {
            r->Open({{kKey, key}});
        }
        m_others.push_back(std::move(r));
    }
    SetRecord(std::move(a01));
    QList<const TRecordSet*> all;
    for (const TRecordSet* r : records())
        all << r;
    // Built after SetRecord, over every record of the card, and rebuilt on each open; the checks
    // and requireSavedPerson read it.
    m_values = std::make_unique<TCardRecord>(all);
    if (isNew) {
        QryRegCard()->Insert();
        // For a new member the main record is put into insert, and the card's organization goes
        // into A0160 and the branch item.
        setOrganization(CardKey().trimmed());
    }
    btnInsert->setVisible(isNew);
    if (m_form.Photo)
        m_photo->SetPersonKey(key);
    // Loading after setOrganization lets the hidden A0160 control show the new member's
    // organization.
    loadControls();
    paintRequired();
}

void TFmPMRegCard::NavigatedTo(const QString& key) { SetSubSetKey(key); }

// An existing person only reloads the controls from the cancelled records. A new member is
// reopened to get a fresh insert with its organization.
void TFmPMRegCard::UndoRecord()
{
    for (TRecordSet* r : records())
        if (r->IsEditing())
            r->Cancel();
    if (CardMode() == QLatin1String("0"))
        OpenRecord(); // a fresh new member
    else
        loadControls();
}

bool TFmPMRegCard::focusItem(const QString& item)
{
    QWidget* w = ItemControl(item);
    if (!w)
        return false;
    w->setFocus();
    return true;
}

void TFmPMRegCard::setOrganization(const QString& org)
{
    QryRegCard()->SetValue(QStringLiteral("A0160"), org);
    // The set is the text before the dot and the item the text after it; a card without that set
    // only gets A0160.
    TRecordSet* r = RecordOfSet(m_form.BranchItem.section(u'.', 0, 0));
    if (!r)
        return;
    if (!r->IsEditing()) {
        if (hasRow(r))
            r->Edit();
        else
            r->Insert();
    }
    r->SetValue(m_form.BranchItem.section(u'.', 1), org);
}

TMemberCardRefusal TFmPMRegCard::CheckEntries() { return CheckMemberCardEntries(*m_values); }

TMemberCardRefusal TFmPMRegCard::CheckContent() { return CheckMemberCardContent(*m_values); }

int TFmPMRegCard::NextSortId(const QSqlDatabase& db, const QString& orgCode) { return NextMemberSortId(db, orgCode); }

void TFmPMRegCard::OpenPersonWindow(int functionId, const QString& personKey, const QString& personName)
{
    RunMemberRecordFunction(this, functionId, personKey, personName);
}

void TFmPMRegCard::FillBeforeSave() { PrepareMemberRows(rowOf()); }

TCardRowOf TFmPMRegCard::rowOf() const
{
    // Throws when a set is not on the card, so row preparation cannot write to a set the card does
    // not hold.
    return [this](const QString& set) -> TRecordSet& {
        TRecordSet* r = RecordOfSet(set);
        if (!r)
            throw EVarnelError(QStringLiteral("登记表中没有信息集 %1。").arg(set));
        return *r;
    };
}

QString TFmPMRegCard::checkBeforeSave()
{
    // The entry check runs first. Only when it passes is the birth date filled from the identity
    // number, shown in its control, and seen by the content check. The first refusal focuses its
    // item and returns its message; an empty string lets the save go on.
    TMemberCardRefusal refusal = CheckEntries();
    if (refusal.ok()) {
        const QString birth = FillBirthDateFromIdNumber(*QryRegCard());
        if (!birth.isEmpty())
            setControlText(ItemControl(QStringLiteral("A0107A")), birth);
        refusal = CheckContent();
    }
    if (!refusal.ok()) {
        focusItem(refusal.Item);
        return refusal.Message;
    }
    // A birth date that disagrees with the identity number is saved
    // only when the clerk says so.
    if (const QString question = BirthDateQuestion(*QryRegCard()); !question.isEmpty() && !AskConfirm(this, question)) {
        // Declining returns a message, so the save stops with the birth date focused.
        focusItem(QStringLiteral("A0107A"));
        return QStringLiteral("未保存：请核对“出生日期”与“居民身份证号”。");
    }
    return {};
}

void TFmPMRegCard::prepareForSave()
{
    QStringList sets;
    // The table names of all records, main first, tell the person-row preparation which sets to
    // fill.
    for (const TRecordSet* r : records())
        sets << r->TableName();
    PreparePersonRows(rowOf(), sets, CardKey());
    FillBeforeSave();
}

bool TFmPMRegCard::SaveRecordNow()
{
    const QSqlDatabase db = ADOConParty();
    // Taken before the save, because saving leaves the main record out of insert state.
    const bool isNew = QryRegCard()->State() == TDataSetState::dsInsert;
    // Pending control values must reach the records before every set is forced into edit or
    // insert.
    storeControls();
    // Every set of the card is written: a missing row is created with the
    // person, the others take the values filled in below.
    for (TRecordSet* r : records())
        if (!r->IsEditing()) {
            if (hasRow(r))
                r->Edit();
            else
                r->Insert();
        }

    TSaveRequest req;
    req.Db = db;
    req.Record = QryRegCard();
    for (const auto& r : m_others)
        req.Companions.append(r.get());
    req.Values = m_values.get();
    req.Business = m_form.Business;
    req.SetNames = m_form.SetNames;
    req.Mode = QStringLiteral("1");
    req.CardSql = m_form.Sql;
    req.ExplainError = RegCardSaveErrorText;
    req.ItemChecks = [this] { return checkBeforeSave(); };
    req.Prepare = [this] { prepareForSave(); };
    // The place among the organization's members is taken in the save's
    // transaction, so that it counts the members as they are stored then.
    QryRegCard()->BeforePost = [this, db](TRecordSet& a01) {
        // Only an empty SORTID gets a new place, so a person who already has one keeps it.
        if (a01.Text(QStringLiteral("SORTID")).trimmed().isEmpty())
            a01.SetValue(QStringLiteral("SORTID"), NextSortId(db, a01.Text(QStringLiteral("A0160"))));
    };
    // Runs after the sync with the key as stored.
    req.AfterSync = [this, db] { InsertPersonRecord(db, QryRegCard()->Text(kKey).trimmed()); };
    const TSaveResult result = ShowSaveOutcome(this, SaveRecord(req));
    // Cleared whatever the outcome, so no later post outside this save takes a new place.
    QryRegCard()->BeforePost = nullptr;
    if (result != TSaveResult::Saved)
        return false;
    MarkSaved();
    ShowInfo(this, QStringLiteral("保存成功！"));
    if (isNew) {
        // The saved key and mode "1" make OpenRecord reopen the stored person instead of starting
        // another new one.
        SetSubSetKey(QryRegCard()->Text(kKey).trimmed());
        SetCardMode(QStringLiteral("1"));
    }
    OpenRecord();
    ShowNavigation();
    return true;
}

void TFmPMRegCard::AppendNew()
{
    // When the user declines or the pending save fails, nothing happens.
    if (!AskToSave())
        return;
    SetCardMode(QStringLiteral("0"));
    LoadCard();
}

void TFmPMRegCard::CopyInput()
{
    if (!AskToSave())
        return;
    // Values are noted before LoadCard, because reloading clears the controls; they are restored
    // into the new card afterwards.
    QList<QPair<QString, QString>> noted;
    for (const QString& item : m_form.CopiedItems)
        if (QWidget* w = ItemControl(item))
            noted << qMakePair(item, controlText(w));
    SetCardMode(QStringLiteral("0"));
    LoadCard();
    for (const auto& [item, value] : noted)
        setControlText(ItemControl(item), value);
    // The new person belongs where the noted one does.
    const QString org = controlText(ItemControl(QStringLiteral("A0160")));
    if (!org.isEmpty())
        setOrganization(org);
}

void TFmPMRegCard::FillUnits()
{
    const QString org = controlText(ItemControl(QStringLiteral("A0160")));
    // Without an organization the list is left as it was.
    if (org.isEmpty())
        return;
    const QString current = m_unitBox->currentText();
    const QSignalBlocker block(m_unitBox);
    m_unitBox->clear();
    m_unitBox->addItems(PersonUnitNames(ADOConParty(), org));
    // Keeps the typed unit when the new list has it. Otherwise findText gives -1 and the selection
    // is cleared.
    m_unitBox->setCurrentIndex(m_unitBox->findText(current));
}

bool TFmPMRegCard::requireSavedPerson()
{
    // The main record must exist, not be in insert, and have its basic data saved according to
    // m_values.
    if (QryRegCard() && QryRegCard()->State() != TDataSetState::dsInsert && MemberBasicsSaved(*m_values))
        return true;
    ShowInfo(this, MemberCard::SaveFirst);
    return false;
}

void TFmPMRegCard::openPersonWindow(int functionId)
{
    // The key and the name are passed trimmed, as read from the main record.
    if (requireSavedPerson())
        OpenPersonWindow(functionId, QryRegCard()->Text(QStringLiteral("A0000")).trimmed(),
                         QryRegCard()->Text(QStringLiteral("A0101")).trimmed());
}

// The person's other sets and small cards, each through its function, so
// the user's right is checked as from the manager's menu.
void TFmPMRegCard::OpenPosts() { openPersonWindow(MemberFunction::Posts); }
void TFmPMRegCard::OpenAppraisals() { openPersonWindow(MemberFunction::Appraisals); }
void TFmPMRegCard::OpenRewards() { openPersonWindow(MemberFunction::Rewards); }
void TFmPMRegCard::OpenTitles() { openPersonWindow(MemberFunction::Titles); }
void TFmPMRegCard::OpenFlowing() { openPersonWindow(MemberFunction::FlowingMember); }
void TFmPMRegCard::OpenDifficulty() { openPersonWindow(MemberFunction::DifficultMember); }
// Takes the same path as the buttons built from the form, so an unsaved person is refused here
// too.
void TFmPMRegCard::OpenAbroad() { openPersonWindow(MemberFunction::StayAbroad); }

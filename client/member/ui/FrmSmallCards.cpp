/*
 * Builds and runs the small cards. The base card lays out a label and a field for each TField,
 * binds them, opens the person's row of its set by the A0000 key, and saves through the save
 * pipeline with the subclass's CardChecks as the item check. Each subclass supplies only its set
 * code, title, field list and checks. A missing row is inserted on the first save, stamped with
 * the card's key.
 */
#include "client/member/ui/FrmSmallCards.h"

#include "client/records/RecordKey.h"
#include "client/records/RecordSet.h"
#include "client/records/SaveErrorTexts.h"
#include "client/records/SavePipeline.h"
#include "client/records/SheetLabels.h"
#include "client/records/ui/SaveOutcomeDisplay.h"
#include "client/shell/DMComPty.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/EntryColours.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "common/errors/VarnelError.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

// The key column: it selects the person's row when the card opens and fills it when a new row is
// inserted.
const QString kKey = QStringLiteral("A0000");
using K = TFrmPersonSetCard::TFieldKind;

} // namespace

TFrmPersonSetCard::TFrmPersonSetCard(const QString& set, const QString& title, QList<TField> fields, QWidget* parent)
    : TFmBasicRegCard(parent), m_set(set), m_fields(std::move(fields))
{
    setWindowTitle(title);
    SetCardBusiness(QStringLiteral("PartyMember"));
    SetCardMode(QStringLiteral("1"));
    auto* grid = new QGridLayout(Body);
    // Two label and field pairs per grid row. For example, n = 3 goes to row 1 with its label in
    // column 2 and its field in column 3. Columns 1 and 3, the fields, take the extra width.
    for (int n = 0; n < m_fields.size(); ++n) {
        const TField& f = m_fields.at(n);
        auto* label = new QLabel(FormatSheetLabel(f.Item, f.Label, QStringLiteral("PartyMember")), Body);
        label->setObjectName(QStringLiteral("Label_") + f.Item);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QWidget* field = nullptr;
        // Code items get a lookup combo; Text and Date items get a line edit.
        if (f.Kind == K::Code) {
            field = new TCustomDBLookUpCombox(Body);
        } else {
            auto* edit = new QLineEdit(Body);
            if (f.Kind == K::Date) {
                // Digits only, at most the eight of a date text.
                edit->setValidator(
                    new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,8}")), edit));
                edit->setMaxLength(8);
            } else if (const TDBField* item = CurrentStructure ? CurrentStructure->FindField(m_set, f.Item) : nullptr;
                       item && item->FieldSize > 0) {
                edit->setMaxLength(item->FieldSize);
            }
            field = edit;
        }
        // Every field is named from the set and item, for example DBEdit_C09_C0903.
        field->setObjectName(QStringLiteral("DBEdit_%1_%2").arg(m_set, f.Item));
        field->setMinimumWidth(160);
        label->setBuddy(field);
        grid->addWidget(label, n / 2, (n % 2) * 2);
        grid->addWidget(field, n / 2, (n % 2) * 2 + 1);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // Binding runs only after every field exists and is named.
    BindControls();
    // A card of the person's own row: nothing to add, nothing to walk.
    btnInsert->hide();
}

QLabel* TFrmPersonSetCard::FieldLabel(const QString& item) const
{
    // The item is upper-cased before the lookup, so "c0903" finds the label named with "C0903".
    return Body->findChild<QLabel*>(QStringLiteral("Label_") + item.toUpper());
}

void TFrmPersonSetCard::OpenRecord()
{
    const TDBTable* table = CurrentStructure ? CurrentStructure->FindTable(m_set) : nullptr;
    // An unknown set throws before any record is attached, so the card has nothing to show.
    if (!table)
        throw EVarnelError(QStringLiteral("没有找到信息集%1。").arg(m_set));
    SetRecord(std::make_unique<TRecordSet>(ADOConParty(), m_set, RecordKeyFor(*table)));
    // The result may be empty when the person has no row of the set yet; IsEditing and
    // SaveRecordNow handle that case.
    QryRegCard()->Open({{kKey, CardKey()}});
    RecordToControls();
}

bool TFrmPersonSetCard::IsEditing() const
{
    const TRecordSet* r = QryRegCard();
    // Returns false when no row exists and every bound field is empty.
    if (r && r->IsEmpty() && !r->IsEditing()) {
        // No row yet: anything entered is a new row.
        for (const auto& [w, item] : BoundControls())
            if (!ControlValue(w).isEmpty())
                return true;
        return false;
    }
    return TFmBasicRegCard::IsEditing();
}

bool TFrmPersonSetCard::SaveRecordNow()
{
    TRecordSet& r = *QryRegCard();
    // A person with no row yet gets one here, stamped with the card's key before the entries are
    // copied in.
    if (r.IsEmpty() && !r.IsEditing()) {
        r.Insert();
        r.SetValue(kKey, CardKey());
    }
    ControlsToRecord();
    // After ControlsToRecord the row must be in edit mode for the pipeline, whether it was just
    // inserted or already existed.
    if (!r.IsEditing())
        r.Edit();
    // The checks use the injected clock when one is set, else the system clock. The request itself
    // carries m_clock, which may be null.
    const TClock& clock = m_clock ? *m_clock : SystemClock();

    TSaveRequest request;
    request.Db = ADOConParty();
    request.Record = &r;
    request.Business = CardBusiness();
    request.SetNames = m_set;
    request.Mode = QStringLiteral("1");
    request.Clock = m_clock;
    request.ExplainError = RegCardSaveErrorText;
    // clock is captured by reference; it is a local that stays alive for the whole SaveRecord
    // call.
    request.ItemChecks = [this, &r, &clock]() -> QString {
        const TSmallCardRefusal refusal = CardChecks(r, clock);
        if (refusal.ok())
            return {};
        // A refusal moves focus to the field of the item it names, if the card has one, before the
        // message is returned to the pipeline.
        if (QWidget* field = ItemControl(refusal.Item))
            field->setFocus();
        return refusal.Message;
    };
    if (ShowSaveOutcome(this, SaveRecord(request)) != TSaveResult::Saved)
        return false; // the row stays in edit with the entries
    MarkSaved();
    ShowInfo(this, QStringLiteral("保存成功！"));
    // Refreshes the fields from the saved row.
    RecordToControls();
    return true;
}

TfrmComeInPartyMember::TfrmComeInPartyMember(QWidget* parent)
    : TFrmPersonSetCard(QStringLiteral("C09"), QStringLiteral("流动党员"),
                        {{QStringLiteral("流出(入)地(单位)"), QStringLiteral("C0903")},
                         {QStringLiteral("流出(入)日期"), QStringLiteral("C0904"), K::Date},
                         {QStringLiteral("流动类型"), QStringLiteral("C0921"), K::Code},
                         {QStringLiteral("流动原因"), QStringLiteral("C0931"), K::Code},
                         {QStringLiteral("流出党员联系人"), QStringLiteral("C0911")},
                         {QStringLiteral("党员联系人联系方式"), QStringLiteral("C0912")},
                         {QStringLiteral("党支部联系人"), QStringLiteral("C0914")},
                         {QStringLiteral("党支部联系人联系方式"), QStringLiteral("C0915")},
                         {QStringLiteral("流动党员与党组织联系情况"), QStringLiteral("C0917"), K::Code},
                         {QStringLiteral("活动证号码"), QStringLiteral("C0941")}},
                        parent)
{
    setObjectName(QStringLiteral("TfrmComeInPartyMember"));
}

TSmallCardRefusal TfrmComeInPartyMember::CardChecks(const IRecordValues& record, const TClock& clock) const
{
    return CheckFlowingMemberCard(record, clock);
}

TfrmDifficultPartyMember::TfrmDifficultPartyMember(QWidget* parent)
    : TFrmPersonSetCard(QStringLiteral("C62"), QStringLiteral("困难党员"),
                        {{QStringLiteral("建国前入党没有工作老党员"), QStringLiteral("C6206"), K::Code},
                         {QStringLiteral("是否享受优抚对象抚恤补助"), QStringLiteral("C6210"), K::Code},
                         {QStringLiteral("健康状况"), QStringLiteral("C6211"), K::Code},
                         {QStringLiteral("生活困难类型"), QStringLiteral("C6212"), K::Code},
                         {QStringLiteral("是否享受城镇最低生活保障费"), QStringLiteral("C6213"), K::Code},
                         {QStringLiteral("生活困难补充情况"), QStringLiteral("C6215")}},
                        parent)
{
    setObjectName(QStringLiteral("TfrmDifficultPartyMember"));
}

// This card's checks take no clock, so the clock is ignored.
TSmallCardRefusal TfrmDifficultPartyMember::CardChecks(const IRecordValues& record, const TClock&) const
{
    return CheckDifficultMemberCard(record);
}

TfrmAbroadCondition::TfrmAbroadCondition(QWidget* parent)
    : TFrmPersonSetCard(QStringLiteral("C12"), QStringLiteral("出国出境"),
                        {{QStringLiteral("前往国家（地区）"), QStringLiteral("C1201"), K::Code},
                         {QStringLiteral("出国(境)原因"), QStringLiteral("C1214"), K::Code},
                         {QStringLiteral("出国(境)日期"), QStringLiteral("C1237"), K::Date},
                         {QStringLiteral("出国党员与组织联系情况"), QStringLiteral("C1251"), K::Code},
                         {QStringLiteral("回国情况"), QStringLiteral("C1254"), K::Code},
                         {QStringLiteral("回国日期"), QStringLiteral("C1255"), K::Date},
                         {QStringLiteral("恢复组织生活情况"), QStringLiteral("C1257"), K::Code}},
                        parent)
{
    setObjectName(QStringLiteral("TfrmAbroadCondition"));
}

TSmallCardRefusal TfrmAbroadCondition::CardChecks(const IRecordValues& record, const TClock& clock) const
{
    return CheckStayAbroadCard(record, clock);
}

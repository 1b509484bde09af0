/*
 * Runs a modal window with one stacked panel per set (work posts and democratic appraisals), where
 * the user fills in a single row that is then written for every person of a prepared list.
 * PrepareBatchAdd must run before the window is shown: it picks the business name, resets to the
 * first panel and reads the persons from the caller's builder. m_fields maps each item to its
 * control across both panels, and fieldText, ClearPanel and the refusal focus all find controls
 * through it. Saving checks the values, then hands one request to BatchAddRows and reports its
 * outcome.
 */
#include "client/member/ui/FmBatAdd.h"

#include "client/records/ui/SaveOutcomeDisplay.h"
#include "client/shell/DMComPty.h"
#include "client/shell/ui/EntryColours.h"
#include "client/shell/ui/FmBasicForm.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// One field of a panel: its item, its label, whether it is a date text (otherwise a code box), and
// whether it is marked as required.
struct TPanelField {
    const char* Item;
    const char* Caption;
    bool Date;
    bool Required;
};

// The order of each array is the order of the rows on its panel.
const TPanelField kPostFields[] = {{"A9801", "开始日期", true, true},
                                   {"A9804", "停止日期", true, false},
                                   {"A9811", "工作岗位", false, true},
                                   {"A9821", "新社会阶层标识", false, false},
                                   {"A9831", "一线情况", false, false}};
const TPanelField kAppraisalFields[] = {{"C0601", "开展评议日期", true, true},
                                        {"C0602", "结束评议日期", true, false},
                                        {"C0603", "评议结果", false, false},
                                        {"C0604", "评议奖惩情况", false, false},
                                        {"C0607", "评议奖惩原因", false, false}};

} // namespace

TFmBatAdd::TFmBatAdd(QWidget* parent) : TFmBasicForm(parent)
{
    setObjectName(QStringLiteral("TFmBatAdd"));
    setWindowTitle(QStringLiteral("批量增加"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("选择信息集"), this));
    cbxSet = new QComboBox(this);
    cbxSet->setObjectName(QStringLiteral("cbxSet"));
    cbxSet->addItems({QStringLiteral("工作岗位"), QStringLiteral("民主评议")});
    top->addWidget(cbxSet, 1);
    layout->addLayout(top);
    m_panels = new QStackedWidget(this);
    // Panels are added in the combo's order, so index 0 is posts and index 1 is appraisals.
    // CurrentSet and the currentIndexChanged connection both rely on this pairing.
    m_panels->addWidget(buildPanel(TBatchAddSet::Posts));
    m_panels->addWidget(buildPanel(TBatchAddSet::Appraisals));
    layout->addWidget(m_panels, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const auto button = [this, buttons](const char* name, const QString& text) {
        return AddCommandButton(this, buttons, name, text);
    };
    btnSave = button("btnSave", QStringLiteral("保 存"));
    btnUndo = button("btnUndo", QStringLiteral("撤  销"));
    btnClose = button("btnClose", QStringLiteral("取 消"));
    layout->addLayout(buttons);
    connect(cbxSet, &QComboBox::currentIndexChanged, m_panels, &QStackedWidget::setCurrentIndex);
    // The dialog is accepted only after a successful save; a refusal or a failure leaves it open
    // with the entries intact.
    connect(btnSave, &QPushButton::clicked, this, [this] {
        if (SaveBatch())
            accept();
    });
    connect(btnUndo, &QPushButton::clicked, this, &TFmBatAdd::ClearPanel);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TFmBatAdd::~TFmBatAdd() = default;

QWidget* TFmBatAdd::buildPanel(TBatchAddSet set)
{
    auto* panel = new QWidget(this);
    panel->setObjectName(set == TBatchAddSet::Posts ? QStringLiteral("PnlPosts") : QStringLiteral("PnlAppraisals"));
    auto* grid = new QGridLayout(panel);
    const QString table = BatchAddSetName(set);
    int row = 0;
    // The conditional yields one of two arrays of the same type and length, so the range-for walks
    // the chosen array directly.
    for (const TPanelField& f : set == TBatchAddSet::Posts ? kPostFields : kAppraisalFields) {
        const QString item = QLatin1String(f.Item);
        // Without a current structure, or when the item is unknown to it, field stays null and the
        // code box below is left without a code table.
        const TDBField* field = CurrentStructure ? CurrentStructure->FindField(table, item) : nullptr;
        QWidget* control = nullptr;
        if (f.Date) {
            auto* edit = new QLineEdit(panel);
            // Date texts: digits only, at most eight.
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,8}")), edit));
            edit->setMaxLength(8);
            control = edit;
        } else {
            auto* box = new TCustomDBLookUpCombox(panel);
            // The code table comes from the field's lookup; an empty table name leaves the box
            // unconfigured.
            const QString codes = field && field->Lookup ? field->Lookup->FromTable : QString();
            if (!codes.isEmpty()) {
                box->SetCodeTable(codes);
                box->SetChoiceRule(CodeChoiceRuleFor(codes, item, field->Caption));
            }
            control = box;
        }
        control->setObjectName(QStringLiteral("edt") + item);
        MarkRequired(control, f.Required);
        auto* label = new QLabel(QString::fromUtf8(f.Caption), panel);
        label->setBuddy(control);
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row++, 1);
        // Keys are the item names as written in the arrays, all upper case. ItemField upper-cases
        // its argument before the lookup, so callers may pass any case.
        m_fields.insert(item, control);
    }
    // A stretch after the last row keeps the fields at the top of the panel.
    grid->setRowStretch(row, 1);
    return panel;
}

bool TFmBatAdd::PrepareBatchAdd(int kind, const TSQLBuilder& builder)
{
    // Kind 2 selects the applicant business name; any other kind falls back to members.
    m_business = kind == 2 ? QStringLiteral("ApplyPartyMember") : QStringLiteral("PartyMember");
    // Both the combo and the stack are reset. Setting the combo alone moves the stack only when
    // the index actually changes, so an earlier stack index could otherwise survive.
    cbxSet->setCurrentIndex(0);
    m_panels->setCurrentIndex(0);
    // Applicants keep work posts only.
    cbxSet->setEnabled(kind != 2);
    try {
        // The persons are read once here. A save writes for this stored list even if the caller's
        // list changes afterwards.
        m_persons = PersonsOfBuilder(ADOConParty(), builder);
    } catch (const std::exception& e) {
        ShowFailure(this, QStringLiteral("读取人员列表失败！"), e);
        return false;
    }
    return true;
}

int TFmBatAdd::OpenBatchAdd(int kind, const TSQLBuilder& builder)
{
    // When the read fails, Rejected is returned and the window is never shown.
    if (!PrepareBatchAdd(kind, builder))
        return QDialog::Rejected;
    return exec();
}

TBatchAddSet TFmBatAdd::CurrentSet() const
{
    // Any index other than 1, including -1 for an empty combo, counts as posts.
    return cbxSet->currentIndex() == 1 ? TBatchAddSet::Appraisals : TBatchAddSet::Posts;
}

QString TFmBatAdd::fieldText(const QString& item) const
{
    // A code box gives its code rather than its shown text, a line edit gives its trimmed text,
    // and an unknown item gives an empty string.
    QWidget* w = ItemField(item);
    if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(w))
        return box->Code();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text().trimmed();
    return {};
}

void TFmBatAdd::ClearPanel()
{
    // Only the current set's fields are cleared; the hidden panel keeps its entries.
    for (const QString& item : BatchAddItems(CurrentSet())) {
        QWidget* w = ItemField(item);
        if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(w))
            box->SetCode(QString());
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->clear();
    }
}

bool TFmBatAdd::SaveBatch()
{
    const TBatchAddSet set = CurrentSet();
    TBatchValues values;
    // Every item of the set is collected, empty ones included, so the check sees the whole row.
    for (const QString& item : BatchAddItems(set))
        values.insert(item, fieldText(item));
    // The check uses the clock from SetClock when one was given, and the system clock otherwise.
    // The same pointer, which may be null, goes into the request.
    const TBatchAddRefusal refusal = CheckBatchAddEntries(set, values, m_clock ? *m_clock : SystemClock());
    if (refusal.Refused()) {
        // Focus moves only when the refusal names an item that the panels hold.
        if (QWidget* w = ItemField(refusal.Item))
            w->setFocus();
        ShowInfo(this, refusal.Message);
        return false;
    }
    // The empty-list check comes after the entry check, so bad entries are reported first.
    if (m_persons.isEmpty()) {
        ShowInfo(this, QStringLiteral("列表中没有人员，无法批量增加！"));
        return false;
    }
    TBatchAddRequest request;
    request.Db = ADOConParty();
    request.Set = set;
    request.Business = m_business;
    request.Values = values;
    request.Persons = m_persons;
    request.Clock = m_clock;
    // Any outcome but Saved returns false, so the click handler does not accept the dialog.
    if (ShowSaveOutcome(this, BatchAddRows(request)) != TSaveResult::Saved)
        return false; // the entries stay for another try
    ShowInfo(this, QStringLiteral("增加成功"));
    return true;
}

/*
 * Base dialog for cards that show one record, whose data controls inside Body are found by object
 * name and split into set and item by ControlItem. BindControls wires code boxes to their code
 * tables and makes Enter act as Tab. RecordToControls and ControlsToRecord copy values between
 * those controls and the TRecordSet that the derived card hands over through SetRecord in its
 * OpenRecord. Prior and Next walk the key list from SetNavigationSet: each step goes through
 * AskToSave, then NavigatedTo, then LoadCard. Save, "撤  消", Escape and closing all use IsEditing,
 * which compares the controls with the record, before the derived SaveRecordNow runs.
 */
#include "client/records/ui/FmBasicRegCard.h"

#include "client/records/RecordSet.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/shell/ui/ReadingOrder.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

TFmBasicRegCard::TFmBasicRegCard(QWidget* parent) : TFmBasicForm(parent)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    Body = new QWidget(this);
    layout->addWidget(Body, 1);
    ButtonRow = new QHBoxLayout;
    // Each button has autoDefault off so that Enter in a field does not press a button;
    // eventFilter turns Enter into a move to the next field instead.
    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        ButtonRow->addWidget(b);
        return b;
    };
    btnPrior = button("btnPrior", QStringLiteral("上一个"));
    btnNext = button("btnNext", QStringLiteral("下一个"));
    // The stretch keeps Prior and Next on the left and the command buttons on the right.
    ButtonRow->addStretch();
    btnInsert = button("btnInsert", QStringLiteral("新  增"));
    btnDelete = button("btnDelete", QStringLiteral("删  除"));
    btnCancel = button("btnCancel", QStringLiteral("撤  消"));
    btnSave = button("btnSave", QStringLiteral("保  存"));
    btnCopy = button("btnCopy", QStringLiteral("复制输入"));
    btnClose = button("btnClose", QStringLiteral("关  闭"));
    layout->addLayout(ButtonRow);
    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    // These labels stay empty unless ShowNavigation finds the card browsing a list.
    lblPosition = new QLabel(status);
    lblCount = new QLabel(status);
    status->addWidget(new QLabel(QStringLiteral("当前"), status));
    status->addWidget(lblPosition);
    status->addWidget(new QLabel(QStringLiteral("总数"), status));
    status->addWidget(lblCount);
    layout->addWidget(status);

    // A card deletes only its own unsaved row, through "撤  消".
    btnDelete->hide();
    // Copying the entries of another record belongs to the person cards.
    btnCopy->hide();
    connect(btnPrior, &QPushButton::clicked, this, &TFmBasicRegCard::Prior);
    connect(btnNext, &QPushButton::clicked, this, &TFmBasicRegCard::Next);
    connect(btnSave, &QPushButton::clicked, this, [this] { Save(); });
    connect(btnCancel, &QPushButton::clicked, this, &TFmBasicRegCard::CancelEdit);
    // For a dialog, close ends in reject, so the close button asks the same save question as
    // Escape.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

TFmBasicRegCard::~TFmBasicRegCard() = default;

// Stored as given and not range-checked here; moveBy and ShowNavigation check the position, and -1
// means the record is not in the list.
void TFmBasicRegCard::SetNavigationSet(const QStringList& keys, int position)
{
    m_navigationKeys = keys;
    m_navigationPos = position;
}

// Example: "DBEdit_d01_d0121" gives rest "d01_d0121" and cut 3, so the result is ("D01", "D0121").
// A name with neither prefix leaves rest empty, cut is -1, and both parts are empty. So does
// "Edit__X", where cut is 0. Only the first underscore splits, so the item part may contain more
// underscores.
QPair<QString, QString> TFmBasicRegCard::ControlItem(const QString& objectName)
{
    QString rest;
    if (objectName.startsWith(QLatin1String("DBEdit_")))
        rest = objectName.mid(7);
    else if (objectName.startsWith(QLatin1String("Edit_")))
        rest = objectName.mid(5);
    const int cut = rest.indexOf(u'_');
    if (cut <= 0)
        return {};
    return {rest.left(cut).toUpper(), rest.mid(cut + 1).toUpper()};
}

void TFmBasicRegCard::BindControls()
{
    // findChildren searches recursively, so controls nested inside the derived card's own
    // containers are bound too. Names with either prefix qualify.
    for (QWidget* w : Body->findChildren<QWidget*>()) {
        const auto [set, item] = ControlItem(w->objectName());
        if (set.isEmpty())
            continue;
        if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(w)) {
            // With no current structure or no such field, the box still gets a choice rule, built
            // from an empty table and caption.
            const TDBField* field = CurrentStructure ? CurrentStructure->FindField(set, item) : nullptr;
            const QString table = field && field->Lookup ? field->Lookup->FromTable : QString();
            if (!table.isEmpty())
                box->SetCodeTable(table);
            box->SetChoiceRule(CodeChoiceRuleFor(table, item, field ? field->Caption : QString()));
            // The filter goes on the box's inner line edit; eventFilter finds the box again as
            // that edit's parentWidget.
            if (box->lineEdit())
                box->lineEdit()->installEventFilter(this);
        }
        if (qobject_cast<QLineEdit*>(w))
            w->installEventFilter(this);
    }
}

// Only "DBEdit_" controls are searched, and the item part is compared in upper case. The first
// match in findChildren order wins, and the result is null when nothing matches.
QWidget* TFmBasicRegCard::ItemControl(const QString& item) const
{
    for (QWidget* w : Body->findChildren<QWidget*>())
        if (w->objectName().startsWith(QLatin1String("DBEdit_"))
            && ControlItem(w->objectName()).second == item.toUpper())
            return w;
    return nullptr;
}

// Leaves out "Edit_" controls, "DBEdit_" widgets that are neither code boxes nor line edits, and
// items the record lacks. Without a record the list is empty, so every loop over it does nothing.
QList<QPair<QWidget*, QString>> TFmBasicRegCard::BoundControls() const
{
    QList<QPair<QWidget*, QString>> bound;
    if (!m_record)
        return bound;
    for (QWidget* w : Body->findChildren<QWidget*>()) {
        if (!w->objectName().startsWith(QLatin1String("DBEdit_")))
            continue;
        if (!qobject_cast<TCustomDBLookUpCombox*>(w) && !qobject_cast<QLineEdit*>(w))
            continue;
        const QString item = ControlItem(w->objectName()).second;
        if (m_record->HasItem(item))
            bound << qMakePair(w, item);
    }
    return bound;
}

// A code box yields its code rather than its shown text, and an edit yields trimmed text. Any
// other widget yields an empty string.
QString TFmBasicRegCard::ControlValue(const QWidget* control)
{
    if (const auto* box = qobject_cast<const TCustomDBLookUpCombox*>(control))
        return box->Code();
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text().trimmed();
    return {};
}

void TFmBasicRegCard::RecordToControls()
{
    // Values are read only when there is a current row or a row being inserted; otherwise, for
    // example with an empty result, every bound control is cleared.
    const bool onRow = m_record && (m_record->RecNo() >= 0 || m_record->State() == TDataSetState::dsInsert);
    for (const auto& [w, item] : BoundControls()) {
        const QString value = onRow ? m_record->Text(item).trimmed() : QString();
        if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(w))
            box->SetCode(value);
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setText(value);
    }
}

// Only items whose control differs from the record's trimmed text are written, and the first
// difference puts the record into edit mode. Without a record BoundControls is empty, so m_record
// is never touched.
void TFmBasicRegCard::ControlsToRecord()
{
    for (const auto& [w, item] : BoundControls()) {
        const QString value = ControlValue(w);
        if (value == m_record->Text(item).trimmed())
            continue; // an untouched NULL stays NULL
        if (!m_record->IsEditing())
            m_record->Edit();
        m_record->SetValue(item, value);
    }
}

// The checks run in order. An insert counts as editing even if nothing was typed, and an empty
// record never does. After that, any control that differs from its item counts. Last, the record's
// own Modified flag catches values set on it directly.
bool TFmBasicRegCard::IsEditing() const
{
    if (!m_record)
        return false;
    if (m_record->State() == TDataSetState::dsInsert)
        return true;
    if (m_record->IsEmpty())
        return false;
    for (const auto& [w, item] : BoundControls())
        if (ControlValue(w) != m_record->Text(item).trimmed())
            return true;
    return m_record->Modified();
}

void TFmBasicRegCard::LoadCard()
{
    // Saved reports whether MarkSaved was called since this record was loaded.
    m_cardSaved = false;
    OpenRecord();
    ShowNavigation();
}

void TFmBasicRegCard::ShowNavigation()
{
    // Example: with 5 keys at position 0, Prior is disabled, Next is enabled, and the labels read
    // 1 and 5. At position 4 Next is disabled. At -1 both are disabled and the position reads 0.
    const bool browsing = m_cardMode == QLatin1String("1") && !m_navigationKeys.isEmpty();
    btnPrior->setVisible(browsing);
    btnNext->setVisible(browsing);
    if (!browsing) {
        lblPosition->clear();
        lblCount->clear();
        return;
    }
    btnPrior->setEnabled(m_navigationPos > 0);
    btnNext->setEnabled(m_navigationPos >= 0 && m_navigationPos < m_navigationKeys.size() - 1);
    lblPosition->setText(QString::number(m_navigationPos + 1));
    lblCount->setText(QString::number(m_navigationKeys.size()));
}

void TFmBasicRegCard::moveBy(int step)
{
    // The question comes before the range check, so Prior on the first record can still ask and
    // save, then not move.
    if (!AskToSave())
        return;
    const int to = m_navigationPos + step;
    if (to < 0 || to >= m_navigationKeys.size())
        return;
    m_navigationPos = to;
    // NavigatedTo runs before LoadCard so that OpenRecord already sees the new key.
    NavigatedTo(m_navigationKeys.at(to));
    LoadCard();
}

void TFmBasicRegCard::Prior() { moveBy(-1); }
void TFmBasicRegCard::Next() { moveBy(1); }

bool TFmBasicRegCard::Save()
{
    // Nothing edited counts as success, so callers may call Save unconditionally.
    if (!IsEditing())
        return true;
    return SaveRecordNow();
}

void TFmBasicRegCard::CancelEdit() { UndoRecord(); }

// Pending edits are cancelled first. Mode "0" then opens a new record through OpenRecord;
// otherwise the controls are refilled from the record, which drops typed values.
void TFmBasicRegCard::UndoRecord()
{
    if (!m_record)
        return;
    if (m_record->IsEditing())
        m_record->Cancel();
    if (m_cardMode == QLatin1String("0"))
        OpenRecord(); // a fresh new record
    else
        RecordToControls();
}

bool TFmBasicRegCard::AskToSave()
{
    if (!IsEditing())
        return true;
    // Answering no lets the caller go on without saving; only a failed save returns false and
    // keeps the caller on the card.
    if (!AskConfirm(this, QStringLiteral("是否保存修改？")))
        return true;
    return SaveRecordNow();
}

void TFmBasicRegCard::showEvent(QShowEvent* event)
{
    if (!m_tabOrderSet) {
        // The fields, then the buttons below them, as they read; not the
        // order the card happened to create them in.
        m_tabOrderSet = true;
        // Activating the layout first gives the widgets their laid-out places before the reading
        // order is taken; m_tabOrderSet limits this to the first show.
        if (layout())
            layout()->activate();
        SetReadingTabOrder(this);
    }
    TFmBasicForm::showEvent(event);
}

void TFmBasicRegCard::reject()
{
    // Escape and the close button: the same question as "关  闭".
    if (!AskToSave())
        return;
    // CardClosing runs only when the card really goes, after the question was answered.
    CardClosing();
    TFmBasicForm::reject();
}

bool TFmBasicRegCard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter moves on as Tab does; a code box first takes its text.
            if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(static_cast<QWidget*>(watched)->parentWidget()))
                if (!box->CommitEntry())
                    return true;
            // The key is consumed either way, so Enter never reaches the dialog's default
            // handling.
            focusNextChild();
            return true;
        }
    }
    return TFmBasicForm::eventFilter(watched, event);
}

// The card takes ownership, and any previous record is destroyed.
void TFmBasicRegCard::SetRecord(std::unique_ptr<TRecordSet> record) { m_record = std::move(record); }

// The key changes only when the current position is in range and holds oldKey; otherwise the list
// is left alone.
void TFmBasicRegCard::ReplaceNavigationKey(const QString& oldKey, const QString& newKey)
{
    if (m_navigationPos >= 0 && m_navigationPos < m_navigationKeys.size()
        && m_navigationKeys.at(m_navigationPos) == oldKey)
        m_navigationKeys[m_navigationPos] = newKey;
}

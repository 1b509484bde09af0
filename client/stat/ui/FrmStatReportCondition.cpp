/*
 * Builds one statistics condition in three steps: an item from the tabs of the kind's information
 * sets, an operator from lstSigns, and one or two values that are typed or picked from the item's
 * codes. Every step writes into the single m_condition. Choosing an item clears the values and
 * loads its codes; choosing an operator also clears the values; each accepted value is checked
 * when it is a date, then appended or replaces the old one. After each change refreshText rebuilds
 * the condition text in the label. Confirm accepts the dialog only when the item, the operator and
 * enough values are present.
 */
#include "client/stat/ui/FrmStatReportCondition.h"

#include "client/check/DateTexts.h"
#include "client/query/CodeTexts.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

namespace {
// Each item entry stores its set name under SetRole and its field name under ItemRole; ChooseItem
// and itemChosen read them back from these roles.
constexpr int SetRole = Qt::UserRole;
constexpr int ItemRole = Qt::UserRole + 1;
} // namespace

TFrmStatReportCondition::TFrmStatReportCondition(QSqlDatabase db, const QString& kind, QWidget* parent)
    : TFmBasicForm(parent), m_db(std::move(db)), m_kind(kind)
{
    setWindowTitle(QStringLiteral("组合统计--选择统计条件"));
    setObjectName(QStringLiteral("FrmStatReportCondition"));
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    Pages = new QTabWidget(this);
    lists->addWidget(Pages, 2);
    lstSigns = new QListWidget(this);
    lstSigns->addItems(StatSignChoices());
    lists->addWidget(lstSigns, 1);
    auto* valueSide = new QVBoxLayout;
    edtValue = new QLineEdit(this);
    lstCodes = new QListWidget(this);
    valueSide->addWidget(edtValue);
    valueSide->addWidget(lstCodes);
    lists->addLayout(valueSide, 2);
    layout->addLayout(lists, 1);
    lblCondition = new QLabel(this);
    layout->addWidget(lblCondition);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = AddCommandButton(this, buttons, "btnOk", QStringLiteral("确  定"));
    btnCancel = AddCommandButton(this, buttons, "btnCancel", QStringLiteral("取  消"));
    layout->addLayout(buttons);

    // One page per set the kind's windows show, with every item of the set
    // but its key (the completed dates, such as C0201, count best).
    if (CurrentCustomStructure)
        if (TCustomBusiness* business = CurrentCustomStructure->FindBusiness(kind))
            for (int t = 0; t < business->TableCount(); ++t) {
                const TDBTable* set = business->GetTable(t)->Table;
                // A business table with no set behind it gets no tab.
                if (!set)
                    continue;
                auto* list = new QListWidget(Pages);
                for (int f = 0; f < set->FieldCount(); ++f) {
                    const TDBField* field = set->GetField(f);
                    // Computed and key fields are left out, so they can never become a condition
                    // item.
                    if (!field || field->IsComputed() || field->IsKey)
                        continue;
                    auto* entry =
                        new QListWidgetItem(field->Caption.isEmpty() ? field->FieldName : field->Caption, list);
                    entry->setData(SetRole, set->Name);
                    entry->setData(ItemRole, field->FieldName);
                }
                connect(list, &QListWidget::itemDoubleClicked, this, &TFrmStatReportCondition::itemChosen);
                Pages->addTab(list, set->Caption.isEmpty() ? set->Name : set->Caption);
            }

    connect(lstSigns, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* entry) { ChooseSign(entry->text()); });
    connect(lstCodes, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* entry) { PickCode(entry->data(Qt::UserRole).toString()); });
    connect(edtValue, &QLineEdit::returnPressed, this, [this] { valueEntered(edtValue->text().trimmed()); });
    connect(btnOk, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFrmStatReportCondition::ChooseItem(const QString& set, const QString& item)
{
    for (int p = 0; p < Pages->count(); ++p) {
        // qobject_cast gives null for a page that is not a list; the loop condition then skips
        // that page.
        auto* list = qobject_cast<QListWidget*>(Pages->widget(p));
        for (int i = 0; list && i < list->count(); ++i) {
            QListWidgetItem* entry = list->item(i);
            // Both the set and the item are compared without regard to case, so a name given in
            // lower case still finds its entry.
            if (entry->data(SetRole).toString().compare(set, Qt::CaseInsensitive) == 0
                && entry->data(ItemRole).toString().compare(item, Qt::CaseInsensitive) == 0) {
                Pages->setCurrentIndex(p);
                list->setCurrentItem(entry);
                // Goes through itemChosen just as a double click does, so the codes and the date
                // flag are loaded the same way.
                itemChosen(entry);
                return true;
            }
        }
    }
    return false;
}

void TFrmStatReportCondition::itemChosen(QListWidgetItem* entry)
{
    m_condition.ItemTable = entry->data(SetRole).toString();
    m_condition.ItemField = entry->data(ItemRole).toString();
    m_condition.ItemName = entry->text();
    // A new item drops the values entered for the previous one. The operator is kept.
    m_values.clear();
    m_condition.Value.clear();
    lstCodes->clear();
    const TDBField* field =
        CurrentStructure ? CurrentStructure->FindField(m_condition.ItemTable, m_condition.ItemField) : nullptr;
    // m_isDate decides whether values entered later must pass the date check in valueEntered.
    m_isDate = field && field->FieldType == dbftDate;
    // Only an item whose lookup names a source table gets a code list. Any other item leaves
    // lstCodes empty and takes typed values.
    if (field && field->Lookup && !field->Lookup->FromTable.isEmpty()) {
        TCodeTexts texts(m_db);
        const QHash<QString, QString>& table = texts.Table(*field->Lookup);
        QStringList codes = table.keys();
        // Codes are sorted as text. Each row shows the code, two spaces and its text, while
        // UserRole keeps the bare code, which the double click passes to PickCode.
        codes.sort();
        for (const QString& code : codes) {
            auto* e = new QListWidgetItem(code + QStringLiteral("  ") + table.value(code), lstCodes);
            e->setData(Qt::UserRole, code);
        }
    }
    refreshText();
}

bool TFrmStatReportCondition::ChooseSign(const QString& text)
{
    // NormalizedStatSign returns empty for text it does not accept; the condition then stays
    // unchanged and the call returns false.
    const QString sign = NormalizedStatSign(text);
    if (sign.isEmpty())
        return false;
    m_condition.Sign = sign;
    // Values are cleared because a range operator needs two values and the other operators need
    // one.
    m_values.clear();
    m_condition.Value.clear();
    refreshText();
    return true;
}

void TFrmStatReportCondition::EnterValue(const QString& text)
{
    edtValue->setText(text);
    valueEntered(text.trimmed());
}

bool TFrmStatReportCondition::PickCode(const QString& code)
{
    valueEntered(code);
    return true;
}

void TFrmStatReportCondition::valueEntered(const QString& value)
{
    // Empty input is ignored; callers trim it first, so input of only spaces is ignored too.
    if (value.isEmpty())
        return;
    // For a date item, unless the operator is Like, the value must be six or eight digits and pass
    // IsValidDateText for the field. Seven digits, for example, fails the shape check and shows
    // the message.
    if (m_isDate && m_condition.Sign != StatSign::Like) {
        static const QRegularExpression shape(QStringLiteral("\\A[0-9]{6}([0-9]{2})?\\z"));
        if (!shape.match(value).hasMatch() || !IsValidDateText(m_condition.ItemField, value)) {
            ShowInfo(this, QStringLiteral("日期格式不正确！"));
            return;
        }
    }
    // A range collects at most two values, and a third entry starts over: entering a, b, then c
    // leaves only c. Every other operator keeps only the latest value.
    if (StatSignIsRange(m_condition.Sign)) {
        if (m_values.size() >= 2)
            m_values.clear();
        m_values << value;
    } else {
        m_values = {value};
    }
    // Values are joined with '&', so a range of 1 and 5 is stored as "1&5".
    m_condition.Value = m_values.join(QLatin1Char('&'));
    // Clearing the box after each accepted value lets Confirm tell typed text still waiting for
    // Enter from values already taken.
    edtValue->clear();
    refreshText();
}

void TFrmStatReportCondition::refreshText()
{
    m_condition.ShownText = m_condition.DescribedText();
    lblCondition->setText(m_condition.ShownText);
}

bool TFrmStatReportCondition::Confirm()
{
    // The item and the operator must both be chosen before anything else is checked.
    if (m_condition.ItemField.isEmpty() || m_condition.Sign.isEmpty()) {
        ShowInfo(this, QStringLiteral("请双击选择条件！"));
        return false;
    }
    if (StatSignNeedsValue(m_condition.Sign)) {
        // Text left in the box was never confirmed with Enter. Refusing here keeps it from being
        // silently dropped.
        if (!edtValue->text().trimmed().isEmpty()) {
            ShowInfo(this, QStringLiteral("文本框中输完数据后，请按“回车“键，然后才能点“确定”！"));
            return false;
        }
        // A range needs two values and other operators need one. Operators for which
        // StatSignNeedsValue is false skip both checks.
        if (m_values.size() < (StatSignIsRange(m_condition.Sign) ? 2 : 1)) {
            ShowInfo(this, QStringLiteral("请双击选择条件值！"));
            return false;
        }
    }
    // A condition without its own title takes the shown text as its title.
    if (m_condition.Title.isEmpty())
        m_condition.Title = m_condition.ShownText;
    accept();
    return true;
}

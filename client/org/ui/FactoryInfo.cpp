/*
 * A dialog for one D16 unit. It has a name edit, twelve code boxes bound to code tables and four
 * count edits, laid out as label/widget pairs two to a grid row. PrepareUnit sets the mode and
 * loads the unit, ShowValues fills the widgets and Values reads them back. Save checks with
 * CheckUnitInfo, then stores through InsertUnit or UpdateUnit and reloads m_unit, so later saves
 * and CancelEdit work on the stored row. The nature box D1631 decides whether the three economy
 * boxes are usable.
 */
#include "client/org/ui/FactoryInfo.h"

#include "client/org/UnitInfoChecks.h"
#include "client/records/OperationLog.h"
#include "client/shell/DMComPty.h"
#include "client/shell/ui/EntryColours.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "common/errors/VarnelError.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Table is the code table a box draws from; it is null for the count items.
struct TCodeItem {
    const char* Item;
    const char* Caption;
    const char* Table;
};

// Long captions are broken onto two lines.
const TCodeItem kCodeItems[] = {
    {"D1624", "单位隶属关系", "GB12404"},
    {"D1631", "单位性质类别", "ZB04"},
    {"D1634", "单位所属行业", "GB4754"},
    {"D1660", "经济类型", "KZ04"},
    {"D1664", "企业类型", "KZ56"},
    {"D1661", "企业规模", "KZ17"},
    {"D1699", "法人单位标识", "KZ40"},
    {"D1671", "单位建立党的基层\n组织情况", "KZ34"},
    {"D1674", "政府部门建立党组织情况", "KZ21"},
    {"D1677", "城市街道、社区、\n镇、乡、村标识", "KZ22"},
    {"D1681", "中介组织类型", "KZ18"},
    {"D1689", "建立党员服务机构标识", "KZ40"},
};
const TCodeItem kCountItems[] = {
    {"D1691", "在岗\n职工数", nullptr},
    {"D1692", "35岁以下\n在岗职工数", nullptr},
    {"D1694", "在岗职工\n工人数", nullptr},
    {"D1697", "在岗专业\n技术人员数", nullptr},
};
// Boxes that ApplyNature disables, and clears on a committed nature change, for natures that
// NatureWithoutEconomy names.
const QStringList kEconomyItems = {QStringLiteral("D1660"), QStringLiteral("D1664"), QStringLiteral("D1661")};

// Example: "D1624" becomes "DBEdit_D16_D1624".
QString objectNameOf(const char* item) { return QStringLiteral("DBEdit_D16_%1").arg(QLatin1String(item)); }

} // namespace

TFactoryInfo::TFactoryInfo(QWidget* parent) : TFmBasicForm(parent)
{
    setObjectName(QStringLiteral("TFactoryInfo"));
    setWindowTitle(QStringLiteral("单位信息"));
    auto* grid = new QGridLayout;
    int row = 0;
    m_name = new QLineEdit(this);
    m_name->setObjectName(objectNameOf("D1601A"));
    m_name->setMaxLength(100);
    grid->addWidget(new QLabel(QStringLiteral("单位名称"), this), row, 0);
    grid->addWidget(m_name, row++, 1, 1, 3);
    int column = 0;
    for (const TCodeItem& c : kCodeItems) {
        auto* box = new TCustomDBLookUpCombox(this);
        box->setObjectName(objectNameOf(c.Item));
        const QString item = QLatin1String(c.Item);
        // The choice rule takes the structure's caption when the field is known and the built-in
        // caption otherwise. The label always uses the built-in caption.
        const TDBField* field = CurrentStructure ? CurrentStructure->FindField(QStringLiteral("D16"), item) : nullptr;
        box->SetChoiceRule(
            CodeChoiceRuleFor(QLatin1String(c.Table), item, field ? field->Caption : QString::fromUtf8(c.Caption)));
        box->SetCodeTable(QLatin1String(c.Table));
        m_codes.insert(item, box);
        grid->addWidget(new QLabel(QString::fromUtf8(c.Caption), this), row, column);
        grid->addWidget(box, row, column + 1);
        // The column alternates between 0 and 2, and the row advances after every second pair.
        // Example: D1624 sits at row 1, columns 0–1; D1631 at row 1, columns 2–3; D1634 starts row
        // 2. With twelve code items, the counts begin on a fresh row at column 0.
        column = column == 0 ? 2 : 0;
        if (column == 0)
            ++row;
    }
    // Counts take digits only.
    const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this);
    for (const TCodeItem& c : kCountItems) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(objectNameOf(c.Item));
        edit->setValidator(digits);
        m_counts.insert(QLatin1String(c.Item), edit);
        grid->addWidget(new QLabel(QString::fromUtf8(c.Caption), this), row, column);
        grid->addWidget(edit, row, column + 1);
        column = column == 0 ? 2 : 0;
        if (column == 0)
            ++row;
    }

    // The items a unit cannot be saved without, marked as on every card.
    MarkRequired(m_name);
    MarkRequired(m_codes.value(QStringLiteral("D1631")));
    MarkRequired(m_codes.value(QStringLiteral("D1634")));

    auto makeButton = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // No auto-default, so Enter never clicks Save; eventFilter handles Enter instead.
        b->setAutoDefault(false);
        return b;
    };
    btnSave = makeButton("btnSave", QStringLiteral("保  存"));
    btnCancel = makeButton("btnCancel", QStringLiteral("撤  销"));
    btnClose = makeButton("btnClose", QStringLiteral("关  闭"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    m_name->installEventFilter(this);
    // Keys reach the box's inner line edit, so the filter sits there; eventFilter finds the box
    // again through parentWidget().
    for (TCustomDBLookUpCombox* box : std::as_const(m_codes))
        box->lineEdit()->installEventFilter(this);
    for (QLineEdit* edit : std::as_const(m_counts))
        edit->installEventFilter(this);

    // Only a committed nature choice clears the economy boxes. ShowValues passes false, so loaded
    // values stay in place, only disabled.
    connect(m_codes.value(QStringLiteral("D1631")), &TCustomDBLookUpCombox::CodeCommitted, this,
            [this] { ApplyNature(true); });
    connect(btnSave, &QPushButton::clicked, this, &TFactoryInfo::Save);
    connect(btnCancel, &QPushButton::clicked, this, &TFactoryInfo::CancelEdit);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

bool TFactoryInfo::PrepareUnit(int mode, const QString& orgCode, const QString& unitName)
{
    // Any mode other than 2 is treated as 1, a new unit.
    m_mode = mode == 2 ? 2 : 1;
    m_orgCode = orgCode;
    m_saved = false;
    // The reset makes mode 1 show an empty form and means a failed load leaves no earlier unit
    // behind.
    m_unit = {};
    if (m_mode == 2) {
        m_unit = LoadUnit(ADOConParty(), orgCode, unitName);
        // RowId 0 is how LoadUnit reports that no unit has that name.
        if (m_unit.RowId == 0) {
            ShowInfo(this, QStringLiteral("单位“%1”不存在!").arg(unitName.trimmed()));
            return false;
        }
    }
    ShowValues(m_unit.Values);
    return true;
}

bool TFactoryInfo::OpenUnitInfo(int mode, const QString& orgCode, const QString& unitName)
{
    if (!PrepareUnit(mode, orgCode, unitName))
        return false;
    exec();
    // True if any save succeeded while the dialog was open, even if the user cancelled edits
    // afterwards.
    return m_saved;
}

void TFactoryInfo::ShowValues(const QVariantMap& values)
{
    m_name->setText(values.value(QStringLiteral("D1601A")).toString());
    for (auto it = m_codes.begin(); it != m_codes.end(); ++it)
        it.value()->SetCode(values.value(it.key()).toString().trimmed());
    for (auto it = m_counts.begin(); it != m_counts.end(); ++it)
        it.value()->setText(values.value(it.key()).toString());
    ApplyNature(false);
}

QVariantMap TFactoryInfo::Values() const
{
    QVariantMap values;
    values.insert(QStringLiteral("D1601A"), m_name->text().trimmed());
    for (auto it = m_codes.begin(); it != m_codes.end(); ++it) {
        // What was typed but not yet committed counts as chosen.
        TCustomDBLookUpCombox* box = it.value();
        // A code typed into the focused box but not yet committed is committed here, so it is read
        // as chosen.
        if (box->isEditable() && box->hasFocus())
            box->CommitEntry();
        values.insert(it.key(), box->Code());
    }
    for (auto it = m_counts.begin(); it != m_counts.end(); ++it)
        values.insert(it.key(), it.value()->text().trimmed());
    return values;
}

void TFactoryInfo::ApplyNature(bool clear)
{
    // Example: nature "21" disables D1660, D1664 and D1661; with clear set, it also empties them.
    const bool without = NatureWithoutEconomy(m_codes.value(QStringLiteral("D1631"))->Code());
    for (const QString& item : kEconomyItems) {
        TCustomDBLookUpCombox* box = m_codes.value(item);
        if (without && clear)
            box->SetCode(QString());
        box->setEnabled(!without);
    }
}

bool TFactoryInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            auto* w = static_cast<QWidget*>(watched);
            // A code box must accept its typed entry before focus moves on. If it refuses, the key
            // is swallowed and focus stays.
            if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(w->parentWidget()))
                if (!box->CommitEntry())
                    return true; // refused: the entry stays
            // Returning true stops the Enter key from reaching the widget or the dialog's default
            // handling.
            focusNextChild();
            return true;
        }
    }
    return TFmBasicForm::eventFilter(watched, event);
}

void TFactoryInfo::FocusItem(const QString& item)
{
    // Maps a refusal's item to its widget; an item with no widget leaves the focus where it is.
    if (item == QLatin1String("D1601A"))
        m_name->setFocus();
    else if (QWidget* w = m_codes.value(item))
        w->setFocus();
    else if (QWidget* e = m_counts.value(item))
        e->setFocus();
}

void TFactoryInfo::Save()
{
    // Values() runs first, so a pending code entry is committed before the check reads it.
    const QVariantMap values = Values();
    TUnitInfoEntry entry;
    entry.D1601A = values.value(QStringLiteral("D1601A")).toString();
    entry.D1624 = values.value(QStringLiteral("D1624")).toString();
    entry.D1631 = values.value(QStringLiteral("D1631")).toString();
    entry.D1634 = values.value(QStringLiteral("D1634")).toString();
    entry.D1691 = values.value(QStringLiteral("D1691")).toString();
    entry.D1692 = values.value(QStringLiteral("D1692")).toString();
    entry.D1694 = values.value(QStringLiteral("D1694")).toString();
    entry.D1697 = values.value(QStringLiteral("D1697")).toString();
    const TUnitInfoRefusal refusal = CheckUnitInfo(entry);
    if (refusal.Refused()) {
        ShowInfo(this, refusal.Message);
        FocusItem(refusal.Item);
        return;
    }
    // Database errors of type EVarnelError are caught below; only the name refusal comes back as
    // text.
    const QSqlDatabase db = ADOConParty();
    QString refused;
    const bool inserting = m_mode == 1;
    try {
        if (inserting) {
            refused = InsertUnit(db, m_orgCode, values);
            if (refused.isEmpty()) {
                // Further saves edit the unit just added.
                m_mode = 2;
                m_unit = LoadUnit(db, m_orgCode, entry.D1601A.trimmed());
            }
        } else {
            refused = UpdateUnit(db, m_orgCode, m_unit, values);
            if (refused.isEmpty())
                m_unit = LoadUnit(db, m_orgCode, entry.D1601A.trimmed());
        }
    } catch (const EVarnelError& e) {
        LogError(e.message());
        ShowInfo(this, e.message());
        return;
    }
    // The only refusal the store returns concerns the name, hence the focus on the name edit.
    if (!refused.isEmpty()) {
        ShowInfo(this, refused);
        m_name->setFocus();
        return;
    }
    m_saved = true;
    ShowInfo(this, inserting ? QStringLiteral("保存成功!") : QStringLiteral("修改成功"));
}

void TFactoryInfo::CancelEdit()
{
    // In mode 2, the unit is reloaded under the name it was last loaded or saved with. In mode 1,
    // m_unit is empty, so cancelling clears the form.
    if (m_mode == 2)
        m_unit = LoadUnit(ADOConParty(), m_orgCode, m_unit.Values.value(QStringLiteral("D1601A")).toString());
    ShowValues(m_unit.Values);
}

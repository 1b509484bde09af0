/*
 * Orders the sets of one custom business. The list always starts with the business's basic set,
 * A01 or D01. The other sets follow in their stored Order and are shown by caption, with the set
 * name kept per entry. Up and Down move entries but never past the first row. Save numbers the
 * listed names 1, 2, ... and stores that order through the manager. It then renumbers the same set
 * names in every business of m_custom and rebuilds each business's table list in the new order.
 */
#include "client/structure/ui/FrmCustomStructureBusinessSetting.h"

#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBTable.h"
#include "client/structure/StructureManager.h"
#include "common/errors/VarnelError.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Each list entry stores its set name here; SetNames and save read it back.
constexpr int kNameRole = Qt::UserRole + 1;

// For example, PartyMember and ApplyPartyMember get A01, and PartyOrg or any other name gets D01.
QString basicSetOf(const QString& business)
{
    return business == QLatin1String("PartyMember") || business == QLatin1String("ApplyPartyMember")
        ? QStringLiteral("A01")
        : QStringLiteral("D01");
}

// The business's sets in their stored order.
std::vector<std::shared_ptr<TCustomDBTable>> orderedSets(const TCustomBusiness& business)
{
    // stable_sort keeps sets with equal Order in their table index order.
    std::vector<std::shared_ptr<TCustomDBTable>> sets;
    for (int i = 0; i < business.TableCount(); ++i)
        sets.push_back(business.SharedTable(i));
    std::stable_sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) { return a->Order() < b->Order(); });
    return sets;
}

} // namespace

TfrmCustomStructureBusinessSetting::TfrmCustomStructureBusinessSetting(TCustomStructure* custom,
                                                                       TCustomBusiness* business,
                                                                       IStructureManager* manager, QWidget* parent)
    : TFmBasicForm(parent), m_custom(custom), m_business(business), m_manager(manager)
{
    setObjectName(QStringLiteral("TfrmCustomStructureBusinessSetting"));
    setWindowTitle(QStringLiteral("业务设置"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edtBusiness = new QLineEdit(business->Name + QLatin1Char(':') + business->Caption, this);
    edtBusiness->setObjectName(QStringLiteral("edtBusiness"));
    edtBusiness->setReadOnly(true);
    form->addRow(QStringLiteral("业务名称"), edtBusiness);
    layout->addLayout(form);
    auto* body = new QHBoxLayout;
    lstSets = new QListWidget(this);
    lstSets->setObjectName(QStringLiteral("lstSets"));
    body->addWidget(lstSets, 1);
    auto* side = new QVBoxLayout;
    btnUp = AddCommandButton(this, side, "btnUp", QStringLiteral("上移"));
    btnDown = AddCommandButton(this, side, "btnDown", QStringLiteral("下移"));
    side->addStretch();
    body->addLayout(side);
    layout->addLayout(body, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSave = AddCommandButton(this, buttons, "btnSave", QStringLiteral("保存"));
    btnCancel = AddCommandButton(this, buttons, "btnCancel", QStringLiteral("取消"));
    layout->addLayout(buttons);

    // The basic entry is always added first, whether or not the business holds that set. Both A01
    // and D01 are skipped below, so neither appears again further down.
    const QString basic = basicSetOf(business->Name);
    auto* first = new QListWidgetItem(
        basic == QLatin1String("A01") ? QStringLiteral("基本信息") : QStringLiteral("基本情况"), lstSets);
    first->setData(kNameRole, basic);
    for (const auto& set : orderedSets(*business)) {
        const QString name = set->Name();
        if (name == QLatin1String("A01") || name == QLatin1String("D01"))
            continue;
        // A set without a model table shows its name instead of a caption.
        auto* entry = new QListWidgetItem(set->Table ? set->Table->Caption : name, lstSets);
        entry->setData(kNameRole, name);
    }
    lstSets->setCurrentRow(0);

    connect(btnUp, &QPushButton::clicked, this, [this] { shift(-1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { shift(1); });
    connect(btnSave, &QPushButton::clicked, this, &TfrmCustomStructureBusinessSetting::save);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(360, 420);
}

QStringList TfrmCustomStructureBusinessSetting::SetNames() const
{
    QStringList names;
    for (int i = 0; i < lstSets->count(); ++i)
        names << lstSets->item(i)->data(kNameRole).toString();
    return names;
}

// With four rows, Up is allowed from rows 2 and 3 and Down from rows 1 and 2. Row 0 never moves,
// and row 1 cannot pass it. With no current row (-1), both directions are refused.
void TfrmCustomStructureBusinessSetting::shift(int step)
{
    const int row = lstSets->currentRow();
    // The basic set stays first: nothing moves above it, it moves nowhere.
    if (step < 0 && row < 2) {
        ShowInfo(this, QStringLiteral("信息集不能再向上移动！"), QStringLiteral("错误"));
        return;
    }
    if (step > 0 && (row < 1 || row > lstSets->count() - 2)) {
        ShowInfo(this, QStringLiteral("信息集不能再向下移动"), QStringLiteral("错误"));
        return;
    }
    // The item is taken out and reinserted one place away, then made current again so repeated
    // clicks keep moving it.
    QListWidgetItem* item = lstSets->takeItem(row);
    lstSets->insertItem(row + step, item);
    lstSets->setCurrentRow(row + step);
}

// Order numbers follow list positions, so a listed name the business lacks still uses up its
// number. For example, if the basic set is missing, the next set gets 2.
void TfrmCustomStructureBusinessSetting::save()
{
    const QStringList names = SetNames();
    QList<TCustomDBTable*> ordered;
    for (int i = 0; i < names.size(); ++i)
        if (TCustomDBTable* set = m_business->FindTable(names.at(i))) {
            set->SetOrder(i + 1);
            ordered << set;
        }
    try {
        m_manager->ReorderCustomTables(ordered);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("保存失败！"), e);
        return;
    }
    // The stored order holds for the set in every business; the model follows.
    for (int b = 0; m_custom && b < m_custom->BusinessCount(); ++b) {
        TCustomBusiness* business = m_custom->GetBusiness(b);
        for (int i = 0; i < names.size(); ++i)
            if (TCustomDBTable* set = business->FindTable(names.at(i)))
                set->SetOrder(i + 1);
        std::vector<std::shared_ptr<TCustomDBTable>> sets = orderedSets(*business);
        for (const auto& set : sets)
            business->RemoveTable(set->Name());
        for (const auto& set : sets)
            business->AddTable(set);
    }
    ShowInfo(this, QStringLiteral("保存成功！"));
    accept();
}

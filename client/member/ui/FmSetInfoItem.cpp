/*
 * Runs the list-columns dialog: the business's tables fill the combo, the chosen table's offered
 * items fill the left list, and the right list mirrors m_choice after every add, remove or move.
 * Both lists keep a raw TDBField pointer in each row's Qt::UserRole, which itemOf reads back.
 * Confirming applies the choice to a clone of the builder and saves it under kColumnsOwner for the
 * business. Only when that save succeeds is the clone kept for TakeResult, so a cancelled or
 * failed dialog leaves the result null.
 */
#include "client/member/ui/FmSetInfoItem.h"

#include "client/member/ListColumnChoice.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/shell/DMComPty.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBTable.h"
#include "common/errors/VarnelError.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The stored columns are one set for all users, kept under this name.
const QString kColumnsOwner = QStringLiteral("admin");

// Reads back the field pointer that tableChosen or fillChosen stored in the row; a null row, such
// as no current item, gives null.
TDBField* itemOf(const QListWidgetItem* row)
{
    return row ? static_cast<TDBField*>(row->data(Qt::UserRole).value<void*>()) : nullptr;
}
} // namespace

TfmSetInfoItem::TfmSetInfoItem(const TSQLBuilder& builder, const QString& businessName, QWidget* parent)
    : QDialog(parent),
      m_builder(builder.Clone()),
      m_choice(std::make_unique<TListColumnChoice>(builder)),
      m_business(businessName)
{
    setObjectName(QStringLiteral("TfmSetInfoItem"));
    setWindowTitle(QStringLiteral("列表设置"));
    // Auto-default is turned off so that Enter does not press whichever button has focus.
    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    cbTables = new QComboBox(this);
    cbTables->setObjectName(QStringLiteral("cbTables"));
    lstItems = new QListWidget(this);
    lstItems->setObjectName(QStringLiteral("lstItems"));
    lstChosen = new QListWidget(this);
    lstChosen->setObjectName(QStringLiteral("lstChosen"));
    btnAdd = button("btnAdd", QStringLiteral(">"));
    btnRemove = button("btnRemove", QStringLiteral("<"));
    btnUp = button("btnUp", QStringLiteral("上移"));
    btnDown = button("btnDown", QStringLiteral("下移"));
    btnOK = button("btnOK", QStringLiteral("确定"));
    btnCancel = button("btnCancel", QStringLiteral("取消"));

    // Grid columns: 0 holds the sets and their items, 1 the add and remove buttons, 2 the chosen
    // columns, 3 the up and down buttons; row 3 spans all four for OK and Cancel.
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("选择信息集"), this), 0, 0);
    grid->addWidget(cbTables, 1, 0);
    grid->addWidget(lstItems, 2, 0);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(btnAdd);
    middle->addWidget(btnRemove);
    middle->addStretch();
    grid->addLayout(middle, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("选择信息项"), this), 0, 2);
    grid->addWidget(lstChosen, 2, 2, 1, 1);
    auto* order = new QVBoxLayout;
    order->addStretch();
    order->addWidget(btnUp);
    order->addWidget(btnDown);
    order->addStretch();
    grid->addLayout(order, 2, 3);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    grid->addLayout(bottom, 3, 0, 1, 4);

    // Only tables of the named business are offered, and entries whose Table is null are skipped.
    // With no custom structure or no such business the combo stays empty.
    if (TCustomBusiness* business =
            CurrentCustomStructure ? CurrentCustomStructure->FindBusiness(businessName) : nullptr)
        for (int i = 0; i < business->TableCount(); ++i)
            if (TDBTable* table = business->GetTable(i)->Table)
                cbTables->addItem(table->Caption, QVariant::fromValue(static_cast<void*>(table)));

    connect(cbTables, &QComboBox::currentIndexChanged, this, &TfmSetInfoItem::tableChosen);
    connect(btnAdd, &QPushButton::clicked, this, &TfmSetInfoItem::addItem);
    connect(lstItems, &QListWidget::itemDoubleClicked, this, &TfmSetInfoItem::addItem);
    connect(btnRemove, &QPushButton::clicked, this, &TfmSetInfoItem::removeItem);
    connect(lstChosen, &QListWidget::itemDoubleClicked, this, &TfmSetInfoItem::removeItem);
    connect(btnUp, &QPushButton::clicked, this, [this] { moveItem(true); });
    connect(btnDown, &QPushButton::clicked, this, [this] { moveItem(false); });
    connect(btnOK, &QPushButton::clicked, this, &TfmSetInfoItem::confirm);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Shows the columns the choice started with and selects the first one, if there is any.
    fillChosen(0);
    tableChosen(cbTables->currentIndex());
}

TfmSetInfoItem::~TfmSetInfoItem() = default;

std::unique_ptr<TSQLBuilder> TfmSetInfoItem::TakeResult() { return std::move(m_result); }

// Rebuilds the left list for the table at index. Index -1 (an empty combo) carries no data, so the
// list is just cleared. Items that TListColumnChoice::IsOffered rejects are left out.
void TfmSetInfoItem::tableChosen(int index)
{
    lstItems->clear();
    auto* table = static_cast<TDBTable*>(cbTables->itemData(index).value<void*>());
    if (!table)
        return;
    for (int i = 0; i < table->FieldCount(); ++i) {
        TDBField* item = table->GetField(i);
        if (!TListColumnChoice::IsOffered(*item))
            continue;
        auto* row = new QListWidgetItem(item->Caption, lstItems);
        row->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(item)));
    }
}

// Redraws the right list from m_choice and selects row current, clamped into range. For example,
// current 4 with 4 entries selects row 3. An empty list leaves no current row.
void TfmSetInfoItem::fillChosen(int current)
{
    lstChosen->clear();
    for (TDBField* item : m_choice->Entries()) {
        auto* row = new QListWidgetItem(item->Caption, lstChosen);
        row->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(item)));
    }
    if (lstChosen->count() > 0)
        lstChosen->setCurrentRow(qBound(0, current, lstChosen->count() - 1));
}

void TfmSetInfoItem::addItem()
{
    TDBField* item = itemOf(lstItems->currentItem());
    if (!item)
        return;
    // Add reports a refusal as text; an empty text means the item was taken, and a refusal leaves
    // the choice and list as they were.
    if (const QString refusal = m_choice->Add(item); !refusal.isEmpty()) {
        ShowInfo(this, refusal);
        return;
    }
    // Selects the last row of the redrawn list: with 3 entries after the add, fillChosen(2).
    fillChosen(int(m_choice->Entries().size()) - 1);
}

void TfmSetInfoItem::removeItem()
{
    // currentRow is -1 when nothing is selected; Remove decides whether that or any row is
    // acceptable, and the list is redrawn only when it reports a change.
    const int row = lstChosen->currentRow();
    if (m_choice->Remove(row))
        fillChosen(row);
}

void TfmSetInfoItem::moveItem(bool up)
{
    const int row = lstChosen->currentRow();
    // The selection follows the moved entry: moving row 2 up selects row 1, moving it down selects
    // row 3.
    if (m_choice->Move(row, up))
        fillChosen(up ? row - 1 : row + 1);
}

void TfmSetInfoItem::confirm()
{
    // Works on a fresh clone so that a failed save leaves m_builder unchanged and m_result still
    // null.
    auto result = m_builder->Clone();
    m_choice->ApplyTo(*result);
    try {
        // A save error keeps the dialog open with the message, so the user can retry or cancel.
        TSQLDBManager(ADOConParty()).SaveListColumns(kColumnsOwner, m_business, *result);
    } catch (const EVarnelError& e) {
        ShowInfo(this, e.message());
        return;
    }
    m_result = std::move(result);
    accept();
}

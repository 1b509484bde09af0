/*
 * Shows a dialog for picking members: the user's organization tree on the left and, on the right,
 * the members of the current node, each in a row with a tick box. Changing the tree's current node
 * reloads the table, and clicking a row toggles its tick. OK accepts only when at least one row is
 * ticked, and TickedKeys then returns the keys stored in the ticked rows. ChoosePartyMembers runs
 * the dialog modally and appends those keys.
 */
#include "client/member/ui/FrmShowPartyMember.h"

#include "client/member/OrgMembers.h"
#include "client/rights/ui/OrgScopeTree.h"
#include "client/shell/DMComPty.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/ui/FastTreeView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmShowPartyMember::TfrmShowPartyMember(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmShowPartyMember"));
    setWindowTitle(QStringLiteral("选择党员"));
    auto* layout = new QVBoxLayout(this);
    auto* body = new QSplitter(Qt::Horizontal, this);
    Tree = new TFastTreeView(body);
    Tree->setObjectName(QStringLiteral("TWvParty"));
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstMembers = new QTableWidget(0, 1, body);
    lstMembers->setObjectName(QStringLiteral("lstMembers"));
    lstMembers->setHorizontalHeaderLabels({QStringLiteral("姓名")});
    lstMembers->setColumnWidth(0, 208);
    lstMembers->verticalHeader()->hide();
    lstMembers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstMembers->setSelectionBehavior(QAbstractItemView::SelectRows);
    body->addWidget(Tree);
    body->addWidget(lstMembers);
    layout->addWidget(body, 1);
    auto* buttons = new QHBoxLayout;
    // Each button is added to the bottom row in call order, so the stretch added between the calls
    // puts "全选" on the left and OK and Cancel on the right.
    const auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnAll = button("btnAll", QStringLiteral("全选"));
    buttons->addStretch();
    btnOK = button("btnOK", QStringLiteral("确  定"));
    btnCancel = button("btnCancel", QStringLiteral("取  消"));
    layout->addLayout(buttons);

    // The tree holds only the organizations in the current user's scope.
    FillOrgScopeTree(*Tree, ADOConParty(), SystemInfo().CurrentUser);
    Tree->expandAll();
    // currentItemChanged also passes the previous node; only the new one is used.
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) { listMembers(node); });
    connect(lstMembers, &QTableWidget::cellClicked, this, [this](int row) {
        // A click anywhere on the row toggles its tick.
        if (QTableWidgetItem* item = lstMembers->item(row, 0))
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    connect(btnAll, &QPushButton::clicked, this, &TfrmShowPartyMember::toggleAll);
    connect(btnOK, &QPushButton::clicked, this, &TfrmShowPartyMember::confirm);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Starts on the first top-level node so its members are listed at once; an empty tree leaves
    // the table empty.
    if (QTreeWidgetItem* first = Tree->topLevelItem(0))
        Tree->setCurrentItem(first);
}

TfrmShowPartyMember::~TfrmShowPartyMember()
{
    // The tree empties itself as it goes and would report a new current
    // node to a list already destroyed.
    disconnect(Tree, nullptr, this, nullptr);
}

void TfrmShowPartyMember::SelectOrganization(const QString& code)
{
    if (QTreeWidgetItem* node = Tree->FindNodeById(code.trimmed()))
        Tree->setCurrentItem(node);
}

void TfrmShowPartyMember::listMembers(QTreeWidgetItem* node)
{
    // The table is cleared first, so a null node or one without data shows no members.
    lstMembers->setRowCount(0);
    const TNodeDataItem* data = node ? TFastTreeView::NodeData(node) : nullptr;
    if (!data)
        return;
    // Each member comes as a pair: first is the key kept under Qt::UserRole and returned by
    // TickedKeys, second is the name shown.
    const auto members = MembersOfOrganization(ADOConParty(), data->Id);
    lstMembers->setRowCount(int(members.size()));
    for (int row = 0; row < members.size(); ++row) {
        auto* item = new QTableWidgetItem(members.at(row).second);
        item->setData(Qt::UserRole, members.at(row).first);
        // Without Qt::ItemIsUserCheckable the box drawn by setCheckState cannot be toggled by Qt
        // itself, so the cellClicked handler does all the toggling and one click flips the tick
        // exactly once.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
        lstMembers->setItem(row, 0, item);
    }
}

// Walks the rows top to bottom, skipping empty cells, so keys come in list order.
QStringList TfrmShowPartyMember::TickedKeys() const
{
    QStringList keys;
    for (int row = 0; row < lstMembers->rowCount(); ++row)
        if (const QTableWidgetItem* item = lstMembers->item(row, 0); item && item->checkState() == Qt::Checked)
            keys << item->data(Qt::UserRole).toString();
    return keys;
}

void TfrmShowPartyMember::toggleAll()
{
    // Ticks every row, or clears them all when all are ticked already.
    const bool tick = TickedKeys().size() != lstMembers->rowCount();
    for (int row = 0; row < lstMembers->rowCount(); ++row)
        lstMembers->item(row, 0)->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
}

void TfrmShowPartyMember::confirm()
{
    // An empty table and a table with no ticks get different messages.
    if (lstMembers->rowCount() == 0) {
        ShowInfo(this, QStringLiteral("请先选择列表中的人员！"));
        return;
    }
    if (TickedKeys().isEmpty()) {
        ShowInfo(this, QStringLiteral("请至少选择列表中的1个人员！"));
        return;
    }
    accept();
}

// On cancel it returns false and leaves keys untouched. On OK it appends the ticked keys and does
// not clear what keys already held.
bool ChoosePartyMembers(QStringList& keys, QWidget* parent)
{
    TfrmShowPartyMember chooser(parent);
    if (chooser.exec() != QDialog::Accepted)
        return false;
    keys << chooser.TickedKeys();
    return true;
}

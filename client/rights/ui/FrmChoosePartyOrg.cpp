/*
 * Shows the organizations returned by LoadChooserOrgs as a tree with check boxes, rooted at the
 * current user's OrgParentCode. Prepare resets the choice state and rebuilds the tree. ChooseOrg
 * then shows it modally, and confirm fills ChosenOrg, or ChosenCodes and ChosenItems, from the
 * marks. nodeCheckChanged enforces the single and topmost rules as marks change, using markOnly to
 * change one node without cascading. m_busy, m_markedByBox and m_lastChecked are the state shared
 * between these handlers.
 */
#include "client/rights/ui/FrmChoosePartyOrg.h"

#include "client/rights/OrgChoice.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/ui/FastTreeView.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

TfrmChoosePartyOrg::TfrmChoosePartyOrg(QSqlDatabase db, QWidget* parent) : TFmBasicForm(parent), m_db(std::move(db))
{
    setWindowTitle(QStringLiteral("选择党组织"));
    TreeView = new TFastTreeView(this);
    TreeView->setHeaderHidden(true);
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeView->CheckedOption()->SetShowCheckBox(true);
    cbCascade = new QCheckBox(QStringLiteral("级联选择"), this);
    PopupMenu = new QMenu(this);
    actCheckWithChildren = PopupMenu->addAction(QStringLiteral("选中本节点及下级节点"));
    actCheckLevel = PopupMenu->addAction(QStringLiteral("选中本级所有节点"));
    btnOk = new QPushButton(QStringLiteral("确  定"), this);
    btnCancel = new QPushButton(QStringLiteral("取  消"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TreeView);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cbCascade);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(TreeView, &TFastTreeView::NodeCheckChanged, this, &TfrmChoosePartyOrg::nodeCheckChanged);
    // A new press clears the flag. Any check change before the matching click sets it again, so
    // that click does not toggle the mark a second time.
    connect(TreeView, &QTreeWidget::itemPressed, this, [this] { m_markedByBox = false; });
    connect(TreeView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) {
        if (!m_markedByBox)
            ClickNode(node);
        m_markedByBox = false;
    });
    connect(TreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QTreeWidgetItem* node = TreeView->itemAt(pos))
            TreeView->setCurrentItem(node);
        // The menu's actions mark several nodes, so it opens only in multiple mode. The node under
        // the cursor still becomes current, since the actions work on the current item.
        if (m_multiple)
            PopupMenu->popup(TreeView->viewport()->mapToGlobal(pos));
    });
    connect(cbCascade, &QCheckBox::toggled, this, &TfrmChoosePartyOrg::setCascade);
    connect(actCheckWithChildren, &QAction::triggered, this, &TfrmChoosePartyOrg::checkWithChildren);
    connect(actCheckLevel, &QAction::triggered, this, &TfrmChoosePartyOrg::checkLevel);
    connect(btnOk, &QPushButton::clicked, this, &TfrmChoosePartyOrg::confirm);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmChoosePartyOrg::ChooseOrg(bool multiple, bool topmost)
{
    Prepare(multiple, topmost);
    return exec() == QDialog::Accepted;
}

void TfrmChoosePartyOrg::Prepare(bool multiple, bool topmost)
{
    m_multiple = multiple;
    m_topmost = topmost;
    // Forgotten because the tree is rebuilt below and the old item would dangle.
    m_lastChecked = nullptr;
    ChosenOrg.reset();
    ChosenCodes.clear();
    ChosenItems.clear();
    cbCascade->setVisible(multiple);
    {
        // Blocked so unticking does not run setCascade, which would copy the old tree's marks into
        // data items before the rebuild. Cascading is switched off directly on the next line
        // instead.
        const QSignalBlocker block(cbCascade);
        cbCascade->setChecked(false);
    }
    TreeView->CheckedOption()->SetAutoCheckedChildren(false);

    const TUser& user = SystemInfo().CurrentUser;
    TreeView->clear();
    TreeView->SetRootParentId(user.OrgParentCode.trimmed());
    for (auto& item : LoadChooserOrgs(m_db, user))
        TreeView->AddItem(std::move(item));
    // Blocked while building, so marks set from the data items do not reach nodeCheckChanged.
    const QSignalBlocker block(TreeView);
    TreeView->BuildTree();
    if (QTreeWidgetItem* first = TreeView->topLevelItem(0)) {
        first->setExpanded(true);
        TreeView->scrollToItem(first);
    }
}

void TfrmChoosePartyOrg::ClickNode(QTreeWidgetItem* node)
{
    if (node)
        TreeView->SetChecked(node, !TreeView->IsChecked(node));
}

void TfrmChoosePartyOrg::nodeCheckChanged(QTreeWidgetItem* node, bool checked)
{
    // Set before the m_busy check, so changes made by the handler itself also stop the following
    // click from toggling.
    m_markedByBox = true;
    // markOnly calls SetChecked, which can report back here. m_busy makes the handler ignore the
    // marks it changes itself.
    if (m_busy)
        return;
    m_busy = true;
    // Single mode keeps one mark: checking a node unmarks the previously checked one, if it still
    // carries a mark.
    if (!m_multiple && checked) {
        if (m_lastChecked && m_lastChecked != node && TreeView->IsChecked(m_lastChecked))
            markOnly(m_lastChecked, false);
        m_lastChecked = node;
    }
    // With topmost, unchecking a node also unmarks every ancestor, so no higher node stays checked
    // above the removed mark.
    if (m_topmost && !checked)
        for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
            markOnly(up, false);
    m_busy = false;
}

void TfrmChoosePartyOrg::rememberMarks()
{
    // The tree sets every mark anew from the data items when its options
    // change.
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it)
        if (TNodeDataItem* data = TFastTreeView::NodeData(*it))
            data->Checked = TreeView->IsChecked(*it);
}

void TfrmChoosePartyOrg::markOnly(QTreeWidgetItem* node, bool checked)
{
    TCheckedOption* option = TreeView->CheckedOption();
    // The option's own signals are blocked. This stops the auto-check switches below from reaching
    // the tree, which would reset every mark from the data items.
    const QSignalBlocker block(option);
    const bool children = option->AutoCheckedChildren();
    const bool parents = option->AutoCheckedParent();
    // Both directions are switched off for the one SetChecked and then restored, so only this
    // node's mark changes.
    option->SetAutoCheckedChildren(false);
    option->SetAutoCheckedParent(false);
    TreeView->SetChecked(node, checked);
    option->SetAutoCheckedChildren(children);
    option->SetAutoCheckedParent(parents);
}

void TfrmChoosePartyOrg::setCascade(bool on)
{
    // Copied first, because changing the option resets every mark from the data items and would
    // lose marks made by hand.
    rememberMarks();
    TreeView->CheckedOption()->SetAutoCheckedChildren(on);
}

void TfrmChoosePartyOrg::checkWithChildren()
{
    // If cascade was on, unticking it runs setCascade(false), so the marks below are not cascaded
    // further.
    cbCascade->setChecked(false);
    QTreeWidgetItem* node = TreeView->currentItem();
    if (!node)
        return;
    TreeView->SetChecked(node, true);
    // Only the direct children are marked, not deeper descendants.
    for (int i = 0; i < node->childCount(); ++i)
        TreeView->SetChecked(node->child(i), true);
}

void TfrmChoosePartyOrg::checkLevel()
{
    cbCascade->setChecked(false);
    QTreeWidgetItem* node = TreeView->currentItem();
    if (!node)
        return;
    // The node's level is its parent's children, or every top-level node when it has no parent.
    // The current node is marked as well.
    if (QTreeWidgetItem* parent = node->parent()) {
        for (int i = 0; i < parent->childCount(); ++i)
            TreeView->SetChecked(parent->child(i), true);
    } else {
        for (int i = 0; i < TreeView->topLevelItemCount(); ++i)
            TreeView->SetChecked(TreeView->topLevelItem(i), true);
    }
}

void TfrmChoosePartyOrg::confirm()
{
    ChosenOrg.reset();
    ChosenCodes.clear();
    ChosenItems.clear();
    QTreeWidgetItem* selected = TreeView->currentItem();
    bool taken = false;
    if (!m_multiple) {
        // The ticked node is the choice, whichever node is selected: the
        // selected one when it is ticked, otherwise the one ticked.
        QTreeWidgetItem* ticked = selected && TreeView->IsChecked(selected) ? selected : nullptr;
        for (QTreeWidgetItemIterator it(TreeView); !ticked && *it; ++it)
            if (TreeView->IsChecked(*it))
                ticked = *it;
        if (ticked && TFastTreeView::NodeData(ticked)) {
            ChosenOrg = *TFastTreeView::NodeData(ticked);
            selected = ticked;
            taken = true;
        }
    } else {
        // The entries and the nodes are filled in the same iterator order, so an index returned by
        // ChosenOrgEntries refers to the same position in both lists.
        QList<TOrgTreeEntry> entries;
        QList<QTreeWidgetItem*> nodes;
        for (QTreeWidgetItemIterator it(TreeView); *it; ++it) {
            int depth = 0;
            // Counts ancestors: a top-level node has depth 0, and its child has depth 1.
            for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
                ++depth;
            const TNodeDataItem* data = TFastTreeView::NodeData(*it);
            // A node without a data item gets an empty id and counts as unchecked.
            entries.append({data ? data->Id : QString(), depth, data && TreeView->IsChecked(*it)});
            nodes << *it;
        }
        for (int i : ChosenOrgEntries(entries, m_topmost)) {
            TNodeDataItem item = *TFastTreeView::NodeData(nodes.at(i));
            item.Checked = true;
            if (!m_topmost)
                item.ExtraText = QString::number(entries.at(i).Depth);
            ChosenCodes << item.Id;
            ChosenItems.push_back(item);
        }
        taken = !ChosenItems.empty();
    }
    if (!taken) {
        ShowInfo(this, QStringLiteral("请选择一个党组织！"));
        return;
    }
    // In single mode selected was moved to the ticked node above. In multiple mode it is still the
    // current item.
    if (TargetUser && selected)
        if (const TNodeDataItem* data = TFastTreeView::NodeData(selected)) {
            TargetUser->OrgCode = data->Id;
            TargetUser->OrgName = data->Text;
        }
    accept();
}

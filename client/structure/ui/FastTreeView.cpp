/*
 * Builds a QTreeWidget from queued data items in bulk and keeps a hash from Id to node so lookups
 * skip a tree walk. AddItem fills a pending list that BuildTree drains through buildLevel, which
 * places an item under the node last added or one of its ancestors, and makes further passes per
 * subtree only for the items left over. Each TNode owns its data item and removes itself from the
 * index when deleted. Check marks go through setMark and spread, with m_spreading and each node's
 * LastChecked telling the user's clicks from the tree's own changes.
 */
#include "client/structure/ui/FastTreeView.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QTreeWidgetItemIterator>

// A node owning its data item; it leaves the Id index when it is deleted.
class TFastTreeView::TNode : public QTreeWidgetItem {
public:
    // Type UserType + 1 marks the nodes NodeData reads; any other item in the view gives no data.
    TNode(TFastTreeView* tree, std::unique_ptr<TNodeDataItem> item)
        : QTreeWidgetItem(UserType + 1), Tree(tree), Item(std::move(item))
    {
        setText(0, Item ? Item->Text : QString());
    }
    // Tree is a QPointer, so a node deleted after its tree is gone does not reach forgetNode.
    ~TNode() override
    {
        if (Tree)
            Tree->forgetNode(this);
    }

    QPointer<TFastTreeView> Tree;
    std::unique_ptr<TNodeDataItem> Item;
    bool LastChecked = false; // to tell a changed check mark from other changes
};

TFastTreeView::TFastTreeView(QWidget* parent) : QTreeWidget(parent), m_checkedOption(new TCheckedOption(this))
{
    setHeaderHidden(true);
    setColumnCount(1);
    setUniformRowHeights(true);
    connect(this, &QTreeWidget::itemChanged, this, &TFastTreeView::onItemChanged);
    connect(this, &QTreeWidget::currentItemChanged, this, &TFastTreeView::onCurrentChanged);
    connect(m_checkedOption, &TCheckedOption::Changed, this, &TFastTreeView::applyCheckBoxes);
}

TFastTreeView::~TFastTreeView()
{
    // The nodes go while this tree still exists to take them out of its
    // index. Its owner, already partly destroyed, must hear nothing of it
    // (a current node that goes would otherwise reach the owner's slots).
    const QSignalBlocker block(this);
    clear();
}

// Null for a null node or any item not made by newNode, so callers may pass any item.
TNodeDataItem* TFastTreeView::NodeData(const QTreeWidgetItem* node)
{
    if (!node || node->type() != QTreeWidgetItem::UserType + 1)
        return nullptr;
    return static_cast<const TNode*>(node)->Item.get();
}

// Erases the entry only while it still points at this node: with a duplicate Id the index holds
// the newest node, and deleting an older one must not drop it.
void TFastTreeView::forgetNode(TNode* node)
{
    if (node->Item) {
        auto it = m_index.find(node->Item->Id);
        if (it != m_index.end() && it.value() == node)
            m_index.erase(it);
    }
}

// Expects a non-null item; AddItem and AddNode drop null ones first. LastChecked is set before the
// mark so the mark is not taken for a user's change, and a duplicate Id moves the index entry to
// this node.
TFastTreeView::TNode* TFastTreeView::newNode(std::unique_ptr<TNodeDataItem> item)
{
    auto* node = new TNode(this, std::move(item));
    if (m_checkedOption->ShowCheckBox()) {
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
        node->LastChecked = node->Item->Checked;
        node->setCheckState(0, node->Item->Checked ? Qt::Checked : Qt::Unchecked);
    }
    if (m_hasImages)
        node->setIcon(0, m_normalImage);
    m_index.insert(node->Item->Id, node);
    return node;
}

void TFastTreeView::AddItem(std::unique_ptr<TNodeDataItem> item)
{
    if (item)
        m_pending.Append(std::move(item));
}

void TFastTreeView::BuildTree()
{
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    m_newTop.clear();
    const QSignalBlocker blocker(this); // no itemChanged for every new node
    buildLevel(nullptr, m_rootParentId);
    std::vector<QTreeWidgetItem*> tops;
    tops.swap(m_newTop);
    // The new top nodes go in with one call rather than one insert each; the swap leaves m_newTop
    // empty.
    addTopLevelItems(QList<QTreeWidgetItem*>(tops.begin(), tops.end()));
    setUpdatesEnabled(updates);
}

void TFastTreeView::buildLevel(QTreeWidgetItem* node, const QString& id)
{
    // The chain from last up to the top is where an item of a depth-first list finds its parent:
    // for A, A1 (parent A), A11 (parent A1), A2 (parent A), A2 climbs A11, A1, A and stops at A.
    QTreeWidgetItem* last = nullptr; // the node last added in this walk
    // Every call restarts the walk over the whole pending list; the recursive calls below do the
    // same after this call's own walk has ended.
    m_pending.Reset();
    while (m_pending.Next()) {
        std::unique_ptr<TNodeDataItem>& item = m_pending.Current();
        QTreeWidgetItem* parent = nullptr;
        bool found = false;
        if (item->ParentId == id) {
            parent = node;
            found = true;
        } else {
            for (QTreeWidgetItem* up = last; up; up = up->parent()) {
                const TNodeDataItem* data = NodeData(up);
                if (data && data->Id == item->ParentId) {
                    parent = up;
                    found = true;
                    break;
                }
            }
            if (!found)
                last = nullptr;
        }
        if (!found)
            continue;
        TNode* added = newNode(std::move(item));
        if (parent)
            parent->addChild(added);
        else
            m_newTop.push_back(added);
        last = added;
        // A placed item leaves the list, so later passes walk only what is left.
        m_pending.RemoveCurrent();
    }
    if (m_pending.IsEmpty())
        return;
    // Left-over items belong deeper: each existing top node, then each new one, is tried as the
    // parent level, and passes stop once the list is empty; an item whose parent is never placed
    // stays pending and counts in PendingCount.
    if (!node) {
        // The view's own top nodes, then those of this build.
        const int existing = topLevelItemCount();
        for (int i = 0; i < existing && !m_pending.IsEmpty(); ++i) {
            QTreeWidgetItem* top = topLevelItem(i);
            if (const TNodeDataItem* data = NodeData(top))
                buildLevel(top, data->Id);
        }
        // New top nodes are not in the view yet, so they are walked from m_newTop; newNode made
        // them, so their data is never null.
        for (size_t i = 0; i < m_newTop.size() && !m_pending.IsEmpty(); ++i) {
            QTreeWidgetItem* top = m_newTop[i];
            buildLevel(top, NodeData(top)->Id);
        }
    } else {
        for (int i = 0; i < node->childCount() && !m_pending.IsEmpty(); ++i) {
            QTreeWidgetItem* child = node->child(i);
            if (const TNodeDataItem* data = NodeData(child))
                buildLevel(child, data->Id);
        }
    }
}

QTreeWidgetItem* TFastTreeView::AddNode(std::unique_ptr<TNodeDataItem> item, QTreeWidgetItem* parent)
{
    if (!item)
        return nullptr;
    const QString id = item->Id;
    TNode* node = newNode(std::move(item));
    // Inserts before the first sibling with a greater Id by QString comparison, else last:
    // siblings 01 and 03 put 02 at position 1, and an equal Id goes after its twin. Siblings
    // without data are passed over.
    const int count = parent ? parent->childCount() : topLevelItemCount();
    int at = count;
    for (int i = 0; i < count; ++i) {
        const TNodeDataItem* data = NodeData(parent ? parent->child(i) : topLevelItem(i));
        if (data && data->Id > id) {
            at = i;
            break;
        }
    }
    const QSignalBlocker blocker(this);
    if (parent)
        parent->insertChild(at, node);
    else
        insertTopLevelItem(at, node);
    return node;
}

QTreeWidgetItem* TFastTreeView::FindNodeById(const QString& id)
{
    // The index answers first; a miss falls back to a depth-first walk of every node and indexes
    // the find, which covers an older node with a duplicate Id left after the newest was deleted.
    if (QTreeWidgetItem* node = m_index.value(id))
        return node;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        const TNodeDataItem* data = NodeData(*it);
        if (data && data->Id == id) {
            m_index.insert(id, *it);
            return *it;
        }
    }
    return nullptr;
}

void TFastTreeView::SelectById(const QString& id)
{
    QTreeWidgetItem* node = FindNodeById(id);
    if (!node)
        return;
    // Every ancestor is expanded so scrollToItem can bring the node into view.
    for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
        up->setExpanded(true);
    scrollToItem(node);
    setCurrentItem(node);
}

// Counts every node in depth-first order, collapsed ones too, so index 0 is the first top node;
// each call walks from the start. The iterator takes a non-const tree, hence the cast.
QTreeWidgetItem* TFastTreeView::nodeAt(int index) const
{
    if (index < 0)
        return nullptr;
    int i = 0;
    for (QTreeWidgetItemIterator it(const_cast<TFastTreeView*>(this)); *it; ++it, ++i)
        if (i == index)
            return *it;
    return nullptr;
}

QString TFastTreeView::NodeIdAt(int index) const
{
    const TNodeDataItem* data = NodeData(nodeAt(index));
    return data ? data->Id : QString();
}

QString TFastTreeView::NodeExtraAt(int index) const
{
    const TNodeDataItem* data = NodeData(nodeAt(index));
    return data ? data->ExtraText : QString();
}

bool TFastTreeView::IsChecked(const QTreeWidgetItem* node) const
{
    // A node reads as unchecked while check boxes are hidden, whatever state it holds.
    return node && m_checkedOption->ShowCheckBox() && node->checkState(0) == Qt::Checked;
}

void TFastTreeView::setMark(QTreeWidgetItem* node, bool checked)
{
    // LastChecked follows the mark so onItemChanged does not take the resulting itemChanged for a
    // user's change.
    if (node->type() == QTreeWidgetItem::UserType + 1)
        static_cast<TNode*>(node)->LastChecked = checked;
    node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void TFastTreeView::spread(QTreeWidgetItem* node, bool checked)
{
    // m_spreading makes onItemChanged ignore the itemChanged of every mark set here; signals stay
    // on, so other listeners still see each one.
    m_spreading = true;
    if (m_checkedOption->AutoCheckedParent()) {
        if (checked) {
            for (QTreeWidgetItem* up = node->parent(); up; up = up->parent())
                setMark(up, true);
        } else {
            // Unchecking clears an ancestor only while all its children are unchecked: with
            // siblings C1 and C2 checked, unchecking C1 leaves the parent checked and the climb
            // stops there.
            for (QTreeWidgetItem* up = node->parent(); up; up = up->parent()) {
                bool allUnchecked = true;
                for (int i = 0; i < up->childCount() && allUnchecked; ++i)
                    allUnchecked = up->child(i)->checkState(0) == Qt::Unchecked;
                if (!allUnchecked)
                    break;
                setMark(up, false);
            }
        }
    }
    if (m_checkedOption->AutoCheckedChildren()) {
        // Descendants get the same mark through an explicit stack, covering the whole subtree
        // without recursion.
        std::vector<QTreeWidgetItem*> todo{node};
        while (!todo.empty()) {
            QTreeWidgetItem* current = todo.back();
            todo.pop_back();
            for (int i = 0; i < current->childCount(); ++i) {
                setMark(current->child(i), checked);
                todo.push_back(current->child(i));
            }
        }
    }
    m_spreading = false;
}

void TFastTreeView::SetChecked(QTreeWidgetItem* node, bool checked)
{
    if (!node || !m_checkedOption->ShowCheckBox())
        return;
    // The node's own mark is set under m_spreading so onItemChanged does not spread it a second
    // time; NodeCheckChanged goes out once, for this node only.
    m_spreading = true;
    setMark(node, checked);
    m_spreading = false;
    spread(node, checked);
    emit NodeCheckChanged(node, checked);
}

void TFastTreeView::onItemChanged(QTreeWidgetItem* item, int column)
{
    // itemChanged fires for any data change, so only column-0 changes of a TNode while check boxes
    // show are considered, and none made by spread. A partly checked state counts as unchecked.
    if (m_spreading || column != 0 || !m_checkedOption->ShowCheckBox() || item->type() != QTreeWidgetItem::UserType + 1)
        return;
    auto* node = static_cast<TNode*>(item);
    const bool checked = item->checkState(0) == Qt::Checked;
    if (checked == node->LastChecked)
        return; // another change of the node
    node->LastChecked = checked;
    spread(item, checked);
    emit NodeCheckChanged(item, checked);
}

void TFastTreeView::ResortNode(QTreeWidgetItem* node)
{
    QTreeWidgetItem* parent = node ? node->parent() : nullptr;
    const TNodeDataItem* data = NodeData(node);
    // Top nodes and nodes without data keep their place.
    if (!parent || !data)
        return;
    const bool wasCurrent = currentItem() == node;
    // Taking out the current node moves the current item; with signals blocked the owner sees no
    // change, and the node is made current again after.
    const QSignalBlocker blocker(this);
    parent->removeChild(node);
    int at = parent->childCount();
    for (int i = 0; i < parent->childCount(); ++i) {
        const TNodeDataItem* sibling = NodeData(parent->child(i));
        if (sibling && sibling->Id != data->Id && sibling->Id > data->Id) {
            at = i;
            break;
        }
    }
    parent->insertChild(at, node);
    if (wasCurrent)
        setCurrentItem(node);
}

void TFastTreeView::SetNodeData(QTreeWidgetItem* node, std::unique_ptr<TNodeDataItem> item)
{
    if (!node || node->type() != QTreeWidgetItem::UserType + 1)
        return;
    auto* own = static_cast<TNode*>(node);
    // The old data leaves the index and is destroyed by the move-assignment; a null item leaves
    // the node without data. The node's text is not changed.
    forgetNode(own);
    own->Item = std::move(item);
    if (own->Item)
        m_index.insert(own->Item->Id, own);
}

void TFastTreeView::SetNodeImages(const QIcon& normal, const QIcon& selected)
{
    m_normalImage = normal;
    m_selectedImage = selected;
    // From now on newNode gives each new node the normal image.
    m_hasImages = true;
    const QSignalBlocker blocker(this);
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        (*it)->setIcon(0, *it == currentItem() ? m_selectedImage : m_normalImage);
}

void TFastTreeView::onCurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (!m_hasImages)
        return;
    // setIcon raises itemChanged; blocking keeps it from the owner.
    const QSignalBlocker blocker(this);
    if (previous)
        previous->setIcon(0, m_normalImage);
    if (current)
        current->setIcon(0, m_selectedImage);
}

void TFastTreeView::applyCheckBoxes()
{
    // Runs whenever CheckedOption changes. Showing takes each mark from its data item's Checked,
    // not from the marks shown before; hiding clears the check-state data so no box is drawn.
    const bool show = m_checkedOption->ShowCheckBox();
    const QSignalBlocker blocker(this);
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        QTreeWidgetItem* node = *it;
        if (show) {
            node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
            const TNodeDataItem* data = NodeData(node);
            setMark(node, data && data->Checked);
        } else {
            node->setFlags(node->flags() & ~Qt::ItemIsUserCheckable);
            node->setData(0, Qt::CheckStateRole, QVariant());
        }
    }
}

/*
 * Two tree views for the sub-table designer: TMeasureTree shows the measure rows and lets one
 * measure be dragged out, and TDrawItemTree shows the caller's item lists (one TTop per top node,
 * pointing at a QList<TDrawItem>) and edits them by adding, deleting, moving, renaming and
 * dropping. Every edit changes the lists first, then calls changed(), which rebuilds the whole
 * view from the lists, reselects the touched item by its conId and emits Changed. Each node
 * carries its conId, or "#n" for a top, in Qt::UserRole, and listOf maps a node back to its list
 * by its child-index path, so view and lists must stay in step. A drag carries only an id, as
 * UTF-8 under the tree's MIME type.
 */
#include "client/report/templates/ui/DrawItemTree.h"

#include "client/report/templates/SubTableSave.h"
#include "client/shell/ui/MessageBoxes.h"

#include <QDropEvent>
#include <QMimeData>
#include <QSet>
#include <QUuid>

#include <functional>

const QString TMeasureTree::MimeType = QStringLiteral("application/x-varnel-measure");
const QString TDrawItemTree::MimeType = QStringLiteral("application/x-varnel-draw-item");

namespace {

// A fresh conId: the UUID text with its braces, uppercased.
QString newId() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

// Searches the whole subtree depth-first; AddItem uses it so that a generated caption is unique
// across every top, not only among siblings.
bool captionUsed(const QList<TDrawItem>& items, const QString& caption)
{
    for (const TDrawItem& i : items)
        if (i.caption == caption || captionUsed(i.children, caption))
            return true;
    return false;
}

// Looks only at direct children; except skips the item being moved, so it does not clash with its
// own caption when dropped back among its siblings.
bool childNamed(const QList<TDrawItem>& children, const QString& caption, const QString& except = {})
{
    for (const TDrawItem& c : children)
        if (c.caption == caption && c.conId != except)
            return true;
    return false;
}

// The list that holds the item and its index there.
QList<TDrawItem>* parentList(QList<TDrawItem>& items, const QString& conId, int& index)
{
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].conId == conId) {
            index = i;
            return &items;
        }
        if (QList<TDrawItem>* found = parentList(items[i].children, conId, index))
            return found;
    }
    return nullptr;
}

void refuseDuplicate(QWidget* owner, const QString& caption)
{
    ShowInfo(owner, QStringLiteral("项目名称: [ %1 ] 在目标项目下已存在！不能重名!").arg(caption));
}

} // namespace

namespace DrawItems {

// Null when the id is absent; otherwise a pointer into the list that holds the item.
TDrawItem* Find(QList<TDrawItem>& items, const QString& conId)
{
    int index = 0;
    QList<TDrawItem>* list = parentList(items, conId, index);
    return list ? &(*list)[index] : nullptr;
}

bool Contains(const TDrawItem& item, const QString& conId)
{
    if (item.conId == conId)
        return true;
    for (const TDrawItem& c : item.children)
        if (Contains(c, conId))
            return true;
    return false;
}

} // namespace DrawItems

// ---------------------------------------------------------------------------

TMeasureTree::TMeasureTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderLabel(QStringLiteral("统计指标"));
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
}

void TMeasureTree::SetMeasures(std::vector<TMeasureRow> rows)
{
    m_rows = std::move(rows);
    clear();
    // Parents may come after their children: place in passes until none moves.
    QHash<QString, QTreeWidgetItem*> nodes;
    QSet<QString> ids;
    for (const TMeasureRow& m : m_rows)
        ids.insert(m.Id);
    std::vector<bool> placed(m_rows.size(), false);
    for (bool progress = true; progress;) {
        progress = false;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            const TMeasureRow& m = m_rows[i];
            if (placed[i])
                continue;
            // A row is a root when it has no parent, its parent id matches no row, or it names
            // itself, so orphans and self-parented rows still appear. Rows whose parents form a
            // cycle never get placed: every pass skips them until a pass places nothing.
            const bool root = m.ParentId.isEmpty() || !ids.contains(m.ParentId) || m.ParentId == m.Id;
            QTreeWidgetItem* parent = nodes.value(m.ParentId);
            if (!root && !parent)
                continue;
            auto* node = root ? new QTreeWidgetItem(this, {m.Name}) : new QTreeWidgetItem(parent, {m.Name});
            // The measure id stored here is what MeasureOf and mimeData read back.
            node->setData(0, Qt::UserRole, m.Id);
            nodes.insert(m.Id, node);
            placed[i] = progress = true;
        }
    }
    expandAll();
}

const TMeasureRow* TMeasureTree::MeasureById(const QString& id) const
{
    for (const TMeasureRow& m : m_rows)
        if (m.Id == id)
            return &m;
    return nullptr;
}

const TMeasureRow* TMeasureTree::MeasureOf(const QTreeWidgetItem* node) const
{
    // A top-level node is never taken as a measure, even when its id matches a row, so it cannot
    // be dragged.
    if (!node || !node->parent())
        return nullptr; // the top node is no measure
    return MeasureById(node->data(0, Qt::UserRole).toString());
}

// Counts the node itself: a top-level node has depth 1, its child 2, and null gives 0.
int TMeasureTree::Depth(const QTreeWidgetItem* node)
{
    int depth = 0;
    for (; node; node = node->parent())
        ++depth;
    return depth;
}

QMimeData* TMeasureTree::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    // Only the first selected node is dragged; giving nullptr for a top or an unknown node means
    // no drag starts.
    if (items.isEmpty() || !MeasureOf(items.first()))
        return nullptr;
    auto* data = new QMimeData;
    data->setData(MimeType, items.first()->data(0, Qt::UserRole).toString().toUtf8());
    return data;
}

// ---------------------------------------------------------------------------

TDrawItemTree::TDrawItemTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // In-place renames arrive through itemChanged; Rebuild sets m_rebuilding so the nodes it
    // creates are not taken as renames.
    connect(this, &QTreeWidget::itemChanged, this, &TDrawItemTree::renamed);
}

void TDrawItemTree::SetTops(const QList<TTop>& tops)
{
    m_tops = tops;
    Rebuild();
}

void TDrawItemTree::Rebuild()
{
    m_rebuilding = true;
    // The current node's id is read before clear() so that the same item, or the same top by its
    // "#n" id, is made current again after the rebuild.
    const QString current = currentItem() ? currentItem()->data(0, Qt::UserRole).toString() : QString();
    clear();
    QTreeWidgetItem* select = nullptr;
    std::function<void(QTreeWidgetItem*, const QList<TDrawItem>&)> fill = [&](QTreeWidgetItem* parent,
                                                                              const QList<TDrawItem>& items) {
        for (const TDrawItem& i : items) {
            auto* node = new QTreeWidgetItem(parent, {i.caption});
            node->setData(0, Qt::UserRole, i.conId);
            node->setFlags(node->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
            if (i.conId == current)
                select = node;
            fill(node, i.children);
        }
    };
    for (int t = 0; t < m_tops.size(); ++t) {
        auto* top = new QTreeWidgetItem(this, {m_tops[t].caption});
        // Tops get "#1", "#2", and so on, which no conId made by newId can equal, since those
        // begin with a brace.
        top->setData(0, Qt::UserRole, QStringLiteral("#%1").arg(t + 1));
        // Tops take drops but cannot be dragged; item nodes are editable, draggable and take
        // drops.
        top->setFlags((top->flags() | Qt::ItemIsDropEnabled) & ~Qt::ItemIsDragEnabled);
        if (top->data(0, Qt::UserRole).toString() == current)
            select = top;
        fill(top, *m_tops[t].items);
    }
    expandAll();
    if (select)
        setCurrentItem(select);
    m_rebuilding = false;
}

// Walks up recording each node's index under its parent, then follows that path down the top's
// item list. For a top, level is 0, index -1 and the top's whole list is returned. Example: path
// [2,0] under top 1 gives (*m_tops[1].items)[2].children with index 0 and level 2.
QList<TDrawItem>* TDrawItemTree::listOf(const QTreeWidgetItem* node, int& index, int& level, int& top) const
{
    index = -1;
    level = 0;
    top = -1;
    if (!node)
        return nullptr;
    QList<int> path;
    while (node->parent()) {
        path.prepend(node->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(node)));
        node = node->parent();
    }
    top = indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(node));
    // A top-level node with no matching TTop gives nullptr, with top still set.
    if (top < 0 || top >= m_tops.size())
        return nullptr;
    QList<TDrawItem>* list = m_tops[top].items;
    level = int(path.size());
    if (path.isEmpty())
        return list;
    for (int i = 0; i + 1 < path.size(); ++i)
        list = &(*list)[path[i]].children;
    index = path.last();
    return list;
}

QList<TDrawItem>* TDrawItemTree::SelectedList(int& index, int& level, int& top) const
{
    return listOf(currentItem(), index, level, top);
}

TDrawItem* TDrawItemTree::SelectedItem() const
{
    int index = 0, level = 0, top = 0;
    QList<TDrawItem>* list = SelectedList(index, level, top);
    return list && index >= 0 ? &(*list)[index] : nullptr;
}

// Breadth-first over every node, so tops are found by their "#n" id as well.
QTreeWidgetItem* TDrawItemTree::NodeOf(const QString& conId) const
{
    QList<QTreeWidgetItem*> pending;
    for (int i = 0; i < topLevelItemCount(); ++i)
        pending << topLevelItem(i);
    while (!pending.isEmpty()) {
        QTreeWidgetItem* node = pending.takeFirst();
        if (node->data(0, Qt::UserRole).toString() == conId)
            return node;
        for (int i = 0; i < node->childCount(); ++i)
            pending << node->child(i);
    }
    return nullptr;
}

void TDrawItemTree::SelectItem(const QString& conId)
{
    if (QTreeWidgetItem* node = NodeOf(conId))
        setCurrentItem(node);
}

bool TDrawItemTree::captionTaken(const QString& caption) const
{
    for (const TTop& t : m_tops)
        if (captionUsed(*t.items, caption))
            return true;
    return false;
}

void TDrawItemTree::changed(const QString& select)
{
    Rebuild();
    if (!select.isEmpty())
        SelectItem(select);
    emit Changed();
}

bool TDrawItemTree::AddItem()
{
    int index = 0, level = 0, top = 0;
    QList<TDrawItem>* list = SelectedList(index, level, top);
    if (!list || (m_roster && top == 0))
        return false; // a roster has column items only
    TDrawItem item;
    item.conId = newId();
    // On a top, the new item goes at the end of that top's list; on an item, at the end of its
    // children, except in a roster, where it goes right after the selected item among its
    // siblings.
    QList<TDrawItem>* siblings = list;
    int position = int(list->size());
    if (!m_roster && index >= 0) {
        siblings = &(*list)[index].children;
        position = int(siblings->size());
    } else if (m_roster && index >= 0) {
        position = index + 1;
    }
    // The caption number starts at the new position plus one and rises until no item in any top
    // uses it: with two siblings already there, position 2 gives "新项目3", or "新项目4" if 3 is taken
    // anywhere.
    int n = position + 1;
    while (captionTaken(QStringLiteral("新项目%1").arg(n)))
        ++n;
    item.caption = QStringLiteral("新项目%1").arg(n);
    siblings->insert(position, item);
    changed(item.conId);
    return true;
}

bool TDrawItemTree::DeleteItem()
{
    int index = 0, level = 0, top = 0;
    QList<TDrawItem>* list = SelectedList(index, level, top);
    if (!list || index < 0)
        return false;
    // Removes the item with its whole subtree; the rebuild finds no node with the old id, so none
    // is made current.
    list->removeAt(index);
    changed({});
    return true;
}

bool TDrawItemTree::MoveItem(int step)
{
    int index = 0, level = 0, top = 0;
    QList<TDrawItem>* list = SelectedList(index, level, top);
    // Moves only within the same sibling list, and a step past either end is refused; the moved
    // item stays current by its id.
    if (!list || index < 0 || index + step < 0 || index + step >= list->size())
        return false;
    const QString id = (*list)[index].conId;
    list->swapItemsAt(index, index + step);
    changed(id);
    return true;
}

bool TDrawItemTree::AddMeasure(const TMeasureRow& measure) { return DropMeasure(measure.Id, currentItem()); }

bool TDrawItemTree::DropMeasure(const QString& measureId, QTreeWidgetItem* target)
{
    const TMeasureRow* measure = m_measures ? m_measures->MeasureById(measureId) : nullptr;
    int index = 0, level = 0, top = 0;
    QList<TDrawItem>* list = listOf(target, index, level, top);
    // A measure with no parent (the top measure) is refused, as is any drop when no measure tree
    // is set.
    if (!measure || measure->ParentId.isEmpty() || !list || (m_roster && top == 0))
        return false;
    // Dropped on an item, the measure becomes its last child; dropped on a top, the last item of
    // that top. A sibling with the same caption stops it.
    QList<TDrawItem>& children = index >= 0 ? (*list)[index].children : *list;
    if (childNamed(children, measure->Name)) {
        refuseDuplicate(this, measure->Name);
        return false;
    }
    // FromMeasure brings the measure's whole subtree with new ids; only the dropped measure's own
    // name is checked, not its descendants' names.
    children << SubTableSave::FromMeasure(m_measures->Measures(), *measure);
    changed(children.last().conId);
    return true;
}

bool TDrawItemTree::DropItem(const QString& conId, QTreeWidgetItem* target)
{
    int fromIndex = 0;
    QList<TDrawItem>* from = nullptr;
    for (const TTop& t : m_tops)
        if ((from = parentList(*t.items, conId, fromIndex)))
            break;
    if (!from)
        return false;
    // Copied before any list changes, because the removeAt calls below would invalidate a
    // reference.
    const TDrawItem moving = (*from)[fromIndex];
    int index = 0, level = 0, top = 0;
    QList<TDrawItem>* targetList = listOf(target, index, level, top);
    // Dropping on empty space targets the first top's list; a roster refuses it.
    if (!target) {
        if (m_roster)
            return false;
        targetList = m_tops.value(0).items; // no node: the end of the row items
        index = -1;
    }
    if (!targetList)
        return false;
    // Empty when the target is a top node.
    const QString targetId = index >= 0 ? (*targetList)[index].conId : QString();
    if (!targetId.isEmpty() && DrawItems::Contains(moving, targetId))
        return false; // never under itself or one of its descendants

    if (m_roster && index >= 0) {
        // Before the target sibling; right behind it, the two change places.
        if (from == targetList && fromIndex == index + 1) {
            from->swapItemsAt(index, fromIndex);
            changed(conId);
            return true;
        }
        if (childNamed(*targetList, moving.caption, moving.conId)) {
            refuseDuplicate(this, moving.caption);
            return false;
        }
        // After the removal the target can sit at another index, so its list and position are
        // looked up again by id; the lookup succeeds because the target is not inside the moved
        // item.
        from->removeAt(fromIndex);
        int at = 0;
        QList<TDrawItem>* list = nullptr;
        for (const TTop& t : m_tops)
            if ((list = parentList(*t.items, targetId, at)))
                break;
        // Inserting at the target's position puts the moved item just ahead of it.
        list->insert(at, moving);
        changed(conId);
        return true;
    }

    // Outside a roster an item is dropped into the target: as an item's first child, or into a
    // top's list.
    QList<TDrawItem>& children = index >= 0 ? (*targetList)[index].children : *targetList;
    if (childNamed(children, moving.caption, moving.conId)) {
        refuseDuplicate(this, moving.caption);
        return false;
    }
    from->removeAt(fromIndex);
    if (!target) {
        targetList->append(moving); // no node: the end of "主栏"
    } else if (targetId.isEmpty()) {
        if (m_roster)
            targetList->append(moving);
        else
            targetList->prepend(moving);
    } else {
        // The target is found again by id, because the removal above may have shifted the lists.
        for (const TTop& t : m_tops)
            if (TDrawItem* found = DrawItems::Find(*t.items, targetId)) {
                found->children.prepend(moving);
                break;
            }
    }
    changed(conId);
    return true;
}

void TDrawItemTree::renamed(QTreeWidgetItem* node, int)
{
    // Ignores itemChanged signals raised while the view is being filled, and edits on tops, whose
    // captions are not items.
    if (m_rebuilding || !node->parent())
        return;
    int index = 0, level = 0, top = 0;
    QList<TDrawItem>* list = listOf(node, index, level, top);
    if (!list || index < 0)
        return;
    // Surrounding spaces are dropped before the caption is compared and stored.
    const QString caption = node->text(0).trimmed();
    if (caption == (*list)[index].caption)
        return;
    // An empty caption, or one a sibling already has, is refused, and Rebuild puts the stored
    // caption back. Only siblings are checked here, unlike the tree-wide check AddItem makes for
    // generated captions.
    bool clash = caption.isEmpty();
    for (int i = 0; i < list->size(); ++i)
        if (i != index && (*list)[i].caption == caption)
            clash = true;
    if (clash) {
        if (!caption.isEmpty())
            ShowInfo(this, QStringLiteral("项目名称: [ %1 ] 已经在同级中存在！不能重名!").arg(caption));
        Rebuild();
        return;
    }
    (*list)[index].caption = caption;
    changed((*list)[index].conId);
}

QMimeData* TDrawItemTree::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    // Tops cannot be dragged; the payload is the first node's conId.
    if (items.isEmpty() || !items.first()->parent())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(MimeType, items.first()->data(0, Qt::UserRole).toString().toUtf8());
    return data;
}

void TDrawItemTree::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts drags of items from this tree and of measures from the measure tree; any other drag
    // is refused on entry.
    if (event->mimeData()->hasFormat(MimeType) || event->mimeData()->hasFormat(TMeasureTree::MimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TDrawItemTree::dragMoveEvent(QDragMoveEvent* event)
{
    // The base call updates the drop indicator; the proposed action is then accepted again for
    // both known formats.
    QTreeWidget::dragMoveEvent(event);
    if (event->mimeData()->hasFormat(MimeType) || event->mimeData()->hasFormat(TMeasureTree::MimeType))
        event->acceptProposedAction();
}

void TDrawItemTree::dropEvent(QDropEvent* event)
{
    // itemAt gives nullptr over empty space: DropItem takes that as the end of the row items, and
    // DropMeasure refuses it.
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    const QMimeData* data = event->mimeData();
    if (data->hasFormat(MimeType))
        DropItem(QString::fromUtf8(data->data(MimeType)), target);
    else if (data->hasFormat(TMeasureTree::MimeType))
        DropMeasure(QString::fromUtf8(data->data(TMeasureTree::MimeType)), target);
    // The lists are rebuilt from the items; the view never moves nodes itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

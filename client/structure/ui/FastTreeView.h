#pragma once
// A tree view that loads large hierarchies (thousands of organizations) in
// one pass. Items are queued with AddItem and placed by BuildTree: items
// that come in depth-first order (each after its parent, as a list sorted by
// hierarchical code is) are all placed in a single walk; others are placed
// by recursive passes; an item whose parent never appears stays pending.
// Nodes are found by Id through a hashed index. Each node owns its data
// item. Check boxes and their spreading follow CheckedOption.

#include "client/structure/LinkList.h"
#include "client/structure/NodeDataItem.h"
#include "client/structure/ui/CheckedOption.h"

#include <QHash>
#include <QIcon>
#include <QTreeWidget>

#include <memory>
#include <vector>

class TFastTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TFastTreeView(QWidget* parent = nullptr);
    ~TFastTreeView() override;

    QString RootParentId() const { return m_rootParentId; }
    void SetRootParentId(const QString& id) { m_rootParentId = id; }
    TCheckedOption* CheckedOption() const { return m_checkedOption; }

    // Queues an item; it gets a node at the next BuildTree.
    void AddItem(std::unique_ptr<TNodeDataItem> item);
    // Places the queued items, with one repaint at the end.
    void BuildTree();
    int PendingCount() const { return m_pending.Count(); }

    // Adds one node at once under the parent (top level for none), before
    // the parent's first child whose Id is greater, or last.
    QTreeWidgetItem* AddNode(std::unique_ptr<TNodeDataItem> item, QTreeWidgetItem* parent);
    QTreeWidgetItem* FindNodeById(const QString& id);
    // Finds, shows and selects the node; nothing for an unknown id.
    void SelectById(const QString& id);
    // Id / ExtraText of the node at that position of the whole tree in
    // depth-first order ("" when there is none or it has no data).
    QString NodeIdAt(int index) const;
    // The data of the current node; null when none is current.
    const TNodeDataItem* CurrentNodeData() const { return currentItem() ? NodeData(currentItem()) : nullptr; }
    QString NodeExtraAt(int index) const;

    bool IsChecked(const QTreeWidgetItem* node) const;
    // Sets the node's check mark and spreads it as CheckedOption says.
    void SetChecked(QTreeWidgetItem* node, bool checked);
    // Moves a node among its siblings to its place by Id; top nodes stay.
    void ResortNode(QTreeWidgetItem* node);
    void SetNodeData(QTreeWidgetItem* node, std::unique_ptr<TNodeDataItem> item);
    static TNodeDataItem* NodeData(const QTreeWidgetItem* node);

    // The selected node shows `selected`, every other `normal`.
    void SetNodeImages(const QIcon& normal, const QIcon& selected);

signals:
    // A check mark changed by the user or by SetChecked (not by spreading).
    void NodeCheckChanged(QTreeWidgetItem* node, bool checked);

private:
    class TNode;
    friend class TNode;

    TNode* newNode(std::unique_ptr<TNodeDataItem> item);
    void buildLevel(QTreeWidgetItem* node, const QString& id);
    void forgetNode(TNode* node);
    void setMark(QTreeWidgetItem* node, bool checked);
    void spread(QTreeWidgetItem* node, bool checked);
    void onItemChanged(QTreeWidgetItem* item, int column);
    void onCurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void applyCheckBoxes();
    QTreeWidgetItem* nodeAt(int index) const;

    QString m_rootParentId;
    TCheckedOption* m_checkedOption;
    TLinkList<std::unique_ptr<TNodeDataItem>> m_pending;
    QHash<QString, QTreeWidgetItem*> m_index;
    // Top nodes made by a running BuildTree, added to the view at its end.
    std::vector<QTreeWidgetItem*> m_newTop;
    bool m_spreading = false;
    QIcon m_normalImage, m_selectedImage;
    bool m_hasImages = false;
};

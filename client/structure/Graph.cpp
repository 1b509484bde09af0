/*
 * Runs a breadth-first search over the set nodes. Queue entries are never removed, and each
 * records the entry that was being read when it was added. FindPath returns the target's entry;
 * PathNames follows Parent links back until the sentinel, whose Node is null. Each search replaces
 * the queue, which frees the entries of the previous one.
 */
#include "client/structure/Graph.h"

#include <QSet>
#include <QStringList>

// The sentinel sits at index 0 with m_read on it, so the start node's Parent is the sentinel.
TVirtualQueue::TVirtualQueue() { m_entries.push_back(std::make_unique<TQueueEntry>()); }

TQueueEntry* TVirtualQueue::Enqueue(TGraphNode* node)
{
    auto entry = std::make_unique<TQueueEntry>();
    entry->Node = node;
    // m_read is the entry last dequeued, which becomes the parent of every node enqueued while
    // reading its edges.
    entry->Parent = m_entries[size_t(m_read)].get();
    m_entries.push_back(std::move(entry));
    return m_entries.back().get();
}

TQueueEntry* TVirtualQueue::Dequeue()
{
    if (IsEmpty())
        return nullptr;
    // The pre-increment moves to the next unread entry and leaves every earlier entry in place.
    return m_entries[size_t(++m_read)].get();
}

TGraphNode* TGraph::AddNode(const QString& name, std::unique_ptr<TGraphNode> node)
{
    TGraphNode* n = node.get();
    n->Name = name.toUpper();
    m_nodes.add(n->Name, n);
    m_owned.push_back(std::move(node));
    return n;
}

TQueueEntry* TGraph::FindPath(const QString& from, const QString& to)
{
    TGraphNode* start = FindNode(from);
    if (!start || !FindNode(to))
        return nullptr;
    m_queue = std::make_unique<TVirtualQueue>();
    m_queue->Enqueue(start);
    // Marked when enqueued, so each set enters the queue once and of equal
    // paths the one through the earliest edges wins.
    QSet<QString> visited{from.toUpper()};
    const QString target = to.toUpper();
    while (!m_queue->IsEmpty()) {
        TQueueEntry* entry = m_queue->Dequeue();
        TGraphNode* node = entry->Node;
        // When from equals to, the start entry itself is returned, and the path holds one name.
        if (node->Name == target)
            return entry;
        // The edge cursor lives in the node, so it is reset before every walk.
        node->ResetEdges();
        while (node->NextEdge()) {
            const QString neighbour = node->CurrentEdge().Neighbour.toUpper();
            if (visited.contains(neighbour))
                continue;
            TGraphNode* next = FindNode(neighbour);
            if (!next)
                continue;
            visited.insert(neighbour);
            m_queue->Enqueue(next);
        }
    }
    return nullptr;
}

QStringList TGraph::PathNames(const QString& from, const QString& to)
{
    QStringList names;
    for (TQueueEntry* e = FindPath(from, to); e && e->Node; e = e->Parent)
        names.prepend(e->Node->Name);
    return names;
}

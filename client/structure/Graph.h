#pragma once
// The join graph of the sets: one node per set, one edge per link in each
// direction, and a breadth-first path search whose result is read backwards
// through the parents of queue entries.

#include "client/structure/NameList.h"

#include <QString>

#include <memory>
#include <vector>

class TTableLink;

struct TGraphEdge {
    TTableLink* Link = nullptr;
    QString Neighbour; // the ToTable name of the link
};

class TGraphNode {
public:
    void AddEdge(TTableLink* link, const QString& neighbour) { m_edges.push_back({link, neighbour}); }
    void ResetEdges() { m_cursor = -1; }
    // Moves to the next edge; false when there is none.
    bool NextEdge() { return ++m_cursor < int(m_edges.size()); }
    const TGraphEdge& CurrentEdge() const { return m_edges[size_t(m_cursor)]; }
    int EdgeCount() const { return int(m_edges.size()); }

    QString Name; // upper case

private:
    std::vector<TGraphEdge> m_edges;
    int m_cursor = -1;
};

struct TQueueEntry {
    TGraphNode* Node = nullptr; // none for the sentinel
    TQueueEntry* Parent = nullptr; // the entry being read when this one was added
};

// The queue of one search. Taking an entry only moves the read position:
// every entry stays until the queue is freed, so parent chains stay valid.
class TVirtualQueue {
public:
    TVirtualQueue();
    TQueueEntry* Enqueue(TGraphNode* node);
    TQueueEntry* Dequeue();
    bool IsEmpty() const { return m_read + 1 >= int(m_entries.size()); }

private:
    std::vector<std::unique_ptr<TQueueEntry>> m_entries; // [0] is the sentinel
    int m_read = 0;
};

class TGraph {
public:
    TGraphNode* AddNode(const QString& name, std::unique_ptr<TGraphNode> node);
    TGraphNode* FindNode(const QString& name) const { return m_nodes.find(name); }
    int NodeCount() const { return m_nodes.count(); }
    // The entry of `to` at the end of a shortest path from `from`, or none.
    // Stays valid until the next search.
    TQueueEntry* FindPath(const QString& from, const QString& to);
    // The sets of the path found, from `from` to `to`; empty when none.
    QStringList PathNames(const QString& from, const QString& to);

private:
    TNameList<TGraphNode> m_nodes;
    std::vector<std::unique_ptr<TGraphNode>> m_owned;
    std::unique_ptr<TVirtualQueue> m_queue;
};

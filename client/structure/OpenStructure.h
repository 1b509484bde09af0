#pragma once
// The whole structure model: business types with their sets and items, the
// links between sets and the join graph. Names compare without regard to
// case; lists keep the order of adding.

#include "client/structure/Business.h"
#include "client/structure/Graph.h"
#include "client/structure/NameList.h"
#include "client/structure/TableLink.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TOpenStructure {
public:
    TOpenStructure() = default;
    TOpenStructure(const TOpenStructure&) = delete;
    TOpenStructure& operator=(const TOpenStructure&) = delete;

    TBusiness* AddBusiness(std::unique_ptr<TBusiness> business);
    // Adds the link under "FROM_TO" and its mirror (ends exchanged, left
    // join) under "TO_FROM" in the reverse links.
    TTableLink* AddLink(std::unique_ptr<TTableLink> link);

    TBusiness* FindBusiness(const QString& businessType) const { return m_businesses.find(businessType); }
    TDBTable* FindTable(const QString& name);
    // Item codes begin with their set's code, so the item name alone
    // identifies the item.
    TDBField* FindField(const QString& fieldName);
    TDBField* FindField(const QString& tableName, const QString& fieldName);
    TTableLink* FindLink(const QString& from, const QString& to, bool alsoReverse) const;
    // The links leaving the set; with reverse, after each forward link the
    // mirror of the same index when it leaves the set.
    QList<TTableLink*> LinksFrom(const QString& tableName, bool withReverse) const;
    int LinkCount() const { return m_links.count(); }
    TTableLink* GetLink(int i) const { return m_links.at(i); }

    int BusinessCount() const { return m_businesses.count(); }
    TBusiness* GetBusiness(int i) const { return m_businesses.at(i); }
    TGraph& Graph() { return *m_graph; }
    // Builds the join graph anew from the sets and links.
    void BuildGraph();

    // Takes a set out of the model with its links and index entries. The
    // objects stay alive with the model, so references held elsewhere (a
    // custom structure, an open window) do not dangle.
    void RemoveTable(TDBTable* table);
    void RemoveField(TDBField* field);

    // Called by TBusiness and TDBTable when they gain an entry.
    void IndexTable(TDBTable* table) { m_tableIndex.add(table->Name, table); }
    void IndexField(TDBField* field) { m_fieldIndex.add(field->FieldName, field); }

private:
    void removeLinksOf(const std::function<bool(const TTableLink*)>& matches);

    TNameList<TTableLink> m_links;
    TNameList<TTableLink> m_reverseLinks;
    TNameList<TBusiness> m_businesses;
    TNameList<TDBTable> m_tableIndex;
    TNameList<TDBField> m_fieldIndex;
    std::unique_ptr<TGraph> m_graph = std::make_unique<TGraph>();

    std::vector<std::unique_ptr<TBusiness>> m_ownedBusinesses;
    std::vector<std::unique_ptr<TTableLink>> m_ownedLinks;
    std::vector<std::unique_ptr<TDBTable>> m_retiredTables;
    std::vector<std::unique_ptr<TDBField>> m_retiredFields;
};

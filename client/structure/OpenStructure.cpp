/*
 * Keeps the structure model: businesses in the order they were added, each forward link paired
 * with a left-join mirror at the same index of a second list, name indexes for sets and items that
 * fill on demand, and a join graph. The find methods look in an index first; otherwise they search
 * the businesses in order and cache the first hit. Removing a set or an item drops every link pair
 * that touches it, then its index entries. The object then moves to a retired list, so pointers
 * held elsewhere stay valid, and the graph is rebuilt.
 */
#include "client/structure/OpenStructure.h"

#include <functional>

namespace {
QString linkKey(const TDBTable* from, const TDBTable* to)
{
    // A missing end leaves its side empty, for example "B01_"; the name list upper-cases the key
    // when the entry is added.
    return (from ? from->Name : QString()) + QLatin1Char('_') + (to ? to->Name : QString());
}
} // namespace

TBusiness* TOpenStructure::AddBusiness(std::unique_ptr<TBusiness> business)
{
    TBusiness* b = business.get();
    // Gives the business its back pointer to this model before it is listed.
    b->Structure = this;
    m_businesses.add(b->BusinessType, b);
    m_ownedBusinesses.push_back(std::move(business));
    return b;
}

TTableLink* TOpenStructure::AddLink(std::unique_ptr<TTableLink> link)
{
    auto mirror = std::make_unique<TTableLink>();
    mirror->FromTable = link->ToTable;
    mirror->FromField = link->ToField;
    mirror->ToTable = link->FromTable;
    mirror->ToField = link->FromField;
    // The mirror is a left join whatever the forward link's type.
    mirror->LinkType = TTableLink::LeftJoin;
    TTableLink* l = link.get();
    // Each call adds one entry to each list, so index i of the two lists holds a link and its
    // mirror; LinksFrom and removeLinksOf rely on this pairing.
    m_links.add(linkKey(l->FromTable, l->ToTable), l);
    m_reverseLinks.add(linkKey(mirror->FromTable, mirror->ToTable), mirror.get());
    m_ownedLinks.push_back(std::move(link));
    // The model owns both objects; the name lists only point at them.
    m_ownedLinks.push_back(std::move(mirror));
    return l;
}

TDBTable* TOpenStructure::FindTable(const QString& name)
{
    if (TDBTable* t = m_tableIndex.find(name))
        return t;
    for (int i = 0; i < m_businesses.count(); ++i) {
        if (TDBTable* t = m_businesses.at(i)->FindTable(name)) {
            // Cached under the set's own name, so later lookups skip the walk over businesses.
            m_tableIndex.add(t->Name, t);
            return t;
        }
    }
    return nullptr;
}

TDBField* TOpenStructure::FindField(const QString& fieldName)
{
    if (TDBField* f = m_fieldIndex.find(fieldName))
        return f;
    for (int b = 0; b < m_businesses.count(); ++b) {
        TBusiness* business = m_businesses.at(b);
        for (int t = 0; t < business->TableCount(); ++t) {
            // The first match in business order and then set order wins, and it is cached under
            // the item's own name.
            if (TDBField* f = business->GetTable(t)->FindField(fieldName)) {
                m_fieldIndex.add(f->FieldName, f);
                return f;
            }
        }
    }
    return nullptr;
}

TDBField* TOpenStructure::FindField(const QString& tableName, const QString& fieldName)
{
    if (tableName.isEmpty())
        return FindField(fieldName);
    TDBTable* t = FindTable(tableName);
    return t ? t->FindField(fieldName) : nullptr;
}

TTableLink* TOpenStructure::FindLink(const QString& from, const QString& to, bool alsoReverse) const
{
    // The key is not trimmed; the lookup ignores case because the list upper-cases, so "a01" and
    // "b01" find the link added as A01_B01.
    const QString key = from + QLatin1Char('_') + to;
    if (TTableLink* l = m_links.find(key))
        return l;
    // Reverse keys use the mirror's ends, so FindLink("B01", "A01", true) finds the mirror of A01
    // to B01.
    return alsoReverse ? m_reverseLinks.find(key) : nullptr;
}

QList<TTableLink*> TOpenStructure::LinksFrom(const QString& tableName, bool withReverse) const
{
    QList<TTableLink*> result;
    auto leaves = [&](const TTableLink* l) {
        return l->FromTable && l->FromTable->Name.compare(tableName, Qt::CaseInsensitive) == 0;
    };
    for (int i = 0; i < m_links.count(); ++i) {
        if (leaves(m_links.at(i)))
            result.append(m_links.at(i));
        // Uses the pairing at index i; the mirror is added only when its own FromTable is the set.
        if (withReverse && i < m_reverseLinks.count() && leaves(m_reverseLinks.at(i)))
            result.append(m_reverseLinks.at(i));
    }
    return result;
}

void TOpenStructure::BuildGraph()
{
    auto graph = std::make_unique<TGraph>();
    for (int b = 0; b < m_businesses.count(); ++b) {
        TBusiness* business = m_businesses.at(b);
        for (int t = 0; t < business->TableCount(); ++t) {
            const QString name = business->GetTable(t)->Name;
            auto node = std::make_unique<TGraphNode>();
            // Each edge leads to the link's target set; through the mirrors, a set also reaches
            // the sets that link to it.
            for (TTableLink* link : LinksFrom(name, true))
                node->AddEdge(link, link->ToTable->Name);
            graph->AddNode(name, std::move(node));
        }
    }
    m_graph = std::move(graph);
}

void TOpenStructure::removeLinksOf(const std::function<bool(const TTableLink*)>& matches)
{
    // Forward and reverse lists stay index-aligned: drop pairs together.
    TNameList<TTableLink> links, reverse;
    for (int i = 0; i < m_links.count(); ++i) {
        TTableLink* l = m_links.at(i);
        // Only the forward link is tested; its mirror has the same ends exchanged, so both
        // predicates used here drop the pair together.
        if (matches(l))
            continue;
        links.add(m_links.nameAt(i), l);
        reverse.add(m_reverseLinks.nameAt(i), m_reverseLinks.at(i));
    }
    m_links = links;
    m_reverseLinks = reverse;
}

void TOpenStructure::RemoveTable(TDBTable* table)
{
    if (!table || !table->Business)
        return;
    removeLinksOf([table](const TTableLink* l) { return l->FromTable == table || l->ToTable == table; });
    for (int i = 0; i < table->FieldCount(); ++i)
        m_fieldIndex.removeItem(table->GetField(i));
    m_tableIndex.removeItem(table);
    // TakeTable hands over ownership. Clearing Business makes a second RemoveTable on the same
    // pointer return at once.
    if (std::unique_ptr<TDBTable> taken = table->Business->TakeTable(table)) {
        taken->Business = nullptr;
        m_retiredTables.push_back(std::move(taken));
    }
    BuildGraph();
}

void TOpenStructure::RemoveField(TDBField* field)
{
    if (!field || !field->Table)
        return;
    removeLinksOf([field](const TTableLink* l) { return l->FromField == field || l->ToField == field; });
    m_fieldIndex.removeItem(field);
    if (std::unique_ptr<TDBField> taken = field->Table->TakeField(field)) {
        taken->Table = nullptr;
        m_retiredFields.push_back(std::move(taken));
    }
    // The graph is rebuilt after each removal, because its edges were built from links that are
    // now gone.
    BuildGraph();
}

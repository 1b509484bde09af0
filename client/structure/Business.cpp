/*
 * Keeps a business's tables in a name list for lookup and a vector that owns them. AddTable and
 * TakeTable update both together.
 */
#include "client/structure/Business.h"

#include "client/structure/OpenStructure.h"

TDBTable* TBusiness::AddTable(std::unique_ptr<TDBTable> table)
{
    TDBTable* t = table.get();
    t->Business = this;
    m_tables.add(t->Name, t);
    m_owned.push_back(std::move(table));
    // Without a structure the table is owned here but not indexed.
    if (Structure)
        Structure->IndexTable(t);
    return t;
}

std::unique_ptr<TDBTable> TBusiness::TakeTable(TDBTable* table)
{
    for (auto it = m_owned.begin(); it != m_owned.end(); ++it) {
        if (it->get() != table)
            continue;
        std::unique_ptr<TDBTable> taken = std::move(*it);
        m_owned.erase(it);
        m_tables.removeItem(table);
        return taken;
    }
    // nullptr means the table was not owned by this business.
    return nullptr;
}

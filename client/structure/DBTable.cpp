/*
 * Keeps a set's name list and owning vector in step when items are added or taken out.
 */
#include "client/structure/DBTable.h"

#include "client/structure/Business.h"
#include "client/structure/OpenStructure.h"

TDBField* TDBTable::AddField(std::unique_ptr<TDBField> field)
{
    TDBField* f = field.get();
    f->Table = this;
    m_fields.add(f->FieldName, f);
    m_owned.push_back(std::move(field));
    // Indexing happens only when the set already hangs under a business with a model; otherwise
    // nothing is indexed.
    if (Business && Business->Structure)
        Business->Structure->IndexField(f);
    return f;
}

// Returns null when the set does not own the item. The model's item index is not touched here.
std::unique_ptr<TDBField> TDBTable::TakeField(TDBField* field)
{
    for (auto it = m_owned.begin(); it != m_owned.end(); ++it) {
        if (it->get() != field)
            continue;
        std::unique_ptr<TDBField> taken = std::move(*it);
        m_owned.erase(it);
        m_fields.removeItem(field);
        return taken;
    }
    return nullptr;
}

/*
 * Orders, names and owns the objects of the custom structure. Each level keeps a name list of raw
 * pointers for lookup and display order, beside a vector of shared pointers that keeps the objects
 * alive. Add puts an object in both; Remove drops it from the name list by name, then erases every
 * owned pointer the list no longer holds. Order() falls back to the underlying set's or item's own
 * order while OrderNum is -1.
 */
#include "client/structure/CustomStructure.h"

#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"

#include <algorithm>

QString CustomBusinessKeyField(const QString& businessName)
{
    // Only these two business names get A0000; every other name, including an unknown one, gets
    // D0107.
    if (businessName == QLatin1String("PartyMember") || businessName == QLatin1String("ApplyPartyMember"))
        return QStringLiteral("A0000");
    return QStringLiteral("D0107");
}

// With OrderNum unset and no Field, the answer is still -1.
int TCustomDBField::Order() const { return OrderNum != -1 || !Field ? OrderNum : Field->OrderNum; }

QString TCustomDBField::Name() const { return Field ? Field->FieldName : QString(); }

int TCustomDBTable::Order() const { return OrderNum != -1 || !Table ? OrderNum : Table->OrderNum; }

QString TCustomDBTable::Name() const { return Table ? Table->Name : QString(); }

void TCustomDBTable::AddField(std::shared_ptr<TCustomDBField> field)
{
    field->Table = this;
    m_fields.add(field->Name(), field.get());
    m_owned.push_back(std::move(field));
}

void TCustomDBTable::InsertFieldOrdered(std::shared_ptr<TCustomDBField> field)
{
    int before = -1;
    for (int i = 0; i < m_fields.count(); ++i) {
        const int order = m_fields.at(i)->OrderNum;
        // Compares raw OrderNum, not Order(). Example: orders 10, 30, 20 and a new 20. Index 1
        // (30) is chosen first, then index 2 (20) replaces it as smaller, so the new item goes
        // before the existing 20.
        if (order >= field->OrderNum && (before < 0 || order < m_fields.at(before)->OrderNum))
            before = i;
    }
    field->Table = this;
    if (before < 0)
        m_fields.add(field->Name(), field.get());
    else
        m_fields.insert(before, field->Name(), field.get());
    m_owned.push_back(std::move(field));
}

void TCustomDBTable::RemoveField(const QString& name)
{
    m_fields.remove(name);
    // The sweep frees the ownership this table holds; a window still holding a shared pointer
    // keeps the item alive.
    std::erase_if(m_owned, [this](const std::shared_ptr<TCustomDBField>& f) {
        for (int i = 0; i < m_fields.count(); ++i)
            if (m_fields.at(i) == f.get())
                return false;
        return true;
    });
}

void TCustomBusiness::AddTable(std::shared_ptr<TCustomDBTable> table)
{
    table->Business = this;
    m_tables.add(table->Name(), table.get());
    m_owned.push_back(std::move(table));
}

void TCustomBusiness::RemoveTable(const QString& name)
{
    m_tables.remove(name);
    std::erase_if(m_owned, [this](const std::shared_ptr<TCustomDBTable>& t) {
        for (int i = 0; i < m_tables.count(); ++i)
            if (m_tables.at(i) == t.get())
                return false;
        return true;
    });
}

// Linear search of the owners for the set at position i, so a window can share ownership of it.
std::shared_ptr<TCustomDBTable> TCustomBusiness::SharedTable(int i) const
{
    TCustomDBTable* t = m_tables.at(i);
    for (const auto& owned : m_owned)
        if (owned.get() == t)
            return owned;
    return nullptr;
}

void TCustomStructure::AddBusiness(std::shared_ptr<TCustomBusiness> business)
{
    m_businesses.add(business->Name, business.get());
    m_owned.push_back(std::move(business));
}

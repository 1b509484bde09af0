/*
 * Reads the sets of one card as a single record for the log and the save rules. Each item is
 * answered by the first set in the list that carries it, so the main record wins when two sets
 * share an item. An item that no set has gives a null QVariant for both the value and the old
 * value.
 */
#include "client/records/CardRecord.h"

#include "client/records/RecordSet.h"

const TRecordSet* TCardRecord::holder(const QString& name) const
{
    for (const TRecordSet* r : m_records)
        if (r->HasItem(name))
            return r;
    return nullptr;
}

// An empty list is inactive. A new main record stays insert even when another set is being edited.
TDataSetState TCardRecord::State() const
{
    if (m_records.isEmpty())
        return TDataSetState::dsInactive;
    const TDataSetState main = m_records.first()->State();
    if (main == TDataSetState::dsInsert)
        return main;
    for (const TRecordSet* r : m_records)
        if (r->IsEditing())
            return TDataSetState::dsEdit;
    return main;
}

// Names are merged in set order and duplicates are dropped case-insensitively; the first spelling
// met is kept.
QStringList TCardRecord::FieldNames() const
{
    QStringList names;
    for (const TRecordSet* r : m_records)
        for (const QString& name : r->FieldNames())
            if (!names.contains(name, Qt::CaseInsensitive))
                names << name;
    return names;
}

bool TCardRecord::HasItem(const QString& name) const { return holder(name) != nullptr; }

QVariant TCardRecord::Value(const QString& name) const
{
    const TRecordSet* r = holder(name);
    return r ? r->Value(name) : QVariant();
}

QVariant TCardRecord::OldValue(const QString& name) const
{
    const TRecordSet* r = holder(name);
    return r ? r->OldValue(name) : QVariant();
}

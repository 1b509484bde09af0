#pragma once
// The columns a user chooses for the record list of a business. The key, the
// order number and the organization (A0000, SORTID, A0160) always lead the
// list and are not offered; the name (A0101) can never be dropped.

#include <QList>
#include <QString>

class TDBField;
class TSQLBuilder;

class TListColumnChoice {
public:
    // The chosen columns as the builder lists them, less the fixed ones.
    explicit TListColumnChoice(const TSQLBuilder& builder);

    const QList<TDBField*>& Entries() const { return m_entries; }
    // Whether the item may be offered for adding (not a fixed column, not
    // the key or a system-managed item).
    static bool IsOffered(const TDBField& item);
    // Adds the item at the end; the refusal "“<caption>”已经添加!" when an
    // entry of the same item name is there.
    QString Add(TDBField* item);
    // Removes the entry; false for the name and for a position out of range.
    bool Remove(int index);
    // Moves the entry one place up or down; false at either end.
    bool Move(int index, bool up);
    // The builder's columns become the fixed ones and the entries, in order.
    void ApplyTo(TSQLBuilder& builder) const;

private:
    QList<TDBField*> m_entries;
};

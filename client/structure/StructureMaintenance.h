#pragma once
// The maintenance of the installation's own information sets and items, and
// of which of them each business shows: the checks of what the user entered,
// and keeping a business's custom set in line with its items.

#include "client/structure/StructureTypes.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class IStructureManager;
class TCustomBusiness;
class TDBTable;
class TDBField;

// What the set dialog holds.
struct TSetEntry {
    QString Code;
    QString Caption;
    QString Order;
};
// What the item dialog holds.
struct TItemEntry {
    QString Code;
    QString Caption;
    QString Size;
    QString Order;
    TDBFieldType Type = dbftString;
    bool IsKey = false;
    bool IsNullable = true;
};

// A refused entry: the message and the field the focus goes to.
struct TEntryRefusal {
    QString Message;
    QString Field; // "Code", "Caption", "Order", "Size", "IsNullable"
    bool accepted() const { return Message.isEmpty(); }
};

// The checks of the set dialog in their order; isNew also refuses a code
// that OS_TABLE already holds. Codes and names are taken trimmed.
TEntryRefusal CheckSetEntry(const QSqlDatabase& db, const TSetEntry& entry, bool isNew);
// The checks of the item dialog for an item of set, in their order.
TEntryRefusal CheckItemEntry(const QSqlDatabase& db, const QString& set, const TItemEntry& entry, bool isNew);

// The key item of a business's sets: D0107 for organizations, A0000 otherwise.
QString KeyItemOf(const TDBTable* table);

// Makes the business show exactly the chosen items of the set, in that
// order after the key item (orders 1, 2, ...). A set the business did not
// show yet is added after its other sets. Stored through the manager and
// kept in the custom model.
void SaveCustomSelection(IStructureManager& manager, TCustomBusiness& business, TDBTable* table,
                         const QStringList& chosenItems);

// After an item was marked used or not used: a used item joins the
// business's custom set (created with the key item when missing); an unused
// one leaves it, and a custom set left with its key alone is removed.
void FollowItemUse(IStructureManager& manager, TCustomBusiness& business, TDBField* field);

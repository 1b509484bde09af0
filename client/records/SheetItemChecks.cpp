/*
 * Runs the generic refusal check on each of a row's items in display order and returns the first
 * item whose refusal text is not empty.
 */
#include "client/records/SheetItemChecks.h"

#include "client/check/ItemChecks.h"
#include "client/check/RecordValues.h"
#include "client/structure/DBField.h"

TItemCheckFailure CheckSheetItems(const QList<const TDBField*>& items, const IRecordValues& row, const TClock& clock)
{
    for (const TDBField* item : items) {
        // Null, system-managed and computed items are never checked.
        if (!item || item->IsSystemManaged || item->IsComputed())
            continue;
        const QString message = GenericItemRefusal(*item, row.Text(item->FieldName), clock);
        if (!message.isEmpty())
            return {item->FieldName, message};
    }
    return {};
}

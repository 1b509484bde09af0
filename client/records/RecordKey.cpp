/*
 * Chooses the column that identifies stored rows of an information set, using the structure model.
 */
#include "client/records/RecordKey.h"

#include "client/structure/DBTable.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

TRecordKey RecordKeyFor(const TDBTable& table)
{
    if (!table.IsSingleRecord)
        return {QString::fromLatin1(kRowIdColumn)};
    for (int i = 0; i < table.FieldCount(); ++i) {
        const TDBField* f = table.GetField(i);
        // The first key field in field order that is not computed is used; any later key fields
        // are ignored.
        if (f->IsKey && !f->IsComputed())
            return {CheckedIdentifier(f->FieldName)};
    }
    throw EDatabaseError(QStringLiteral("信息集“%1”没有关键字段，无法保存记录。").arg(table.Name));
}

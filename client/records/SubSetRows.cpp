/*
 * Helpers for one record's multi-row set: which item ties rows to their record, whether a stored
 * row counts as blank, and the SORTID a new row takes.
 */
#include "client/records/SubSetRows.h"

#include "client/check/DateTexts.h"
#include "client/records/RecordSet.h"
#include "common/database/SqlExec.h"

QString SubSetKeyItem(const QString& businessName)
{
    return businessName == QLatin1String("PartyOrg") ? QStringLiteral("D0107") : QStringLiteral("A0000");
}

bool IsBlankSubSetRow(const TRecordSet& record, int row, const QString& keyItem)
{
    // A row outside the record set is not blank, so AddWaitsForBlankRow stays false.
    if (row < 0 || row >= record.RecordCount())
        return false;
    for (const QString& item : record.FieldNames()) {
        if (item.compare(keyItem, Qt::CaseInsensitive) == 0
            || item.compare(QLatin1String("SORTID"), Qt::CaseInsensitive) == 0)
            continue;
        const QVariant value = record.ValueAt(row, item);
        if (value.isNull())
            continue;
        const QString text = value.toString().trimmed();
        // Only a non-empty trimmed text other than NoDate() makes the row filled.
        if (!text.isEmpty() && text != NoDate())
            return false;
    }
    return true;
}

bool AddWaitsForBlankRow(const TRecordSet& record, const QString& keyItem)
{
    return record.RecordCount() == 1 && IsBlankSubSetRow(record, 0, keyItem);
}

int NextSortId(const QSqlDatabase& db, const QString& set, const QString& keyItem, const QString& recordKey)
{
    // coalesce turns an empty set into 0 + 1 = 1; rows reaching SORTID 4 give 5.
    return QueryValue(db,
                      QStringLiteral("SELECT coalesce(max(SORTID), 0) + 1 FROM %1 WHERE %2 = ?")
                          .arg(CheckedIdentifier(set), CheckedIdentifier(keyItem)),
                      {recordKey})
        .toInt();
}

/*
 * Checks a sheet's items against a row in list order and returns the first failure, as the item
 * name and a message built from its caption, or an empty result. For each item the required check
 * comes before the date check and the integer check.
 */
#include "client/member/SheetItemChecks.h"

#include "client/check/DateTexts.h"
#include "client/shell/records/RecordValues.h"
#include "client/structure/DBField.h"

namespace {

QString emptyMessage(const QString& caption)
{
    return QStringLiteral("“") + caption + QStringLiteral(" ”不能为空!");
}

QString formatMessage(const QString& caption)
{
    return QStringLiteral("“") + caption + QStringLiteral(" ”格式不正确!");
}

} // namespace

TItemCheckFailure CheckSheetItems(const QList<const TDBField*>& items, const IRecordValues& row, const TClock& clock)
{
    for (const TDBField* item : items) {
        // Skips null entries and items the user does not type: system-managed and computed ones.
        if (!item || item->IsSystemManaged || item->IsComputed())
            continue;
        const QString name = item->FieldName;
        const QString text = row.Text(name).trimmed();
        if (!item->IsNullable && text.isEmpty())
            return {name, emptyMessage(item->Caption)};
        // Runs on empty text too; whether a blank date passes is decided by IsValidDateText.
        if (item->FieldType == dbftDate && !IsValidDateText(name, text, clock))
            return {name, formatMessage(item->Caption)};
        // Only negative integers fail. Text that does not parse as an integer passes this check,
        // because ok stays false.
        if (item->FieldType == dbftInt && row.HasItem(name) && !text.isEmpty()) {
            bool ok = false;
            const qlonglong value = text.toLongLong(&ok);
            if (ok && value < 0)
                return {name, formatMessage(item->Caption)};
        }
    }
    return {};
}

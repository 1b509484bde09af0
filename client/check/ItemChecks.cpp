/*
 * Refuses an item's value with a message built from the item's caption. It checks, in this order,
 * for a required value that is empty, a bad date text and a negative integer.
 */
#include "client/check/ItemChecks.h"

#include "client/check/DateTexts.h"
#include "client/structure/DBField.h"

QString GenericItemRefusal(const TDBField& item, const QString& text, const TClock& clock)
{
    const QString value = text.trimmed();
    const QString caption = QStringLiteral("“") + item.Caption + QStringLiteral(" ”");
    // The value is trimmed first, so text made only of blanks counts as empty.
    if (!item.IsNullable && value.isEmpty())
        return caption + QStringLiteral("不能为空!");
    if (item.FieldType == dbftDate && !IsValidDateText(item.FieldName, value, clock))
        return caption + QStringLiteral("格式不正确!");
    if (item.FieldType == dbftInt && !value.isEmpty()) {
        bool ok = false;
        // A non-numeric text in an integer item passes this check, because ok stays false.
        if (value.toLongLong(&ok) < 0 && ok)
            return caption + QStringLiteral("格式不正确!");
    }
    return {};
}

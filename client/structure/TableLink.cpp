/*
 * Builds the SQL join clause for one link from its tables, items and join kind.
 */
#include "client/structure/TableLink.h"

#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"

QString TTableLink::JoinText() const
{
    static const char* const keywords[] = {" LEFT JOIN ", " INNER JOIN ", " RIGHT JOIN "};
    // A LinkType outside 0 to 2 falls back to LEFT JOIN.
    const QString keyword = QLatin1String(keywords[(LinkType >= 0 && LinkType <= 2) ? LinkType : 0]);
    // A missing table or item puts an empty text in its place instead of failing.
    const QString from = FromTable ? FromTable->Name : QString();
    const QString to = ToTable ? ToTable->Name : QString();
    return keyword + to + QStringLiteral(" on ") + from + QLatin1Char('.')
        + (FromField ? FromField->FieldName : QString()) + QStringLiteral(" = ") + to + QLatin1Char('.')
        + (ToField ? ToField->FieldName : QString());
}

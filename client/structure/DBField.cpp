/*
 * Builds an item's select-list text: SET.ITEM for a stored item, and the expression, optionally
 * aliased, for a computed one.
 */
#include "client/structure/DBField.h"

#include "client/structure/DBTable.h"

QString TDBField::GetSQLName(bool) const { return (Table ? Table->Name : QString()) + QLatin1Char('.') + FieldName; }

QString TComputeDBField::GetSQLName(bool withAlias) const
{
    return withAlias ? ComputeSQL + QStringLiteral(" as ") + FieldName : ComputeSQL;
}

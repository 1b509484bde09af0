#include "client/query/SQLField.h"

#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "common/database/SqlExec.h"

QString TSQLField::GetSQLText(bool withAlias) const
{
    if (!Item)
        return {};
    // A stored item's names go into the statement as they stand, so they must
    // be plain identifiers; a computed item's expression is metadata SQL.
    if (!Item->IsComputed()) {
        CheckedIdentifier(Item->FieldName);
        if (Item->Table)
            CheckedIdentifier(Item->Table->Name);
    }
    return Item->GetSQLName(withAlias);
}

void TSQLField::SetItem(TDBField* item)
{
    Item = item;
    Items.clear();
    if (item)
        Items.append(item);
}

QString TSQLField::DisplayCaption() const
{
    if (!Caption.isEmpty() || !Item)
        return Caption;
    return Item->Caption;
}

QString TAggregateSQLField::GetSQLText(bool) const
{
    static const char* const functions[] = {"count(", "sum(", "avg(", "max(", "min("};
    const int i = AggregateType <= atMin ? AggregateType : 0;
    return QLatin1String(functions[i]) + (Distinct ? QStringLiteral("distinct ") : QString())
        + TSQLField::GetSQLText(false) + QLatin1Char(')');
}

QString TComputeSQLField::GetSQLText(bool) const { return Expression; }

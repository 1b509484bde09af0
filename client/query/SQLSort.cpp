/*
 * Builds one ORDER BY term from a column, either shared or made from an item, and renders it with
 * its direction.
 */
#include "client/query/SQLSort.h"

#include "client/query/SQLField.h"

TSQLSort::TSQLSort(std::shared_ptr<TSQLField> field, bool descending)
    : SQLField(std::move(field)), Descending(descending)
{ }

TSQLSort::TSQLSort(TDBField* item, bool descending)
    : SQLField(std::make_shared<TSQLField>(item)), Descending(descending)
{ }

QString TSQLSort::GetSQL() const
{
    // A sort with a null column yields the direction text alone.
    return (SQLField ? SQLField->GetSQLText(false) : QString())
        + (Descending ? QStringLiteral(" DESC ") : QStringLiteral(" ASC "));
}

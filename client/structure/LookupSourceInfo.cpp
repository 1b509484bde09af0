/*
 * Builds the descriptor a lookup source reads with, choosing its columns and statement by the
 * first letter of the checked table name. Unit and person statements match a LIKE pattern against
 * the parent id, bound as the first value. Organization and code-table statements have no bound
 * pattern. A filter's condition is appended in parentheses, and its binds come after any pattern.
 */
#include "client/structure/LookupSourceInfo.h"

#include "common/database/SqlExec.h"

bool IsOrganizationTable(const QString& table)
{
    // Only the first letter counts after trimming, so "d01" and " D05" are both organization
    // tables.
    return table.trimmed().startsWith(QLatin1Char('D'), Qt::CaseInsensitive);
}

TLookupSourceInfo LookupSourceInfoFor(const QString& table, const TLookupFilter* filter)
{
    const QString name = CheckedIdentifier(table.trimmed());
    const bool filtered = filter && !filter->Condition.trimmed().isEmpty();
    // With no filter the pattern is "%", which LIKE matches against any value, so every row is
    // read.
    const QString parentId = filter ? filter->ParentId : QStringLiteral("%");
    TLookupSourceInfo info;
    info.Table = name;

    // This test is case-sensitive, so a name beginning with a lower-case letter takes the
    // code-table branch; the cache passes upper-cased names.
    const QChar first = name.at(0);
    if (first == QLatin1Char('B')) {
        info.KeyField = QStringLiteral("B0111");
        info.DisplayField = QStringLiteral("B0101A");
        info.ParentField = QStringLiteral("B0144");
        info.SQL = QStringLiteral(" SELECT B0111,B0101A FROM %1 WHERE B0144 LIKE ?%2 ORDER BY SortID ")
                       .arg(name, filtered ? QStringLiteral(" AND (%1)").arg(filter->Condition) : QString());
        // This is the first bound value, because its "?" stands before any placeholder of the
        // condition.
        info.Binds << parentId;
    } else if (first == QLatin1Char('D')) {
        info.KeyField = QStringLiteral("D0107");
        info.DisplayField = QStringLiteral("D0101");
        info.ParentField = QStringLiteral("D0127");
        info.SelectField = QStringLiteral("D0121");
        info.SQL = QStringLiteral(" SELECT D0107,D0101,D0127,D0121 FROM %1%2 ORDER BY SortID,D0107 ")
                       .arg(name, filtered ? QStringLiteral(" WHERE (%1)").arg(filter->Condition) : QString());
    } else if (first == QLatin1Char('A')) {
        info.KeyField = QStringLiteral("A0000");
        info.DisplayField = QStringLiteral("A0101");
        info.SQL = QStringLiteral(" SELECT A0000,A0101,A0159 FROM %1 WHERE A0000 LIKE ?%2 ")
                       .arg(name, filtered ? QStringLiteral(" AND (%1)").arg(filter->Condition) : QString());
        info.Binds << parentId;
    } else {
        info.KeyField = QStringLiteral("CODE");
        info.DisplayField = QStringLiteral("CODE_ABR2");
        info.ParentField = QStringLiteral("SUP_CODE");
        info.SelectField = QStringLiteral("CODE_LEAF");
        // Lists only rows with INVALID = '1', ordered by ININO and then CODE.
        info.SQL =
            QStringLiteral(" SELECT CODE,CODE_ABR2,CODE_SPELLING,SUP_CODE,CODE_LEAF FROM %1 WHERE INVALID = '1'%2"
                           " ORDER BY ININO,CODE ")
                .arg(name, filtered ? QStringLiteral(" and (%1)").arg(filter->Condition) : QString());
    }
    // The filter's values are appended last because the condition's "?" follow the pattern's in
    // the text; for units, for example, the binds are the pattern and then the condition's values.
    if (filtered)
        info.Binds << filter->Binds;
    return info;
}

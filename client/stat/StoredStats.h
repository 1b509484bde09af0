#pragma once
// The stored statistics tables the member and applicant managers run by
// number from their "常用统计" menus, and the conditions each brings: the
// members (A0159 5 or 4) or applicants (1, 2 or 3) of the list, and for
// some tables the members who joined this year in the branch, or only
// activists and development objects, or development objects alone.

#include "client/stat/StatCount.h"

#include <QDate>

class TOpenStructure;

// The table a menu function runs (0 when the function runs none).
int StoredTableOfFunction(int functionId);
// Every stored table's number.
QList<int> StoredTableIds();

// The filter of a stored table on the given day; throws EVarnelError for a
// number that is no stored table.
TConditionList StoredTableFilter(int tableId, TOpenStructure* model, const QDate& today);
// The filters of the persons of the list: members (5 or 4), applicants
// (1, 2 or 3), organizations none.
TConditionList KindFilter(const QString& kind, TOpenStructure* model);

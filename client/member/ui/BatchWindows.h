#pragma once
// The member windows that change many records at once, as the managers'
// functions and the search result's buttons open them for the current list.
// The user's right to the function is checked again whatever path opened it.

#include <QString>

class QWidget;
class TSQLBuilder;

// "批量增加" over the list's persons: kind 1 members, 2 applicants. True
// when rows were added (the caller refreshes its list).
bool RunBatchAdd(QWidget* owner, int functionId, int kind, const TSQLBuilder& listBuilder);
// "批量修改" over the list's records of the business; the member manager
// gives its organization, which allows the unit item.
void RunBatchModify(QWidget* owner, int functionId, const QString& business, const QString& set, const QString& orgCode,
                    const TSQLBuilder& listBuilder);
// "党员排序": the list's members by the sort numbers the user types.
void RunMemberOrdering(QWidget* owner, int functionId, const QString& orgCode, const TSQLBuilder& listBuilder);

#pragma once
#include <QSqlDatabase>

// Refreshes the planner's statistics of the information sets of kinds A, C
// and D that exist as tables (in the order of their kind and name), and with
// fullTidy also reclaims their space first (VACUUM, then ANALYZE). Returns 1.
int TidyDatabase(const QSqlDatabase& db, bool fullTidy);

// Whether a load that changed `changed` records, leaving `count` records in
// the target, warrants a tidy-up: the changes reach 1/changeDegree of the
// larger of count and initRecordCount.
bool TidyUpNeeded(qint64 count, qint64 changed, qint64 initRecordCount, qint64 changeDegree);

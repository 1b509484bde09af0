#pragma once
// The rows of one multi-row set of one record, as the sub-set window keeps
// them: whose key a new row takes, and when the window waits for its blank
// row to be filled before it offers another.

#include <QSqlDatabase>
#include <QString>

class TRecordSet;

// The item that ties a set's rows to their record: D0107 for organizations,
// A0000 for persons.
QString SubSetKeyItem(const QString& businessName);

// Whether the stored row (from 0) is blank: every item but the record's key
// and SORTID is NULL, empty or "<无>".
bool IsBlankSubSetRow(const TRecordSet& record, int row, const QString& keyItem);

// The SORTID a new row of the set takes: one after the greatest of the
// record's rows (keyItem = recordKey), 1 for its first. Set and item are
// checked identifiers. Called inside the save's transaction.
int NextSortId(const QSqlDatabase& db, const QString& set, const QString& keyItem, const QString& recordKey);

// Whether adding a row waits for the blank row to be filled first: the set
// holds exactly one row for the record and that row is blank.
bool AddWaitsForBlankRow(const TRecordSet& record, const QString& keyItem);

#pragma once
// The multi-row sets that keep at least one row per record: when the last
// row of a record is deleted, a blank row takes its place, so that the
// record's page never stands empty.

#include <QSqlDatabase>
#include <QString>

// Whether the set keeps a blank row (A02, A06, A08, A14, A98, C06, D05, D30).
// An organization's units (D16) are the user's own entries: none is blank.
bool KeepsBlankRow(const QString& set);
// Writes the set's blank row for the key (A0000 or D0107) when the key has
// no row in the set left; true when one was written.
bool InsertBlankRowIfEmpty(const QSqlDatabase& db, const QString& set, const QString& key);

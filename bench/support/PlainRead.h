#pragma once
// The bare side of a list's timing: a statement read plainly.

#include <QSqlDatabase>
#include <QString>

// Reads `rows` rows (all when negative) of the statement, every column's
// value touched; the milliseconds it took. The rows read go to `read` when
// given.
qint64 BenchPlainRead(const QSqlDatabase& db, const QString& sql, int rows, int* read = nullptr);

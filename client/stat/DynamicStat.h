#pragma once
// Dynamic statistics: the movements of members within the chosen
// organizations, counted by fixed statements into the cells of the
// dynamic-statistics sheet (members at the start and now, joined, received,
// left by transfer, death, leaving the party, ...).

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <vector>

class TWorkbook;

// One fixed count: the cell (column, row) it fills and the statement with
// the organization restriction marked "{ORG}" and its own values.
struct TDynamicCount {
    int Column = 0;
    int Row = 0;
    QString Statement;
    QStringList Values;
};

// The counts, in the order they run, for the first day of the year
// (yearStart, "yyyy0101").
std::vector<TDynamicCount> DynamicCounts(const QString& yearStart);

// The sheet the counts fill ("DynamicStat.cll", shipped with the program):
// its labels and frame, the counted cells empty.
TWorkbook DynamicStatSheet();

// Runs every count for the organizations chosen with their subordinates
// and those chosen alone, on the given day, into a copy of the sheet
// (read-only, the date in cell (9, 2)). Throws EVarnelError without any
// organization; a failing count raises its database error.
TWorkbook FillDynamicStat(const QSqlDatabase& db, const QStringList& withSubordinates, const QStringList& alone,
                          const QDate& today);

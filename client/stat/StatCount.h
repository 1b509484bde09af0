#pragma once
// Counting a combined statistics table over the chosen organizations and
// the caller's filter. All cells of a table come from one grouped statement:
// each record is paired with the rows it meets, grouped by row, and each
// column's value is an aggregate filtered by the column's condition; the
// numbers are those of one count per cell. Conditions are written by the
// query builder over the latest-record views, so a person counts once per
// cell whatever his multi-record sets hold.

#include "client/stat/StatTable.h"

#include <QSqlDatabase>
#include <QVariant>

#include <memory>
#include <vector>

class TCustomStructure;
class TOpenStructure;
class TSQLBuilder;
class TSQLCondition;
class TWorkbook;

// One chosen organization: its code, name and depth in the tree (0 at the
// top); with its subordinates or alone.
struct TStatOrg {
    QString Code;
    QString Name;
    int Level = 0;
    bool WithSubordinates = true;
};

// Where a table is counted: one organization (rows are the row conditions)
// or several (rows are the organizations).
struct TStatScope {
    bool OneOrg = true;
    std::vector<TStatOrg> Orgs;
};

using TConditionList = std::vector<std::shared_ptr<TSQLCondition>>;

struct TStatResult {
    QString Title;
    QStringList RowTitles;
    QStringList ColumnTitles;
    // Cells[row][column]: a number, or for a percentage column its text
    // ("12.50%", empty when the divisor is 0).
    std::vector<std::vector<QVariant>> Cells;
};

// What a stored table counts: persons (or organizations), the sum of the
// monthly dues (table 39), or the average age in years (table 38).
enum class TStatMeasure { Count, DuesSum, AverageAge };
TStatMeasure StatMeasureOf(int tableId);

// A fixed replacement in the text the query builder writes for a stored
// table's placeholder condition; extraSet is joined for the replacement.
struct TStatRewrite {
    QString Pattern;
    QString Replacement;
    QString ExtraSet;
};
// The replacements of the stored tables 37, 38 and 43 (none for others).
std::vector<TStatRewrite> StatRewritesOf(int tableId);
// The age in whole years from the birth date text A0107A (NULL when it
// does not begin with a year), as the stored tables use it.
QString StatAgeExpression();

class TStatCounter {
public:
    // The structure's model is used; without one, CurrentStructure.
    explicit TStatCounter(QSqlDatabase db, TCustomStructure* structure = nullptr);

    // The one statement that computes every cell: one result row per table
    // row that any record meets (column 0 its index from 0), then one column
    // per table column. Throws EVarnelError for a table without rows or
    // columns, an empty scope or a condition of the wrong kind.
    QString CountStatement(const TStatTable& table, const TStatScope& scope, const TConditionList& filter) const;
    TStatResult Count(const TStatTable& table, const TStatScope& scope, const TConditionList& filter) const;

    // The number of records meeting all conditions (ticked random
    // statistics) within the filter; and the same grouped by unit (A0162)
    // or branch (D0101), name and count, ordered by name.
    double CountRecords(const QString& kind, const std::vector<TCellCondition>& conditions,
                        const TConditionList& filter) const;
    std::vector<std::pair<QString, double>> CountGrouped(const QString& kind, const QString& groupItem,
                                                         const std::vector<TCellCondition>& conditions,
                                                         const TConditionList& filter) const;

    // A list builder of the records CountRecords counts (the filter and each
    // condition bracketed, joined by AND), for a roster of exactly them.
    // Throws EVarnelError for an incomplete condition.
    std::unique_ptr<TSQLBuilder> RecordsBuilder(const QString& kind, const std::vector<TCellCondition>& conditions,
                                                const TConditionList& filter) const;

private:
    TOpenStructure* model() const;
    QString fragment(const QString& kind, const TConditionList& conditions) const;
    QString fromText(const QString& kind, const std::vector<TConditionList>& groups, const QStringList& extraSets,
                     const QStringList& extraItems) const;

    QSqlDatabase m_db;
    TCustomStructure* m_structure = nullptr;
};

// Title, header cells and values laid out as the result grid: row 1 holds
// the column titles, column 1 the row titles (organizations indented by two
// blanks per level), numbers centred; read-only.
TWorkbook StatResultWorkbook(const TStatResult& result, const TStatScope& scope);

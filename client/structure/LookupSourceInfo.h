#pragma once
// How a lookup source reads its table: which column is the key, which the
// text shown, which the parent and which tells whether a row may be chosen,
// and the statement that reads it. Chosen by the first letter of the table
// name: "B" units, "D" organizations, "A" persons, any other a code table.

#include <QString>
#include <QVariantList>

// A condition on the rows of a lookup source. Condition is program text over
// the table's columns (for example "CODE LIKE ?"), never a user's entry;
// every value goes into Binds, one per "?". ParentId fills the parent
// pattern of unit and person sources ("%" for all of them).
struct TLookupFilter {
    QString Condition;
    QVariantList Binds;
    QString ParentId = QStringLiteral("%");
};

struct TLookupSourceInfo {
    QString DisplayField; // the text shown for a row
    QString KeyField; // the code stored in the item
    QString ParentField; // parent (or group) column; empty when none
    QString SQL; // the statement, "?" for every bound value
    QString SelectField; // the column that says whether a row may be chosen; empty when none
    QString Table; // the table read
    QVariantList Binds; // values for the "?" of SQL, in order
};

// The descriptor for a table, with the filter's condition when one is given.
// The table name is checked as an identifier (EDatabaseError otherwise).
TLookupSourceInfo LookupSourceInfoFor(const QString& table, const TLookupFilter* filter = nullptr);

// Organization tables (first letter "D") are listed as organizations: key
// D0107, text D0101, parent D0127, kind D0121.
bool IsOrganizationTable(const QString& table);

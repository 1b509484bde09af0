#pragma once
// Checks and saving of a code table ("code set") that an installation
// defines for itself. Its number becomes the table name: it begins with
// "KZ", holds letters and digits only and cannot change once stored.

#include <QSqlDatabase>
#include <QString>

class IStructureManager;
class TBusiness;
class TDBTable;

enum class TCodeSetField { Number, Name, Description };

struct TCodeSetEntry {
    QString Number;
    QString Name;
    QString Description;
};

struct TCodeSetProblem {
    QString Message; // empty when the entry may be stored
    TCodeSetField Field = TCodeSetField::Number;
    bool ok() const { return Message.isEmpty(); }
};

// Trims the three texts in place, then checks them in order; the first
// problem is returned with the field to focus. For a new set, number and
// name must not be taken by any set of OS_TABLE.
TCodeSetProblem CheckCodeSet(TCodeSetEntry& entry, bool isNew, const QSqlDatabase& db);

// Stores a checked entry: a new code table of the group (owner otSelf,
// order 1, number upper-cased), or the name and description of an existing
// one. Failures are exceptions.
TDBTable* AddCodeSet(IStructureManager& manager, TBusiness* group, const TCodeSetEntry& entry);
void UpdateCodeSet(IStructureManager& manager, TDBTable* table, const TCodeSetEntry& entry);

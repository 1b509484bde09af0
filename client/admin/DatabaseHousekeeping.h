#pragma once
// The housekeeping of the administration console: the integrity check that
// finds records the tree can no longer reach, its repair, and the
// initialisation that empties the records. Each change is one transaction
// with its operation-log entry.

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QStringList>

// What the integrity check found; nothing is deleted while finding.
struct TIntegrityFindings {
    // Organizations with an empty code, a missing superior or a code that
    // is not the superior's code plus a section, and everything below them:
    // (code, name). The top organization is never among them.
    QList<QPair<QString, QString>> Organizations;
    // Persons to remove, (key, name): members of those organizations,
    // persons whose organization does not exist, persons of no known
    // category (A0159 not 1 to 7).
    QList<QPair<QString, QString>> Persons;
    int OrphanRows = 0; // rows of person sets whose person A01 does not have
    int MissingCompanions = 0; // persons without their C09 row
    int EmptyUnitRows = 0; // rows of D16 that say nothing

    bool deletesRecords() const { return !Organizations.isEmpty() || !Persons.isEmpty(); }
    bool isEmpty() const
    {
        return !deletesRecords() && OrphanRows == 0 && MissingCompanions == 0 && EmptyUnitRows == 0;
    }
    // The findings in words, one line each, for the user to confirm.
    QStringList Describe() const;
};

TIntegrityFindings FindIntegrityProblems(const QSqlDatabase& db);

// Removes the organizations and persons found (in every set of their kind),
// deletes orphaned rows of person sets, adds the missing C09 rows, drops
// empty unit rows and renumbers each organization's units from 1. One
// transaction, logged as "信息整理".
void RepairIntegrity(const QSqlDatabase& db, const TIntegrityFindings& findings);

// Empties the records (stored procedure PRO_CLEARINFO), logged as "初始化".
void InitialiseRecords(const QSqlDatabase& db);

// The top organization after a restore: (D0107, D0101) of the first
// organization without superior, empty when there is none.
QPair<QString, QString> TopOrganization(const QSqlDatabase& db);

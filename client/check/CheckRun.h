#pragma once
// Check runs: the stored check rules of a business (DB_CHECK_RULE, their
// conditions in SQL_CONDITION under the module "INFOCHECK") run over an
// organization and everything below it. The records a rule's conditions
// find are the records in error. A rule whose statement fails is reported
// with its error and written to the error log; it never passes silently.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TSQLBuilder;

struct TCheckRule {
    QString Id;
    QString TableInfo; // the sets the rule concerns
    QString ErrorText; // EXP_SQL_CH
    QString Intro; // ERROR_INTRO, the rule's short caption
};

// One record a rule found: its key (A0000 or D0107), its name and, for a
// person, the code of his organization.
struct TFoundRecord {
    QString Key;
    QString Name;
    QString OrgCode;
};

struct TCheckFinding {
    TCheckRule Rule;
    // The list builder with the subtree and the rule's conditions: what a
    // result list opens.
    std::shared_ptr<TSQLBuilder> Builder;
    QList<TFoundRecord> Records;
    // Set when the rule's statement failed: the database's message.
    QString Failure;
    // The rule's place among the rules run, which orders the report.
    int Position = 0;
    bool Failed() const { return !Failure.isEmpty(); }
};

struct TCheckRunResult {
    int RulesRun = 0;
    // The rules that found records, in rule order.
    QList<TCheckFinding> Found;
    // The rules whose statements failed.
    QList<TCheckFinding> Failed;
    // The report, one line per entry (organization headings for persons).
    QStringList Report;
    // Whether the records are persons, and the names of the organizations
    // of the subtree checked (the report's headings).
    bool Persons = true;
    QHash<QString, QString> OrgNames;
    bool HasFindings() const { return !Found.isEmpty() || !Failed.isEmpty(); }
};

// Whether the business holds persons (key A0000) rather than organizations.
bool IsPersonBusiness(const QString& business);

// The rules of the business in force (VALID "1"), in ID order.
QList<TCheckRule> LoadCheckRules(const QSqlDatabase& db, const QString& business);

// Runs every rule of the business over the organization orgCode and its
// subtree, each on a copy of listBuilder (which stays unchanged). A rule
// without conditions is passed over. progress, when set, is told the
// position of each rule before it runs.
TCheckRunResult RunCheckRules(const QSqlDatabase& db, const TSQLBuilder& listBuilder, const QString& business,
                              const QString& orgCode, const std::function<void(int, int)>& progress = {});

// The records the builder finds now (key, name, organization), in the list's
// order: what a result list still holds after corrections.
QList<TFoundRecord> FindRecords(const QSqlDatabase& db, TSQLBuilder& builder, const QString& business);

// The report of the findings as they stand: the failed rules and the rules
// whose records are still found, in rule order, numbered from 1. A rule
// whose records have all been corrected is left out.
QStringList CheckReport(const TCheckRunResult& result);

// The default name of a saved report: the title, the business's words and
// the time, with every ":" as ".".
QString CheckReportFileName(const QString& title, const QString& business, const QDateTime& when);
// Writes the report lines as a text file (UTF-8, CR LF), replacing one of
// that name. Throws EFOpenError.
void SaveCheckReport(const QString& path, const QStringList& report);

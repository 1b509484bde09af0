#pragma once
// Small report and analysis templates written straight into a database, and
// the rows of the template tables as sorted texts to compare two databases.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// A report (CLASSID) with two sub-tables "<id>0100" (with content bytes) and
// "<id>0200" (without), each with one row in every design table and one
// measure binding; tag goes into the texts so two seeds of one report differ.
void SeedReport(const QSqlDatabase& db, const QString& classId, const QString& tag);
// An analysis template with two items (one child of the other) and two
// elements on the child; tag as above. Returns nothing; CONIDs are
// classId + "-1" and classId + "-2".
void SeedAnalysisTemplate(const QSqlDatabase& db, const QString& classId, const QString& tag);

// Every row of the table as "col=value|..." texts (bytea as hex, NULL as
// "<null>"), sorted, restricted by an optional WHERE text.
QStringList TableRows(const QSqlDatabase& db, const QString& table, const QString& where = {});
// The rows of every template table that belong to the reports.
QStringList ReportRows(const QSqlDatabase& db, const QStringList& classIds);
// The rows of the analysis tables that belong to the templates.
QStringList AnalysisRows(const QSqlDatabase& db, const QStringList& classIds);
// Every row of every report and analysis table.
QStringList AllTemplateRows(const QSqlDatabase& db);

#pragma once
// The database procedures of organization records, each run with CALL in the
// caller's transaction (db/schema/0500_org_procedures.sql).

#include <QSqlDatabase>
#include <QString>

// Creates the dependent rows of a new organization (blank rows of its
// multi-record sets). The organization's D01 row must exist.
void InsertOrgRecord(const QSqlDatabase& db, const QString& code);
// Changes an organization code together with its subtree and every item
// that refers to an organization code.
void ModifyOrgCode(const QSqlDatabase& db, const QString& oldCode, const QString& newCode, const QString& name);

#pragma once
// The database procedures every kind of record shares, each run with CALL in
// the caller's transaction (db/schema/0500_org_procedures.sql).

#include <QSqlDatabase>
#include <QString>

// Creates the dependent rows of a new person (A01 row of A0000).
void InsertPersonRecord(const QSqlDatabase& db, const QString& personKey);
// Deletes every row of one record of a business ("PartyOrg", "PartyMember",
// "ApplyPartyMember"; any letter case) in every information set.
void DeleteRecordInfo(const QSqlDatabase& db, const QString& key, const QString& businessName);
// Deletes one whole record of a business with its operation-log entry, in
// one transaction; throws when the database fails, leaving everything as it was.
void DeleteWholeRecordLogged(const QSqlDatabase& db, const QString& key, const QString& businessName);

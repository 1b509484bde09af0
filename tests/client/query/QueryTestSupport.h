#pragma once
// Helpers of the query tests: the standard structure of a fresh database as
// the process-wide model, and builders described by short texts.

#include "client/query/SQLBuilder.h"

#include <QSqlDatabase>
#include <QStringList>

#include <memory>

class TTestDatabase;

// Loads CurrentStructure and CurrentCustomStructure from the database.
void LoadStandardStructure(TTestDatabase& db);
void UnloadStandardStructure();

// The member list of the standard stored query on A01, ordered by SORTID,
// as the member manager opens it.
std::unique_ptr<TSQLBuilder> MemberListBuilder(const QSqlDatabase& db);

// "SET.ITEM"; "count:SET.ITEM" / "countd:SET.ITEM" for aggregates.
std::shared_ptr<TSQLField> FieldFromText(const QString& text);
// "lbracket|SET.ITEM|operator|value|rbracket|link|flags", flags: R reverse
// code order, F expression value.
std::shared_ptr<TSQLCondition> ConditionFromText(const QString& text);
// A builder on the main set with the fields, conditions and sorts ("SET.ITEM",
// "-SET.ITEM" descending).
std::unique_ptr<TSQLBuilder> BuilderFromText(const QString& mainTable, const QStringList& fields,
                                             const QStringList& conditions, const QStringList& sorts);

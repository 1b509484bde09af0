/*
 * Thin wrappers that run two stored procedures through CallProcedure; ModifyOrgCode passes the
 * column name D0107 first and an empty text last.
 */
#include "client/org/OrgProcedures.h"

#include "common/database/ProcedureCall.h"

void InsertOrgRecord(const QSqlDatabase& db, const QString& code)
{
    CallProcedure(db, QStringLiteral("PRO_INSERTORGRECORD"), {code});
}

void ModifyOrgCode(const QSqlDatabase& db, const QString& oldCode, const QString& newCode, const QString& name)
{
    CallProcedure(db, QStringLiteral("PRO_MODIFYORGCODE"),
                  {QStringLiteral("D0107"), oldCode, newCode, name, QStringLiteral("")});
}

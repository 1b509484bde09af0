/*
 * Thin wrappers that run the shared record procedures through CallProcedure, plus one whole-record
 * delete wrapped in a logged action.
 */
#include "client/records/RecordProcedures.h"

#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "common/database/ProcedureCall.h"
#include "common/database/SqlExec.h"

void InsertPersonRecord(const QSqlDatabase& db, const QString& personKey)
{
    CallProcedure(db, QStringLiteral("PRO_INSERTPERSONRECORD"), {personKey});
}

void DeleteRecordInfo(const QSqlDatabase& db, const QString& key, const QString& businessName)
{
    CallProcedure(db, QStringLiteral("PRO_DELINFO"), {key, businessName.toUpper()});
}

void DeleteWholeRecordLogged(const QSqlDatabase& db, const QString& key, const QString& businessName)
{
    TLoggedAction action(db);
    // Noting before the procedure runs also registers the entry for the error handler. If
    // DeleteRecordInfo throws, commit is never reached and the action is destroyed uncommitted.
    action.note(DeleteAllEntry(db, businessName, key));
    DeleteRecordInfo(db, key, businessName);
    action.commit();
}

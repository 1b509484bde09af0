#include "client/records/RecordProcedures.h"

#include "common/database/ProcedureCall.h"

void InsertPersonRecord(const QSqlDatabase& db, const QString& personKey)
{
    CallProcedure(db, QStringLiteral("PRO_INSERTPERSONRECORD"), {personKey});
}

void DeleteRecordInfo(const QSqlDatabase& db, const QString& key, const QString& businessName)
{
    CallProcedure(db, QStringLiteral("PRO_DELINFO"), {key, businessName.toUpper()});
}

/*
 * Writes one LOGINFO row, binding each text field through TextValue. LogStatus is bound as a
 * number, and LOGTIME comes from the database's clock text rather than from the entry.
 */
#include "client/records/LogEntry.h"

#include "common/database/SqlExec.h"

void InsertLogRow(const QSqlDatabase& db, const TLogEntry& e)
{
    ExecSql(db,
            QStringLiteral("INSERT INTO LOGINFO (LOGTIME, LOGUSER, LOGOPERATE, LOGACTION, LOGTARGET, LOGTABLE, "
                           "LOGTABLECAPTION, LOGOLDVALUE, LOGNEWVALUE, LOGSTATUS, LOGERRORINFO) VALUES ("
                           "TO_CHAR(CURRENT_TIMESTAMP, 'YYYY-MM-DD HH24:MI:SS:MS'), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {TextValue(e.LogUser), TextValue(e.LogOperate), TextValue(e.LogAction), TextValue(e.LogTarget),
             TextValue(e.LogTable), TextValue(e.LogTableCaption), TextValue(e.LogOldValue), TextValue(e.LogNewValue),
             e.LogStatus, TextValue(e.LogErrorInfo)});
}

/*
 * Implements the logged action. note() keeps the entry and registers it for the error handler.
 * commit() writes that entry as a success row inside the transaction and then commits.
 */
#include "client/records/LoggedAction.h"

#include "client/records/OperationLog.h"
#include "client/shell/SystemInfo.h"

TLoggedAction::TLoggedAction(QSqlDatabase db) : m_db(db), m_transaction(std::move(db)) { }

void TLoggedAction::note(const TLogEntry& entry)
{
    m_entry = entry;
    RememberNotedAction(m_entry, m_db);
}

void TLoggedAction::commit()
{
    if (m_committed)
        return;
    m_committed = true;
    if (OperationLogKept() && !m_entry.LogOperate.isEmpty()) {
        TLogEntry written = m_entry;
        if (written.LogUser.isEmpty())
            written.LogUser = SystemInfo().CurrentUser.UserLog;
        // A success row always has status 0 and no error text, even if the noted entry carried
        // either.
        written.LogStatus = 0;
        written.LogErrorInfo.clear();
        InsertLogRow(m_db, written);
    }
    m_transaction.commit();
}

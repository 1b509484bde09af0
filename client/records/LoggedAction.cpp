#include "client/records/LoggedAction.h"

#include "client/records/OperationLog.h"

TLoggedAction::TLoggedAction(QSqlDatabase db) : m_db(db), m_transaction(std::move(db)) { }

void TLoggedAction::commit()
{
    WriteLogEntry(m_db, false);
    m_transaction.commit();
}

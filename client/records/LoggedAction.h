#pragma once
// One user action that writes: a transaction on the action's connection
// together with the action's operation-log entry. commit() writes the entry
// inside the transaction and commits, so the changes and their entry are
// committed together and rolled back together. An action destroyed without
// commit() is rolled back and leaves no entry of its own; the application's
// exception handler then writes the noted entry as an error entry.
//
// Actions nest like transactions: one opened inside an enclosing
// transaction joins it as a savepoint, and its changes and entry stay only
// when the enclosing transaction commits.
//
//     TLoggedAction action(db);
//     action.note(DeleteAllEntry(db, business, key)); // what is about to change
//     DeleteRecordInfo(db, key, business);
//     action.commit();

#include "client/records/LogEntry.h"
#include "common/database/SqlExec.h"

#include <QSqlDatabase>

class TLoggedAction {
public:
    explicit TLoggedAction(QSqlDatabase db);
    ~TLoggedAction() = default;
    TLoggedAction(const TLoggedAction&) = delete;
    TLoggedAction& operator=(const TLoggedAction&) = delete;

    const QSqlDatabase& db() const { return m_db; }
    // Whether this action joined an enclosing transaction.
    bool nested() const { return m_transaction.nested(); }

    // What the action changes; a later note replaces an earlier one. An
    // entry without a module (a stand-alone installation's) is not written.
    void note(const TLogEntry& entry);
    const TLogEntry& entry() const { return m_entry; }
    // Writes the noted entry as a success entry (of the current user unless
    // the entry names one), then commits. A second commit does nothing.
    void commit();

private:
    QSqlDatabase m_db;
    TTransaction m_transaction;
    TLogEntry m_entry;
    bool m_committed = false;
};

#pragma once
// One user action that writes: a transaction on the action's connection
// together with the action's operation-log entry. The entry is written
// inside the transaction by commit(), so the changes and their entry are
// committed together and rolled back together. An action destroyed without
// commit() is rolled back and leaves no success entry; the application's
// exception handler then writes the noted operation as an error entry.
//
// Actions nest like transactions: one opened inside an enclosing
// transaction joins it as a savepoint, and its changes and entry stay only
// when the enclosing transaction commits.
//
//     TLoggedAction action(db);
//     NoteDeleteAll(db, business, key);   // what is about to change
//     DeleteRecordInfo(db, key, business);
//     action.commit();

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
    // Writes the noted entry as a success entry, then commits.
    void commit();

private:
    QSqlDatabase m_db;
    TTransaction m_transaction;
};

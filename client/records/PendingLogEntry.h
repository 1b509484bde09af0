#pragma once
// The one pending operation-log entry of the process. A saving window notes
// what it is about to change; after the save the entry is written as a
// success entry, and when the save fails the exception handler writes the
// same entry as an error entry. Used from the main thread only.

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

struct TPendingLogEntry {
    QDateTime LogTime;
    QString LogUser;
    QString LogOperate; // module
    QString LogAction; // kind of change
    QString LogTarget; // the record, in words
    QString LogTable;
    QString LogTableCaption;
    QString LogOldValue;
    QString LogNewValue;
    // 1 until a success entry has been written, and again after each error
    // entry: an error then has no operation of its own to repeat.
    int LogStatus = 1;
    QString LogErrorInfo;
    QSqlDatabase LogConnection; // the connection last given to a write
    // Whether an operation was noted since the last error entry: a save that
    // fails right after its note gets its error entry even when no success
    // entry has been written yet in this session.
    bool NotedSinceError = false;
    // Whether this noted operation has already been written as a success;
    // a note clears it, so one save writes one success entry.
    bool WrittenAsSuccess = false;
};

TPendingLogEntry& PendingLogEntry();

// Inserts one LOGINFO row with the entry's fields; LOGTIME is the database's
// own time text.
void InsertLogRow(const QSqlDatabase& db, const TPendingLogEntry& entry);

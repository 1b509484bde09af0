#pragma once
// One operation-log entry: what a user action changed, in words. An action
// notes its entry (see TLoggedAction); the entry is written as a success
// entry with the action's changes, or as an error entry by the exception
// handler when the action failed.

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

struct TLogEntry {
    QDateTime LogTime; // when the operation was noted
    QString LogUser; // the current user's log name unless set
    QString LogOperate; // module; an entry without one is not written
    QString LogAction; // kind of change
    QString LogTarget; // the record, in words
    QString LogTable;
    QString LogTableCaption;
    QString LogOldValue;
    QString LogNewValue;
    int LogStatus = 0; // 0 success, 1 error
    QString LogErrorInfo;
};

// Inserts one LOGINFO row with the entry's fields; LOGTIME is the database's
// own time text.
void InsertLogRow(const QSqlDatabase& db, const TLogEntry& entry);

#pragma once
// What the log viewer reads and changes: the entries of a span of calendar
// days (of one user or of all), the users to choose from, the export of the
// listed entries, and the clearing of the log, which only the system user
// may do and which is itself logged.

#include <QDate>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct TUser;

// The choice "全部" in the user list.
inline constexpr const char* kAllLogUsers = "-a-";

struct TLogTable {
    QStringList Columns; // upper case, the LOGINFO columns then USERNAME
    QList<QStringList> Rows;
};

// (display name, login name) of every user of SYS_OPERATE, in name order.
QList<QPair<QString, QString>> LogUserChoices(const QSqlDatabase& db);
// The entries whose time lies on a day from..to (both included); userLog
// kAllLogUsers lists every user's entries, also of users no longer known.
TLogTable QueryLog(const QSqlDatabase& db, const QDate& from, const QDate& to, const QString& userLog);
// Writes the listed entries to an xlsx workbook, a header row first.
void ExportLog(const TLogTable& table, const QString& path);
// Deletes every entry and, in one transaction, writes the entry that records
// the clearing. Refused (EVarnelError) for any user but the system user.
void ClearLog(const QSqlDatabase& db, const TUser& user);

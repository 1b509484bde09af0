#pragma once
#include <QDate>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct TDatabaseConfig;

// The automatic backup offered once a day at login on the installations that
// hold the database: "DataBak_" + yyyymmdd + ".bf" in the backup folder,
// a custom-format dump of the database.
namespace DailyBackup {

QString Folder(); // ProgramDir + 信息输出/自动备份信息
QString FileName(const QDate& day); // DataBak_yyyymmdd.bf
// The hidden mark of a day the backup was declined: .DataBak_yyyymmdd.declined
// (never a file that looks like a backup).
QString DeclinedMarkName(const QDate& day);
// Whether the day's backup was made, or declined.
bool AlreadyDone(const QString& folder, const QDate& day);

// Removes scratch files and keeps the three newest backups. Empty backup
// files (left by earlier versions when the backup was declined) are removed
// too but never count among the three. Returns the names removed.
QStringList Prune(const QString& folder);

// Marks the day as asked without making a backup: the day's declined mark,
// the marks of earlier days removed. No backup file is written.
void MarkDeclined(const QString& folder, const QDate& day);

// The dump program and its arguments; the password goes to the child's
// environment only (PGPASSWORD), never onto the command line.
struct TDumpCommand {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
};
TDumpCommand DumpCommand(const TDatabaseConfig& config, const QString& targetFile);

// Dumps the database into the file through a scratch name, which replaces
// the file only when the dump succeeded. Throws EConfigError (the text
// starting with what) on failure.
void DumpInto(const TDatabaseConfig& config, const QString& target, const QString& what);

// Dumps into a scratch name and renames it to the day's file only when the
// dump succeeded; a failed dump leaves the earlier backups as they were.
// Throws EConfigError with the reason on failure.
void Run(const TDatabaseConfig& config, const QString& folder, const QDate& day);

} // namespace DailyBackup

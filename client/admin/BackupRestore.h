#pragma once
// Backing up the whole database into one file and restoring it, with
// PostgreSQL's own dump tools. The tools run as programs with argument lists;
// the password reaches them only through their environment.

#include "common/database/PgParams.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The ending of a backup file.
inline constexpr const char* kBackupSuffix = ".bf";

// Where backups are kept: ProgramDir() + "信息输出/备份信息" (created when missing).
QString BackupFolder();
// The name a new backup gets, without ending: the organization's name, "_",
// the time as yyyyMMddhhmmss and "信息备份V10".
QString DefaultBackupName(const QString& orgName, const QDateTime& now);
// The path with ".bf" appended unless it already ends so.
QString WithBackupSuffix(const QString& path);

// The folder of pg_dump and pg_restore: the configured PostgreSQL programs
// ($VARNEL_PG_BINDIR or the newest installed). Throws EConfigError when the
// tools are not there.
QString DumpToolDir();

// The refusal of a backup by a user who sees only his organization subtree.
inline const QString BackupNeedsEveryRow =
    QStringLiteral("信息备份要包含全部数据，当前登录的用户只能看到本党组织范围内的数据，不能备份。"
                   "请以系统管理员（系统用户）登录备份，或由服务器管理员以数据库所有者账户备份。");

// Writes the database to path in the dump tool's own compressed format. The
// dump goes to a temporary file beside path, which replaces path only when
// the dump succeeded; a failure leaves any earlier file at path as it was.
// Throws EFOpenError when the folder cannot be written, EVarnelError with
// the tool's reason when the dump fails, and BackupNeedsEveryRow for a
// user logged in as his own role who is not the system user.
void BackupDatabase(const TPgParams& params, const QString& path);

// The settings of an open Qt connection, for the tools to reach the same
// database as the same account.
TPgParams ConnectionParams(const QSqlDatabase& db);

// Checks that path is a readable backup of this system's database. Throws
// EFOpenError for a missing file and EVarnelError for a damaged file or a
// dump of some other database.
void CheckBackupFile(const QString& path);

// Sessions on the database other than this process's own connections to it
// (its Qt connections, its lists' connections and their idle pool): one line
// per session ("user@client (program)").
QStringList OtherSessions(const QSqlDatabase& db);

// Replaces the database by the backup at path. Checks the file first and
// refuses while other sessions use the database. The backup goes into a new
// database ("<name>_new_<time>") made from the programs' own schema, with
// the sets and items the backup describes and its rows; only when it is
// complete does it take the database's name, the replaced database being
// kept as "<name>_old_<time>" until the next restore drops it. A failure at
// any step drops the new database and leaves the database as it was. This
// process's own connections to the database are closed for the renaming
// and opened again on the new one. The account of params must own the
// database and may create databases (CREATEDB). db is this program's
// connection to the database. The rights on the database and its settings
// go with its name to the new one. Throws EVarnelError with the reason.
struct TRestoreOutcome {
    // The settings of the replaced database (ALTER DATABASE … SET, ALTER ROLE
    // … IN DATABASE … SET) that the account could not give the new one, as
    // "name=value" ("role: name=value" for a role's own); the others were
    // copied.
    QStringList SettingsNotCopied;
    // A network installation: the role manager's functions, through which
    // the user administration makes, renames and drops the users' own
    // logins, are made by the server's set-up only and are not in the new
    // database until --init-server runs again (the users' logins themselves
    // work on).
    bool LoginFunctionsMissing = false;
};
// What the user is told after a restore besides that it is complete: what
// is left to do on the server (naming the command) and the settings not
// copied; empty when nothing.
QString RestoreNotice(const TRestoreOutcome& outcome, const TPgParams& params);

TRestoreOutcome RestoreDatabase(const QSqlDatabase& db, const TPgParams& params, const QString& path);

// On a stand-alone installation whose local cluster was made before the
// programs' role could create databases: gives the role of params that
// right, as the cluster's superuser (known from statistics.ini), in the
// server's maintenance database. Nothing when the role has it already or
// no superuser is known (a network client). Throws EDatabaseError.
void LetLocalOwnerCreateDatabases(const TPgParams& params);

/*
 * Keeps the daily backups in one folder, whose files are the only state. It names a day's backup
 * and declined mark, tells whether a day is settled, prunes the folder, records a decline, and
 * builds the pg_dump call. Run makes the folder, prunes it, then calls DumpInto, which dumps into
 * a scratch file that replaces the day's file only after the dump succeeds.
 */
#include "client/shell/DailyBackup.h"

#include "common/config/DatabaseConfig.h"
#include "common/config/ProgramDir.h"
#include "common/database/LocalServer.h"
#include "common/database/PgParams.h"
#include "common/errors/VarnelError.h"
#include "common/process/Processes.h"
#include "common/system/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace DailyBackup {

QString Folder() { return ProgramPath(QStringLiteral("信息输出/自动备份信息")); }

QString FileName(const QDate& day)
{
    // The day is written as eight digits, yyyyMMdd, so the file names sort in date order.
    return QStringLiteral("DataBak_") + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".bf");
}

QString DeclinedMarkName(const QDate& day)
{
    // The leading dot hides the mark on Unix-like systems and keeps it out of the "DataBak_*.bf"
    // listing.
    return QStringLiteral(".DataBak_") + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".declined");
}

bool AlreadyDone(const QString& folder, const QDate& day)
{
    return QFileInfo::exists(folder + QLatin1Char('/') + FileName(day))
        || QFileInfo::exists(folder + QLatin1Char('/') + DeclinedMarkName(day));
}

QStringList Prune(const QString& folder)
{
    QDir dir(folder);
    QStringList removed;
    for (const QString& name : dir.entryList({QStringLiteral("*.tmp")}, QDir::Files)) {
        if (dir.remove(name))
            removed << name;
    }
    // The wildcard also matches names such as DataBak_x.bf. Only the exact eight-digit form is
    // pruned; other files are left alone.
    static const QRegularExpression pattern(QStringLiteral("^DataBak_(\\d{8})\\.bf$"));
    QStringList backups;
    for (const QString& name : dir.entryList({QStringLiteral("DataBak_*.bf")}, QDir::Files)) {
        if (!pattern.match(name).hasMatch())
            continue;
        // Empty backups are removed and never count among the three kept.
        if (QFileInfo(dir.filePath(name)).size() == 0) {
            if (dir.remove(name))
                removed << name;
            continue;
        }
        backups << name;
    }
    // The date is part of the name, so name order is date order.
    std::sort(backups.begin(), backups.end(), std::greater<QString>());
    // After the newest-first sort, every backup from the fourth on is removed; with five backups,
    // the two oldest go. A removal that fails is simply not listed.
    for (int i = 3; i < backups.size(); ++i) {
        if (dir.remove(backups[i]))
            removed << backups[i];
    }
    return removed;
}

void MarkDeclined(const QString& folder, const QDate& day)
{
    QDir().mkpath(folder);
    QDir dir(folder);
    const QString name = DeclinedMarkName(day);
    // QDir::Hidden is needed because the marks start with a dot. Each earlier day's mark is
    // removed, so at most one mark remains.
    for (const QString& old : dir.entryList({QStringLiteral(".DataBak_*.declined")}, QDir::Files | QDir::Hidden))
        if (old != name)
            dir.remove(old);
    QFile mark(dir.filePath(name));
    if (!mark.open(QIODevice::WriteOnly))
        throw EFOpenError(QStringLiteral("无法写入 %1").arg(mark.fileName()));
    mark.write("declined\n");
}

TDumpCommand DumpCommand(const TDatabaseConfig& config, const QString& targetFile)
{
    const TPgParams p = TPgParams::fromConfig(config);
    TDumpCommand c;
    const QString bin = LocalServer::FindBinDir();
    // Without a found bin directory, pg_dump is looked up on the PATH.
    c.program = bin.isEmpty() ? QStringLiteral("pg_dump") : bin + QStringLiteral("/pg_dump");
    // -w makes pg_dump never prompt for a password, -F c writes the custom format, and -b includes
    // large objects. "--" ends the options, so a database name that begins with '-' is not read as
    // an option.
    c.arguments = {QStringLiteral("-h"), p.host, QStringLiteral("-p"), QString::number(p.port), QStringLiteral("-U"),
                   p.user, QStringLiteral("-w"), QStringLiteral("-F"), QStringLiteral("c"), QStringLiteral("-b"),
                   // The role manager's functions are the set-up's, not data.
                   QStringLiteral("-N"), QStringLiteral("varnel_logins"), QStringLiteral("-f"), targetFile,
                   QStringLiteral("--"), p.database};
    c.environment.insert(QStringLiteral("PGPASSWORD"), p.password);
    return c;
}

void DumpInto(const TDatabaseConfig& config, const QString& target, const QString& what)
{
    std::optional<TFileReplacement> replacement;
    try {
        replacement.emplace(target);
    } catch (const EVarnelError& e) {
        throw EConfigError(QStringLiteral("%1：%2").arg(what, e.message()));
    }
    const TDumpCommand c = DumpCommand(config, replacement->TemporaryPath());
    // An exit code of -1 is reported as a program that could not be started.
    const int code = RunAndWait(c.program, c.arguments, c.environment);
    // An exit code of 0 with an empty scratch file is also treated as failure, so no empty backup
    // is ever committed.
    if (code != 0 || QFileInfo(replacement->TemporaryPath()).size() == 0)
        throw EConfigError(code == -1
                               ? QStringLiteral("%1：无法启动备份程序 %2。").arg(what, c.program)
                               : QStringLiteral("%1（备份程序返回 %2），原有备份保持不变。").arg(what).arg(code));
    // Commit errors are rethrown as EConfigError with the same prefix as the other failures.
    try {
        replacement->Commit();
    } catch (const EVarnelError& e) {
        throw EConfigError(QStringLiteral("%1：%2").arg(what, e.message()));
    }
}

void Run(const TDatabaseConfig& config, const QString& folder, const QDate& day)
{
    if (!QDir().mkpath(folder))
        throw EConfigError(QStringLiteral("无法创建备份文件夹 %1。").arg(folder));
    // Pruning comes before the dump, so after a successful run up to four backups can exist until
    // the next prune.
    Prune(folder);
    DumpInto(config, folder + QLatin1Char('/') + FileName(day), QStringLiteral("自动备份失败"));
}

} // namespace DailyBackup

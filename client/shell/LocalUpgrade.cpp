/*
 * Brings a stand-alone database up to the programs' schema over one connection. It first reads the
 * schema state and refuses a database newer than the programs. When schema files are missing, it
 * dumps a dated backup into the given folder and then applies all the files in one step. Each
 * refusal, failed backup, failed upgrade and success is appended with a timestamp to the file at
 * LocalUpgradeLogPath. Progress text goes to the optional callback.
 */
#include "client/shell/LocalUpgrade.h"

#include "client/shell/DailyBackup.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/ProgramDir.h"
#include "common/database/PgConnection.h"
#include "common/database/PgParams.h"
#include "common/database/SchemaInstaller.h"
#include "common/database/ServerSetup.h"
#include "common/errors/VarnelError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

void appendToLog(const QString& text)
{
    QFile log(LocalUpgradeLogPath());
    // The log is reopened in append mode on every call, so entries from separate runs accumulate.
    // If the file cannot be opened, the entry is dropped silently.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return; // the upgrade itself decides; a log that cannot be written does not
    log.write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + text + QLatin1Char('\n'))
                  .toUtf8());
}

} // namespace

QString LocalUpgradeLogPath() { return ProgramPath(QStringLiteral("数据库升级记录.log")); }

QString UpgradeBackupName(const QString& fromVersion, const QDate& day)
{
    // An empty fromVersion becomes "0", so a database with no recorded version gives a name ending
    // in _before_0.bf.
    return QStringLiteral("DataBak_%1_before_%2.bf")
        .arg(day.toString(QStringLiteral("yyyyMMdd")), fromVersion.isEmpty() ? QStringLiteral("0") : fromVersion);
}

TLocalUpgradeResult UpgradeLocalDatabase(const TDatabaseConfig& config, const QString& backupFolder,
                                         const std::function<void(const QString&)>& info)
{
    const auto say = [&](const QString& text) {
        if (info)
            info(text);
    };
    TPgConnection conn(TPgParams::fromConfig(config));
    // Errors raised while connecting or reading the state are not caught here, so they reach the
    // caller without a log entry.
    const TSchemaState state = TSchemaInstaller::state(conn);
    TLocalUpgradeResult result;
    result.From = state.DatabaseVersion;
    result.To = state.ProgramVersion;
    // This is checked before any backup or change, so a database newer than the programs is left
    // untouched.
    if (state.newer()) {
        const QString message = NewerDatabaseMessage(config.database, state);
        appendToLog(message);
        throw EConfigError(message);
    }
    // When nothing is missing, the result has From and To filled but Applied and Backup empty, and
    // no log entry is written.
    if (state.Missing.isEmpty())
        return result;

    say(QStringLiteral("正在备份数据库（升级前）..."));
    if (!QDir().mkpath(backupFolder)) {
        const QString message = QStringLiteral("无法创建备份文件夹 %1，数据库未升级。").arg(backupFolder);
        appendToLog(message);
        throw EConfigError(message);
    }
    result.Backup = backupFolder + QLatin1Char('/') + UpgradeBackupName(state.DatabaseVersion, QDate::currentDate());
    // The backup must succeed before any schema file runs. If it fails, the failure is logged and
    // rethrown unchanged.
    try {
        DailyBackup::DumpInto(config, result.Backup, QStringLiteral("升级前的数据库备份失败，数据库未升级"));
    } catch (const EVarnelError& e) {
        appendToLog(e.message());
        throw;
    }

    try {
        result.Applied = TSchemaInstaller::applyAllOrNothing(conn, [&](int done, int total, const QString& file) {
            say(QStringLiteral("正在升级数据库（%1/%2）%3...").arg(done).arg(total).arg(file));
        });
    } catch (const EVarnelError& e) {
        // The failure is rethrown as EConfigError naming both versions and the backup path, so the
        // user learns where the earlier data is.
        const QString message =
            QStringLiteral("数据库从结构版本 %1 升级到 %2 失败，数据库保持原样（升级前的备份：%3）：%4")
                .arg(result.From, result.To, result.Backup, e.message());
        appendToLog(message);
        throw EConfigError(message);
    }
    appendToLog(QStringLiteral("数据库已从结构版本 %1 升级到 %2（%3），升级前的备份：%4")
                    .arg(result.From, result.To, result.Applied.join(QStringLiteral("、")), result.Backup));
    return result;
}

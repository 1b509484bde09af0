#pragma once
// A stand-alone installation's database follows the programs: at every start
// the schema files it lacks are applied, after a backup of the database
// beside the daily ones ("DataBak_" + yyyyMMdd + "_before_" + its version +
// ".bf", which the daily backups' pruning leaves alone), all of them in one
// transaction, so a failure leaves the database as it was. A database that a
// newer version of the programs made is refused. Every upgrade and every
// failure is appended to the installation's upgrade log.

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

struct TDatabaseConfig;

struct TLocalUpgradeResult {
    QStringList Applied; // empty: the database was current
    QString Backup; // the backup made before, when there was an upgrade
    QString From; // the database's version before
    QString To; // the programs' version
};

// The upgrade log: ProgramDir + "数据库升级记录.log".
QString LocalUpgradeLogPath();
// The name of the backup made before upgrading from the version on the day.
QString UpgradeBackupName(const QString& fromVersion, const QDate& day);

// Brings the database of the configuration to the programs' schema; info
// tells what it does (for a progress window). Throws EConfigError with what
// the user is to know (a newer database, a failed backup or upgrade) and
// EDatabaseError when the database cannot be reached.
TLocalUpgradeResult UpgradeLocalDatabase(const TDatabaseConfig& config, const QString& backupFolder,
                                         const std::function<void(const QString&)>& info = {});

/*
 * Turns a TNetworkSettings into the stored entries of ValidDataBase, as lines for a client's file
 * or written into statistics.ini, and gives the connection parameters for the same values.
 * WriteNetworkSettings writes a scratch file first, reads it back with ReadDatabaseConfig under
 * the client defaults, and writes the real file only when every value read back matches. A
 * mismatch or a write failure is thrown rather than returned.
 */
#include "common/config/NetworkSettings.h"

#include "common/config/ConnectionStrings.h"
#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"
#include "common/database/PgParams.h"
#include "common/errors/VarnelError.h"

#include <QTemporaryDir>

TPgParams TNetworkSettings::params() const
{
    // The password stays plain here; only the stored entries are scrambled.
    TPgParams p;
    p.host = ServerName;
    p.port = Port;
    p.database = Database;
    p.user = LogId;
    p.password = LogPassword;
    return p;
}

QVector<QPair<QString, QString>> NetworkSettingsEntries(const TNetworkSettings& s)
{
    // The port is stored as decimal text and reads back through portNumber, which keeps only 1 to
    // 65535.
    return {
        {QStringLiteral("ServerName"), s.ServerName},
        {QStringLiteral("PORT"), QString::number(s.Port)},
        {QStringLiteral("Database"), s.Database},
        {QStringLiteral("LogId"), s.LogId},
        {QStringLiteral("LogPassword"), ScrambleText(s.LogPassword)},
        {QStringLiteral("VersionType"), ScrambleText(VersionTypeName(s.Kind))},
    };
}

QStringList NetworkSettingsLines(const TNetworkSettings& settings)
{
    QStringList lines{QLatin1Char('[') + QLatin1String(kDatabaseSection) + QLatin1Char(']')};
    for (const auto& [key, value] : NetworkSettingsEntries(settings))
        lines << key + QLatin1Char('=') + TIniFile::encodeValue(value);
    return lines;
}

namespace {

void writeEntries(const QString& iniPath, const TNetworkSettings& settings)
{
    // Each writeString rewrites the whole file, so the file is saved once per entry and once more
    // for the provider.
    TIniFile ini(iniPath);
    for (const auto& [key, value] : NetworkSettingsEntries(settings))
        ini.writeString(QLatin1String(kDatabaseSection), key, value);
    // An SQL Server provider left from another installation would refuse
    // every connection.
    if (IsSqlServerProvider(ini.readString(QLatin1String(kDatabaseSection), QStringLiteral("Provider"), QString())))
        ini.writeString(QLatin1String(kDatabaseSection), QStringLiteral("Provider"),
                        TDatabaseConfigDefaults::client().provider);
}

} // namespace

void WriteNetworkSettings(const QString& iniPath, const TNetworkSettings& settings)
{
    // The kind must be a network kind with a name; vtUnknown passes the first test and fails the
    // second.
    if (!IsNetworkInstallation(settings.Kind) || VersionTypeName(settings.Kind).isEmpty())
        throw EConfigError(QStringLiteral("网络版的安装类型必须是 vtNetWorkClient、vtNetWorkServer 或 vtArea。"));
    // Tried on a scratch file first, so the user's file never holds settings
    // that read back otherwise.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw EFOpenError(QStringLiteral("无法创建临时文件夹：%1").arg(scratch.errorString()));
    // The scratch folder and the trial file in it are removed when scratch goes out of scope.
    const QString trial = scratch.filePath(QLatin1String(kStatisticsIniName));
    writeEntries(trial, settings);
    // The client defaults read VersionType scrambled, which is how the entries store it.
    const TDatabaseConfig read = ReadDatabaseConfig(trial);
    // Checked on its own to give the password its own message.
    if (read.logPassword != settings.LogPassword)
        throw EConfigError(
            QStringLiteral("该数据库密码含有 statistics.ini 无法保存的字符，请为数据库账户换一个密码。"));
    // Port 70000 is written as "70000" but reads back as 0, so it differs and is rejected.
    if (read.serverName != settings.ServerName || read.database != settings.Database || read.logId != settings.LogId
        || read.portNumber() != settings.Port || read.versionType() != settings.Kind)
        throw EConfigError(QStringLiteral("statistics.ini 无法保存这些设置，请检查服务器、数据库和账户的名称。"));
    // The real file is written only after the trial file read back the same settings.
    writeEntries(iniPath, settings);
}

#include "receiver/ReceiverInstallation.h"

#include "client/shell/DMComPty.h"
#include "client/shell/DailyBackup.h"
#include "client/shell/LocalUpgrade.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/database/LocalServer.h"
#include "common/delivery/SigningKey.h"
#include "common/errors/VarnelError.h"
#include "receiver/ReceiverLocalStart.h"
#include "receiver/ReceiverSettings.h"

#include <QFileInfo>

namespace {

void say(const std::function<void(const QString&)>& info, const QString& text)
{
    if (info)
        info(text);
}

// Whether the settings say "stand-alone" as the client writes it (the key
// present: files of receivers set up by hand long ago have none and name
// their server).
bool saysStandAlone(const QString& ini)
{
    return TIniFile(ini).hasKey(QLatin1String(kDatabaseSection), QStringLiteral("VersionType"))
        && ReadDatabaseConfig(ini).versionType() == TVersionType::vtSingle;
}

// Whether the settings give the account a password of its own.
bool hasOwnPassword(const QString& ini)
{
    const TIniFile file(ini);
    const QString section = QLatin1String(kDatabaseSection);
    return file.hasKey(section, QStringLiteral("LogPassword"))
        && file.readString(section, QStringLiteral("LogPassword"), QString()) != DefaultLogPasswordText();
}

} // namespace

void PrepareReceiverInstallation(TReceiverSettings& settings, const std::function<void(const QString&)>& info,
                                 const std::function<bool()>& keepWaiting)
{
    const QString ini = StatisticsIniPath();
    if (!QFileInfo::exists(ini)) {
        EnsureStatisticsIni();
        say(info, QStringLiteral("安装文件夹中没有设置，已建立单机安装：%1").arg(ini));
    }
    const bool standAlone = saysStandAlone(ini);
    if (standAlone && !LocalServer::Exists()) {
        say(info, QStringLiteral("首次启动，正在创建本地数据库..."));
        TDatabaseConfig config = ReadDatabaseConfig(ini);
        LocalServer::Create(config, [&](const QString& text, int) { say(info, text); });
        say(info, QStringLiteral("本地数据库已创建：%1").arg(LocalServer::DataDir()));
    }
    if (!LocalServer::Exists() && !hasOwnPassword(ini))
        throw EConfigError(QStringLiteral("%1 中没有数据库账户的密码，接收服务不用内置账户连接别处的数据库服务器。"
                                          "网络安装请先在本安装文件夹上运行 Varnel --configure-network；"
                                          "单机安装请移走该文件，接收服务启动时会建立本地数据库。")
                               .arg(ini));

    settings = TReceiverSettings::read(ini);
    if (!StartLocalDatabaseForReceiver(settings, keepWaiting))
        throw EDatabaseError(QStringLiteral("本地数据库服务未能启动（%1）。").arg(LocalServer::LogFile()));
    if (standAlone && LocalServer::Exists()) {
        // The installation's own database follows the programs.
        const TLocalUpgradeResult upgrade = UpgradeLocalDatabase(ReadDatabaseConfig(ini), DailyBackup::Folder(), info);
        if (!upgrade.Applied.isEmpty())
            say(info, QStringLiteral("数据库已从 %1 升级到 %2。").arg(upgrade.From, upgrade.To));
    }
    settings = TReceiverSettings::read(ini);
    // The installation's signing key, made once; the program's packages
    // are signed with it.
    try {
        say(info,
            QStringLiteral("本安装的签名密钥指纹：%1")
                .arg(TSigningKey::LoadOrCreate(TSigningKey::DefaultPath()).fingerprint()));
    } catch (const EVarnelError& e) {
        say(info, e.message());
    }
}

#include "common/queue/QueueSettings.h"

#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"

namespace {

int portValue(const TIniFile& ini, const char* key, int fallback)
{
    bool ok = false;
    const int v = ini.readString(QLatin1String(kQueueSection), QLatin1String(key), QString()).toInt(&ok);
    return ok && v > 0 && v < 65536 ? v : fallback;
}

} // namespace

QString DefaultQueueAccount() { return QStringLiteral("varnel"); }

TQueueSettings ReadQueueSettings(const QString& iniPath)
{
    const TIniFile ini(iniPath);
    const QString section = QLatin1String(kQueueSection);
    TQueueSettings s;
    s.Account = ini.readString(section, QStringLiteral("Account"), QString());
    if (s.Account.isEmpty())
        s.Account = DefaultQueueAccount();
    const QString scrambled = ini.readString(section, QStringLiteral("Password"), QString());
    s.Password = scrambled.isEmpty() ? QString() : UnscrambleText(scrambled);
    s.Port = portValue(ini, "Port", 5672);
    s.ManagementPort = portValue(ini, "ManagementPort", 15672);
    s.Host = ini.readString(section, QStringLiteral("Host"), QString()).trimmed();
    return s;
}

bool QueueWanted(const QString& iniPath)
{
    if (IsNetworkInstallation(ReadDatabaseConfig(iniPath).versionType()))
        return true;
    const TIniFile ini(iniPath);
    for (const char* key : {"Account", "Password", "Port", "ManagementPort", "Host"}) {
        if (ini.hasKey(QLatin1String(kQueueSection), QLatin1String(key)))
            return true;
    }
    return false;
}

void WriteQueueSettings(const QString& iniPath, const TQueueSettings& settings)
{
    TIniFile ini(iniPath);
    const QString section = QLatin1String(kQueueSection);
    ini.writeString(section, QStringLiteral("Account"), settings.Account);
    ini.writeString(section, QStringLiteral("Password"), ScrambleText(settings.Password));
    ini.writeString(section, QStringLiteral("Port"), QString::number(settings.Port));
    ini.writeString(section, QStringLiteral("ManagementPort"), QString::number(settings.ManagementPort));
    if (!settings.Host.isEmpty() || ini.hasKey(section, QStringLiteral("Host")))
        ini.writeString(section, QStringLiteral("Host"), settings.Host);
}

QString QueueHostOf(const QString& serverName)
{
    if (serverName == QLatin1String("LOCALHOST") || serverName == QLatin1String("localhost"))
        return QStringLiteral("127.0.0.1");
    return serverName;
}

TBrokerSettings BrokerSettingsOf(const TQueueSettings& settings, const QString& databaseServer)
{
    TBrokerSettings b;
    b.host = QueueHostOf(settings.Host.isEmpty() ? databaseServer : settings.Host);
    b.port = settings.Port;
    b.managementPort = settings.ManagementPort;
    b.account = settings.Account;
    b.password = settings.Password;
    return b;
}

void CheckAndWriteQueueSettings(const QString& iniPath, const TQueueSettings& settings, const QString& databaseServer)
{
    if (settings.Password.isEmpty())
        throw EQueueError(QStringLiteral("没有给出消息队列账户“%1”的密码。").arg(settings.Account));
    auto broker = CreateMessageBroker();
    broker->Connect(BrokerSettingsOf(settings, databaseServer));
    broker->Disconnect();
    WriteQueueSettings(iniPath, settings);
}

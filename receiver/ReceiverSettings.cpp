#include "receiver/ReceiverSettings.h"

#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"

TReceiverSettings TReceiverSettings::read(const QString& iniPath)
{
    TReceiverSettings s;
    s.database = ReadDatabaseConfig(iniPath, TDatabaseConfigDefaults::receiver());
    const TIniFile ini(iniPath);
    const QString section = QStringLiteral("Receiver");
    auto value = [&](const char* key, const QString& def) { return ini.readString(section, QLatin1String(key), def); };
    s.listenAddress = value("ListenAddress", QString());
    bool ok = false;
    const int stall = value("StallTimeout", QStringLiteral("60")).toInt(&ok);
    if (ok && stall > 0)
        s.stallTimeoutMs = stall * 1000;
    const qint64 cap = value("MaxFileSize", QString()).toLongLong(&ok);
    if (ok && cap >= 0)
        s.maxFileSize = cap;
    const qint64 rate = value("MinTransferRate", QString()).toLongLong(&ok);
    if (ok && rate > 0)
        s.minTransferRate = rate;
    const int connections = value("MaxConnections", QString()).toInt(&ok);
    if (ok && connections > 0)
        s.maxConnections = connections;
    s.allowedPeers = value("AllowedPeers", QString());
    s.localUser = value("LocalUser", QStringLiteral("SYSTEM"));
    s.localPassword = ini.hasKey(section, QStringLiteral("LocalPassword"))
        ? UnscrambleText(value("LocalPassword", QString()))
        : QStringLiteral("KRT40715093");
    s.localDatabase = value("LocalDatabase", QStringLiteral("VARNEL7"));
    return s;
}

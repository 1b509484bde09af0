/*
 * Builds a TReceiverSettings from the ini file at iniPath. The database part comes from the shared
 * reader with the receiver's own defaults. Each key of section "Receiver" then replaces the
 * struct's default only when it parses and lies in range; otherwise the default stays.
 */
#include "receiver/ReceiverSettings.h"

#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"

TReceiverSettings TReceiverSettings::read(const QString& iniPath)
{
    TReceiverSettings s;
    s.database = ReadDatabaseConfig(iniPath, TDatabaseConfigDefaults::receiver());
    const TIniFile ini(iniPath);
    const QString section = QStringLiteral("Receiver");
    // Reads a key of section "Receiver" as text, giving def when the key is missing.
    auto value = [&](const char* key, const QString& def) { return ini.readString(section, QLatin1String(key), def); };
    s.listenAddress = value("ListenAddress", QString());
    bool ok = false;
    // Seconds in the file, milliseconds in the struct: "90" gives 90000. A non-number, 0 or a
    // negative value keeps 60000.
    const int stall = value("StallTimeout", QStringLiteral("60")).toInt(&ok);
    if (ok && stall > 0)
        s.stallTimeoutMs = stall * 1000;
    // Unlike the other numbers, 0 is accepted here. An empty or missing value fails toLongLong, so
    // the 1 GiB default stays.
    const qint64 cap = value("MaxFileSize", QString()).toLongLong(&ok);
    if (ok && cap >= 0)
        s.maxFileSize = cap;
    const qint64 rate = value("MinTransferRate", QString()).toLongLong(&ok);
    if (ok && rate > 0)
        s.minTransferRate = rate;
    const int connections = value("MaxConnections", QString()).toInt(&ok);
    if (ok && connections > 0)
        s.maxConnections = connections;
    const int idle = value("IdleTimeout", QString()).toInt(&ok);
    if (ok && idle > 0)
        s.idleTimeoutMs = idle * 1000;
    const int places = value("ReceiveSlots", QString()).toInt(&ok);
    if (ok && places > 0)
        s.receiveSlots = places;
    const int slotWait = value("SlotWait", QString()).toInt(&ok);
    if (ok && slotWait > 0)
        s.slotWaitMs = slotWait * 1000;
    s.allowedPeers = value("AllowedPeers", QString());
    const QString intake = value("QueueIntake", QString()).toLower();
    // Only "1", "true" or "yes", in any case, turn intake on; anything else, empty included,
    // leaves it off.
    s.queueIntake = intake == QLatin1String("1") || intake == QLatin1String("true") || intake == QLatin1String("yes");
    s.localUser = value("LocalUser", QStringLiteral("SYSTEM"));
    // A present LocalPassword key is unscrambled even when its value is empty; only a missing key
    // falls back to the built-in default.
    s.localPassword = ini.hasKey(section, QStringLiteral("LocalPassword"))
        ? UnscrambleText(value("LocalPassword", QString()))
        : QStringLiteral("KRT40715093");
    s.localDatabase = value("LocalDatabase", QStringLiteral("VARNEL7"));
    return s;
}

/*
 * Reads and writes the MessageQueue section of an ini file as TQueueSettings and turns those into
 * the TBrokerSettings a broker connection needs. ReadQueueSettings fills in defaults for blank
 * values: the account, the ports (which depend on whether Tls is on) and the flags (through
 * flagValue). WriteQueueSettings writes the settings back and adds optional keys only when they
 * hold a value or were already there. CheckAndWriteQueueSettings first connects with the settings
 * through CreateMessageBroker, so a failing login throws before the file is touched.
 */
#include "common/queue/QueueSettings.h"

#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"

namespace {

// A port from the section, or fallback when the key is missing, is not a number or lies outside 1
// to 65535; "0", "70000" and "abc" all give fallback.
int portValue(const TIniFile& ini, const char* key, int fallback)
{
    bool ok = false;
    const int v = ini.readString(QLatin1String(kQueueSection), QLatin1String(key), QString()).toInt(&ok);
    return ok && v > 0 && v < 65536 ? v : fallback;
}

bool flagValue(const TIniFile& ini, const char* key, bool fallback)
{
    const QString v = ini.readString(QLatin1String(kQueueSection), QLatin1String(key), QString()).trimmed();
    if (v.isEmpty())
        return fallback;
    // Any non-blank value other than "0", "false" or "no" (case ignored, after trimming) counts as
    // on, so "off" reads as true and " No " as false.
    return v != QLatin1String("0") && v.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0
        && v.compare(QLatin1String("no"), Qt::CaseInsensitive) != 0;
}

// The keys QueueWanted looks for; any one of them present in the section makes a stand-alone
// installation use a queue.
const char* const kKeys[] = {"Account",       "Password",        "Port",          "ManagementPort", "Host",
                             "Tls",           "TlsCaFile",       "TlsCertFile",   "TlsKeyFile",     "TlsVerifyHostName",
                             "ForwardCaFile", "ForwardCertFile", "ForwardKeyFile"};

} // namespace

int DefaultQueuePort(bool tls) { return tls ? 5671 : 5672; }
int DefaultQueueManagementPort(bool tls) { return tls ? 15671 : 15672; }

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
    // An empty stored password stays empty and is not unscrambled, which lets
    // CheckAndWriteQueueSettings refuse it.
    s.Password = scrambled.isEmpty() ? QString() : UnscrambleText(scrambled);
    s.Tls.enabled = flagValue(ini, "Tls", false);
    s.Tls.caFile = ini.readString(section, QStringLiteral("TlsCaFile"), QString()).trimmed();
    s.Tls.certFile = ini.readString(section, QStringLiteral("TlsCertFile"), QString()).trimmed();
    s.Tls.keyFile = ini.readString(section, QStringLiteral("TlsKeyFile"), QString()).trimmed();
    s.Tls.verifyHostName = flagValue(ini, "TlsVerifyHostName", true);
    s.Forward.caFile = ini.readString(section, QStringLiteral("ForwardCaFile"), QString()).trimmed();
    s.Forward.certFile = ini.readString(section, QStringLiteral("ForwardCertFile"), QString()).trimmed();
    s.Forward.keyFile = ini.readString(section, QStringLiteral("ForwardKeyFile"), QString()).trimmed();
    // The ports are read after Tls so that a missing port gets the matching default: with Tls=1
    // and no Port, 5671.
    s.Port = portValue(ini, "Port", DefaultQueuePort(s.Tls.enabled));
    s.ManagementPort = portValue(ini, "ManagementPort", DefaultQueueManagementPort(s.Tls.enabled));
    s.Host = ini.readString(section, QStringLiteral("Host"), QString()).trimmed();
    return s;
}

bool QueueWanted(const QString& iniPath)
{
    // A network installation wants a queue whatever the section holds, so the ini keys are only
    // checked for a stand-alone one.
    if (IsNetworkInstallation(ReadDatabaseConfig(iniPath).versionType()))
        return true;
    const TIniFile ini(iniPath);
    for (const char* key : kKeys) {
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
    // Host is written only when set or already present, so an unconfigured host leaves no key, and
    // an existing key is emptied, which reads back as the database server.
    if (!settings.Host.isEmpty() || ini.hasKey(section, QStringLiteral("Host")))
        ini.writeString(section, QStringLiteral("Host"), settings.Host);
    // Without TLS its keys are left out (or emptied when they were there).
    const auto writeOptional = [&](const char* key, const QString& value) {
        if (!value.isEmpty() || ini.hasKey(section, QLatin1String(key)))
            ini.writeString(section, QLatin1String(key), value);
    };
    const TBrokerTls& tls = settings.Tls;
    // When TLS is off, Tls and its file keys are written only if they already exist, and then as
    // empty values, which read back as off and no files.
    writeOptional("Tls", tls.enabled ? QStringLiteral("1") : QString());
    writeOptional("TlsCaFile", tls.enabled ? tls.caFile : QString());
    writeOptional("TlsCertFile", tls.enabled ? tls.certFile : QString());
    writeOptional("TlsKeyFile", tls.enabled ? tls.keyFile : QString());
    // Only a switched-off name check is stored, as "0"; the default is written as empty, which
    // flagValue reads back as true.
    writeOptional("TlsVerifyHostName", tls.enabled && !tls.verifyHostName ? QStringLiteral("0") : QString());
    // The forwarding keys are written whether or not TLS is on, since they describe how the broker
    // logs in at the remote broker.
    writeOptional("ForwardCaFile", settings.Forward.caFile);
    writeOptional("ForwardCertFile", settings.Forward.certFile);
    writeOptional("ForwardKeyFile", settings.Forward.keyFile);
}

QString QueueHostOf(const QString& serverName)
{
    // Only these two exact spellings are mapped; "Localhost", for example, is passed through
    // unchanged.
    if (serverName == QLatin1String("LOCALHOST") || serverName == QLatin1String("localhost"))
        return QStringLiteral("127.0.0.1");
    return serverName;
}

TBrokerSettings BrokerSettingsOf(const TQueueSettings& settings, const QString& databaseServer)
{
    TBrokerSettings b;
    // A configured Host takes precedence over the database server's name.
    const QString host = settings.Host.isEmpty() ? databaseServer : settings.Host;
    // With TLS the name stays as written: the broker's certificate names it.
    b.host = settings.Tls.enabled ? host : QueueHostOf(host);
    b.port = settings.Port;
    b.managementPort = settings.ManagementPort;
    b.account = settings.Account;
    b.password = settings.Password;
    b.tls = settings.Tls;
    b.forward = settings.Forward;
    return b;
}

void CheckAndWriteQueueSettings(const QString& iniPath, const TQueueSettings& settings, const QString& databaseServer)
{
    // The password is checked before any connection is tried, so nothing is sent to the broker
    // without one.
    if (settings.Password.isEmpty())
        throw EQueueError(QStringLiteral("没有给出消息队列账户“%1”的密码。").arg(settings.Account));
    auto broker = CreateMessageBroker();
    // Connect throws EQueueError when the broker cannot be reached or refuses the login, which
    // leaves WriteQueueSettings unreached; the connection is only a test and is closed at once.
    broker->Connect(BrokerSettingsOf(settings, databaseServer));
    broker->Disconnect();
    WriteQueueSettings(iniPath, settings);
}

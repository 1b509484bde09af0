/*
 * Reads section ValidDataBase of statistics.ini into a TDatabaseConfig, falling back key by key on
 * per-program defaults, and maps installation kind names to the enum by their position in one
 * table. The password, and the kind when the defaults carry a scrambled kind, go through
 * UnscrambleText even when the default is used, so those defaults are kept in stored form. The
 * local cluster's superuser is read from its own section the same way.
 */
#include "common/config/DatabaseConfig.h"

#include "common/config/IniFile.h"
#include "common/config/ProgramDir.h"
#include "common/config/Scrambler.h"

#include <array>

namespace {

// A name's index is the numeric value of its TVersionType, so this order must follow the enum:
// index 2 is vtNetWorkServer.
constexpr std::array<const char*, 4> kVersionNames = {"vtSingle", "vtNetWorkClient", "vtNetWorkServer", "vtArea"};

// Converts one numeric key; false stops the conversion of the keys after it.
bool convertWholeNumber(const QString& text, int* target)
{
    bool ok = false;
    // Base 10 after trimming: " 8000 " gives 8000, while "8k" or an empty text fails and leaves
    // the target untouched.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return false;
    *target = value;
    return true;
}

} // namespace

TVersionType VersionTypeFromName(const QString& name)
{
    const QString trimmed = name.trimmed();
    // " VTAREA " trims to "VTAREA", matches index 3 ignoring case and gives vtArea; a name
    // matching none gives vtUnknown.
    for (std::size_t i = 0; i < kVersionNames.size(); ++i) {
        if (trimmed.compare(QLatin1String(kVersionNames[i]), Qt::CaseInsensitive) == 0)
            return static_cast<TVersionType>(i);
    }
    return TVersionType::vtUnknown;
}

QString VersionTypeName(TVersionType type)
{
    const auto index = static_cast<std::size_t>(type);
    // vtUnknown (255) lies past the table and so has an empty name, which WriteNetworkSettings
    // checks to reject it.
    return index < kVersionNames.size() ? QLatin1String(kVersionNames[index]) : QString();
}

QString TDatabaseConfig::effectiveServer() const
{
    // The kind is parsed from versionTypeName on each call.
    return versionType() == TVersionType::vtSingle ? QStringLiteral("LOCALHOST") : serverName;
}

int TDatabaseConfig::portNumber() const
{
    bool ok = false;
    const int p = port.trimmed().toInt(&ok);
    // "54321" gives 54321; "0", "70000" or "abc" give 0.
    return ok && p > 0 && p < 65536 ? p : 0;
}

QString DefaultLogPasswordText() { return QStringLiteral("kb"); }

TDatabaseConfigDefaults TDatabaseConfigDefaults::client()
{
    TDatabaseConfigDefaults d;
    d.logPasswordScrambled = DefaultLogPasswordText();
    // A fresh installation without a configuration is a stand-alone one.
    d.versionTypeScrambled = ScrambleText(QStringLiteral("vtSingle"));
    return d;
}

TDatabaseConfigDefaults TDatabaseConfigDefaults::receiver()
{
    TDatabaseConfigDefaults d;
    d.logPasswordScrambled = DefaultLogPasswordText();
    // An empty versionTypeScrambled makes the receiver read VersionType as plain text, with this
    // as its fallback.
    d.versionTypePlainDefault = QStringLiteral("vtSingle");
    return d;
}

TDatabaseConfig ReadDatabaseConfig(const QString& iniPath, const TDatabaseConfigDefaults& defaults)
{
    const TIniFile ini(iniPath);
    const QString section = QLatin1String(kDatabaseSection);
    auto read = [&](const char* key, const QString& def) { return ini.readString(section, QLatin1String(key), def); };

    TDatabaseConfig c;
    c.provider = read("Provider", defaults.provider);
    c.driver = read("DRIVER", defaults.driver);
    c.serverName = read("ServerName", defaults.serverName);
    c.database = read("Database", defaults.database);
    c.logId = read("LogId", defaults.logId);
    // A missing key unscrambles the default as well, so the default must be held in scrambled
    // form.
    c.logPassword = UnscrambleText(read("LogPassword", defaults.logPasswordScrambled));
    c.port = read("PORT", defaults.port);
    c.userName = read("UserName", defaults.userName);
    if (!defaults.versionTypeScrambled.isEmpty())
        c.versionTypeName = UnscrambleText(read("VersionType", defaults.versionTypeScrambled));
    else
        c.versionTypeName = read("VersionType", defaults.versionTypePlainDefault);

    // The && chain stops at the first failure: with Fetch "abc", fetchCount stays 5000 and
    // changeDegree and initRecordCount stay 0 from the struct, not the "10" and "1000" fallbacks.
    convertWholeNumber(read("Fetch", QStringLiteral("5000")), &c.fetchCount)
        && convertWholeNumber(read("ChangeDegree", QStringLiteral("10")), &c.changeDegree)
        && convertWholeNumber(read("InitRecordCount", QStringLiteral("1000")), &c.initRecordCount);
    return c;
}

QString StatisticsIniPath() { return ProgramPath(QLatin1String(kStatisticsIniName)); }

TLocalSuperUser ReadLocalSuperUser(const QString& iniPath)
{
    const TIniFile ini(iniPath);
    const QString section = QLatin1String(kLocalDatabaseSection);
    TLocalSuperUser s;
    s.user = ini.readString(section, QStringLiteral("SuperUser"), QString());
    // Without section LocalDatabase both fields come back empty.
    s.password = UnscrambleText(ini.readString(section, QStringLiteral("SuperPassword"), QString()));
    return s;
}

/*
 * Supplies the archive password: the unscrambled ini value when the key exists, otherwise the
 * built-in default.
 */
#include "common/package/PackageSettings.h"

#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"

QString DefaultArchivePassword() { return QStringLiteral("r4Kd%Tq9mW2zXe7L"); }

QString ArchivePassword(const QString& iniPath)
{
    const TIniFile ini(iniPath);
    // The default applies only when the key is absent. A key that is present is always
    // unscrambled, whatever it holds.
    if (!ini.hasKey(QStringLiteral("Package"), QStringLiteral("ArchivePassword")))
        return DefaultArchivePassword();
    return UnscrambleText(ini.readString(QStringLiteral("Package"), QStringLiteral("ArchivePassword"), QString()));
}

QString ArchivePassword() { return ArchivePassword(StatisticsIniPath()); }

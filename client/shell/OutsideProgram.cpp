/*
 * Turns a name read from the Programs section of statistics.ini into an executable path and starts
 * the data synchronisation program. ConfiguredProgramName supplies the name and OutsideProgramPath
 * resolves it. StartDataSyncProgram launches the result detached, with the programs' folder as its
 * working directory.
 */
#include "client/shell/OutsideProgram.h"

#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/config/ProgramDir.h"
#include "common/errors/VarnelError.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {
const QString kSyncKey = QStringLiteral("SyncProgram");
const QString kSyncDefault = QStringLiteral("brindle");
} // namespace

QString ConfiguredProgramName(const QString& key, const QString& defaultName)
{
    const TIniFile ini(StatisticsIniPath());
    const QString name = ini.readString(QStringLiteral("Programs"), key, defaultName).trimmed();
    // A key that is missing, empty or only spaces falls back to defaultName.
    return name.isEmpty() ? defaultName : name;
}

QString OutsideProgramPath(const QString& key, const QString& defaultName)
{
    const QString name = ConfiguredProgramName(key, defaultName);
    if (QFileInfo(name).isAbsolute())
        return QFileInfo(name).isExecutable() && QFileInfo(name).isFile() ? name : QString();
    const QString beside = ProgramPath(name);
    if (QFileInfo(beside).isExecutable() && QFileInfo(beside).isFile())
        return beside;
    // Empty when PATH holds no such executable, which StartDataSyncProgram treats as not
    // installed.
    return QStandardPaths::findExecutable(name);
}

QString DataSyncProgramPath() { return OutsideProgramPath(kSyncKey, kSyncDefault); }

QString DataSyncNotInstalledMessage()
{
    return QStringLiteral("数据同步程序“%1”未安装。请在 %2 的 [Programs] 节中用 SyncProgram 指定它。")
        .arg(ConfiguredProgramName(kSyncKey, kSyncDefault), StatisticsIniPath());
}

void StartDataSyncProgram(quintptr windowId)
{
    const QString path = DataSyncProgramPath();
    if (path.isEmpty())
        throw EConfigError(DataSyncNotInstalledMessage());
    if (!QProcess::startDetached(path, {QString::number(windowId)}, ProgramDir()))
        throw EConfigError(QStringLiteral("数据同步程序 %1 无法启动。").arg(path));
}

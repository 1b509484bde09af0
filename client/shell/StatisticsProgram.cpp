/*
 * Finds, checks and starts the separate statistics program. The path comes from the program
 * lookup, and the running check scans the system's processes by executable name. Starting refuses
 * a program that is missing or already running.
 */
#include "client/shell/StatisticsProgram.h"

#include "client/shell/OutsideProgram.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/config/ProgramDir.h"
#include "common/errors/VarnelError.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {
// The name configured under StatProgram, used for messages and for the running check when no
// executable was found.
QString configuredName() { return ConfiguredProgramName(QStringLiteral("StatProgram"), QStringLiteral("Meridan")); }

bool isRunning(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // Only numbered process folders have an exe link; for other entries, and for processes whose
    // link cannot be read, the target is empty and they are skipped.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString exe = QFileInfo(QStringLiteral("/proc/") + pid + QStringLiteral("/exe")).symLinkTarget();
        if (!exe.isEmpty() && QFileInfo(exe).fileName() == name)
            return true;
    }
    return false;
}
} // namespace

QString StatisticsProgramPath() { return OutsideProgramPath(QStringLiteral("StatProgram"), QStringLiteral("Meridan")); }

bool StatisticsProgramRunning()
{
    const QString path = StatisticsProgramPath();
    // When nothing is installed, a process carrying the configured name still counts as running.
    return isRunning(path.isEmpty() ? configuredName() : path);
}

QStringList StatisticsProgramArguments(const QString& orgCode, const QString& kindName, const QString& userLog)
{
    // One argument, not three: "0101", "K" and "u" give "0101&&K&&u".
    return {orgCode + QStringLiteral("&&") + kindName + QStringLiteral("&&") + userLog};
}

void StartStatisticsProgram(const QString& orgCode, const QString& kindName, const QString& userLog)
{
    const QString path = StatisticsProgramPath();
    if (path.isEmpty())
        throw EConfigError(
            QStringLiteral("统计程序“%1”未安装。请在 statistics.ini 的 [Programs] 节中用 StatProgram 指定它。")
                .arg(configuredName()));
    // The order of checks matters: a missing program is reported before a running one, and nothing
    // starts while one runs.
    if (isRunning(path))
        throw EConfigError(QStringLiteral("报表程序已运行！"));
    if (!QProcess::startDetached(path, StatisticsProgramArguments(orgCode, kindName, userLog), ProgramDir()))
        throw EConfigError(QStringLiteral("统计程序 %1 无法启动。").arg(path));
}

#pragma once
#include <QString>
#include <QStringList>

// The separate statistics program, started from the main menu with the
// argument orgCode + "&&" + installation kind + "&&" + login name. Which
// program it is comes from key StatProgram of section Programs of
// statistics.ini (default "Meridan"), found in the installation folder or
// on the PATH.
QString StatisticsProgramPath(); // empty when it is not installed
QStringList StatisticsProgramArguments(const QString& orgCode, const QString& kindName, const QString& userLog);
// Whether it is running now (a process of its executable's name).
bool StatisticsProgramRunning();
// Starts it without waiting. Throws EConfigError when it is not installed,
// is already running, or cannot be started.
void StartStatisticsProgram(const QString& orgCode, const QString& kindName, const QString& userLog);

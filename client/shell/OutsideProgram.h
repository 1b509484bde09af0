#pragma once
// Outside programs the client starts (the statistics program, the data
// synchronisation program): which one is named by a key of section Programs
// of statistics.ini, and it is looked for in the installation folder, then
// on the PATH (an absolute name is taken as it stands).

#include <QString>
#include <QStringList>

QString ConfiguredProgramName(const QString& key, const QString& defaultName);
// The executable's path; empty when it is not installed.
QString OutsideProgramPath(const QString& key, const QString& defaultName);

// The data synchronisation program: key SyncProgram, default "brindle".
// It gets the starting window's id in decimal as its one argument.
QString DataSyncProgramPath();
QString DataSyncNotInstalledMessage();
// Starts it without waiting. Throws EConfigError when it is not installed or
// cannot be started.
void StartDataSyncProgram(quintptr windowId);

#pragma once
// The administrator's command for the signing keys this installation
// trusts: lists the pinned keys and the setting, pins the key of a sending
// organization by the fingerprint its administrator reads out, removes a
// pin (the next signed package of the organization pins its key again), and
// turns the demand for signatures on or off. It works on the installation's
// database as its settings name it (statistics.ini).

#include "client/shell/SetupCommands.h"

#include <QStringList>

int RunPackageSigners(const QStringList& args, const TSetupIo& io);
void InstallPackageSignersCommand();

#pragma once
// The receiver's own installation made ready before it connects, with the
// code the client starts with: a folder without settings becomes a
// stand-alone installation (statistics.ini as `Varnel --stand-alone` writes
// it), whose local database is created on the first start and brought to the
// programs' schema at every start (a backup first, as the client does). An
// installation whose settings name an outside server must name an account
// with a password of its own: the built-in account is never tried against a
// server the installation did not make.

#include <QString>

#include <functional>

struct TReceiverSettings;

// Prepares the installation and starts its local database when it has one
// (keepWaiting as for StartLocalDatabaseForReceiver); settings are read
// again afterwards. info tells what it does. Throws EConfigError with what
// to do, EDatabaseError when the local database cannot be reached.
void PrepareReceiverInstallation(TReceiverSettings& settings, const std::function<void(const QString&)>& info,
                                 const std::function<bool()>& keepWaiting);

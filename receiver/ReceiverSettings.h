#pragma once
#include "common/config/DatabaseConfig.h"

#include <QString>

// What the receiver reads from statistics.ini: section ValidDataBase as the
// other programs do (its own defaults), and section "Receiver":
//   ListenAddress  address to listen on (default: every address)
//   StallTimeout   seconds a peer may stay silent in a round (default 60)
//   MaxFileSize    largest file accepted, in bytes (default 1 GiB)
//   LocalUser, LocalPassword (stored scrambled), LocalDatabase: the account
//                  the local database is pinged with while it starts
//                  (defaults "SYSTEM", "KRT40715093", "VARNEL7")
struct TReceiverSettings {
    TDatabaseConfig database;
    QString listenAddress;
    int stallTimeoutMs = 60000;
    qint64 maxFileSize = qint64(1) << 30;
    QString localUser;
    QString localPassword;
    QString localDatabase;

    static TReceiverSettings read(const QString& iniPath);
};

#pragma once
#include "common/config/DatabaseConfig.h"

#include <QString>

// What the receiver reads from statistics.ini: section ValidDataBase as the
// other programs do (its own defaults), and section "Receiver":
//   ListenAddress  address to listen on (default: every address)
//   StallTimeout   seconds a peer may stay silent in a round (default 60)
//   MaxFileSize    largest file accepted, in bytes (default 1 GiB)
//   MinTransferRate  bytes per second a file must at least arrive at: a
//                  file must be complete within StallTimeout plus its size at
//                  this rate (default 16384)
//   MaxConnections connections served at once (default 64); a newcomer
//                  beyond them takes the place of a connection that has
//                  been idle at least 5 seconds, or else is refused
//   IdleTimeout    seconds a connection may stay silent at the start of a
//                  round before it is closed (default 20)
//   ReceiveSlots   files received at once (default 4)
//   SlotWait       seconds a connection waits for a free place to receive
//                  in before it is told to retry later (default 30)
//   So while fewer than ReceiveSlots files are arriving, a sender is served
//   at once, however many idle connections are open: when MaxConnections
//   are taken, it is let in in place of one idle 5 seconds, and every idle
//   connection is gone after IdleTimeout. Each file holds its place at most
//   StallTimeout plus its size at MinTransferRate.
//   AllowedPeers   addresses and networks that may send, e.g. "10.0.0.0/8,
//                  192.168.1.5" (default empty: every peer)
//   QueueIntake    1: also take the packages that arrive on queue "R_File"
//                  of the message broker of section MessageQueue (its Host,
//                  or else ServerName of ValidDataBase), see QueueIntake.h
//                  (default 0: only the TCP service)
//   LocalUser, LocalPassword (stored scrambled), LocalDatabase: the account
//                  the local database is pinged with while it starts
//                  (defaults "SYSTEM", "KRT40715093", "VARNEL7")
struct TReceiverSettings {
    TDatabaseConfig database;
    QString listenAddress;
    int stallTimeoutMs = 60000;
    qint64 maxFileSize = qint64(1) << 30;
    qint64 minTransferRate = 16384;
    int maxConnections = 64;
    int idleTimeoutMs = 20000;
    int receiveSlots = 4;
    int slotWaitMs = 30000;
    QString allowedPeers;
    bool queueIntake = false;
    QString localUser;
    QString localPassword;
    QString localDatabase;

    static TReceiverSettings read(const QString& iniPath);
};

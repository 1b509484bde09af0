#pragma once
// The message queue's set-up command, run before any window:
//
//   Varnel --configure-queue [--server HOST] [--port 5672] [--management-port 15672]
//          [--user ACCOUNT] [--password-file FILE]
//
// logs in at the broker with the account given (default "varnel") and, when
// that succeeds, writes section MessageQueue of this installation's
// statistics.ini, the password scrambled. --server is the broker's address
// when it is not the database server. The password never comes from the
// command line: it is the first line of --password-file (a file only its
// owner may read, mode 0600) or of standard input (asked without echo on a
// terminal). Without a password the command refuses and changes nothing.

#include <QStringList>

struct TSetupIo;

// Runs the command; returns the process exit code (0 done, 1 failed, 2 bad
// usage).
int ConfigureQueue(const QStringList& args, const TSetupIo& io);

// Makes "--configure-queue" one of the program's set-up commands.
void InstallQueueSetupCommand();

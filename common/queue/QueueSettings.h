#pragma once
// Where the message queues are and as whom the client uses them: section
// "MessageQueue" of statistics.ini. The password is kept scrambled like the
// database password. There is no built-in password: until one is set (by
// "Varnel --configure-queue" or the server-address window) the client does
// not try to log in at the broker.
//
//   [MessageQueue]
//   Account=varnel          ; default "varnel"
//   Password=...            ; scrambled; no default
//   Port=5672               ; AMQP port of the broker
//   ManagementPort=15672    ; its HTTP management port (forwarding queues)
//   Host=...                ; the broker's address; default: the database
//                           ; server (ServerName of ValidDataBase)
//   Tls=1                   ; TLS for AMQP and management (default 0); the
//                           ; ports default to 5671 and 15671 then
//   TlsCaFile=/path/ca.pem  ; the CA(s) that signed the broker's certificate
//   TlsCertFile=...         ; a client certificate (optional, with TlsKeyFile)
//   TlsKeyFile=...
//   TlsVerifyHostName=1     ; the certificate must name Host (default 1)
//   ForwardCaFile=...       ; files on the broker's machine for its forwarding
//   ForwardCertFile=...     ; to the superior's broker (see TForwardLogin)
//   ForwardKeyFile=...

#include "common/queue/MessageBroker.h"

#include <QString>

struct TQueueSettings {
    QString Account;
    QString Password;
    int Port = 5672;
    int ManagementPort = 15672;
    QString Host; // empty: the database server
    TBrokerTls Tls;
    TForwardLogin Forward;
};

// The default ports without and with TLS.
int DefaultQueuePort(bool tls);
int DefaultQueueManagementPort(bool tls);

inline constexpr char kQueueSection[] = "MessageQueue";
QString DefaultQueueAccount();

TQueueSettings ReadQueueSettings(const QString& iniPath);
// Whether the installation uses a queue: a network installation always; a
// stand-alone one only when its section MessageQueue holds a setting.
bool QueueWanted(const QString& iniPath);
// Writes the settings, the password scrambled (an empty host: the database server).
void WriteQueueSettings(const QString& iniPath, const TQueueSettings& settings);

// The host to connect to for a server name: "LOCALHOST" and "localhost"
// become 127.0.0.1, other spellings stay as they are.
QString QueueHostOf(const QString& serverName);
// Where and as whom to connect: Host, or else the database server's name
// (with TLS exactly as written, without TLS through QueueHostOf).
TBrokerSettings BrokerSettingsOf(const TQueueSettings& settings, const QString& databaseServer);
// Logs in at the broker with the settings and only then writes them (see
// WriteQueueSettings). Throws EQueueError when the login fails, EFOpenError
// when the file cannot be written; the file is unchanged then.
void CheckAndWriteQueueSettings(const QString& iniPath, const TQueueSettings& settings, const QString& databaseServer);

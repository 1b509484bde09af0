#pragma once
// Where the message queues are and as whom the client uses them: section
// "MessageQueue" of statistics.ini. The password is kept scrambled like the
// database password; the built-in one is only the default.
//
//   [MessageQueue]
//   Account=varnel          ; default "varnel"
//   Password=...            ; scrambled; unset: the built-in default
//   Port=5672               ; AMQP port of the broker
//   ManagementPort=15672    ; its HTTP management port (forwarding queues)

#include <QString>

struct TQueueSettings {
    QString Account;
    QString Password;
    int Port = 5672;
    int ManagementPort = 15672;
};

inline constexpr char kQueueSection[] = "MessageQueue";
QString DefaultQueueAccount();
QString DefaultQueuePassword();

TQueueSettings ReadQueueSettings(const QString& iniPath);
// Whether the installation uses a queue: a network installation always; a
// stand-alone one only when its section MessageQueue holds a setting.
bool QueueWanted(const QString& iniPath);
// Writes the settings, the password scrambled.
void WriteQueueSettings(const QString& iniPath, const TQueueSettings& settings);

#pragma once
// The client's one way to the message queues. Keeps the connection in the
// session (TSystemInfo::MQStatus "200" and MQHandle while connected).
//
// Connecting and disconnecting answer true or false and keep the reason in
// LastError() (never the password); the queue operations throw EQueueError
// with a clear message when the broker is down, a queue is missing or a
// message is too large.

#include "common/queue/MessageBroker.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class OnceMQManager {
public:
    // Largest message read (1 MB) and largest file put (100 MB).
    static constexpr qsizetype kMessageLimit = 1048576;
    static constexpr qsizetype kFileLimit = 104857600;

    // ServerName of section ValidDataBase of statistics.ini, "(local)" when unset.
    static QString ReadQueueServerName();
    // The host to connect to for a server name: "LOCALHOST" and "localhost"
    // become 127.0.0.1, other spellings stay as they are.
    static QString QueueHost(const QString& serverName);

    static bool ConnectTo(const QString& host, const QString& user, const QString& password);
    // Connects to the database server's broker with the account of the settings.
    static bool ConnectQueueManager();
    // False, changing nothing, when there is no connection.
    static bool DisconnectQueueManager();
    static bool IsConnected();
    static const QString& LastError();

    static void CreateRemoteQueue(const QString& queue, const QString& remoteHost, const QString& remoteQueue);
    // The remote address of a forwarding queue; none when it forwards nowhere.
    static std::optional<QString> GetQueueRemoteInfo(const QString& queue);
    static bool QueueExists(const QString& queue);
    // Removes a forwarding queue's forwarding; the messages waiting stay.
    static void RemoveQueue(const QString& queue);
    // Puts the file named by an absolute path (a relative one is refused).
    static void PutFile(const QString& queue, const QString& absolutePath);
    static void PutMessage(const QString& queue, const QByteArray& text);
    // The oldest message's bytes, empty when the queue is empty.
    static QByteArray GetMessageText(const QString& queue);
    static void CleanMessages(const QString& queue);

    // The broker implementation (tests and the program use the real one);
    // a broker the earlier one made is closed and dropped.
    using TBrokerFactory = std::function<std::unique_ptr<IMessageBroker>()>;
    static void SetBrokerFactory(TBrokerFactory factory);

private:
    static IMessageBroker& broker();
};

// Lets the program connect to the queues at its start and disconnect at its
// end (client/shell/QueueConnection). A stand-alone installation without a
// configured queue (see QueueWanted) does not try to reach one at its start.
void InstallQueueTransport();

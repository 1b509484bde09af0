#pragma once
// The message broker as the programs see it: named queues that hold messages
// (texts and files), and queues whose messages the broker forwards to a queue
// of another broker. One implementation (AmqpBroker) speaks to RabbitMQ;
// nothing else in the programs knows which broker it is.

#include "common/errors/VarnelError.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// A queue operation failed: the broker cannot be reached, a queue is missing,
// a message is too large or a reply cannot be read. The message says which.
VARNEL_ERROR_KIND(EQueueError, EVarnelError)

// Where and as whom to connect. The password is never written to a log or an
// error message.
struct TBrokerSettings {
    QString host;
    int port = 5672; // AMQP
    int managementPort = 15672; // HTTP management (forwarding queues)
    QString account;
    QString password;
    QString virtualHost = QStringLiteral("/");
};

struct TBrokerMessage {
    QByteArray body;
    QString fileName; // the base name of a file put on the queue, empty for a text
};

// A message taken from a queue and not yet acknowledged: the broker gives it
// again (marked redelivered) when the connection ends before it is.
struct TBrokerDelivery {
    TBrokerMessage message;
    quint64 tag = 0;
    bool redelivered = false;
};

class IMessageBroker {
public:
    virtual ~IMessageBroker() = default;

    // Opens the connection (an open one is closed first). Throws EQueueError.
    virtual void Connect(const TBrokerSettings& settings) = 0;
    virtual void Disconnect() = 0;
    virtual bool IsConnected() const = 0;

    // A durable queue; declaring an existing one changes nothing.
    virtual void DeclareQueue(const QString& queue) = 0;
    virtual bool QueueExists(const QString& queue) = 0;
    virtual void RemoveQueue(const QString& queue) = 0;
    // Puts a message and returns once the broker has taken it. A missing
    // queue is an error, not a silently dropped message.
    virtual void Put(const QString& queue, const QByteArray& body, const QString& fileName = {}) = 0;
    // The oldest message, or none when the queue is empty. A message larger
    // than maxSize stays on the queue and gives an EQueueError.
    virtual std::optional<TBrokerMessage> Get(const QString& queue, qsizetype maxSize) = 0;
    virtual void Purge(const QString& queue) = 0;
    // The oldest message, whatever its size, left on the queue until it is
    // acknowledged; none when the queue is empty.
    virtual std::optional<TBrokerDelivery> Take(const QString& queue) = 0;
    // The taken message is done with: the broker removes it.
    virtual void Acknowledge(quint64 tag) = 0;
    // The taken message goes back to its queue.
    virtual void Release(quint64 tag) = 0;

    // Forwarding: every message put on `queue` is moved to `remoteQueue` of
    // the broker at `remoteAddress` ("host" or "host:port"), which is reached
    // with the same account. Creating it again replaces the target; messages
    // waiting on the local queue are kept.
    virtual void CreateForward(const QString& queue, const QString& remoteAddress, const QString& remoteQueue) = 0;
    // The remote address of the queue's forwarding, none when it has none.
    virtual std::optional<QString> ForwardAddress(const QString& queue) = 0;
    virtual void RemoveForward(const QString& queue) = 0;
};

// The broker implementation of this build.
std::unique_ptr<IMessageBroker> CreateMessageBroker();

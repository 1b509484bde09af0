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

// TLS towards the broker, for AMQP and for its management interface alike.
// The broker's certificate must be signed by a CA of caFile (PEM) and, unless
// verifyHostName is off, be issued for the host connected to; anything else
// refuses the connection, never falling back to plain. certFile and keyFile
// (PEM, both or neither) are a certificate of the client's own for a broker
// that asks for one.
struct TBrokerTls {
    bool enabled = false;
    QString caFile;
    QString certFile;
    QString keyFile;
    bool verifyHostName = true;
};

// How the broker's forwarding (which the broker itself runs) logs in at the
// remote broker: files on the local broker's machine, read by the broker's
// service account. With caFile the forwarding speaks TLS and checks the
// remote broker's certificate and name; with certFile and keyFile as well it
// logs in by that certificate (EXTERNAL) and no password is stored in the
// forwarding's address. Without them it logs in with the local account and
// password, in plain.
struct TForwardLogin {
    QString caFile;
    QString certFile;
    QString keyFile;
};

// Where and as whom to connect. The password is never written to a log or an
// error message.
struct TBrokerSettings {
    QString host;
    int port = 5672; // AMQP (5671 with TLS)
    int managementPort = 15672; // HTTP management (forwarding queues; 15671 with TLS)
    QString account;
    QString password;
    QString virtualHost = QStringLiteral("/");
    TBrokerTls tls;
    TForwardLogin forward;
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
    // as the settings' `forward` says (by certificate, or else with the same
    // account). Creating it again replaces the target; messages waiting on
    // the local queue are kept.
    virtual void CreateForward(const QString& queue, const QString& remoteAddress, const QString& remoteQueue) = 0;
    // The remote address of the queue's forwarding, none when it has none or
    // when it logs in otherwise than the settings now say (so it is made anew).
    virtual std::optional<QString> ForwardAddress(const QString& queue) = 0;
    virtual void RemoveForward(const QString& queue) = 0;
};

// The broker implementation of this build.
std::unique_ptr<IMessageBroker> CreateMessageBroker();

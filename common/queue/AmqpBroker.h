#pragma once
// IMessageBroker over AMQP 0-9-1 with rabbitmq-c. Forwarding queues are
// dynamic shovels, set through the broker's HTTP management interface.

#include "common/queue/MessageBroker.h"

struct amqp_connection_state_t_;
class QSslConfiguration;
class QUrl;

class TAmqpBroker : public IMessageBroker {
public:
    TAmqpBroker();
    ~TAmqpBroker() override;
    TAmqpBroker(const TAmqpBroker&) = delete;
    TAmqpBroker& operator=(const TAmqpBroker&) = delete;

    void Connect(const TBrokerSettings& settings) override;
    void Disconnect() override;
    bool IsConnected() const override { return m_conn != nullptr; }

    void DeclareQueue(const QString& queue) override;
    bool QueueExists(const QString& queue) override;
    void RemoveQueue(const QString& queue) override;
    void Put(const QString& queue, const QByteArray& body, const QString& fileName = {}) override;
    std::optional<TBrokerMessage> Get(const QString& queue, qsizetype maxSize) override;
    void Purge(const QString& queue) override;
    std::optional<TBrokerDelivery> Take(const QString& queue) override;
    void Acknowledge(quint64 tag) override;
    void Release(quint64 tag) override;

    void CreateForward(const QString& queue, const QString& remoteAddress, const QString& remoteQueue) override;
    std::optional<QString> ForwardAddress(const QString& queue) override;
    void RemoveForward(const QString& queue) override;

private:
    amqp_connection_state_t_* conn() const;
    void openChannel();
    // Throws EQueueError for a failed reply; a channel the broker closed is
    // acknowledged and opened again, a closed connection is dropped.
    void checkReply(const void* reply, const QString& what);
    void dropConnection();
    // basic.get: the message read, unacknowledged; none when the queue is empty.
    std::optional<TBrokerDelivery> fetch(const QString& queue, const QString& what);
    // One request to the management interface; returns the HTTP status.
    int management(const QByteArray& verb, const QString& path, const QByteArray& body, QByteArray* answer);
    // The forwarding's address of the remote broker, with the login the
    // settings say (see TForwardLogin). Throws EQueueError for unusable ones.
    QUrl forwardUri(const QString& host, int port) const;
    // The management interface's TLS: the settings' CAs only, peer verified.
    QSslConfiguration managementTls() const;

    amqp_connection_state_t_* m_conn = nullptr;
    TBrokerSettings m_settings;
    bool m_channelOpen = false;
};

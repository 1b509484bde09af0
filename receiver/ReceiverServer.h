#pragma once
#include "receiver/PeerFilter.h"
#include "receiver/ReceiveSession.h"

#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QTcpServer>

class QThread;

// The receiver's TCP service. Each connection is served on its own thread;
// entering packages in the database (one connection, opened on the thread
// that owns the server) and progress reports are handed to the server's own
// thread, so they never run side by side. A peer outside the allowed ones,
// and any connection beyond the most served at once, gets a refusal line in
// place of the first "ok" and is closed before anything is read from it,
// unless a connection has been idle long enough to give up its place.
class TReceiverServer : public QTcpServer {
    Q_OBJECT
public:
    // databaseConnection: the name of the Qt SQL connection packages are
    // entered on (it lives on this object's thread).
    TReceiverServer(QString storeRoot, QString databaseConnection, QObject* parent = nullptr);
    ~TReceiverServer() override;

    void setStallTimeoutMs(int ms) { m_context.stallTimeoutMs = ms; }
    void setMaxFileSize(qint64 bytes) { m_context.maxFileSize = bytes; }
    void setMinTransferRate(qint64 bytesPerSecond) { m_context.minTransferRate = bytesPerSecond; }
    void setMaxConnections(int count) { m_maxConnections = count; }
    void setIdleTimeoutMs(int ms) { m_context.idleTimeoutMs = ms; }
    void setReceiveSlots(int count) { m_context.receiveSlots = count; }
    void setSlotWaitMs(int ms) { m_context.slotWaitMs = ms; }
    // At the most connections, a newcomer takes the place of the connection
    // that has been idle longest, when it has been idle at least this long.
    void setYieldAfterIdleMs(int ms) { m_yieldAfterIdleMs = ms; }
    void setPeerFilter(const TPeerFilter& filter) { m_peerFilter = filter; }

    // Connections being served (their threads still run).
    int connectionCount() const { return m_connections; }
    // True while a file is being received.
    bool isReceiving() const { return m_context.receiving > 0; }

    // Starts listening; throws EConfigError with the reason when it cannot.
    void start(const QHostAddress& address, quint16 port);
    // Stops listening, ends every connection and waits for their threads.
    void stop();

signals:
    void progressText(const QString& text);
    void logText(const QString& text);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    TEntryOutcome enterOnOwnThread(const QString& path, const TPackageInfo& info);
    void refuseConnection(qintptr descriptor, const QString& peer, const QString& reason);
    bool endLongestIdle();

    TReceiveContext m_context;
    TPeerFilter m_peerFilter;
    int m_maxConnections = 64;
    int m_yieldAfterIdleMs = 5000;
    std::atomic<int> m_connections{0};
    QString m_databaseConnection;
    QMutex m_threadsLock;
    QList<QThread*> m_threads;
};

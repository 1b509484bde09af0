#pragma once
#include <QDeadlineTimer>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>

class QTcpSocket;
class TPackageInfo;

// What every connection of one receiver shares.
struct TReceiveContext {
    QString storeRoot; // received files go to storeRoot/<kind folder>/<name>
    int stallTimeoutMs = 60000; // a silent peer is dropped after this
    qint64 maxFileSize = qint64(1) << 30;
    // A file must arrive within stallTimeoutMs plus its size at this rate
    // (bytes per second), however steadily its bytes come.
    qint64 minTransferRate = 16384;

    // One file is received at a time: busy is set while receiveLock is held.
    std::atomic<bool> busy{false};
    QMutex receiveLock;
    std::atomic<bool> stopping{false};

    // Called from the connection threads; each must be safe to call from
    // any thread (the server hands them to its own thread).
    std::function<void(const QString&)> showProgress; // "received/size"
    std::function<void(const QString&)> log;
    // Enters a received package; returns an empty text or the failure.
    std::function<QString(const TPackageInfo&)> enterPackage;
};

// One connection of the receiver, served round after round until the peer
// closes, stalls or the receiver stops. Runs on its own thread. Text that
// came from the peer appears in log lines and refusals with its control
// characters escaped ("\x07").
class TReceiveSession {
public:
    TReceiveSession(QTcpSocket& socket, TReceiveContext& context);
    void run();

private:
    enum class Round { Continue, Stop };
    Round serveRound();
    Round refuse(const QString& reason);
    Round receiveFile(const QString& folder, const QString& name, qint64 size, const QDeadlineTimer& deadline);
    bool send(const QString& line);
    void log(const QString& text) const;

    QTcpSocket& m_socket;
    TReceiveContext& m_context;
    QString m_peer;
};

#pragma once
#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QTcpSocket;
class TPackageInfo;

// What the receiver knows of one connection, to end it from another thread.
struct TSessionControl {
    // Set to end the connection: the receiver stops, or the connection gave
    // up its place to a newcomer.
    std::atomic<bool> abort{false};
    // When (QDeadlineTimer::current() in ms) the connection began to wait
    // for the first line of a round after its "ok"; -1 while it is not idle.
    std::atomic<qint64> idleSinceMs{-1};
};

// What became of a received package: refused (the reason, told to the
// sender; the file is not kept) or entered (error: why it could not be
// entered in the list, empty when it was).
struct TEntryOutcome {
    QString refusal;
    QString error;
};

// What every connection of one receiver shares.
struct TReceiveContext {
    QString storeRoot; // received files go to storeRoot/<kind folder>/<name>
    int stallTimeoutMs = 60000; // a silent peer is dropped after this
    qint64 maxFileSize = qint64(1) << 30;
    // A file must arrive within stallTimeoutMs plus its size at this rate
    // (bytes per second), however steadily its bytes come.
    qint64 minTransferRate = 16384;

    // A connection may stay silent this long at the start of a round (after
    // its "ok", before its kind line); then it is closed.
    int idleTimeoutMs = 20000;
    // At most this many files are received at once; a connection waits for
    // a free place before its round at most slotWaitMs, then is told the
    // receiver is busy and closed.
    int receiveSlots = 4;
    int slotWaitMs = 30000;
    std::atomic<int> receiving{0};
    std::atomic<bool> stopping{false};

    // The connections being served.
    QMutex sessionsLock;
    QList<std::shared_ptr<TSessionControl>> sessions;

    // Called from the connection threads; each must be safe to call from
    // any thread (the server hands them to its own thread).
    std::function<void(const QString&)> showProgress; // "received/size"
    std::function<void(const QString&)> log;
    // Judges and enters a received package stored (complete) at path.
    std::function<TEntryOutcome(const QString& path, const TPackageInfo&)> enterPackage;
};

// One connection of the receiver, served round after round until the peer
// closes, stalls or the receiver stops. Runs on its own thread. Text that
// came from the peer appears in log lines and refusals with its control
// characters escaped ("\x07").
class TReceiveSession {
public:
    TReceiveSession(QTcpSocket& socket, TReceiveContext& context);
    ~TReceiveSession();
    TReceiveSession(const TReceiveSession&) = delete;
    TReceiveSession& operator=(const TReceiveSession&) = delete;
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
    std::shared_ptr<TSessionControl> m_control;
    QDeadlineTimer m_slotWait{QDeadlineTimer::Forever};
};

/*
 * Accepts TCP connections and screens each one by peer address and connection count. Every
 * admitted connection runs as a TReceiveSession on its own thread, and all of them share
 * m_context. Package entry is handed back to the server's thread through a blocking queued call,
 * so the database connection is used only there. Idle sessions publish idleSinceMs, so a newcomer
 * can evict the longest-idle one at the limit. stop sets every abort flag and then drains the
 * thread list while processing events, because sessions may be blocked on that very queued call.
 */
#include "receiver/ReceiverServer.h"

#include "common/delivery/ExchangeProtocol.h"
#include "common/delivery/LinkPasswords.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageInfo.h"
#include "receiver/PackageEntry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QTcpSocket>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The peer of an accepted connection, read from its descriptor before any
// socket object or thread is made for it; a null address when it is gone.
QHostAddress peerOf(qintptr descriptor, quint16* port)
{
    // sockaddr_storage holds either address family. Any other family leaves the port at 0 but
    // still yields an address built from the raw sockaddr.
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    *port = 0;
    // A failing getpeername, for example when the peer has already gone, gives a null address and
    // port 0.
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return {};
    if (storage.ss_family == AF_INET)
        *port = ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    else if (storage.ss_family == AF_INET6)
        *port = ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
    return QHostAddress(reinterpret_cast<const sockaddr*>(&storage));
}

} // namespace

TReceiverServer::TReceiverServer(QString storeRoot, QString databaseConnection, QObject* parent)
    : QTcpServer(parent), m_databaseConnection(std::move(databaseConnection))
{
    m_context.storeRoot = std::move(storeRoot);
    // These callbacks run on session threads. Emitting signals carries progress and log texts to
    // receivers on other threads, and package entry is routed through enterOnOwnThread.
    m_context.showProgress = [this](const QString& text) { emit progressText(text); };
    m_context.log = [this](const QString& text) { emit logText(text); };
    m_context.enterPackage = [this](const QString& path, const TPackageInfo& info) {
        return enterOnOwnThread(path, info);
    };
}

TReceiverServer::~TReceiverServer() { stop(); }

void TReceiverServer::start(const QHostAddress& address, quint16 port)
{
    // Cleared so that, after a stop and a new start, enterOnOwnThread queues entries again.
    m_context.stopping = false;
    if (!listen(address, port))
        throw EConfigError(QStringLiteral("端口 %1 无法监听（%2）。").arg(port).arg(errorString()));
}

void TReceiverServer::stop()
{
    // Listening ends first, so no new session is added while the existing ones are told to abort.
    close();
    m_context.stopping = true;
    {
        QMutexLocker lock(&m_context.sessionsLock);
        // A session only notices abort when it next checks the flag; the loop below waits for each
        // one to finish.
        for (const auto& session : m_context.sessions)
            session->abort = true;
    }
    // The threads may be waiting for this thread to enter a package, so keep
    // its events flowing while they finish.
    while (true) {
        // One thread is taken under the lock and waited on without it, so m_threadsLock is not
        // held for the length of the wait.
        QThread* thread = nullptr;
        {
            QMutexLocker lock(&m_threadsLock);
            if (m_threads.isEmpty())
                break;
            thread = m_threads.first();
        }
        // Waiting in 20 ms steps while processing events lets a pending BlockingQueuedConnection
        // from enterOnOwnThread run here. A plain wait would never return while a session sits
        // blocked on that call.
        while (!thread->wait(20))
            QCoreApplication::processEvents();
        QMutexLocker lock(&m_threadsLock);
        m_threads.removeOne(thread);
        delete thread;
    }
}

TEntryOutcome TReceiverServer::enterOnOwnThread(const QString& path, const TPackageInfo& info)
{
    TEntryOutcome outcome;
    auto enter = [&]() {
        try {
            // Unpacked with the password agreed for the organization's link,
            // else the written one.
            const QSqlDatabase db = QSqlDatabase::database(m_databaseConnection, false);
            const PackageTrust::TVerdict verdict =
                PackageEntry::Admit(db, path, info, LinkPasswords::ForOrganization(db, info.OrgCode),
                                    [this](const QString& text) { emit logText(text); });
            if (verdict.refused)
                outcome.refusal = verdict.reason;
        } catch (const EVarnelError& e) {
            outcome.error = e.message();
        }
    };
    // On the server's own thread the entry runs directly, since a blocking queued call to the same
    // thread would deadlock. While stopping, nothing is queued and the error tells the session
    // why. Otherwise the session thread blocks until the lambda has run on the server thread,
    // which is why it can capture outcome by reference.
    if (QThread::currentThread() == thread())
        enter();
    else if (m_context.stopping)
        outcome.error = QStringLiteral("数据接收服务正在退出。");
    else
        QMetaObject::invokeMethod(this, enter, Qt::BlockingQueuedConnection);
    return outcome;
}

void TReceiverServer::refuseConnection(qintptr descriptor, const QString& peer, const QString& reason)
{
    emit logText(QStringLiteral("%1 拒绝连接：%2").arg(peer, reason));
    auto* socket = new QTcpSocket(this);
    // A descriptor that cannot be adopted is closed directly, so it does not stay open.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    // The line is written and the socket closed without waiting on this
    // thread; it goes once it is closed.
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
    socket->write(Exchange::EncodeLine(Exchange::kRefusalPrefix + reason));
    socket->disconnectFromHost();
    // The socket normally frees itself on disconnected or errorOccurred. If disconnectFromHost
    // already left it unconnected, it is scheduled for deletion here as well.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

bool TReceiverServer::endLongestIdle()
{
    // A session qualifies when its idle start is at or before now minus m_yieldAfterIdleMs. For
    // example, now at 100000 ms with 5000 ms to yield gives latest 95000: a session idle since
    // 94000 qualifies, one idle since 97000 does not. Among the qualifiers the earliest
    // idleSinceMs wins; -1 (not idle) and already aborted sessions are skipped.
    const qint64 latest = QDeadlineTimer::current().deadline() - m_yieldAfterIdleMs;
    QMutexLocker lock(&m_context.sessionsLock);
    std::shared_ptr<TSessionControl> longest;
    for (const auto& session : m_context.sessions) {
        const qint64 since = session->idleSinceMs;
        if (since >= 0 && since <= latest && !session->abort && (!longest || since < longest->idleSinceMs))
            longest = session;
    }
    if (!longest)
        return false;
    // This only sets the flag; the chosen session ends on its own thread. m_connections is not
    // lowered here, so the newcomer is admitted while the count is still at or above the limit.
    longest->abort = true;
    return true;
}

void TReceiverServer::incomingConnection(qintptr descriptor)
{
    quint16 peerPort = 0;
    const QHostAddress peer = peerOf(descriptor, &peerPort);
    const QString peerText = QStringLiteral("%1:%2").arg(peer.toString()).arg(peerPort);
    if (!m_peerFilter.allows(peer)) {
        refuseConnection(descriptor, peerText, QStringLiteral("本机地址不在允许发送的范围之内。"));
        return;
    }
    // At the limit, a newcomer is admitted only when an idle session has been told to give up its
    // place.
    if (m_connections >= m_maxConnections && !endLongestIdle()) {
        refuseConnection(descriptor, peerText,
                         QStringLiteral("连接数已达上限（%1），请稍后重试。").arg(m_maxConnections));
        return;
    }

    // Raw pointers to members are captured. stop, which the destructor runs, waits for every
    // thread, so they are not used after the server is gone.
    TReceiveContext* context = &m_context;
    std::atomic<int>* connections = &m_connections;
    ++m_connections;
    QThread* thread = QThread::create([descriptor, context, connections]() {
        // The scope guard lowers the count on every exit, including when the descriptor cannot be
        // adopted.
        const auto ended = qScopeGuard([connections]() { --*connections; });
        QTcpSocket socket;
        if (!socket.setSocketDescriptor(descriptor))
            return;
        TReceiveSession(socket, *context).run();
    });
    {
        QMutexLocker lock(&m_threadsLock);
        // Threads of connections that have ended are freed here.
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if ((*it)->isFinished()) {
                delete *it;
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
        m_threads << thread;
    }
    thread->start();
}

#include "receiver/ReceiverServer.h"

#include "common/errors/VarnelError.h"
#include "common/package/PackageInfo.h"
#include "receiver/ReceivedPackages.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTcpSocket>
#include <QThread>

TReceiverServer::TReceiverServer(QString storeRoot, QString databaseConnection, QObject* parent)
    : QTcpServer(parent), m_databaseConnection(std::move(databaseConnection))
{
    m_context.storeRoot = std::move(storeRoot);
    m_context.showProgress = [this](const QString& text) { emit progressText(text); };
    m_context.log = [this](const QString& text) { emit logText(text); };
    m_context.enterPackage = [this](const TPackageInfo& info) { return enterOnOwnThread(info); };
}

TReceiverServer::~TReceiverServer()
{
    stop();
}

void TReceiverServer::start(const QHostAddress& address, quint16 port)
{
    m_context.stopping = false;
    if (!listen(address, port))
        throw EConfigError(QStringLiteral("端口 %1 无法监听（%2）。").arg(port).arg(errorString()));
}

void TReceiverServer::stop()
{
    close();
    m_context.stopping = true;
    // The threads may be waiting for this thread to enter a package, so keep
    // its events flowing while they finish.
    while (true) {
        QThread* thread = nullptr;
        {
            QMutexLocker lock(&m_threadsLock);
            if (m_threads.isEmpty())
                break;
            thread = m_threads.first();
        }
        while (!thread->wait(20))
            QCoreApplication::processEvents();
        QMutexLocker lock(&m_threadsLock);
        m_threads.removeOne(thread);
        delete thread;
    }
}

QString TReceiverServer::enterOnOwnThread(const TPackageInfo& info)
{
    QString error;
    auto enter = [&]() {
        try {
            ReceivedPackages::Enter(QSqlDatabase::database(m_databaseConnection, false), info);
        } catch (const EVarnelError& e) {
            error = e.message();
        }
    };
    if (QThread::currentThread() == thread())
        enter();
    else if (m_context.stopping)
        error = QStringLiteral("数据接收服务正在退出。");
    else
        QMetaObject::invokeMethod(this, enter, Qt::BlockingQueuedConnection);
    return error;
}

void TReceiverServer::incomingConnection(qintptr descriptor)
{
    TReceiveContext* context = &m_context;
    QThread* thread = QThread::create([descriptor, context]() {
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

#include "common/system/SingleInstanceGuard.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QFileInfo>

#include <unistd.h>

TSingleInstanceGuard::TSingleInstanceGuard(const QString& name) : m_name(name)
{
    m_lock = std::make_unique<QLockFile>(lockPath());
    // A lock whose process is gone is stale at once; a live holder is never
    // taken over by age.
    m_lock->setStaleLockTime(0);
}

TSingleInstanceGuard::~TSingleInstanceGuard()
{
    if (m_server) {
        m_server->close();
        delete m_server;
    }
}

QString TSingleInstanceGuard::lockPath() const
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo(runtime).isWritable())
        runtime = QDir::tempPath();
    return runtime + QStringLiteral("/%1-%2.lock").arg(m_name).arg(getuid());
}

QString TSingleInstanceGuard::socketName() const
{
    return QStringLiteral("%1-%2").arg(m_name).arg(getuid());
}

TSingleInstanceGuard::State TSingleInstanceGuard::tryAcquire()
{
    if (m_lock->tryLock(0))
        return State::Acquired;
    QLocalSocket probe;
    probe.connectToServer(socketName());
    if (probe.waitForConnected(1000))
        return State::RunningWithUi;
    return State::RunningNoUi;
}

bool TSingleInstanceGuard::acquireAfterKill(int waitMs)
{
    return m_lock->tryLock(waitMs);
}

void TSingleInstanceGuard::announceMainWindow()
{
    if (m_server)
        return;
    m_server = new QLocalServer;
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a killed instance would block listening.
    QLocalServer::removeServer(socketName());
    m_server->listen(socketName());
    QObject::connect(m_server, &QLocalServer::newConnection, m_server, [this]() {
        while (QLocalSocket* s = m_server->nextPendingConnection())
            s->disconnectFromServer(), s->deleteLater();
    });
}

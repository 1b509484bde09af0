#pragma once
#include <QLockFile>
#include <QString>
#include <memory>

class QLocalServer;

// Keeps one instance of a program per user. A lock file marks a running
// instance (a lock left by a killed instance is recognised as stale and
// taken over); a local socket, opened only once the instance's main window
// exists, tells a second start that the first is alive and usable.
class TSingleInstanceGuard {
public:
    enum class State {
        Acquired,       // this process is the only instance
        RunningWithUi,  // another instance runs and has its main window
        RunningNoUi,    // another instance holds the lock but has no main window
    };

    explicit TSingleInstanceGuard(const QString& name);
    ~TSingleInstanceGuard();

    State tryAcquire();
    // Once more after the hanging instance was ended; true when acquired.
    bool acquireAfterKill(int waitMs = 3000);
    // Announces that the main window exists (opens the local socket).
    void announceMainWindow();

    QString lockPath() const;
    QString socketName() const;

private:
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

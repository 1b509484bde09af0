#pragma once
#include <QLockFile>
#include <QString>

#include <memory>

// Keeps one instance of a program per installation. A lock file in the
// installation folder (only its user can write there) marks a running
// instance; a lock left by a killed instance is recognised as stale and taken
// over. From the moment it holds the lock, the instance answers a local
// socket beside the lock, from a thread of its own, so that it answers also
// while its main thread is busy: "shows a window", "starting and alive" (the
// main thread answered), or "hanging" (no window and the main thread did not
// answer in time).
class TSingleInstanceGuard {
public:
    enum class State {
        Acquired, // this process is the only instance
        RunningWithUi, // another instance runs and shows a window
        RunningStarting, // another instance shows no window yet but answers
        NotAnswering, // another instance holds the lock, shows no window and does not answer
    };

    // folder: where the lock and the socket are kept (created 0700 when
    // missing); the installation folder unless given.
    explicit TSingleInstanceGuard(const QString& name, const QString& folder = QString());
    ~TSingleInstanceGuard();
    TSingleInstanceGuard(const TSingleInstanceGuard&) = delete;
    TSingleInstanceGuard& operator=(const TSingleInstanceGuard&) = delete;

    // Takes the lock, or asks the instance that holds it, waiting at most
    // answerWaitMs for its answer. Throws EConfigError when the folder or the
    // lock cannot be made.
    State tryAcquire(int answerWaitMs = 5000);
    // Ends the instance that holds the lock (that process only, and only
    // when it is this user's and runs this same program), then takes the
    // lock; true when acquired within waitMs.
    bool endHangingInstance(int waitMs = 3000);
    // The main window exists: from now on the answer is "shows a window".
    void announceMainWindow();

    QString lockPath() const;
    QString socketPath() const;

    // How long the answering thread waits for the main thread before it
    // answers "hanging".
    static constexpr int kMainThreadWaitMs = 2000;

private:
    struct Responder;
    void startResponder();

    QString m_name;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<Responder> m_responder;
};

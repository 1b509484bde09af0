/*
 * Keeps a single running instance per folder by combining a QLockFile with a Unix-domain socket
 * that a background thread answers. tryAcquire either takes the lock and starts the Responder, or
 * connects to the holder's socket and maps its one-byte reply to a State. endHangingInstance kills
 * a holder that /proc shows to be this user's same executable, then takes the lock. For each
 * connection the Responder's thread answers from the window flags, or else queues a check to the
 * main thread and waits up to kMainThreadWaitMs for it to run. The Watcher keeps showsWindow
 * current, and announceMainWindow sets mainWindow, which overrides it.
 */
#include "common/system/SingleInstanceGuard.h"

#include "common/config/ProgramDir.h"
#include "common/errors/VarnelError.h"
#include "common/system/PrivateFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSysInfo>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// The answers on the socket.
constexpr char kShowsWindow = 'W';
// Sent when the main thread ran the queued check in time but no counted window is visible.
constexpr char kStartingAlive = 'A';
// Sent when the queued check did not run before the wait ran out, or when the responder was
// stopping meanwhile.
constexpr char kHanging = 'H';

// Copies the encoded path into a zeroed sockaddr_un and returns false when it does not fit; on
// Linux sun_path holds 108 bytes, so a path may have at most 107.
bool fillAddress(const QString& path, sockaddr_un* address)
{
    const QByteArray native = QFile::encodeName(path);
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // The >= keeps one byte for the terminating zero that the memset left in place.
    if (native.size() >= int(sizeof address->sun_path))
        return false;
    std::memcpy(address->sun_path, native.constData(), size_t(native.size()));
    return true;
}

// A folder of this user's that nobody else can enter.
bool isPrivateFolder(const QString& path)
{
    // lstat rather than stat, so a symbolic link does not count; the folder must be owned by the
    // caller's uid and grant no group or other permission bits at all.
    struct stat st { };
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::getuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Whether the process runs this user's copy of the same program as the caller.
bool isSameProgramOfMine(qint64 pid)
{
    // The owner of /proc/<pid> must be the caller, and the targets of both exe links must match;
    // an unreadable link gives an empty target, which is rejected.
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    struct stat st { };
    if (::stat(QFile::encodeName(proc).constData(), &st) != 0 || st.st_uid != ::getuid())
        return false;
    const QString exe = QFileInfo(proc + QStringLiteral("/exe")).symLinkTarget();
    return !exe.isEmpty() && exe == QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

// Gone, or a zombie that only waits for its parent.
bool hasEnded(qint64 pid)
{
    // A missing or unreadable /proc entry counts as gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may itself contain ')' or spaces, so the last ')' is used
    // and the state letter is read two characters after it: in "12 (a) b) Z 1" that letter is Z. A
    // text without ')' counts as ended.
    const int close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z" || text.mid(close + 2, 1) == "X";
}

} // namespace

// The answering side: a thread that accepts on the socket and answers, and
// an object in the main thread that follows the windows and answers the
// thread's question "is the main thread alive?".
struct TSingleInstanceGuard::Responder {
    // Installed on the whole application, so it sees Show and Hide of every window object;
    // returning false lets every event go on unchanged.
    class Watcher : public QObject {
    public:
        explicit Watcher(Responder* owner) : m_owner(owner) { }
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && object->isWindowType())
                m_owner->windowChanged(static_cast<QWindow*>(object), event->type() == QEvent::Show);
            return false;
        }

    private:
        Responder* m_owner;
    };

    int listenFd = -1;
    // Pipe whose write end the destructor writes to, which wakes the poll in run.
    int wakeFds[2] = {-1, -1};
    QString path;
    std::thread thread;
    std::unique_ptr<Watcher> watcher;
    // Written from the main thread by the Watcher and read by the answering thread, hence atomic.
    std::atomic<bool> showsWindow{false};
    // Set by announceMainWindow; nothing in this code clears it again.
    std::atomic<bool> mainWindow{false};
    std::mutex mutex;
    std::condition_variable answered;
    // asked numbers each question from the answering thread, and confirmed is the highest ticket
    // the main thread has run; both are guarded by mutex.
    quint64 asked = 0;
    quint64 confirmed = 0;
    // Set by the destructor so that a waiting answer() stops waiting at once.
    bool stopping = false;

    // Popups, tooltips and the desktop window do not count as showing a window.
    static bool counts(const QWindow* w)
    {
        const Qt::WindowType type = w->type();
        return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop;
    }

    // The changed window is judged by the event (shown) rather than by isVisible, and every other
    // top-level window by isVisible; any counted one makes showsWindow true.
    void windowChanged(QWindow* changed, bool shown)
    {
        bool any = shown && counts(changed);
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            if (w != changed && w->isVisible() && counts(w))
                any = true;
        }
        showsWindow = any;
    }

    // Answers at once when a window is known. Otherwise it takes a new ticket and queues a lambda
    // on the Watcher, which lives in the main thread, so the lambda runs only when that thread's
    // event loop turns. The flags are read again after the wait because a window may have appeared
    // meanwhile. For example, ticket 3 with confirmed 3 gives 'A', while confirmed still at 2
    // after 2000 ms gives 'H'.
    char answer()
    {
        if (showsWindow || mainWindow)
            return kShowsWindow;
        quint64 ticket = 0;
        {
            std::lock_guard lock(mutex);
            ticket = ++asked;
        }
        QMetaObject::invokeMethod(
            watcher.get(),
            [this, ticket]() {
                std::lock_guard lock(mutex);
                // max keeps confirmed from going down, so one run confirms its ticket and every
                // older one.
                confirmed = std::max(confirmed, ticket);
                answered.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(mutex);
        answered.wait_for(lock, std::chrono::milliseconds(kMainThreadWaitMs),
                          [&]() { return confirmed >= ticket || stopping; });
        if (showsWindow || mainWindow)
            return kShowsWindow;
        return confirmed >= ticket ? kStartingAlive : kHanging;
    }

    // Serves one connection at a time: each peer gets one byte and is closed. Readiness on the
    // wake pipe ends the loop, as does a poll error other than EINTR; a failed accept is skipped.
    void run()
    {
        while (true) {
            pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFds[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents)
                return;
            if (!(fds[0].revents & POLLIN))
                continue;
            const int peer = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                continue;
            const char reply = answer();
            // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE in this
            // process.
            [[maybe_unused]] const auto sent = ::send(peer, &reply, 1, MSG_NOSIGNAL);
            ::close(peer);
        }
    }

    // Binds the socket (the caller holds the lock, so a socket file left at
    // the path is a dead instance's) and starts answering.
    void start()
    {
        sockaddr_un address{};
        if (!fillAddress(path, &address))
            throw EConfigError(QStringLiteral("单实例检查的套接字路径过长：%1").arg(path));
        ::unlink(address.sun_path);
        // The leftover socket file was unlinked first so that bind can create the path again. A
        // failure of socket, bind, listen or pipe2 throws with errno's text, and the destructor
        // then closes whatever was opened.
        listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || ::listen(listenFd, 8) != 0 || ::pipe2(wakeFds, O_CLOEXEC) != 0)
            throw EConfigError(QStringLiteral("无法建立单实例检查的套接字 %1：%2")
                                   .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        // The watcher is created in the calling thread, and the queued checks in answer() run in
        // that thread, so start must be called from the main thread.
        watcher = std::make_unique<Watcher>(this);
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(watcher.get());
        // Windows that were already visible before the filter was installed are counted here.
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            if (w->isVisible() && counts(w))
                showsWindow = true;
        }
        // The thread starts last, once every field it reads has been set.
        thread = std::thread([this]() { run(); });
    }

    // Sets stopping under the lock so that a waiting answer() returns, writes a byte to wake poll,
    // and joins before closing the descriptors the thread uses; the socket file is removed only
    // when a listening socket had been opened.
    ~Responder()
    {
        if (thread.joinable()) {
            {
                std::lock_guard lock(mutex);
                stopping = true;
                answered.notify_all();
            }
            const char c = 1;
            [[maybe_unused]] const auto n = ::write(wakeFds[1], &c, 1);
            thread.join();
        }
        for (int fd : {listenFd, wakeFds[0], wakeFds[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
        if (listenFd >= 0)
            ::unlink(QFile::encodeName(path).constData());
    }
};

// An empty folder means ProgramDir(); cleaning the path gives lockPath and the hash in socketPath
// a single spelling of it.
TSingleInstanceGuard::TSingleInstanceGuard(const QString& name, const QString& folder)
    : m_name(name), m_folder(QDir::cleanPath(folder.isEmpty() ? ProgramDir() : folder))
{
    m_lock = std::make_unique<QLockFile>(lockPath());
    // A lock whose process is gone is stale at once; a live holder is never
    // taken over by age.
    m_lock->setStaleLockTime(0);
}

// The responder is reset in the body, so its thread ends and its socket is removed while m_lock,
// destroyed afterwards, still holds the lock.
TSingleInstanceGuard::~TSingleInstanceGuard() { m_responder.reset(); }

QString TSingleInstanceGuard::lockPath() const { return m_folder + QStringLiteral("/%1.lock").arg(m_name); }

// When the path beside the lock does not fit, the socket goes into XDG_RUNTIME_DIR under a name
// made of the first 16 hex digits of the folder's SHA-256 and the name, so each folder gets its
// own socket. If that runtime folder is unset or not private, the too-long path is returned, and
// start throws on it.
QString TSingleInstanceGuard::socketPath() const
{
    const QString beside = m_folder + QStringLiteral("/%1.sock").arg(m_name);
    sockaddr_un address{};
    if (fillAddress(beside, &address))
        return beside;
    // A socket path has a short limit; a deep installation folder keeps its
    // socket in the user's private runtime folder, named after the folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!isPrivateFolder(runtime))
        return beside;
    const QByteArray id =
        QCryptographicHash::hash(QFile::encodeName(m_folder), QCryptographicHash::Sha256).toHex().left(16);
    return runtime + QStringLiteral("/varnel-%1-%2.sock").arg(QString::fromLatin1(id), m_name);
}

// The responder is moved into m_responder only after start succeeds; if start throws, the local
// pointer destroys it and closes what it had opened.
void TSingleInstanceGuard::startResponder()
{
    auto responder = std::make_unique<Responder>();
    responder->path = socketPath();
    responder->start();
    m_responder = std::move(responder);
}

// Loops every 50 ms until answerWaitMs runs out. Each round tries the lock without waiting; if
// another live process holds it, the loop connects to that holder's socket and waits the remaining
// time for one byte. A known byte maps to a State and an unknown byte to NotAnswering; a failed
// connection, or a close without a byte, leads to another round.
TSingleInstanceGuard::State TSingleInstanceGuard::tryAcquire(int answerWaitMs)
{
    if (!MakePrivatePath(m_folder))
        throw EConfigError(QStringLiteral("无法创建安装文件夹 %1。").arg(m_folder));
    QDeadlineTimer deadline(answerWaitMs);
    while (true) {
        if (m_lock->tryLock(0)) {
            startResponder();
            return State::Acquired;
        }
        // Any error other than another holder, such as missing permission, is not solved by
        // waiting.
        if (m_lock->error() != QLockFile::LockFailedError)
            throw EConfigError(QStringLiteral("无法建立锁文件 %1。").arg(lockPath()));

        sockaddr_un address{};
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && fillAddress(socketPath(), &address)
            && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            pollfd p{fd, POLLIN, 0};
            int ready = 0;
            do {
                // The remaining time is clamped at 0, so after the deadline poll checks only once.
                ready = ::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime())));
            } while (ready < 0 && errno == EINTR);
            char reply = 0;
            const bool got = ready > 0 && ::recv(fd, &reply, 1, 0) == 1;
            ::close(fd);
            if (got) {
                if (reply == kShowsWindow)
                    return State::RunningWithUi;
                if (reply == kStartingAlive)
                    return State::RunningStarting;
                return State::NotAnswering;
            }
        } else if (fd >= 0) {
            ::close(fd);
        }
        // No socket yet (the other instance is just starting) or closed
        // without an answer (it is ending): ask again until the deadline.
        if (deadline.hasExpired())
            return State::NotAnswering;
        QThread::msleep(50);
    }
}

// Kills only when the lock records a positive pid on this host that /proc shows to be this user's
// same executable. After SIGKILL it waits in 20 ms steps until the process is gone or a zombie,
// then deletes the lock. Killed or not, it then tries the lock for the rest of waitMs: with waitMs
// 3000 and a holder that ends after 200 ms, tryLock gets about 2800 ms.
bool TSingleInstanceGuard::endHangingInstance(int waitMs)
{
    QDeadlineTimer deadline(waitMs);
    qint64 pid = 0;
    QString host, program;
    if (m_lock->getLockInfo(&pid, &host, &program) && pid > 0 && host == QSysInfo::machineHostName()
        && isSameProgramOfMine(pid) && ::kill(pid_t(pid), SIGKILL) == 0) {
        while (!hasEnded(pid) && !deadline.hasExpired())
            QThread::msleep(20);
        // The holder is dead; its lock no longer protects anything.
        if (hasEnded(pid))
            m_lock->removeStaleLockFile();
    }
    // Once the deadline has passed, tryLock gets 0 and tries only once.
    if (!m_lock->tryLock(int(qMax<qint64>(0, deadline.remainingTime()))))
        return false;
    startResponder();
    return true;
}

// Before a successful acquire there is no responder and this does nothing, so it only takes effect
// after the lock is held.
void TSingleInstanceGuard::announceMainWindow()
{
    if (m_responder)
        m_responder->mainWindow = true;
}

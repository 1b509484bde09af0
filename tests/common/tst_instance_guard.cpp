#include "common/system/SingleInstanceGuard.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using State = TSingleInstanceGuard::State;

// Run with VARNEL_GUARD_HOLDER set, this program is a first instance for the
// tests: it takes the guard in VARNEL_GUARD_FOLDER, then, by the mode,
// shows a window ("window"), announces its main window ("main-window"),
// shows nothing ("starting"), and keeps its main thread busy ("busy", no
// window; "busy-window", with one) until its standard input closes. It prints
// "ready" once it is in that state.
int holdGuard(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString mode = qEnvironmentVariable("VARNEL_GUARD_HOLDER");
    TSingleInstanceGuard guard(qEnvironmentVariable("VARNEL_GUARD_NAME"), qEnvironmentVariable("VARNEL_GUARD_FOLDER"));
    if (guard.tryAcquire(0) != State::Acquired)
        return 2;
    QWindow window;
    if (mode.endsWith(QLatin1String("window")))
        window.show();
    if (mode == QLatin1String("main-window"))
        guard.announceMainWindow();
    std::printf("ready\n");
    std::fflush(stdout);
    if (mode.startsWith(QLatin1String("busy"))) {
        char c = 0;
        while (::read(0, &c, 1) > 0) { }
        return 0;
    }
    return app.exec();
}

mode_t modeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

} // namespace

class TestInstanceGuard : public QObject {
    Q_OBJECT

    static QString uniqueName(const char* stem)
    {
        static int counter = 0;
        return QStringLiteral("%1%2x%3")
            .arg(QLatin1String(stem))
            .arg(QCoreApplication::applicationPid())
            .arg(++counter);
    }

    // Starts this program as a first instance and waits until it is ready.
    static bool startHolder(QProcess& holder, const QString& mode, const QString& folder, const QString& name)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VARNEL_GUARD_HOLDER"), mode);
        env.insert(QStringLiteral("VARNEL_GUARD_FOLDER"), folder);
        env.insert(QStringLiteral("VARNEL_GUARD_NAME"), name);
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), {});
        QDeadlineTimer deadline(30000);
        while (!holder.canReadLine()) {
            if (holder.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            holder.waitForReadyRead(int(deadline.remainingTime()));
        }
        return holder.readLine().trimmed() == "ready";
    }

    static void endHolder(QProcess& holder)
    {
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished();
        }
    }

private slots:
    void secondInstanceSeesTheFirst()
    {
        QTemporaryDir folder;
        const QString name = uniqueName("VarnelGuardTest");
        TSingleInstanceGuard first(name, folder.path());
        QCOMPARE(first.tryAcquire(), State::Acquired);

        TSingleInstanceGuard second(name, folder.path());
        // In one process the first instance's main thread is the one that
        // waits for the answer: without a window it cannot answer.
        QCOMPARE(second.tryAcquire(), State::NotAnswering);
        first.announceMainWindow();
        QCOMPARE(second.tryAcquire(), State::RunningWithUi);
    }

    // A second start ends the first only when that one shows no window and
    // does not answer; an instance that shows any window, or answers, is left
    // running.
    void secondStartEndsOnlyAHangingInstance_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("frozen"); // stopped whole, its answering thread too
        QTest::addColumn<int>("expected");
        QTest::newRow("main window") << "main-window" << false << int(State::RunningWithUi);
        QTest::newRow("login window") << "window" << false << int(State::RunningWithUi);
        QTest::newRow("progress window while the database is made")
            << "busy-window" << false << int(State::RunningWithUi);
        QTest::newRow("no window yet, answers") << "starting" << false << int(State::RunningStarting);
        QTest::newRow("no window, main thread hangs") << "busy" << false << int(State::NotAnswering);
        QTest::newRow("no window, stopped") << "starting" << true << int(State::NotAnswering);
    }
    void secondStartEndsOnlyAHangingInstance()
    {
        QFETCH(QString, mode);
        QFETCH(bool, frozen);
        QFETCH(int, expected);
        QTemporaryDir folder;
        const QString name = uniqueName("VarnelHolder");
        QProcess holder, otherInstallation;
        auto cleanup = qScopeGuard([&]() {
            if (frozen)
                ::kill(pid_t(holder.processId()), SIGCONT);
            endHolder(holder);
            endHolder(otherInstallation);
        });
        QVERIFY(startHolder(holder, mode, folder.path(), name));
        // The same program holding another installation's guard.
        QTemporaryDir otherFolder;
        QVERIFY(startHolder(otherInstallation, QStringLiteral("starting"), otherFolder.path(), name));
        if (frozen)
            QCOMPARE(::kill(pid_t(holder.processId()), SIGSTOP), 0);

        TSingleInstanceGuard second(name, folder.path());
        QCOMPARE(int(second.tryAcquire(3000)), expected);
        if (expected == int(State::NotAnswering)) {
            QVERIFY(second.endHangingInstance());
            QVERIFY(holder.waitForFinished());
            QCOMPARE(holder.exitStatus(), QProcess::CrashExit);
            // The second start now answers in its place.
            second.announceMainWindow();
            TSingleInstanceGuard third(name, folder.path());
            QCOMPARE(third.tryAcquire(), State::RunningWithUi);
        } else {
            QCOMPARE(holder.state(), QProcess::Running);
        }
        QCOMPARE(otherInstallation.state(), QProcess::Running);
    }

    void neverEndsAnotherProgram()
    {
        // A lock held by a live process that is not this program.
        QTemporaryDir folder;
        const QString name = uniqueName("VarnelOther");
        QProcess sleeper;
        sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        QVERIFY(sleeper.waitForStarted());
        auto cleanup = qScopeGuard([&]() { endHolder(sleeper); });
        TSingleInstanceGuard guard(name, folder.path());
        QFile lock(guard.lockPath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(sleeper.processId()) + "\nsleep\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        QCOMPARE(guard.tryAcquire(500), State::NotAnswering);
        QVERIFY(!guard.endHangingInstance(500));
        QCOMPARE(sleeper.state(), QProcess::Running);
    }

    void staleLockDoesNotBlock()
    {
        const QString name = QStringLiteral("VarnelStaleTest%1").arg(QCoreApplication::applicationPid());
        TSingleInstanceGuard guard(name);
        QVERIFY(QDir().mkpath(QFileInfo(guard.lockPath()).absolutePath()));
        // A lock file left by a process that no longer exists.
        QFile lock(guard.lockPath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("999999\nVarnel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        QCOMPARE(guard.tryAcquire(), State::Acquired);
    }

    // The lock and its socket live in the installation folder, which is
    // created private; nothing another account can write (a shared temporary
    // folder) decides whether the program may start.
    void lockLivesInThePrivateInstallationFolder_data()
    {
        QTest::addColumn<bool>("runtimeSet");
        QTest::newRow("no runtime folder") << false;
        QTest::newRow("runtime folder is the shared temporary folder") << true;
    }
    void lockLivesInThePrivateInstallationFolder()
    {
        QFETCH(bool, runtimeSet);
        const QByteArray savedHome = qgetenv("VARNEL_HOME");
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const mode_t savedMask = ::umask(022);
        auto restore = qScopeGuard([&]() {
            qputenv("VARNEL_HOME", savedHome);
            if (savedRuntime.isNull())
                qunsetenv("XDG_RUNTIME_DIR");
            else
                qputenv("XDG_RUNTIME_DIR", savedRuntime);
            ::umask(savedMask);
        });
        QTemporaryDir parent;
        const QString home = parent.filePath(QStringLiteral("new/home"));
        qputenv("VARNEL_HOME", home.toUtf8());
        if (runtimeSet)
            qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toUtf8());
        else
            qunsetenv("XDG_RUNTIME_DIR");

        const QString name = uniqueName("VarnelPlace");
        // What another account can leave in the shared folder: a held lock
        // under the name the lock once had there.
        QLockFile squatter(QDir::tempPath() + QStringLiteral("/%1-%2.lock").arg(name).arg(::getuid()));
        QVERIFY(squatter.tryLock(0));

        TSingleInstanceGuard guard(name);
        QCOMPARE(guard.tryAcquire(1000), State::Acquired);
        QCOMPARE(QFileInfo(guard.lockPath()).absolutePath(), home);
        QCOMPARE(QFileInfo(guard.socketPath()).absolutePath(), home);
        QVERIFY(QFileInfo::exists(guard.lockPath()));
        QCOMPARE(modeOf(home), mode_t(0700));
        QCOMPARE(modeOf(parent.filePath(QStringLiteral("new"))), mode_t(0700));
    }
};

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsEmpty("VARNEL_GUARD_HOLDER"))
        return holdGuard(argc, argv);
    QCoreApplication app(argc, argv);
    TestInstanceGuard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_instance_guard.moc"

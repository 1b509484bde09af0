#include "common/system/SingleInstanceGuard.h"

#include <QLocalServer>
#include <QtTest>

class TestInstanceGuard : public QObject {
    Q_OBJECT
private slots:
    void secondInstanceSeesTheFirst()
    {
        const QString name = QStringLiteral("VarnelGuardTest%1").arg(QCoreApplication::applicationPid());
        TSingleInstanceGuard first(name);
        QCOMPARE(first.tryAcquire(), TSingleInstanceGuard::State::Acquired);

        TSingleInstanceGuard second(name);
        // Before the main window exists the other instance counts as hanging.
        QCOMPARE(second.tryAcquire(), TSingleInstanceGuard::State::RunningNoUi);
        first.announceMainWindow();
        QCOMPARE(second.tryAcquire(), TSingleInstanceGuard::State::RunningWithUi);
    }

    void staleLockDoesNotBlock()
    {
        const QString name = QStringLiteral("VarnelStaleTest%1").arg(QCoreApplication::applicationPid());
        TSingleInstanceGuard guard(name);
        // A lock file left by a process that no longer exists.
        QFile lock(guard.lockPath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("999999\nVarnel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        QCOMPARE(guard.tryAcquire(), TSingleInstanceGuard::State::Acquired);
    }
};

QTEST_GUILESS_MAIN(TestInstanceGuard)
#include "tst_instance_guard.moc"

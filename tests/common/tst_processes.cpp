/*
 * Tests the process helpers RunAndWait and KillProcessByName. The program's exit code must come
 * back unchanged, and a program that cannot start must give -1. Arguments must reach the child as
 * they are, not through a shell, and extra environment must reach only the child. Killing by name
 * must ignore case and return how many processes it ended.
 */
#include "common/process/Processes.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestProcesses : public QObject {
    Q_OBJECT
private slots:
    // Three rows cover a normal exit, a nonzero code passed through unchanged (7 from `exit 7`),
    // and a program that cannot start, which RunAndWait reports as -1.
    void exitCodes_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("expected");
        QTest::newRow("success") << "/bin/true" << QStringList() << 0;
        QTest::newRow("failure code") << "/bin/sh" << QStringList{"-c", "exit 7"} << 7;
        QTest::newRow("cannot start") << "/nonexistent/program" << QStringList() << -1;
    }
    void exitCodes()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        // QTEST compares the return value with the row's "expected" column.
        QTEST(RunAndWait(program, args), "expected");
    }

    void argumentsNeverGoThroughAShell()
    {
        QTemporaryDir dir;
        // The marker is only a path inside the temporary folder; nothing creates it unless the
        // argument were run as a shell command.
        const QString marker = dir.filePath(QStringLiteral("marker"));
        // A shell would run the second command; as one argument it is only text.
        QCOMPARE(RunAndWait(QStringLiteral("/bin/echo"), {QStringLiteral("x; touch ") + marker}), 0);
        // echo exits 0 either way, so only the absence of the file shows that nothing split the
        // argument at ";".
        QVERIFY(!QFile::exists(marker));
    }

    void environmentForChildOnly()
    {
        // Holds only the added variable, which RunAndWait receives as its third argument.
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("VARNEL_CHILD_ONLY"), QStringLiteral("42"));
        // The shell's test exits 0 only when the child sees the value 42.
        QCOMPARE(RunAndWait(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), QStringLiteral("test \"$VARNEL_CHILD_ONLY\" = 42")}, extra),
                 0);
        // The test process itself must not have gained the variable.
        QVERIFY(qEnvironmentVariableIsEmpty("VARNEL_CHILD_ONLY"));
    }

    void killByName()
    {
        // A private copy of sleep, so that no other process shares its name.
        QTemporaryDir dir;
        // Appending the test's own PID keeps the name distinct from any other run of this test.
        const QString name = QStringLiteral("varnel-sleeper-") + QString::number(QCoreApplication::applicationPid());
        const QString copy = dir.filePath(name);
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), copy));
        // Owner read and execute are enough for QProcess to start the copy.
        QFile::setPermissions(copy, QFileDevice::ExeOwner | QFileDevice::ReadOwner);
        QProcess a, b;
        a.start(copy, {QStringLiteral("60")});
        b.start(copy, {QStringLiteral("60")});
        QVERIFY(a.waitForStarted() && b.waitForStarted());
        // Both run the copy (the name they are found by) before any is killed.
        const QString target = QFileInfo(copy).canonicalFilePath();
        const auto runsCopy = [&target](const QProcess& p) {
            return QFileInfo(QStringLiteral("/proc/%1/exe").arg(p.processId())).symLinkTarget() == target;
        };
        // Polls until both children show the copy as their executable, so the kill below can find
        // them under that name.
        QTRY_VERIFY(runsCopy(a) && runsCopy(b));
        // Upper-casing the name checks that the comparison ignores case; the result is the number
        // of processes killed, here both children.
        QCOMPARE(KillProcessByName(name.toUpper()), 2); // compared without case
        QVERIFY(a.waitForFinished(5000));
        QVERIFY(b.waitForFinished(5000));
        // QProcess reports a child ended by a signal as CrashExit.
        QCOMPARE(a.exitStatus(), QProcess::CrashExit);
        // With both children gone, a second call finds nothing and returns 0.
        QCOMPARE(KillProcessByName(name), 0);
    }
};

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"

// --help, --version and wrong options of the programs, run as child processes
// the way an administrator types them on a server: no display, a home of
// their own, and nothing may be created anywhere.

#include "common/system/ProgramOptions.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Outcome of one child run; the defaults (-1, CrashExit, empty text) are what run returns when the
// child failed to start or timed out.
struct TRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// Every file and folder below dir.
QStringList entriesBelow(const QString& dir)
{
    QStringList found;
    // Hidden and System make dot-files and special entries count too, and Subdirectories makes the
    // search recurse, so anything created at any depth is found.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

class TestProgramOptions : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The program with no display and the XDG folders, HOME and TMPDIR in
    // the test's folder, none of them created beforehand.
    TRun run(const QString& program, const QStringList& args)
    {
        // Starts from the test's own environment and strips every variable that would give the
        // child a display or a preset home, so it runs as it would on a server without one.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VARNEL_HOME", "XDG_RUNTIME_DIR"})
            env.remove(QString::fromLatin1(name));
        // HOME, the XDG folders and TMPDIR point at paths inside the test's folder that do not
        // exist yet, so any folder the child creates shows up in entriesBelow.
        env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("TMPDIR"), m_dir.filePath(QStringLiteral("tmp")));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProgram(program);
        process.setArguments(args);
        // Standard input from the null device keeps a program that reads input from waiting for
        // it.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start();
        TRun result;
        // Waits a minute at most; if the child does not start or does not finish, it is killed and
        // reaped and the default TRun is returned, which then fails the NormalExit check.
        if (!process.waitForStarted() || !process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitCode();
        result.status = process.exitStatus();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private slots:
    // Every run points its folders into m_dir, so without a valid temporary folder no row would
    // mean anything.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Each row gives the expected exit code and one text that must appear: in standard output when
    // the code is 0, in standard error otherwise.
    void answersBeforeAnythingElse_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // a text standard output holds
        QTest::addColumn<QString>("err"); // a text standard error holds

        const QString client = QStringLiteral(VARNEL_PROGRAM);
        const QString receiver = QStringLiteral(RECEIVER_PROGRAM);
        const QString clientVersion = QStringLiteral("Varnel ") + QStringLiteral(PROJECT_VERSION);
        const QString receiverVersion = QStringLiteral("receiver ") + QStringLiteral(PROJECT_VERSION);

        // The help must list set-up options such as --init-server, not only a usage line.
        QTest::newRow("Varnel --help") << client << QStringList{"--help"} << 0 << "--init-server"
                                       << "";
        QTest::newRow("Varnel -h") << client << QStringList{"-h"} << 0 << "--configure-network"
                                   << "";
        QTest::newRow("Varnel --version") << client << QStringList{"--version"} << 0 << clientVersion << "";
        QTest::newRow("Varnel -v") << client << QStringList{"-v"} << 0 << clientVersion << "";
        // --help is still answered after a set-up command and its options, and lists that
        // command's own options.
        QTest::newRow("help of a set-up command")
            << client << QStringList{"--init-server", "--server", "x", "--help"} << 0 << "--stand-alone"
            << "";
        // Wrong usage exits with 2 and names the offending argument on standard error, which must
        // also mention --help.
        QTest::newRow("Varnel unknown option") << client << QStringList{"--bogus"} << 2 << ""
                                               << "--bogus";
        QTest::newRow("Varnel unknown single-dash option") << client << QStringList{"-x"} << 2 << ""
                                                           << "-x";
        QTest::newRow("set-up option without its command") << client << QStringList{"--server", "db.example"} << 2 << ""
                                                           << "--server";
        QTest::newRow("set-up command with an unknown option")
            << client << QStringList{"--stand-alone", "--bogus"} << 2 << ""
            << "--bogus";
        // One address is accepted; the second is the argument reported.
        QTest::newRow("Varnel two addresses") << client << QStringList{"a", "b"} << 2 << ""
                                              << "b";
        // Qt's own options are checked as well: -platform without its value is an error.
        QTest::newRow("Qt option lacking its value") << client << QStringList{"-platform"} << 2 << ""
                                                     << "-platform";

        QTest::newRow("receiver --help") << receiver << QStringList{"--help"} << 0 << "--headless"
                                         << "";
        QTest::newRow("receiver --version") << receiver << QStringList{"--version"} << 0 << receiverVersion << "";
        // --version is answered even with --headless before it.
        QTest::newRow("receiver --headless --version")
            << receiver << QStringList{"--headless", "--version"} << 0 << receiverVersion << "";
        QTest::newRow("receiver unknown option") << receiver << QStringList{"--headless", "--bogus"} << 2 << ""
                                                 << "--bogus";
        QTest::newRow("receiver argument") << receiver << QStringList{"extra"} << 2 << ""
                                           << "extra";
        // The receiver rejects the client's set-up commands as unknown.
        QTest::newRow("receiver set-up option") << receiver << QStringList{"--init-server"} << 2 << ""
                                                << "--init-server";
    }
    void answersBeforeAnythingElse()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // root's installation would be made in the system's data folder.
        const QString systemFolder = QStringLiteral("/var/lib/varnel");
        const bool systemFolderBefore = QFileInfo::exists(systemFolder);

        const TRun result = run(program, args);
        // A crash or a timeout, which leaves the default CrashExit, fails here before the exit
        // code is compared.
        QCOMPARE(result.status, QProcess::NormalExit);
        QCOMPARE(result.exitCode, exitCode);
        // Success must write nothing to standard error, and failure nothing to standard output.
        if (exitCode == 0) {
            QVERIFY2(result.out.contains(out), qPrintable(result.out));
            QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        } else {
            QVERIFY2(result.out.isEmpty(), qPrintable(result.out));
            QVERIFY2(result.err.contains(err), qPrintable(result.err));
            QVERIFY2(result.err.contains(QStringLiteral("--help")), qPrintable(result.err));
        }
        // Nothing was created: no home, no installation folder, no lock.
        QCOMPARE(entriesBelow(m_dir.path()), QStringList());
        QCOMPARE(QFileInfo::exists(systemFolder), systemFolderBefore);
    }

    // The library's version string must equal PROJECT_VERSION, the same text the programs print
    // after their name.
    void versionIsTheProjects() { QCOMPARE(ProgramVersion(), QStringLiteral(PROJECT_VERSION)); }
};

QTEST_GUILESS_MAIN(TestProgramOptions)
#include "tst_program_options.moc"

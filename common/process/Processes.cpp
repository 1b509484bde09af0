/*
 * Runs external programs and kills processes by name. RunAndWait forwards the child's output to
 * this process's own channels. RunCaptured discards standard output but keeps the trimmed error
 * output. Both add extra environment entries on top of the system environment, and only when some
 * are given. KillProcessByName scans /proc and filters by owner uid and by the target of each
 * process's exe link.
 */
#include "common/process/Processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

int RunAndWait(const QString& program, const QStringList& arguments, const QProcessEnvironment& extraEnvironment)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // With no extra entries the child inherits the environment unchanged; given entries replace
    // system entries of the same name.
    if (!extraEnvironment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(extraEnvironment);
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return -1;
    process.waitForFinished(-1);
    // A crash counts as failure even though exitCode() would still return a number.
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

TProcessOutcome RunCaptured(const QString& program, const QStringList& arguments,
                            const QProcessEnvironment& extraEnvironment)
{
    TProcessOutcome outcome;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!extraEnvironment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(extraEnvironment);
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        // When the start fails, ExitCode stays -1 and ErrorOutput holds QProcess's reason for the
        // failure.
        outcome.ErrorOutput = process.errorString();
        return outcome;
    }
    process.waitForFinished(-1);
    // Error output is decoded in the local 8-bit encoding and trimmed, so a trailing newline does
    // not reach the caller's message.
    outcome.ErrorOutput = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() == QProcess::NormalExit)
        outcome.ExitCode = process.exitCode();
    return outcome;
}

int KillProcessByName(const QString& name)
{
    const uid_t me = getuid();
    const qint64 self = QCoreApplication::applicationPid();
    int killed = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pidText : pids) {
        bool ok = false;
        const qint64 pid = pidText.toLongLong(&ok);
        // Entries that are not numbers, such as "self", fail the conversion and are skipped, and
        // so is the caller's own pid.
        if (!ok || pid == self)
            continue;
        const QString procDir = QStringLiteral("/proc/") + pidText;
        struct stat st { };
        // The owner of /proc/<pid> is the user the process runs as; processes of any other user
        // are skipped.
        if (::stat(procDir.toLocal8Bit().constData(), &st) != 0 || st.st_uid != me)
            continue;
        const QString exe = QFileInfo(procDir + QStringLiteral("/exe")).symLinkTarget();
        // The exe link cannot be resolved for some processes, for example kernel threads, and
        // those are skipped.
        if (exe.isEmpty())
            continue;
        // The name matches either the full path or just the file name, so both "/opt/x/tool" and
        // "tool" select /opt/x/tool.
        const bool matches = exe.compare(name, Qt::CaseInsensitive) == 0
            || QFileInfo(exe).fileName().compare(name, Qt::CaseInsensitive) == 0;
        // Only signals that were actually delivered are counted.
        if (matches && ::kill(pid_t(pid), SIGKILL) == 0)
            ++killed;
    }
    return killed;
}

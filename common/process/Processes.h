#pragma once
#include <QProcessEnvironment>
#include <QStringList>

// Starts a program with an argument list (never through a shell), waits
// without limit and returns its exit code; -1 when it could not be started or
// did not exit normally. Extra environment entries (for example PGPASSWORD)
// are added to the caller's environment for the child only.
int RunAndWait(const QString& program, const QStringList& arguments, const QProcessEnvironment& extraEnvironment = {});

// As RunAndWait, but keeps what the program wrote to its error output, so a
// caller can say why a tool failed. Its standard output is discarded.
struct TProcessOutcome {
    int ExitCode = -1; // -1 when it could not be started or did not exit normally
    QString ErrorOutput;
};
TProcessOutcome RunCaptured(const QString& program, const QStringList& arguments,
                            const QProcessEnvironment& extraEnvironment = {});

// Terminates every process of the calling user, other than the caller, whose
// executable's file name or full path equals name (compared without case).
// Returns how many were terminated. Other users' processes are never touched.
int KillProcessByName(const QString& name);

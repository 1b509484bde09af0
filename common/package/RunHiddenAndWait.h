#pragma once
#include <QString>

// Runs a command line the way the package callers have always handed it
// over. The archiver's two forms
//   <archiver> a ... -hp<password> ... "<archive>" "<folder>\*.xml"   (pack)
//   <archiver> e ... -hp<password> ... "<archive>" "<folder>\"        (unpack)
// are done in process (ZIP with AES-256; -df deletes the packed files); the
// password never reaches a process list. Any other command line is started
// as a program with an argument list, never through a shell, and waited for
// without limit. Returns 0 when the work was done (for a program: it was
// started and has ended, whatever its exit code) and -1 when it could not be
// done; error receives the reason.
int RunHiddenAndWait(const QString& commandLine, QString* error = nullptr);

// Whether the first word names the archiver ("WinRAR.exe", "winrar", "rar").
bool IsArchiverProgram(const QString& program);

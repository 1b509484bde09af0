#pragma once
// The exports of the Tallyport library, loaded by an outside reporting
// program to receive report templates and analysis templates into the
// database and to pack and unpack data packages.
//
// Texts: every text an export takes or hands back is zero-terminated and
// UTF-8 by default. A host that keeps its texts in GBK sets
//     [Tallyport]
//     TextEncoding=GBK
// in statistics.ini of the installation folder.
//
// Texts handed back belong to the caller once returned and are freed with
// TallyportFreeText, never with the host's own free().
//
// No exception leaves an export; a failure is a result (and a line on
// standard error).
//
// RunTallyport and RunPRptFetchAnalyze show modal windows: call them on the
// thread of the host's QApplication, or, when the host has none, on any one
// thread: they then run an application of their own for the call.

#ifdef __cplusplus
extern "C" {
#endif

#define TALLYPORT_EXPORT __attribute__((visibility("default")))

// Receives a template package ("接收报表模板"): asks for the package file,
// lists its reports and replaces them in the database in one transaction.
// Returns when the window closes; does nothing without a database connection.
TALLYPORT_EXPORT void RunTallyport(void);
// Receives an analysis-template package ("接收分析表模板") the same way.
TALLYPORT_EXPORT void RunPRptFetchAnalyze(void);
// 1 when the composite package was made from the info document, 0 otherwise.
TALLYPORT_EXPORT int ComposeFile(const char* infoDocumentPath);
// Cuts the archive out of a composite package. *archivePath (when not NULL)
// always receives a text, the archive's path or empty, which the caller frees
// with TallyportFreeText. 1 on success, 0 otherwise.
TALLYPORT_EXPORT int DecomposeDataFile(const char* packagePath, char** archivePath);
// Runs a command line (the archiver's pack and unpack forms in process, any
// other without a shell): 0 when it ran, -1 when it could not.
TALLYPORT_EXPORT int MutexExcute(const char* commandLine);
// Frees a text that an export handed back; NULL is ignored.
TALLYPORT_EXPORT void TallyportFreeText(char* text);

#ifdef __cplusplus
}
#endif

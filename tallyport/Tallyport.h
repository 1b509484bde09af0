#pragma once
// The five exports of the Tallyport library, loaded by an outside reporting
// program. Texts are zero-terminated UTF-8.

#ifdef __cplusplus
extern "C" {
#endif

#define TALLYPORT_EXPORT __attribute__((visibility("default")))

TALLYPORT_EXPORT void RunTallyport(void);
TALLYPORT_EXPORT void RunPRptFetchAnalyze(void);
// 1 when the composite package was made from the info document, 0 otherwise.
TALLYPORT_EXPORT int ComposeFile(const char* infoDocumentPath);
// Cuts the archive out of a composite package; *archivePath receives a text
// owned by the library (valid until the next call or TallyportFreeText).
TALLYPORT_EXPORT int DecomposeDataFile(const char* packagePath, const char** archivePath);
// Runs a command line (the archiver's pack and unpack forms in process, any
// other without a shell): 0 when it ran, -1 when it could not.
TALLYPORT_EXPORT int MutexExcute(const char* commandLine);
// Frees a text that an export handed back.
TALLYPORT_EXPORT void TallyportFreeText(const char* text);

#ifdef __cplusplus
}
#endif

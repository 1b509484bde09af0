#include "tallyport/Tallyport.h"

#include "common/package/PackageHelper.h"
#include "common/package/RunHiddenAndWait.h"

#include <QString>

#include <cstdio>
#include <string>

namespace {

void notAvailable(const char* name) { std::fprintf(stderr, "Tallyport: %s is not available yet.\n", name); }

void report(const char* name, const QString& error)
{
    std::fprintf(stderr, "Tallyport: %s: %s\n", name, error.toUtf8().constData());
}

// The text DecomposeDataFile hands back; owned here.
std::string g_archivePath;

} // namespace

void RunTallyport(void) { notAvailable("RunTallyport"); }
void RunPRptFetchAnalyze(void) { notAvailable("RunPRptFetchAnalyze"); }

int ComposeFile(const char* infoDocumentPath)
{
    if (!infoDocumentPath)
        return 0;
    QString error;
    if (TPackageHelper::ComposeFile(QString::fromUtf8(infoDocumentPath), &error))
        return 1;
    report("ComposeFile", error);
    return 0;
}

int DecomposeDataFile(const char* packagePath, const char** archivePath)
{
    g_archivePath.clear();
    if (archivePath)
        *archivePath = g_archivePath.c_str();
    if (!packagePath)
        return 0;
    QString out;
    QString error;
    const bool ok = TPackageHelper::DecomposeDataFile(QString::fromUtf8(packagePath), &out, &error);
    g_archivePath = out.toStdString();
    if (archivePath)
        *archivePath = g_archivePath.c_str();
    if (!ok)
        report("DecomposeDataFile", error);
    return ok ? 1 : 0;
}

int MutexExcute(const char* commandLine)
{
    if (!commandLine)
        return -1;
    QString error;
    const int result = RunHiddenAndWait(QString::fromUtf8(commandLine), &error);
    if (result != 0)
        report("MutexExcute", error);
    return result;
}

void TallyportFreeText(const char* text)
{
    if (text && text == g_archivePath.c_str())
        g_archivePath.clear();
}

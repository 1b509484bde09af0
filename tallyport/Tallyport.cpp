#include "tallyport/Tallyport.h"

#include <cstdio>

// Each export reports plainly that it is not offered by this build yet;
// none of them pretends to have done its work.
namespace {
void notAvailable(const char* name)
{
    std::fprintf(stderr, "Tallyport: %s is not available yet.\n", name);
}
} // namespace

void RunTallyport(void) { notAvailable("RunTallyport"); }
void RunPRptFetchAnalyze(void) { notAvailable("RunPRptFetchAnalyze"); }

int ComposeFile(const char*)
{
    notAvailable("ComposeFile");
    return 0;
}

int DecomposeDataFile(const char*, const char** archivePath)
{
    if (archivePath)
        *archivePath = "";
    notAvailable("DecomposeDataFile");
    return 0;
}

int MutexExcute(const char*)
{
    notAvailable("MutexExcute");
    return -1;
}

void TallyportFreeText(const char*) {}

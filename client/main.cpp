#include "client/rights/SessionLoader.h"
#include "client/shell/ProgramStart.h"

int main(int argc, char** argv)
{
    InstallSessionLoader();
    InstallPasswordChange();
    InstallCommandGuard();
    return RunClient(argc, argv);
}

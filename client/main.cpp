#include "client/rights/SessionLoader.h"
#include "client/shell/ProgramStart.h"
#include "client/shell/log/OperationLog.h"

int main(int argc, char** argv)
{
    InstallOperationLog();
    InstallSessionLoader();
    InstallPasswordChange();
    InstallCommandGuard();
    return RunClient(argc, argv);
}

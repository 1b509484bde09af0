#include "client/org/ui/FmOrgManage.h"
#include "client/rights/SessionLoader.h"
#include "client/shell/ProgramStart.h"
#include "client/shell/log/OperationLog.h"

int main(int argc, char** argv)
{
    InstallOperationLog();
    InstallSessionLoader();
    InstallPasswordChange();
    InstallCommandGuard();
    InstallOrgManager();
    return RunClient(argc, argv);
}

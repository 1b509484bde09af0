#include "client/member/ui/FmPMManage.h"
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
    InstallMemberManager();
    return RunClient(argc, argv);
}

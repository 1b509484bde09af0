/*
 * Registers the client's parts through the Install calls in a fixed order, sets up package signing
 * with the installation key, then hands argc and argv to RunClient.
 */
#include "client/admin/ui/FmSysAdmin.h"
#include "client/exchange/PackageSignersCommand.h"
#include "client/member/ui/FmAppPMManage.h"
#include "client/member/ui/FmPMManage.h"
#include "client/org/ui/FmOrgManage.h"
#include "client/queue/OnceMQManager.h"
#include "client/queue/QueueSetupCommand.h"
#include "client/records/OperationLog.h"
#include "client/report/templates/ui/FrmRptDesign.h"
#include "client/rights/ui/SessionLoader.h"
#include "client/shell/ui/ProgramStart.h"
#include "client/stat/ui/FmOwnStatistics.h"
#include "common/delivery/PackageSignature.h"

int main(int argc, char** argv)
{
    InstallOperationLog();
    InstallSessionLoader();
    InstallPasswordChange();
    InstallCommandGuard();
    InstallOrgManager();
    InstallMemberManager();
    InstallApplicantManager();
    InstallSystemAdministration();
    InstallReportDesign();
    InstallOwnStatistics();
    InstallQueueTransport();
    InstallQueueSetupCommand();
    InstallPackageSignersCommand();
    // Runs after every Install call and before RunClient, so signing is in place before the client
    // starts.
    SignWithInstallationKey();
    // RunClient's return value becomes the process exit status.
    return RunClient(argc, argv);
}

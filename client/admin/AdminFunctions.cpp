/*
 * Maps an installation kind to changes of the administration console's menu and tells which kinds
 * administer users. Single and network-client installations also relabel the rights entry as a
 * password change, and AdministersUsers is false for both. Area and unknown installations get an
 * empty adjustment.
 */
#include "client/admin/AdminFunctions.h"

TAdminMenuAdjustment AdminMenuAdjustment(TVersionType kind)
{
    const QString passwordChange = QStringLiteral(" 修改密码");
    TAdminMenuAdjustment a;
    switch (kind) {
    case TVersionType::vtSingle:
        a.Captions.insert(AdminFunction::Rights, passwordChange);
        a.Hidden = {AdminFunction::LogView};
        // Single, network-server and network-client installations all add 241 to the shown
        // actions.
        a.Shown = {241};
        break;
    case TVersionType::vtNetWorkServer:
        a.Shown = {241};
        a.Hidden = {2410, AdminFunction::OlderEditionImport};
        break;
    case TVersionType::vtNetWorkClient:
        a.Shown = {241};
        // A network client hides the most actions; the literal 2461 equals
        // AdminFunction::InfoReport.
        a.Hidden = {244,
                    245,
                    AdminFunction::QuickTidyUp,
                    AdminFunction::Initialise,
                    AdminFunction::FullTidyUp,
                    AdminFunction::OlderEditionImport,
                    2461,
                    2410,
                    AdminFunction::LogView};
        a.Captions.insert(AdminFunction::Rights, passwordChange);
        break;
    case TVersionType::vtArea:
    // No change: the sets and caption map stay empty.
    case TVersionType::vtUnknown: break;
    }
    return a;
}

bool AdministersUsers(TVersionType kind)
{
    return kind == TVersionType::vtNetWorkServer || kind == TVersionType::vtArea;
}

#include "client/admin/ui/FmSysAdmin.h"

#include "client/admin/AdminFunctions.h"
#include "client/exchange/ui/ExchangeWindows.h"
#include "client/records/ui/FmLogView.h"
#include "client/rights/FunctionMenu.h"
#include "client/rights/ui/FmSingleRightManagerUserForm.h"
#include "client/rights/ui/FrmRightManagerForm.h"
#include "client/rights/ui/FunctionMenuBar.h"
#include "client/shell/DMComPty.h"
#include "client/shell/LauncherCommands.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/FrmFlashJacket.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "client/structure/ui/FrmCodeOpen.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>

TFmSysAdmin::TFmSysAdmin(QWidget* parent) : TFmBasicForm(parent)
{
    setObjectName(QStringLiteral("TFmSysAdmin"));
    setWindowTitle(QStringLiteral("系统维护"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    SetPlacement(TWindowPlacement::Large);
    m_menu = new QMenuBar(this);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(m_menu);
    layout->addStretch();
    auto* hint = new QLabel(QStringLiteral("请从菜单中选择维护功能"), this);
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    layout->addStretch();

    m_actions = BuildDispatchedFunctionMenu(this, AdminFunction::ModuleRoot, m_menu, AdminFunction::MenuFlag,
                                            ADOConParty(), [this](int id) { Dispatch(id); });
    const TAdminMenuAdjustment adjust = AdminMenuAdjustment(SystemInfo().VersionType);
    for (int id : adjust.Hidden)
        if (QAction* a = m_actions.value(id))
            a->setVisible(false);
    for (int id : adjust.Shown)
        if (QAction* a = m_actions.value(id)) {
            a->setVisible(true);
            a->setEnabled(true);
        }
    for (auto it = adjust.Captions.constBegin(); it != adjust.Captions.constEnd(); ++it)
        if (QAction* a = m_actions.value(it.key()))
            a->setText(it.value());
}

void TFmSysAdmin::Dispatch(int id)
{
    const QSqlDatabase db = ADOConParty();
    switch (id) {
    case AdminFunction::Close: close(); return;
    case AdminFunction::Rights:
        if (AdministersUsers(SystemInfo().VersionType)) {
            TfrmRightManagerForm window(db, this);
            window.exec();
        } else {
            TfmSingleRightManagerUserForm window(db, this);
            window.exec();
        }
        return;
    case AdminFunction::LogView: {
        TfmLogView window(db, SystemInfo().CurrentUser);
        window.exec();
        return;
    }
    case AdminFunction::CodeMaintenance:
        if (CurrentStructure) {
            TStructureDBManager manager(db);
            TfrmCodeOpen window(db, CurrentStructure.get(), &manager, this);
            window.exec();
            return;
        }
        break;
    case AdminFunction::BackupExport:
    case AdminFunction::InfoReport:
    case AdminFunction::InfoReturn:
        if (CurrentStructure) {
            OpenInfoExport(db, *CurrentStructure, id == AdminFunction::InfoReturn ? 1 : 3, this);
            return;
        }
        break;
    case AdminFunction::BackupRestore:
    case AdminFunction::InfoReceive:
        if (CurrentStructure) {
            OpenInfoImport(db, *CurrentStructure, id == AdminFunction::InfoReceive ? "6" : "11", {}, this);
            return;
        }
        break;
    case AdminFunction::ReceivedFiles:
        if (CurrentStructure) {
            TDisplayDataReceiveInfoList window(db, *CurrentStructure, this);
            window.exec();
            return;
        }
        break;
    case AdminFunction::DataSend:
        if (SystemInfo().isSingle()) {
            TFrmClient window(db, this);
            window.exec();
            return;
        }
        break;
    case AdminFunction::ReceiverPort: {
        TFrmServerSet window(db, this);
        window.exec();
        return;
    }
    default: break;
    }
    // The windows of these functions belong to other parts of the system.
    const QString caption = m_actions.value(id) ? m_actions.value(id)->text().trimmed() : QString::number(id);
    ShowInfo(this, FunctionNotAvailable(caption));
}

void InstallSystemAdministration()
{
    TfrmFlashJacket::SetOpener(LauncherCommand::Administration, [](QWidget* owner) {
        TFmSysAdmin window(owner);
        window.exec();
    });
}

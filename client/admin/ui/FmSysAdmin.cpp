/*
 * Builds the maintenance console and runs each of its functions. The constructor fills the menu
 * bar from the function tree and gives every action a callback into Dispatch with its id. It then
 * applies the edition's adjustments to those actions. Dispatch opens most functions as modal
 * windows on the ADOConParty connection. Functions that need the current structure fall through to
 * a "not available" notice when there is none, and initialise, backup and restore first require
 * the statistics program to be closed. The two tidy-ups and initialise pair a wait cursor with the
 * hint line: each sets the cursor once, and hideHint takes it back.
 */
#include "client/admin/ui/FmSysAdmin.h"

#include "client/admin/AdminFunctions.h"
#include "client/admin/DatabaseHousekeeping.h"
#include "client/admin/ui/FmBackupData.h"
#include "client/admin/ui/FmTidyUpReview.h"
#include "client/admin/ui/FrResumeData.h"
#include "client/exchange/migration/ui/MigrationWindows.h"
#include "client/exchange/ui/ExchangeWindows.h"
#include "client/queue/ui/QueueWindows.h"
#include "client/records/ui/FmLogView.h"
#include "client/report/fetch/ui/FFetch.h"
#include "client/report/templates/ui/MeasureWindows.h"
#include "client/report/templates/ui/RptDialogs.h"
#include "client/rights/FunctionMenu.h"
#include "client/rights/ui/FmSingleRightManagerUserForm.h"
#include "client/rights/ui/FrmRightManagerForm.h"
#include "client/rights/ui/FunctionMenuBar.h"
#include "client/shell/DMComPty.h"
#include "client/shell/LauncherCommands.h"
#include "client/shell/OutsideProgram.h"
#include "client/shell/StatisticsProgram.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/FmAbout.h"
#include "client/shell/ui/FmHelp.h"
#include "client/shell/ui/FrmFlashJacket.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "client/structure/ui/FrmCodeOpen.h"
#include "client/structure/ui/FrmCustomStructureForm.h"
#include "client/structure/ui/FrmOpenStructure.h"
#include "common/database/SqlExec.h"
#include "common/database/TidyDatabase.h"
#include "common/errors/VarnelError.h"

#include <QAction>
#include <QApplication>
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
    // The menu bar is handed to the layout with setMenuBar, so it sits above the stretches instead
    // of being centred with the labels.
    m_menu = new QMenuBar(this);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(m_menu);
    // Together with the stretch at the end, this keeps the fixed hint and LblHint centred
    // vertically however large the window is.
    layout->addStretch();
    auto* hint = new QLabel(QStringLiteral("请从菜单中选择维护功能"), this);
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);
    // LblHint stays hidden until showHint runs a long operation. It gets a larger font so the
    // progress text stands out under the fixed hint.
    LblHint = new QLabel(this);
    LblHint->setObjectName(QStringLiteral("LblHint"));
    LblHint->setAlignment(Qt::AlignCenter);
    QFont hintFont = LblHint->font();
    hintFont.setPointSize(14);
    LblHint->setFont(hintFont);
    LblHint->hide();
    layout->addWidget(LblHint);
    layout->addStretch();

    // m_actions maps function ids to their actions and holds only the functions the user's rights
    // reach. Lookups below use value(), which yields null for any other id, so adjustments naming
    // an absent function are skipped.
    m_actions = BuildDispatchedFunctionMenu(this, AdminFunction::ModuleRoot, m_menu, AdminFunction::MenuFlag,
                                            ADOConParty(), [this](int id) { Dispatch(id); });
    // The edition's adjustments run after the menu is built. Hidden is applied before Shown, so an
    // id listed in both ends up visible and enabled.
    const TAdminMenuAdjustment adjust = AdminMenuAdjustment(SystemInfo().VersionType);
    for (int id : adjust.Hidden)
        if (QAction* a = m_actions.value(id))
            a->setVisible(false);
    for (int id : adjust.Shown)
        if (QAction* a = m_actions.value(id)) {
            a->setVisible(true);
            a->setEnabled(true);
        }
    // Captions replaces the menu text of single functions. That text is also what the "not
    // available" notice in Dispatch quotes.
    for (auto it = adjust.Captions.constBegin(); it != adjust.Captions.constEnd(); ++it)
        if (QAction* a = m_actions.value(it.key()))
            a->setText(it.value());
}

void TFmSysAdmin::Dispatch(int id)
{
    // One connection is fetched for every case, including those that never use it, such as Close
    // and Help.
    const QSqlDatabase db = ADOConParty();
    switch (id) {
    case AdminFunction::Close: close(); return;
    case AdminFunction::QuickTidyUp: quickTidyUp(); return;
    case AdminFunction::Measures: {
        TFrmMainMeasure window(this, db, 0);
        window.exec();
        return;
    }
    case AdminFunction::ReportTemplates:
    // Both ids open the same report editor.
    case AdminFunction::SubTableEditor: {
        // A sub-table is edited from its report's list: "编辑子表" there
        // opens the drawing editor for the one chosen.
        TFRptEdit window(this, db);
        window.exec();
        return;
    }
    case AdminFunction::AnalysisTemplates: {
        TFFetch window(db, SystemInfo().CurrentUser.OrgCode, this);
        window.exec();
        return;
    }
    case AdminFunction::FullTidyUp: fullTidyUp(); return;
    case AdminFunction::Initialise:
        // Initialise, backup and restore stop here, after the user has been told why, while the
        // statistics program runs.
        if (!statisticsProgramClosed(QStringLiteral("初始化")))
            return;
        initialise();
        return;
    case AdminFunction::Backup: {
        if (!statisticsProgramClosed(QStringLiteral("信息备份")))
            return;
        TFmBackupData window(db, SystemInfo().CurrentUser.OrgName, this);
        window.exec();
        return;
    }
    case AdminFunction::Restore: {
        if (!statisticsProgramClosed(QStringLiteral("信息恢复")))
            return;
        TFrResumeData window(db, this);
        window.exec();
        return;
    }
    case AdminFunction::Help: ShowHelp(this, QStringLiteral("backup")); return;
    case AdminFunction::Support: ShowSupportWindow(this, db); return;
    case AdminFunction::About: ShowAboutWindow(this, db); return;
    case AdminFunction::Rights:
        // Editions that administer users get the full rights manager. The others get the
        // single-user form.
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
        // Without a current structure the case breaks out of the switch, and the user sees the
        // "not available" notice instead.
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
            // InfoReturn opens the export in Return mode. BackupExport and InfoReport both open it
            // in Report mode.
            OpenInfoExport(db, *CurrentStructure,
                           id == AdminFunction::InfoReturn ? TExportMode::Return : TExportMode::Report, this);
            return;
        }
        break;
    case AdminFunction::BackupRestore:
    case AdminFunction::InfoReceive:
        if (CurrentStructure) {
            // InfoReceive opens the import in InfoReceive mode. BackupRestore opens it in
            // InfoResume mode.
            OpenInfoImport(db, *CurrentStructure,
                           id == AdminFunction::InfoReceive ? TImportMode::InfoReceive : TImportMode::InfoResume, {},
                           this);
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
        // Single installations open the client window, and the others open the data-send window.
        // Both branches return.
        if (SystemInfo().isSingle()) {
            TFrmClient window(db, this);
            window.exec();
            return;
        } else {
            TfrmDataSend window(this);
            window.exec();
            return;
        }
        break;
    // The sync program gets this window's native id. An EVarnelError from starting it is shown as
    // plain information rather than as a failure.
    case AdminFunction::DataSync: try { StartDataSyncProgram(quintptr(winId()));
        } catch (const EVarnelError& e) {
            ShowInfo(this, e.message());
        }
        return;
    case AdminFunction::OlderEditionImport: {
        Tfrm2005Import window(db, this);
        window.exec();
        return;
    }
    case AdminFunction::SetDistribution:
        if (CurrentStructure) {
            TfrmSendArchitect window(db, *CurrentStructure, this);
            window.exec();
            return;
        }
        break;
    case AdminFunction::SetReceive: {
        TfrmReceiveArchitect window(db, this);
        window.exec();
        return;
    }
    case AdminFunction::NetworkTransfer: {
        TfrmReceiveDataInfoManager window(db, this);
        window.exec();
        return;
    }
    case AdminFunction::ReceiverPort: {
        TFrmServerSet window(db, this);
        window.exec();
        return;
    }
    case AdminFunction::SetMaintenance:
        // Both the current structure and the custom structure must exist. If either is missing,
        // the notice below is shown.
        if (CurrentStructure && CurrentCustomStructure) {
            TStructureDBManager manager(db);
            TfrmOpenStructure window(db, CurrentStructure.get(), CurrentCustomStructure.get(), &manager, this);
            window.exec();
            return;
        }
        break;
    case AdminFunction::CustomStructure:
        if (CurrentStructure && CurrentCustomStructure) {
            TStructureDBManager manager(db);
            TfrmCustomStructureForm window(CurrentStructure.get(), CurrentCustomStructure.get(), &manager, this);
            window.exec();
            return;
        }
        break;
    // Ids with no case of their own come here, as do the structure-bound cases above when no
    // structure is open.
    default: break;
    }
    // The windows of these functions belong to other parts of the system.
    const QString caption = m_actions.value(id) ? m_actions.value(id)->text().trimmed() : QString::number(id);
    // When the id has no action, for example when Dispatch is called directly with a function the
    // menu lacks, the notice names the number instead of a caption.
    ShowInfo(this, FunctionNotAvailable(caption));
}

bool TFmSysAdmin::statisticsProgramClosed(const QString& work)
{
    // The statistics program works on the same records: the user closes it
    // first (it is never ended behind the user's back).
    if (!StatisticsProgramRunning())
        return true;
    // The message names the work the user asked for, so the same check serves all three callers.
    ShowInfo(this, QStringLiteral("如果要进行“%1”请先关闭“统计报表”模块！！").arg(work));
    return false;
}

void TFmSysAdmin::showHint(const QString& text)
{
    // showHint may be called several times during one operation: each call only replaces the text.
    LblHint->setText(text);
    LblHint->show();
    LblHint->raise();
    // The text is painted at once rather than queued, because the callers go straight on to
    // blocking work on this thread before the event loop runs again.
    LblHint->repaint();
}

void TFmSysAdmin::hideHint()
{
    LblHint->hide();
    // Only one level of the override cursor is taken back, and only when one is set. After
    // fullTidyUp's review has already restored the cursor, this finds none and leaves it alone.
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TFmSysAdmin::quickTidyUp()
{
    if (!AskConfirm(this, QStringLiteral("确定需要进行快速信息整理吗？"), false))
        return;
    // The cursor is set once here and given back by hideHint on both the success and the failure
    // path.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    showHint(QStringLiteral("正在进行快速信息整理，请稍候…"));
    try {
        TidyDatabase(ADOConParty(), true);
    } catch (const EVarnelError& e) {
        // The hint and cursor go first, so the failure box appears with the normal cursor.
        hideHint();
        ShowFailure(this, QStringLiteral("信息整理失败！"), e);
        return;
    }
    hideHint();
    ShowInfo(this, QStringLiteral("信息整理完成！"));
}

void TFmSysAdmin::fullTidyUp()
{
    if (!AskConfirm(this, QStringLiteral("信息整理需要较长时间，确定要继续吗？"), false))
        return;
    const QSqlDatabase db = ADOConParty();
    // One wait cursor covers all the steps. The showHint calls below only change the text while
    // the statements run.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    showHint(QStringLiteral("正在进行信息整理，请稍候…"));
    try {
        showHint(QStringLiteral("正在整理表的占用空间…"));
        // VACUUM FULL and ANALYZE are PostgreSQL maintenance statements. They run before the
        // integrity check and stay done even if the user later cancels the deletions.
        ExecSql(db, QStringLiteral("VACUUM FULL"));
        showHint(QStringLiteral("正在对表进行分析…"));
        ExecSql(db, QStringLiteral("ANALYZE"));
        showHint(QStringLiteral("正在检测信息的完整性..."));
        const TIntegrityFindings found = FindIntegrityProblems(db);
        // When the check finds nothing, no review is shown and the tidy-up ends with the
        // completion notice.
        if (!found.isEmpty()) {
            // Nothing is deleted before the user has seen what would go.
            QApplication::restoreOverrideCursor();
            TFmTidyUpReview review(found.Describe(), this);
            // On rejection hideHint finds no override cursor to restore. The vacuum and analysis
            // have already happened, but nothing is deleted.
            if (review.exec() != QDialog::Accepted) {
                hideHint();
                ShowInfo(this, QStringLiteral("已取消，未删除任何信息。"));
                return;
            }
            QApplication::setOverrideCursor(Qt::WaitCursor);
            showHint(QStringLiteral("正在处理冗余数据..."));
            // The same findings the user reviewed are what gets repaired.
            RepairIntegrity(db, found);
        }
    } catch (const EVarnelError& e) {
        hideHint();
        ShowFailure(this, QStringLiteral("信息整理失败！"), e);
        return;
    }
    hideHint();
    ShowInfo(this, QStringLiteral("信息整理完成！"));
}

void TFmSysAdmin::initialise()
{
    // Two confirmations are needed, and a "no" to either one stops before anything changes.
    if (!AskConfirm(this,
                    QStringLiteral("如果要初始化，系统中已有的党组织、党员、申请入党人员、\r\n"
                                   "报表的所有信息将被删除，您确定要初始化吗？"),
                    false)
        || !AskConfirm(this, QStringLiteral("再次确定要初始化吗？"), false))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    showHint(QStringLiteral("正在进行初始化，请稍候…"));
    try {
        // If InitialiseRecords throws, the current user's organization fields are left as they
        // were.
        InitialiseRecords(ADOConParty());
    } catch (const EVarnelError& e) {
        hideHint();
        ShowFailure(this, QStringLiteral("初始化失败！请再次操作！"), e);
        return;
    }
    hideHint();
    TUser& user = SystemInfo().CurrentUser;
    // The organization fields are cleared because initialisation deleted the organizations they
    // referred to.
    user.OrgCode.clear();
    user.OrgName.clear();
    user.OrgParentCode.clear();
    ShowInfo(this, QStringLiteral("初始化成功！"));
}

void InstallSystemAdministration()
{
    // Each time the launcher command runs, it builds a fresh console owned by the given widget and
    // shows it modally until it closes.
    TfrmFlashJacket::SetOpener(LauncherCommand::Administration, [](QWidget* owner) {
        TFmSysAdmin window(owner);
        window.exec();
    });
}

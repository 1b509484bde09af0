// The system administration console: its menu follows the installation
// kind, and the rights entry reaches the user administration on a network
// server (where a clerk is added) and the password change elsewhere, as a
// user opens them.

#include "client/admin/AdminFunctions.h"
#include "client/admin/ui/FmBackupData.h"
#include "client/admin/ui/FmSysAdmin.h"
#include "client/admin/ui/FmTidyUpReview.h"
#include "client/admin/ui/FrResumeData.h"
#include "client/org/ui/FmOrgManage.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/report/fetch/ui/FFetch.h"
#include "client/report/templates/ui/FrmRptDesign.h"
#include "client/report/templates/ui/MeasureWindows.h"
#include "client/report/templates/ui/RptDialogs.h"
#include "client/rights/RightManager.h"
#include "client/rights/ui/FmSingleRightManagerUserForm.h"
#include "client/rights/ui/FrmChoosePartyOrg.h"
#include "client/rights/ui/FrmRightManagerForm.h"
#include "client/rights/ui/FrmRigthManagerUserForm.h"
#include "client/shell/InstallationInfo.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/FmAbout.h"
#include "client/shell/ui/FmHelp.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/config/ProgramDir.h"
#include "common/database/SqlExec.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

class TestSysAdmin : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;

    QStringList orgNames() const
    {
        // Names are ordered by organization code, so the lists below follow the tree order.
        return QueryColumn(m_fx->db(), QStringLiteral("SELECT D0101 FROM D01 ORDER BY D0107"));
    }
    // Chooses path in the file dialog that "浏 览" opens.
    static void browseTo(QPushButton* browse, const QString& path)
    {
        // Registered before browse->click, because the click runs the file dialog modally.
        OnModal<QFileDialog>([path](QFileDialog* dialog) {
            // Typed into the name entry, as a user does.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // The object name belongs to Qt's widget-based file dialog, so the lookup fails if no
            // such child exists.
            QVERIFY(name);
            name->setText(path);
            // Accepting may leave the dialog open when it does not take the typed path; that case
            // is handled next.
            QMetaObject::invokeMethod(dialog, "accept");
            if (dialog->isVisible()) { // keeps a failing test from waiting on the dialog
                qWarning() << "file dialog refused" << dialog->selectedFiles();
                dialog->reject();
            }
        });
        browse->click();
    }
    void restoreFrom(TFmSysAdmin& window, const QString& path)
    {
        OnModal<TFrResumeData>([path](TFrResumeData* w) {
            // Ok is disabled until a file has been chosen.
            QVERIFY(!w->btnOk->isEnabled());
            browseTo(w->btnBrowse, path);
            QCOMPARE(w->edtFile->text(), path);
            w->btnOk->click();
            if (w->isVisible()) // refused: the window stays with its choice
                w->btnCancel->click();
        });
        window.FunctionAction(AdminFunction::Restore)->trigger();
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<TOrgWindowFixture>();
        // Every test starts logged in through the fixture.
        m_fx->Login();
    }
    void cleanup()
    {
        // SystemInfo() is shared by all test functions, and several change VersionType, so it is
        // set back to stand-alone after each one.
        SystemInfo().VersionType = TVersionType::vtSingle;
        m_fx.reset();
    }

    void menuFollowsTheInstallationKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("rightsCaption");
        QTest::addColumn<bool>("logShown");
        QTest::newRow("stand-alone") << int(TVersionType::vtSingle) << " 修改密码" << false;
        QTest::newRow("network server") << int(TVersionType::vtNetWorkServer) << "权限管理" << true;
        QTest::newRow("network client") << int(TVersionType::vtNetWorkClient) << " 修改密码" << false;
        QTest::newRow("area") << int(TVersionType::vtArea) << "权限管理" << true;
    }
    void menuFollowsTheInstallationKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, rightsCaption);
        QFETCH(bool, logShown);
        SystemInfo().VersionType = TVersionType(kind);
        TFmSysAdmin window;
        QAction* rights = window.FunctionAction(AdminFunction::Rights);
        QVERIFY(rights);
        // Both sides are trimmed, so the leading space in the password caption does not matter.
        QCOMPARE(rights->text().trimmed(), rightsCaption.trimmed());
        QVERIFY(window.FunctionAction(AdminFunction::LogView));
        // The log entry exists for every kind but is visible only for network server and area.
        QCOMPARE(window.FunctionAction(AdminFunction::LogView)->isVisible(), logShown);
    }

    // On a network server the administrator manages the users; elsewhere the
    // same entry changes his own password.
    void rightsEntryOpensTheUserAdministration()
    {
        AddOrganization(m_fx->db(), "001", "", QStringLiteral("市委"), "121");
        SystemInfo().VersionType = TVersionType::vtNetWorkServer;
        TFmSysAdmin window;
        window.show();
        // The administrator adds a clerk bound to the committee.
        OnModal<TfrmRightManagerForm>([](TfrmRightManagerForm* w) {
            OnModal<TfrmRigthManagerUserForm>([](TfrmRigthManagerUserForm* dialog) {
                dialog->edtUserLog->setText(QStringLiteral("lisi"));
                dialog->edtUserName->setText(QStringLiteral("李四"));
                dialog->edtPassword->setText(QStringLiteral("Abc123"));
                dialog->edtConfirm->setText(QStringLiteral("Abc123"));
                // The node is clicked and made current before Ok, so the chooser has 001 selected
                // when it closes.
                OnModal<TfrmChoosePartyOrg>([](TfrmChoosePartyOrg* chooser) {
                    QTreeWidgetItem* node = chooser->TreeView->FindNodeById(QStringLiteral("001"));
                    chooser->ClickNode(node);
                    chooser->TreeView->setCurrentItem(node);
                    chooser->btnOk->click();
                });
                dialog->btnChooseOrg->click();
                dialog->btnOk->click();
            });
            w->btnNew->click();
            w->close();
        });
        window.FunctionAction(AdminFunction::Rights)->trigger();
        QVERIFY(TOrgWindowFixture::Messages().contains(QStringLiteral("新用户:李四 增加成功！")));
        // The clerk must exist and be bound to 001, the organization chosen in the dialog.
        const auto clerk = TRightDBManager(m_fx->db()).GetUserByLog(QStringLiteral("lisi"));
        QVERIFY(clerk);
        QCOMPARE(clerk->OrgCode, QStringLiteral("001"));

        // The same entry on a stand-alone installation must open the password change instead.
        SystemInfo().VersionType = TVersionType::vtSingle;
        TFmSysAdmin standAlone;
        standAlone.show();
        bool passwordChange = false;
        OnModal<TfmSingleRightManagerUserForm>([&passwordChange](TfmSingleRightManagerUserForm* w) {
            passwordChange = true;
            w->close();
        });
        standAlone.FunctionAction(AdminFunction::Rights)->trigger();
        QVERIFY(passwordChange);
    }

    void backupAndRestoreThroughTheConsole()
    {
        AddOrganization(m_fx->db(), "001", "", QStringLiteral("市委"));
        AddOrganization(m_fx->db(), "001.001", "001", QStringLiteral("一支部"));
        // The directory and the backup in it are removed when the test ends.
        QTemporaryDir dir;
        const QString chosen = dir.filePath(QStringLiteral("年末"));
        TFmSysAdmin window;
        window.show();
        OnModal<TFmBackupData>([&](TFmBackupData* w) {
            QVERIFY(w->edtFileName->text().endsWith(QStringLiteral("信息备份V10")));
            browseTo(w->btnBrowse, chosen);
            // Choosing ".../年末" puts the bare name in edtFileName and the full path with ".bf"
            // appended in edtPath.
            QCOMPARE(w->edtFileName->text(), QStringLiteral("年末"));
            QCOMPARE(w->edtPath->text(), chosen + QStringLiteral(".bf"));
            w->btnOk->click();
        });
        window.FunctionAction(AdminFunction::Backup)->trigger();
        QVERIFY(TOrgWindowFixture::Messages().contains(QStringLiteral("信息备份完成！")));
        const QString backup = chosen + QStringLiteral(".bf");
        QVERIFY(QFileInfo::exists(backup));

        // Renaming 001.001 and adding 001.002 after the backup makes a successful restore visible.
        ExecSql(m_fx->db(), QStringLiteral("UPDATE D01 SET D0101 = '改后' WHERE D0107 = '001.001'"));
        AddOrganization(m_fx->db(), "001.002", "001", QStringLiteral("二支部"));

        // A damaged file is refused and the records stay as they are.
        const QString damaged = dir.filePath(QStringLiteral("坏.bf"));
        QFile bad(damaged);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // Starts with the five bytes that open a pg_dump custom-format archive, yet the rest is
        // not an archive. The restore must still be refused.
        bad.write("PGDMP but not really");
        bad.close();
        TOrgWindowFixture::Messages().clear();
        restoreFrom(window, damaged);
        QVERIFY(TOrgWindowFixture::Messages().join('|').contains(QStringLiteral("信息恢复失败!")));
        // By code: 001 市委, 001.001 renamed, 001.002 added; the failed restore changed nothing.
        QCOMPARE(orgNames(), (QStringList{QStringLiteral("市委"), QStringLiteral("改后"), QStringLiteral("二支部")}));

        // Declining the warning restores nothing; accepting brings the backup back.
        TOrgWindowFixture::Answers() = {false};
        restoreFrom(window, backup);
        // Still three organizations, so the declined restore kept the added 001.002.
        QCOMPARE(orgNames().size(), 3);
        TOrgWindowFixture::Answers() = {true};
        restoreFrom(window, backup);
        QVERIFY(TOrgWindowFixture::Messages().contains(QStringLiteral("信息恢复完成！")));
        // The restore brings back the old name and removes 001.002.
        QCOMPARE(orgNames(), (QStringList{QStringLiteral("市委"), QStringLiteral("一支部")}));
        // After the restore, the current user's organization code is 001.
        QCOMPARE(SystemInfo().CurrentUser.OrgCode, QStringLiteral("001"));
    }

    void fullTidyUpDeletesOnlyAfterTheUserSawWhat()
    {
        AddOrganization(m_fx->db(), "001", "", QStringLiteral("市委"));
        // 002 is never added, so 002.001 has no superior, and p1 sits in it.
        AddOrganization(m_fx->db(), "002.001", "002", QStringLiteral("无上级"));
        AddPerson(m_fx->db(), "p1", "002.001");
        TFmSysAdmin window;
        window.show();
        QStringList shown;
        // Cancelling the review must delete nothing, so both organizations are still there
        // afterwards.
        OnModal<TFmTidyUpReview>([&shown](TFmTidyUpReview* w) {
            for (int i = 0; i < w->lstChanges->count(); ++i)
                shown << w->lstChanges->item(i)->text();
            w->btnCancel->click();
        });
        window.FunctionAction(AdminFunction::FullTidyUp)->trigger();
        QVERIFY(shown.contains(QStringLiteral("删除党组织：无上级（002.001）")));
        QVERIFY(shown.contains(QStringLiteral("删除人员：人员p1")));
        QCOMPARE(orgNames().size(), 2);

        // The second run is accepted, so the listed organization and person are deleted.
        OnModal<TFmTidyUpReview>([](TFmTidyUpReview* w) { w->btnOk->click(); });
        window.FunctionAction(AdminFunction::FullTidyUp)->trigger();
        QVERIFY(TOrgWindowFixture::Messages().contains(QStringLiteral("信息整理完成！")));
        QCOMPARE(orgNames(), QStringList{QStringLiteral("市委")});
        // p1 was the only person, so A01 ends up empty.
        QVERIFY(QueryColumn(m_fx->db(), QStringLiteral("SELECT A0000 FROM A01")).isEmpty());
    }

    void initialisationAsksTwice()
    {
        AddOrganization(m_fx->db(), "001", "", QStringLiteral("市委"));
        TFmSysAdmin window;
        window.show();
        // Yes to the first question and no to the second leaves the records in place; only two yes
        // answers initialise.
        TOrgWindowFixture::Answers() = {true, false};
        window.FunctionAction(AdminFunction::Initialise)->trigger();
        QCOMPARE(orgNames().size(), 1);
        TOrgWindowFixture::Answers() = {true, true};
        window.FunctionAction(AdminFunction::Initialise)->trigger();
        QVERIFY(TOrgWindowFixture::Messages().contains(QStringLiteral("初始化成功！")));
        QVERIFY(orgNames().isEmpty());
        // After initialisation the current user's organization code is empty.
        QVERIFY(SystemInfo().CurrentUser.OrgCode.isEmpty());
    }

    // A network client has no report-design command on its launcher: the
    // console opens the measures, the report and sub-table lists and the
    // analysis templates.
    void networkClientReachesReportDesign()
    {
        SystemInfo().VersionType = TVersionType::vtNetWorkClient;
        TFmSysAdmin window;
        window.show();
        QStringList opened;
        // Records the class name of each window it answers and closes it.
        const auto record = [&opened](QWidget* w) {
            opened << QString::fromLatin1(w->metaObject()->className());
            w->close();
        };
        OnModal<TFrmMainMeasure>([&opened](TFrmMainMeasure* w) {
            // Mode 0: the user's own measures, with their commands.
            auto* newSet = w->findChild<QPushButton*>(QStringLiteral("btnNewSet"));
            // btnNewSet shown means the measures opened with their editing commands.
            opened << (newSet && newSet->isVisibleTo(w) ? QStringLiteral("measures, editable")
                                                        : QStringLiteral("measures, read-only"));
            w->close();
        });
        QAction* measures = window.FunctionAction(AdminFunction::Measures);
        QVERIFY(measures);
        measures->trigger();
        for (int function : {AdminFunction::ReportTemplates, AdminFunction::SubTableEditor}) {
            // ReportTemplates and SubTableEditor both open a TFRptEdit, and a handler serves one
            // window, so one is registered before each trigger.
            OnModal<TFRptEdit>(record);
            QAction* action = window.FunctionAction(function);
            QVERIFY2(action && action->isVisible(), qPrintable(QString::number(function)));
            action->trigger();
        }
        OnModal<TFFetch>(record);
        QVERIFY(window.FunctionAction(AdminFunction::AnalysisTemplates));
        window.FunctionAction(AdminFunction::AnalysisTemplates)->trigger();
        // The order matches the trigger order: measures, two report editors, then the fetch
        // window.
        QCOMPARE(opened, (QStringList{"measures, editable", "TFRptEdit", "TFRptEdit", "TFFetch"}));
        // No message may contain the "尚未提供" text for any of these entries.
        QVERIFY(!TOrgWindowFixture::Messages().join('|').contains(QStringLiteral("尚未提供")));
    }

    // 关于 and 技术支持 show this installation's own data, the same from the
    // console, a manager and the report designer.
    void aboutAndSupportShowTheInstallation()
    {
        // The TRemove destructor blanks both keys when the test returns, including an early return
        // from a failed check.
        TIniFile ini(StatisticsIniPath());
        ini.writeString(QStringLiteral("Support"), QStringLiteral("Name"), QStringLiteral("市委组织部信息中心"));
        ini.writeString(QStringLiteral("Support"), QStringLiteral("Phone"), QStringLiteral("010-12345678"));
        struct TRemove {
            ~TRemove()
            {
                TIniFile ini(StatisticsIniPath());
                ini.writeString(QStringLiteral("Support"), QStringLiteral("Name"), QString());
                ini.writeString(QStringLiteral("Support"), QStringLiteral("Phone"), QString());
            }
        } remove;
        AddOrganization(m_fx->db(), "001", "", QStringLiteral("市委"));
        // Logging in again after 001 exists.
        m_fx->Login();
        SystemInfo().VersionType = TVersionType::vtNetWorkClient;
        QStringList shown;
        // Joins the title and both labels with "|", so a single string carries what each window
        // shows.
        const auto read = [&shown](TFmAbout* w) {
            shown << w->windowTitle() + QLatin1Char('|') + w->LblTitle->text() + QLatin1Char('|') + w->LblInfo->text();
            w->BtnClose->click();
        };

        TFmSysAdmin console;
        console.show();
        OnModal<TFmAbout>(read);
        console.FunctionAction(AdminFunction::About)->trigger();
        OnModal<TFmAbout>(read);
        console.FunctionAction(AdminFunction::Support)->trigger();

        TfmOrgManage manager;
        auto builder = TSQLDBManager(m_fx->db()).LoadListBuilder(QStringLiteral("admin"), QStringLiteral("PartyOrg"));
        builder->SetMainTable(QStringLiteral("D01"));
        manager.PrepareList(std::move(builder), QStringLiteral("PartyOrg"));
        manager.show();
        OnModal<TFmAbout>(read);
        manager.FunctionAction(23163)->trigger();
        OnModal<TFmAbout>(read);
        manager.FunctionAction(23165)->trigger();

        TFrmRptDesign design(nullptr, m_fx->db());
        OnModal<TFmAbout>(read);
        design.MenuAction(QStringLiteral("版本版权"))->trigger();
        OnModal<TFmAbout>(read);
        design.MenuAction(QStringLiteral("技术支持"))->trigger();

        // The console, the manager and the report designer each open the about page and then the
        // support page, so odd indices are the support page.
        QCOMPARE(shown.size(), 6);
        const QString database = m_fx->db().databaseName();
        // The database name must be known for the check below, which requires it in every window.
        QVERIFY(!database.isEmpty());
        for (int i = 0; i < shown.size(); ++i) {
            const QString& text = shown.at(i);
            QVERIFY2(text.contains(QStringLiteral("程序版本：") + ProgramVersion()), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("安装方式：网络版客户端")), qPrintable(text));
            QVERIFY2(text.contains(database), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("数据库版本：")), qPrintable(text));
            const bool support = i % 2 == 1;
            QCOMPARE(text.startsWith(QStringLiteral("技术支持|《Varnel2005(网络版)》技术支持服务")), support);
            QCOMPARE(text.contains(QStringLiteral("联系单位：市委组织部信息中心")), support);
            QCOMPARE(text.contains(QStringLiteral("联系电话：010-12345678")), support);
            QCOMPARE(text.startsWith(QStringLiteral("关于|")), !support);
        }
        // Nothing configured: the support window says where to set it.
        ini.writeString(QStringLiteral("Support"), QStringLiteral("Name"), QString());
        ini.writeString(QStringLiteral("Support"), QStringLiteral("Phone"), QString());
        SystemInfo().VersionType = TVersionType::vtSingle;
        // Built directly on the support page, with empty keys and a stand-alone installation.
        TFmAbout plain(TFmAbout::TPage::Support, m_fx->db());
        QCOMPARE(plain.LblTitle->text(), QStringLiteral("《Varnel2005 V2.0》技术支持服务"));
        QVERIFY(plain.LblInfo->text().contains(QStringLiteral("[Support]")));
        QVERIFY(plain.LblInfo->text().contains(QStringLiteral("安装方式：单机版")));
    }

    // 数据同步 starts the configured program with the console's window id,
    // and says where to configure it when it is not installed.
    void dataSyncStartsTheOutsideProgram()
    {
        SystemInfo().VersionType = TVersionType::vtNetWorkServer;
        TIniFile ini(StatisticsIniPath());
        QTemporaryDir dir;
        // Points at a file that does not exist, so the first trigger must be refused with a
        // message naming the key and the ini path.
        ini.writeString(QStringLiteral("Programs"), QStringLiteral("SyncProgram"),
                        dir.filePath(QStringLiteral("none")));
        struct TRemove {
            ~TRemove()
            {
                TIniFile(StatisticsIniPath())
                    .writeString(QStringLiteral("Programs"), QStringLiteral("SyncProgram"), {});
            }
        } remove;
        TFmSysAdmin window;
        window.show();
        QAction* sync = window.FunctionAction(AdminFunction::DataSync);
        QVERIFY(sync);
        sync->trigger();
        QCOMPARE(TOrgWindowFixture::Messages().size(), 1);
        const QString refusal = TOrgWindowFixture::Messages().constFirst();
        QVERIFY2(refusal.contains(QStringLiteral("未安装")) && refusal.contains(QStringLiteral("SyncProgram"))
                     && refusal.contains(StatisticsIniPath()),
                 qPrintable(refusal));

        const QString program = dir.filePath(QStringLiteral("sync.sh"));
        const QString argsFile = dir.filePath(QStringLiteral("args"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes its arguments to a temporary file and renames it, so the args file
        // only appears once it is complete.
        script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(argsFile).toUtf8());
        script.close();
        // The owner must be able to execute it for the console to start it.
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        ini.writeString(QStringLiteral("Programs"), QStringLiteral("SyncProgram"), program);
        TOrgWindowFixture::Messages().clear();
        sync->trigger();
        QVERIFY(TOrgWindowFixture::Messages().isEmpty());
        // The program runs on its own, so the test polls for the file for up to 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(argsFile), 60000);
        QFile args(argsFile);
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The single argument is the console's window id as an unsigned number.
        QCOMPARE(QString::fromUtf8(args.readAll()).trimmed(), QString::number(quintptr(window.winId())));
    }

    // While the statistics program runs, initialisation, backup and restore
    // wait until the user has closed it; nothing is ended behind his back.
    void statisticsProgramMustBeClosedFirst()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("statprog"));
        // A copy of sleep under the configured program path, started with 600 seconds, counts as
        // the statistics program running.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        TIniFile(StatisticsIniPath()).writeString(QStringLiteral("Programs"), QStringLiteral("StatProgram"), program);
        struct TRemove {
            ~TRemove()
            {
                TIniFile(StatisticsIniPath())
                    .writeString(QStringLiteral("Programs"), QStringLiteral("StatProgram"), {});
            }
        } remove;
        AddOrganization(m_fx->db(), "001", "", QStringLiteral("市委"));
        QProcess running;
        running.start(program, {QStringLiteral("600")});
        QVERIFY(running.waitForStarted());
        TFmSysAdmin window;
        window.show();
        TOrgWindowFixture::Messages().clear();
        // All three are triggered while the program still runs.
        for (int function : {AdminFunction::Initialise, AdminFunction::Backup, AdminFunction::Restore})
            window.FunctionAction(function)->trigger();
        QCOMPARE(TOrgWindowFixture::Messages(),
                 (QStringList{"如果要进行“初始化”请先关闭“统计报表”模块！！",
                              "如果要进行“信息备份”请先关闭“统计报表”模块！！",
                              "如果要进行“信息恢复”请先关闭“统计报表”模块！！"}));
        // Initialisation did not run, so 001 is still there.
        QCOMPARE(orgNames().size(), 1);
        // The console did not end the program.
        QCOMPARE(running.state(), QProcess::Running);

        // Once the program is gone, the backup window opens.
        running.kill();
        QVERIFY(running.waitForFinished());
        bool opened = false;
        OnModal<TFmBackupData>([&opened](TFmBackupData* w) {
            opened = true;
            w->close();
        });
        window.FunctionAction(AdminFunction::Backup)->trigger();
        QVERIFY(opened);
    }

    // Every page the contents lead to ships with the program.
    void helpPagesFollowTheirLinks()
    {
        TFmSysAdmin window;
        window.show();
        QStringList missing;
        OnModal<TFmHelp>([&missing](TFmHelp* w) {
            QVERIFY(w->Browser->toPlainText().contains(QStringLiteral("信息恢复")));
            // Before the loop, "index.html" is resolved against the browser's current source.
            w->Browser->setSource(QUrl(QStringLiteral("index.html")));
            const QStringList pages{"first-start", "organizations", "members",  "applicants", "transfers",
                                    "statistics",  "reports",       "exchange", "backup"};
            for (const QString& page : pages) {
                // Going back to the help index before each page makes the relative page URL
                // resolve under qrc:/help/, not against the page shown last.
                w->Browser->setSource(QUrl(QStringLiteral("qrc:/help/index.html")));
                w->Browser->setSource(QUrl(page + QStringLiteral(".html")));
                // A page is missing if HelpPageExists rejects it or the browser shows nothing for
                // it.
                if (!HelpPageExists(page) || w->Browser->toPlainText().trimmed().isEmpty())
                    missing << page;
            }
            w->close();
        });
        window.FunctionAction(AdminFunction::Help)->trigger();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(',')));
    }
};

QTEST_MAIN(TestSysAdmin)
#include "tst_sys_admin.moc"

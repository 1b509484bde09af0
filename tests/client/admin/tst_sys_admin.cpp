// The system administration console: its menu follows the installation
// kind, and the rights entry reaches the user administration on a network
// server and the password change elsewhere, as a user opens them.

#include "client/admin/AdminFunctions.h"
#include "client/admin/ui/FmSysAdmin.h"
#include "client/rights/ui/FmSingleRightManagerUserForm.h"
#include "client/rights/ui/FrmRightManagerForm.h"
#include "client/shell/SystemInfo.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/ModalWindows.h"

#include <QAction>
#include <QTreeWidget>
#include <QtTest>

class TestSysAdmin : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;

private slots:
    void init()
    {
        m_fx = std::make_unique<TOrgWindowFixture>();
        m_fx->Login();
    }
    void cleanup()
    {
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
        QCOMPARE(rights->text().trimmed(), rightsCaption.trimmed());
        QVERIFY(window.FunctionAction(AdminFunction::LogView));
        QCOMPARE(window.FunctionAction(AdminFunction::LogView)->isVisible(), logShown);
    }

    // On a network server the administrator manages the users; elsewhere the
    // same entry changes his own password.
    void rightsEntryOpensTheUserAdministration()
    {
        SystemInfo().VersionType = TVersionType::vtNetWorkServer;
        TFmSysAdmin window;
        window.show();
        int users = -1;
        OnModal<TfrmRightManagerForm>([&users](TfrmRightManagerForm* w) {
            users = w->findChild<QTreeWidget*>()->topLevelItemCount();
            w->close();
        });
        window.FunctionAction(AdminFunction::Rights)->trigger();
        QVERIFY(users >= 1); // the administrator himself at least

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
};

QTEST_MAIN(TestSysAdmin)
#include "tst_sys_admin.moc"

// The system administration console: its menu follows the installation
// kind, and the rights entry reaches the user administration on a network
// server (where a clerk is added) and the password change elsewhere, as a
// user opens them.

#include "client/admin/AdminFunctions.h"
#include "client/admin/ui/FmSysAdmin.h"
#include "client/rights/RightManager.h"
#include "client/rights/ui/FmSingleRightManagerUserForm.h"
#include "client/rights/ui/FrmChoosePartyOrg.h"
#include "client/rights/ui/FrmRightManagerForm.h"
#include "client/rights/ui/FrmRigthManagerUserForm.h"
#include "client/shell/SystemInfo.h"
#include "client/structure/ui/FastTreeView.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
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
        const auto clerk = TRightDBManager(m_fx->db()).GetUserByLog(QStringLiteral("lisi"));
        QVERIFY(clerk);
        QCOMPARE(clerk->OrgCode, QStringLiteral("001"));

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

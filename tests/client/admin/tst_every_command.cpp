// Every command a clerk can click does its job: each function number of the
// function tables goes through its manager's dispatcher, and every entry of
// the member list's pop-up and every button of the search-result windows is
// clicked, with each window they open closed again at once. None may answer
// that its function is not provided.

#include "client/admin/ui/FmSysAdmin.h"
#include "client/member/MemberListConditions.h"
#include "client/member/ui/FmAppPMManage.h"
#include "client/member/ui/FmHisPMManage.h"
#include "client/member/ui/FmPMManage.h"
#include "client/member/ui/FmPMSearchResult.h"
#include "client/org/ui/FmOrgManage.h"
#include "client/org/ui/FmOrgSearchResult.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/report/templates/ui/FrmRptDesign.h"
#include "client/shell/SystemInfo.h"
#include "common/database/SqlExec.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/RecordFixtures.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

const QString kNotProvided = QStringLiteral("尚未提供");

// Commands that still answer "not provided", by window and function number
// (or caption for pop-up entries and buttons). Each is a known gap: the test
// fails on any command not listed here.
const QSet<QString> kStillMissing{};

// Closes every modal window and pop-up menu as soon as it appears, so that a
// command's window opens and is dismissed without a person at the keys.
class TWindowCloser {
public:
    TWindowCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            if (QWidget* modal = QApplication::activeModalWidget()) {
                // A window that keeps itself open on closing (asking to
                // save, refusing while busy) is ended all the same.
                if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                    dialog->reject();
                    if (dialog->isVisible())
                        dialog->QDialog::done(QDialog::Rejected);
                } else {
                    modal->close();
                    if (modal->isVisible())
                        modal->hide();
                }
            }
        });
        m_timer.start(5);
    }

private:
    QTimer m_timer;
};

// Runs a command; closes the windows it left open. Returns the texts shown.
QStringList runCommand(const std::function<void()>& command)
{
    const QWidgetList before = QApplication::topLevelWidgets();
    TOrgWindowFixture::Messages().clear();
    command();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.contains(w) && !qobject_cast<QMenu*>(w))
            w->close();
    QCoreApplication::processEvents();
    return TOrgWindowFixture::Messages();
}

// The function numbers of a window's table that a click can run: no
// separators and no entries that only open a sub-menu.
QList<int> clickableFunctions(const QSqlDatabase& db, const QString& root, int flag)
{
    QList<int> ids;
    for (const QString& id :
         QueryColumn(db,
                     QStringLiteral("SELECT F.ID FROM T_FUNCTION F WHERE F.PARENTID LIKE ? || '%' AND F.VISIBLE = 1 "
                                    "AND F.FLAG = ? AND trim(F.TITLE) <> '-' AND NOT EXISTS (SELECT 1 FROM "
                                    "T_FUNCTION C WHERE trim(C.PARENTID) = F.ID::text AND C.FLAG = F.FLAG) "
                                    "ORDER BY F.ID"),
                     {root, flag}))
        ids << id.toInt();
    return ids;
}

std::unique_ptr<TSQLBuilder> listBuilder(const QSqlDatabase& db, const QString& business, const QString& table)
{
    auto builder = TSQLDBManager(db).LoadListBuilder(QStringLiteral("admin"), business);
    builder->SetMainTable(table);
    return builder;
}

} // namespace

class TestEveryCommand : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;
    QStringList m_offenders;
    QSqlDatabase db() const { return m_fx->db(); }

    void check(const QString& where, const std::function<void()>& command)
    {
        const QStringList shown = runCommand(command);
        for (const QString& text : shown)
            if (text.contains(kNotProvided) && !kStillMissing.contains(where))
                m_offenders << where + QStringLiteral(": ") + text;
    }
    template <class W> void walk(const QString& name, W& window, const QString& root, int flag = 2)
    {
        const QList<int> ids = clickableFunctions(db(), root, flag);
        QVERIFY2(ids.size() > 3, qPrintable(root));
        for (int id : ids)
            check(name + QLatin1Char(' ') + QString::number(id), [&window, id] { window.Dispatch(id); });
    }
    void verifyNoOffenders()
    {
        QVERIFY2(m_offenders.isEmpty(), qPrintable(QStringLiteral("\n") + m_offenders.join(QLatin1Char('\n'))));
    }
    void seed()
    {
        AddOrganization(db(), "001", "", QStringLiteral("党委"), "611");
        AddOrganization(db(), "001.001", "001", QStringLiteral("一支部"), "631");
        AddOrganization(db(), "001.002", "001", QStringLiteral("二支部"), "631");
        AddPerson(db(), "M1", "001.001", "5");
        AddPerson(db(), "M2", "001.002", "5");
        AddPerson(db(), "A1", "001.001", "1");
        AddPerson(db(), "A2", "001.001", "2");
        AddPerson(db(), "A3", "001.001", "3");
        AddPerson(db(), "F1", "001.001", "6");
        m_fx->Login();
    }

private slots:
    void initTestCase()
    {
        // The managers open each other through the openers the program
        // installs at start.
        InstallMemberManager();
    }
    void init()
    {
        m_fx = std::make_unique<TOrgWindowFixture>();
        m_offenders.clear();
        seed();
    }
    void cleanup()
    {
        SystemInfo().VersionType = TVersionType::vtSingle;
        m_fx.reset();
    }

    void organizationManager()
    {
        TWindowCloser closer;
        TfmOrgManage manager;
        manager.PrepareList(listBuilder(db(), QStringLiteral("PartyOrg"), QStringLiteral("D01")),
                            QStringLiteral("PartyOrg"));
        manager.show();
        walk(QStringLiteral("党组织信息管理"), manager, QStringLiteral("231"));
        verifyNoOffenders();
    }

    void memberManagerAndItsListPopup()
    {
        TWindowCloser closer;
        TfmPMManage manager;
        QVERIFY(manager.PrepareList(listBuilder(db(), QStringLiteral("PartyMember"), QStringLiteral("A01")),
                                    QStringLiteral("PartyMember")));
        manager.show();
        manager.SelectOrganization(QStringLiteral("001.001"));
        auto* popup = manager.findChild<QMenu*>(QStringLiteral("ListPopup"));
        QVERIFY(popup);
        for (QAction* a : popup->actions())
            if (!a->isSeparator())
                check(QStringLiteral("党员列表菜单 ") + a->text(), [&manager, a] {
                    manager.SelectOrganization(QStringLiteral("001.001"));
                    a->trigger();
                });
        walk(QStringLiteral("党员信息管理"), manager, QStringLiteral("233"));
        verifyNoOffenders();
    }

    void applicantManager()
    {
        TWindowCloser closer;
        TfmAppPMManage manager;
        QVERIFY(manager.PrepareList(listBuilder(db(), QStringLiteral("ApplyPartyMember"), QStringLiteral("A01")),
                                    QStringLiteral("ApplyPartyMember")));
        manager.show();
        manager.SelectOrganization(QStringLiteral("001.001"));
        walk(QStringLiteral("申请入党人信息管理"), manager, QStringLiteral("236"));
        verifyNoOffenders();
    }

    void formerMemberManager()
    {
        TWindowCloser closer;
        TfmHisPMManage manager;
        auto builder = listBuilder(db(), QStringLiteral("PartyMember"), QStringLiteral("A01"));
        AddMemberBaseCondition(*builder);
        QVERIFY(manager.PrepareHistory(std::move(builder), QStringLiteral("PartyMember"), QStringLiteral("001.001")));
        manager.show();
        walk(QStringLiteral("历史党员信息管理"), manager, QStringLiteral("234"));
        verifyNoOffenders();
    }

    void searchResultButtons()
    {
        TWindowCloser closer;
        TfmPMSearchResult persons;
        QVERIFY(persons.PrepareList(listBuilder(db(), QStringLiteral("PartyMember"), QStringLiteral("A01")),
                                    QStringLiteral("PartyMember")));
        persons.show();
        for (QPushButton* b : persons.findChildren<QPushButton*>())
            if (b->isVisible() && b->isEnabled() && b->objectName() != QLatin1String("btnClose"))
                check(QStringLiteral("党员查询结果 ") + b->text(), [b] { b->click(); });
        TfmOrgSearchResult orgs;
        QVERIFY(orgs.PrepareList(listBuilder(db(), QStringLiteral("PartyOrg"), QStringLiteral("D01")),
                                 QStringLiteral("PartyOrg")));
        orgs.show();
        for (QPushButton* b : orgs.findChildren<QPushButton*>())
            if (b->isVisible() && b->isEnabled() && b->objectName() != QLatin1String("btnClose"))
                check(QStringLiteral("党组织查询结果 ") + b->text(), [b] { b->click(); });
        verifyNoOffenders();
    }

    void reportDesignMenu()
    {
        TWindowCloser closer;
        TFrmRptDesign window(nullptr, db());
        window.show();
        for (QMenuBar* bar : window.findChildren<QMenuBar*>())
            for (QAction* top : bar->actions())
                if (top->menu())
                    for (QAction* a : top->menu()->actions())
                        if (!a->isSeparator() && a->isVisible())
                            check(QStringLiteral("报表设计 ") + a->text(), [a] { a->trigger(); });
        verifyNoOffenders();
    }

    // Last: the console's initialisation empties the database.
    void maintenanceConsole_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("stand-alone") << int(TVersionType::vtSingle);
        QTest::newRow("network client") << int(TVersionType::vtNetWorkClient);
    }
    void maintenanceConsole()
    {
        QFETCH(int, kind);
        SystemInfo().VersionType = TVersionType(kind);
        TWindowCloser closer;
        TFmSysAdmin console;
        console.show();
        walk(QStringLiteral("系统维护"), console, QStringLiteral("24"));
        verifyNoOffenders();
    }
};

// Hundreds of commands open and close their windows: more than the default
// five minutes per test function on a loaded machine.
static const bool g_longerFunctions = qputenv("QTEST_FUNCTION_TIMEOUT", "1800000");

QTEST_MAIN(TestEveryCommand)
#include "tst_every_command.moc"

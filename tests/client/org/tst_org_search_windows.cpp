// The general search and the check run from the organization manager's
// menu, offscreen: a search over organizations run into their result list,
// and a check run that lists exactly the faulty organizations of a subtree,
// its result list showing only the rule's sheet pages.

#include "client/check/ui/FmInfoCheckError.h"
#include "client/org/ui/FmOrgManage.h"
#include "client/org/ui/OrgSearchWindows.h"
#include "client/query/InformationListModel.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/query/ui/FmGeneralSearch.h"
#include "client/query/ui/InformationList.h"
#include "client/records/ui/FmInforAggregateSheet.h"
#include "client/rights/ui/FrmChoosePartyOrg.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/database/SqlExec.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

namespace {

// The manager's list is built from the "PartyOrg" list definition loaded for "admin", with D01 as
// its main table. The builder is handed to PrepareList in init.
std::unique_ptr<TSQLBuilder> listBuilder(const QSqlDatabase& db)
{
    auto builder = TSQLDBManager(db).LoadListBuilder(QStringLiteral("admin"), QStringLiteral("PartyOrg"));
    builder->SetMainTable(QStringLiteral("D01"));
    return builder;
}

// Codes are trimmed and sorted so that the comparisons depend neither on padding in the stored
// value nor on the order of rows in the list.
QStringList listedCodes(TFmBasicInfoMain* window)
{
    QStringList codes;
    for (int row = 0; row < window->ListCount(); ++row)
        codes << window->List()->ListModel()->RawValue(row, QStringLiteral("D0107")).toString().trimmed();
    codes.sort();
    return codes;
}

} // namespace

class TestOrgSearchWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;
    std::unique_ptr<TfmOrgManage> m_manager;

    // Fails with the id as its message when the manager has no action for it, instead of
    // dereferencing a null action.
    void trigger(int id)
    {
        QAction* action = m_manager->FunctionAction(id);
        QVERIFY2(action, qPrintable(QString::number(id)));
        action->trigger();
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<TOrgWindowFixture>();
        const QSqlDatabase db = m_fx->db();
        // 0010 and its branch share the text "001" with the selected subtree but lie outside it.
        // They check that the search and the check stay inside 001's subtree.
        AddOrganization(db, "001", "", "党委", "611");
        AddOrganization(db, "001.001", "001", "一支部", "631");
        AddOrganization(db, "001.002", "001", "二支部", "631");
        AddOrganization(db, "001.003", "001", "总支部", "621");
        AddOrganization(db, "0010", "", "相邻党委", "611");
        AddOrganization(db, "0010.001", "0010", "相邻支部", "631");
        // Every row first gets valid values, and then single rows are spoiled, so each check rule
        // finds exactly the faults that are set up here.
        ExecSql(db, QStringLiteral("UPDATE D01 SET D0144 = '20000101', D0192 = '100000'"));
        ExecSql(db, QStringLiteral("UPDATE D01 SET D0144 = '' WHERE D0107 = '001.002'")); // no approval date
        ExecSql(db, QStringLiteral("UPDATE D01 SET D0121 = NULL WHERE D0107 IN ('001.003', '0010.001')"));
        ExecSql(db, QStringLiteral("UPDATE D01 SET D0192 = '10000A' WHERE D0107 = '001.001'")); // bad postcode
        m_fx->Login();
        m_manager = std::make_unique<TfmOrgManage>();
        m_manager->PrepareList(listBuilder(db), QStringLiteral("PartyOrg"));
        m_manager->show();
        // The search and the check below run over the selected organization's subtree.
        m_manager->SelectOrganization("001");
        // Messages from setup are dropped, so the tests can assert on the messages their own
        // actions produce.
        TOrgWindowFixture::Messages().clear();
    }
    void cleanup()
    {
        m_manager.reset();
        m_fx.reset();
    }

    void searchOverOrganizations()
    {
        QStringList found;
        // OnModal installs the handler before the action opens the window. Nested handlers answer
        // the windows that this one opens in turn.
        OnModal<TFmGeneralSearch>([&](TFmGeneralSearch* w) {
            QVERIFY(!w->cBoxFlowIn->isVisible());
            QVERIFY(w->ChooseItem(QStringLiteral("D01"), QStringLiteral("D0121")));
            QVERIFY(w->ChooseOperator(QStringLiteral("coEqual")));
            w->SetCodeValue(QStringLiteral("631"));
            w->btnAdd->click();
            QVERIFY(w->ChooseItem(QStringLiteral("D01"), QStringLiteral("D0101")));
            QVERIFY(w->ChooseOperator(QStringLiteral("coRightContain")));
            w->edtValue->setText(QStringLiteral("支部"));
            w->btnAdd->click();
            QCOMPARE(w->LBxCondition->count(), 2);
            // The chooser limits the search to 001, which is what keeps 0010.001 out of the
            // result.
            OnModal<TfrmChoosePartyOrg>([](TfrmChoosePartyOrg* chooser) {
                QTreeWidgetItem* node = chooser->TreeView->FindNodeById(QStringLiteral("001"));
                QVERIFY(node);
                chooser->TreeView->setCurrentItem(node);
                chooser->ClickNode(node);
                chooser->btnOk->click();
            });
            OnModal<TfmOrgSearchResult>([&](TfmOrgSearchResult* result) {
                found = listedCodes(result);
                result->close();
            });
            w->btnSearch->click();
            w->btnClose->click();
        });
        // Opens the general search through the manager's menu action. The handlers above then
        // drive it.
        trigger(23113);
        // Branches ending in 支部 below 001; not the one of the neighbour 0010.
        QCOMPARE(found, (QStringList{"001.001", "001.002"}));
        QVERIFY(TOrgWindowFixture::Messages().isEmpty());
    }

    void checkRunOverTheSubtree()
    {
        QMap<QString, QString> counts;
        QStringList listed;
        QStringList tabs;
        // The count labels are read as the check window opens, before any correction, into counts
        // keyed by each rule button's name.
        OnModal<TFmInfoCheckError>([&](TFmInfoCheckError* w) {
            for (int i = 0; i < w->RuleButtons.size(); ++i)
                counts.insert(w->RuleButtons[i]->objectName(), w->CountLabels[i]->text());
            OnModal<TfmOrgCheckErrorResult>([&](TfmOrgCheckErrorResult* result) {
                listed = listedCodes(result);
                QTabWidget* pages = result->Sheet()->PgCtrlTable;
                for (int i = 0; i < pages->count(); ++i)
                    if (pages->isTabVisible(i))
                        tabs << pages->tabToolTip(i);
                // The record is corrected in the list's sheet; closing
                // tells how many are left.
                ExecSql(m_fx->db(), QStringLiteral("UPDATE D01 SET D0121 = '621' WHERE D0107 = '001.003'"));
                result->RefreshList();
                result->close();
            });
            w->btnModify->click(); // the first rule is checked
            QCOMPARE(w->CountLabels.first()->text(), QStringLiteral("0"));
            w->btnClose->click();
        });
        trigger(23118);
        // Each rule finds one fault within 001: 0010.001 also lacks D0121 but lies outside the
        // subtree, so it is not counted.
        const QMap<QString, QString> expected{{"RB_PO001", "1"}, {"RB_PO002", "1"}, {"RB_PO003", "1"}};
        QCOMPARE(counts, expected);
        QCOMPARE(listed, QStringList{"001.003"});
        // Only the D01 page is visible in the result's sheet, as the rule concerns D01 alone.
        QCOMPARE(tabs, QStringList{"D01"});
    }

    void cleanSubtreeSaysSo()
    {
        // 001.003 has no fault left after the update, and nothing below it can have one, so the
        // check has nothing to list.
        m_manager->SelectOrganization("001.003");
        ExecSql(m_fx->db(), QStringLiteral("UPDATE D01 SET D0121 = '621' WHERE D0107 = '001.003'"));
        trigger(23118);
        // Instead of a result window, a single message says that no errors were found.
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{"没有查出错误！"});
    }
};

QTEST_MAIN(TestOrgSearchWindows)
#include "tst_org_search_windows.moc"

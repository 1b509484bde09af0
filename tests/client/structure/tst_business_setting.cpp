// "业务设置" of the set-reference maintenance, as the administrator works it:
// the basic set stays first and cannot be passed, the others move, and the
// saved order is the one the database and a fresh load of the structure give.

#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "client/structure/ui/FrmCustomStructureBusinessSetting.h"
#include "client/structure/ui/FrmCustomStructureForm.h"

#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {
// Every text the message-box hook receives, in order.
QStringList g_messages;
// The hook answers every box with true, as if the administrator confirmed it.
bool collect(const QString& text, bool)
{
    g_messages << text;
    return true;
}
} // namespace

class TestBusinessSetting : public QObject {
    Q_OBJECT

private slots:
    // Installed once for the whole test case; each step clears g_messages before it checks it.
    void initTestCase() { SetMessageBoxHook(&collect); }

    void setsMoveBelowTheBasicSetAndTheOrderIsKept()
    {
        TTestDatabase t;
        const QSqlDatabase db = t.db();
        TStructureDBManager manager(db);
        auto model = manager.LoadStructure();
        auto custom = manager.LoadCustomStructure(model.get());
        TfrmCustomStructureForm window(model.get(), custom.get(), &manager);
        window.show();
        g_messages.clear();
        // With no node selected, btnBusiness only shows a message and opens no dialog.
        window.TreeView->setCurrentItem(nullptr);
        window.btnBusiness->click();
        QCOMPARE(g_messages, QStringList{QStringLiteral("请选中一个业务！")});

        window.TreeView->setCurrentItem(window.FindNode(QStringLiteral("PartyMember")));
        g_messages.clear();
        QStringList before;
        QStringList after;
        QString business;
        OnModal<TfrmCustomStructureBusinessSetting>([&](TfrmCustomStructureBusinessSetting* d) {
            // Records the business text and whether the field is read-only, both checked after the
            // dialog closes.
            business = d->edtBusiness->text() + (d->edtBusiness->isReadOnly() ? "|ro" : "|rw");
            before = d->SetNames();
            QVERIFY(before.size() >= 4);
            QCOMPARE(d->lstSets->item(0)->text(), QStringLiteral("基本信息"));
            // Ends of the list: nothing passes the basic set or the last entry.
            d->lstSets->setCurrentRow(1);
            // Row 1 cannot move up past the basic set, and row 0 can move neither down nor up. The
            // last row cannot move down. The four refusals appear in g_messages in this order, and
            // the list stays unchanged.
            d->btnUp->click();
            d->lstSets->setCurrentRow(0);
            d->btnDown->click();
            d->btnUp->click();
            d->lstSets->setCurrentRow(d->lstSets->count() - 1);
            d->btnDown->click();
            QCOMPARE(d->SetNames(), before);
            // The third goes to the top below the basic set; the second to the end.
            d->lstSets->setCurrentRow(2);
            d->btnUp->click();
            // The selection follows the moved entry to row 1.
            QCOMPARE(d->lstSets->currentRow(), 1);
            d->lstSets->setCurrentRow(2);
            // The entry now at row 2 moves down count−3 times to the last row. With five sets, i
            // runs 2 and 3, taking it from row 2 to row 4.
            for (int i = 2; i < d->lstSets->count() - 1; ++i)
                d->btnDown->click();
            after = d->SetNames();
            d->btnSave->click();
        });
        window.btnBusiness->click();
        QVERIFY2(business.startsWith(QStringLiteral("PartyMember:")) && business.endsWith(QStringLiteral("|ro")),
                 qPrintable(business));
        QCOMPARE(g_messages,
                 (QStringList{"信息集不能再向上移动！", "信息集不能再向下移动", "信息集不能再向上移动！",
                              "信息集不能再向下移动", "保存成功！"}));
        // Applies the same two moves to the original order: row 2 to row 1, then the new row 2 to
        // the end.
        QStringList expected = before;
        expected.move(2, 1);
        expected.move(2, expected.size() - 1);
        QCOMPARE(after, expected);
        // ORDERNUM in the database must give the same order.
        QCOMPARE(QueryColumn(db,
                             QStringLiteral("SELECT TABLENAME FROM OS_CUSTOM_TABLE WHERE BUSINESSTYPE = "
                                            "'PartyMember' ORDER BY ORDERNUM")),
                 expected);

        // A fresh load, as the next session has it, and the window's own model.
        auto reloaded = manager.LoadCustomStructure(model.get());
        // Both a fresh load and the window's in-memory structure must show the saved order.
        for (TCustomStructure* structure : {reloaded.get(), custom.get()}) {
            const TCustomBusiness* members = structure->FindBusiness(QStringLiteral("PartyMember"));
            QStringList order;
            for (int i = 0; i < members->TableCount(); ++i)
                order << members->GetTable(i)->Name();
            QCOMPARE(order, expected);
        }

        // Cancelled: nothing changes.
        g_messages.clear();
        // The move is made and then cancelled. The dialog shows no message and the database order
        // stays as saved.
        OnModal<TfrmCustomStructureBusinessSetting>([](TfrmCustomStructureBusinessSetting* d) {
            d->lstSets->setCurrentRow(2);
            d->btnUp->click();
            d->btnCancel->click();
        });
        window.btnBusiness->click();
        QVERIFY(g_messages.isEmpty());
        QCOMPARE(QueryColumn(db,
                             QStringLiteral("SELECT TABLENAME FROM OS_CUSTOM_TABLE WHERE BUSINESSTYPE = "
                                            "'PartyMember' ORDER BY ORDERNUM")),
                 expected);
    }
};

QTEST_MAIN(TestBusinessSetting)
#include "tst_business_setting.moc"

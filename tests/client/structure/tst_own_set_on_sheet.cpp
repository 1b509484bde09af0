// An installation's own set, made with its items and chosen for the members'
// business, appears on the aggregation sheet, where a record is entered in it
// and saved.

#include "client/records/ui/FmInforAggregateSheet.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/Business.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "client/structure/StructureMaintenance.h"
#include "client/structure/ui/FrmCustomStructureForm.h"
#include "client/structure/ui/FrmOpenStructure.h"
#include "common/database/SqlExec.h"

#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

namespace {
// Texts of every message box raised, filled by the hook. Both tests and enterOnSheet read it, and
// the tests clear it where only later messages should count.
QStringList g_messages;
// Installed as the message-box hook in initTestCase. It records each text instead of showing a box
// and returns true every time, ignoring its second argument.
bool collect(const QString& text, bool)
{
    g_messages << text;
    return true;
}
// Key of the person whose records are entered; it is stored as A0000 and used as the filter in the
// read-back queries.
const QString kPerson = QStringLiteral("8c1f2a3e-0000-4000-8000-0000000000aa");
} // namespace

// Enters one record of ZY01 for the person on the members' sheet.
void enterOnSheet(const QSqlDatabase& db)
{
    // Loads the structure from the database into the process-wide globals, so the sheet sees the
    // set added earlier. Callers reset both globals when they are done.
    CurrentStructure = TStructureDBManager(db).LoadStructure();
    CurrentCustomStructure = TStructureDBManager(db).LoadCustomStructure(CurrentStructure.get());
    TfmInforAggregateSheet sheet;
    sheet.resize(900, 300);
    sheet.SetConnection(db);
    sheet.SetStructure(CurrentCustomStructure.get());
    // Records are keyed on A0000, and the sheet shows the sets that the PartyMember business has
    // chosen.
    sheet.SetKeyItem(QStringLiteral("A0000"));
    sheet.SetBusiness(QStringLiteral("PartyMember"));
    sheet.show();
    // Waits until the window is exposed, so the mouse clicks below reach real widgets.
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // A non-negative page index shows that the new set got its own page on the sheet.
    QVERIFY(sheet.PageIndexOf(QStringLiteral("ZY01")) >= 0);
    QVERIFY(sheet.LoadPage(kPerson));
    sheet.SetCurrentTable(QStringLiteral("ZY01"));
    // The test expects the new set's item ZY0101 as a table view on the sheet's last page.
    auto* grid = qobject_cast<QTableView*>(sheet.FindItemControl(QStringLiteral("ZY0101"), sheet.LastPageIndex()));
    QVERIFY(grid);
    // The freshly added person has no ZY01 records yet, and Insert adds exactly one empty row.
    QCOMPARE(grid->model()->rowCount(), 0);
    QTest::mouseClick(sheet.btnInsert, Qt::LeftButton);
    QCOMPARE(grid->model()->rowCount(), 1);
    // Finds the column by its caption rather than a fixed position; -1 remains when no header
    // matches.
    int column = -1;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (grid->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("服务项目"))
            column = c;
    QVERIFY(column >= 0);
    QVERIFY(grid->model()->setData(grid->model()->index(0, column), QStringLiteral("社区义诊")));
    // Post saves the row. Any message box raised on the way fails the test and prints its text.
    QTest::mouseClick(sheet.btnPost, Qt::LeftButton);
    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join('|')));
}

class TestOwnSetOnSheet : public QObject {
    Q_OBJECT

private slots:
    // The hook is installed once and stays in place for both tests.
    void initTestCase() { SetMessageBoxHook(&collect); }

    void recordEnteredInAnOwnSet()
    {
        // Each test gets a fresh database with one organisation and one person in it, whom the
        // sheet loads.
        TTestDatabase t;
        const QSqlDatabase db = t.db();
        AddOrganization(db, QStringLiteral("001"), QString());
        AddPerson(db, kPerson, QStringLiteral("001"));
        SystemInfo().CurrentUser.UserLog = QStringLiteral("admin");
        {
            // The set and its items, and the members' business showing them.
            TStructureDBManager manager(db);
            // These are local copies of the model, separate from the globals. The enclosing block
            // ends them, and the manager, before enterOnSheet reloads everything from the
            // database.
            auto model = manager.LoadStructure();
            auto custom = manager.LoadCustomStructure(model.get());
            // An empty message means the set entry is accepted. It is checked before the set is
            // added, as the dialog does.
            QCOMPARE(CheckSetEntry(db, {QStringLiteral("ZY01"), QStringLiteral("志愿服务"), QStringLiteral("50")}, true)
                         .Message,
                     QString());
            auto set = std::make_unique<TDBTable>();
            set->Name = QStringLiteral("ZY01");
            set->Caption = QStringLiteral("志愿服务");
            set->OwnerType = otSelf;
            set->OrderNum = 50;
            // The set is placed under business "A", as the maintenance tests also do.
            TDBTable* table = manager.AddTable(model->FindBusiness(QStringLiteral("A")), std::move(set));
            auto item = std::make_unique<TDBField>();
            item->FieldName = QStringLiteral("ZY0101");
            item->Caption = QStringLiteral("服务项目");
            item->FieldSize = 40;
            item->OwnerType = otSelf;
            item->OrderNum = 2;
            // The item needs its database column, because the SELECT on ZY0101 after the sheet has
            // saved reads it.
            manager.AddFieldWithColumn(table, std::move(item));
            // Adds ZY0101 to PartyMember's chosen items, which is what makes ZY01 appear on the
            // members' sheet.
            SaveCustomSelection(manager, *custom->FindBusiness(QStringLiteral("PartyMember")), table,
                                {QStringLiteral("ZY0101")});
        }
        // A window opened afterwards sees the set.
        enterOnSheet(db);
        QCOMPARE(QueryColumn(db, QStringLiteral("SELECT ZY0101 FROM ZY01 WHERE A0000 = ?"), {kPerson}),
                 QStringList{QStringLiteral("社区义诊")});
        // Resets the globals so the next test starts without a loaded structure.
        CurrentCustomStructure.reset();
        CurrentStructure.reset();
    }

    // The same through the maintenance windows, as the administrator works.
    void ownSetMadeInTheMaintenanceWindows()
    {
        TTestDatabase t;
        const QSqlDatabase db = t.db();
        AddOrganization(db, QStringLiteral("001"), QString());
        AddPerson(db, kPerson, QStringLiteral("001"));
        // Cleared so that the refusal below is message 0.
        g_messages.clear();
        TStructureDBManager manager(db);
        auto model = manager.LoadStructure();
        auto custom = manager.LoadCustomStructure(model.get());
        {
            // The window works on the local model and custom structure through the manager.
            TfrmOpenStructure window(db, model.get(), custom.get(), &manager);
            window.show();
            window.TreeView->setCurrentItem(window.FindNode(QStringLiteral("PartyMember")));
            // Supplies what happens in the TfrmOpenStructureTable dialog that btnNewTable opens
            // below. The dialog proposes the business code "A"; the first OK is refused with a
            // message and the dialog stays open for the corrected entries.
            OnModal<TfrmOpenStructureTable>([](TfrmOpenStructureTable* d) {
                QCOMPARE(d->edtCode->text(), QStringLiteral("A"));
                d->btnOk->click(); // the business's own code is refused
                d->edtCode->setText(QStringLiteral("ZY01"));
                d->edtCaption->setText(QStringLiteral("志愿服务"));
                d->btnOk->click();
            });
            window.btnNewTable->click();
            // The refusal text was recorded by the hook.
            QCOMPARE(g_messages.value(0), QStringLiteral("信息集代码中不能与业务代码相同！"));
            QVERIFY(window.FindNode(QStringLiteral("ZY01")));
            // The new set becomes the current node, so btnNewField adds its item to ZY01.
            QCOMPARE(window.TreeView->currentItem(), window.FindNode(QStringLiteral("ZY01")));
            OnModal<TfrmOpenStructureField>([](TfrmOpenStructureField* d) {
                d->edtCode->setText(QStringLiteral("ZY0101"));
                d->edtCaption->setText(QStringLiteral("服务项目"));
                // With the box cleared the item is not chosen into the business yet; the check
                // after this block confirms that PartyMember lacks ZY01.
                d->chkUsed->setChecked(false); // chosen below, in the reference window
                d->btnOk->click();
            });
            window.btnNewField->click();
            // The grid lists the single item, with its code in column 1.
            QCOMPARE(window.GridFields->rowCount(), 1);
            QCOMPARE(window.GridFields->item(0, 1)->text(), QStringLiteral("ZY0101"));
        }
        QVERIFY(!custom->FindBusiness(QStringLiteral("PartyMember"))->FindTable(QStringLiteral("ZY01")));
        {
            TfrmCustomStructureForm window(model.get(), custom.get(), &manager);
            window.show();
            window.TreeView->setCurrentItem(window.FindNode(QStringLiteral("PartyMember")));
            // In the reference dialog, the set is found by the caption prefix "ZY01:". Its one
            // unchosen item is moved to the chosen list and saved.
            OnModal<TfrmCustomStructureTable>([](TfrmCustomStructureTable* d) {
                QTreeWidgetItem* set = nullptr;
                for (QTreeWidgetItemIterator it(d->TreeView); *it; ++it)
                    if ((*it)->text(0).startsWith(QStringLiteral("ZY01:")))
                        set = *it;
                QVERIFY(set);
                d->TreeView->setCurrentItem(set);
                QCOMPARE(d->lstUnchosen->count(), 1);
                d->lstUnchosen->setCurrentRow(0);
                d->btnAdd->click();
                QCOMPARE(d->lstChosen->count(), 1);
                d->btnSave->click();
            });
            window.btnAddTable->click();
            // After the save, the business node in the window shows ZY01.
            QVERIFY(window.FindNode(QStringLiteral("ZY01")));
        }
        // Cleared again, so that only messages raised while saving on the sheet fail enterOnSheet.
        g_messages.clear();
        enterOnSheet(db);
        QCOMPARE(QueryColumn(db, QStringLiteral("SELECT ZY0101 FROM ZY01 WHERE A0000 = ?"), {kPerson}),
                 QStringList{QStringLiteral("社区义诊")});
        CurrentCustomStructure.reset();
        CurrentStructure.reset();
    }
};

QTEST_MAIN(TestOwnSetOnSheet)
#include "tst_own_set_on_sheet.moc"

// The information aggregation sheet: the sets of a business as tabs, pages
// built when first shown, card layout in columns, the row buttons, saving
// through the save pipeline with the generic item checks, the code chooser's
// refusal, dependent fields, and the question before leaving an edited page.

#include "client/records/OperationLog.h"
#include "client/records/RecordSet.h"
#include "client/records/SheetLabels.h"
#include "client/records/ui/FmInforAggregateSheet.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/ErrorHandler.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "common/database/SqlExec.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

namespace {

// The sheet's "today" is 2024-06-15, so a date of 20240616 counts as after today in the generic
// checks.
const TFixedClock kClock(QDate(2024, 6, 15));
const QString kOrg = QStringLiteral("001");
const QString kPerson = QStringLiteral("8c1f2a3e-0000-4000-8000-000000000001");
// Info box texts go here, questions go to g_questions, and every question is answered with
// g_answer; init resets all three.
QStringList g_infos;
QStringList g_questions;
bool g_answer = true;
// Types the text as key presses (QTest::keyClicks takes only Latin-1).
void typeText(QWidget* w, const QString& text)
{
    // Each character is sent as a KeyPress with Key_unknown and the character as its text, so the
    // widget's own input handling (such as dropping characters) sees it. No release is sent.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}
// The message box hook. It sorts texts into questions and infos and answers with g_answer.
bool collect(const QString& text, bool isQuestion)
{
    (isQuestion ? g_questions : g_infos) << text;
    return g_answer;
}

} // namespace

class TestAggregateSheet : public QObject {
    Q_OBJECT
private:
    // A new database for each test from init. cleanup drops it after the sheet and structures that
    // use it.
    std::unique_ptr<TTestDatabase> m_db;
    // Made by open or by hand. It is reset first in cleanup, before the structures and database it
    // points to.
    std::unique_ptr<TfmInforAggregateSheet> m_sheet;
    // Texts the error presenter receives while the tests run.
    QStringList m_errors;
    // The presenter that was in place before initTestCase, restored in cleanupTestCase.
    TErrorPresenter m_previous;

    QSqlDatabase db() const { return m_db->db(); }
    TfmInforAggregateSheet& sheet() { return *m_sheet; }
    // A sheet 300 high for the business, on its first page.
    TfmInforAggregateSheet& open(const QString& business, const QString& keyItem)
    {
        // SetBusiness is called last, after connection, structure, key item and clock; the tests
        // read its tabs right after open returns.
        m_sheet = std::make_unique<TfmInforAggregateSheet>();
        m_sheet->resize(900, 300);
        m_sheet->SetConnection(db());
        m_sheet->SetStructure(CurrentCustomStructure.get());
        m_sheet->SetKeyItem(keyItem);
        m_sheet->SetClock(&kClock);
        m_sheet->SetBusiness(business);
        return *m_sheet;
    }
    // Shows the organization sheet keyed by D0107, waits for exposure and loads kOrg's record. A
    // failing QVERIFY here returns only from this helper, though the test is still marked failed.
    void openOrg()
    {
        open(QStringLiteral("PartyOrg"), QStringLiteral("D0107"));
        m_sheet->show();
        QVERIFY2(QTest::qWaitForWindowExposed(m_sheet.get()), "sheet not shown");
        QVERIFY(m_sheet->LoadPage(kOrg));
    }
    // Looks up the item's control on the most recently built page. It is null if the item is
    // absent or of another type.
    template <typename T> T* field(const QString& item)
    {
        return qobject_cast<T*>(sheet().FindItemControl(item, sheet().LastPageIndex()));
    }
    // Reads one item of kOrg's D01 row. SQL NULL comes back as an empty string, so never-saved and
    // empty values compare alike.
    QString stored(const QString& item)
    {
        const QVariant v = QueryValue(db(), QStringLiteral("SELECT %1 FROM D01 WHERE D0107 = ?").arg(item), {kOrg});
        return v.isNull() ? QString() : v.toString();
    }
    // Counts LOGINFO rows with LOGSTATUS 0. editedSetIsSavedThroughThePipeline expects one after a
    // save, and the refused saves expect none.
    int logEntries()
    {
        return QueryValue(db(), QStringLiteral("SELECT count(*) FROM LOGINFO WHERE LOGSTATUS = 0")).toInt();
    }
    // With hints set, it returns the tab tooltips, which the tests compare with set codes;
    // otherwise the tab texts, which they compare with captions.
    QStringList tabs(bool hints)
    {
        QStringList out;
        for (int i = 0; i < sheet().PgCtrlTable->count(); ++i)
            out << (hints ? sheet().PgCtrlTable->tabToolTip(i) : sheet().PgCtrlTable->tabText(i));
        return out;
    }

private slots:
    void initTestCase()
    {
        SetMessageBoxHook(&collect);
        InstallOperationLog();
        // The presenter collects texts into m_errors, and the old one is kept for cleanupTestCase.
        m_previous = SetErrorPresenter([this](const QString& m) { m_errors << m; });
    }
    void cleanupTestCase()
    {
        SetErrorPresenter(m_previous);
        SetErrorLogWriter({});
    }
    void init()
    {
        g_infos.clear();
        g_questions.clear();
        g_answer = true;
        m_errors.clear();
        m_db = std::make_unique<TTestDatabase>();
        // Both structures are loaded from each new database. A test's edits to them (RemoveTable,
        // IsNullable) therefore last only for that test.
        CurrentStructure = TStructureDBManager(db()).LoadStructure();
        CurrentCustomStructure = TStructureDBManager(db()).LoadCustomStructure(CurrentStructure.get());
        SystemInfo().VersionType = TVersionType::vtNetWorkClient;
        SystemInfo().CurrentUser.UserLog = QStringLiteral("clerk");
        ForgetNotedAction();
        AddOrganization(db(), kOrg, QString(), QStringLiteral("第一支部"));
        // A branch's term dates, which the record rules require of it.
        ExecSql(db(), QStringLiteral("UPDATE D01 SET D0171 = '20210101', D0177 = '20260101'"));
        AddPerson(db(), kPerson, kOrg);
    }
    void cleanup()
    {
        // Teardown goes in reverse order of dependence: sheet, then custom structure, then
        // structure, then database.
        m_sheet.reset();
        CurrentCustomStructure.reset();
        CurrentStructure.reset();
        m_db.reset();
    }

    void showsTheSetsTheCustomStructureSelects_data()
    {
        QTest::addColumn<QString>("business");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("hints");
        // Hints are the set codes in the tab order expected for each business.
        QTest::newRow("organizations") << "PartyOrg"
                                       << ""
                                       << "D01,D05,D16,D30";
        QTest::newRow("members") << "PartyMember"
                                 << ""
                                 << "A01,A02,A06,A08,A14,A98,C02,C03,C06,C09,C12,C62";
        QTest::newRow("members without A06") << "PartyMember"
                                             << "A06"
                                             << "A01,A02,A08,A14,A98,C02,C03,C06,C09,C12,C62";
        QTest::newRow("applicants") << "ApplyPartyMember"
                                    << ""
                                    << "A01,A02,A06,A08,A14,A98,C01";
    }
    void showsTheSetsTheCustomStructureSelects()
    {
        QFETCH(QString, business);
        QFETCH(QString, removed);
        QFETCH(QString, hints);
        // Removing A06 from the business before open must drop its tab, as the third row expects.
        if (!removed.isEmpty())
            CurrentCustomStructure->FindBusiness(business)->RemoveTable(removed);
        open(business, business == QLatin1String("PartyOrg") ? QStringLiteral("D0107") : QStringLiteral("A0000"));
        QCOMPARE(tabs(true).join(QLatin1Char(',')), hints);
        const QStringList sets = hints.split(QLatin1Char(','));
        // Tab texts are the captions of the first and last sets in the standard structure.
        QCOMPARE(tabs(false).first(), CurrentStructure->FindTable(sets.first())->Caption);
        QCOMPARE(tabs(false).last(), CurrentStructure->FindTable(sets.last())->Caption);

        // Only the first page is built; another is built when it is shown.
        QCOMPARE(sheet().BuiltTables(), QStringList{sets.first()});
        QCOMPARE(sheet().CurrentTable(), sets.first());
        // Tab 1 has no child widgets, because its page is not built until it is shown.
        QVERIFY(sheet().PgCtrlTable->widget(1)->findChildren<QWidget*>().isEmpty());
        // Showing the third set builds it; the second stays unbuilt.
        sheet().SetCurrentTable(sets.at(2));
        QCOMPARE(sheet().BuiltTables(), (QStringList{sets.first(), sets.at(2)}));
        QCOMPARE(sheet().CurrentTable(), sets.at(2));
        QVERIFY(sheet().PgCtrlTable->widget(1)->findChildren<QWidget*>().isEmpty());
    }

    void longSetContinuesInTheNextColumn()
    {
        open(QStringLiteral("PartyOrg"), QStringLiteral("D0107"));
        sheet().show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet()));
        // Rows are counted from the page's real height: (height - 15) div
        // (13 + 23); the item after the last row opens the next column at the top.
        QWidget* page = sheet().PgCtrlTable->widget(0);
        auto* box = page->findChild<QScrollArea*>(QStringLiteral("Box_D01"));
        QVERIFY(box);
        // Rows per column, e.g. a contents height of 195 gives (195 - 15) / 36 = 5 rows. The range
        // 3 to 7 holds for a sheet 300 high.
        const int rows = (box->contentsRect().height() - 15) / 36;
        QVERIFY2(rows >= 3 && rows <= 7, qPrintable(QString::number(rows)));
        const QStringList items{"D0101", "D0127", "D0121", "D0123", "D0144", "D0174", "D0171", "D0177"};
        const auto fieldAt = [this, &items](int n) { return sheet().FindItemControl(items.at(n), 0); };
        // The last field of column one, index n = rows - 1, lies at y = 23n + 13(n + 1), which is
        // 157 for 5 rows, with x = 87, width 135 and height 23.
        QCOMPARE(fieldAt(rows - 1)->geometry(), QRect(87, 23 * (rows - 1) + 13 * rows, 135, 23));
        // The next item opens the second column, 240 to the right, at the top margin of 13.
        QCOMPARE(fieldAt(rows)->geometry(), QRect(240 + 87, 13, 135, 23));
        QCOMPARE(fieldAt(rows)->objectName(), QStringLiteral("DBEdit_") + items.at(rows));
        auto* label = page->findChild<QLabel*>(QStringLiteral("Label_") + items.at(rows));
        QVERIFY(label);
        // The label starts at the column's left edge, is 85 wide and is centred vertically on its
        // field.
        QCOMPARE(label->geometry().left(), 240);
        QCOMPARE(label->geometry().width(), 85);
        QCOMPARE(label->geometry().center().y(), fieldAt(rows)->geometry().center().y());
        // D0121 is a code box and D0101 a plain edit.
        QVERIFY(qobject_cast<TCustomDBLookUpCombox*>(sheet().FindItemControl(QStringLiteral("D0121"), 0)));
        QVERIFY(qobject_cast<QLineEdit*>(sheet().FindItemControl(QStringLiteral("D0101"), 0)));
        // The key item is kept by the system and not shown.
        QVERIFY(!sheet().FindItemControl(QStringLiteral("D0107"), 0));

        // A taller page holds more rows: laid out again, the eighth item
        // stands in the first column.
        sheet().resize(900, 600);
        // At 600 high the eighth item (index 7) stays in column one, at y = 23·7 + 13·8 = 265.
        // QTRY waits for the layout that follows the resize.
        QTRY_COMPARE(fieldAt(7)->geometry(), QRect(87, 23 * 7 + 13 * 8, 135, 23));
    }

    // A label takes the height its wrapped text needs, centred on its field.
    void wrappedLabelsAreNotClipped()
    {
        // Built by hand because the hooks must be set before SetBusiness builds the labels.
        m_sheet = std::make_unique<TfmInforAggregateSheet>();
        m_sheet->resize(900, 400);
        m_sheet->SetConnection(db());
        m_sheet->SetStructure(CurrentCustomStructure.get());
        m_sheet->SetKeyItem(QStringLiteral("D0107"));
        TSheetHostHooks hooks;
        // The item code is taken from the label's name after '_', e.g. "Label_D0127" gives
        // "D0127".
        hooks.LabelFormatter = [](QLabel* label, const QString& caption, const QString& business) {
            label->setText(FormatSheetLabel(label->objectName().section(u'_', 1), caption, business));
        };
        m_sheet->SetHostHooks(hooks);
        m_sheet->SetBusiness(QStringLiteral("PartyOrg"));
        m_sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_sheet.get()));
        for (const char* item : {"D0127", "D0123"}) {
            auto* label = m_sheet->findChild<QLabel*>(QStringLiteral("Label_") + QLatin1String(item));
            QVERIFY(label);
            QVERIFY(label->text().contains(u'\n')); // two lines
            // A label at least as tall as heightForWidth shows both lines in full.
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), item);
            QVERIFY(label->height() > 23);
            QWidget* field = m_sheet->FindItemControl(QLatin1String(item), 0);
            // One pixel is allowed for rounding when centring.
            QVERIFY(qAbs(label->geometry().center().y() - field->geometry().center().y()) <= 1);
        }
    }

    // D01 holds one record per organization, so insert and delete are hidden; D30 holds many and
    // shows them.
    void singleRecordSetsHideInsertAndDelete()
    {
        open(QStringLiteral("PartyOrg"), QStringLiteral("D0107"));
        QVERIFY(sheet().btnInsert->isHidden());
        QVERIFY(sheet().btnDelete->isHidden());
        QVERIFY(!sheet().btnPost->isHidden());
        sheet().SetCurrentTable(QStringLiteral("D30"));
        QVERIFY(!sheet().btnInsert->isHidden());
        QVERIFY(!sheet().btnDelete->isHidden());
        // A multi-record set is shown as one grid named "Grid_" plus the set, and any of its items
        // finds that grid.
        QCOMPARE(sheet().FindItemControl(QStringLiteral("D3004"), sheet().LastPageIndex())->objectName(),
                 QStringLiteral("Grid_D30"));
        sheet().SetCurrentTable(QStringLiteral("D01"));
        QVERIFY(sheet().btnInsert->isHidden());
    }

    // Leaders stand in their SORTID order, not in the order they were entered.
    void leadersAreListedInTheirOrder()
    {
        // The row of organization "002" must not appear. kOrg's rows are entered with SORTID 2
        // first and 1 second.
        ExecSql(db(),
                QStringLiteral("INSERT INTO D30 (D0107, D3004, SORTID) VALUES (?, '后任', 2), (?, '先任', 1), "
                               "('002', '别处', 0)"),
                {kOrg, kOrg});
        open(QStringLiteral("PartyOrg"), QStringLiteral("D0107"));
        QVERIFY(sheet().LoadPage(kOrg));
        sheet().SetCurrentTable(QStringLiteral("D30")); // read for the key loaded last
        auto* grid =
            qobject_cast<QTableView*>(sheet().FindItemControl(QStringLiteral("D3004"), sheet().LastPageIndex()));
        QVERIFY(grid);
        QCOMPARE(grid->model()->rowCount(), 2);
        // The name column is found by its header "姓名" rather than by position.
        int name = -1;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("姓名"))
                name = c;
        QCOMPARE(grid->model()->index(0, name).data().toString(), QStringLiteral("先任"));
        QCOMPARE(grid->model()->index(1, name).data().toString(), QStringLiteral("后任"));
    }

    void editedSetIsSavedThroughThePipeline()
    {
        openOrg();
        auto* name = field<QLineEdit>(QStringLiteral("D0101"));
        QCOMPARE(name->text(), QStringLiteral("第一支部"));
        name->clear();
        name->setFocus();
        // Characters a file name cannot hold are dropped from the name.
        typeText(name, QStringLiteral("第二/支部*?"));
        QCOMPARE(name->text(), QStringLiteral("第二支部"));
        // Typing alone puts the record into edit.
        QCOMPARE(sheet().CurrentRecord()->State(), TDataSetState::dsEdit);
        QTest::keyClick(name, Qt::Key_Return); // moves on as Tab
        QTRY_VERIFY(!name->hasFocus());
        // Posting shows no message, returns the record to browse, stores the cleaned name and
        // writes one log entry.
        QTest::mouseClick(sheet().btnPost, Qt::LeftButton);
        QVERIFY2(g_infos.isEmpty(), qPrintable(g_infos.join('|')));
        QCOMPARE(sheet().CurrentRecord()->State(), TDataSetState::dsBrowse);
        QCOMPARE(stored(QStringLiteral("D0101")), QStringLiteral("第二支部"));
        QCOMPARE(logEntries(), 1);
    }

    void failingGenericCheckKeepsTheRecordInEdit_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("message");
        // The failing values are month 13, one day after the fixed clock's date, a negative count,
        // and a required item left empty.
        QTest::newRow("date") << "D0144"
                              << "20241399" << false << "“批准建立党组织日期 ”格式不正确!";
        QTest::newRow("date after today") << "D0144"
                                          << "20240616" << false << "“批准建立党组织日期 ”格式不正确!";
        QTest::newRow("negative number") << "D0178"
                                         << "-3" << false << "“选举应到会人数 ”格式不正确!";
        QTest::newRow("required empty") << "D0191"
                                        << "" << true << "“通讯地址 ”不能为空!";
    }
    void failingGenericCheckKeepsTheRecordInEdit()
    {
        QFETCH(QString, item);
        QFETCH(QString, text);
        QFETCH(bool, required);
        QFETCH(QString, message);
        // D0191 is made required in this test's loaded structure only; init reloads it for the
        // next row.
        if (required)
            CurrentStructure->FindField(QStringLiteral("D01"), item)->IsNullable = false;
        openOrg();
        auto* edit = field<QLineEdit>(item);
        if (required) {
            // A required field takes the required colour. Another field is typed into so the
            // record enters edit while the required one stays empty.
            QCOMPARE(edit->palette().color(QPalette::Base), SystemInfo().RequiredColor);
            typeText(field<QLineEdit>(QStringLiteral("D0193")), QStringLiteral("12345"));
        } else {
            typeText(edit, text);
        }
        // Saving page 0 is refused with exactly one message, the record stays in edit, nothing is
        // stored, and no log entry is written.
        QCOMPARE(sheet().SavePage(0), TSaveResult::Refused);
        QCOMPARE(g_infos, QStringList{message});
        QCOMPARE(sheet().CurrentRecord()->State(), TDataSetState::dsEdit);
        QCOMPARE(edit->text(), text);
        QVERIFY(stored(item).isEmpty());
        QCOMPARE(logEntries(), 0);
        // Focus goes to the failing field; QTRY waits for it.
        QTRY_VERIFY(edit->hasFocus()); // the failing field
    }

    void degreeChooserRefusedAfterEducation2C()
    {
        open(QStringLiteral("PartyMember"), QStringLiteral("A0000"));
        sheet().show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet()));
        sheet().SetCurrentTable(QStringLiteral("A08"));
        QVERIFY(sheet().LoadPage(kPerson));
        QTest::mouseClick(sheet().btnInsert, Qt::LeftButton);
        TRecordSet* a08 = sheet().CurrentRecord();
        // Insert starts a new A08 record, with A0000 already holding the loaded person's key.
        QCOMPARE(a08->State(), TDataSetState::dsInsert);
        QCOMPARE(a08->Text(QStringLiteral("A0000")), kPerson);

        auto* grid =
            qobject_cast<QTableView*>(sheet().FindItemControl(QStringLiteral("A0851"), sheet().LastPageIndex()));
        QVERIFY(grid);
        QAbstractItemModel* model = grid->model();
        auto columnOf = [model](const QString& caption) {
            for (int c = 0; c < model->columnCount(); ++c)
                if (model->headerData(c, Qt::Horizontal).toString().startsWith(caption))
                    return c;
            return -1;
        };
        // The "▼" in the header marks 学位 as a code column.
        QCOMPARE(model->headerData(columnOf(QStringLiteral("学位")), Qt::Horizontal).toString(),
                 QStringLiteral("学位 ▼"));
        // Setting 学历 to "2C" through the grid model reaches the record.
        QVERIFY(model->setData(model->index(0, columnOf(QStringLiteral("学历"))), QStringLiteral("2C")));
        QCOMPARE(a08->Text(QStringLiteral("A0801")), QStringLiteral("2C"));

        const QModelIndex degree = model->index(0, columnOf(QStringLiteral("学位")));
        grid->setCurrentIndex(degree);
        grid->edit(degree);
        auto* box = grid->findChild<TCustomDBLookUpCombox*>(QStringLiteral("DBEdit_A0851"));
        QVERIFY(box);
        // The cell's code box leaves room for its text; every title is read in full.
        QVERIFY(box->width() >= 220);
        for (int c = 0; c < model->columnCount(); ++c)
            QVERIFY2(grid->columnWidth(c) >= grid->horizontalHeader()->sectionSizeHint(c),
                     qPrintable(model->headerData(c, Qt::Horizontal).toString()));
        box->CodeButton(); // what a double click does
        QCOMPARE(
            g_infos,
            QStringList{QStringLiteral(
                "\"学历\"选\"大专、大学普通班、中央党校大专、省委党校大专、中等职业学校及以下\"的，则\"学位\"不可选")});
        // After the refusal, both the box and the record's A0851 stay empty.
        QCOMPARE(box->Code(), QString());
        QVERIFY(a08->Text(QStringLiteral("A0851")).isEmpty());
    }

    void categoryChangeSwitchesTheAppraisalDates()
    {
        openOrg();
        auto* category = field<TCustomDBLookUpCombox>(QStringLiteral("D0121"));
        const QStringList dates{QStringLiteral("D0181"), QStringLiteral("D0184")};
        for (const QString& d : dates)
            QVERIFY(field<QWidget>(d)->isEnabled());
        // The spy's second argument is the new code.
        QSignalSpy changed(&sheet(), &TfmInforAggregateSheet::FieldOnChange);

        // Category "111" disables D0181 and D0184 and paints them in the disabled colour; "631"
        // enables them again in the required colour.
        QVERIFY(category->CommitCode(QStringLiteral("111")));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(1).toString(), QStringLiteral("111"));
        QCOMPARE(sheet().CurrentRecord()->Text(QStringLiteral("D0121")), QStringLiteral("111"));
        for (const QString& d : dates) {
            QVERIFY(!field<QWidget>(d)->isEnabled());
            QCOMPARE(field<QWidget>(d)->palette().color(QPalette::Disabled, QPalette::Base),
                     SystemInfo().DisabledColor);
        }

        QVERIFY(category->CommitCode(QStringLiteral("631")));
        for (const QString& d : dates) {
            QVERIFY(field<QWidget>(d)->isEnabled());
            QCOMPARE(field<QWidget>(d)->palette().color(QPalette::Base), SystemInfo().RequiredColor);
        }
    }

    // A code picked from the field's drop-down list is the code stored.
    void listChoiceIsTheValueSaved()
    {
        openOrg();
        auto* category = field<TCustomDBLookUpCombox>(QStringLiteral("D0121"));
        // The category starts at "631".
        QCOMPARE(category->Code(), QStringLiteral("631"));
        category->setFocus();
        // A click 6 pixels from the right edge hits the arrow and opens the list.
        QTest::mouseClick(category, Qt::LeftButton, {}, QPoint(category->width() - 6, category->height() / 2));
        QAbstractItemView* list = category->view();
        QTRY_VERIFY(list->isVisible());
        // The entry is located by code in the box's source, and its row is used as the list's
        // model row.
        const int row = category->Source()->FindRow(QStringLiteral("CODE"), QStringLiteral("632"));
        QVERIFY(row >= 0);
        const QModelIndex entry = list->model()->index(row, category->modelColumn());
        list->scrollTo(entry);
        list->setCurrentIndex(entry);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(category->Code(), QStringLiteral("632"));
        QCOMPARE(sheet().CurrentRecord()->Text(QStringLiteral("D0121")), QStringLiteral("632"));
        QTest::mouseClick(sheet().btnPost, Qt::LeftButton);
        QVERIFY2(g_infos.isEmpty(), qPrintable(g_infos.join('|')));
        QCOMPARE(stored(QStringLiteral("D0121")), QStringLiteral("632"));
        // After the save, the box shows the text for "632".
        QCOMPARE(category->currentText(), QStringLiteral("联合支部"));

        // The list offers leaf codes only, and a grouping code typed in full
        // is not taken.
        for (int row = 0; row < category->Source()->RowCount(); ++row)
            QVERIFY(category->Source()->Kind(row) != QLatin1String("0"));
        // A grouping name typed in full is refused with one info message, and both the box and the
        // record keep "632".
        QVERIFY(!category->CommitText(QStringLiteral("县级委员会")));
        QCOMPARE(g_infos.size(), 1);
        QCOMPARE(category->Code(), QStringLiteral("632"));
        QCOMPARE(sheet().CurrentRecord()->Text(QStringLiteral("D0121")), QStringLiteral("632"));
    }

    // Enter in a code box takes the entry highlighted in the list of what
    // was typed and moves on as Tab does.
    void enterTakesTheHighlightedEntryAndMovesOn()
    {
        openOrg();
        QApplication::setActiveWindow(&sheet());
        auto* category = field<TCustomDBLookUpCombox>(QStringLiteral("D0121"));
        category->lineEdit()->setFocus();
        QTRY_VERIFY(category->lineEdit()->hasFocus());
        category->lineEdit()->selectAll();
        // Typing opens a popup of matches. Down highlights an entry, Return takes it as code
        // "632", and focus moves on.
        QTest::keyClicks(category->lineEdit(), QStringLiteral("lh"));
        QWidget* popup = QApplication::activePopupWidget();
        QVERIFY(popup);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        QCOMPARE(category->Code(), QStringLiteral("632"));
        QCOMPARE(sheet().CurrentRecord()->Text(QStringLiteral("D0121")), QStringLiteral("632"));
        QTRY_VERIFY(!category->lineEdit()->hasFocus());
        QVERIFY2(g_infos.isEmpty(), qPrintable(g_infos.join('|')));
    }

    // An organization code box lists the organizations as they are when it
    // is entered, one made since included.
    void organizationListIsReadWhenEntered()
    {
        open(QStringLiteral("PartyMember"), QStringLiteral("A0000"));
        sheet().show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet()));
        QApplication::setActiveWindow(&sheet());
        sheet().SetCurrentTable(QStringLiteral("C03"));
        QVERIFY(sheet().LoadPage(kPerson));
        auto* box = field<TCustomDBLookUpCombox>(QStringLiteral("C0323"));
        QVERIFY(box && box->isEnabled());
        box->lineEdit()->setFocus();
        QTRY_VERIFY(box->lineEdit()->hasFocus());
        // The organization is added while the box has focus, so it only appears if the list is
        // read again on the next entry.
        AddOrganization(db(), QStringLiteral("009"), QString(), QStringLiteral("新建支部"));
        field<QWidget>(QStringLiteral("C0301"))->parentWidget()->setFocus(); // leave
        box->lineEdit()->setFocus();
        QTRY_VERIFY(box->lineEdit()->hasFocus());
        QVERIFY(box->Source()->FindRow(QStringLiteral("D0107"), QStringLiteral("009")) >= 0);
    }

    // The items that place a record in the organization tree are shown but
    // not edited on the sheet.
    void treePlacingItemsAreReadOnly_data()
    {
        QTest::addColumn<QString>("business");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("item");
        QTest::newRow("parent organization") << "PartyOrg"
                                             << "D01"
                                             << "D0127";
        QTest::newRow("person's organization") << "PartyMember"
                                               << "A01"
                                               << "A0160";
        QTest::newRow("member's branch") << "PartyMember"
                                         << "C03"
                                         << "C0301";
        QTest::newRow("applicant's organization") << "ApplyPartyMember"
                                                  << "C01"
                                                  << "C0104";
    }
    void treePlacingItemsAreReadOnly()
    {
        QFETCH(QString, business);
        QFETCH(QString, table);
        QFETCH(QString, item);
        const bool org = business == QLatin1String("PartyOrg");
        // Adds a child of kOrg and a separate top-level organization, so the parent box's offer
        // can be checked.
        AddOrganization(db(), QStringLiteral("001.001"), kOrg);
        AddOrganization(db(), QStringLiteral("002"), QString());
        open(business, org ? QStringLiteral("D0107") : QStringLiteral("A0000"));
        sheet().show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet()));
        sheet().SetCurrentTable(table);
        QVERIFY(sheet().LoadPage(org ? kOrg : kPerson));
        QWidget* control = sheet().FindItemControl(item, sheet().LastPageIndex());
        QVERIFY(control);
        QString before;
        // Multi-record sets give a grid, where the cell must refuse editing. Other sets give a
        // disabled code box.
        if (auto* grid = qobject_cast<QTableView*>(control)) {
            QAbstractItemModel* model = grid->model();
            int column = -1;
            for (int c = 0; c < model->columnCount(); ++c)
                if (model->headerData(c, Qt::Horizontal)
                        .toString()
                        .startsWith(CurrentStructure->FindField(table, item)->Caption))
                    column = c;
            QVERIFY(column >= 0);
            // A new row is inserted, and its cell in the item's column must be neither editable
            // nor settable.
            QTest::mouseClick(sheet().btnInsert, Qt::LeftButton);
            const QModelIndex cell = model->index(model->rowCount() - 1, column);
            before = sheet().CurrentRecord()->Text(item);
            QVERIFY(!(model->flags(cell) & Qt::ItemIsEditable));
            QVERIFY(!model->setData(cell, kOrg));
        } else {
            auto* box = qobject_cast<TCustomDBLookUpCombox*>(control);
            QVERIFY(box);
            QVERIFY(!box->isEnabled());
            before = sheet().CurrentRecord()->Text(item);
            QCOMPARE(box->Code(), before);
            if (item == QLatin1String("D0127")) {
                // Its list never offers the organization itself, nor those below it.
                QStringList offered;
                for (const int row : box->OfferedRows(QString()))
                    offered << box->Source()->Key(row);
                // kOrg itself and its child "001.001" are left out, so only "002" is offered.
                QCOMPARE(offered, QStringList{QStringLiteral("002")});
            }
            // Even a code put into the box reaches no record.
            box->CommitCode(kOrg);
            // CommitCode on the disabled box does not put the record into edit.
            QVERIFY(!sheet().CurrentRecord()->IsEditing());
        }
        QCOMPARE(sheet().CurrentRecord()->Text(item), before);
        // A person's organization item holds the organization they were added to.
        if (item == QLatin1String("A0160"))
            QCOMPARE(before, kOrg);
    }

    void askSavePage_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("mayLeave");
        QTest::addColumn<QString>("storedDate");
        QTest::newRow("yes saves") << true << "20200101" << true << "20200101";
        QTest::newRow("no discards") << false << "20200101" << true << "";
        // "2020013" has only seven digits, so saving fails and the page must stay.
        QTest::newRow("failed save keeps the page") << true << "2020013" << false << "";
    }
    void askSavePage()
    {
        QFETCH(bool, yes);
        QFETCH(QString, date);
        QFETCH(bool, mayLeave);
        QFETCH(QString, storedDate);
        openOrg();
        QVERIFY(sheet().AskSavePage(0)); // nothing pending, nothing asked
        QVERIFY(g_questions.isEmpty());
        typeText(field<QLineEdit>(QStringLiteral("D0144")), date);
        // The answer to "是否保存修改？", asked when the tab changes below.
        g_answer = yes;
        // Leaving the edited page asks once. Yes saves, No discards, and a failed save keeps page
        // 0 current and in edit.
        sheet().SetCurrentTable(QStringLiteral("D05"));
        QCOMPARE(g_questions, QStringList{QStringLiteral("是否保存修改？")});
        QCOMPARE(sheet().CurrentTable(), mayLeave ? QStringLiteral("D05") : QStringLiteral("D01"));
        QCOMPARE(sheet().PgCtrlTable->currentIndex(), mayLeave ? 1 : 0);
        QCOMPARE(stored(QStringLiteral("D0144")), storedDate);
        QCOMPARE(sheet().PageRecord(0)->IsEditing(), !mayLeave);
        if (!yes)
            QVERIFY(sheet().FindItemControl(QStringLiteral("D0144"), 0)->property("text").toString().isEmpty());
    }
};

QTEST_MAIN(TestAggregateSheet)
#include "tst_aggregate_sheet.moc"

// The report-design windows offscreen, worked through their own buttons and
// menus as a designer works: reports and sub-tables, renumbering and
// deleting, export and preview of templates, measure sets and measures.

#include "client/report/fetch/ui/FFetch.h"
#include "client/report/templates/RptTemplates.h"
#include "client/report/templates/ui/FrmRptDesign.h"
#include "client/report/templates/ui/FrmRptPrintModel.h"
#include "client/report/templates/ui/MeasureWindows.h"
#include "client/report/templates/ui/RptDialogs.h"
#include "client/report/workbook/WorkbookFormat.h"
#include "client/report/workbook/view/Cell.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/database/SqlExec.h"

#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/ZipContents.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Every text passed to the message-box hook, in the order shown; tests clear it before a step
// whose messages they compare exactly.
QStringList g_messages;
// Queued replies for question boxes, taken from the front; once it is empty every question is
// answered yes.
QList<bool> g_answers;

// Message-box hook installed in init. It logs the text, answers true to plain messages, and
// answers a question with the next queued reply or true when none is queued.
bool answer(const QString& text, bool isQuestion)
{
    g_messages << text;
    return !isQuestion || g_answers.isEmpty() || g_answers.takeFirst();
}

// Finds a line edit by object name and sets its text. A missing widget fails the test through
// QVERIFY2, which returns only from this helper, so the caller goes on.
template <class W> void setText(W* window, const char* name, const QString& text)
{
    auto* e = window->template findChild<QLineEdit*>(QString::fromLatin1(name));
    QVERIFY2(e, name);
    e->setText(text);
}

template <class W> void click(W* window, const char* name)
{
    auto* b = window->template findChild<QPushButton*>(QString::fromLatin1(name));
    QVERIFY2(b, name);
    b->click();
}

// Picks the combo entry whose item data equals the value. findData gives -1 when nothing matches,
// which clears the selection, so the second check catches a missing value.
template <class W> void choose(W* window, const char* name, const QVariant& data)
{
    auto* c = window->template findChild<QComboBox*>(QString::fromLatin1(name));
    QVERIFY2(c, name);
    c->setCurrentIndex(c->findData(data));
    QVERIFY2(c->currentIndex() >= 0, name);
}

// Texts of the top-level items in the given column, in display order, so a comparison also checks
// sorting.
QStringList column(const QTreeWidget* list, int col = 0)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(col);
    return texts;
}

// Makes the top-level item whose first column matches current. If several match the last one wins,
// and if none match the selection is left unchanged.
void select(QTreeWidget* list, const QString& first)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == first)
            list->setCurrentItem(list->topLevelItem(i));
}

// Rows of every report-template table with a text cell holding the text.
int occurrences(const QSqlDatabase& db, const QString& text)
{
    int found = 0;
    // Lists each character column of the current schema's tables named rpt…, as "table.column".
    for (const QString& c :
         QueryColumn(db,
                     QStringLiteral("SELECT table_name || '.' || column_name FROM information_schema.columns "
                                    "WHERE table_schema = current_schema() AND table_name LIKE 'rpt%' "
                                    "AND data_type IN ('character varying', 'text')"))) {
        // The query joins the names with a dot, so splitting gives the table at 0 and the column
        // at 1.
        const QStringList parts = c.split(QLatin1Char('.'));
        // Names go through CheckedIdentifier before being placed in the SQL, while the text is
        // bound as a parameter. Because of the surrounding % it is a substring match, so "3100"
        // also counts rows holding "31000100", and a row matching in two columns counts twice.
        found += QueryValue(db,
                            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 LIKE ?")
                                .arg(CheckedIdentifier(parts[0]), CheckedIdentifier(parts[1])),
                            {QStringLiteral("%") + text + QStringLiteral("%")})
                     .toInt();
    }
    return found;
}

// Serialized workbook whose cell (1,1) on sheet 0 holds the text. The preview check in
// exportAndPreview reads the same cell back to tell which template was shown.
QByteArray templateContent(const QString& text)
{
    TWorkbook book;
    book.Reset();
    book.SetColumnCount(0, 5);
    book.SetRowCount(0, 4);
    book.SetCellText(1, 1, 0, text);
    return WriteWorkbook(book);
}

} // namespace

// Each slot drives one window as a user would. Every modal dialog it opens is answered by a
// handler registered with OnModal before the click that opens it.
class TstReportWindows : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void reportsAndSubTables();
    void exportAndPreview();
    void measureSetAndMeasure();
    void designMenu();

private:
    // A fresh database per test, created in init and dropped in cleanup, so data from one test
    // never reaches another.
    std::unique_ptr<TTestDatabase> m_database;
};

void TstReportWindows::init()
{
    m_database = std::make_unique<TTestDatabase>();
    SetMessageBoxHook(&answer);
    g_messages.clear();
    g_answers.clear();
    CurrentStructure = TStructureDBManager(m_database->db()).LoadStructure();
    CurrentCustomStructure = TStructureDBManager(m_database->db()).LoadCustomStructure(CurrentStructure.get());
}

void TstReportWindows::cleanup()
{
    // Released in reverse order of init: the custom structure before the structure it was loaded
    // with, and the database last.
    CurrentCustomStructure.reset();
    CurrentStructure.reset();
    m_database.reset();
}

void TstReportWindows::reportsAndSubTables()
{
    const QSqlDatabase db = m_database->db();
    TFRptEdit window(nullptr, db);
    window.show();
    auto* reports = window.findChild<QTreeWidget*>(QStringLiteral("lvReports"));
    auto* subTables = window.findChild<QTreeWidget*>(QStringLiteral("lvSubTables"));

    // 3099 is refused with the reserved-number message and the dialog stays open, so the same
    // handler changes the number to 3100 and presses Ok again.
    OnModal<TFrmAddRptModel>([](TFrmAddRptModel* d) {
        setText(d, "edtNumber", QStringLiteral("3099"));
        setText(d, "edtName", QStringLiteral("年报"));
        setText(d, "edtTitle1", QStringLiteral("年度统计"));
        click(d, "btnOk"); // refused, the dialog stays
        setText(d, "edtNumber", QStringLiteral("3100"));
        click(d, "btnOk");
    });
    click(&window, "btnAddReport");
    QVERIFY(g_messages.contains(RptReservedNumberMessage()));
    QVERIFY(g_messages.contains(QStringLiteral("报表：[ 年报 ] 保存成功！")));
    QCOMPARE(column(reports), QStringList{QStringLiteral("3100")});

    // The sub-table number is appended to the report number to form the eight-digit id, for
    // example 3100 + 0100 = 31000100.
    for (const auto& [number, name] : {std::pair{QStringLiteral("0100"), QStringLiteral("主表")},
                                       std::pair{QStringLiteral("0200"), QStringLiteral("附表")}}) {
        OnModal<TFAddNewRpt>([number, name](TFAddNewRpt* d) {
            setText(d, "edtSubNumber", number);
            setText(d, "edtName", name);
            click(d, "btnOk");
        });
        click(&window, "btnAddSub");
    }
    QCOMPARE(column(subTables), (QStringList{QStringLiteral("31000100"), QStringLiteral("31000200")}));
    // Design rows of the main table, and the second sub-table's formula over it.
    ExecSql(db, QStringLiteral("INSERT INTO RPTBLOCK (RPTID, BLOCKID) VALUES ('31000100', 'B1')"));
    ExecSql(db,
            QStringLiteral("INSERT INTO RPTCHECKRULE (RPTID, CHECKID, CHECKRULE) VALUES ('31000200', 'C1', "
                           "'T31000200[1,1]=T31000100[1,1]')"));
    ExecSql(db,
            QStringLiteral("INSERT INTO RPTFORMULAELEMENT (RPTID, CHECKID, FORMULAID, TABLENAME) VALUES "
                           "('31000200', 'C1', 'F1', '31000100')"));

    // Cleared so the comparison below sees only the rename's messages.
    g_messages.clear();
    select(subTables, QStringLiteral("31000100"));
    // Renaming 31000100: the first two numbers are each refused with one message (see the
    // comparison below), and only 0300 is accepted.
    OnModal<TFAddNewRpt>([](TFAddNewRpt* d) {
        setText(d, "edtSubNumber", QStringLiteral("0301"));
        click(d, "btnOk");
        setText(d, "edtSubNumber", QStringLiteral("0200"));
        click(d, "btnOk");
        setText(d, "edtSubNumber", QStringLiteral("0300"));
        click(d, "btnOk");
    });
    click(&window, "btnRenameSub");
    QCOMPARE(g_messages,
             (QStringList{QStringLiteral("子表原为主表，不可改为名册"), QStringLiteral("已经存在此子表编号，请更换")}));
    // The list stays sorted by id, and the renamed sub-table keeps its name, so it now comes
    // second.
    QCOMPARE(column(subTables), (QStringList{QStringLiteral("31000200"), QStringLiteral("31000300")}));
    QCOMPARE(column(subTables, 1), (QStringList{QStringLiteral("附表"), QStringLiteral("主表")}));
    // The rename rewrites every text reference in the rpt tables: none of the old id remains, the
    // formula's table reference and the design block both point at 31000300, and the formula's own
    // id is untouched.
    QCOMPARE(occurrences(db, QStringLiteral("31000100")), 0);
    QCOMPARE(QueryValue(db, QStringLiteral("SELECT CHECKRULE FROM RPTCHECKRULE")).toString(),
             QStringLiteral("T31000200[1,1]=T31000300[1,1]"));
    QCOMPARE(QueryValue(db, QStringLiteral("SELECT RPTID FROM RPTBLOCK")).toString(), QStringLiteral("31000300"));

    // Still referenced, still there; a report with sub-tables stays too.
    g_messages.clear();
    select(subTables, QStringLiteral("31000300"));
    click(&window, "btnDeleteSub");
    // 31000300 is still referenced by 31000200's formula, so deletion stops with two messages, the
    // second naming the referencing table.
    QCOMPARE(g_messages.size(), 2);
    QVERIFY(g_messages[1].contains(QStringLiteral("31000200")));
    click(&window, "btnDeleteReport");
    QCOMPARE(g_messages.last(), QStringLiteral("套表：[ 年报 ]下有子表存在！请先删除其子表！"));
    QCOMPARE(subTables->topLevelItemCount(), 2);

    // The referencing sub-table goes first, so the reference is gone when 31000300 is deleted.
    for (const QString& id : {QStringLiteral("31000200"), QStringLiteral("31000300")}) {
        select(subTables, id);
        click(&window, "btnDeleteSub");
    }
    QCOMPARE(subTables->topLevelItemCount(), 0);
    click(&window, "btnDeleteReport");
    QCOMPARE(g_messages.last(), QStringLiteral("套表：[ 年报 ]已被成功删除！"));
    QCOMPARE(reports->topLevelItemCount(), 0);
    // As a substring, "3100" matches every sub-table id too, so zero means nothing of the report
    // is left.
    QCOMPARE(occurrences(db, QStringLiteral("3100")), 0);
}

void TstReportWindows::exportAndPreview()
{
    const QSqlDatabase db = m_database->db();
    TRptTemplateStore store(db);
    TRptModelRecord report;
    report.CLASSID = QStringLiteral("3100");
    report.NAME = QStringLiteral("年报");
    report.MAINTITLE = QStringLiteral("年度统计");
    store.InsertReport(report);
    for (int i = 1; i <= 3; ++i) {
        // Gives "0100", "0200", "0300".
        const QString subNumber = QStringLiteral("0") + QString::number(i) + QStringLiteral("00");
        store.AddSubTable(QStringLiteral("3100"), subNumber, QStringLiteral("表%1").arg(i), 0);
        store.SetTemplateContent(QStringLiteral("3100") + subNumber, templateContent(QStringLiteral("表%1").arg(i)));
    }

    // The window built with 3 is worked here through btnExport, and the one built with 1 below
    // through btnPrint.
    TFrmRptPrintModel exporter(nullptr, db, 3);
    exporter.show();
    // With nothing checked, export only warns.
    click(&exporter, "btnExport");
    QCOMPARE(g_messages.last(), QStringLiteral("请选择模板！"));
    auto* tree = exporter.findChild<TFastTreeView*>(QStringLiteral("tvReports"));
    // Checking the report node checks its three sub-tables, which is what CheckedTemplates
    // returns.
    tree->SetChecked(tree->topLevelItem(0), true);
    QCOMPARE(int(exporter.CheckedTemplates().size()), 3);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("templates.xlsx"));
    // Answers the save dialog by typing the path into its file-name edit and accepting it.
    OnModal<QFileDialog>([path](QFileDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        QMetaObject::invokeMethod(d, "accept");
    });
    click(&exporter, "btnExport");
    QCOMPARE(g_messages.last(), QStringLiteral("导出成功！"));
    // The exported file is read as a zip. Each template must give one worksheet entry, and each
    // template's name must appear in the shared strings.
    const QMap<QString, QByteArray> zip = ReadZipContents(path);
    QStringList sheets;
    for (auto it = zip.cbegin(); it != zip.cend(); ++it)
        if (QRegularExpression(QStringLiteral("^xl/worksheets/sheet\\d+\\.xml$")).match(it.key()).hasMatch())
            sheets << it.key();
    QCOMPARE(sheets.size(), 3);
    for (int i = 1; i <= 3; ++i) {
        const QByteArray strings = zip.value(QStringLiteral("xl/sharedStrings.xml"));
        QVERIFY(strings.contains(QStringLiteral("表%1").arg(i).toUtf8()));
    }

    TFrmRptPrintModel printer(nullptr, db, 1);
    printer.show();
    auto* printTree = printer.findChild<TFastTreeView*>(QStringLiteral("tvReports"));
    // Only the second sub-table is checked, so the preview must show its cell text, "表2"; the
    // handler then rejects the preview to close it.
    printTree->SetChecked(printTree->FindNodeById(QStringLiteral("31000200")), true);
    QString shown;
    OnModal<TFrmRptModelpreview>([&shown](TFrmRptModelpreview* p) {
        shown = p->View()->Workbook().CellText(1, 1, 0);
        p->reject();
    });
    click(&printer, "btnPrint");
    QCOMPARE(shown, QStringLiteral("表2"));
}

void TstReportWindows::measureSetAndMeasure()
{
    const QSqlDatabase db = m_database->db();
    // One organization and one person give A01 a single row, which the count after saving checks.
    AddOrganization(db, QStringLiteral("001"), QString());
    AddPerson(db, QStringLiteral("P1"), QStringLiteral("001"));
    TFrmMainMeasure window(nullptr, db, 0);
    window.show();
    OnModal<TFrmCategory>([](TFrmCategory* d) {
        setText(d, "edtName", QStringLiteral("性别构成"));
        click(d, "btnOk");
    });
    click(&window, "btnNewSet");
    QCOMPARE(g_messages.last(), QStringLiteral("指标集：性别构成新增成功！"));

    g_messages.clear();
    // The first validation passes. The second, after the function and the extra row, fails, and Ok
    // fails the same way. Once the row at index 1 is deleted, Ok saves.
    OnModal<TFrmNewMeasure>([](TFrmNewMeasure* d) {
        setText(d, "edtName", QStringLiteral("男性党员"));
        choose(d, "cmbSet", QStringLiteral("A01"));
        choose(d, "cmbItem", QStringLiteral("A0104"));
        choose(d, "cmbOperator", int(coEqual));
        setText(d, "edtValue", QStringLiteral("1"));
        click(d, "btnAddRow");
        click(d, "btnValidate");
        // A function whose parameter smuggles a second statement.
        OnModal<TFrmAddFunction>([](TFrmAddFunction* f) {
            auto* tree = f->findChild<QTreeWidget*>(QStringLiteral("tvFunctions"));
            // value(0) yields a null item if the function is not found, leaving the tree with no
            // current item.
            const auto found = tree->findItems(QStringLiteral("去掉空格"), Qt::MatchExactly | Qt::MatchRecursive);
            tree->setCurrentItem(found.value(0));
            setText(f, "edtParam1", QStringLiteral("'x'); DELETE FROM A01; SELECT (1"));
            click(f, "btnOk");
        });
        click(d, "btnFunction");
        choose(d, "cmbItem", QStringLiteral("A0101"));
        click(d, "btnAddRow");
        click(d, "btnValidate");
        click(d, "btnOk"); // refused as well
        auto* rows = d->findChild<QTableWidget*>(QStringLiteral("gridConditions"));
        rows->setCurrentCell(1, 0);
        click(d, "btnDeleteRow");
        click(d, "btnOk");
    });
    click(&window, "btnNewMeasure");
    QCOMPARE(g_messages,
             (QStringList{QStringLiteral("指标条件正确！"), QStringLiteral("SQL条件不正确，请检查！"),
                          QStringLiteral("SQL条件不正确，请检查！"), QStringLiteral("指标：[男性党员] 保存成功！")}));
    // A01 still has its one row, so the DELETE inside the function parameter never ran.
    QCOMPARE(QueryValue(db, QStringLiteral("SELECT COUNT(*) FROM A01")).toInt(), 1);
    auto* measures = window.findChild<QTreeWidget*>(QStringLiteral("lvMeasures"));
    QCOMPARE(column(measures), QStringList{QStringLiteral("男性党员")});
    // The saved measure keeps exactly one condition row, the one left after the deletion.
    QCOMPARE(QueryValue(db,
                        QStringLiteral("SELECT COUNT(*) FROM SQL_CONDITION WHERE BUILDERID = (SELECT MEASUREID "
                                       "FROM T_MANAGER_MEASURE WHERE MEASURENAME = '男性党员')"))
                 .toInt(),
             1);

    // A set with a measure stays; without it, it goes.
    click(&window, "btnDeleteSet");
    QCOMPARE(g_messages.last(), QStringLiteral("下有指标!不能删除!请先删除其下级指标！"));
    // The measure must be current before btnDeleteMeasure acts on it.
    measures->setCurrentItem(measures->topLevelItem(0));
    click(&window, "btnDeleteMeasure");
    QCOMPARE(g_messages.last(), QStringLiteral("指标：男性党员删除成功！"));
    click(&window, "btnDeleteSet");
    QCOMPARE(g_messages.last(), QStringLiteral("指标集：性别构成被成功删除！"));
    // T_MANAGER_MEASURE is left with one row whose ISSTATISTIC is not '1'.
    QCOMPARE(QueryValue(db, QStringLiteral("SELECT COUNT(*) FROM T_MANAGER_MEASURE WHERE ISSTATISTIC <> '1'")).toInt(),
             1);
}

// Each menu action opens a modal window. Its handler inspects the window and closes it, and sets a
// flag that is read after trigger returns.
void TstReportWindows::designMenu()
{
    TFrmRptDesign window(nullptr, m_database->db());
    window.show();
    bool editor = false;
    OnModal<TFFetch>([&editor](TFFetch* w) {
        // True only if the fetch window has the expected title and offers the add-template action.
        editor = w->windowTitle() == QStringLiteral("设计分析表模板") && w->MenuAction(QStringLiteral("增加模板"));
        w->reject();
    });
    window.MenuAction(QStringLiteral("设计分析表模板"))->trigger();
    QVERIFY(editor);
    bool listed = false;
    OnModal<TFRptEdit>([&listed](TFRptEdit* w) {
        listed = w->findChild<QTreeWidget*>(QStringLiteral("lvReports")) != nullptr;
        w->accept();
    });
    window.MenuAction(QStringLiteral("设计报表模板"))->trigger();
    QVERIFY(listed);
    int fixedMeasures = 0;
    OnModal<TFrmMainMeasure>([&fixedMeasures](TFrmMainMeasure* w) {
        auto* sets = w->findChild<TFastTreeView*>(QStringLiteral("tvSets"));
        // Selecting set 100 fills lvMeasures with that set's measures, and the test needs at least
        // one.
        sets->SelectById(QStringLiteral("100"));
        fixedMeasures = w->findChild<QTreeWidget*>(QStringLiteral("lvMeasures"))->topLevelItemCount();
        w->accept();
    });
    window.MenuAction(QStringLiteral("查看固定指标"))->trigger();
    QVERIFY(fixedMeasures > 0);
    QString help;
    OnModal<TFmBasicForm>([&help](TFmBasicForm* w) {
        // If the help browser is absent, help stays empty and the check after the menu action
        // fails.
        if (auto* b = w->findChild<QTextBrowser*>(QStringLiteral("brwHelp")))
            help = b->toPlainText();
        w->accept();
    });
    window.MenuAction(QStringLiteral("使用说明"))->trigger();
    QVERIFY(help.contains(QStringLiteral("子表编号共8位")));
}

// QTEST_MAIN gives these widget tests a full application object, unlike the GUI-less layout test.
QTEST_MAIN(TstReportWindows)
#include "tst_report_windows.moc"

// The roster and person document windows offscreen, worked through their
// own buttons: a long roster over several sheets with its progress, stopped
// midway; a person document with a photo as PDF page and xlsx file.

#include "client/person/PersonPhotos.h"
#include "client/report/roster/PersonDocument.h"
#include "client/report/roster/Roster.h"
#include "client/report/roster/ui/FmPersonDocument.h"
#include "client/report/roster/ui/FmRoster.h"
#include "client/report/workbook/CellMeasure.h"
#include "client/report/workbook/Workbook.h"
#include "client/report/workbook/view/Cell.h"
#include "client/report/workbook/view/CellFormatBar.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/database/SqlExec.h"

#include "tests/client/query/QueryTestSupport.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/ZipContents.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <atomic>

namespace {

// Every text passed to the message box hook is kept here, in the order shown. `init` clears it
// before each test, so a test compares only its own messages, for example exactly one split notice
// after the long roster.
QStringList& shown()
{
    static QStringList list;
    return list;
}

// Run when a question is asked (before the window acts on the answer).
std::function<void()>& onQuestion()
{
    // Empty until a test sets it. `answerYes` takes it out before running it, so it runs for one
    // question only and the next question finds the slot empty.
    static std::function<void()> f;
    return f;
}

// Installed by `initTestCase` as the message box hook. It records the text, runs the one-shot
// question action only when the box is a question, and returns true. Every question is therefore
// answered yes. `std::exchange` empties the slot before the call, so an action that leads to
// another question does not run itself again.
bool answerYes(const QString& text, bool isQuestion)
{
    shown() << text;
    if (isQuestion && onQuestion())
        std::exchange(onQuestion(), {})();
    return true;
}

// The tests expect 60,000 persons a sheet, so this count splits into 60,000 + 60,000 + 10,000,
// three sheets with a short last one.
constexpr int LongRoster = 130000;
constexpr int WaitMs = 300000; // a bound on waiting for the worker, not a speed check

// Holds the worker after the batch that reaches `at` rows until released.
struct TPause {
    // Row count the worker must report before it is held. `hook` compares each batch's running
    // total against it.
    qint64 at = 0;
    // Set on the worker's thread inside the hook and polled by `QTRY_VERIFY` on the test's thread,
    // hence atomic.
    std::atomic<bool> reached{false};
    // Starts with no permits, so the held worker's `acquire` blocks until the test calls
    // `release.release()` once.
    QSemaphore release;
    // The returned lambda captures `this`, so it reads `at`, `reached` and `release` of this very
    // object while the worker runs.
    std::function<void(qint64)> hook()
    {
        return [this](qint64 done) {
            // `exchange(true)` lets only the first batch at or past `at` block. With `at` 62000,
            // batches reporting 60,000 pass, the first report of 62,000 or more waits, and every
            // later batch passes.
            if (done >= at && !reached.exchange(true))
                release.acquire();
        };
    }
};

// Counts the `<row ` tags of one worksheet XML. The trailing space keeps longer tag names starting
// with "row" out of the count. The exports checked below hold two rows besides the persons, so a
// 60,000-person sheet counts 60,002.
int countRows(const QByteArray& sheetXml) { return int(sheetXml.count("<row ")); }

} // namespace

// All slots share one database filled once in `initTestCase`. Tests that change persons' data
// either change rows no other test reads or restore them, as `filesNamedByThePerson` does for
// names.
class TestRosterWindows : public QObject {
    Q_OBJECT

private slots:
    // The hook is installed before any window exists, so no real message box ever blocks the run.
    void initTestCase()
    {
        m_db = std::make_unique<TTestDatabase>();
        LoadStandardStructure(*m_db);
        SetMessageBoxHook(&answerYes);
        AddOrganization(m_db->db(), QStringLiteral("001"), QString(), QStringLiteral("甲党委"));
        // generate_series fills persons 1 to 130,000. For g = 7 this gives key `P000007` (lpad to
        // six digits), name `党员7`, organization 001 and SORTID 7. Later tests rely on these keys
        // and names, for example `党员7` and `甲党委` on the member card.
        ExecSql(m_db->db(),
                QStringLiteral("INSERT INTO A01 (A0000, A0101, A0104, A0159, A0160, SORTID) SELECT 'P' || "
                               "lpad(g::text, 6, '0'), '党员' || g, '1', '5', '001', g FROM generate_series(1, ?) g"),
                {LongRoster});
    }
    // The structure is unloaded while the database still exists, then the database is dropped.
    void cleanupTestCase()
    {
        UnloadStandardStructure();
        m_db.reset();
    }
    void init() { shown().clear(); }

    // 130,000 persons: three sheets (60,000, 60,000, 10,000), the gauge
    // moving while the worker runs and the commands off; the split is told;
    // the xlsx file holds the three sheets.
    void longRosterFillsThreeSheets()
    {
        // A builder on A01 with no conditions, so all 130,000 persons go into the roster.
        TFmPt_main w(m_db->db(), QStringLiteral("PartyMember"), BuilderFromText(QStringLiteral("A01"), {}, {}, {}));
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("打印党员名册"));
        QCOMPARE(w.lstColumns->count(), 5);
        // Holding the worker at 62,000 rows puts it inside the second sheet, so the gauge, status
        // and buttons can be checked mid-run.
        TPause pause;
        pause.at = 62000;
        w.SetBatchHook(pause.hook());
        // The spy is made before the click so a fast finish cannot be missed.
        QSignalSpy done(&w, &TFmPt_main::rosterFinished);
        QTest::mouseClick(w.btnPrint, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pause.reached, WaitMs);
        // Polled, because the gauge shown on the window can trail the worker's hook.
        QTRY_VERIFY(w.pbRoster->value() >= 62);
        QVERIFY(w.pbRoster->isVisible());
        QVERIFY(w.pbRoster->value() < w.pbRoster->maximum());
        QVERIFY(w.labStatus->text().startsWith(RosterMessages::Making));
        QVERIFY(!w.btnPrint->isEnabled());
        QVERIFY(w.btnStop->isEnabled());
        // Lets the held worker go on; the remaining 68,000 rows follow without further holds.
        pause.release.release();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, WaitMs);

        const TWorkbook& book = w.Cell->Workbook();
        QCOMPARE(book.SheetCount(), 3);
        // Each sheet of the book has three rows besides the persons, so `RowCount - 3` is the
        // person count.
        QCOMPARE(book.RowCount(0) - 3, 60000);
        QCOMPARE(book.RowCount(1) - 3, 60000);
        QCOMPARE(book.RowCount(2) - 3, 10000);
        // Arguments read (column, row, sheet). Persons start at row 3, so row 60,002 of sheet 0
        // holds the 60,000th person, whose column 1 shows 60000.
        QCOMPARE(book.CellText(1, 60002, 0), QStringLiteral("60000"));
        QCOMPARE(w.labStatus->text(), QStringLiteral("当前第1页共60000行(共3页)"));
        // The last sheet's rows come when it is shown; the first's go.
        QVERIFY(book.CellText(1, 3, 2).isEmpty());
        QTabBar* tabs = w.Cell->SheetTabs();
        // Clicking the third tab loads that sheet. Its row 3 then holds person 120,001 (after 2 ×
        // 60,000) and its row 10,002 holds person 130,000.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        QCOMPARE(w.Cell->CurrentSheet(), 2);
        QCOMPARE(book.CellText(1, 3, 2), QStringLiteral("120001"));
        QCOMPARE(book.CellText(2, 3, 2), QStringLiteral("党员120001"));
        QCOMPARE(book.CellText(1, 10002, 2), QStringLiteral("130000"));
        // The first sheet's rows were dropped when the third was shown, and come back once its tab
        // is clicked again.
        QVERIFY(book.CellText(1, 60002, 0).isEmpty());
        QCOMPARE(w.labStatus->text(), QStringLiteral("当前第3页共10000行(共3页)"));
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        QCOMPARE(book.CellText(1, 60002, 0), QStringLiteral("60000"));
        QCOMPARE(book.SheetLabel(2), QStringLiteral("No.3_党员名册(3)"));
        QVERIFY(!w.pbRoster->isVisible());
        QVERIFY(w.btnPrint->isEnabled());
        // The only message of the run is the split notice, which names the 60,000-row limit.
        QCOMPARE(shown().size(), 1);
        QVERIFY(shown().first().contains(QStringLiteral("60000")));

        // The page set-up chosen is kept by the export of every sheet,
        // whose rows come from the roster's working file.
        OnModal<QPageSetupDialog>([](QPageSetupDialog* d) {
            auto* landscape = d->findChild<QRadioButton*>(QStringLiteral("landscape"));
            QVERIFY(landscape);
            landscape->click();
            d->accept();
        });
        QTest::mouseClick(w.FormatBar->btnPageSetup, Qt::LeftButton);
        QTemporaryDir dir;
        // Exports go to the temporary folder, so `btnExport` writes without asking where.
        w.SetExportFolder(dir.path());
        QTest::mouseClick(w.btnExport, Qt::LeftButton);
        QCOMPARE(shown().last(), QStringLiteral("导出成功"));
        // The file is named after the roster; its zip parts are read back by name.
        const auto zip = ReadZipContents(dir.filePath(QStringLiteral("党员名册.xlsx")));
        const QByteArray workbookXml = zip.value(QStringLiteral("xl/workbook.xml"));
        for (const char* label : {"No.1_党员名册", "No.2_党员名册(2)", "No.3_党员名册(3)"})
            QVERIFY2(workbookXml.contains(QByteArray(label)), label);
        const QByteArray last = zip.value(QStringLiteral("xl/worksheets/sheet3.xml"));
        // The last sheet holds 10,000 persons plus two rows, and it includes the very last person.
        QCOMPARE(countRows(last), 10002);
        QVERIFY(last.contains("<t>党员130000</t>"));
        QCOMPARE(countRows(zip.value(QStringLiteral("xl/worksheets/sheet1.xml"))), 60002);
        QCOMPARE(countRows(zip.value(QStringLiteral("xl/worksheets/sheet2.xml"))), 60002);
        // The landscape choice reached all three worksheets, not only the one in view.
        for (int sheet = 1; sheet <= 3; ++sheet)
            QVERIFY(zip.value(QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet))
                        .contains("orientation=\"landscape\""));
    }

    // The format buttons act on the selected cells only; the page setup on
    // every sheet. The export and the printed page keep both.
    void formatButtonsAreKeptInTheExportAndPrint()
    {
        // Conditions select the persons named 党员7 or 党员8, so the roster has two persons, on rows 3
        // and 4.
        TFmPt_main w(m_db->db(), QStringLiteral("PartyMember"),
                     BuilderFromText(QStringLiteral("A01"), {},
                                     {QStringLiteral("|A01.A0101|coEqual|党员7||clOr|"),
                                      QStringLiteral("|A01.A0101|coEqual|党员8||clAnd|")},
                                     {}));
        w.show();
        QSignalSpy done(&w, &TFmPt_main::rosterFinished);
        QTest::mouseClick(w.btnPrint, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, WaitMs);
        const TWorkbook& book = w.Cell->Workbook();
        QCOMPARE(book.RowCount(0) - 3, 2);
        // Clicks the centre of a cell's rectangle on the viewport; Shift extends the selection
        // from the last clicked cell.
        const auto clickCell = [&w](int col, int row, Qt::KeyboardModifiers mods = {}) {
            QTest::mouseClick(w.Cell->viewport(), Qt::LeftButton, mods, w.Cell->CellRect(col, row).center());
        };
        // Columns 2 and 3 of the first person.
        clickCell(2, 3);
        clickCell(3, 3, Qt::ShiftModifier);
        QCOMPARE(w.Cell->Selection(), (TCellRange{2, 3, 3, 3}));
        TCellFormatBar* bar = w.FormatBar;
        // Picks the first font in the list that differs from the cell's current one, so the change
        // of family can be seen. The loop stops once one is found.
        QString family;
        for (int i = 0; i < bar->cbFont->count() && family.isEmpty(); ++i)
            if (bar->cbFont->itemText(i) != book.FontName(book.CellFont(2, 3, 0)))
                family = bar->cbFont->itemText(i);
        QVERIFY(!family.isEmpty());
        // Each change below applies only to the selection, columns 2 and 3 of row 3.
        bar->cbFont->setCurrentText(family);
        bar->cbSize->setCurrentText(QStringLiteral("26"));
        QTest::mouseClick(bar->btnItalic, Qt::LeftButton);
        QTest::mouseClick(bar->btnUnderline, Qt::LeftButton);
        QTest::mouseClick(bar->btnCenter, Qt::LeftButton);
        for (int col : {2, 3}) {
            QCOMPARE(book.FontName(book.CellFont(col, 3, 0)), family);
            QCOMPARE(book.CellFontSize(col, 3, 0), 26.0);
            QCOMPARE(book.CellFontStyle(col, 3, 0) & (CellStyle::Italic | CellStyle::Underline),
                     CellStyle::Italic | CellStyle::Underline);
            QCOMPARE(book.CellAlign(col, 3, 0) & CellAlign::HorizontalMask, int(CellAlign::Center));
        }
        // Nothing outside the selection changed: its neighbours on the row,
        // the second person below, the column titles above.
        for (const auto& [col, row] : {std::pair{1, 3}, std::pair{4, 3}, std::pair{2, 4}, std::pair{3, 2}}) {
            QVERIFY(book.CellFontSize(col, row, 0) != 26.0);
            QCOMPARE(book.CellFontStyle(col, row, 0) & (CellStyle::Italic | CellStyle::Underline), 0);
            QVERIFY(book.CellAlign(col, row, 0) != CellAlign::Center);
        }
        // Back on one cell, the buttons show its format; underline off
        // there leaves the other cell underlined; right-aligned alone.
        clickCell(3, 3);
        QVERIFY(bar->btnUnderline->isChecked());
        QCOMPARE(bar->cbSize->currentText(), QStringLiteral("26"));
        QTest::mouseClick(bar->btnUnderline, Qt::LeftButton);
        QTest::mouseClick(bar->btnRight, Qt::LeftButton);
        QCOMPARE(book.CellFontStyle(3, 3, 0) & CellStyle::Underline, 0);
        QCOMPARE(book.CellFontStyle(2, 3, 0) & CellStyle::Underline, int(CellStyle::Underline));
        QCOMPARE(book.CellAlign(3, 3, 0) & CellAlign::HorizontalMask, int(CellAlign::Right));
        QCOMPARE(book.CellAlign(2, 3, 0) & CellAlign::HorizontalMask, int(CellAlign::Center));

        // Page setup: landscape for the printed pages.
        OnModal<QPageSetupDialog>([](QPageSetupDialog* d) {
            auto* landscape = d->findChild<QRadioButton*>(QStringLiteral("landscape"));
            QVERIFY(landscape);
            landscape->click();
            d->accept();
        });
        QTest::mouseClick(bar->btnPageSetup, Qt::LeftButton);
        // The page set-up is kept on every sheet of the book, unlike the cell formats.
        for (int sheet = 0; sheet < book.SheetCount(); ++sheet)
            QCOMPARE(book.Sheet(sheet).page.orientation, int(TPageSetup::Landscape));

        QTemporaryDir dir;
        w.SetExportFolder(dir.path());
        QTest::mouseClick(w.btnExport, Qt::LeftButton);
        QCOMPARE(shown().last(), QStringLiteral("导出成功"));
        const auto zip = ReadZipContents(dir.filePath(QStringLiteral("党员名册.xlsx")));
        // styles.xml carries each format set above; its whole text is printed if underline is
        // missing.
        const QByteArray styles = zip.value(QStringLiteral("xl/styles.xml"));
        QVERIFY2(styles.contains("<u/>"), styles.constData());
        QVERIFY(styles.contains("<i/>"));
        QVERIFY(styles.contains("<sz val=\"26\"/>"));
        QVERIFY(styles.contains("horizontal=\"center\""));
        QVERIFY(styles.contains("horizontal=\"right\""));
        QVERIFY(styles.contains(family.toUtf8()));
        QVERIFY(zip.value(QStringLiteral("xl/worksheets/sheet1.xml")).contains("orientation=\"landscape\""));

        // "打印当前页" prints the page landscape.
        const QString pdf = dir.filePath(QStringLiteral("名册.pdf"));
        // The print dialog is told a PDF file name and accepted, so `btnPrintSheet` writes a PDF
        // that can be read back.
        OnModal<QPrintDialog>([pdf](QPrintDialog* d) {
            // Without printers the dialog prints to a file, named here.
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("filename"));
            QVERIFY(name);
            name->setText(pdf);
            d->accept();
        });
        QTest::mouseClick(w.btnPrintSheet, Qt::LeftButton);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The first MediaBox gives page width then height. A width greater than the height means
        // the page was printed landscape.
        const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
        const auto m = box.match(QString::fromLatin1(bytes));
        QVERIFY(m.hasMatch());
        QVERIFY2(m.captured(1).toDouble() > m.captured(2).toDouble(), qPrintable(m.captured(0)));
    }

    // Export without printing first: the selected template's roster is
    // written from the database, its sheets split as the printed ones, and
    // nothing is laid into the window's sheets.
    void exportWithoutPrinting()
    {
        // The window is never printed; export alone must still build the full three-sheet roster.
        TFmPt_main w(m_db->db(), QStringLiteral("PartyMember"), BuilderFromText(QStringLiteral("A01"), {}, {}, {}));
        w.show();
        QTemporaryDir dir;
        w.SetExportFolder(dir.path());
        QTest::mouseClick(w.btnExport, Qt::LeftButton);
        QCOMPARE(shown(), QStringList{QStringLiteral("导出成功")});
        // Exporting leaves the window's own sheet empty.
        QVERIFY(w.Cell->Workbook().CellText(1, 3, 0).isEmpty());
        const auto zip = ReadZipContents(dir.filePath(QStringLiteral("党员名册.xlsx")));
        const QByteArray workbookXml = zip.value(QStringLiteral("xl/workbook.xml"));
        for (const char* label : {"No.1_党员名册", "No.2_党员名册(2)", "No.3_党员名册(3)"})
            QVERIFY2(workbookXml.contains(QByteArray(label)), label);
        const QByteArray last = zip.value(QStringLiteral("xl/worksheets/sheet3.xml"));
        QCOMPARE(countRows(last), 10002);
        // The last sheet starts at person 120,001, the same split as a printed roster.
        QVERIFY(last.contains("<t>120001</t>"));
        QVERIFY(last.contains("<t>党员120001</t>"));
        QCOMPARE(countRows(zip.value(QStringLiteral("xl/worksheets/sheet1.xml"))), 60002);
    }

    // Stopped midway, by the button or by closing the window (the question
    // answered yes): the worker ends, nothing half made is shown.
    void stopMidway_data()
    {
        // Runs `stopMidway` twice: once with the stop button, once by closing the window.
        QTest::addColumn<bool>("byClosing");
        QTest::newRow("stop button") << false;
        QTest::newRow("closing") << true;
    }
    void stopMidway()
    {
        QFETCH(bool, byClosing);
        TFmPt_main w(m_db->db(), QStringLiteral("PartyMember"), BuilderFromText(QStringLiteral("A01"), {}, {}, {}));
        w.show();
        TPause pause;
        // Held at 20,000 rows, well within the first sheet, so the run is stopped midway.
        pause.at = 20000;
        w.SetBatchHook(pause.hook());
        QSignalSpy done(&w, &TFmPt_main::rosterFinished);
        QTest::mouseClick(w.btnPrint, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pause.reached, WaitMs);
        QTRY_VERIFY(w.pbRoster->value() > 0);
        QVERIFY(w.IsFilling());
        if (byClosing) {
            // Closing joins the worker: it goes on once the question is asked.
            onQuestion() = [&] { pause.release.release(); };
            w.close();
            QVERIFY(!w.isVisible());
            QCOMPARE(shown(), QStringList{RosterMessages::AskStop});
        } else {
            // After the stop button the status shows the stopping text while the worker is still
            // held; it is then released to see the stop.
            QTest::mouseClick(w.btnStop, Qt::LeftButton);
            QCOMPARE(w.labStatus->text(), RosterMessages::Stopping);
            pause.release.release();
        }
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, WaitMs);
        QVERIFY(!w.IsFilling());
        // After a stop the book keeps a single, empty sheet; none of the 20,000 rows made are
        // shown.
        QCOMPARE(w.Cell->Workbook().SheetCount(), 1);
        QVERIFY(w.Cell->Workbook().CellText(1, 3, 0).isEmpty());
        // The stopped message appears only for the button, since a closed window is no longer
        // shown.
        if (!byClosing)
            QCOMPARE(w.labStatus->text(), QStringLiteral("名册生成已中止"));
    }

    // A member card with the person's photo: the PDF page shows the photo
    // and text; the xlsx file holds the picture and the name.
    void documentWithPhotoToPdfAndXlsx()
    {
        QTemporaryDir photos, out;
        // A plain red picture, so the rendered page's red pixels can be told apart from black
        // text.
        QImage red(120, 160, QImage::Format_RGB32);
        red.fill(QColor(220, 0, 0));
        // Only P000007 gets a photo, so the first person's card has an empty picture cell and the
        // second's has one.
        TPersonPhotos(photos.path()).Attach(QStringLiteral("P000007"), red);
        TFPT_intro w(m_db->db(), QStringLiteral("DangYuanCard"),
                     {QStringLiteral("P000006"), QStringLiteral("P000007")});
        w.Document().SetPhotoFolder(photos.path());
        w.SetExportFolder(out.path());
        w.show();
        QCOMPARE(w.Cell->Workbook().CellText(2, 3, 0), QStringLiteral("党员6"));
        QVERIFY(w.Cell->Workbook().CellImage(5, 3, 0).isEmpty());
        // Moving to the second person fills the card with 党员7, the organization name and the
        // photo.
        QTest::mouseClick(w.btnNext, Qt::LeftButton);
        QCOMPARE(w.CurrentIndex(), 1);
        QCOMPARE(w.Cell->Workbook().CellText(2, 3, 0), QStringLiteral("党员7"));
        QCOMPARE(w.Cell->Workbook().CellText(2, 5, 0), QStringLiteral("甲党委"));
        QVERIFY(!w.Cell->Workbook().CellImage(5, 3, 0).isEmpty());

        QTest::mouseClick(w.btnPdf, Qt::LeftButton);
        QCOMPARE(shown().last(), QStringLiteral("导出成功"));
        // Named by the person, not by his key.
        const QString pdf = out.filePath(QStringLiteral("党员卡片_党员7.pdf"));
        QVERIFY(QFile::exists(pdf));
        // Renders the PDF at 96 dpi into one PNG; `-singlefile` names it page.png with no page
        // number added.
        QProcess render;
        render.start(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                      pdf, out.filePath(QStringLiteral("page"))});
        QVERIFY(render.waitForFinished(60000));
        QCOMPARE(render.exitCode(), 0);
        const QImage page(out.filePath(QStringLiteral("page.png")));
        QVERIFY(!page.isNull());
        // Strongly red pixels count as photo and dark ones as printed text. Thresholds of 2,000
        // and 200 show both reached the page.
        int photoPixels = 0, inkPixels = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                if (c.red() > 180 && c.green() < 60 && c.blue() < 60)
                    ++photoPixels;
                else if (c.red() < 100 && c.green() < 100 && c.blue() < 100)
                    ++inkPixels;
            }
        QVERIFY2(photoPixels > 2000, qPrintable(QString::number(photoPixels)));
        QVERIFY2(inkPixels > 200, qPrintable(QString::number(inkPixels)));

        QTest::mouseClick(w.btnExcel, Qt::LeftButton);
        QCOMPARE(shown().last(), DocumentMessages::Exported);
        const auto zip = ReadZipContents(out.filePath(QStringLiteral("党员卡片_党员7.xlsx")));
        bool picture = false;
        // Any non-empty file under xl/media counts as the embedded picture.
        for (auto it = zip.begin(); it != zip.end(); ++it)
            picture = picture || (it.key().startsWith(QStringLiteral("xl/media/")) && !it.value().isEmpty());
        QVERIFY(picture);
        // The name may be stored as a shared string or inline in the sheet, so both parts are
        // searched together.
        const QByteArray text =
            zip.value(QStringLiteral("xl/sharedStrings.xml")) + zip.value(QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(text.contains(QStringLiteral("党员7").toUtf8()));
        QVERIFY(text.contains(QStringLiteral("党员卡片").toUtf8()));
    }

    // An 18-character identity number is printed whole on the member card:
    // its cell holds the number at a size at which it fits, and the PDF's
    // text holds every character, also of a number whose check character
    // is a letter.
    void identityNumberPrintedWhole_data()
    {
        QTest::addColumn<QString>("number");
        // Four 18-character numbers: two of digits only, two ending in a capital or small x.
        QTest::newRow("digits") << "110101198005150011";
        QTest::newRow("other digits") << "440301199001018889";
        QTest::newRow("ending in X") << "11010119800515001X";
        QTest::newRow("ending in small x") << "44030119900101888x";
    }
    void identityNumberPrintedWhole()
    {
        QFETCH(QString, number);
        // Only P000009 gets the number, and this row reads it each run; no other test reads A0184.
        ExecSql(m_db->db(), QStringLiteral("UPDATE A01 SET A0184 = ? WHERE A0000 = 'P000009'"), {number});
        QTemporaryDir out;
        TFPT_intro w(m_db->db(), QStringLiteral("DangYuanCard"), {QStringLiteral("P000009")});
        w.SetExportFolder(out.path());
        w.show();
        const TWorkbook& book = w.Cell->Workbook();
        QCOMPARE(book.CellText(4, 4, 0), number);
        // The cell's font size must let the whole number fit its cell; the size is printed if it
        // does not.
        QVERIFY2(TextFitsCell(book, 0, 4, 4, number, book.CellFontSize(4, 4, 0)),
                 qPrintable(QString::number(book.CellFontSize(4, 4, 0))));
        // The other fields keep the template's size.
        QCOMPARE(book.CellFontSize(2, 3, 0), 14.0);

        QTest::mouseClick(w.btnPdf, Qt::LeftButton);
        QCOMPARE(shown().last(), QStringLiteral("导出成功"));
        // Exactly one PDF is written; its name is not checked here.
        const QStringList pdfs = QDir(out.path()).entryList({QStringLiteral("*.pdf")});
        QCOMPARE(pdfs.size(), 1);
        QProcess text;
        // pdftotext writes the PDF's text to standard output (`-`), where the full number must
        // appear.
        text.start(QStringLiteral("pdftotext"), {out.filePath(pdfs.first()), QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        QCOMPARE(text.exitCode(), 0);
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(printed.contains(number),
                 qPrintable(printed + QStringLiteral(" at %1 points").arg(book.CellFontSize(4, 4, 0))));
    }

    // Two persons of the window with the same name: the key tells their
    // files apart; a person whose name is his own alone gets it bare.
    void filesNamedByThePerson()
    {
        // P000011 and P000012 share one name, while P000013 keeps its own.
        ExecSql(m_db->db(), QStringLiteral("UPDATE A01 SET A0101 = '同名' WHERE A0000 IN ('P000011', 'P000012')"));
        QTemporaryDir out;
        TFPT_intro w(m_db->db(), QStringLiteral("DangYuanCard"),
                     {QStringLiteral("P000011"), QStringLiteral("P000012"), QStringLiteral("P000013")});
        w.SetExportFolder(out.path());
        w.show();
        QStringList written;
        // Each person is shown, then exported both ways; the returned paths give the file names.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(w.ShowPerson(i));
            written << QFileInfo(w.ExportPdf()).fileName() << QFileInfo(w.ExportExcel()).fileName();
        }
        QCOMPARE(written,
                 (QStringList{"党员卡片_同名_P000011.pdf", "党员卡片_同名_P000011.xlsx", "党员卡片_同名_P000012.pdf",
                              "党员卡片_同名_P000012.xlsx", "党员卡片_党员13.pdf", "党员卡片_党员13.xlsx"}));
        // Six distinct files exist, so no export overwrote another.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 6);
        // Restores the names: for P000011, substr gives 000011, the int cast gives 11, and the
        // name becomes 党员11.
        ExecSql(m_db->db(),
                QStringLiteral("UPDATE A01 SET A0101 = '党员' || substr(A0000, 2)::int WHERE A0000 IN ('P000011', "
                               "'P000012')"));
    }

    // An edited field is asked about when moving on, and kept.
    void editedValueIsSaved()
    {
        // A different template; the edit is made in the workbook directly, as typing would.
        TFPT_intro w(m_db->db(), QStringLiteral("JieShaoXin"), {QStringLiteral("P000001"), QStringLiteral("P000002")});
        w.show();
        w.Cell->Workbook().SetCellText(2, 3, 0, QStringLiteral("改名"));
        QVERIFY(w.IsModified());
        QTest::mouseClick(w.btnNext, Qt::LeftButton);
        // Moving on asks to save, the hook answers yes, and the save is reported.
        QCOMPARE(shown(), (QStringList{DocumentMessages::AskSave, DocumentMessages::Saved}));
        QCOMPARE(w.CurrentIndex(), 1);
        // Back on the first person, the saved value is read again in place of the name.
        QTest::mouseClick(w.btnPrevious, Qt::LeftButton);
        QCOMPARE(w.Cell->Workbook().CellText(2, 3, 0), QStringLiteral("改名"));
        QCOMPARE(w.Document().Queue().size(), 0); // queued only by the managers' command
    }

private:
    // Made in `initTestCase` and reset in `cleanupTestCase`, so every test uses one database.
    std::unique_ptr<TTestDatabase> m_db;
};

// Builds the application object the widgets need and runs every private slot in order.
QTEST_MAIN(TestRosterWindows)
#include "tst_roster_windows.moc"

// The statistics windows offscreen, used as a clerk uses them: a table of
// two row and three column conditions designed, saved and counted over a
// subtree; its result exported and drawn as each kind of chart.

#include "client/report/roster/ui/FmRoster.h"
#include "client/report/workbook/SheetPages.h"
#include "client/report/workbook/Workbook.h"
#include "client/report/workbook/view/Cell.h"
#include "client/rights/ui/FrmChoosePartyOrg.h"
#include "client/shell/LauncherCommands.h"
#include "client/shell/StatisticsProgram.h"
#include "client/shell/ui/FrmFlashJacket.h"
#include "client/stat/StatTable.h"
#include "client/stat/StoredStats.h"
#include "client/stat/ui/FmOwnStatistics.h"
#include "client/stat/ui/FmShowChart.h"
#include "client/stat/ui/FrmStatDynamic.h"
#include "client/stat/ui/FrmStatReportCondition.h"
#include "client/stat/ui/FrmStatReportConditionRandom.h"
#include "client/stat/ui/FrmStatReportDesign.h"
#include "client/stat/ui/FrmStatReportList.h"
#include "client/stat/ui/FrmStatReportShow.h"
#include "client/stat/ui/StatWindows.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/database/SqlExec.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/client/stat/StatFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"
#include "tests/support/ZipContents.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// One condition as the test picks it in the condition dialog. set and item name the field, sign is
// the operator text exactly as the dialog lists it, and values are entered one at a time. title is
// the text the test types into the design grid over the generated caption; the random-statistics
// test leaves it empty because it is never used there.
struct TChoice {
    QString set, item, sign;
    QStringList values;
    QString title;
};

// Chooses the condition in the dialog as a user does and confirms it.
void chooseCondition(const TChoice& choice)
{
    // OnModal is armed here but only fires when the caller opens the dialog next, so this call has
    // to come before the click or EditCondition that shows it. If it came after, the modal loop
    // would already be running with no handler. The QVERIFY only returns from the lambda, which is
    // why the dialog is closed before it.
    OnModal<TFrmStatReportCondition>([choice](TFrmStatReportCondition* dialog) {
        // The && short-circuits, so no sign is chosen when the item is not found. The values are
        // still entered, and the failure shows up in chosen.
        const bool chosen = dialog->ChooseItem(choice.set, choice.item) && dialog->ChooseSign(choice.sign);
        for (const QString& v : choice.values)
            dialog->EnterValue(v);
        if (!chosen || !dialog->Confirm())
            dialog->reject(); // the test fails on the missing condition
        QVERIFY(chosen);
    });
}

// Reads an .xlsx as a zip and maps each cell reference of the first sheet, such as "B2", to its
// text. It first collects every <t> of the shared strings in order. A cell with t="s" then takes
// strings[v], so <c r="A3" t="s"><v>4</v></c> gives the fifth string, and an index past the end
// gives an empty string. Any other cell keeps its raw <v> text. A cell with no <v> is left out of
// the map.
QMap<QString, QString> xlsxCells(const QString& path)
{
    const QMap<QString, QByteArray> zip = ReadZipContents(path);
    QStringList strings;
    {
        QXmlStreamReader r(zip.value(QStringLiteral("xl/sharedStrings.xml")));
        while (!r.atEnd())
            if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"t")
                strings << r.readElementText();
    }
    QMap<QString, QString> out;
    QXmlStreamReader r(zip.value(QStringLiteral("xl/worksheets/sheet1.xml")));
    // These are kept between elements because a <v> belongs to the most recent <c> start element.
    QString ref, type;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"c") {
            ref = r.attributes().value(QStringLiteral("r")).toString();
            type = r.attributes().value(QStringLiteral("t")).toString();
        } else if (r.isStartElement() && r.name() == u"v") {
            const QString v = r.readElementText();
            out.insert(ref, type == u"s" ? strings.value(v.toInt()) : v);
        }
    }
    return out;
}

// Samples every third pixel in both directions and stops at the first one whose HSL lightness is
// below 200 of 255. An all-white or very light picture therefore reads as blank. Ink that falls
// only between the sample points is not seen.
bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixelColor(x, y).lightness() < 200)
                return true;
    return false;
}

} // namespace

class TestStatWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;

private slots:
    // Runs before each test, so each test gets a fresh fixture and statistics data seeded for the
    // current year. cleanup drops the fixture again afterwards.
    void init()
    {
        m_fx = std::make_unique<TOrgWindowFixture>();
        SeedStatisticsData(m_fx->db(), QDate::currentDate().year());
    }
    void cleanup() { m_fx.reset(); }

    // Without an outside statistics program the launcher's 统计分析 opens the
    // system's own statistics, whose buttons run the managers' statistics.
    void launcherOpensOwnStatistics()
    {
        m_fx->Login();
        InstallOwnStatistics();
        // An empty path means no outside program is configured, so the Statistics command takes
        // the built-in branch.
        QVERIFY(StatisticsProgramPath().isEmpty());
        TfrmFlashJacket jacket;
        QString title;
        QString listCaption;
        // Both handlers are armed before handleCommand. The inner one is armed while the outer
        // window is open, just before the button click that opens the list. handleCommand returns
        // only after both windows are closed.
        OnModal<TFmOwnStatistics>([&](TFmOwnStatistics* w) {
            title = w->windowTitle();
            OnModal<TFrmStatReportList>([&](TFrmStatReportList* list) {
                listCaption = list->windowTitle();
                list->close();
            });
            QTest::mouseClick(w->FunctionButton(StatFunction::MemberSeveralOrgs), Qt::LeftButton);
            w->close();
        });
        jacket.handleCommand(QString::number(LauncherCommand::Statistics), QStringLiteral("show"));
        QCOMPARE(title, QStringLiteral("统计分析"));
        QCOMPARE(listCaption, QStringLiteral("多个党组织组合统计"));
    }

    void designCountExportAndDraw()
    {
        const QSqlDatabase db = m_fx->db();
        TFrmStatReportList list(db, StatKind::Member, QStringLiteral("党员信息一个单位组合统计"),
                                KindFilter(StatKind::Member, CurrentStructure.get()), true);
        list.show();
        // The stored tables listed before the design, so saving must add exactly one row.
        const int tablesBefore = list.Grid->rowCount();

        // Two row conditions on A0104 with the values 1 and 2.
        const std::vector<TChoice> rows{{"A01", "A0104", "=  等于", {"1"}, "男"},
                                        {"A01", "A0104", "=  等于", {"2"}, "女"}};
        // Three column conditions. The first is a prefix match ("2" becomes LIKE '2%', as
        // columnSql below shows). The second is a range with two entered values. The third is an
        // outside-the-range test with two bounds.
        const std::vector<TChoice> columns{{"A08", "A0801", "LIKE 按位统计", {"2"}, "大学"},
                                           {"C02", "C0201", "-- 至--", {"19800101", "19991231"}, "80至99年入党"},
                                           {"A98", "A9811", ">< 范围之外", {"02", "1"}, "岗位范围外"}};
        OnModal<TFrmStatReportDesign>([&](TFrmStatReportDesign* design) {
            design->edtTitle->setText(QStringLiteral("性别与学历"));
            // The only column and the only row cannot go.
            TOrgWindowFixture::Messages().clear();
            // In the design grid, row 0 holds the column headers and column 0 the row headers. At
            // this point (0,1) is the only column condition and (1,0) the only row condition. The
            // two refusals arrive in this order: column, then row.
            design->Grid->setCurrentCell(0, 1);
            QVERIFY(!design->DeleteColumn());
            design->Grid->setCurrentCell(1, 0);
            QVERIFY(!design->DeleteRow());
            QCOMPARE(TOrgWindowFixture::Messages(),
                     (QStringList{QStringLiteral("组合统计的列条件不能少于一列"),
                                  QStringLiteral("组合统计的行条件不能少于一列！")}));
            // One added row and two added columns give 2 row and 3 column condition cells for the
            // loops below to fill. Row i sits at grid row i+1, and column j at grid column j+1.
            design->btnAddRow->click();
            design->btnAddColumn->click();
            design->btnAddColumn->click();
            for (int i = 0; i < 2; ++i) {
                chooseCondition(rows[size_t(i)]);
                design->EditCondition(i + 1, 0);
                design->Grid->item(i + 1, 0)->setText(rows[size_t(i)].title); // the typed title
            }
            for (int j = 0; j < 3; ++j) {
                chooseCondition(columns[size_t(j)]);
                design->EditCondition(0, j + 1);
                design->Grid->item(0, j + 1)->setText(columns[size_t(j)].title);
            }
            // The last column cannot go; a column can.
            design->Grid->setCurrentCell(0, 3);
            // Deleting grid column 3 works because two conditions remain; columnCount 3 is the
            // header column plus those two. The same condition is then added back at index 3 so
            // three columns are saved.
            QVERIFY(design->DeleteColumn());
            QCOMPARE(design->Grid->columnCount(), 3);
            chooseCondition(columns[2]);
            design->btnAddColumn->click();
            design->EditCondition(0, 3);
            design->Grid->item(0, 3)->setText(columns[2].title);
            design->btnSave->click();
        });
        // btnNew opens the design dialog modally. The handler above runs inside it, and btnSave
        // closes it.
        list.btnNew->click();
        QCOMPARE(list.Grid->rowCount(), tablesBefore + 1);
        // The test relies on the new table being the selected row once the dialog closes.
        const int id = list.SelectedId();
        const TStatTable stored = TStatStore(db).LoadTable(id);
        QCOMPARE(stored.Rows.size(), size_t(2));
        QCOMPARE(stored.Columns.size(), size_t(3));
        // A range condition is stored as its two values joined by '&'.
        QCOMPARE(stored.Columns[1].Value, QStringLiteral("19800101&19991231"));
        QCOMPARE(stored.Columns[2].Title, QStringLiteral("岗位范围外"));

        QTemporaryDir dir;
        const QString xlsx = dir.filePath(QStringLiteral("结果.xlsx"));
        TWorkbook shown;
        std::vector<qint64> pictureSizes;
        // The organization chooser opens first and the result window second. Both handlers are
        // armed before btnRun starts the count.
        OnModal<TfrmChoosePartyOrg>([](TfrmChoosePartyOrg* chooser) {
            QTreeWidgetItem* node = chooser->TreeView->FindNodeById(QStringLiteral("001.001"));
            chooser->ClickNode(node);
            chooser->TreeView->setCurrentItem(node);
            chooser->btnOk->click();
        });
        OnModal<TFrmStatReportShow>([&](TFrmStatReportShow* show) {
            // The workbook is copied out so it can still be checked after the window has closed.
            shown = show->Cell->Workbook();
            QVERIFY(show->ExportTo(xlsx));
            // TCellRange is {col1, row1, col2, row2}, here columns 2–4 of sheet row 2: the three
            // counts of the first row condition.
            show->Cell->SetSelection(TCellRange{2, 2, 4, 2}); // the row "男"
            OnModal<TFmShowChart>([&](TFmShowChart* chart) {
                // Each chart kind from Bar to Pie is drawn with a different label mode (kind % 5)
                // and with 3D switched on for every other kind. Each picture is saved as a PNG
                // that must load and contain dark pixels.
                for (int kind = TFmShowChart::Bar; kind <= TFmShowChart::Pie; ++kind) {
                    chart->SetKind(kind);
                    chart->SetLabelMode(kind % 5);
                    chart->chk3D->setChecked(kind % 2);
                    chart->sldHorizontal->setValue(150);
                    const QString path = dir.filePath(QStringLiteral("chart%1.png").arg(kind));
                    QVERIFY(chart->SaveTo(path));
                    const QImage picture(path);
                    QVERIFY(!picture.isNull() && hasInk(picture));
                    pictureSizes.push_back(QFileInfo(path).size());
                }
                chart->btnClose->click();
            });
            // btnChart opens the chart window modally, and its handler closes it. Only then does
            // btnClose close the result window.
            show->btnChart->click();
            show->btnClose->click();
        });
        list.btnRun->click();
        // One picture per kind, so Bar to Pie spans six kinds.
        QCOMPARE(pictureSizes.size(), size_t(6));

        // Cells against direct counts over the subtree of 001.001.
        const QStringList rowSql{QStringLiteral("a.A0104 = '1'"), QStringLiteral("a.A0104 = '2'")};
        const QStringList columnSql{QStringLiteral("e.A0801 LIKE '2%'"),
                                    QStringLiteral("c2.C0201 >= '19800101' AND c2.C0201 <= '19991231'"),
                                    QStringLiteral("(w.A9811 < '02' OR w.A9811 > '1')")};
        const QMap<QString, QString> exported = xlsxCells(xlsx);
        QCOMPARE(shown.CellText(2, 1, 0), QStringLiteral("大学"));
        QCOMPARE(shown.CellText(1, 3, 0), QStringLiteral("女"));
        QCOMPARE(exported.value(QStringLiteral("A3")), QStringLiteral("女"));
        double total = 0;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 3; ++j) {
                // The subtree test matches 001.001 and codes under "001.001.", but not a sibling
                // such as 001.0010. A0159 IN ('5', '4') limits the count to the same persons the
                // statistics count. Row condition i is in sheet row i+2 and column condition j in
                // column j+2. For i=1, j=2, the test compares shown cell (4,3) and exported "D3".
                const double expected = DirectPersonCount(
                    db,
                    QStringLiteral("(d.D0107 = '001.001' OR d.D0107 LIKE '001.001.%') AND a.A0159 IN ('5', '4') AND ")
                        + rowSql.at(i) + QStringLiteral(" AND ") + columnSql.at(j));
                QCOMPARE(shown.CellNumber(j + 2, i + 2, 0), expected);
                // Column letters start at B for j=0; the unicode arithmetic gives B, C, D.
                const QString ref = QString(QChar(u'B' + j)) + QString::number(i + 2);
                QCOMPARE(exported.value(ref).toDouble(), expected);
                total += expected;
            }
        // If the seeded data matched no cell, every comparison above would pass on zeros; this
        // rules that out.
        QVERIFY(total > 0);
        QVERIFY(shown.ReadOnly);
        // Printed through the sheet renderer: the pages hold every cell.
        const QList<TCellRange> pages = SheetPageAreas(shown, 0);
        QVERIFY(!pages.isEmpty());
        QVERIFY(std::any_of(pages.begin(), pages.end(), [](const TCellRange& r) { return r.contains(4, 3); }));
        const QString pdf = dir.filePath(QStringLiteral("结果.pdf"));
        ExportSheetPdf(shown, 0, pdf);
        QFile printed(pdf);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        // A PDF file starts with "%PDF". The size floor rules out a header-only file.
        QVERIFY(printed.read(4) == "%PDF" && printed.size() > 1000);
    }

    // The managers' menu functions: a stored table by number over chosen
    // organizations, the dynamic sheet, random statistics.
    void storedTableFromTheMenu()
    {
        const QSqlDatabase db = m_fx->db();
        QString chooserTitle;
        OnModal<TfrmChoosePartyOrg>([&chooserTitle](TfrmChoosePartyOrg* chooser) {
            chooserTitle = chooser->windowTitle();
            QTreeWidgetItem* node = chooser->TreeView->FindNodeById(QStringLiteral("001.002"));
            chooser->ClickNode(node);
            chooser->TreeView->setCurrentItem(node);
            chooser->btnOk->click();
        });
        TWorkbook shown;
        OnModal<TFrmStatReportShow>([&shown](TFrmStatReportShow* show) {
            shown = show->Cell->Workbook();
            show->btnClose->click();
        });
        QVERIFY(RunStatFunction(db, 2331918, StatKind::Member, nullptr)); // table 37
        // The chooser's title is the stored table's name followed by the fixed suffix.
        QCOMPARE(chooserTitle, TStatStore(db).TableName(37) + QStringLiteral("--选择党组织"));
        QCOMPARE(shown.CellText(1, 2, 0).trimmed(), QStringLiteral("第二支部"));
        // Only 001.002 itself is counted here, with no subtree, since the table runs over the
        // chosen organizations.
        const double members = DirectPersonCount(db, QStringLiteral("d.D0107 = '001.002' AND a.A0159 IN ('5', '4')"));
        QVERIFY(members > 0);
        QCOMPARE(shown.CellNumber(2, 2, 0), members);
        const double young = shown.CellNumber(3, 2, 0);
        // The percent cell is young/members to two decimals. For example, 3/8 gives 3750 after
        // ×10000, then 37.5 after rounding and /100, shown as "37.50%". members > 0 was checked
        // before the division.
        QCOMPARE(shown.CellText(4, 2, 0), QString::number(std::round(young / members * 10000) / 100, 'f', 2) + "%");
    }

    void dynamicStatisticsFromTheMenu()
    {
        const QSqlDatabase db = m_fx->db();
        OnModal<TfrmChoosePartyOrg>([](TfrmChoosePartyOrg* chooser) {
            QTreeWidgetItem* node = chooser->TreeView->FindNodeById(QStringLiteral("001.002"));
            chooser->ClickNode(node);
            chooser->TreeView->setCurrentItem(node);
            chooser->btnOk->click();
        });
        TWorkbook shown;
        QTemporaryDir dir;
        OnModal<TfrmStatDynamic>([&](TfrmStatDynamic* window) {
            shown = window->Cell->Workbook();
            // Exported while the window is open, then compared below: shown cell (4,4) must equal
            // "D4" of the file.
            QVERIFY(window->ExportTo(dir.filePath(QStringLiteral("动态.xlsx"))));
            window->btnClose->click();
        });
        QVERIFY(RunStatFunction(db, 23311, StatKind::Member, nullptr));
        QVERIFY(shown.ReadOnly);
        QCOMPARE(shown.CellNumber(4, 4, 0),
                 DirectPersonCount(db, QStringLiteral("d.D0107 = '001.002' AND a.A0159 IN ('4', '5')")));
        QCOMPARE(xlsxCells(dir.filePath(QStringLiteral("动态.xlsx"))).value(QStringLiteral("D4")).toDouble(),
                 shown.CellNumber(4, 4, 0));
    }

    void randomStatisticsWindow()
    {
        const QSqlDatabase db = m_fx->db();
        TFrmStatReportConditionRandom window(db, StatKind::Member,
                                             KindFilter(StatKind::Member, CurrentStructure.get()));
        window.show();
        // Each btnAdd opens the condition dialog, so chooseCondition is armed just before each
        // click.
        chooseCondition({"A01", "A0104", "=  等于", {"2"}, {}});
        window.btnAdd->click();
        chooseCondition({"A08", "A0801", "LIKE 按位统计", {"2"}, {}});
        window.btnAdd->click();
        // Unchecking the second condition leaves only A0104 = '2' in the count, which is what n
        // counts.
        window.lstConditions->item(1)->setCheckState(Qt::Unchecked);
        TOrgWindowFixture::Messages().clear();
        window.btnRun->click();
        const double n = DirectPersonCount(db, QStringLiteral("a.A0159 IN ('5', '4') AND a.A0104 = '2'"));
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{QStringLiteral("统计完成,人数为：") + QString::number(n)});
        TWorkbook byBranch;
        OnModal<TFrmStatReportShow>([&byBranch](TFrmStatReportShow* show) {
            byBranch = show->Cell->Workbook();
            show->btnClose->click();
        });
        window.btnByBranch->click();
        QCOMPARE(byBranch.CellText(1, 1, 0), QStringLiteral("支部名称"));
        double sum = 0;
        // Rows from 2 on are branches. Their column-2 counts must add up to n, so each counted
        // person falls in exactly one branch.
        for (int row = 2; row < byBranch.RowCount(0); ++row)
            sum += byBranch.CellNumber(2, row, 0);
        QCOMPARE(sum, n);

        // "名册打印": the roster of exactly the persons counted.
        QStringList names;
        OnModal<TFmPt_main>([&names](TFmPt_main* roster) {
            // The roster is built asynchronously. The test waits up to 120 s for rosterFinished
            // before reading names from column 2, from row 3 on, skipping empty cells.
            QSignalSpy done(roster, &TFmPt_main::rosterFinished);
            QTest::mouseClick(roster->btnPrint, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 120000);
            const TWorkbook& book = roster->Cell->Workbook();
            for (int row = 3; row < book.RowCount(0); ++row)
                if (!book.CellText(2, row, 0).isEmpty())
                    names << book.CellText(2, row, 0);
            roster->close();
        });
        window.btnRoster->click();
        names.sort();
        QStringList counted =
            QueryColumn(db, QStringLiteral("SELECT a.A0101 FROM A01 a WHERE a.A0159 IN ('5', '4') AND a.A0104 = '2'"));
        counted.sort();
        QVERIFY(n > 0);
        // Same size and same sorted names: each counted person appears once and no one else
        // appears.
        QCOMPARE(names.size(), int(n));
        QCOMPARE(names, counted);
    }

    void chartSelectionChecks_data()
    {
        QTest::addColumn<int>("col1");
        QTest::addColumn<int>("row1");
        QTest::addColumn<int>("col2");
        QTest::addColumn<int>("row2");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("values");
        // The book built in chartSelectionChecks has headers in row 1 (columns 2–4) and column 1
        // (row 2). Row 2 holds 5, 0, 7, row 3 holds 1 and the text "12.50%", and row 4 is empty.
        // Each row gives a selection and either the refusal it must get or how many values a valid
        // selection yields.
        QTest::newRow("one cell") << 2 << 2 << 2 << 2 << "不能对一个单元格进行分析，请选择需要分析的数据行或列！" << 0;
        QTest::newRow("rows and columns") << 2 << 2 << 3 << 3 << "只能对一行或一列的数据进行分析！" << 0;
        QTest::newRow("header row") << 1 << 1 << 4 << 1 << "请选择需要分析的数据行！" << 0;
        QTest::newRow("header column") << 1 << 1 << 1 << 3 << "请选择需要分析的数据列！" << 0;
        QTest::newRow("empty row") << 1 << 4 << 4 << 4 << "没有可分析的数据！" << 0;
        QTest::newRow("not a number") << 2 << 3 << 4 << 3 << "只能分析数字！" << 0;
        // Columns 1–4 of row 2: the header cell and the 0 are dropped, leaving 5 and 7.
        QTest::newRow("a row, zero left out") << 1 << 2 << 4 << 2 << "" << 2;
        // Rows 1–3 of column 2: the header is dropped, leaving 5 and 1.
        QTest::newRow("a column") << 2 << 1 << 2 << 3 << "" << 2;
    }
    void chartSelectionChecks()
    {
        QFETCH(int, col1);
        QFETCH(int, row1);
        QFETCH(int, col2);
        QFETCH(int, row2);
        QFETCH(QString, refusal);
        QFETCH(int, values);
        TWorkbook book;
        book.SetColumnCount(0, 5);
        book.SetRowCount(0, 5);
        for (int c = 2; c <= 4; ++c)
            book.SetCellText(c, 1, 0, QStringLiteral("列%1").arg(c));
        book.SetCellText(1, 2, 0, QStringLiteral("行2"));
        book.SetCellNumber(2, 2, 0, 5);
        book.SetCellNumber(3, 2, 0, 0);
        book.SetCellNumber(4, 2, 0, 7);
        book.SetCellNumber(2, 3, 0, 1);
        book.SetCellText(3, 3, 0, QStringLiteral("12.50%"));
        QString message;
        const auto data = ChartDataOfSelection(book, TCellRange{col1, row1, col2, row2}, true, message);
        QCOMPARE(message, refusal);
        // Data is returned exactly when no refusal text is set.
        QCOMPARE(data.has_value(), refusal.isEmpty());
        if (data)
            QCOMPARE(int(data->Values.size()), values);
    }

    void conditionDialogRefusals()
    {
        TFrmStatReportCondition dialog(m_fx->db(), StatKind::Member);
        TOrgWindowFixture::Messages().clear();
        // With no item chosen, Confirm gives the first message.
        QVERIFY(!dialog.Confirm());
        QVERIFY(dialog.ChooseItem(QStringLiteral("A01"), QStringLiteral("A0107A")));
        QVERIFY(dialog.ChooseSign(QStringLiteral(">= 大于等于")));
        // An item and a sign but no entered value give the second message.
        QVERIFY(!dialog.Confirm());
        // This value is refused with the date-format message. The text then typed into edtValue
        // without EnterValue is refused with the fourth message, because the value only counts
        // once it is entered.
        dialog.EnterValue(QStringLiteral("19991340"));
        dialog.edtValue->setText(QStringLiteral("1999"));
        QVERIFY(!dialog.Confirm());
        QCOMPARE(TOrgWindowFixture::Messages(),
                 (QStringList{QStringLiteral("请双击选择条件！"), QStringLiteral("请双击选择条件值！"),
                              QStringLiteral("日期格式不正确！"),
                              QStringLiteral("文本框中输完数据后，请按“回车“键，然后才能点“确定”！")}));
        dialog.EnterValue(QStringLiteral("19990101"));
        QVERIFY(dialog.Confirm());
        QCOMPARE(dialog.Condition().Value, QStringLiteral("19990101"));
        // Only an entered, valid value lets Confirm succeed; the condition keeps that value and
        // the chosen sign.
        QCOMPARE(dialog.Condition().Sign, StatSign::GreaterEqual);
    }
};

QTEST_MAIN(TestStatWindows)
#include "tst_stat_windows.moc"

// Rosters made from template columns into sheets (labels, the per-sheet
// cap, branches, stopping) and person documents filled from their
// templates (bound statements, kept values, photo, size fallback, queue).

#include "client/person/PersonPhotos.h"
#include "client/report/roster/PersonDocument.h"
#include "client/report/roster/Roster.h"
#include "client/report/workbook/CellMeasure.h"
#include "client/report/workbook/Workbook.h"
#include "client/report/workbook/WorkbookXlsx.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/client/query/QueryTestSupport.h"
#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/ZipContents.h"

#include <QDir>
#include <QImage>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// The template every roster plan below uses; its title is the title and sheet name the tests
// expect.
const TRosterTemplate MemberTemplate{QStringLiteral("PM01"), QStringLiteral("党员名册"), 10};

// Inserts count people in one statement; keys are prefix plus the series number padded to six
// digits, so prefix "B" and number 3 give "B000003", and names are "党员" plus the number, so
// different prefixes repeat names.
void addPersons(const QSqlDatabase& db, int count, const QString& org, const QString& prefix = QStringLiteral("P"))
{
    // generate_series, lpad and || make this statement PostgreSQL-specific; SORTID follows the
    // series number.
    ExecSql(db,
            QStringLiteral("INSERT INTO A01 (A0000, A0101, A0104, A0159, A0160, SORTID) SELECT ? || lpad(g::text, 6, "
                           "'0'), '党员' || g, '1', '5', ?, g FROM generate_series(1, ?) g"),
            {prefix, org, count});
}

// The data rows of a roster sheet: row 3 on.
int dataRows(const TWorkbook& book, int sheet) { return book.RowCount(sheet) - 3; }

// The part of a sheet's xml between two tags, tags included.
QByteArray between(const QByteArray& xml, const QByteArray& open, const QByteArray& close)
{
    // First open, then the first close after it; either missing gives an empty array. For
    // "<a><b>x</b>" with "<b>" and "</b>" the result is "<b>x</b>".
    const qsizetype from = xml.indexOf(open);
    const qsizetype to = xml.indexOf(close, from);
    return from < 0 || to < 0 ? QByteArray() : xml.mid(from, to + close.size() - from);
}

} // namespace

class TestRoster : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One database and its standard structure for the whole class; each test leaves its rows
        // for cleanup to remove.
        m_db = std::make_unique<TTestDatabase>();
        LoadStandardStructure(*m_db);
    }
    void cleanupTestCase()
    {
        UnloadStandardStructure();
        m_db.reset();
    }
    void cleanup()
    {
        // Clears people, organizations and document values after each test; template rows such as
        // PT_STANDARDCOL and PT_STANDARD are not cleared, so tests that change them restore them
        // themselves.
        ExecSql(m_db->db(), QStringLiteral("DELETE FROM A01"));
        ExecSql(m_db->db(), QStringLiteral("DELETE FROM D01"));
        ExecSql(m_db->db(), QStringLiteral("DELETE FROM PT_STANDARDPSN"));
        ExecSql(m_db->db(), QStringLiteral("DELETE FROM PT_STANDARDVALUE"));
    }

    void sheetLabels_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        // Forbidden sheet-name characters and spaces are dropped and the label is cut to 31
        // characters: "No.12_" is six, leaving 25 of the forty x.
        QTest::newRow("plain") << 1 << QStringLiteral("第一支部") << QStringLiteral("No.1_第一支部");
        QTest::newRow("slash") << 2 << QStringLiteral("机关/后勤支部") << QStringLiteral("No.2_机关后勤支部");
        QTest::newRow("every forbidden") << 3 << QStringLiteral("a:b\\c?d*e[f]g!h i")
                                         << QStringLiteral("No.3_abcdefghi");
        QTest::newRow("long") << 12 << QString(40, QLatin1Char('x'))
                              << QStringLiteral("No.12_") + QString(25, QLatin1Char('x'));
    }
    void sheetLabels()
    {
        QFETCH(int, number);
        QFETCH(QString, name);
        QFETCH(QString, label);
        QCOMPARE(RosterSheetLabel(number, name), label);
        // 31 characters is the longest sheet name the label may have.
        QVERIFY(label.size() <= 31);
    }

    // 60001 records: the first sheet holds 60000 rows, the next one the
    // last record, numbered on, and the user is told of the split.
    void capSplitsOntoNextSheet()
    {
        AddOrganization(m_db->db(), QStringLiteral("001"), QString(), QStringLiteral("甲党委"));
        // One record more than a sheet holds, all in one organization, so the plan has one
        // section.
        addPersons(m_db->db(), RosterRowsPerSheet + 1, QStringLiteral("001"));
        auto list = BuilderFromText(QStringLiteral("A01"), {}, {}, {});
        TRosterPlan plan = PlanRoster(m_db->db(), *list, QStringLiteral("PartyMember"), MemberTemplate, false);
        QStringList seen;
        TRosterFiller filler(m_db->params(), plan);
        qint64 lastDone = 0, lastTotal = 0;
        // Progress may repeat but never go back, and the last call must report done equal to
        // total.
        filler.SetProgress([&](qint64 done, qint64 total, const QString&) {
            QVERIFY(done >= lastDone);
            lastDone = done;
            lastTotal = total;
        });
        TWorkbook book;
        const TRosterResult result = filler.Fill(book);
        QVERIFY(!result.Cancelled);
        QCOMPARE(result.Records, qint64(RosterRowsPerSheet + 1));
        QCOMPARE(lastDone, lastTotal);
        QCOMPARE(book.SheetCount(), 2);
        QCOMPARE(dataRows(book, 0), RosterRowsPerSheet);
        // CellText takes column, row, sheet: the last data row of the first sheet, row cap + 2,
        // shows its running number.
        QCOMPARE(book.CellText(1, RosterRowsPerSheet + 2, 0), QString::number(RosterRowsPerSheet));
        QCOMPARE(dataRows(book, 1), 1);
        // The second sheet's rows come when it is loaded, and the first's go.
        QVERIFY(book.CellText(1, 3, 1).isEmpty());
        filler.LoadSheet(book, 1);
        QCOMPARE(filler.LoadedSheet(), 1);
        QCOMPARE(book.CellText(1, 3, 1), QString::number(RosterRowsPerSheet + 1));
        // Loading sheet 1 dropped sheet 0's data cells, leaving only head cells, while its row
        // count stays.
        QCOMPARE(book.Sheet(0).cells().size(), qsizetype(book.ColumnCount(0) - 1 + 1)); // the head alone
        QCOMPARE(dataRows(book, 0), RosterRowsPerSheet);
        filler.LoadSheet(book, 0);
        QCOMPARE(book.SheetLabel(0), QStringLiteral("No.1_党员名册"));
        // A later sheet of the same name gets its part number.
        QCOMPARE(book.SheetLabel(1), QStringLiteral("No.2_党员名册(2)"));
        QVERIFY(result.Notice().contains(QStringLiteral("党员名册")));
        // The head: title, "序号" and the captions; the code shown as its text.
        // The template's title names the roster already: no second "名册".
        QCOMPARE(book.CellText(1, 1, 0), QStringLiteral("党员名册"));
        QCOMPARE(book.CellFontSize(1, 1, 0), 16.0);
        QCOMPARE(book.CellText(1, 2, 0), QStringLiteral("序号"));
        QCOMPARE(book.CellText(2, 2, 0), QStringLiteral("姓名"));
        QCOMPARE(book.CellText(3, 3, 0), QStringLiteral("男"));
        // No column is wider than 152 after fitting.
        for (int col = 1; col < book.ColumnCount(0); ++col)
            QVERIFY(book.ColumnWidth(col, 0) <= 152);
    }

    // One sheet per branch that holds records, restricted to its subtree:
    // "001.0011" is no part of "001.001"; a branch whose members all sit in
    // its party groups has its sheet too.
    void sheetPerBranch()
    {
        const QSqlDatabase db = m_db->db();
        AddOrganization(db, QStringLiteral("001"), QString(), QStringLiteral("党委"), QStringLiteral("611"));
        AddOrganization(db, QStringLiteral("001.001"), QStringLiteral("001"), QStringLiteral("机关/后勤支部"));
        AddOrganization(db, QStringLiteral("001.001.01"), QStringLiteral("001.001"), QStringLiteral("小组"),
                        QStringLiteral("641"));
        AddOrganization(db, QStringLiteral("001.0011"), QStringLiteral("001"), QStringLiteral("第二支部"));
        AddOrganization(db, QStringLiteral("001.002"), QStringLiteral("001"), QStringLiteral("空支部"));
        addPersons(db, 3, QStringLiteral("001.001"), QStringLiteral("A"));
        addPersons(db, 2, QStringLiteral("001.001.01"), QStringLiteral("B"));
        addPersons(db, 4, QStringLiteral("001.0011"), QStringLiteral("C"));
        AddOrganization(db, QStringLiteral("001.003"), QStringLiteral("001"), QStringLiteral("第三支部"));
        AddOrganization(db, QStringLiteral("001.003.01"), QStringLiteral("001.003"), QStringLiteral("一组"),
                        QStringLiteral("641"));
        AddOrganization(db, QStringLiteral("001.003.02"), QStringLiteral("001.003"), QStringLiteral("二组"),
                        QStringLiteral("641"));
        addPersons(db, 1, QStringLiteral("001.003.01"), QStringLiteral("D"));
        addPersons(db, 2, QStringLiteral("001.003.02"), QStringLiteral("E"));
        auto list = BuilderFromText(QStringLiteral("A01"), {}, {}, {});
        // Planned per branch: three sections, 001.001 with its group, 001.0011, and 001.003
        // through its two groups; 001.002 has no members and 001 none directly.
        const TRosterPlan plan = PlanRoster(db, *list, QStringLiteral("PartyMember"), MemberTemplate, true);
        QCOMPARE(plan.Sections.size(), 3);
        TRosterFiller filler(m_db->params(), plan);
        TWorkbook book;
        filler.Fill(book);
        QCOMPARE(book.SheetCount(), 3);
        QCOMPARE(book.SheetLabel(0), QStringLiteral("No.1_机关后勤支部"));
        // Three members of the branch plus two of its group.
        QCOMPARE(dataRows(book, 0), 5);
        QCOMPARE(book.SheetLabel(1), QStringLiteral("No.2_第二支部"));
        QCOMPARE(dataRows(book, 1), 4);
        // A branch sheet's title is the branch name with " 名册".
        QCOMPARE(book.CellText(1, 1, 1), QStringLiteral("第二支部 名册"));
        QCOMPARE(book.SheetLabel(2), QStringLiteral("No.3_第三支部"));
        // One member of 一组 and two of 二组.
        QCOMPARE(dataRows(book, 2), 3);
        filler.LoadSheet(book, 2);
        // Row 5, the third data row, holds the second person of 二组, named 党员2 by addPersons, and
        // column 6 gives that group's name.
        QCOMPARE(book.CellText(2, 5, 2), QStringLiteral("党员2"));
        QCOMPARE(book.CellText(6, 5, 2), QStringLiteral("二组"));
    }

    // The sheets a roster shows one at a time, each loaded in turn (the
    // last first, so the first is loaded again after being dropped), hold
    // the records of the whole roster read at once, in order, split at the
    // per-sheet cap.
    void loadedSheetsHoldTheWholeRoster_data()
    {
        // Each entry is a record's position in the whole roster, counting from 1.
        QTest::addColumn<QList<int>>("records"); // from 1, in the whole roster
        QTest::newRow("first sheet") << QList<int>{1, 2, 30000, RosterRowsPerSheet};
        QTest::newRow("sheet boundary") << QList<int>{RosterRowsPerSheet, RosterRowsPerSheet + 1};
        QTest::newRow("last sheet") << QList<int>{RosterRowsPerSheet + 1, RosterRowsPerSheet + 7};
    }

    void loadedSheetsHoldTheWholeRoster()
    {
        QFETCH(QList<int>, records);
        const QSqlDatabase db = m_db->db();
        AddOrganization(db, QStringLiteral("001"), QString(), QStringLiteral("甲党委"));
        AddOrganization(db, QStringLiteral("001.001"), QStringLiteral("001"), QStringLiteral("一支部"));
        // Half a sheet in 001 and half a sheet plus seven in its branch: cap + 7 records, read as
        // one section since branches are not split here.
        addPersons(db, RosterRowsPerSheet / 2, QStringLiteral("001"), QStringLiteral("A"));
        addPersons(db, RosterRowsPerSheet / 2 + 7, QStringLiteral("001.001"), QStringLiteral("B"));
        // Suffixing B names makes every name differ from the A names that addPersons gave the same
        // numbers.
        ExecSql(db, QStringLiteral("UPDATE A01 SET A0101 = A0101 || '乙' WHERE A0000 LIKE 'B%'"));
        // One name is NULL, so its sort place and empty text must match too.
        ExecSql(db, QStringLiteral("UPDATE A01 SET A0101 = NULL WHERE A0000 = 'B000003'"));
        // Sorted by the names, all different, so that the roster read
        // whole here has the order the filler's read has.
        const auto sortedByName = [&](const char* on) {
            ExecSql(db,
                    QStringLiteral("UPDATE PT_STANDARDCOL SET ORDERBY = ? WHERE STDDCLASS = 'PM01' AND FIELDNAME = "
                                   "'A0101'"),
                    {QString::fromLatin1(on)});
        };
        sortedByName("1");
        const auto restore = qScopeGuard([&] { sortedByName("0"); });
        auto list = BuilderFromText(QStringLiteral("A01"), {}, {}, {});
        const TRosterPlan plan = PlanRoster(db, *list, QStringLiteral("PartyMember"), MemberTemplate, false);
        QList<QStringList> whole;
        // Reads the section's SQL directly, numbering rows from 1 as the roster's first column
        // does.
        QSqlQuery q = ExecSql(db, plan.Sections.first().Sql);
        while (q.next()) {
            QStringList row{QString::number(whole.size() + 1)};
            for (int f = 0; f < plan.Captions.size(); ++f)
                row << q.value(f).toString();
            whole << row;
        }
        QCOMPARE(whole.size(), RosterRowsPerSheet + 7);
        TRosterFiller filler(m_db->params(), plan);
        TWorkbook book;
        QCOMPARE(filler.Fill(book).Records, qint64(whole.size()));
        QCOMPARE(book.SheetCount(), 2);
        // The last sheet is loaded first, so a record on sheet 0 reloads a sheet that was dropped.
        filler.LoadSheet(book, 1);
        for (const int record : records) {
            // With the cap of 60000, record 60001 is on sheet 1 at row 3 and record 60000 on sheet
            // 0 at row 60002.
            const int sheet = (record - 1) / RosterRowsPerSheet;
            const int row = (record - 1) % RosterRowsPerSheet + 3;
            filler.LoadSheet(book, sheet);
            QStringList shown;
            // Column 1 holds the running number, then one column per caption.
            for (int col = 1; col <= plan.Captions.size() + 1; ++col)
                shown << book.CellText(col, row, sheet);
            QCOMPARE(shown, whole.at(record - 1));
        }
        QCOMPARE(dataRows(book, 0), RosterRowsPerSheet);
        QCOMPARE(dataRows(book, 1), 7);
        // After the loop the loaded sheet is that of the last record: "sheet boundary" ends with
        // cap + 1, on sheet 1.
        QCOMPARE(filler.LoadedSheet(), records.size() > 1 ? (records.last() - 1) / RosterRowsPerSheet : 1);
    }

    // The roster written straight to an xlsx file row by row holds the
    // sheets of the roster made in a workbook and exported whole: the same
    // sheet names, rows, texts, widths, heights and merges; a stopped roster
    // leaves the file that was there.
    void streamedXlsxMatchesWorkbook()
    {
        const QSqlDatabase db = m_db->db();
        AddOrganization(db, QStringLiteral("001"), QString(), QStringLiteral("党委"), QStringLiteral("611"));
        AddOrganization(db, QStringLiteral("001.001"), QStringLiteral("001"), QStringLiteral("机关/后勤支部"));
        AddOrganization(db, QStringLiteral("001.002"), QStringLiteral("001"), QStringLiteral("第二支部"));
        addPersons(db, 3, QStringLiteral("001.001"), QStringLiteral("A"));
        // The second branch runs past one batch, so streaming must cross a batch boundary.
        addPersons(db, TRosterFiller::BatchRows + 5, QStringLiteral("001.002"), QStringLiteral("B"));
        ExecSql(db, QStringLiteral("UPDATE A01 SET A0101 = '欧阳长长长长名字' WHERE A0000 = 'B000007'"));
        auto list = BuilderFromText(QStringLiteral("A01"), {}, {}, {});
        const TRosterPlan plan = PlanRoster(db, *list, QStringLiteral("PartyMember"), MemberTemplate, true);
        TWorkbook book;
        TRosterFiller filler(m_db->params(), plan);
        filler.Fill(book);
        // Every sheet with its rows, as the window shows them one by one.
        TWorkbook all = book;
        for (int sheet = 0; sheet < book.SheetCount(); ++sheet) {
            filler.LoadSheet(book, sheet);
            all.Sheet(sheet) = book.Sheet(sheet);
        }
        book = all;
        QTemporaryDir dir;
        const QString whole = dir.filePath(QStringLiteral("whole.xlsx"));
        const QString streamed = dir.filePath(QStringLiteral("streamed.xlsx"));
        WriteXlsxFile(book, whole);
        // A fresh filler streams straight to the file without a workbook.
        const TRosterResult result = TRosterFiller(m_db->params(), plan).WriteXlsx(streamed);
        // 3 + BatchRows + 5 records across both branches.
        QCOMPARE(result.Records, qint64(TRosterFiller::BatchRows + 8));
        const auto a = ReadZipContents(whole);
        const auto b = ReadZipContents(streamed);
        QVERIFY(!b.isEmpty());
        // Written from the loaded roster's working file, the same sheets.
        QTemporaryDir other;
        const QString loaded = other.filePath(QStringLiteral("loaded.xlsx"));
        filler.WriteLoadedXlsx(book, loaded);
        const auto c = ReadZipContents(loaded);
        for (const QString& part :
             {QStringLiteral("xl/worksheets/sheet1.xml"), QStringLiteral("xl/worksheets/sheet2.xml"),
              QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/styles.xml")})
            QCOMPARE(c.value(part), b.value(part));
        const QByteArray names = between(b.value(QStringLiteral("xl/workbook.xml")), "<sheets>", "</sheets>");
        QVERIFY(names.contains("No.1_机关后勤支部"));
        QVERIFY(names.contains("No.2_第二支部"));
        // Both files list the same sheet names.
        QCOMPARE(names, between(a.value(QStringLiteral("xl/workbook.xml")), "<sheets>", "</sheets>"));
        for (const QString sheet :
             {QStringLiteral("xl/worksheets/sheet1.xml"), QStringLiteral("xl/worksheets/sheet2.xml")}) {
            const QByteArray x = a.value(sheet), y = b.value(sheet);
            // Rows, column widths and merges must match; the rest of each sheet is not compared
            // byte for byte.
            QCOMPARE(y.count("<row "), x.count("<row "));
            QCOMPARE(between(y, "<cols>", "</cols>"), between(x, "<cols>", "</cols>"));
            QCOMPARE(between(y, "<mergeCells", "</mergeCells>"), between(x, "<mergeCells", "</mergeCells>"));
            QVERIFY(!between(y, "<cols>", "</cols>").isEmpty());
        }
        const QByteArray second = b.value(QStringLiteral("xl/worksheets/sheet2.xml"));
        // The data rows plus the two head rows.
        QCOMPARE(second.count("<row "), TRosterFiller::BatchRows + 5 + 2);
        QVERIFY(second.contains("<t>欧阳长长长长名字</t>"));
        QVERIFY(second.contains("<t>第二支部 名册</t>"));
        QVERIFY(second.contains(QByteArray("<t>") + QByteArray::number(TRosterFiller::BatchRows + 5) + "</t>"));

        // The data rows, not set one by one, take the height the whole
        // export gives each of them.
        const QByteArray lastRow = between(a.value(QStringLiteral("xl/worksheets/sheet2.xml")),
                                           "<row r=\"" + QByteArray::number(TRosterFiller::BatchRows + 7) + "\"", ">");
        // indexOf gives -1 when no height is set, making ht 4, which the next line turns into an
        // empty height.
        const qsizetype ht = lastRow.indexOf(" ht=\"") + 5;
        const QByteArray height = ht < 5 ? QByteArray() : lastRow.mid(ht, lastRow.indexOf('"', ht) - ht);
        QVERIFY(!height.isEmpty());
        // The streamed sheet gives that height as its default rather than row by row.
        QVERIFY2(between(second, "<sheetFormatPr", "/>").contains("defaultRowHeight=\"" + height + "\""),
                 second.left(600).constData());

        TRosterFiller stopped(m_db->params(), plan);
        // Stops at the first batch; the stopped write must leave the earlier file untouched.
        stopped.SetBatchHook([&](qint64) { stopped.Stop(); });
        QVERIFY(stopped.WriteXlsx(streamed).Cancelled);
        QCOMPARE(ReadZipContents(streamed), b);

        // The writer's working files go to the temporary folder (TMPDIR),
        // never beside the target: while the rows are written a file of that
        // folder is open, and afterwards only the target is beside it.
        const QByteArray kept = qgetenv("TMPDIR");
        // TMPDIR is restored, or unset if it was empty, even if a check fails.
        const auto restore = qScopeGuard([&] {
            if (kept.isEmpty())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", kept);
        });
        QTemporaryDir work;
        qputenv("TMPDIR", QFile::encodeName(work.path()));
        QStringList openFiles;
        TRosterFiller writer(m_db->params(), plan);
        // At each batch, records what every open descriptor of this process points to, through
        // Linux /proc.
        writer.SetBatchHook([&](qint64) {
            const QDir fds(QStringLiteral("/proc/self/fd"));
            for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
                char target[4096];
                // readlink does not terminate the text, so its length comes from n.
                const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
                if (n > 0)
                    openFiles << QFile::decodeName(QByteArray(target, int(n)));
            }
        });
        QCOMPARE(writer.WriteXlsx(streamed).Records, result.Records);
        // Some open file lies under the temporary folder set above.
        QVERIFY2(std::any_of(openFiles.cbegin(), openFiles.cend(),
                             [&](const QString& f) { return f.startsWith(work.path() + QLatin1Char('/')); }),
                 qPrintable(openFiles.join(QLatin1Char('\n'))));
        // Nothing else is left beside the target.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("streamed.xlsx"), QStringLiteral("whole.xlsx")}));
        QCOMPARE(ReadZipContents(streamed), b);
    }

    void errors()
    {
        // cleanup removed every person, so the plan finds no record and Fill must throw.
        auto list = BuilderFromText(QStringLiteral("A01"), {}, {}, {});
        // No record.
        TRosterFiller filler(m_db->params(),
                             PlanRoster(m_db->db(), *list, QStringLiteral("PartyMember"), MemberTemplate, false));
        TWorkbook book;
        try {
            filler.Fill(book);
            QFAIL("an empty roster was made");
        } catch (const EVarnelError& e) {
            QCOMPARE(e.message(), RosterMessages::NoRecords);
        }
        // A template without columns.
        ExecSql(m_db->db(),
                QStringLiteral("INSERT INTO PT_STANDARD (STDDCLASS, TYPE, TITLE) VALUES ('E1', "
                               "'PartyMember', '空')"));
        try {
            // A template that exists but has no columns fails at planning, before any filler.
            PlanRoster(m_db->db(), *list, QStringLiteral("PartyMember"), {QStringLiteral("E1"), {}, 0}, false);
            QFAIL("a roster without columns was planned");
        } catch (const EVarnelError& e) {
            QCOMPARE(e.message(), RosterMessages::NoColumns);
        }
        // Removed here because cleanup does not touch PT_STANDARD.
        ExecSql(m_db->db(), QStringLiteral("DELETE FROM PT_STANDARD WHERE STDDCLASS = 'E1'"));
    }

    // Stopped after the first batch: no more rows are read and the result
    // says so; the connection goes back to the pool usable.
    void stopBetweenBatches()
    {
        AddOrganization(m_db->db(), QStringLiteral("001"), QString());
        // Three batches of records, so a stop after the first leaves two unread.
        addPersons(m_db->db(), TRosterFiller::BatchRows * 3, QStringLiteral("001"));
        auto list = BuilderFromText(QStringLiteral("A01"), {}, {}, {});
        TRosterFiller filler(m_db->params(),
                             PlanRoster(m_db->db(), *list, QStringLiteral("PartyMember"), MemberTemplate, false));
        // The hook runs after each batch; stopping in the first makes Fill return with exactly one
        // batch read.
        filler.SetBatchHook([&](qint64) { filler.Stop(); });
        TWorkbook book;
        const TRosterResult result = filler.Fill(book);
        QVERIFY(result.Cancelled);
        QCOMPARE(result.Records, qint64(TRosterFiller::BatchRows));
        // A new filler on the same pool reads all three batches, so the stopped read left the
        // connection usable; book is reused.
        TRosterFiller again(m_db->params(),
                            PlanRoster(m_db->db(), *list, QStringLiteral("PartyMember"), MemberTemplate, false));
        QCOMPARE(again.Fill(book).Records, qint64(TRosterFiller::BatchRows * 3));
    }

    void shippedTemplatesLoad_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("introduction") << QStringLiteral("JieShaoXin");
        QTest::newRow("proof") << QStringLiteral("ProvePaper");
        QTest::newRow("card") << QStringLiteral("DangYuanCard");
    }
    void shippedTemplatesLoad()
    {
        QFETCH(QString, kind);
        // Each kind's template loads from the database with at least one field and a caption.
        TPersonDocument doc(m_db->db(), kind);
        QVERIFY(!doc.Fields().isEmpty());
        QVERIFY(!DocumentKindCaption(kind).isEmpty());
    }

    // Values: the statement with the person bound (a key with a quote is
    // only a value), a kept value before a statement that is not
    // recomputed, never before one that is; the photo; the size fallback.
    void documentValues()
    {
        const QSqlDatabase db = m_db->db();
        AddOrganization(db, QStringLiteral("001"), QString(), QStringLiteral("甲支部"));
        // A key with quotes; bound as a value it finds exactly its person, as the name "张三" shows.
        const QString odd = QStringLiteral("K' OR '1'='1");
        ExecSql(db,
                QStringLiteral("INSERT INTO A01 (A0000, A0101, A0104, A0160) VALUES (?, '张三', '2', '001'), "
                               "('P2', '李四', '1', '001')"),
                {odd});
        TPersonDocument doc(db, QStringLiteral("DangYuanCard"));
        QHash<QString, QString> v = doc.Values(odd);
        QCOMPARE(v.value(QStringLiteral("XM")), QStringLiteral("张三"));
        QCOMPARE(v.value(QStringLiteral("XB")), QStringLiteral("女性"));
        QCOMPARE(v.value(QStringLiteral("DZZ")), QStringLiteral("甲支部"));

        // XM keeps the saved value, as its statement is not recomputed; DZZ is recomputed, so the
        // saved "旧支部" gives way to the person's organization.
        doc.SaveValues(
            QStringLiteral("P2"),
            {{QStringLiteral("XM"), QStringLiteral("李四改")}, {QStringLiteral("DZZ"), QStringLiteral("旧支部")}});
        v = doc.Values(QStringLiteral("P2"));
        QCOMPARE(v.value(QStringLiteral("XM")), QStringLiteral("李四改"));
        QCOMPARE(v.value(QStringLiteral("DZZ")), QStringLiteral("甲支部"));

        QTemporaryDir photos;
        // A 60 by 80 red photo for P2 only.
        TPersonPhotos(photos.path()).Attach(QStringLiteral("P2"), [] {
            QImage img(60, 80, QImage::Format_RGB32);
            img.fill(Qt::red);
            return img;
        }());
        doc.SetPhotoFolder(photos.path());
        const TWorkbook book = doc.Fill(QStringLiteral("P2"));
        // Cell (5, 3) gets the photo for P2; the odd key has none, so its cell stays empty below.
        QCOMPARE(book.CellImage(5, 3, 0).isEmpty(), false);
        QCOMPARE(book.CellText(2, 3, 0), QStringLiteral("李四改"));
        // The field's own size, 14 points, since the name fits.
        QCOMPARE(book.CellFontSize(2, 3, 0), 14.0);
        QVERIFY(doc.Fill(odd).CellImage(5, 3, 0).isEmpty());
    }

    void sizeFallback()
    {
        TPersonDocument doc(m_db->db(), QStringLiteral("DangYuanCard"));
        TWorkbook book;
        // A bare 7-column, 8-row sheet instead of the template; the name cell is column 2, row 3.
        book.SetColumnCount(0, 7);
        book.SetRowCount(0, 8);
        const QString name = QStringLiteral("欧阳某某某某");
        // The cell is made just wide enough for the name at 12 points.
        book.SetCellText(2, 3, 0, name);
        book.SetCellFontSize(2, 3, 0, 12);
        book.SetRowHeight(3, 0, 40);
        // Four units wider than best fit at 12 points, so the name fits at 12 but not at the
        // field's 14.
        book.SetColumnWidth(2, 0, BestFitColumnWidth(book, 0, 2) + 4);
        doc.Place(book, {{QStringLiteral("XM"), name}});
        QCOMPARE(book.CellFontSize(2, 3, 0), 12.0);
        QVERIFY(TextFitsCell(book, 0, 2, 3, name, 12));
        // Nothing fits: the smallest size.
        doc.Place(book, {{QStringLiteral("XM"), QString(400, QChar(0x4e00))}});
        QCOMPARE(book.CellFontSize(2, 3, 0), DocumentSmallestSize);
        // A text too wide for the listed sizes shrinks below them until it fits.
        const QString number = QStringLiteral("44030119900101888X");
        // This text fits at none of the listed sizes; the size goes below 11 until it does fit.
        doc.Place(book, {{QStringLiteral("XM"), number}});
        QVERIFY(book.CellFontSize(2, 3, 0) < 11.0);
        QVERIFY(TextFitsCell(book, 0, 2, 3, number, book.CellFontSize(2, 3, 0)));
        // A short text keeps the field's size.
        doc.Place(book, {{QStringLiteral("XM"), QStringLiteral("王")}});
        QCOMPARE(book.CellFontSize(2, 3, 0), 14.0);
    }

    // Queued again, a person moves to the end with the next number; the
    // queue renumbers to 1..n.
    void queueNumbers()
    {
        const QSqlDatabase db = m_db->db();
        AddOrganization(db, QStringLiteral("001"), QString());
        for (const char* k : {"Q1", "Q2", "Q3"})
            AddPerson(db, QString::fromLatin1(k), QStringLiteral("001"));
        TPersonDocument doc(db, QStringLiteral("JieShaoXin"));
        // Queued first as Q1, Q2, Q3, so the requeued Q1 below takes the next number, 4, and moves
        // to the end.
        doc.QueuePersons({QStringLiteral("Q1"), QStringLiteral("Q2"), QStringLiteral("Q3")});
        doc.QueuePersons({QStringLiteral("Q1")});
        QList<TQueuedPerson> q = doc.Queue();
        QCOMPARE(q.size(), 3);
        QCOMPARE(q.at(0).Key, QStringLiteral("Q2"));
        QCOMPARE(q.at(2).Key, QStringLiteral("Q1"));
        QCOMPARE(q.at(2).OrderNum, 4);
        // The name comes from the person row AddPerson made.
        QCOMPARE(q.at(2).Name, QStringLiteral("人员Q1"));
        // Renumbering closes the gap: 1, 2, 3 in the same order.
        doc.RenumberQueue();
        q = doc.Queue();
        QCOMPARE(q.at(0).OrderNum, 1);
        QCOMPARE(q.at(2).OrderNum, 3);
        QCOMPARE(q.at(2).Key, QStringLiteral("Q1"));
    }

private:
    // The shared database, built in initTestCase.
    std::unique_ptr<TTestDatabase> m_db;
};

QTEST_MAIN(TestRoster)
#include "tst_roster.moc"

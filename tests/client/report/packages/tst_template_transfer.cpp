// Template packages between two real databases: what one installation
// writes, another receives with the same rows; what does not belong to the
// package's own reports or templates is refused before anything changes.

#include "TemplateFixtures.h"
#include "client/exchange/RowsetTables.h"
#include "client/report/packages/AnalysisPackage.h"
#include "client/report/packages/RptTemplatePackage.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageSettings.h"
#include "common/package/SignedArchive.h"

#include "tests/common/package/ArchiveFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using TTables = std::vector<std::pair<QString, TRowset>>;
using TContents = std::map<QString, QByteArray>;
// Changes the tables and contents a good package would hold.
using TCraft = std::function<void(TTables&, TContents&)>;

// Linear search by table name that returns the first match, or null when the package holds no such
// table; the craft rows pass its result straight on, so each name they ask for must be one the
// good package contains.
TRowset* tableIn(TTables& tables, const QString& name)
{
    for (auto& [table, rowset] : tables)
        if (table == name)
            return &rowset;
    return nullptr;
}

// Overwrites one cell in place; the row must exist and so must the column, since columnIndex gives
// a negative index for a missing column (as renumber checks) and nothing here checks it.
void setValue(TRowset* rowset, int row, const QString& column, const QVariant& value)
{
    rowset->rows[row][rowset->columnIndex(column)] = value;
}

// Every value from of the column, in every table that has it, becomes to.
void renumber(TTables& tables, const QString& column, const QString& from, const QString& to)
{
    // Only cells whose whole text equals from change: renumbering CLASSID "3100" to "31000" leaves
    // "31000100" as it is, so sub-table numbers need a call of their own.
    for (auto& [table, rowset] : tables) {
        const int at = rowset.columnIndex(column);
        // A table without the column is skipped rather than failing, so one call can renumber a
        // key across every table that carries it.
        if (at < 0)
            continue;
        for (auto& row : rowset.rows)
            if (row[at].toString() == from)
                row[at] = to;
    }
}

// The files WriteRptTemplatePackage would write for the reports.
void goodReportFiles(const QSqlDatabase& db, const QStringList& classIds, TTables& tables, TContents& contents)
{
    // Writes a real package from the database and reads it back, so the rows and contents are
    // exactly what the writer emits; everything is copied out before the temporary directory goes
    // at the end of the function.
    QTemporaryDir dir;
    const QString path = dir.filePath("p.rar");
    WriteRptTemplatePackage(db, classIds, path, DefaultArchivePassword());
    const TRptPackageContents read =
        ReadRptPackage(path, DefaultArchivePassword(), RptTemplatePackageTables(), BareArchiveKind::ReportTemplates);
    // Tables are appended in the order the package's table list gives; the "no report file" row
    // drops the first of them, so it relies on that order.
    for (const QString& t : RptTemplatePackageTables())
        tables.emplace_back(t, read.table(t));
    contents = read.contents;
}

// The files WriteAnalysisPackage would write for the templates.
void goodAnalysisFiles(const QSqlDatabase& db, const QStringList& classIds, TTables& tables, TContents& contents)
{
    // Same round trip as for reports, through the analysis writer and reader; the "no element
    // file" row drops the last table, so it too relies on the order of the package's table list.
    QTemporaryDir dir;
    WriteAnalysisPackage(db, classIds, dir.filePath("good.rar"), DefaultArchivePassword());
    const TRptPackageContents good = ReadRptPackage(dir.filePath("good.rar"), DefaultArchivePassword(),
                                                    AnalysisPackageTables(), BareArchiveKind::AnalysisTemplates);
    for (const QString& t : AnalysisPackageTables())
        tables.emplace_back(t, good.table(t));
    contents = good.contents;
}

// The archive of the tables and contents, written entry by entry (any
// content key, and the extra entries after them).
QString writeZip(const QTemporaryDir& dir, const TTables& tables, const TContents& contents,
                 const QList<TFixtureEntry>& extra = {})
{
    // Each rowset goes through the rowset file writer on disk and its bytes are read back, so the
    // table entries are byte for byte what that writer produces, whatever the craft did to the
    // rows.
    QList<TFixtureEntry> entries;
    for (auto& [table, rowset] : tables) {
        WriteRowsetFile(dir.filePath(table + ".XML"), rowset);
        entries << TFixtureEntry{table + ".XML", ReadBytes(dir.filePath(table + ".XML"))};
    }
    // Content keys are used verbatim with ".cll" appended: the key "a.b" gives the entry
    // "a.b.cll", a name the package writer itself would not take.
    for (auto& [key, bytes] : contents)
        entries << TFixtureEntry{key + ".cll", bytes};
    entries << extra;
    // Plain and extended archives get different names, so one directory could hold both; the table
    // XML files in it are rewritten on every call.
    const QString path = dir.filePath(extra.isEmpty() ? "plain.rar" : "extra.rar");
    WriteBytes(path, MakeZip(entries, DefaultArchivePassword()));
    return path;
}

// Entries a newer writer may add: of neither form the reader knows.
const QList<TFixtureEntry> kExtraEntries{{"manifest.json", "{\"writer\": \"newer\"}"},
                                         {"readme.txt", "added by a newer writer"},
                                         {"NOTES", QByteArray(70000, 'n')}};

} // namespace

// Lets the data table columns and QFETCH carry a std::function; without it addColumn<TCraft> does
// not compile.
Q_DECLARE_METATYPE(TCraft)

// The refusal rows share one pair of databases and one good package of each
// kind, made once: the sender holds report 3100 and analysis template G1,
// the receiver other versions of them beside report 3200 and template G3.
// Each row receives inside a transaction of its own on the receiver, rolled
// back after the row, so a package wrongly accepted by one row leaves
// nothing behind for the next.
class TestTemplateTransfer : public QObject {
    Q_OBJECT
private:
    // Built once in initTestCase and dropped in cleanupTestCase; tests whose receive must commit
    // make their own local databases instead.
    std::unique_ptr<TTestDatabase> m_sender;
    std::unique_ptr<TTestDatabase> m_receiver;
    // Snapshot of every template row of the receiver right after seeding; every refusal row and
    // cleanupTestCase compare against it.
    QStringList m_receiverRows;
    // The good report package as the sender wrote it; each row copies it before crafting, so no
    // row's changes reach the next.
    TTables m_reportTables;
    TContents m_reportContents;
    // The good analysis package, kept and copied the same way.
    TTables m_analysisTables;
    TContents m_analysisContents;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void reportsTravelWithEveryRow();
    void workbookFileGivesTheContent();
    void refusesWhatIsNotThePackagesOwn_data();
    void refusesWhatIsNotThePackagesOwn();
    void failedReceiveChangesNothing();
    void analysisTemplatesTravelAndReplace();
    void refusesForeignAnalysisRows_data();
    void refusesForeignAnalysisRows();
    void extraEntriesReadAsBefore();
};

void TestTemplateTransfer::initTestCase()
{
    // Both databases are seeded before the snapshot and before the good packages are written, so
    // the packages hold the sender's "新" versions and the snapshot already holds the receiver's
    // old 3100, 3200, G1 and G3.
    m_sender = std::make_unique<TTestDatabase>(QStringLiteral("shared sender"));
    m_receiver = std::make_unique<TTestDatabase>(QStringLiteral("shared receiver"));
    SeedReport(m_sender->db(), "3100", "新");
    SeedAnalysisTemplate(m_sender->db(), "G1", "新");
    SeedReport(m_receiver->db(), "3100", "旧");
    SeedReport(m_receiver->db(), "3200", "旧");
    SeedAnalysisTemplate(m_receiver->db(), "G1", "旧");
    SeedAnalysisTemplate(m_receiver->db(), "G3", "旧");
    m_receiverRows = AllTemplateRows(m_receiver->db());
    goodReportFiles(m_sender->db(), {"3100"}, m_reportTables, m_reportContents);
    goodAnalysisFiles(m_sender->db(), {"G1"}, m_analysisTables, m_analysisContents);
}

void TestTemplateTransfer::cleanupTestCase()
{
    // Every row rolled its work back: the shared receiver is as seeded.
    QCOMPARE(AllTemplateRows(m_receiver->db()), m_receiverRows);
    m_receiver.reset();
    m_sender.reset();
}

// Own databases: this receive must really commit, which the shared receiver's snapshot would not
// allow.
void TestTemplateTransfer::reportsTravelWithEveryRow()
{
    TTestDatabase sender(QStringLiteral("sender"));
    TTestDatabase receiver(QStringLiteral("receiver"));
    SeedReport(sender.db(), "3100", "新");
    SeedReport(sender.db(), "3200", "不发");
    SeedReport(receiver.db(), "3100", "旧");
    // A sub-table the receiver has and the package does not: replaced away.
    ExecSql(receiver.db(), "INSERT INTO RPTTEMPLATE (RPTID, NAME, TYPE) VALUES ('31000300', '旧子表', '3100')");
    ExecSql(receiver.db(), "INSERT INTO RPTBLOCK (RPTID) VALUES ('31000300')");
    // Report 3300 is not in the package and must come through the receive unchanged.
    SeedReport(receiver.db(), "3300", "留");
    const QStringList senderBefore = AllTemplateRows(sender.db());
    const QStringList untouched = ReportRows(receiver.db(), {"3300"});

    QTemporaryDir dir;
    // The name carries month and day without zero padding: 1 May 2024 gives "_2024_5_1".
    const QString path = dir.filePath(RptTemplatePackageName(QDate(2024, 5, 1)));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("报表模板下发文件_2024_5_1.rar"));
    const TRptPackageSummary summary = WriteRptTemplatePackage(sender.db(), {"3100"}, path, DefaultArchivePassword());
    // One report sent, with the two sub-tables its seed gives and one content file; report 3200
    // stays behind.
    QCOMPARE(summary.reports, 1);
    QCOMPARE(summary.subTables, 2);
    QCOMPARE(summary.contents, 1);
    QCOMPARE(AllTemplateRows(sender.db()), senderBefore); // no scratch table left, nothing changed

    const TRptTemplatePackage package = TRptTemplatePackage::Read(path, DefaultArchivePassword());
    QCOMPARE(package.ClassIds(), QStringList{"3100"});
    QCOMPARE(package.Reports().front().second, QStringLiteral("报表新"));
    // Lists the receiver's current sub-tables of the package's reports, including 31000300, which
    // the package does not carry and the receive removes.
    QCOMPARE(package.ExistingSubTables(receiver.db()), (QStringList{"31000100", "31000200", "31000300"}));
    package.Receive(receiver.db());

    QCOMPARE(ReportRows(receiver.db(), {"3100"}), ReportRows(sender.db(), {"3100"}));
    // The "=新" marker shows the sender's version arrived, beyond the rows merely matching.
    QVERIFY(ReportRows(receiver.db(), {"3100"}).join("\n").contains("=新"));
    QCOMPARE(TableRows(receiver.db(), "RPTBLOCK", "RPTID = '31000300'"), QStringList());
    QCOMPARE(ReportRows(receiver.db(), {"3300"}), untouched);
    // 3200 was seeded only on the sender and not selected, so the receiver still has none of it.
    QCOMPARE(ReportRows(receiver.db(), {"3200"}), QStringList());
}

// Own databases, since this receive also commits.
void TestTemplateTransfer::workbookFileGivesTheContent()
{
    TTestDatabase sender(QStringLiteral("sender"));
    TTestDatabase receiver(QStringLiteral("receiver"));
    SeedReport(sender.db(), "3100", "x");
    TTables tables;
    TContents contents;
    goodReportFiles(sender.db(), {"3100"}, tables, contents);
    // The first sub-table's workbook file wins over its row; the second,
    // without a file, keeps the content of its row.
    contents["31000100"] = "from the file";
    TRowset* templates = tableIn(tables, "RPTTEMPLATE");
    // Row 1 of RPTTEMPLATE is taken to be the second sub-table, 31000200, by the order the writer
    // emitted.
    setValue(templates, 1, "CONTENT", QByteArray("from the row"));
    QTemporaryDir dir;
    // Writes the crafted tables and contents through the package writer itself rather than from
    // the database.
    WriteRptPackage(dir.filePath("p.rar"), DefaultArchivePassword(), BareArchiveKind::ReportTemplates, tables,
                    contents);
    TRptTemplatePackage::Read(dir.filePath("p.rar"), DefaultArchivePassword()).Receive(receiver.db());
    QCOMPARE(QueryValue(receiver.db(), "SELECT CONTENT FROM RPTTEMPLATE WHERE RPTID = '31000100'").toByteArray(),
             QByteArray("from the file"));
    QCOMPARE(QueryValue(receiver.db(), "SELECT CONTENT FROM RPTTEMPLATE WHERE RPTID = '31000200'").toByteArray(),
             QByteArray("from the row"));
}

void TestTemplateTransfer::refusesWhatIsNotThePackagesOwn_data()
{
    // expected need only be a substring of the error message, so each row names just the part that
    // identifies its case.
    QTest::addColumn<TCraft>("craft");
    QTest::addColumn<QString>("expected");
    // Drops the first table of the list, the report table file.
    QTest::newRow("no report file") << TCraft([](TTables& t, TContents&) { t.erase(t.begin()); })
                                    << QStringLiteral("缺少文件");
    QTest::newRow("a table outside the template tables") << TCraft([](TTables& t, TContents&) {
        // A one-column, one-row table whose name is outside the package's table list; the error
        // must name its entry.
        t.emplace_back("D01", TRowset{{TRowsetColumn{"D0107"}}, {{QVariant("001")}}});
    }) << QStringLiteral("“D01.XML”");
    // Points sub-table row 0 at report 3200, which the package does not carry.
    QTest::newRow("a sub-table of another report")
        << TCraft([](TTables& t, TContents&) { setValue(tableIn(t, "RPTTEMPLATE"), 0, "TYPE", "3200"); })
        << QStringLiteral("TYPE 为“3200”");
    QTest::newRow("a design row of another sub-table")
        << TCraft([](TTables& t, TContents&) { setValue(tableIn(t, "RPTCHECKRULE"), 0, "RPTID", "32000100"); })
        << QStringLiteral("RPTID 为“32000100”");
    QTest::newRow("a binding of another report's sub-table")
        << TCraft([](TTables& t, TContents&) { setValue(tableIn(t, "RPTMEASUREBIND"), 0, "RPTID", "32000100"); })
        << QStringLiteral("RPTID 为“32000100”");
    // Keys longer than their columns, or a report number that is not four
    // digits, are refused by the package's own check, not by the server.
    QTest::newRow("a report number of five digits") << TCraft([](TTables& t, TContents&) {
        renumber(t, "CLASSID", "3100", "31000");
        renumber(t, "TYPE", "3100", "31000");
    }) << RptTemplatePackageMessages::BadReportNumber.arg("31000");
    QTest::newRow("a report number with a letter") << TCraft([](TTables& t, TContents&) {
        renumber(t, "CLASSID", "3100", "31A0");
        renumber(t, "TYPE", "3100", "31A0");
    }) << RptTemplatePackageMessages::BadReportNumber.arg("31A0");
    // The sub-table number changes in every table and its content key moves with it, so only its
    // length, nine against eight, is wrong.
    QTest::newRow("a sub-table number of nine characters") << TCraft([](TTables& t, TContents& c) {
        renumber(t, "RPTID", "31000100", "310001000");
        c["310001000"] = c["31000100"];
        c.erase("31000100");
    }) << RptTemplatePackageMessages::KeyTooLong.arg("子表编号", "310001000").arg(8);
    // The binding key becomes 51 characters against a limit of 50; renumber reaches it in every
    // table that has BINDID.
    QTest::newRow("a binding of 51 characters")
        << TCraft([](TTables& t, TContents&) { renumber(t, "BINDID", "BIND31000100", QString(51, u'B')); })
        << RptTemplatePackageMessages::KeyTooLong.arg("指标绑定编号", QString(51, u'B')).arg(50);
    // The measure row is pointed at a binding the package does not hold.
    QTest::newRow("a measure of another binding")
        << TCraft([](TTables& t, TContents&) { setValue(tableIn(t, "RPTBINDMEASURE"), 0, "BINDID", "BIND32000100"); })
        << QStringLiteral("BINDID 为“BIND32000100”");
    QTest::newRow("a design file without its key") << TCraft([](TTables& t, TContents&) {
        TRowset* sql = tableIn(t, "RPTSQL");
        // The column goes and every row drops its first value so that rows stay as wide as the
        // column list.
        sql->columns.remove(sql->columnIndex("RPTID"));
        for (auto& row : sql->rows)
            row.remove(0);
    }) << QStringLiteral("缺少列 RPTID");
    // Content for a sub-table of report 3200, which the package does not carry.
    QTest::newRow("content of another sub-table")
        << TCraft([](TTables&, TContents& c) { c["32000100"] = "x"; }) << QStringLiteral("“32000100.cll”");
    // A content key that is no sub-table number at all.
    QTest::newRow("a file that is neither")
        << TCraft([](TTables&, TContents& c) { c["a.b"] = "x"; }) << QStringLiteral("“a.b.cll”");
}

void TestTemplateTransfer::refusesWhatIsNotThePackagesOwn()
{
    QFETCH(TCraft, craft);
    QFETCH(QString, expected);
    const QSqlDatabase receiver = m_receiver->db();
    // Each row's receive, even one wrongly accepted, is undone when this guard ends with the row,
    // whether the row passes or fails.
    TTransaction row(receiver); // rolled back when the row ends
    TTables tables = m_reportTables;
    TContents contents = m_reportContents;
    // The craft edits copies, so the shared good package stays intact for the next row.
    craft(tables, contents);
    QTemporaryDir dir;
    // Bypasses the content key check of the writer for the odd name.
    const QString path = writeZip(dir, tables, contents);
    try {
        // Only EVarnelError counts as a refusal; a receive that returns reaches QFAIL, and any
        // other exception fails the row too.
        TRptTemplatePackage::Read(path, DefaultArchivePassword()).Receive(receiver);
        QFAIL("the package was received");
    } catch (const EVarnelError& e) {
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
    }
    // Compared while the row's transaction is still open, so it shows the refusal came before any
    // write, not that a rollback undid one.
    QCOMPARE(AllTemplateRows(receiver), m_receiverRows);
}

// Own databases: the receive's own failure and rollback are under test, with no outer transaction
// around them.
void TestTemplateTransfer::failedReceiveChangesNothing()
{
    TTestDatabase sender(QStringLiteral("sender"));
    TTestDatabase receiver(QStringLiteral("receiver"));
    SeedReport(sender.db(), "3100", "新");
    SeedReport(receiver.db(), "3100", "旧");
    // The receiver keeps 31000200 under another report: the insert fails
    // after the deletes ran.
    ExecSql(receiver.db(), "INSERT INTO RPTTEMPLATECLASS (CLASSID, NAME) VALUES ('3900', '别的')");
    // 31000200 is now no longer among the receiver's 3100 sub-tables, so deleting 3100 leaves it,
    // and inserting the package's 31000200 collides.
    ExecSql(receiver.db(), "UPDATE RPTTEMPLATE SET TYPE = '3900' WHERE RPTID = '31000200'");
    const QStringList before = AllTemplateRows(receiver.db());
    QTemporaryDir dir;
    WriteRptTemplatePackage(sender.db(), {"3100"}, dir.filePath("p.rar"), DefaultArchivePassword());
    const TRptTemplatePackage package = TRptTemplatePackage::Read(dir.filePath("p.rar"), DefaultArchivePassword());
    // The database error leaves Receive as EDatabaseError, not as a refusal message.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, package.Receive(receiver.db()));
    // Receive leaves no transaction of its own open after failing.
    QCOMPARE(TTransaction::depth(receiver.db()), 0);
    // The deletes that ran before the failing insert were rolled back with it.
    QCOMPARE(AllTemplateRows(receiver.db()), before);
}

// Own databases, as this receive commits.
void TestTemplateTransfer::analysisTemplatesTravelAndReplace()
{
    TTestDatabase sender(QStringLiteral("sender"));
    TTestDatabase receiver(QStringLiteral("receiver"));
    SeedAnalysisTemplate(sender.db(), "G1", "新");
    SeedAnalysisTemplate(sender.db(), "G2", "不发");
    SeedAnalysisTemplate(receiver.db(), "G1", "旧");
    // An item G1-9 with one element that only the receiver has; replacing G1 must remove both.
    ExecSql(receiver.db(), "INSERT INTO RPTALLFETCHCOND (CLASSID, CONID, CAPTION) VALUES ('G1', 'G1-9', '旧项')");
    ExecSql(receiver.db(), "INSERT INTO RPTALLFETCHCONDELE (CONID, SORTID) VALUES ('G1-9', 1)");
    SeedAnalysisTemplate(receiver.db(), "G3", "留");
    const QStringList kept = AnalysisRows(receiver.db(), {"G3"});

    QTemporaryDir dir;
    // Month and day keep their own width here, so 31 December 2024 gives "_2024_12_31".
    const QString path = dir.filePath(AnalysisPackageName(QDate(2024, 12, 31)));
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("分析表模板下发文件_2024_12_31.rar"));
    // The writer returns the number of templates written: G1 only, not G2.
    QCOMPARE(WriteAnalysisPackage(sender.db(), {"G1"}, path, DefaultArchivePassword()), 1);
    const TAnalysisPackage package = TAnalysisPackage::Read(path, DefaultArchivePassword());
    // Only G1 is both sent and already held; G3 exists only on the receiver and is not listed.
    QCOMPARE(package.ExistingTemplates(receiver.db()), QStringList{"G1"});
    // Received twice: the second time replaces, it does not add.
    package.Receive(receiver.db());
    package.Receive(receiver.db());
    QCOMPARE(AnalysisRows(receiver.db(), {"G1"}), AnalysisRows(sender.db(), {"G1"}));
    // The receiver-only element of G1-9 is gone after the replace.
    QCOMPARE(TableRows(receiver.db(), "RPTALLFETCHCONDELE", "CONID = 'G1-9'"), QStringList());
    QCOMPARE(AnalysisRows(receiver.db(), {"G3"}), kept);
}

void TestTemplateTransfer::refusesForeignAnalysisRows_data()
{
    QTest::addColumn<TCraft>("craft");
    QTest::addColumn<QString>("expected");
    // Drops the last table of the list; the refusal message names the package kind rather than a
    // file.
    QTest::newRow("no element file") << TCraft([](TTables& t, TContents&) { t.pop_back(); })
                                     << QStringLiteral("分析表模板导出包");
    QTest::newRow("an item of another template")
        << TCraft([](TTables& t, TContents&) { setValue(tableIn(t, "RPTALLFETCHCOND"), 0, "CLASSID", "G3"); })
        << QStringLiteral("CLASSID 为“G3”");
    QTest::newRow("an element of another item")
        << TCraft([](TTables& t, TContents&) { setValue(tableIn(t, "RPTALLFETCHCONDELE"), 0, "CONID", "G3-1"); })
        << QStringLiteral("CONID 为“G3-1”");
    QTest::newRow("an item with another template's identity") << TCraft([](TTables& t, TContents&) {
        // Item row 1 and both element rows move together, so the package stays consistent with
        // itself and only the receiver's own rows for G3-2 can refuse it.
        setValue(tableIn(t, "RPTALLFETCHCOND"), 1, "CONID", "G3-2");
        setValue(tableIn(t, "RPTALLFETCHCONDELE"), 0, "CONID", "G3-2");
        setValue(tableIn(t, "RPTALLFETCHCONDELE"), 1, "CONID", "G3-2");
    }) << QStringLiteral("“G3-2”与本库其他");
    // Keys longer than their columns are refused by the package's own check,
    // with the same messages as the report packages, not by the server.
    QTest::newRow("a template number of 51 characters") << TCraft([](TTables& t, TContents& c) {
        // The writer takes no content file of that name: the row keeps none.
        renumber(t, "CLASSID", "G1", QString(51, u'G'));
        // The content keyed G1 is dropped along with the renumber.
        c.erase("G1");
    }) << RptTemplatePackageMessages::KeyTooLong.arg("分析表模板编号", QString(51, u'G')).arg(50);
    QTest::newRow("a template number of 50 characters is not refused for its length")
        << TCraft([](TTables& t, TContents&) {
               // Fifty characters is at the limit; the second change makes the row fail on the
               // foreign CLASSID instead, so the expected message appears only if the length check
               // let the fifty through.
               renumber(t, "CLASSID", "G1", QString(50, u'G'));
               setValue(tableIn(t, "RPTALLFETCHCOND"), 0, "CLASSID", "G3");
           })
        << QStringLiteral("CLASSID 为“G3”");
    QTest::newRow("an item number of 51 characters") << TCraft([](TTables& t, TContents&) {
        renumber(t, "CONID", "G1-2", QString(51, u'C'));
        // PARENTID follows CONID so the links between items stay whole and only the length is
        // wrong.
        renumber(t, "PARENTID", "G1-2", QString(51, u'C'));
    }) << RptTemplatePackageMessages::KeyTooLong.arg("项目编号", QString(51, u'C')).arg(50);
    QTest::newRow("a report table") << TCraft([](TTables& t, TContents&) {
        // A report template table is no part of an analysis package and must be named in the
        // refusal.
        t.emplace_back("RPTTEMPLATE", TRowset{{TRowsetColumn{"RPTID"}}, {{QVariant("31000100")}}});
    }) << QStringLiteral("“RPTTEMPLATE.XML”");
}

void TestTemplateTransfer::refusesForeignAnalysisRows()
{
    QFETCH(TCraft, craft);
    QFETCH(QString, expected);
    const QSqlDatabase receiver = m_receiver->db();
    // Same rollback guard as the report rows.
    TTransaction row(receiver); // rolled back when the row ends
    TTables tables = m_analysisTables;
    TContents contents = m_analysisContents;
    craft(tables, contents);
    QTemporaryDir dir;
    // Written by the package writer itself: none of these crafts needs a content key it would
    // reject.
    WriteRptPackage(dir.filePath("p.rar"), DefaultArchivePassword(), BareArchiveKind::AnalysisTemplates, tables,
                    contents);
    try {
        TAnalysisPackage::Read(dir.filePath("p.rar"), DefaultArchivePassword()).Receive(receiver);
        QFAIL("the package was received");
    } catch (const EVarnelError& e) {
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
    }
    // Again compared inside the open transaction, before any rollback.
    QCOMPARE(AllTemplateRows(receiver), m_receiverRows);
}

// A package with entries of neither form (a newer writer's manifest, notes)
// is read and received exactly as the same package without them; a table or
// workbook file that does not belong is still refused (above).
void TestTemplateTransfer::extraEntriesReadAsBefore()
{
    const QSqlDatabase receiver = m_receiver->db();
    QTemporaryDir dir;
    // Runs one receive inside its own transaction and returns the rows seen before the guard rolls
    // back at return, so each receive starts from the seeded receiver.
    const auto received = [&](const std::function<void()>& receive) {
        TTransaction row(receiver); // rolled back
        receive();
        return AllTemplateRows(receiver);
    };

    // Separate directories keep apart the table files each call writes.
    const QString plainReports = writeZip(dir, m_reportTables, m_reportContents);
    QTemporaryDir extraDir;
    const QString extraReports = writeZip(extraDir, m_reportTables, m_reportContents, kExtraEntries);
    const TRptTemplatePackage plain = TRptTemplatePackage::Read(plainReports, DefaultArchivePassword());
    const TRptTemplatePackage extra = TRptTemplatePackage::Read(extraReports, DefaultArchivePassword());
    // Reading passes over the extra entries: the same report list and the same sub-tables found on
    // the receiver.
    QCOMPARE(extra.Reports(), plain.Reports());
    QCOMPARE(extra.ExistingSubTables(receiver), plain.ExistingSubTables(receiver));
    const QStringList plainRows = received([&] { plain.Receive(receiver); });
    // The plain receive must change something, or equal results below would prove nothing.
    QVERIFY(plainRows != m_receiverRows);
    // The extended package must then give exactly the same rows.
    QCOMPARE(received([&] { extra.Receive(receiver); }), plainRows);

    QTemporaryDir analysisDir;
    QTemporaryDir analysisExtraDir;
    // Same comparison for analysis packages, each written into its own directory.
    const TAnalysisPackage plainAnalysis =
        TAnalysisPackage::Read(writeZip(analysisDir, m_analysisTables, m_analysisContents), DefaultArchivePassword());
    const TAnalysisPackage extraAnalysis = TAnalysisPackage::Read(
        writeZip(analysisExtraDir, m_analysisTables, m_analysisContents, kExtraEntries), DefaultArchivePassword());
    QCOMPARE(extraAnalysis.Templates(), plainAnalysis.Templates());
    const QStringList plainAnalysisRows = received([&] { plainAnalysis.Receive(receiver); });
    QVERIFY(plainAnalysisRows != m_receiverRows);
    QCOMPARE(received([&] { extraAnalysis.Receive(receiver); }), plainAnalysisRows);
}

// No GUI: these tests touch only databases and files.
QTEST_GUILESS_MAIN(TestTemplateTransfer)
#include "tst_template_transfer.moc"

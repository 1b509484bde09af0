// Saving a drawn sub-table on a real database: parameters, numbering and
// accumulated conditions, the exact stored cell queries (each run on the
// standard structure), the unit-range function and the rows one save writes.

#include "client/report/templates/SubTableSave.h"
#include "common/database/SqlExec.h"

#include "tests/client/report/templates/DrawItemFixture.h"
#include "tests/support/TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Report id used by every test; init stores its first four characters, "0001", as the template
// TYPE.
const QString kRptId = QStringLiteral("00010100");
// The clause each generated cell query starts its WHERE with. uf_isinunitrange answers from the
// session's varnel.unit_range setting, as unitRange shows.
const QString kRange = QStringLiteral(" ((   uf_isinunitrange(D01.D0107) = '1')  AND 1 = 1) ");

TDrawItem item(const QString& caption, const QString& sql = {}, const QString& link = {},
               QList<TDrawItem> children = {})
{
    return DrawnItem(caption, sql, link, std::move(children));
}

} // namespace

// Each test function gets a new database in init and loses it in cleanup, so rows saved in one
// test never meet another's.
class TstSubTableSave : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rewriteParameters_data();
    void rewriteParameters();
    void numberAndAccumulate();
    void cellQueries_data();
    void cellQueries();
    void unitRange_data();
    void unitRange();
    void saveWritesEveryDesignRow();
    void loadRebuildsTheTrees();

private:
    // Runs a stored query with a date for each of its parameters.
    void runOnStandardStructure(const TCellQuery& query);
    std::unique_ptr<TTestDatabase> m_database;
};

void TstSubTableSave::init()
{
    // Creates the RPTTEMPLATE header row for kRptId; saveWritesEveryDesignRow later reads CONTENT
    // back from this row.
    m_database = std::make_unique<TTestDatabase>();
    ExecSql(m_database->db(),
            QStringLiteral("INSERT INTO RPTTEMPLATE (RPTID, VERSION, NAME, TYPE) VALUES (?, '1', ?, ?)"),
            {kRptId, QStringLiteral("基本情况"), kRptId.left(4)});
}

void TstSubTableSave::cleanup() { m_database.reset(); }

void TstSubTableSave::rewriteParameters_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("names");
    // An empty condition gives empty SQL, not "()".
    QTest::newRow("empty") << ""
                           << "" << QStringList{};
    // A condition is put in parentheses even when it has no parameters.
    QTest::newRow("none") << "A01.A0104 = '1'"
                          << "(A01.A0104 = '1')" << QStringList{};
    QTest::newRow("twice") << "A01.A0107 >= :RptDurationBegin OR A01.A0134 >= :RptDurationBegin"
                           << "(A01.A0107 >= ? OR A01.A0134 >= ?)"
                           << QStringList{"RptDurationBegin", "RptDurationBegin"};
    // Parameter names match in any case and come back in their standard spelling, in the order
    // their "?" appear, so binding by position lines up.
    QTest::newRow("any case, in order") << "A01.A0107 <= :rptdurationend AND A01.A0107 >= :RptDurationBegin"
                                        << "(A01.A0107 <= ? AND A01.A0107 >= ?)"
                                        << QStringList{"RptDurationEnd", "RptDurationBegin"};
    // A colon that names no parameter (inside a literal) adds no name and no "?".
    QTest::newRow("other colon") << "A01.A0121 = 'a:b' AND A01.A0107 <= :RptDurationEnd"
                                 << "(A01.A0121 = 'a:b' AND A01.A0107 <= ?)" << QStringList{"RptDurationEnd"};
}

void TstSubTableSave::rewriteParameters()
{
    QFETCH(QString, condition);
    QFETCH(QString, sql);
    QFETCH(QStringList, names);
    const SubTableSave::TRewritten r = SubTableSave::RewriteParameters(condition);
    QCOMPARE(r.sql, sql);
    QCOMPARE(r.names, names);
    // There is one name for each "?", because callers bind by position in names order, as
    // runOnStandardStructure does.
    QCOMPARE(r.sql.count(QLatin1Char('?')), r.names.size());
}

void TstSubTableSave::numberAndAccumulate()
{
    // 党员 (takes no row) > 女 > 少数民族 ; 党员 > 在职 (no condition of its own)
    TDrawItem group = item("党员", "A01.A0159 = '1'", "A01",
                           {item("女", "A01.A0104 = '2' AND A01.A0107 >= :RptDurationBegin", "A01, a06",
                                 {item("少数民族", "A01.A0117 <> '01'", "A01")}),
                            item("在职", {}, "A02")});
    group.noVisible = true;
    QList<TDrawItem> tree{group, item("合计")};
    // Numbering goes depth-first, parent before children: seqNum counts every item, 1 to 5 (党员, 女,
    // 少数民族, 在职, 合计). userNum skips the hidden 党员, giving 0, 1, 2, 3, 4.
    SubTableSave::Number(tree);
    // Each item's sqlMuti ANDs the parenthesised, "?"-rewritten conditions of its ancestors and
    // then its own. linkMuti merges their tables, upper-cased and each named once, ancestors
    // first.
    SubTableSave::Accumulate(tree);
    const TDrawItem& women = tree[0].children[0];
    const TDrawItem& minority = women.children[0];
    const TDrawItem& working = tree[0].children[1];
    QCOMPARE(tree[0].seqNum, 1);
    QCOMPARE(tree[0].userNum, 0); // takes no row: the next item gets number 1
    QCOMPARE(women.userNum, 1);
    QCOMPARE(minority.seqNum, 3);
    QCOMPARE(working.userNum, 3);
    QCOMPARE(tree[1].seqNum, 5);
    QCOMPARE(tree[1].userNum, 4);
    QCOMPARE(women.sqlMuti, QStringLiteral("(A01.A0159 = '1') AND (A01.A0104 = '2' AND A01.A0107 >= ?)"));
    // "A01" and "A01, a06" merge to "A01,A06": spaces are dropped, case is raised, and the
    // repeated A01 is kept once.
    QCOMPARE(women.linkMuti, QStringLiteral("A01,A06"));
    QCOMPARE(minority.sqlMuti,
             QStringLiteral("(A01.A0159 = '1') AND (A01.A0104 = '2' AND A01.A0107 >= ?) AND (A01.A0117 <> '01')"));
    // 少数民族 has no parameter of its own; it inherits the name behind the "?" that 女's condition put
    // into its sqlMuti.
    QCOMPARE(minority.parameter, QStringLiteral("RptDurationBegin"));
    // An item without a condition adds no "()" term, so only its parent's remains; its table A02
    // still joins linkMuti.
    QCOMPARE(working.sqlMuti, QStringLiteral("(A01.A0159 = '1')"));
    QCOMPARE(working.linkMuti, QStringLiteral("A01,A02"));
    // A top-level item without a condition keeps an empty sqlMuti.
    QCOMPARE(tree[1].sqlMuti, QString());
}

void TstSubTableSave::cellQueries_data()
{
    // kind becomes the design's dataSource and selects what is counted: kinds 0 and 1 count
    // DISTINCT A01.A0000, kind 2 counts D01.D0107 and kind 3 counts D16.D1601A||D01.D0107.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("row"); // condition, tables
    QTest::addColumn<QStringList>("column");
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("parameter");
    // An empty table name means no table condition is added to the design (see cellQueries).
    const QStringList none{QString(), QString()};
    // WHERE order: range, table condition, row, column, then the kind's joins. Both names come
    // back ";"-joined in "?" order, with the lower-case name in its standard spelling.
    QTest::newRow("members") << 0 << QStringList{"A01.A0104 = '1'", "A01"}
                             << QStringList{"A01.A0107 >= :RptDurationBegin AND A01.A0107 <= :rptdurationend", "A01"}
                             << none
                             << "SELECT  COUNT(DISTINCT A01.A0000)  FROM D01,A01,C03 WHERE " + kRange
            + " AND (A01.A0104 = '1') AND (A01.A0107 >= ? AND A01.A0107 <= ?)"
              " AND A01.A0000 = C03.A0000 AND C03.C0301 = D01.D0107"
                             << "RptDurationBegin;RptDurationEnd";
    // FROM lists the kind's own D01, A01, C03, then the tables of the table condition, the row and
    // the column, each once. Each added table brings its own join condition.
    QTest::newRow("members with posts and units")
        << 0 << QStringList{"A02.A0215 = '1'", "A02"} << QStringList{"D16.D1631 = '1'", "D16"}
        << QStringList{"A06.A0601 = '1'", "A06"}
        << "SELECT  COUNT(DISTINCT A01.A0000)  FROM D01,A01,C03,A06,A02,D16 WHERE " + kRange
            + " AND (A06.A0601 = '1') AND (A02.A0215 = '1') AND (D16.D1631 = '1')"
              " AND A01.A0000 = C03.A0000 AND C03.C0301 = D01.D0107 AND A01.A0000 = A02.A0000"
              " AND A02.A0201 = D16.D0107 AND A06.A0000 = A01.A0000"
        << "";
    // D16 joins both the person (A0162) and the organization, while D05 joins the organization
    // alone.
    QTest::newRow("members with units and organization sets")
        << 0 << QStringList{"D16.D1631 = '1'", "D16"} << QStringList{"D05.D0501 = '1'", "D05"} << none
        << "SELECT  COUNT(DISTINCT A01.A0000)  FROM D01,A01,C03,D16,D05 WHERE " + kRange
            + " AND (D16.D1631 = '1') AND (D05.D0501 = '1')"
              " AND A01.A0000 = C03.A0000 AND C03.C0301 = D01.D0107"
              " AND A01.A0162 = D16.D1601A AND D01.D0107 = D16.D0107 AND D05.D0107 = D01.D0107"
        << "";
    // Kind 1 starts from D01, A01, C01 and ties the person to the organization through A01.A0160
    // instead of C03.
    QTest::newRow("applicants") << 1 << QStringList{"C01.C0101 >= :RptDurationBegin", "C01"}
                                << QStringList{"A01.A0104 = '2'", "A01"} << none
                                << "SELECT  COUNT(DISTINCT A01.A0000)  FROM D01,A01,C01 WHERE " + kRange
            + " AND (C01.C0101 >= ?) AND (A01.A0104 = '2') AND C01.A0000 = A01.A0000 AND A01.A0160 = D01.D0107"
                                << "RptDurationBegin";
    // A person set joins the person set, which then joins the organization.
    QTest::newRow("organizations with persons")
        << 2 << QStringList{"D01.D0121 = '631'", "D01"} << QStringList{"A02.A0215 = '1'", "A02"} << none
        << "SELECT  COUNT(DISTINCT D01.D0107)  FROM D01,A02,A01 WHERE " + kRange
            + " AND (D01.D0121 = '631') AND (A02.A0215 = '1') AND A02.A0000 = A01.A0000 AND A01.A0160 = D01.D0107"
        << "";
    // D01 needs no extra entry because it is already in FROM; a single parameter appears without
    // ";".
    QTest::newRow("units") << 3 << QStringList{"D16.D1631 = '1'", "D16"}
                           << QStringList{"D01.D0144 <= :RptDurationEnd", "D01"}
                           << QStringList{"A01.A0104 = '1'", "A01"}
                           << "SELECT  COUNT(DISTINCT D16.D1601A||D01.D0107)  FROM D01,D16,A01 WHERE " + kRange
            + " AND (A01.A0104 = '1') AND (D16.D1631 = '1') AND (D01.D0144 <= ?)"
              " AND D16.D0107 = D01.D0107 AND A01.A0160 = D01.D0107"
                           << "RptDurationEnd";
}

void TstSubTableSave::cellQueries()
{
    QFETCH(int, kind);
    QFETCH(QStringList, row);
    QFETCH(QStringList, column);
    QFETCH(QStringList, table);
    QFETCH(QString, sql);
    QFETCH(QString, parameter);
    TSubTableDesign design;
    design.rptId = kRptId;
    design.dataSource = kind;
    design.rowItems = {item("行", row[0], row[1])};
    design.columnItems = {item("列", column[0], column[1])};
    // The table condition is set only when the data row names a table.
    if (!table[1].isEmpty())
        design.conditions = {item("表条件", table[0], table[1])};
    // A block whose values place its one cell at row 5, column 4, as the asserts below check.
    design.blocks = {TRptBlock{1, "k1", 5, 5, 4, 4, 1, 1, 1, 1}};
    // One query for the single row × column cell of the design.
    const QList<TCellQuery> queries = TSubTableStore(m_database->db()).CellQueries(design);
    QCOMPARE(queries.size(), 1);
    QCOMPARE(queries[0].row, 5);
    QCOMPARE(queries[0].column, 4);
    QCOMPARE(queries[0].sql, sql);
    QCOMPARE(queries[0].parameter, parameter);
    // Beyond matching the string, the query must prepare and run against the real schema.
    runOnStandardStructure(queries[0]);
}

void TstSubTableSave::runOnStandardStructure(const TCellQuery& query)
{
    QSqlDatabase db = m_database->db();
    // A range of '001' so uf_isinunitrange has a range to test against; false makes the setting
    // last for the session rather than only the transaction.
    ExecSql(db, QStringLiteral("SELECT set_config('varnel.unit_range', '001', false)"));
    QSqlQuery q(db);
    QVERIFY2(q.prepare(query.sql), qPrintable(q.lastError().text()));
    // Names are ";"-separated in "?" order; SkipEmptyParts makes an empty parameter string bind
    // nothing.
    const QStringList names = query.parameter.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& name : names)
        q.addBindValue(name == QLatin1String("RptDurationBegin") ? QStringLiteral("20260101")
                                                                 : QStringLiteral("20261231"));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text() + "\n" + query.sql));
    QVERIFY(q.next());
    // The test database yields a count of 0; what matters is that the query prepared and ran.
    QCOMPARE(q.value(0).toInt(), 0);
}

void TstSubTableSave::unitRange_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<QVariant>("code");
    QTest::addColumn<QString>("inside");
    QTest::newRow("itself") << "001.002" << QVariant("001.002") << "1";
    QTest::newRow("below") << "001.002" << QVariant("001.002.003") << "1";
    // Containment goes by dot-separated segments: "001.0021" shares the text prefix but not the
    // segment, so it is outside.
    QTest::newRow("bare prefix") << "001.002" << QVariant("001.0021") << "0";
    QTest::newRow("above") << "001.002" << QVariant("001") << "0";
    // An empty range contains nothing.
    QTest::newRow("no range") << "" << QVariant("001") << "0";
    // A null code gives '0', not NULL.
    QTest::newRow("no code") << "001" << QVariant(QMetaType(QMetaType::QString)) << "0";
}

void TstSubTableSave::unitRange()
{
    QFETCH(QString, range);
    QFETCH(QVariant, code);
    QFETCH(QString, inside);
    QSqlDatabase db = m_database->db();
    // The range is set for the session first, then the function is asked about one code.
    ExecSql(db, QStringLiteral("SELECT set_config('varnel.unit_range', ?, false)"), {range});
    QCOMPARE(QueryValue(db, QStringLiteral("SELECT uf_isinunitrange(?)"), {code}).toString(), inside);
}

// Two row items and three column items, one table condition, one column
// without tables: every design row, the blocks and one query per cell that
// names a table; saving twice leaves the same rows.
void TstSubTableSave::saveWritesEveryDesignRow()
{
    QList<TDrawItem> rows{item("男", "A01.A0104 = '1'", "A01"), item("女", "A01.A0104 = '2'", "A01")};
    QList<TDrawItem> cols{item("合计"), item("少数民族", "A01.A0117 <> '01'", "A01"),
                          item("新入党", "C02.C0201 >= :RptDurationBegin", "C02")};
    // 合计 is a calculated column with no condition of its own.
    cols[0].isCalculate = true;
    TSheet sheet(QStringLiteral("表"));
    TSubTableDesign design;
    design.rptId = kRptId;
    // Draw lays the items out on the sheet and returns the blocks and period settings that the
    // design stores.
    const TDrawResult drawn = SubTableLayout::Draw(sheet, rows, cols, design.params, true);
    design.rowItems = rows;
    design.columnItems = cols;
    design.conditions = {item("在册", "A01.A0159 = '1'", "A01")};
    design.blocks = drawn.blocks;
    design.periodMode = drawn.periodMode;
    design.periodColumn = drawn.periodColumn;
    design.content = QByteArray("workbook");
    QSqlDatabase db = m_database->db();
    // Both passes must give the same counts, so a second Save replaces the template's rows instead
    // of adding to them.
    for (int pass = 0; pass < 2; ++pass) {
        TSubTableStore(db).Save(design);
        auto count = [&](const char* table) {
            return QueryValue(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE RPTID = ?").arg(table), {kRptId})
                .toInt();
        };
        // Six define rows: one table condition, two rows and three columns.
        QCOMPARE(count("RPTTEMPLATE_DEFINES"), 6);
        QCOMPARE(count("RPTTEMPLATE_ATTRIBUTE"), 1);
        QCOMPARE(count("RPTBLOCK"), 1);
        QCOMPARE(count("RPTVARIABLE"), 2);
        // Two rows × three columns give six cells.
        QCOMPARE(count("RPTSQL"), 6); // the column "合计" names the condition's table
    }
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT CONDITIONTYPE, SEQNUM, USERNUM, LEVELNUM, NEWNAME, SQLMUTI FROM "
                                         "RPTTEMPLATE_DEFINES WHERE RPTID = ? ORDER BY CONDITIONTYPE, SEQNUM"),
                          {kRptId});
    QStringList rowsRead;
    while (q.next())
        rowsRead << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString(), q.value(4).toString(), q.value(5).toString()}
                        .join(QLatin1Char('|'));
    // CONDITIONTYPE 0 is the table condition (numbered 0, level -1), 1 marks rows and 2 columns.
    // The calculated 合计 stores an empty SQLMUTI.
    QCOMPARE(
        rowsRead,
        (QStringList{"0|0|0|-1|在册|(A01.A0159 = '1')", "1|1|1|1|男|(A01.A0104 = '1')", "1|2|2|1|女|(A01.A0104 = '2')",
                     "2|1|1|1|合计|", "2|2|2|1|少数民族|(A01.A0117 <> '01')", "2|3|3|1|新入党|(C02.C0201 >= ?)"}));
    QCOMPARE(QueryValue(db,
                        QStringLiteral("SELECT RPTTOP || ',' || RPTBOTTOM || ',' || STARTROW || ',' || STARTCOLUMN "
                                       "FROM RPTBLOCK WHERE RPTID = ?"),
                        {kRptId})
                 .toString(),
             QStringLiteral("1,2,5,3")); // D = 1: sequence column 2
    QCOMPARE(QueryValue(db,
                        QStringLiteral("SELECT TNAME || ',' || TCOLUMN FROM RPTVARIABLE WHERE RPTID = ? AND ID = '2'"),
                        {kRptId})
                 .toString(),
             QStringLiteral("RptTimeBeginEnd,") + QString::number(drawn.periodColumn));
    QSqlQuery cells = ExecSql(db,
                              QStringLiteral("SELECT SQLID, STARTROW, STARTCOLUMN, PARAMETER, SQL FROM RPTSQL "
                                             "WHERE RPTID = ? ORDER BY STARTROW, STARTCOLUMN"),
                              {kRptId});
    QList<TCellQuery> stored;
    QStringList ids;
    while (cells.next()) {
        ids << cells.value(0).toString();
        stored << TCellQuery{cells.value(1).toInt(), cells.value(2).toInt(), cells.value(4).toString(),
                             cells.value(3).toString()};
    }
    QCOMPARE(stored.size(), 6);
    // SQLID starts again at 1 on each save, so the second pass again gives 1 to 6.
    QCOMPARE(ids, (QStringList{"1", "2", "3", "4", "5", "6"}));
    // Cells ordered by row, then column: the first is at row 5, column 3; the third is 新入党 at
    // column 5 with the only parameter; the sixth is on row 6.
    QCOMPARE(stored[0].row, 5);
    QCOMPARE(stored[0].column, 3);
    QCOMPARE(stored[2].column, 5);
    QCOMPARE(stored[2].parameter, QStringLiteral("RptDurationBegin"));
    QCOMPARE(stored[5].row, 6);
    // Runs the C02 cell, the only stored query with a parameter to bind.
    runOnStandardStructure(stored[2]);
    QCOMPARE(QueryValue(db, QStringLiteral("SELECT CONTENT FROM RPTTEMPLATE WHERE RPTID = ?"), {kRptId}).toByteArray(),
             QByteArray("workbook"));
}

// A saved design reads back with its nesting, flags, parameters and blocks.
void TstSubTableSave::loadRebuildsTheTrees()
{
    // Nested rows, a hidden group, a new-line flag and nested columns, so Load has to rebuild
    // depth and flags from the stored rows.
    TDrawItem group = item("党员", "A01.A0159 = '1'", "A01", {item("男", {}, {}, {item("汉族")}), item("女")});
    group.noVisible = true;
    TDrawItem second = item("合计");
    second.isNewLine = true;
    TSubTableDesign design;
    design.rptId = kRptId;
    design.dataSource = 2;
    design.params.title = QStringLiteral("党员统计表");
    design.params.autoFit = true;
    design.rowItems = {group, second};
    design.columnItems = {item("人数", {}, {}, {item("其中女")})};
    design.conditions = {item("在册", "A01.A0159 = '1'", "A01")};
    TSheet sheet;
    const TDrawResult drawn = SubTableLayout::Draw(sheet, design.rowItems, design.columnItems, design.params, true);
    design.blocks = drawn.blocks;
    // Period settings are set by hand rather than taken from Draw, so the values read back are
    // known.
    design.periodMode = 1;
    design.periodColumn = 4;
    TSubTableStore store(m_database->db());
    store.Save(design);

    const TSubTableDesign loaded = store.Load(kRptId);
    QCOMPARE(loaded.params.title, design.params.title);
    QVERIFY(loaded.params.autoFit);
    // Load gives 250 for rowItemWidth, which this design never set.
    QCOMPARE(loaded.params.rowItemWidth, 250);
    QCOMPARE(loaded.dataSource, 2);
    QCOMPARE(loaded.rowItems.size(), 2);
    QCOMPARE(loaded.rowItems[0].caption, QStringLiteral("党员"));
    QVERIFY(loaded.rowItems[0].noVisible);
    QCOMPARE(loaded.rowItems[0].children.size(), 2);
    QCOMPARE(loaded.rowItems[0].children[0].children[0].caption, QStringLiteral("汉族"));
    QCOMPARE(loaded.rowItems[0].children[1].caption, QStringLiteral("女"));
    // 汉族 has no condition of its own and after Load carries its grandparent's condition.
    QCOMPARE(loaded.rowItems[0].children[0].children[0].sqlMuti, QStringLiteral("(A01.A0159 = '1')"));
    QVERIFY(loaded.rowItems[1].isNewLine);
    QCOMPARE(loaded.columnItems.size(), 1);
    QCOMPARE(loaded.columnItems[0].children[0].caption, QStringLiteral("其中女"));
    QCOMPARE(loaded.conditions.size(), 1);
    // Blocks come back equal to the ones Draw produced.
    QCOMPARE(loaded.blocks, drawn.blocks);
    QCOMPARE(loaded.periodMode, 1);
    QCOMPARE(loaded.periodColumn, 4);
}

QTEST_GUILESS_MAIN(TstSubTableSave)
#include "tst_subtable_save.moc"

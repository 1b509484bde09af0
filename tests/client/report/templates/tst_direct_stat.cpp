// Direct-statistics sub-tables on a real database: the rows one save writes
// (items by identity and parent, the sub-table's row, one block, the data
// source, the cell queries, each run on the standard structure), loading the
// tree back, and the editor driven offscreen through its buttons.

#include "client/report/templates/DirectStatDesign.h"
#include "client/report/templates/ui/FrmRPTCreat.h"
#include "client/report/workbook/Workbook.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/database/SqlExec.h"

#include "tests/client/report/templates/DrawItemFixture.h"
#include "tests/support/TestDatabase.h"

#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The template id that init seeds and that every query below filters by.
const QString kRptId = QStringLiteral("00020100");
// Collects the text of every message box shown through the hook; init clears it, so value(0) is
// the first message of the current test.
QStringList g_messages;

// Installed by SetMessageBoxHook: it records the text, ignores the second argument and answers
// every question with true.
bool answer(const QString& text, bool)
{
    g_messages << text;
    return true;
}

// Each item gets identity "{caption}" and isCalculate true from DrawnItem. A child's stored
// PARENTID is that identity, e.g. "{合计}".
TDrawItem item(const QString& caption, const QString& sql = {}, const QString& link = {},
               QList<TDrawItem> children = {})
{
    return DrawnItem(caption, sql, link, std::move(children));
}

// Shared design: one hidden root row holding the two measures 男 and 女, two column items of which
// 说明 computes nothing, and one condition. DirectStat::Draw runs on the design before it is
// returned, so callers get it as drawn; the sheet is discarded.
TDirectStatDesign design(int kind)
{
    TDirectStatDesign d;
    d.rptId = kRptId;
    d.dataSource = kind;
    d.rowItems = {item("合计", {}, {}, {item("男", "A01.A0104 = '1'", "A01"), item("女", "A01.A0104 = '2'", "A01")})};
    // Load must give this flag back, see loadRebuildsTheTreeByParent.
    d.rowItems[0].noVisible = true;
    d.columnItems = {item("正式", "A01.A0159 = '5'", "A01"), item("说明")};
    d.columnItems[1].isCalculate = false; // uses no measure: no query
    // Conditions are stored with CONDITIONTYPE 0 and go into every cell query before the row and
    // column segments.
    d.conditions = {item("在册", "D01.D0121 <> ''", "D01")};
    TSheet sheet;
    DirectStat::Draw(sheet, d);
    return d;
}

} // namespace

class TstDirectStat : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void saveWritesTheDesign_data();
    void saveWritesTheDesign();
    void namedJoinsReplaceTheLinks();
    void loadRebuildsTheTreeByParent();
    void editorAddsMeasuresAndSaves();

private:
    // Replaced in init and reset in cleanup, so every slot starts from the same two template rows.
    std::unique_ptr<TTestDatabase> m_database;
};

// Seeds the template row and its attribute row (DATASOURCE 0) for kRptId before each test, then
// routes message boxes to answer.
void TstDirectStat::init()
{
    m_database = std::make_unique<TTestDatabase>();
    ExecSql(m_database->db(), "INSERT INTO RPTTEMPLATE (RPTID, VERSION, NAME, TYPE) VALUES (?, '1', '直统', '0002')",
            {kRptId});
    ExecSql(m_database->db(),
            "INSERT INTO RPTTEMPLATE_ATTRIBUTE (RPTID, VERSION, TEMPTYPE, DATASOURCE) VALUES (?, '1', '1', 0)",
            {kRptId});
    SetMessageBoxHook(&answer);
    g_messages.clear();
}

// The hook is removed before the database goes, so a message box raised during teardown is not
// recorded into a finished test.
void TstDirectStat::cleanup()
{
    SetMessageBoxHook(nullptr);
    m_database.reset();
}

// kind is the design's dataSource. source is the FIELDNAME/TABLENAME pair expected for cell 0,0 of
// block 1. sql is the exact first cell query. The shared WHERE part keeps a fixed order: unit
// range, then the condition, then the row measure (男), then the column measure (正式). The joins
// that follow it depend on the kind.
void TstDirectStat::saveWritesTheDesign_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("sql");
    const QString where = " ((   uf_isinunitrange(D01.D0107) = '1')  AND 1 = 1)  AND (D01.D0121 <> '') AND "
                          "(A01.A0104 = '1') AND (A01.A0159 = '5')";
    QTest::newRow("members") << 0 << "COUNT(DISTINCT A01.A0000)/A01"
                             << "SELECT  COUNT(DISTINCT A01.A0000)  FROM D01,A01,C03 WHERE " + where
            + " AND A01.A0000 = C03.A0000 AND C03.C0301 = D01.D0107";
    QTest::newRow("organizations") << 2 << "COUNT(DISTINCT D01.D0107)/D01"
                                   << "SELECT  COUNT(DISTINCT D01.D0107)  FROM D01,A01 WHERE " + where
            + " AND A01.A0160 = D01.D0107";
    // Units are counted by their code.
    QTest::newRow("units") << 3 << "COUNT(DISTINCT D16.D0107)/D16"
                           << "SELECT  COUNT(D16.D1601A)  FROM D01,D16,A01 WHERE " + where
            + " AND D16.D0107 = D01.D0107 AND A01.A0160 = D01.D0107";
}

void TstDirectStat::saveWritesTheDesign()
{
    QFETCH(int, kind);
    QFETCH(QString, source);
    QFETCH(QString, sql);
    QSqlDatabase db = m_database->db();
    TDirectStatDesign d = design(kind);
    // Set so the stored CONTENT can be read back as "workbook" through encode(..., 'escape').
    d.content = QByteArrayLiteral("workbook");
    TDirectStatStore(db).Save(d);

    // Header fields: MODIFIABLE 1, DATASOURCETYPE 0 for every kind, and VALIDTIMEBEGIN filled. In
    // the item check that follows, the last digit of each entry is NOTUSEMEASURE, 1 only for 说明.
    // USERNUM is the digits before it, -1 for the condition.
    QCOMPARE(QueryValue(db,
                        "SELECT REMARKS || '/' || MODIFIABLE || '/' || DATASOURCETYPE || '/' || MODIPASSWORD || '/' "
                        "|| (VALIDTIMEBEGIN IS NOT NULL) || '/' || encode(CONTENT, 'escape') FROM RPTTEMPLATE "
                        "WHERE RPTID = ?",
                        {kRptId})
                 .toString(),
             QStringLiteral("用户自定义表/1/0//true/workbook"));
    // Items by identity and parent; the column that uses no measure is kept as such.
    QCOMPARE(QueryValue(db,
                        "SELECT string_agg(CONDITIONTYPE || ':' || NEWNAME || '<' || PARENTID || '>' || USERNUM || "
                        "NOTUSEMEASURE, ' ' ORDER BY CONDITIONTYPE, SEQNUM) FROM RPTTEMPLATE_DEFINE WHERE RPTID = ?",
                        {kRptId})
                 .toString(),
             QStringLiteral("0:在册<>-10 1:合计<>00 1:男<{合计}>10 1:女<{合计}>20 2:正式<>10 2:说明<>21"));
    // One block, "1" named k1, spanning rows 1–2 and columns 1–2.
    QCOMPARE(QueryValue(db,
                        "SELECT BLOCKID || BLOCKNAME || '/' || REMARKS || '/' || RPTTOP || '-' || RPTBOTTOM || ',' "
                        "|| RPTLEFT || '-' || RPTRIGHT FROM RPTBLOCK WHERE RPTID = ?",
                        {kRptId})
                 .toString(),
             QStringLiteral("1k1/此块有程序自动生成/1-2,1-2"));
    QCOMPARE(QueryValue(db,
                        "SELECT FIELDNAME || '/' || TABLENAME FROM RPTDATASOURCE WHERE RPTID = ? AND BLOCKID = '1' "
                        "AND ROWID = 0 AND COLID = 0",
                        {kRptId})
                 .toString(),
             source);
    // Two computed rows by one computed column: the column without a measure has none.
    QCOMPARE(QueryValue(db, "SELECT COUNT(*) FROM RPTSQL WHERE RPTID = ?", {kRptId}).toInt(), 2);
    // SQLID '1' is the first cell's query. It is compared character by character and then run for
    // real.
    const QString stored =
        QueryValue(db, "SELECT SQL FROM RPTSQL WHERE RPTID = ? AND SQLID = '1'", {kRptId}).toString();
    QCOMPARE(stored, sql);
    // The stored query calls uf_isinunitrange. This session setting is set first, and with false
    // as the last argument it lasts for the rest of the session.
    ExecSql(db, QStringLiteral("SELECT set_config('varnel.unit_range', '001', false)"));
    QSqlQuery run(db);
    // On failure the database's own error text is the message.
    QVERIFY2(run.exec(stored), qPrintable(run.lastError().text()));

    // Saving again replaces every row.
    TDirectStatStore(db).Save(d);
    // Counts match the first save: 6 items (1 condition, 3 row items, 2 column items), 1 block and
    // 1 data source, so the second save added nothing.
    QCOMPARE(QueryValue(db, "SELECT COUNT(*) FROM RPTTEMPLATE_DEFINE WHERE RPTID = ?", {kRptId}).toInt(), 6);
    QCOMPARE(QueryValue(db, "SELECT COUNT(*) FROM RPTBLOCK WHERE RPTID = ?", {kRptId}).toInt(), 1);
    QCOMPARE(QueryValue(db, "SELECT COUNT(*) FROM RPTDATASOURCE WHERE RPTID = ?", {kRptId}).toInt(), 1);
}

// A set named in T_LINKTOSQL joins by its segments in their order, not by the links.
void TstDirectStat::namedJoinsReplaceTheLinks()
{
    QSqlDatabase db = m_database->db();
    // Inserted with QUEUE 2 first and QUEUE 1 second. The expected ending puts QUEUE 1 first, so
    // the order follows QUEUE, not insertion.
    ExecSql(db,
            "INSERT INTO T_LINKTOSQL (TABLENAME, SQLSEGMENT, QUEUE) VALUES "
            "('A06', 'A06.A0000 = A01.A0000', 2), ('A06', 'A06.A0601 IS NOT NULL', 1)");
    TDirectStatDesign d = design(0);
    d.rowItems = {item("学位", "A06.A0601 = '1'", "A06")};
    d.columnItems = {item("正式", "A01.A0159 = '5'", "A01")};
    // Without the condition, the query ends with the row segment followed by the A06 join
    // segments.
    d.conditions.clear();
    TSheet sheet;
    // Drawn again after the items changed, before the cell queries are built from the design.
    DirectStat::Draw(sheet, d);
    const QList<TCellQuery> queries = TDirectStatStore(db).CellQueries(d);
    // One row item by one column item gives exactly one query.
    QCOMPARE(queries.size(), 1);
    QVERIFY2(queries[0].sql.endsWith(" AND A06.A0601 IS NOT NULL AND A06.A0000 = A01.A0000"),
             qPrintable(queries[0].sql));
    QSqlQuery run(db);
    QVERIFY2(run.exec(queries[0].sql), qPrintable(run.lastError().text()));
}

void TstDirectStat::loadRebuildsTheTreeByParent()
{
    QSqlDatabase db = m_database->db();
    TDirectStatDesign d = design(0);
    TDirectStatStore(db).Save(d);
    // A row whose parent is not stored shows at the top instead of vanishing.
    ExecSql(db,
            "INSERT INTO RPTTEMPLATE_DEFINE (RPTID, DEFINEID, PARENTID, CONDITIONTYPE, SEQNUM, NEWNAME) "
            "VALUES (?, '{孤}', '{无}', '2', 9, '孤')",
            {kRptId});
    // The orphan has CONDITIONTYPE 2 and SEQNUM 9. It therefore comes back as a third top-level
    // column item after 正式 and 说明.
    const TDirectStatDesign loaded = TDirectStatStore(db).Load(kRptId);
    QCOMPARE(loaded.rowItems.size(), 1);
    QCOMPARE(loaded.rowItems[0].caption, QStringLiteral("合计"));
    QVERIFY(loaded.rowItems[0].noVisible);
    QCOMPARE(loaded.rowItems[0].children.size(), 2);
    QCOMPARE(loaded.rowItems[0].children[1].sqlSeg, QStringLiteral("A01.A0104 = '2'"));
    QCOMPARE(loaded.columnItems.size(), 3);
    // 说明 keeps isCalculate false because NOTUSEMEASURE was stored as 1.
    QVERIFY(!loaded.columnItems[1].isCalculate);
    QCOMPARE(loaded.columnItems[2].caption, QStringLiteral("孤"));
    QCOMPARE(loaded.conditions.size(), 1);
    QCOMPARE(loaded.block.blockName, QStringLiteral("k1"));
}

void TstDirectStat::editorAddsMeasuresAndSaves()
{
    QSqlDatabase db = m_database->db();
    // The editor opens on the seeded template. Its item tree has three top-level nodes: row items,
    // column items, and 总表条件 last.
    TFRPTCreat window(db, kRptId, QStringLiteral("直统"), QStringLiteral("直统表"));
    window.show();
    auto* tree = window.findChild<QTreeWidget*>("tvItems");
    auto* measures = window.findChild<QTreeWidget*>("tvMeasures");
    QCOMPARE(tree->topLevelItemCount(), 3);
    QCOMPARE(tree->topLevelItem(2)->text(0), QStringLiteral("总表条件"));
    // Selects a top-level node and a measure found by exact name anywhere in the measure tree,
    // then clicks 加指标. Top nodes are taken as 0 rows, 1 columns, 2 conditions.
    auto add = [&](int top, const QString& name) {
        tree->setCurrentItem(tree->topLevelItem(top));
        measures->setCurrentItem(measures->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0));
        window.findChild<QPushButton*>("btnAddMeasure")->click();
    };
    add(0, "男性");
    add(0, "女性");
    add(1, "正式党员");
    add(2, "少数民族");
    // The trailing asterisk marks unsaved changes and goes away after saving.
    QCOMPARE(window.windowTitle(), QStringLiteral("子表编辑*"));
    window.findChild<QPushButton*>("btnSave")->click();
    // The success message goes through the hook, which answers it.
    QCOMPARE(g_messages.value(0), QStringLiteral("保存成功"));
    QCOMPARE(window.windowTitle(), QStringLiteral("子表编辑"));
    // Two row measures by one column measure give two stored queries.
    QCOMPARE(QueryValue(db, "SELECT COUNT(*) FROM RPTSQL WHERE RPTID = ?", {kRptId}).toInt(), 2);
    // SQLID '2' is the second row (女). Its WHERE part keeps the order condition, row, column.
    QVERIFY(QueryValue(db, "SELECT SQL FROM RPTSQL WHERE RPTID = ? AND SQLID = '2'", {kRptId})
                .toString()
                .contains("(A01.A0117 <> '01') AND (A01.A0104 = '2') AND (A01.A0159 = '5')"));
    TWorkbook stored;
    // The saved workbook is read back, and the block's start cell must carry the reference tag
    // "@1.1".
    stored.LoadFromBuffer(QueryValue(db, "SELECT CONTENT FROM RPTTEMPLATE WHERE RPTID = ?", {kRptId}).toByteArray());
    const TDirectStatDesign saved = TDirectStatStore(db).Load(kRptId);
    QCOMPARE(stored.CellTag(saved.block.startColumn, saved.block.startRow, 0), QStringLiteral("@1.1"));
}

QTEST_MAIN(TstDirectStat)
#include "tst_direct_stat.moc"

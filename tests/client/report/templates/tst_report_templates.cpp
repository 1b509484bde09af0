// Reports and sub-tables on a real database: the ordered checks, numbering,
// renumbering and deleting with every row that belongs to or refers to a
// sub-table, each change whole or not at all.

#include "client/report/templates/RptExport.h"
#include "client/report/templates/RptTemplates.h"
#include "client/report/workbook/WorkbookFormat.h"
#include "client/shell/SystemInfo.h"
#include "common/database/SqlExec.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

namespace {

// Drives TRptTemplateStore against a fresh test database in each test: the messages CheckReport
// and CheckSubTable return, inserting and listing reports and sub-tables, renumbering and deleting
// sub-tables together with every design row, and the log entries these changes write.
// BuildTemplateExport is checked on workbooks built in memory. report fills the fields CheckReport
// examines, so each test varies only what it overrides. seedDesignRows fills every design table
// for one sub-table and can add references to it from another, and occurrences counts the text
// cells of the rpt tables that still hold a sub-table number, which is how the tests see whether a
// renumber or delete reached every row.
TRptModelRecord report(const QString& number, const QString& name)
{
    TRptModelRecord r;
    r.CLASSID = number;
    r.NAME = name;
    r.MAINTITLE = QStringLiteral("标题");
    r.MAKETIME = QStringLiteral("2007-01-01");
    return r;
}

// Rows of every design table for a sub-table, and references to it from
// another one.
void seedDesignRows(const QSqlDatabase& db, const QString& id, const QString& other)
{
    // Each statement names the sub-table as :id, which is replaced textually by the quoted id, not
    // bound. Tables keyed by bind or report id get 'B' or 'R' plus the reversed id, so 31000100
    // gives B00100013: those rows link to the sub-table without containing its number.
    const QStringList statements = {
        "INSERT INTO RPTBLOCK (RPTID, BLOCKID) VALUES (:id, 'B1')",
        "INSERT INTO RPTMEASUREBIND (RPTID, BINDID) VALUES (:id, 'B' || reverse(:id))",
        "INSERT INTO RPTBINDMEASURE (BINDID, MEASUREID) VALUES ('B' || reverse(:id), '101')",
        "INSERT INTO RPTDATASOURCE (RPTID, FIELDNAME) VALUES (:id, 'A0101')",
        "INSERT INTO RPTSQL (RPTID, SQLID, SQL) VALUES (:id, 'S1', 'SELECT COUNT(*) FROM A01')",
        "INSERT INTO RPTCHECKRULE (RPTID, CHECKID, CHECKRULE) VALUES (:id, 'C1', 'T' || :id || '[1,1]>=0')",
        "INSERT INTO RPTFORMULA (RPTID, CHECKID, FORMULAID, EXPRESSION, ORIGINEXPRESSION) "
        "VALUES (:id, 'C1', 'F1', 'T' || :id || '[1,1]', 'T' || :id || '[1,1]')",
        "INSERT INTO RPTFORMULAELEMENT (RPTID, CHECKID, FORMULAID, TABLENAME) VALUES (:id, 'C1', 'F1', :id)",
        "INSERT INTO RPTCHECKRULERELATETABLE (RPTID, CHECKID, ID, TABLENAME) VALUES (:id, 'C1', '1', :id)",
        "INSERT INTO RPTVARIABLE (RPTID, ID, TNAME) VALUES (:id, '1', 'UnitName')",
        "INSERT INTO RPTCELL (RPTID) VALUES (:id)",
        "INSERT INTO RPTREPORT (REPORTID, TEMID) VALUES ('R' || reverse(:id), :id)",
        "INSERT INTO RPTREPORTDATA (REPORTID) VALUES ('R' || reverse(:id))",
        "INSERT INTO RPTSINGLETMPCONDITION (RPTID) VALUES (:id)",
        "INSERT INTO RPTCOMBINEFETCHCONDELEMENTS (RPTID) VALUES (:id)",
        "INSERT INTO RPTTEMPLATE_DEFINES (RPTID) VALUES (:id)",
        "INSERT INTO RPTTEMPLATE_DEFINE (RPTID) VALUES (:id)",
    };
    // s is taken by value so replace edits a copy, not the list.
    for (QString s : statements)
        ExecSql(db, s.replace(QStringLiteral(":id"), QStringLiteral("'") + id + QStringLiteral("'")));
    // With no other sub-table only the sub-table's own rows are written.
    if (other.isEmpty())
        return;
    // The other sub-table's formulas and rules name this one.
    ExecSql(db, QStringLiteral("INSERT INTO RPTCHECKRULE (RPTID, CHECKID, CHECKRULE) VALUES (?, 'C2', ?)"),
            {other, QStringLiteral("T%1[2,2]=T%1[3,3]+T%2[1,1]").arg(id, other)});
    ExecSql(db,
            QStringLiteral("INSERT INTO RPTFORMULA (RPTID, CHECKID, FORMULAID, EXPRESSION, ORIGINEXPRESSION) VALUES "
                           "(?, 'C2', 'F2', ?, ?)"),
            {other, QStringLiteral("T%1[2,2]").arg(id), QStringLiteral("T%1[3,3]").arg(id)});
    // This element row and the related-table row below belong to the other sub-table but carry
    // this one's number in TABLENAME.
    ExecSql(db,
            QStringLiteral(
                "INSERT INTO RPTFORMULAELEMENT (RPTID, CHECKID, FORMULAID, TABLENAME) VALUES (?, 'C2', 'F2', ?)"),
            {other, id});
    ExecSql(
        db,
        QStringLiteral("INSERT INTO RPTCHECKRULERELATETABLE (RPTID, CHECKID, ID, TABLENAME) VALUES (?, 'C2', '1', ?)"),
        {other, id});
}

// Every text cell of every report-template table that holds the text.
int occurrences(const QSqlDatabase& db, const QString& text)
{
    int found = 0;
    // Every varchar and text column of the current schema's tables named rpt... plus
    // t_rpt_duration; information_schema holds unquoted names in lower case, hence the lower-case
    // patterns.
    const QStringList columns =
        QueryColumn(db,
                    QStringLiteral("SELECT table_name || '.' || column_name FROM information_schema.columns "
                                   "WHERE table_schema = current_schema() AND (table_name LIKE 'rpt%' OR table_name = "
                                   "'t_rpt_duration') AND data_type IN ('character varying', 'text')"));
    for (const QString& c : columns) {
        const QStringList parts = c.split(QLatin1Char('.'));
        // Counts rows whose column contains the text anywhere: a row holding it in two columns
        // counts twice, one holding it twice in one column counts once. Catalog names pass through
        // CheckedIdentifier before being put into the statement.
        found += QueryValue(db,
                            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 LIKE ?")
                                .arg(CheckedIdentifier(parts[0]), CheckedIdentifier(parts[1])),
                            {QStringLiteral("%") + text + QStringLiteral("%")})
                     .toInt();
    }
    return found;
}

} // namespace

class TstReportTemplates : public QObject {
    Q_OBJECT

private slots:
    void reportChecks_data();
    void reportChecks();
    void duplicateReports();
    void subTableChecks_data();
    void subTableChecks();
    void subTableNumbers();
    void renumberMovesEveryReference();
    void renumberIsWholeOrNothing();
    void deleteSubTable();
    void deleteReportWithSubTables();
    void exportThreeTemplates();
    void designChangesAreLogged();
};

void TstReportTemplates::reportChecks_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("makeTime");
    QTest::addColumn<QString>("message");
    // An empty message means the record passes.
    const QString ok;
    QTest::newRow("empty number") << ""
                                  << "甲"
                                  << "t"
                                  << ""
                                  << "报表编号不能为空请输入！";
    QTest::newRow("three digits") << "310"
                                  << "甲"
                                  << "t"
                                  << ""
                                  << "报表编号必须为4位数字！请重新输入！";
    QTest::newRow("letters") << "31a0"
                             << "甲"
                             << "t"
                             << ""
                             << "报表编号必须为4位数字！请重新输入！";
    // The expected text comes from RptReservedNumberMessage instead of a literal.
    QTest::newRow("reserved 3099") << "3099"
                                   << "甲"
                                   << "t"
                                   << "" << RptReservedNumberMessage();
    // A name of a single space counts as missing.
    QTest::newRow("no name") << "3100"
                             << " "
                             << "t"
                             << ""
                             << "报表名称不能为空，表输入！";
    QTest::newRow("no title") << "3100"
                              << "甲"
                              << ""
                              << ""
                              << "标题一不能为空！请输入！";
    QTest::newRow("bad date") << "3100"
                              << "甲"
                              << "t"
                              << "2007-13-01"
                              << "制表时间格式错误！正确的格式如：<2007-01-01> ";
    // A date whose month and day have one digit each is accepted and read back zero-padded.
    QTest::newRow("3100 accepted") << "3100"
                                   << "甲"
                                   << "t"
                                   << "2007-1-5" << ok;
}

void TstReportTemplates::reportChecks()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, makeTime);
    QFETCH(QString, message);
    TTestDatabase database;
    TRptTemplateStore store(database.db());
    TRptModelRecord r = report(number, name);
    r.MAINTITLE = title;
    r.MAKETIME = makeTime;
    // true selects the checks for a new report; duplicateReports passes false for edits.
    const auto problem = store.CheckReport(r, true);
    QCOMPARE(problem ? problem->message : QString(), message);
    if (problem) {
        // InsertReport runs the same checks and throws ERptRefused, writing no row.
        QVERIFY_THROWS_EXCEPTION(ERptRefused, store.InsertReport(r));
        QCOMPARE(QueryValue(database.db(), QStringLiteral("SELECT COUNT(*) FROM RPTTEMPLATECLASS")).toInt(), 0);
    } else {
        store.InsertReport(r);
        const TRptModelRecord back = store.LoadReport(number);
        QCOMPARE(back.NAME, name);
        QCOMPARE(back.MAKETIME, QStringLiteral("2007-01-05"));
        // The stored row keeps the make time in another written form, followed by the defaults
        // InsertReport puts into PARENT, MODIFIABLE, MODIPASSWORD, PAPERSIZE and TYPE, joined
        // without separators.
        QCOMPARE(QueryColumn(database.db(),
                             QStringLiteral("SELECT MAKETIME || '|' || PARENT || MODIFIABLE || "
                                            "MODIPASSWORD || PAPERSIZE || TYPE FROM RPTTEMPLATECLASS")),
                 QStringList{QStringLiteral("2007年01月05日|01zelkA42")});
    }
}

void TstReportTemplates::duplicateReports()
{
    TTestDatabase database;
    TRptTemplateStore store(database.db());
    store.InsertReport(report(QStringLiteral("3100"), QStringLiteral("年报")));
    store.InsertReport(report(QStringLiteral("3200"), QStringLiteral("季报")));
    // 3100 exists already, so a new report with that number is refused by number.
    QCOMPARE(store.CheckReport(report(QStringLiteral("3100"), QStringLiteral("新")), true)->message,
             QStringLiteral("已经存在编号为：[3100] 的报表！报表编号重复！请重新输入！"));
    // A new number with an existing name is refused by name.
    QCOMPARE(store.CheckReport(report(QStringLiteral("3300"), QStringLiteral("年报")), true)->message,
             QStringLiteral("报表名称为：[ 年报 ]的报表已经存在！请重新输入报表名称！"));
    // Editing: the report keeps its own name, not another's; a quote is a plain character.
    QVERIFY(!store.CheckReport(report(QStringLiteral("3100"), QStringLiteral("年报")), false));
    // Editing 3100 to the name of 3200 gets the edit message, which differs from the insert one.
    QCOMPARE(store.CheckReport(report(QStringLiteral("3100"), QStringLiteral("季报")), false)->message,
             QStringLiteral("报表名称：[ 季报 ]已经存在！请重新输入！"));
    store.UpdateReport(report(QStringLiteral("3100"), QStringLiteral("年'报")));
    QCOMPARE(store.LoadReport(QStringLiteral("3100")).NAME, QStringLiteral("年'报"));
    // A report issued from above is neither changed nor deleted here.
    ExecSql(database.db(),
            QStringLiteral("INSERT INTO RPTTEMPLATECLASS (CLASSID, NAME, MODIPASSWORD) VALUES "
                           "('3500', '上级', '')"));
    // The directly inserted row has an empty MODIPASSWORD and none of InsertReport's defaults;
    // UpdateReport and DeleteReport both refuse it.
    QVERIFY_THROWS_EXCEPTION(ERptRefused, store.UpdateReport(report(QStringLiteral("3500"), QStringLiteral("改"))));
    QVERIFY_THROWS_EXCEPTION(ERptRefused, store.DeleteReport(QStringLiteral("3500"), QStringLiteral("上级")));
    // The refused update left the name unchanged.
    QCOMPARE(store.LoadReport(QStringLiteral("3500")).NAME, QStringLiteral("上级"));
}

void TstReportTemplates::subTableChecks_data()
{
    QTest::addColumn<QString>("subNumber");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("oldNumber");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name") << "0200"
                             << ""
                             << ""
                             << "请填写子表名称";
    QTest::newRow("short") << "020"
                           << "乙"
                           << ""
                           << "子表编号长度不够";
    // An edit that changes the last digit of the sub number between 0 and 1 is refused in both
    // directions.
    QTest::newRow("main to roster") << "0201"
                                    << "乙"
                                    << "31000100"
                                    << "子表原为主表，不可改为名册";
    QTest::newRow("roster to main") << "0200"
                                    << "乙"
                                    << "31000101"
                                    << "子表原为名册，不可改为主表";
    QTest::newRow("letters") << "02a0"
                             << "乙"
                             << ""
                             << "含有非数字字符，请重新填写";
    // For a new sub-table, 0101 collides with the existing 31000101.
    QTest::newRow("number taken") << "0101"
                                  << "乙"
                                  << ""
                                  << "已经存在此子表编号，请更换";
    QTest::newRow("name taken") << "0200"
                                << "名册"
                                << ""
                                << "子表名称为：[名册] 的子表已经存在！请重新输入子表名称！";
    // The name check skips only the edited sub-table, so taking the name of 31000101 is still
    // refused.
    QTest::newRow("renamed to a taken name") << "0300"
                                             << "名册"
                                             << "31000100"
                                             << "子表名称为：[名册] 的子表已经存在！请重新输入子表名称！";
    // Moving to 0300 while keeping its own name passes.
    QTest::newRow("renumbered keeping its name") << "0300"
                                                 << "主表"
                                                 << "31000100"
                                                 << "";
    // Keeping its own number passes although 0100 exists, because that is the sub-table being
    // edited.
    QTest::newRow("same number") << "0100"
                                 << "新名"
                                 << "31000100"
                                 << "";
    QTest::newRow("new") << "0200"
                         << "乙"
                         << ""
                         << "";
}

void TstReportTemplates::subTableChecks()
{
    QFETCH(QString, subNumber);
    QFETCH(QString, name);
    QFETCH(QString, oldNumber);
    QFETCH(QString, message);
    TTestDatabase database;
    TRptTemplateStore store(database.db());
    store.InsertReport(report(QStringLiteral("3100"), QStringLiteral("年报")));
    // Sub-table ids are the report number followed by the sub number, here 31000100; the last
    // argument is stored as DataSource, as subTableNumbers shows.
    store.AddSubTable(QStringLiteral("3100"), QStringLiteral("0100"), QStringLiteral("主表"), 0);
    store.AddSubTable(QStringLiteral("3100"), QStringLiteral("0101"), QStringLiteral("名册"), 1);
    // The report's sub-table ids, passed to CheckSubTable for the number checks.
    const QStringList existing = {QStringLiteral("31000100"), QStringLiteral("31000101")};
    const auto problem = store.CheckSubTable(QStringLiteral("3100"), subNumber, name, existing, oldNumber);
    QCOMPARE(problem ? problem->message : QString(), message);
}

void TstReportTemplates::subTableNumbers()
{
    TTestDatabase database;
    TRptTemplateStore store(database.db());
    store.InsertReport(report(QStringLiteral("3100"), QStringLiteral("年报")));
    // Data sources 2 and 1 are kept per sub-table.
    store.AddSubTable(QStringLiteral("3100"), QStringLiteral("0100"), QStringLiteral("主表"), 2);
    store.AddSubTable(QStringLiteral("3100"), QStringLiteral("0101"), QStringLiteral("名册"), 1);
    // A sub-table row inserted directly, without an attribute row, sorts after the two added ones.
    ExecSql(database.db(),
            QStringLiteral("INSERT INTO RPTTEMPLATE (RPTID, VERSION, NAME, TYPE) VALUES "
                           "('31000200', '1', '无属性', '3100')"));
    // ListSubTables returns the report's sub-tables in id order.
    const auto list = store.ListSubTables(QStringLiteral("3100"));
    QCOMPARE(int(list.size()), 3);
    QCOMPARE(list[0].RptId, QStringLiteral("31000100"));
    QCOMPARE(list[0].KindLabel, QStringLiteral("手添表"));
    QCOMPARE(list[0].DataSource, 2);
    // The sub number is the last four digits of the id.
    QCOMPARE(list[1].SubNumber, QStringLiteral("0101"));
    // The directly inserted row reports temp type 2 and a kind label of its own.
    QCOMPARE(list[2].TempType, QStringLiteral("2"));
    QCOMPARE(list[2].KindLabel, QStringLiteral("其他表"));
    // AddSubTable also writes an attribute row of default sizes and titles, joined here into one
    // string.
    QCOMPARE(
        QueryColumn(database.db(),
                    QStringLiteral("SELECT TEMPTYPE || TITLESIZE || '/' || CONTENTSIZE || '/' || BINBIGSIZE || '/' "
                                   "|| ZHUBIGSIZE || '/' || ZHUSMALLSIZE || '/' || SORTWIDTH || TITLE || SORTNAME "
                                   "FROM RPTTEMPLATE_ATTRIBUTE WHERE RPTID = '31000100'")),
        QStringList{QStringLiteral("016/12/250/200/60/80主表第表")});
    // Adding a sub number the report already has throws ERptRefused.
    QVERIFY_THROWS_EXCEPTION(
        ERptRefused, store.AddSubTable(QStringLiteral("3100"), QStringLiteral("0100"), QStringLiteral("另一个"), 0));
}

void TstReportTemplates::renumberMovesEveryReference()
{
    TTestDatabase database;
    const QSqlDatabase db = database.db();
    TRptTemplateStore store(db);
    store.InsertReport(report(QStringLiteral("3100"), QStringLiteral("年报")));
    store.AddSubTable(QStringLiteral("3100"), QStringLiteral("0100"), QStringLiteral("主表"), 0);
    store.AddSubTable(QStringLiteral("3100"), QStringLiteral("0200"), QStringLiteral("附表"), 0);
    // 31000100 gets its own design rows plus references from 31000200, which gets its own rows
    // only.
    seedDesignRows(db, QStringLiteral("31000100"), QStringLiteral("31000200"));
    seedDesignRows(db, QStringLiteral("31000200"), QString());
    // A fetch-condition row outside seedDesignRows also names 31000100.
    ExecSql(db, QStringLiteral("INSERT INTO RPTALLFETCHCONDELE (CONID, RPTID) VALUES ('K1', '31000100')"));
    // A longer name that merely begins alike is not a reference.
    ExecSql(db,
            QStringLiteral("INSERT INTO RPTCHECKRULE (RPTID, CHECKID, CHECKRULE) VALUES ('31000200', 'C3', "
                           "'XT31000100 T310001001')"));

    // The sub-table is renamed and given data source 3 along with the new number.
    store.RenumberSubTable(QStringLiteral("31000100"), QStringLiteral("31000300"), QStringLiteral("主表改"), 3);

    QCOMPARE(occurrences(db, QStringLiteral("31000100")), 1); // only the row of C3 with its look-alikes
    // Both look-alikes are left unchanged: one has a letter before T, the other a digit after the
    // eight digits.
    QCOMPARE(QueryValue(db, QStringLiteral("SELECT CHECKRULE FROM RPTCHECKRULE WHERE CHECKID = 'C3'")).toString(),
             QStringLiteral("XT31000100 T310001001"));
    // Both references to the renumbered sub-table change; the reference to 31000200 stays.
    QCOMPARE(QueryValue(db, QStringLiteral("SELECT CHECKRULE FROM RPTCHECKRULE WHERE CHECKID = 'C2'")).toString(),
             QStringLiteral("T31000300[2,2]=T31000300[3,3]+T31000200[1,1]"));
    // EXPRESSION and ORIGINEXPRESSION are both rewritten.
    QCOMPARE(
        QueryColumn(db, QStringLiteral("SELECT EXPRESSION || ORIGINEXPRESSION FROM RPTFORMULA WHERE CHECKID = 'C2'")),
        QStringList{QStringLiteral("T31000300[2,2]T31000300[3,3]")});
    // Element rows of 31000200 in check id order C1, C2: its own keeps 31000200, the one that
    // pointed at 31000100 now holds 31000300.
    QCOMPARE(QueryColumn(db,
                         QStringLiteral("SELECT TABLENAME FROM RPTFORMULAELEMENT WHERE RPTID = '31000200' "
                                        "ORDER BY CHECKID")),
             (QStringList{QStringLiteral("31000200"), QStringLiteral("31000300")}));
    // Rows outside seedDesignRows move too.
    QCOMPARE(QueryValue(db, QStringLiteral("SELECT RPTID FROM RPTALLFETCHCONDELE")).toString(),
             QStringLiteral("31000300"));
    const auto list = store.ListSubTables(QStringLiteral("3100"));
    // In id order the renumbered sub-table now follows 31000200.
    QCOMPARE(list[1].RptId, QStringLiteral("31000300"));
    QCOMPARE(list[1].Name, QStringLiteral("主表改"));
    QCOMPARE(list[1].DataSource, 3);
}

void TstReportTemplates::renumberIsWholeOrNothing()
{
    TTestDatabase database;
    const QSqlDatabase db = database.db();
    TRptTemplateStore store(db);
    store.InsertReport(report(QStringLiteral("3100"), QStringLiteral("年报")));
    store.AddSubTable(QStringLiteral("3100"), QStringLiteral("0100"), QStringLiteral("主表"), 0);
    seedDesignRows(db, QStringLiteral("31000100"), QString());
    // The count before the failing renumber, for the rollback check below.
    const int before = occurrences(db, QStringLiteral("31000100"));
    // A step late in the cascade fails.
    ExecSql(db,
            QStringLiteral("CREATE FUNCTION refuse_move() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN RAISE EXCEPTION 'refused'; END$$"));
    // Any row update of RPTTEMPLATE_DEFINES raises, and the error reaches the caller as
    // EDatabaseError.
    ExecSql(db,
            QStringLiteral("CREATE TRIGGER refuse_move BEFORE UPDATE ON RPTTEMPLATE_DEFINES "
                           "FOR EACH ROW EXECUTE FUNCTION refuse_move()"));
    QVERIFY_THROWS_EXCEPTION(
        EDatabaseError,
        store.RenumberSubTable(QStringLiteral("31000100"), QStringLiteral("31000300"), QStringLiteral("x"), 0));
    // Every earlier change was rolled back: the old number appears as often as before, the new one
    // nowhere.
    QCOMPARE(occurrences(db, QStringLiteral("31000100")), before);
    QCOMPARE(occurrences(db, QStringLiteral("31000300")), 0);
    // No transaction is left open after the failure.
    QCOMPARE(TTransaction::depth(db), 0);
}

void TstReportTemplates::deleteSubTable()
{
    TTestDatabase database;
    const QSqlDatabase db = database.db();
    TRptTemplateStore store(db);
    store.InsertReport(report(QStringLiteral("3100"), QStringLiteral("年报")));
    store.AddSubTable(QStringLiteral("3100"), QStringLiteral("0100"), QStringLiteral("主表"), 0);
    store.AddSubTable(QStringLiteral("3100"), QStringLiteral("0200"), QStringLiteral("附表"), 0);
    seedDesignRows(db, QStringLiteral("31000100"), QStringLiteral("31000200"));
    seedDesignRows(db, QStringLiteral("31000200"), QString());
    // 31000100 is referenced by the rules of 31000200.
    const int before = occurrences(db, QStringLiteral("31000100"));

    try {
        store.DeleteSubTable(QStringLiteral("31000100"));
        QFAIL("a referenced sub-table was deleted");
    } catch (const ERptRefused& e) {
        // The refusal names the referring sub-table, and nothing of 31000100 is removed.
        QVERIFY(e.message().contains(QStringLiteral("31000200")));
    }
    QCOMPARE(occurrences(db, QStringLiteral("31000100")), before);

    // Deleting 31000200 removes its own rows, including those that named 31000100, so 31000100 is
    // no longer referenced.
    store.DeleteSubTable(QStringLiteral("31000200"));
    QCOMPARE(occurrences(db, QStringLiteral("31000200")), 0);
    QVERIFY(occurrences(db, QStringLiteral("31000100")) > 0);
    store.DeleteSubTable(QStringLiteral("31000100"));
    QCOMPARE(occurrences(db, QStringLiteral("31000100")), 0);
    // RPTBINDMEASURE and RPTREPORTDATA rows carry no sub-table number; they go with the bind and
    // report ids linked to the sub-table.
    QCOMPARE(QueryValue(db, QStringLiteral("SELECT COUNT(*) FROM RPTBINDMEASURE")).toInt(), 0);
    QCOMPARE(QueryValue(db, QStringLiteral("SELECT COUNT(*) FROM RPTREPORTDATA")).toInt(), 0);
    // After both deletes the report has no sub-tables.
    QVERIFY(store.ListSubTables(QStringLiteral("3100")).empty());
}

void TstReportTemplates::deleteReportWithSubTables()
{
    TTestDatabase database;
    TRptTemplateStore store(database.db());
    store.InsertReport(report(QStringLiteral("3100"), QStringLiteral("年报")));
    store.AddSubTable(QStringLiteral("3100"), QStringLiteral("0100"), QStringLiteral("主表"), 0);
    try {
        // While a sub-table exists the report is refused, with its name in the message.
        store.DeleteReport(QStringLiteral("3100"), QStringLiteral("年报"));
        QFAIL("a report with sub-tables was deleted");
    } catch (const ERptRefused& e) {
        QCOMPARE(e.message(), QStringLiteral("套表：[ 年报 ]下有子表存在！请先删除其子表！"));
    }
    store.DeleteSubTable(QStringLiteral("31000100"));
    // With its only sub-table gone, the report can be deleted.
    store.DeleteReport(QStringLiteral("3100"), QStringLiteral("年报"));
    QVERIFY(store.ListReports().empty());
}

void TstReportTemplates::exportThreeTemplates()
{
    std::vector<QByteArray> contents;
    for (int i = 1; i <= 3; ++i) {
        // Workbook i has 3 + i columns and 4 rows on sheet 0, with text in two cells, one placed
        // according to i.
        TWorkbook book;
        book.Reset();
        book.SetColumnCount(0, 3 + i);
        book.SetRowCount(0, 4);
        book.SetCellText(1, 1, 0, QStringLiteral("表%1").arg(i));
        book.SetCellText(2 + i, 3, 0, QStringLiteral("末"));
        // WriteWorkbook gives the bytes BuildTemplateExport reads back.
        contents.push_back(WriteWorkbook(book));
    }
    contents.push_back(QByteArray()); // a template without content
    // One output sheet per template content, in input order; each keeps its source's column count
    // and cell text.
    const TWorkbook out = BuildTemplateExport(contents);
    QCOMPARE(out.SheetCount(), 4);
    for (int i = 1; i <= 3; ++i) {
        QCOMPARE(out.CellText(1, 1, i - 1), QStringLiteral("表%1").arg(i));
        QCOMPARE(out.CellText(2 + i, 3, i - 1), QStringLiteral("末"));
        QCOMPARE(out.ColumnCount(i - 1), 3 + i);
    }
    // The sheet for empty content has 2 columns.
    QCOMPARE(out.ColumnCount(3), 2);
}

QTEST_GUILESS_MAIN(TstReportTemplates)
#include "tst_report_templates.moc"

// Each change of the designer is one log entry written in its own
// transaction; a refused change writes none.
void TstReportTemplates::designChangesAreLogged()
{
    TTestDatabase database;
    const QSqlDatabase db = database.db();
    const TVersionType kind = SystemInfo().VersionType;
    SystemInfo().VersionType = TVersionType::vtNetWorkClient; // a stand-alone installation keeps no log
    // Puts the saved version type back when the test ends, also when a check fails.
    const auto restore = qScopeGuard([kind] { SystemInfo().VersionType = kind; });
    TRptTemplateStore store(db);
    store.InsertReport(report(QStringLiteral("3100"), QStringLiteral("年报")));
    store.AddSubTable(QStringLiteral("3100"), QStringLiteral("0100"), QStringLiteral("主表"), 0);
    // Renumbering with the same name logs both the old and new number.
    store.RenumberSubTable(QStringLiteral("31000100"), QStringLiteral("31000200"), QStringLiteral("主表"), 0);
    // Refused because the sub-table still exists, so it writes no entry.
    QVERIFY_THROWS_EXCEPTION(ERptRefused, store.DeleteReport(QStringLiteral("3100"), QStringLiteral("年报")));
    store.DeleteSubTable(QStringLiteral("31000200"));
    store.DeleteReport(QStringLiteral("3100"), QStringLiteral("年报"));
    // The query has no ORDER BY, so both lists are sorted before they are compared.
    QStringList entries =
        QueryColumn(db,
                    QStringLiteral("SELECT LOGTABLECAPTION || ':' || LOGACTION || ':' || LOGTARGET FROM LOGINFO WHERE "
                                   "LOGOPERATE = '报表设计' AND LOGSTATUS = 0"));
    entries.sort();
    // Five successful changes give five entries: report add and delete, sub-table add, renumber
    // and delete.
    QStringList expected = {QStringLiteral("报表:添加记录:3100 年报"), QStringLiteral("子表:添加记录:31000100 主表"),
                            QStringLiteral("子表:修改记录:31000100 → 31000200 主表"),
                            QStringLiteral("子表:删除记录:31000200"), QStringLiteral("报表:删除记录:3100 年报")};
    expected.sort();
    QCOMPARE(entries, expected);
}

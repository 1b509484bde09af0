// The structure manager against a real database: loading, and every change
// of sets, items and code tables leaving model, metadata and real tables in
// agreement; refused codes and failed changes leave everything as it was.

#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "client/structure/UtilDBManager.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QtTest>

namespace {
// The few rows the manager builds on: business types, the main sets A01 and
// D01 with their keys, and the code-table template GB10301. Rows the
// standard data already holds are kept.
void ensureBase(const QSqlDatabase& db)
{
    // ON CONFLICT DO NOTHING leaves rows that the standard data already holds, so the insert does
    // not fail on a seeded database. GB and KZ carry ISCODEGROUP=1, which the load test reads back
    // through the business of GB10301.
    ExecSql(db,
            QStringLiteral(
                "INSERT INTO OS_BUSINESS(BUSINESSTYPE,CAPTION,ORDERNUM,ISCODEGROUP) VALUES"
                " ('D','党组织',1,0),('A','人员',2,0),('GB','国标',5,1),('KZ','扩展',7,1) ON CONFLICT DO NOTHING"));
    // A01 and D01 are main single-record sets that new person and organization sets link from.
    // GB10301 is the template whose OS_FIELD rows AddCodeTable copies onto every new code table.
    ExecSql(db,
            QStringLiteral("INSERT INTO OS_TABLE(NAME,CAPTION,BUSINESSTYPE,ISMAINTABLE,ISSINGLERECORD) VALUES"
                           " ('A01','人员基本信息','A',1,1),('D01','党组织','D',1,1),('GB10301','代码集模板','GB',0,0)"
                           " ON CONFLICT DO NOTHING"));
    // The key sizes matter downstream: a new organization set must get D0107 with size 70, and the
    // four GB10301 items are what a new code table's metadata and model are compared against.
    ExecSql(
        db,
        QStringLiteral(
            "INSERT INTO OS_FIELD(TABLENAME,FIELDNAME,FIELDSIZE,ISKEY,ISNULLABLE) VALUES"
            " ('A01','A0000',50,1,0),('D01','D0107',70,1,0),('GB10301','CODE',8,1,0),('GB10301','CODE_NAME',80,0,1),"
            " ('GB10301','CODE_ABR2',60,0,1),('GB10301','SUP_CODE',8,0,1) ON CONFLICT DO NOTHING"));
    // Only A01 and D01 get a real table here, each holding just its key column. The refused-code
    // test later checks that A01 still exists.
    ExecSql(db, QStringLiteral("CREATE TABLE IF NOT EXISTS A01 (A0000 varchar(50))"));
    ExecSql(db, QStringLiteral("CREATE TABLE IF NOT EXISTS D01 (D0107 varchar(70))"));
}

// Takes the list by value, so the caller's list keeps its order. Sorting lets model, metadata and
// column lists be compared whatever order each source returns.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList realColumns(const QSqlDatabase& db, const QString& table)
{
    // PostgreSQL folds unquoted names to lower case, hence lower(?) on the name and upper() on the
    // columns to match the upper-case item names. ROW_ID is left out because multi-record sets
    // carry that hidden column without an item for it.
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT upper(column_name) FROM information_schema.columns WHERE "
                                         "table_schema='public' AND table_name=lower(?)"
                                         " AND upper(column_name)<>'ROW_ID'"),
                          {table});
    QStringList columns;
    while (q.next())
        columns << q.value(0).toString();
    return sorted(columns);
}

QStringList metadataItems(const QSqlDatabase& db, const QString& table)
{
    // TABLENAME is compared exactly, so callers pass the upper-case name the manager stores.
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT FIELDNAME FROM OS_FIELD WHERE TABLENAME=?"), {table});
    QStringList items;
    while (q.next())
        items << q.value(0).toString();
    return sorted(items);
}

QStringList modelItems(const TDBTable* table)
{
    QStringList items;
    // A null table yields an empty list rather than a crash, because the loop condition tests the
    // pointer before each access.
    for (int i = 0; table && i < table->FieldCount(); ++i)
        items << table->GetField(i)->FieldName;
    return sorted(items);
}

bool tableExists(const QSqlDatabase& db, const QString& name)
{
    // to_regclass gives NULL instead of an error for a missing relation, so a deleted table reads
    // as false.
    return QueryValue(db, QStringLiteral("SELECT to_regclass(lower(?)) IS NOT NULL"), {name}).toBool();
}

int rowsNaming(const QSqlDatabase& db, const QString& name)
{
    // Sums every metadata row that mentions the name in six tables, counting links and lookups
    // from either side. After a set is deleted, verifyAgreement expects the sum to be 0. The ?1
    // placeholder is replaced textually with the quoted name because it appears ten times.
    return QueryValue(db,
                      QStringLiteral("SELECT (SELECT count(*) FROM OS_TABLE WHERE NAME=?1) + (SELECT count(*) FROM "
                                     "OS_FIELD WHERE TABLENAME=?1)"
                                     " + (SELECT count(*) FROM OS_TABLELINK WHERE FROMTABLE=?1 OR TOTABLE=?1)"
                                     " + (SELECT count(*) FROM OS_LOOKUP WHERE SOURCETABLE=?1 OR FROMTABLE=?1)"
                                     " + (SELECT count(*) FROM OS_CUSTOM_TABLE WHERE TABLENAME=?1) + (SELECT count(*) "
                                     "FROM OS_CUSTOM_FIELD WHERE TABLENAME=?1)")
                          .replace(QStringLiteral("?1"), QStringLiteral("'%1'").arg(name)))
        .toInt();
}

// The model, a freshly loaded model, the metadata and the real table agree
// on the set and its items.
void verifyAgreement(TStructureDBManager& manager, TOpenStructure& model, const QSqlDatabase& db, const QString& name,
                     bool computedItems = false)
{
    // A second model loaded from the database proves a change was stored, not only applied in
    // memory.
    std::unique_ptr<TOpenStructure> reloaded = manager.LoadStructure();
    TDBTable* inModel = model.FindTable(name);
    TDBTable* inReloaded = reloaded->FindTable(name);
    // The set must be present or absent alike in the live model, the reloaded model and the real
    // tables.
    QCOMPARE(bool(inModel), bool(inReloaded));
    QCOMPARE(tableExists(db, name), bool(inModel));
    // When the set is gone, no metadata row of any kind may still name it.
    if (!inModel) {
        QCOMPARE(rowsNaming(db, name), 0);
        return;
    }
    // Items are compared as sorted lists of upper-case names from three sources: the live model,
    // the reload and OS_FIELD.
    QCOMPARE(modelItems(inModel), modelItems(inReloaded));
    QCOMPARE(modelItems(inModel), metadataItems(db, name));
    // With computedItems true, the real columns are not compared with the items.
    if (!computedItems)
        QCOMPARE(modelItems(inModel), realColumns(db, name));
    QCOMPARE(inModel->Caption, inReloaded->Caption);
    QCOMPARE(inModel->IsSingleRecord, inReloaded->IsSingleRecord);
}

// The name may be given in any case; the manager stores it upper-cased, so "x91" comes back as
// X91. OrderNum 90 has no effect on the checks.
std::unique_ptr<TDBTable> newSet(const QString& name, bool single = false)
{
    auto t = std::make_unique<TDBTable>();
    t->Name = name;
    t->Caption = QStringLiteral("测试信息集");
    t->OwnerType = otSelf;
    t->IsSingleRecord = single;
    t->OrderNum = 90;
    return t;
}

// Giving a code table adds a lookup from the template's CODE item that displays CODE_ABR2, the
// layout every code table gets. Without one, the item is plain.
std::unique_ptr<TDBField> newItem(const QString& name, TDBFieldType type, int size, const QString& codeTable = {})
{
    auto f = std::make_unique<TDBField>();
    f->FieldName = name;
    f->Caption = QStringLiteral("测试信息项 ") + name;
    f->FieldType = type;
    f->FieldSize = size;
    f->OwnerType = otSelf;
    if (!codeTable.isEmpty()) {
        f->Lookup = std::make_unique<TLookupInfo>();
        f->Lookup->FromTable = codeTable;
        f->Lookup->FromField = QStringLiteral("CODE");
        f->Lookup->DisplayField = QStringLiteral("CODE_ABR2");
    }
    return f;
}
} // namespace

// Each slot builds its own TTestDatabase, calls ensureBase, and then works through a
// TStructureDBManager and the model it loads.
class TestStructureManager : public QObject {
    Q_OBJECT
private slots:
    // A hidden business (NOTUSEDBYADMIN=1) with a set, an item, a link into it and a lookup from
    // it checks that the load filters all four kinds of rows.
    void loadsInAHandfulOfStatements()
    {
        TTestDatabase t;
        ensureBase(t.db());
        // A hidden business type keeps its sets, items, links and lookups out.
        ExecSql(t.db(), QStringLiteral("INSERT INTO OS_BUSINESS(BUSINESSTYPE,NOTUSEDBYADMIN) VALUES ('H',1)"));
        // H01 and H0101 exist only as metadata; the load must skip them without needing real
        // tables.
        ExecSql(t.db(), QStringLiteral("INSERT INTO OS_TABLE(NAME,BUSINESSTYPE) VALUES ('H01','H')"));
        ExecSql(t.db(), QStringLiteral("INSERT INTO OS_FIELD(TABLENAME,FIELDNAME) VALUES ('H01','H0101')"));
        // This link starts at a visible set, A01, so it can be dropped only because its target
        // belongs to the hidden business.
        ExecSql(
            t.db(),
            QStringLiteral(
                "INSERT INTO OS_TABLELINK(FROMTABLE,FROMFIELD,TOTABLE,TOFIELD) VALUES ('A01','A0000','H01','A0000')"));
        ExecSql(t.db(),
                QStringLiteral(
                    "INSERT INTO OS_LOOKUP(SOURCETABLE,SOURCEFIELD,FROMTABLE) VALUES ('H01','H0101','GB10301')"));
        // The manager counts the statements it runs from here on.
        TStructureDBManager manager(t.db());
        std::unique_ptr<TOpenStructure> s = manager.LoadStructure();
        // The whole structure loads in exactly five statements, however many sets there are, so a
        // query issued per set or per item would break this.
        QCOMPARE(manager.StatementCount(), 5);
        QVERIFY(!s->FindBusiness(QStringLiteral("H")));
        QVERIFY(!s->FindTable(QStringLiteral("H01")));
        QVERIFY(!s->FindField(QStringLiteral("H0101")));
        QVERIFY(!s->FindLink(QStringLiteral("A01"), QStringLiteral("H01"), true));
        // Every set of a loaded business is in the model.
        int sets = 0;
        // Summing the sets of every loaded business and comparing with a SQL count of non-hidden
        // sets shows that no visible set is lost.
        for (int i = 0; i < s->BusinessCount(); ++i)
            sets += s->GetBusiness(i)->TableCount();
        QCOMPARE(sets,
                 QueryValue(t.db(),
                            QStringLiteral("SELECT count(*) FROM OS_TABLE t JOIN OS_BUSINESS b ON "
                                           "b.BUSINESSTYPE=t.BUSINESSTYPE WHERE b.NOTUSEDBYADMIN=0"))
                     .toInt());
        // The lower-case lookup finds GB10301, so FindTable ignores case.
        QCOMPARE(s->FindTable(QStringLiteral("gb10301"))->Business->IsCodeGroup, true);
    }

    // One set through its whole life, with a code table beside it.
    void setLifecycle()
    {
        // The code table is made first so that a person item can refer to it; this is also why it
        // can only be deleted after that set.
        TTestDatabase t;
        const QSqlDatabase db = t.db();
        ensureBase(db);
        TStructureDBManager manager(db);
        std::unique_ptr<TOpenStructure> model = manager.LoadStructure();
        TBusiness* persons = model->FindBusiness(QStringLiteral("A"));
        TBusiness* ownCodes = model->FindBusiness(QStringLiteral("KZ"));

        // A code table gets the fixed layout and the template's items.
        auto code = newSet(QStringLiteral("kzx1"));
        // The caption is changed later through UpdateCodeTable and read back from a fresh load.
        code->Caption = QStringLiteral("测试代码");
        // Passing "kzx1" gives KZX1, with a fixed set of 15 real columns and metadata items copied
        // from GB10301.
        TDBTable* codeTable = manager.AddCodeTable(ownCodes, std::move(code));
        QCOMPARE(codeTable->Name, QStringLiteral("KZX1"));
        QCOMPARE(realColumns(db, QStringLiteral("KZX1")).size(), 15);
        QCOMPARE(metadataItems(db, QStringLiteral("KZX1")), metadataItems(db, QStringLiteral("GB10301")));
        QCOMPARE(modelItems(codeTable), metadataItems(db, QStringLiteral("GB10301")));
        // Codes are inserted straight into the table, bypassing the manager, so that DeleteCode
        // has rows to act on.
        ExecSql(db, QStringLiteral("INSERT INTO KZX1(CODE,CODE_NAME,INVALID) VALUES ('1','甲','1'),('2','乙','1')"));
        // Only code 2 goes; string_agg over the remaining rows must read exactly "1".
        manager.DeleteCode(QStringLiteral("KZX1"), QStringLiteral("2"));
        QCOMPARE(QueryValue(db, QStringLiteral("SELECT string_agg(CODE, ',') FROM KZX1")).toString(),
                 QStringLiteral("1"));
        codeTable->Caption = QStringLiteral("测试代码二");
        manager.UpdateCodeTable(codeTable);
        QCOMPARE(manager.LoadStructure()->FindTable(QStringLiteral("KZX1"))->Caption, QStringLiteral("测试代码二"));

        // A multi-record person set: key A0000, hidden row identity, link from A01.
        TDBTable* set = manager.AddTable(persons, newSet(QStringLiteral("x91")));
        QCOMPARE(set->Name, QStringLiteral("X91"));
        QVERIFY(set->FindField(QStringLiteral("A0000"))->IsKey);
        // information_schema keeps names in lower case, hence 'x91' and 'row_id'.
        QVERIFY(
            QueryValue(
                db,
                QStringLiteral(
                    "SELECT count(*) FROM information_schema.columns WHERE table_name='x91' AND column_name='row_id'"))
                .toInt()
            == 1);
        // The new set joins the link graph, so the path from A01 is the two sets alone.
        QCOMPARE(model->Graph().PathNames(QStringLiteral("A01"), QStringLiteral("X91")), (QStringList{"A01", "X91"}));
        // The join text keeps its leading space and uses a LEFT JOIN on the shared key A0000.
        QCOMPARE(model->FindLink(QStringLiteral("A01"), QStringLiteral("X91"), false)->JoinText(),
                 QStringLiteral(" LEFT JOIN X91 on A01.A0000 = X91.A0000"));
        verifyAgreement(manager, *model, db, QStringLiteral("X91"));

        // The item is added as "x9101" but later found as X9101, and verifyAgreement requires the
        // stored name to be upper case.
        manager.AddFieldWithColumn(set, newItem(QStringLiteral("x9101"), dbftString, 20));
        manager.AddFieldWithColumn(set, newItem(QStringLiteral("X9102"), dbftInt, 0));
        // A double item becomes a numeric column, as the data_type check below shows.
        manager.AddFieldWithColumn(set, newItem(QStringLiteral("X9103"), dbftDouble, 0));
        // The lookup names "kzx1" in lower case; a fresh load reports KZX1.
        manager.AddFieldWithColumn(set, newItem(QStringLiteral("X9104"), dbftString, 8, QStringLiteral("kzx1")));
        verifyAgreement(manager, *model, db, QStringLiteral("X91"));
        QCOMPARE(
            QueryValue(
                db,
                QStringLiteral(
                    "SELECT data_type FROM information_schema.columns WHERE table_name='x91' AND column_name='x9103'"))
                .toString(),
            QStringLiteral("numeric"));
        QCOMPARE(manager.LoadStructure()->FindField(QStringLiteral("X9104"))->Lookup->FromTable,
                 QStringLiteral("KZX1"));

        // Changing an item's size alters its column; captions and flags follow.
        ExecSql(db, QStringLiteral("INSERT INTO X91(A0000,X9101) VALUES ('p1','二十个字符以内')"));
        TDBField* text = set->FindField(QStringLiteral("X9101"));
        text->FieldSize = 40;
        text->Caption = QStringLiteral("改过的名称");
        // One UpdateField call alters the column length and stores the new caption.
        manager.UpdateField(text);
        QCOMPARE(QueryValue(db,
                            QStringLiteral("SELECT character_maximum_length FROM information_schema.columns WHERE "
                                           "table_name='x91' AND column_name='x9101'"))
                     .toInt(),
                 40);
        QCOMPARE(manager.LoadStructure()->FindField(QStringLiteral("X9101"))->Caption, QStringLiteral("改过的名称"));
        QCOMPARE(QueryValue(db, QStringLiteral("SELECT X9101 FROM X91")).toString(), QStringLiteral("二十个字符以内"));
        set->Caption = QStringLiteral("改过的信息集");
        // Only metadata changes here; verifyAgreement then checks that the caption persists.
        manager.UpdateTable(set);
        verifyAgreement(manager, *model, db, QStringLiteral("X91"));

        // Deleting an item removes it from the model as well as from the metadata and the column.
        manager.DeleteField(set->FindField(QStringLiteral("X9102")));
        QVERIFY(!model->FindField(QStringLiteral("X9102")));
        verifyAgreement(manager, *model, db, QStringLiteral("X91"));

        // A code table still in use is not deleted.
        try {
            // The set still holds X9104 with a lookup into KZX1, so deletion must throw.
            manager.DeleteTable(codeTable);
            QFAIL("deleted a code table in use");
        } catch (const EDatabaseError& e) {
            // The message names the item using the code table in the form set.item.
            QVERIFY2(e.message().contains(QStringLiteral("X91.X9104")), qPrintable(e.message()));
        }
        // After the refusal, the code table is intact everywhere.
        verifyAgreement(manager, *model, db, QStringLiteral("KZX1"));

        // Deleting the set also removes its link from A01 and its graph node; verifyAgreement
        // checks that no metadata row names X91.
        manager.DeleteTable(set);
        verifyAgreement(manager, *model, db, QStringLiteral("X91"));
        QVERIFY(!model->FindLink(QStringLiteral("A01"), QStringLiteral("X91"), true));
        QVERIFY(!model->Graph().FindNode(QStringLiteral("X91")));
        // Once X91 is gone, nothing uses KZX1 any more, so this delete succeeds.
        manager.DeleteTable(model->FindTable(QStringLiteral("KZX1")));
        verifyAgreement(manager, *model, db, QStringLiteral("KZX1"));
    }

    void organizationSetKeyedByOrganizationCode()
    {
        TTestDatabase t;
        ensureBase(t.db());
        TStructureDBManager manager(t.db());
        std::unique_ptr<TOpenStructure> model = manager.LoadStructure();
        // The organization business takes its key from D01, with the same D0107 size of 70. The
        // true passed to newSet makes this a single-record set.
        TDBTable* set = manager.AddTable(model->FindBusiness(QStringLiteral("D")), newSet(QStringLiteral("DX1"), true));
        const TDBField* key = set->FindField(QStringLiteral("D0107"));
        QVERIFY(key && key->IsKey && key->FieldSize == 70);
        // The new set is linked from D01.
        QVERIFY(model->FindLink(QStringLiteral("D01"), QStringLiteral("DX1"), false));
        // A single-record set gets no row_id column.
        QCOMPARE(
            QueryValue(
                t.db(),
                QStringLiteral(
                    "SELECT count(*) FROM information_schema.columns WHERE table_name='dx1' AND column_name='row_id'"))
                .toInt(),
            0);
        // A double key item gets a plain column without a primary key.
        auto amount = newItem(QStringLiteral("DX101"), dbftDouble, 0);
        // Marking a double item as key still leaves the table without any PRIMARY KEY constraint.
        amount->IsKey = true;
        manager.AddFieldWithColumn(set, std::move(amount));
        QCOMPARE(QueryValue(t.db(),
                            QStringLiteral("SELECT count(*) FROM information_schema.table_constraints WHERE "
                                           "table_name='dx1' AND constraint_type='PRIMARY KEY'"))
                     .toInt(),
                 0);
        verifyAgreement(manager, *model, t.db(), QStringLiteral("DX1"));
    }

    void badCodeRefusedAndNothingChanges_data()
    {
        // kind picks the operation: set, item, or anything else for a code table. message is a
        // substring the error must contain.
        QTest::addColumn<QString>("kind"); // set, item, code table
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // The code holds a quote and statement text. The test then checks that every count is
        // unchanged and that A01 still exists.
        QTest::newRow("set with a quote") << "set"
                                          << "X9'; DROP TABLE A01;--"
                                          << "信息集代码“X9'; DROP TABLE A01;--”无效";
        // Reserved words are reported in upper case ("table" shows as TABLE), while invalid codes
        // appear as typed.
        QTest::newRow("set reserved") << "set"
                                      << "table"
                                      << "信息集代码“TABLE”是数据库保留字";
        QTest::newRow("set digit first") << "set"
                                         << "1X"
                                         << "信息集代码“1X”无效";
        // An item code must begin with the code of its own set, here X92.
        QTest::newRow("item of another set") << "item"
                                             << "A0199"
                                             << "必须以所属信息集代码“X92”开头";
        QTest::newRow("item with a blank") << "item"
                                           << "X92 01"
                                           << "信息项代码“X92 01”无效";
        QTest::newRow("code table reserved") << "code"
                                             << "user"
                                             << "代码集编号“USER”是数据库保留字";
        QTest::newRow("code table with a dash") << "code"
                                                << "KZ-1"
                                                << "代码集编号“KZ-1”无效";
    }
    // Each row refuses one bad code, and the counts and the model must stay as they were.
    void badCodeRefusedAndNothingChanges()
    {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, message);
        TTestDatabase t;
        const QSqlDatabase db = t.db();
        ensureBase(db);
        TStructureDBManager manager(db);
        std::unique_ptr<TOpenStructure> model = manager.LoadStructure();
        // X92 is created beforehand so that item rows have a set; it is part of the before and
        // after state.
        TDBTable* set = manager.AddTable(model->FindBusiness(QStringLiteral("A")), newSet(QStringLiteral("X92")));
        // Five counts are joined into one string: sets, items, links, all ordinary tables
        // (pg_class relkind 'r') and the columns of x92. Any stray row, table or column therefore
        // changes it.
        const QString countSql = QStringLiteral(
            "SELECT (SELECT count(*) FROM OS_TABLE) || '/' || (SELECT count(*) FROM OS_FIELD) || '/' ||"
            " (SELECT count(*) FROM OS_TABLELINK) || '/' || (SELECT count(*) FROM pg_class WHERE relkind='r') || '/' ||"
            " (SELECT count(*) FROM information_schema.columns WHERE table_name='x92')");
        const QString before = QueryValue(db, countSql).toString();
        const int itemsBefore = set->FieldCount();
        // Whatever the kind, the call must throw before anything is written.
        try {
            if (kind == QLatin1String("set"))
                manager.AddTable(model->FindBusiness(QStringLiteral("A")), newSet(code));
            else if (kind == QLatin1String("item"))
                manager.AddFieldWithColumn(set, newItem(code, dbftString, 10));
            else
                manager.AddCodeTable(model->FindBusiness(QStringLiteral("KZ")), newSet(code));
            QFAIL("a bad code was accepted");
        } catch (const EVarnelError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        // Unchanged counts show that nothing reached the database, including any partial table.
        QCOMPARE(QueryValue(db, countSql).toString(), before);
        // The model's item count is also unchanged, so the code is rejected before the model
        // changes.
        QCOMPARE(set->FieldCount(), itemsBefore);
        QVERIFY(tableExists(db, QStringLiteral("A01")));
    }

    // A statement failing halfway leaves neither a table nor metadata, and the
    // failure reaches the caller.
    void failedChangeLeavesNothing()
    {
        TTestDatabase t;
        const QSqlDatabase db = t.db();
        ensureBase(db);
        // X93 exists as a set row only, in a business that ensureBase does not add, so adding X93
        // collides in the metadata.
        ExecSql(db, QStringLiteral("INSERT INTO OS_TABLE(NAME,BUSINESSTYPE) VALUES ('X93','Z')")); // metadata only
        // X94 exists as a table only, so creating it collides in the database.
        ExecSql(db, QStringLiteral("CREATE TABLE X94 (A0000 varchar(50))")); // table only
        TStructureDBManager manager(db);
        std::unique_ptr<TOpenStructure> model = manager.LoadStructure();
        TBusiness* persons = model->FindBusiness(QStringLiteral("A"));

        // The failure surfaces as EDatabaseError. Neither a real table nor key item rows for X93
        // remain, so the steps before the failing one were undone.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, manager.AddTable(persons, newSet(QStringLiteral("X93"))));
        QVERIFY(!tableExists(db, QStringLiteral("X93")));
        QCOMPARE(QueryValue(db, QStringLiteral("SELECT count(*) FROM OS_FIELD WHERE TABLENAME='X93'")).toInt(), 0);
        // Here the table creation fails, and no OS_TABLE row for X94 is left behind.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, manager.AddTable(persons, newSet(QStringLiteral("X94"))));
        QCOMPARE(QueryValue(db, QStringLiteral("SELECT count(*) FROM OS_TABLE WHERE NAME='X94'")).toInt(), 0);
        // Neither failed set reached the model.
        QVERIFY(!model->FindTable(QStringLiteral("X93")) && !model->FindTable(QStringLiteral("X94")));

        // An item whose column cannot be made (a string without length) adds nothing.
        TDBTable* set = manager.AddTable(persons, newSet(QStringLiteral("X95")));
        // A string item of size 0 throws EVarnelError.
        QVERIFY_THROWS_EXCEPTION(EVarnelError,
                                 manager.AddFieldWithColumn(set, newItem(QStringLiteral("X9501"), dbftString, 0)));
        // A coded item whose code-table name is not a name adds no column.
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError,
            manager.AddFieldWithColumn(set, newItem(QStringLiteral("X9502"), dbftString, 5, QStringLiteral("KZ;X"))));
        verifyAgreement(manager, *model, db, QStringLiteral("X95"));
        // A change of type the stored values cannot follow is rolled back whole.
        manager.AddFieldWithColumn(set, newItem(QStringLiteral("X9503"), dbftString, 5));
        ExecSql(db, QStringLiteral("INSERT INTO X95(A0000,X9503) VALUES ('p','abc')"));
        TDBField* item = set->FindField(QStringLiteral("X9503"));
        // Both the type and the caption change, so a partial save would show up in either one.
        item->FieldType = dbftInt;
        item->Caption = QStringLiteral("不该保存");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, manager.UpdateField(item));
        // FIELDTYPE is stored as the type's name; the concatenation must still read as the old
        // type followed by the old caption.
        QCOMPARE(QueryValue(db, QStringLiteral("SELECT FIELDTYPE||CAPTION FROM OS_FIELD WHERE FIELDNAME='X9503'"))
                     .toString(),
                 QStringLiteral("dbftString测试信息项 X9503"));
    }

    // A change of an item's type or length goes through only when every stored
    // value comes through it unchanged; otherwise it is refused with the count
    // of the values that do not fit, and item, column and values stay as they were.
    void typeOrLengthChangeKeepsTheValues_data()
    {
        // Types are passed as int and cast back to TDBFieldType in the test.
        QTest::addColumn<int>("fromType");
        QTest::addColumn<int>("fromSize");
        QTest::addColumn<int>("toType");
        QTest::addColumn<int>("toSize");
        QTest::addColumn<QStringList>("stored"); // "<null>" stores NULL
        // notFitting is the count expected at the start of the error message; 0 means UpdateField
        // succeeds.
        QTest::addColumn<int>("notFitting"); // 0: the change is made
        // after lists the values as read back through ::text once the update is done or refused.
        QTest::addColumn<QStringList>("after"); // the values as text afterwards
        using L = QStringList;
        // Lengths count characters, not bytes. The nine-character name does not fit a length of 2,
        // "欧阳" is exactly 2, and NULL always fits, so 1 value does not fit.
        QTest::newRow("shorter text, a name too long")
            << int(dbftString) << 20 << int(dbftString) << 2 << L{"欧阳建国同志甲乙丙", "欧阳", "<null>"} << 1
            << L{"欧阳建国同志甲乙丙", "欧阳", "<null>"};
        QTest::newRow("shorter text, every value fits")
            << int(dbftString) << 20 << int(dbftString) << 4 << L{"欧阳", "甲乙丙丁"} << 0 << L{"欧阳", "甲乙丙丁"};
        // "20240131" has 8 characters, more than 6, so 1 value does not fit and nothing changes.
        QTest::newRow("date item shortened below its values")
            << int(dbftDate) << 8 << int(dbftDate) << 6 << L{"20240131", "202401"} << 1 << L{"20240131", "202401"};
        // An empty string converts to NULL rather than counting as a value that does not fit.
        QTest::newRow("text to whole numbers, blank becomes empty")
            << int(dbftString) << 12 << int(dbftInt) << 0 << L{"12", "-7", "", "<null>"} << 0
            << L{"12", "-7", "<null>", "<null>"};
        // Only "12" converts back to the same text. Of "1.5", "abc", "007", "3000000000" and " 4",
        // none does, giving 5; so a leading zero, a leading space and a too-large number are
        // refused too.
        QTest::newRow("text to whole numbers, fraction, word, leading zero, too big")
            << int(dbftString) << 12 << int(dbftInt) << 0 << L{"12", "1.5", "abc", "007", "3000000000", " 4"} << 5
            << L{"12", "1.5", "abc", "007", "3000000000", " 4"};
        // "3.14159" has more places than the decimal column keeps, so 1 value does not fit.
        QTest::newRow("text to decimal, three places")
            << int(dbftString) << 12 << int(dbftDouble) << 0 << L{"1.25", "3.14159"} << 1 << L{"1.25", "3.14159"};
        // The decimal column reads "10" back as "10.00", which is still the same number.
        // "-9999999999.99" fits, and the text length of 14 holds it beforehand.
        QTest::newRow("text to decimal, every value fits")
            << int(dbftString) << 14 << int(dbftDouble) << 0 << L{"1.25", "10", "-9999999999.99"} << 0
            << L{"1.25", "10.00", "-9999999999.99"};
        // "2.50" would lose its fraction; "2.00" alone would be accepted.
        QTest::newRow("decimal to whole number, a fraction")
            << int(dbftDouble) << 0 << int(dbftInt) << 0 << L{"2.00", "2.50"} << 1 << L{"2.00", "2.50"};
        // Whole values such as "2.00" read back as "2" after the change.
        QTest::newRow("decimal to whole number, whole values")
            << int(dbftDouble) << 0 << int(dbftInt) << 0 << L{"2.00", "-3"} << 0 << L{"2", "-3"};
        // In the decimal column "1" reads as "1.00", which is 4 characters and fits. "12.50" is 5
        // characters and does not, giving 1.
        QTest::newRow("decimal to short text")
            << int(dbftDouble) << 0 << int(dbftString) << 4 << L{"12.50", "1"} << 1 << L{"12.50", "1.00"};
        QTest::newRow("whole number to text that holds it")
            << int(dbftInt) << 0 << int(dbftString) << 3 << L{"5", "123"} << 0 << L{"5", "123"};
        // "123" and "-10" are each 3 characters, more than 2, so 2 values do not fit.
        QTest::newRow("whole number to text too short")
            << int(dbftInt) << 0 << int(dbftString) << 2 << L{"5", "123", "-10"} << 2 << L{"5", "123", "-10"};
    }
    // Each row starts a new database, adds item X9601 with the old type and size, stores the
    // values, changes the item and compares the column, the metadata and the values.
    void typeOrLengthChangeKeepsTheValues()
    {
        QFETCH(int, fromType);
        QFETCH(int, fromSize);
        QFETCH(int, toType);
        QFETCH(int, toSize);
        QFETCH(QStringList, stored);
        QFETCH(int, notFitting);
        QFETCH(QStringList, after);
        TTestDatabase t;
        const QSqlDatabase db = t.db();
        ensureBase(db);
        TStructureDBManager manager(db);
        std::unique_ptr<TOpenStructure> model = manager.LoadStructure();
        TDBTable* set = manager.AddTable(model->FindBusiness(QStringLiteral("A")), newSet(QStringLiteral("X96")));
        TDBField* item =
            manager.AddFieldWithColumn(set, newItem(QStringLiteral("X9601"), TDBFieldType(fromType), fromSize));
        // Keys p00, p01 and so on are zero-padded so that ORDER BY A0000 returns rows in insertion
        // order for up to 100 values. "<null>" is inserted as a null QVariant.
        for (int i = 0; i < stored.size(); ++i)
            ExecSql(db, QStringLiteral("INSERT INTO X96(A0000,X9601) VALUES (?,?)"),
                    {QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')),
                     stored[i] == QLatin1String("<null>") ? QVariant() : QVariant(stored[i])});
        // Values are read as text, with the marker in place of NULL, so they compare directly with
        // the row's after list.
        auto values = [&]() {
            QStringList list;
            QSqlQuery q = ExecSql(db, QStringLiteral("SELECT coalesce(X9601::text, '<null>') FROM X96 ORDER BY A0000"));
            while (q.next())
                list << q.value(0).toString();
            return list;
        };
        // The column's type, followed by its length when it has one, shows whether the column
        // changed.
        const QString columnSql = QStringLiteral(
            "SELECT data_type || coalesce('(' || character_maximum_length || ')', '') FROM information_schema.columns"
            " WHERE table_name='x96' AND column_name='x9601'");
        const QString metadataSql =
            QStringLiteral("SELECT FIELDTYPE||'/'||FIELDSIZE FROM OS_FIELD WHERE FIELDNAME='X9601'");
        const QString columnBefore = QueryValue(db, columnSql).toString();
        const QString metadataBefore = QueryValue(db, metadataSql).toString();

        item->FieldType = TDBFieldType(toType);
        item->FieldSize = toSize;
        // The caption "姓名" is what the error message starts with, followed by the count.
        item->Caption = QStringLiteral("姓名");
        if (notFitting > 0) {
            try {
                manager.UpdateField(item);
                QFAIL("a change that loses stored values was made");
            } catch (const EDatabaseError& e) {
                QVERIFY2(e.message().startsWith(QStringLiteral("信息项“姓名”有 %1 个值").arg(notFitting)),
                         qPrintable(e.message()));
                // The message has a fixed ending, so only the start carries the caption and the
                // count.
                QVERIFY2(e.message().endsWith(QStringLiteral("不能修改！")), qPrintable(e.message()));
            }
            // After a refusal, both the column and the metadata must be exactly as before.
            QCOMPARE(QueryValue(db, columnSql).toString(), columnBefore);
            QCOMPARE(QueryValue(db, metadataSql).toString(), metadataBefore);
        } else {
            manager.UpdateField(item);
            // On success, the metadata holds the new type name and size, and the column differs
            // from before.
            QCOMPARE(QueryValue(db, metadataSql).toString(),
                     FieldTypeName(TDBFieldType(toType)) + QLatin1Char('/') + QString::number(toSize));
            QVERIFY(QueryValue(db, columnSql).toString() != columnBefore);
        }
        // In both cases the stored values must match the expected text.
        QCOMPARE(values(), after);
    }

    void customStructureRoundTrip()
    {
        TTestDatabase t;
        const QSqlDatabase db = t.db();
        ensureBase(db);
        TStructureDBManager manager(db);
        std::unique_ptr<TOpenStructure> model = manager.LoadStructure();
        // Three string items give custom fields to choose from; X9602 is deliberately left out.
        TDBTable* set = manager.AddTable(model->FindBusiness(QStringLiteral("A")), newSet(QStringLiteral("X96")));
        for (const char* item : {"X9601", "X9602", "X9603"})
            manager.AddFieldWithColumn(set, newItem(QLatin1String(item), dbftString, 10));
        // The custom business row is written directly; the manager is then used only for the
        // custom tables and fields.
        ExecSql(db,
                QStringLiteral(
                    "INSERT INTO OS_CUSTOM_BUSINESS(BUSINESSTYPE,CAPTION,ORDERNUM) VALUES ('TestMember','测试',99)"));

        // The custom business holds the set at order 3. Its fields are A0000, X9603 and X9601,
        // numbered 1 to 3 in that order.
        auto business = std::make_shared<TCustomBusiness>();
        business->SetName(QStringLiteral("TestMember"));
        auto custom = std::make_shared<TCustomDBTable>();
        custom->SetTable(set);
        custom->SetOrder(3);
        business->AddTable(custom);
        int order = 1;
        for (const char* item : {"A0000", "X9603", "X9601"}) {
            auto f = std::make_shared<TCustomDBField>();
            f->SetField(set->FindField(QLatin1String(item)));
            f->SetOrder(order++);
            custom->AddField(f);
        }
        // The second save must replace the rows, not add copies, or the field list loaded below
        // would repeat.
        manager.SaveCustomTable(custom.get(), true);
        manager.SaveCustomTable(custom.get(), true); // saving again rewrites, never duplicates

        // Loading resolves against the model. The lower-case names find TestMember and X96, so
        // these finds ignore case.
        std::unique_ptr<TCustomStructure> loaded = manager.LoadCustomStructure(model.get());
        const TCustomDBTable* back =
            loaded->FindBusiness(QStringLiteral("testmember"))->FindTable(QStringLiteral("x96"));
        QVERIFY(back);
        QCOMPARE(back->Order(), 3);
        QStringList items;
        for (int i = 0; i < back->FieldCount(); ++i)
            items << back->GetField(i)->Name();
        // Fields come back in their saved order, not sorted by name.
        QCOMPARE(items, (QStringList{"A0000", "X9603", "X9601"}));

        custom->SetOrder(7);
        // The reorder stores the new order 7, and DeleteCustomField drops X9603, leaving 2 fields.
        manager.ReorderCustomTables({custom.get()});
        manager.DeleteCustomField(custom->FindField(QStringLiteral("X9603")));
        loaded = manager.LoadCustomStructure(model.get());
        back = loaded->FindBusiness(QStringLiteral("TestMember"))->FindTable(QStringLiteral("X96"));
        QCOMPARE(back->Order(), 7);
        QCOMPARE(back->FieldCount(), 2);
        // Deleting an item takes its custom rows along.
        manager.DeleteField(set->FindField(QStringLiteral("X9601")));
        QCOMPARE(manager.LoadCustomStructure(model.get())
                     ->FindBusiness(QStringLiteral("TestMember"))
                     ->FindTable(QStringLiteral("X96"))
                     ->FieldCount(),
                 1);
        // After the custom table is deleted, the business no longer lists X96.
        manager.DeleteCustomTable(custom.get());
        QVERIFY(!manager.LoadCustomStructure(model.get())
                     ->FindBusiness(QStringLiteral("TestMember"))
                     ->FindTable(QStringLiteral("X96")));
    }

    void enumTextsLoadPerGroup()
    {
        TTestDatabase t;
        // Rows for the two test enum types are removed first, so the insert does not clash with
        // rows left in the database.
        ExecSql(t.db(), QStringLiteral("DELETE FROM SYS_ENUM_MAPPING WHERE ENUMTYPE IN ('tst1','tst2')"));
        // The rows of tst1 are inserted out of ORDERNUM order, so the expected name and text lists
        // show that sorting uses ORDERNUM.
        ExecSql(t.db(),
                QStringLiteral("INSERT INTO SYS_ENUM_MAPPING(ENUMTYPE,ENUM,TEXT,ORDERNUM) VALUES"
                               " ('tst1','b','乙',2),('tst1','a','甲',1),('tst2','x','叉',1)"));
        TUtilDBManager util(t.db());
        const TEnumMapping& m = util.LoadEnumMapping();
        QCOMPARE(m.Names(QStringLiteral("tst1")), (QStringList{"a", "b"}));
        QCOMPARE(m.Texts(QStringLiteral("tst1")), (QStringList{"甲", "乙"}));
        // ToText maps one name of one group to its text.
        QCOMPARE(m.ToText(QStringLiteral("tst2"), QStringLiteral("x")), QStringLiteral("叉"));
        // A second call returns the same object, so the mapping is loaded once and then kept.
        QCOMPARE(&util.LoadEnumMapping(), &m);
    }
};

// QTEST_GUILESS_MAIN supplies main without a GUI application. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestStructureManager)
#include "tst_structure_manager.moc"

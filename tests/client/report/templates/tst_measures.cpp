// Measure sets and measures on a real database: names, deleting, and the
// condition test that never runs a second statement nor writes.

#include "client/query/SQLBuilder.h"
#include "client/report/templates/Measures.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/database/SqlExec.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

// Tests TMeasureStore against a fresh test database for each test. init loads CurrentStructure and
// CurrentCustomStructure from that database and cleanup resets them, because builder looks fields
// up through them. The tests cover set names and where measures may go, deleting a set only after
// its measures, ValidateCondition and SaveMeasure on function-valued conditions that try to add
// statements or writes, and the measures the database ships with. After each condition case the
// test checks that A01 and the measure count are as expected and that the connection still runs a
// query and creates a temp table.
class TstMeasures : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void setNames();
    void deleteSetAfterItsMeasures();
    void conditionTest_data();
    void conditionTest();
    void fixedMeasuresAreRead();

private:
    std::unique_ptr<TSQLBuilder> builder(const QString& item, TConditionOperator op, const QString& value,
                                         TConditionValueType type = cvNormal);
    std::unique_ptr<TTestDatabase> m_database;
};

void TstMeasures::init()
{
    m_database = std::make_unique<TTestDatabase>();
    CurrentStructure = TStructureDBManager(m_database->db()).LoadStructure();
    // The custom structure is loaded against the structure just read, so the structure has to come
    // first.
    CurrentCustomStructure = TStructureDBManager(m_database->db()).LoadCustomStructure(CurrentStructure.get());
}

void TstMeasures::cleanup()
{
    // The globals are reset in the reverse order of loading, before the database goes.
    CurrentCustomStructure.reset();
    CurrentStructure.reset();
    m_database.reset();
}

// Builds a query on A01 with one condition on the named A01 field. The value type is cvNormal by
// default; conditionTest passes cvFunction for its expression values.
std::unique_ptr<TSQLBuilder> TstMeasures::builder(const QString& item, TConditionOperator op, const QString& value,
                                                  TConditionValueType type)
{
    auto b = std::make_unique<TSQLBuilder>(CurrentCustomStructure.get());
    b->SetMainTable(QStringLiteral("A01"));
    auto condition = MakeItemCondition(CurrentStructure->FindField(QStringLiteral("A01"), item), op, value);
    condition->ValueType = type;
    b->AddCondition(condition);
    return b;
}

void TstMeasures::setNames()
{
    TMeasureStore store(m_database->db());
    // AddSet returns the new set's id, which later calls use as a parent or a target.
    const QString a = store.AddSet(MeasureRootId, QStringLiteral("年龄"), {});
    const QString b = store.AddSet(MeasureRootId, QStringLiteral("学历"), {});
    const QString child = store.AddSet(a, QStringLiteral("青年"), {});
    try {
        store.AddSet(b, QStringLiteral("青年"), {}); // another parent, still the same name
        QFAIL("a set name was used twice");
    } catch (const ERptRefused& e) {
        // The message is compared word for word, so its wording is part of what the store
        // promises.
        QCOMPARE(e.message(), QStringLiteral("指标集名称：青年已经存在！不能重复！请检查！"));
    }
    // Renaming b to a name already in use is refused just like adding a set with that name.
    QVERIFY_THROWS_EXCEPTION(ERptRefused, store.RenameSet(b, QStringLiteral("青年"), {}));
    // Keeping a set's own name is accepted, so the duplicate check leaves the set itself out. The
    // third argument is stored as Remarks.
    store.RenameSet(child, QStringLiteral("青年"), QStringLiteral("35岁以下"));
    QCOMPARE(store.Load(child).Remarks, QStringLiteral("35岁以下"));
    // The root set can be neither renamed nor deleted.
    QVERIFY_THROWS_EXCEPTION(ERptRefused, store.RenameSet(MeasureRootId, QStringLiteral("x"), {}));
    QVERIFY_THROWS_EXCEPTION(ERptRefused, store.DeleteSet(MeasureRootId));
    // Measures go only into a set without sets below it.
    QVERIFY_THROWS_EXCEPTION(ERptRefused, store.CheckCanHoldMeasures(a));
    // child has no sets below it, so this call must not throw.
    store.CheckCanHoldMeasures(child);
}

void TstMeasures::deleteSetAfterItsMeasures()
{
    TMeasureStore store(m_database->db());
    const QString set = store.AddSet(MeasureRootId, QStringLiteral("性别"), {});
    auto b = builder(QStringLiteral("A0104"), coEqual, QStringLiteral("1"));
    // The saved measure keeps one condition, A01 as its FromTable, and condition text that names
    // A0104.
    const QString id = store.SaveMeasure(*b, {}, set, QStringLiteral("男"), {});
    QCOMPARE(store.LoadConditions(id).size(), size_t(1));
    QCOMPARE(store.Load(id).FromTable, QStringLiteral("A01"));
    QVERIFY(store.Load(id).Condition.contains(QStringLiteral("A0104")));
    try {
        store.DeleteSet(set);
        QFAIL("a set with measures was deleted");
    } catch (const ERptRefused& e) {
        QCOMPARE(e.message(), QStringLiteral("下有指标!不能删除!请先删除其下级指标！"));
    }
    store.DeleteMeasure(id);
    QVERIFY(store.LoadConditions(id).empty());
    store.DeleteSet(set);
    // Only the root remains once the set and its measure are gone.
    QCOMPARE(int(store.LoadTree(false).size()), 1); // the top node
}

void TstMeasures::conditionTest_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("expression") << "UPPER('a')" << true;
    // Every row except "expression" must be refused: it carries a second statement, a write, or a
    // column that does not exist.
    QTest::newRow("second statement") << "1=1; DELETE FROM A01" << false;
    // The value closes a bracket early and opens one at its end, so the text stays balanced while
    // it holds extra statements. The next row adds a COMMIT between them.
    QTest::newRow("balanced escape") << "'x') MEASURETEST; DELETE FROM A01; SELECT * FROM (SELECT 1" << false;
    QTest::newRow("commit smuggled") << "'x') Q; COMMIT; DELETE FROM A01; SELECT * FROM (SELECT 1" << false;
    // A single query whose WITH part deletes rows, so refusing it takes more than splitting on
    // semicolons.
    QTest::newRow("write in a query") << "(WITH d AS (DELETE FROM A01 RETURNING A0101) SELECT MAX(A0101) FROM d)"
                                      << false;
    QTest::newRow("unknown column") << "A01.NOSUCH" << false;
}

void TstMeasures::conditionTest()
{
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    const QSqlDatabase db = m_database->db();
    // One organization and one person leave A01 with exactly one row, the count checked below.
    AddOrganization(db, QStringLiteral("001"), QString());
    AddPerson(db, QStringLiteral("P1"), QStringLiteral("001"));
    TMeasureStore store(db);
    const QString set = store.AddSet(MeasureRootId, QStringLiteral("测试"), {});
    auto b = builder(QStringLiteral("A0101"), coEqual, value, cvFunction);
    // An accepted value must pass both ValidateCondition and SaveMeasure. A refused value must
    // throw EMeasureCondition from both and leave no measure under the set.
    if (accepted) {
        store.ValidateCondition(*b);
        QVERIFY(!store.SaveMeasure(*b, {}, set, QStringLiteral("指标"), {}).isEmpty());
    } else {
        QVERIFY_THROWS_EXCEPTION(EMeasureCondition, store.ValidateCondition(*b));
        QVERIFY_THROWS_EXCEPTION(EMeasureCondition, store.SaveMeasure(*b, {}, set, QStringLiteral("指标"), {}));
    }
    // A01 still holds its single row, so no value deleted anything.
    QCOMPARE(QueryValue(db, QStringLiteral("SELECT COUNT(*) FROM A01")).toInt(), 1);
    QCOMPARE(QueryValue(db, QStringLiteral("SELECT COUNT(*) FROM T_MANAGER_MEASURE WHERE PARENTID = ?"), {set}).toInt(),
             accepted ? 1 : 0);
    // The connection is usable and outside any transaction afterwards.
    QCOMPARE(QueryValue(db, QStringLiteral("SELECT 1")).toInt(), 1);
    ExecSql(db, QStringLiteral("CREATE TEMP TABLE after_check (x int)"));
}

void TstMeasures::fixedMeasuresAreRead()
{
    TMeasureStore store(m_database->db());
    const auto fixed = store.LoadTree(true);
    // LoadTree(true) returns the shipped measures, with the root named first and every other row
    // marked as a statistic.
    QVERIFY(fixed.size() > 2);
    QCOMPARE(fixed.front().Name, QStringLiteral("统计指标"));
    for (const TMeasureRow& row : fixed)
        QVERIFY(row.IsStatistic || row.Id == QLatin1String(MeasureRootId));
    const QString measure = fixed.back().Id;
    // A shipped measure cannot be deleted.
    QVERIFY_THROWS_EXCEPTION(ERptRefused, store.DeleteMeasure(measure));
    // Every shipped condition passes the test.
    for (const TMeasureRow& row : fixed) {
        // Categories carry no conditions to test.
        if (row.IsCategory)
            continue;
        TSQLBuilder b(CurrentCustomStructure.get());
        b.SetMainTable(row.MainTable);
        for (const auto& c : store.LoadConditions(row.Id))
            b.AddCondition(c);
        // ValidateCondition throws on failure, and that failure ends the test.
        store.ValidateCondition(b);
    }
}

// QTEST_GUILESS_MAIN runs the tests on a QCoreApplication, since none of them creates widgets.
QTEST_GUILESS_MAIN(TstMeasures)
#include "tst_measures.moc"

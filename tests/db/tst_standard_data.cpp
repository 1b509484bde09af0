// The standard structure a fresh database starts with: the sets and items the
// windows rely on, their real tables, code tables, views and custom structures.

#include "common/database/SqlExec.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

// Runs the query through QueryValue and reads its first value as a 64-bit integer, so count(*)
// results and 0/1 flags compare directly against qint64 literals; a null or non-numeric value
// reads as 0.
qint64 count(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {})
{
    return QueryValue(db, sql, binds).toLongLong();
}

} // namespace

// Qt Test runs the private slots in declaration order, initTestCase first and cleanupTestCase
// last; each slot ending in _data feeds its rows to the test slot of the same name, which runs
// once per row.
class TestStandardData : public QObject {
    Q_OBJECT
    // One fresh database for all checks: they only read, and the view check
    // writes rows of its own keys into a different set per case.
    std::unique_ptr<TTestDatabase> m_database;

private slots:
    // The database is built once and shared by every slot. Rows that latestRecordViews inserts
    // stay in it for the slots that run after it.
    void initTestCase() { m_database = std::make_unique<TTestDatabase>(); }
    // Resetting the pointer destroys the TTestDatabase after the last slot, so it lives exactly as
    // long as the test run.
    void cleanupTestCase() { m_database.reset(); }

    // Every set and item the record windows use exists in the metadata and as
    // a real column of the right type; multi-record sets carry ROW_ID.
    void setsAndItems_data()
    {
        // Each row names a set, whether it must be flagged single-record in OS_TABLE, and the
        // items it must at least hold, separated by single spaces.
        QTest::addColumn<QString>("set");
        QTest::addColumn<bool>("single");
        QTest::addColumn<QString>("items");
        // The item lists are split on single spaces in setsAndItems, so a doubled space would
        // yield an empty item that can never be found.
        QTest::newRow("D01") << "D01" << true
                             << "D0107 D0101 D0127 D0121 D0123 D0144 D0171 D0174 D0177 D0178 D0179 D0181 D0184 D0191 "
                                "D0192 D0193 D0194 SORTID";
        QTest::newRow("D05") << "D05" << false << "D0107 D0501 D0507";
        QTest::newRow("D16") << "D16" << false
                             << "D0107 D1601A D1624 D1631 D1634 D1660 D1664 D1661 D1699 D1671 D1674 D1677 D1681 D1689 "
                                "D1691 D1692 D1694 D1697 SORTID";
        QTest::newRow("D30") << "D30" << false << "D0107 D3001 D3004 D3007 D3011 D3014 D3017 D3021 SORTID";
        QTest::newRow("A01") << "A01" << true
                             << "A0000 A0101 AKKY A0104 A0107A A0107 A0111 A0117 A0121 A0124 A0134 A0141 A0144 A0159 "
                                "A0160 A0162 A0181 A0184 A0193 SORTID";
        QTest::newRow("A02") << "A02" << false << "A0000 A0201 A0203 A0215 A0217 A0221 A0243 A0265";
        QTest::newRow("A06") << "A06" << false << "A0000 A0601 A0604 A0624 A0631 A0634";
        QTest::newRow("A08") << "A08" << false << "A0000 A0801 A0804 A0807 A0837 A0851 A0854";
        QTest::newRow("A14") << "A14" << false << "A0000 A1404 A1407A A1407 A1411A A1414 A1417 A1424";
        QTest::newRow("A98") << "A98" << false << "A0000 A9801 A9804 A9811 A9814 A9821 A9831";
        QTest::newRow("B01") << "B01" << true << "B0111 B0101A B0144 SORTID";
        QTest::newRow("C01") << "C01" << true << "A0000 C0101 C0104 C0121 C0122 C0123 C0124 C0177 C0181 C0184 C0187";
        QTest::newRow("C02") << "C02" << true
                             << "A0000 C0201A C0201 C0211 C0217 C0218 C0221A C0221 C0227 C0231 C0247 C0257";
        QTest::newRow("C03") << "C03" << true << "A0000 C0301 C0304 C0307 C0317 C0321 C0323 C0327";
        QTest::newRow("C06") << "C06" << false << "A0000 C0601 C0602 C0603 C0604 C0607";
        QTest::newRow("C09") << "C09" << true << "A0000 C0903 C0904 C0911 C0912 C0914 C0915 C0917 C0921 C0931 C0941";
        QTest::newRow("C12") << "C12" << true << "A0000 C1201 C1214 C1237 C1251 C1254 C1255 C1257";
        QTest::newRow("C62") << "C62" << true << "A0000 C6206 C6210 C6211 C6212 C6213 C6215";
    }
    // Checks one set in four steps: its single-record flag, its expected items in OS_FIELD, one
    // real column per metadata item with a matching type, and finally the exact column count of
    // the real table.
    void setsAndItems()
    {
        QFETCH(QString, set);
        QFETCH(bool, single);
        QFETCH(QString, items);
        const QSqlDatabase db = m_database->db();
        // The flag is read through count(), so true must be stored as 1 and false as 0.
        QCOMPARE(count(db, QStringLiteral("SELECT ISSINGLERECORD FROM OS_TABLE WHERE NAME = ?"), {set}),
                 qint64(single));

        // The metadata may hold more items than the row lists. The column-count check further down
        // ties the real table to this whole list, not just to the expected items.
        const QStringList metadataItems =
            QueryColumn(db, QStringLiteral("SELECT FIELDNAME FROM OS_FIELD WHERE TABLENAME = ?"), {set});
        // A missing item fails with a message such as "D05.D0501".
        for (const QString& item : items.split(QLatin1Char(' ')))
            QVERIFY2(metadataItems.contains(item), qPrintable(set + QLatin1Char('.') + item));

        // The real columns are exactly the items (and ROW_ID for multi-record
        // sets), typed as the item type says.
        QSqlQuery q = ExecSql(db,
                              QStringLiteral("SELECT f.FIELDNAME, f.FIELDTYPE, f.FIELDSIZE, c.data_type, "
                                             "c.character_maximum_length, f.ISKEY, c.is_nullable "
                                             "  FROM OS_FIELD f LEFT JOIN information_schema.columns c "
                                             "    ON c.table_schema = 'public' AND c.table_name = lower(f.TABLENAME) "
                                             "AND c.column_name = lower(f.FIELDNAME) "
                                             " WHERE f.TABLENAME = ?"),
                              {set});
        // Counts the items flagged ISKEY = 1. After the loop it must be exactly 1, so a set with
        // no key or with two keys fails.
        int keys = 0;
        while (q.next()) {
            const QString item = q.value(0).toString();
            const QString type = q.value(1).toString();
            const QString columnType = q.value(3).toString();
            // The LEFT JOIN leaves data_type null when no real column matches an item, and that
            // reads as an empty string here.
            QVERIFY2(!columnType.isEmpty(),
                     qPrintable(set + QLatin1Char('.') + item + QStringLiteral(" has no column")));
            // Only dbftInt and dbftDouble get their own column types. Every other item type, dates
            // and booleans included, must be a character varying column.
            if (type == QLatin1String("dbftInt"))
                QCOMPARE(columnType, QStringLiteral("integer"));
            else if (type == QLatin1String("dbftDouble"))
                QCOMPARE(columnType, QStringLiteral("numeric"));
            else {
                QCOMPARE(columnType, QStringLiteral("character varying"));
                // The declared length must match FIELDSIZE. For example, FIELDSIZE 20 requires
                // varchar(20). An unlimited varchar has a null length, which reads as 0 and
                // matches only FIELDSIZE 0.
                QCOMPARE(q.value(4).toInt(), q.value(2).toInt());
            }
            // The key column must be NOT NULL, which information_schema reports as 'NO' in
            // is_nullable.
            if (q.value(5).toInt() == 1) {
                ++keys;
                QCOMPARE(q.value(6).toString(), QStringLiteral("NO"));
            }
        }
        // Exactly one key item per set; the check runs after all rows have been read.
        QCOMPARE(keys, 1);
        // information_schema keeps the folded, lower-case table name, which is why the set name is
        // passed through lower().
        const qint64 columns = count(db,
                                     QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE "
                                                    "table_schema = 'public' AND table_name = lower(?)"),
                                     {set});
        // For a multi-record set with n metadata items the table must have n + 1 columns. Every
        // item already has its own column, so the one extra column can only be row_id, which the
        // next check requires.
        QCOMPARE(columns, qint64(metadataItems.size() + (single ? 0 : 1)));
        // The column is looked up as lower-case row_id, the folded form information_schema stores.
        QCOMPARE(count(db,
                       QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_schema = 'public' "
                                      "AND table_name = lower(?) AND column_name = 'row_id'"),
                       {set}),
                 qint64(single ? 0 : 1));
        // If ROW_ID were also a metadata item it would be counted in n, and then the n + 1 sum
        // above could not match the real table.
        QVERIFY(!metadataItems.contains(QStringLiteral("ROW_ID")));
    }

    // Sets reach each other along links: every sub-set from its main set, and
    // a person to the organization that holds him.
    void links()
    {
        // Both checks count rows that break a rule, so a result of 0 (or exactly 1 for the single
        // required link) is a pass.
        const QSqlDatabase db = m_database->db();
        // Counts non-main sets of business types A, C and D that lack a link from their main set.
        // D sets must be linked from D01; A and C sets must be linked from A01. A single unlinked
        // sub-set makes the count 1 and fails.
        QCOMPARE(
            count(db,
                  QStringLiteral(
                      "SELECT count(*) FROM OS_TABLE s WHERE s.BUSINESSTYPE IN ('A','C','D') AND s.ISMAINTABLE = 0 "
                      "AND NOT EXISTS (SELECT 1 FROM OS_TABLELINK l WHERE l.TOTABLE = s.NAME "
                      "  AND l.FROMTABLE = CASE s.BUSINESSTYPE WHEN 'D' THEN 'D01' ELSE 'A01' END)")),
            qint64(0));
        // Exactly one link may join A01.A0160 to D01.D0107. A duplicate row would make the count
        // 2.
        QCOMPARE(
            count(db,
                  QStringLiteral("SELECT count(*) FROM OS_TABLELINK WHERE FROMTABLE = 'A01' AND FROMFIELD = 'A0160' "
                                 "AND TOTABLE = 'D01' AND TOFIELD = 'D0107'")),
            qint64(1));
    }

    // A coded item names an existing table whose key and text columns exist;
    // organization-coded items point at D01 so that re-coding finds them.
    void lookupsPointAtExistingTables()
    {
        // Reports a lookup when any of these is missing: its FROMTABLE as a known set, its key or
        // display column as a real column, or its source item in OS_FIELD.
        const QSqlDatabase db = m_database->db();
        // Each broken lookup is reported as SOURCETABLE.SOURCEFIELD, so a failure names every
        // offending item at once.
        const QStringList broken = QueryColumn(
            db,
            QStringLiteral(
                "SELECT l.SOURCETABLE || '.' || l.SOURCEFIELD FROM OS_LOOKUP l "
                " WHERE NOT EXISTS (SELECT 1 FROM OS_TABLE o WHERE o.NAME = l.FROMTABLE) "
                "    OR NOT EXISTS (SELECT 1 FROM information_schema.columns c WHERE c.table_schema = 'public' "
                "                   AND c.table_name = lower(l.FROMTABLE) AND c.column_name = lower(l.FROMFIELD)) "
                "    OR NOT EXISTS (SELECT 1 FROM information_schema.columns c WHERE c.table_schema = 'public' "
                "                   AND c.table_name = lower(l.FROMTABLE) AND c.column_name = lower(l.DISPLAYFIELD)) "
                "    OR NOT EXISTS (SELECT 1 FROM OS_FIELD f WHERE f.TABLENAME = l.SOURCETABLE AND f.FIELDNAME = "
                "l.SOURCEFIELD)"));
        // The failure message lists all broken lookups, separated by spaces.
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char(' '))));
        // These are the items coded by D01.D0107. ORDER BY 1 sorts them by the concatenated name;
        // the contains check below does not depend on that order.
        const QStringList organizationItems =
            QueryColumn(db,
                        QStringLiteral("SELECT SOURCETABLE || '.' || SOURCEFIELD FROM OS_LOOKUP WHERE FROMTABLE = "
                                       "'D01' AND FROMFIELD = 'D0107' ORDER BY 1"));
        // Each listed item must be coded against D01.D0107. Other items may also be coded that way
        // without failing the test.
        for (const char* item : {"A01.A0160", "A02.A0203", "C01.C0104", "C02.C0257", "C03.C0301", "C03.C0323",
                                 "D01.D0127", "D05.D0107", "D16.D0107", "D30.D0107"})
            QVERIFY2(organizationItems.contains(QLatin1String(item)), item);
    }

    // Code tables: the layout of the template, and the codes rules rely on,
    // national ones with their standard codes and names.
    void codes_data()
    {
        // The table name is inserted into the SQL text, while the code is bound as a value. name
        // and leaf are compared as text through QTEST.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("leaf");
        // Most rows expect CODE_LEAF "1". "transfers in" expects "0", so ZB60 code "1" must be a
        // parent while "005" of the same table is a leaf.
        QTest::newRow("male") << "KZ55"
                              << "1"
                              << "男性"
                              << "1";
        QTest::newRow("female") << "KZ55"
                                << "2"
                                << "女性"
                                << "1";
        QTest::newRow("han") << "GB3304"
                             << "01"
                             << "汉族"
                             << "1";
        QTest::newRow("jino") << "GB3304"
                              << "56"
                              << "基诺族"
                              << "1";
        QTest::newRow("beijing") << "ZB01_1"
                                 << "110000"
                                 << "北京市"
                                 << "1";
        QTest::newRow("xinjiang") << "ZB01_1"
                                  << "650000"
                                  << "新疆维吾尔自治区"
                                  << "1";
        QTest::newRow("no") << "KZ40"
                            << "0"
                            << "否"
                            << "1";
        QTest::newRow("yes") << "KZ40"
                             << "1"
                             << "是"
                             << "1";
        QTest::newRow("section S") << "GB4754"
                                   << "S"
                                   << "公共管理、社会保障和社会组织"
                                   << "1";
        QTest::newRow("branch") << "KZ61"
                                << "631"
                                << "党支部"
                                << "1";
        QTest::newRow("no organization") << "KZ61"
                                         << "799"
                                         << "未建党组织"
                                         << "1";
        // The code is bound exactly as written, so "1a" is found only if it is stored in lower
        // case.
        QTest::newRow("lower-case education") << "KZ67"
                                              << "1a"
                                              << "中央党校研究生"
                                              << "1";
        QTest::newRow("transfers in") << "ZB60"
                                      << "1"
                                      << "组织关系转入"
                                      << "0";
        QTest::newRow("death") << "ZB60"
                               << "005"
                               << "死亡"
                               << "1";
        QTest::newRow("stopped") << "KZ72"
                                 << "261"
                                 << "停止党籍"
                                 << "1";
        QTest::newRow("expelled") << "KZ70"
                                  << "4315"
                                  << "开除党籍"
                                  << "1";
        QTest::newRow("flowing in") << "KZ15"
                                    << "7"
                                    << "流入党员"
                                    << "1";
    }
    // Looks up one code and checks its name, its leaf flag and its INVALID value. A code that
    // appears more than once would be judged by its first row only.
    void codes()
    {
        QFETCH(QString, table);
        QFETCH(QString, code);
        // A table name cannot be bound as a parameter. It goes through CheckedIdentifier and is
        // inserted with arg, while the code stays a bound value.
        QSqlQuery q = ExecSql(
            m_database->db(),
            QStringLiteral("SELECT CODE_NAME, CODE_LEAF, INVALID FROM %1 WHERE CODE = ?").arg(CheckedIdentifier(table)),
            {code});
        // A missing code fails with the table and the code, for example "KZ55 1".
        QVERIFY2(q.next(), qPrintable(table + QLatin1Char(' ') + code));
        QTEST(q.value(0).toString(), "name");
        QTEST(q.value(1).toString(), "leaf");
        // Every tested code must read "1" in INVALID, in its text form, whatever type the column
        // has.
        QCOMPARE(q.value(2).toString(), QStringLiteral("1"));
    }

    // Checks three things in turn: every code table follows the GB10301 layout, a few tables have
    // exact contents, and within every code table the parent and leaf flags are consistent.
    void codeTables()
    {
        const QSqlDatabase db = m_database->db();
        // A code table is any set whose business has ISCODEGROUP = 1. This list drives the
        // per-table loop at the end.
        const QStringList tables =
            QueryColumn(db,
                        QStringLiteral("SELECT o.NAME FROM OS_TABLE o JOIN OS_BUSINESS b ON b.BUSINESSTYPE = "
                                       "o.BUSINESSTYPE WHERE b.ISCODEGROUP = 1"));
        QVERIFY(tables.contains(QStringLiteral("GB10301")));
        // GB10301 is the template: its 15 items with their ORDERNUM. The join that follows pairs
        // every code table with every template item and counts the pairs that break the layout.
        // For example, a template item with ORDERNUM 3 must be item 3 of each code table and also
        // its third real column.
        QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM OS_FIELD WHERE TABLENAME = 'GB10301'")), qint64(15));
        // Each code table has the template's items and a real table in that layout.
        QCOMPARE(
            count(db,
                  QStringLiteral(
                      "SELECT count(*) FROM OS_TABLE o JOIN OS_BUSINESS b ON b.BUSINESSTYPE = o.BUSINESSTYPE AND "
                      "b.ISCODEGROUP = 1 "
                      "  JOIN OS_FIELD g ON g.TABLENAME = 'GB10301' "
                      " WHERE NOT EXISTS (SELECT 1 FROM OS_FIELD f WHERE f.TABLENAME = o.NAME AND f.FIELDNAME = "
                      "g.FIELDNAME "
                      "                   AND f.ORDERNUM = g.ORDERNUM) "
                      "    OR NOT EXISTS (SELECT 1 FROM information_schema.columns c WHERE c.table_schema = 'public' "
                      "                   AND c.table_name = lower(o.NAME) AND c.column_name = lower(g.FIELDNAME) "
                      "                   AND c.ordinal_position = g.ORDERNUM)")),
            qint64(0));
        // These are exact row counts, so a single added or lost code in either table changes them
        // and fails the test.
        QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM GB3304")), qint64(58));
        QCOMPARE(count(db, QStringLiteral("SELECT count(*) FROM ZB01_1")), qint64(34));
        // Initials for the picker, from the pinyin table.
        QCOMPARE(QueryValue(db, QStringLiteral("SELECT CODE_SPELLING FROM KZ61 WHERE CODE = '631'")).toString(),
                 QStringLiteral("DZB"));
        // The spelling DZB of KZ61 code 631 (党支部) is the initials of its three characters. This
        // line checks one of the entries such initials come from: 中 gives ZHONG.
        QCOMPARE(QueryValue(db, QStringLiteral("SELECT HZPY FROM T_DICT_HZ WHERE HZ = '中'")).toString(),
                 QStringLiteral("ZHONG"));
        // Only a lower bound on the size of the character table is checked, not its exact size.
        QVERIFY(count(db, QStringLiteral("SELECT count(*) FROM T_DICT_HZ")) > 20000);
        // A parent is a code of the same table; a code with children is not selectable.
        for (const QString& table : tables) {
            // The name is checked once and reused; each query refers to the same table twice
            // through %1.
            const QString name = CheckedIdentifier(table);
            // A non-empty SUP_CODE must be the CODE of another row in the same table. Rows with an
            // empty SUP_CODE are top-level. A null SUP_CODE makes `<> ''` null, so such rows are
            // not counted either.
            QCOMPARE(count(db,
                           QStringLiteral("SELECT count(*) FROM %1 c WHERE c.SUP_CODE <> '' AND NOT EXISTS "
                                          "(SELECT 1 FROM %1 p WHERE p.CODE = c.SUP_CODE)")
                               .arg(name)),
                     qint64(0));
            // Counts leaf codes that still have children. A single one fails the test for that
            // table.
            QCOMPARE(count(db,
                           QStringLiteral("SELECT count(*) FROM %1 c WHERE c.CODE_LEAF = '1' AND EXISTS "
                                          "(SELECT 1 FROM %1 k WHERE k.SUP_CODE = c.CODE)")
                               .arg(name)),
                     qint64(0));
        }
    }

    // Each view holds one row per key, the record with the latest date;
    // "<无>" and empty dates never count as latest.
    void latestRecordViews_data()
    {
        // Each row names a view, the set it reads, the key item that groups rows and the date item
        // that picks the latest record.
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("date");
        QTest::newRow("VWA02") << "VWA02"
                               << "A02"
                               << "A0000"
                               << "A0243";
        QTest::newRow("VWA06") << "VWA06"
                               << "A06"
                               << "A0000"
                               << "A0604";
        QTest::newRow("VWA08") << "VWA08"
                               << "A08"
                               << "A0000"
                               << "A0807";
        QTest::newRow("VWA14") << "VWA14"
                               << "A14"
                               << "A0000"
                               << "A1407A";
        QTest::newRow("VWA98") << "VWA98"
                               << "A98"
                               << "A0000"
                               << "A9801";
        QTest::newRow("VWC06") << "VWC06"
                               << "C06"
                               << "A0000"
                               << "C0601";
        QTest::newRow("VWD05") << "VWD05"
                               << "D05"
                               << "D0107"
                               << "D0507";
    }
    // Inserts five rows into the set and reads the view back. K1 gets four dates and K2 gets two
    // that must never count as latest. The view must then show exactly one row per key.
    void latestRecordViews()
    {
        QFETCH(QString, view);
        QFETCH(QString, set);
        QFETCH(QString, key);
        QFETCH(QString, date);
        const QSqlDatabase db = m_database->db();
        // Only the key and date columns are given values; every other column of the set takes its
        // default.
        const QString insert = QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                                   .arg(CheckedIdentifier(set), CheckedIdentifier(key), CheckedIdentifier(date));
        // 202105 must win for K1. It is greater than 20200101 as text, because the fourth
        // characters compare 1 against 0, even though it is the smaller number. "<无>" must not be
        // chosen in any case.
        for (const QString& d :
             {QStringLiteral("20190301"), QStringLiteral("202105"), QStringLiteral("<无>"), QStringLiteral("20200101")})
            ExecSql(db, insert, {QStringLiteral("K1"), d});
        // K2 gets a null date here and a default-constructed QString next. It must still appear in
        // the view, though its date is not checked.
        ExecSql(db, insert, {QStringLiteral("K2"), QVariant(QMetaType(QMetaType::QString))});
        ExecSql(db, insert, {QStringLiteral("K2"), QString()});
        // Ordering by the key puts K1 before K2, so the rows can be checked by position.
        const QString select = QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
                                   .arg(CheckedIdentifier(key), CheckedIdentifier(date), CheckedIdentifier(view));
        QSqlQuery q = ExecSql(db, select);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("K1"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("202105"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("K2"));
        // A third row, such as a second row for K1 or K2, fails here.
        QVERIFY(!q.next());
    }

    // The record businesses show their sets in their fixed order, each set
    // with its key item first.
    void customStructures_data()
    {
        // Each row names a business, the key item every one of its sets must start with, and its
        // sets in their required order.
        QTest::addColumn<QString>("business");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("sets");
        QTest::newRow("PartyOrg") << "PartyOrg"
                                  << "D0107"
                                  << "D01 D05 D16 D30";
        QTest::newRow("PartyMember") << "PartyMember"
                                     << "A0000"
                                     << "A01 A02 A06 A08 A14 A98 C02 C03 C06 C09 C12 C62";
        QTest::newRow("ApplyPartyMember") << "ApplyPartyMember"
                                          << "A0000"
                                          << "A01 A02 A06 A08 A14 A98 C01";
    }
    // The set list must match exactly. Then, for each set, the custom items must start with the
    // key, hold more than the key alone, and be numbered from 1 up to their count.
    void customStructures()
    {
        QFETCH(QString, business);
        QFETCH(QString, key);
        QFETCH(QString, sets);
        const QSqlDatabase db = m_database->db();
        // The sets are joined with spaces and compared to the row's text, so an extra set, a
        // missing set or a swapped order all fail.
        QCOMPARE(QueryColumn(
                     db,
                     QStringLiteral("SELECT TABLENAME FROM OS_CUSTOM_TABLE WHERE BUSINESSTYPE = ? ORDER BY ORDERNUM"),
                     {business})
                     .join(QLatin1Char(' ')),
                 sets);
        for (const QString& set : sets.split(QLatin1Char(' '))) {
            const QStringList items = QueryColumn(
                db,
                QStringLiteral(
                    "SELECT FIELDNAME FROM OS_CUSTOM_FIELD WHERE BUSINESSTYPE = ? AND TABLENAME = ? ORDER BY ORDERNUM"),
                {business, set});
            // A set holding only its key item fails, and the failure names that set.
            QVERIFY2(items.size() > 1, qPrintable(set));
            QCOMPARE(items.first(), key);
            // min(ORDERNUM) = 1 together with max(ORDERNUM) = count(*) rules out gaps such as 1,
            // 2, 4, where the max is 4 but the count is 3. The ::int cast turns the boolean into 0
            // or 1 for count().
            QCOMPARE(count(db,
                           QStringLiteral(
                               "SELECT (min(ORDERNUM) = 1 AND max(ORDERNUM) = count(*))::int FROM OS_CUSTOM_FIELD "
                               "WHERE BUSINESSTYPE = ? AND TABLENAME = ?"),
                           {business, set}),
                     qint64(1));
        }
    }

    void enumerationTexts()
    {
        const QSqlDatabase db = m_database->db();
        // One query text serves every enumeration type, with names in ORDERNUM order.
        const QString names = QStringLiteral("SELECT ENUM FROM SYS_ENUM_MAPPING WHERE ENUMTYPE = ? ORDER BY ORDERNUM");
        // The owner and field type lists must match exactly, in order. The field type list is the
        // same set of names setsAndItems relies on.
        QCOMPARE(QueryColumn(db, names, {QStringLiteral("ownerType")}), QStringList({"otHQB", "otSelf", "otSuper"}));
        QCOMPARE(QueryColumn(db, names, {QStringLiteral("fieldType")}),
                 QStringList({"dbftString", "dbftInt", "dbftDate", "dbftBool", "dbftDouble"}));
        // For operators only the first and last entries are fixed; what lies between them is not
        // checked.
        const QStringList operators = QueryColumn(db, names, {QStringLiteral("operator")});
        QCOMPARE(operators.first(), QStringLiteral("coEqual"));
        QCOMPARE(operators.last(), QStringLiteral("coIn"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestStandardData)
#include "tst_standard_data.moc"

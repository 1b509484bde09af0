/*
 * Checks a freshly installed database. Each test builds its own TTestDatabase on the stack, so no
 * state is shared between tests. It checks that each schema file is recorded once and a second
 * apply finds nothing, and that the compatibility functions and catalog views answer like the
 * built-in ones. Further checks cover byte-order string comparison, the numeric rule that decides
 * a tidy-up, and which registered tables TidyDatabase analyzes or vacuums.
 */
#include "common/database/PgConnection.h"
#include "common/database/SchemaInstaller.h"
#include "common/database/SqlExec.h"
#include "common/database/TidyDatabase.h"

#include "tests/support/TestDatabase.h"

#include <QtTest>

class TestSchema : public QObject {
    Q_OBJECT
private slots:
    void everyFileRecordedOnce()
    {
        TTestDatabase t;
        const QStringList files = TSchemaInstaller::schemaFiles();
        QVERIFY(!files.isEmpty());
        // One SYS_SCHEMA_VERSION row per schema file.
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SELECT count(*) FROM SYS_SCHEMA_VERSION")).toInt(), files.size());
        // Applying again finds nothing left to do.
        TPgConnection conn(t.params());
        // A second apply over a new connection with the same parameters returns an empty list.
        QVERIFY(TSchemaInstaller::apply(conn).isEmpty());
    }

    // Each compatibility object through a statement of the form the
    // program writes.
    void compatibilityObjects()
    {
        TTestDatabase t;
        ExecSql(t.db(), QStringLiteral("CREATE TABLE D99 (D9901 varchar(10))"));
        // The catalog view must report the new table under the name "D99" with RELKIND 'r'.
        QCOMPARE(QueryValue(t.db(),
                            QStringLiteral(
                                "SELECT RELNAME FROM SYS_CATALOG.SYS_CLASS WHERE RELNAME = 'D99' AND RELKIND = 'r'"))
                     .toString(),
                 QStringLiteral("D99"));
        const QString pid = QueryValue(t.db(), QStringLiteral("SELECT SYS_BACKEND_PID()")).toString();
        // SYS_BACKEND_PID must name this session's own backend.
        QCOMPARE(pid, QueryValue(t.db(), QStringLiteral("SELECT pg_backend_pid()::text")).toString());
        // ISNULL(NULL,'') gives '' so the concatenation yields "()x"; a bare NULL would make the
        // whole result NULL.
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SELECT '('||ISNULL(NULL,'')||')'||'x' AS JJ")).toString(),
                 QStringLiteral("()x"));
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SELECT ISNULL(NULL::numeric, 3)")).toInt(), 3);
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SELECT LCASE('AbC')")).toString(), QStringLiteral("abc"));
        QCOMPARE(QueryValue(t.db(),
                            QStringLiteral("SELECT count(*) FROM SYS_STAT_ACTIVITY WHERE PROCPID = SYS_BACKEND_PID()"))
                     .toInt(),
                 1);
    }

    void databaseComparesBytewise()
    {
        TTestDatabase t;
        // 'B' (66) sorts before 'a' (97) only when comparing bytes. For the digit strings the
        // sixth character decides: '1' < '2'.
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SELECT 'B' < 'a'")).toBool(), true);
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SELECT '20240101' < '202402'")).toBool(), true);
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SHOW server_encoding")).toString(), QStringLiteral("UTF8"));
    }

    void tidyUpRule_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("changed");
        QTest::addColumn<qint64>("init");
        QTest::addColumn<qint64>("degree");
        QTest::addColumn<bool>("expected");
        // The rows put the threshold at the larger of count and init over degree: 5000/10 = 500
        // passes and 499 does not; 1000/10 = 100 for the init rows.
        QTest::newRow("count larger, enough") << 5000LL << 500LL << 1000LL << 10LL << true;
        QTest::newRow("count larger, too few") << 5000LL << 499LL << 1000LL << 10LL << false;
        QTest::newRow("init larger, enough") << 200LL << 100LL << 1000LL << 10LL << true;
        QTest::newRow("init larger, too few") << 200LL << 99LL << 1000LL << 10LL << false;
        QTest::newRow("equal") << 1000LL << 100LL << 1000LL << 10LL << true;
        QTest::newRow("nothing changed") << 0LL << 0LL << 0LL << 10LL << true;
        // With degree zero the answer is false, even though changed equals count.
        QTest::newRow("degree zero") << 100LL << 100LL << 10LL << 0LL << false;
    }
    void tidyUpRule()
    {
        QFETCH(qint64, count);
        QFETCH(qint64, changed);
        QFETCH(qint64, init);
        QFETCH(qint64, degree);
        QTEST(TidyUpNeeded(count, changed, init, degree), "expected");
    }

    void tidyDatabaseTouchesInformationSets()
    {
        TTestDatabase t;
        const QSqlDatabase db = t.db();
        // The schema may already hold OS_TABLE; it is created only if missing, with just the two
        // columns the tidy-up reads.
        if (!QueryValue(db, QStringLiteral("SELECT to_regclass('os_table') IS NOT NULL")).toBool())
            ExecSql(db, QStringLiteral("CREATE TABLE OS_TABLE (NAME varchar(30), BUSINESSTYPE char(1))"));
        ExecSql(db, QStringLiteral("CREATE TABLE TA1 (X int)"));
        ExecSql(db, QStringLiteral("CREATE TABLE TZ1 (X int)"));
        ExecSql(db, QStringLiteral("INSERT INTO TA1 SELECT generate_series(1, 100)"));
        ExecSql(db, QStringLiteral("INSERT INTO TZ1 SELECT generate_series(1, 100)"));
        // Clears any earlier rows for these names so only the three added below count.
        ExecSql(db, QStringLiteral("DELETE FROM OS_TABLE WHERE NAME IN ('TA1','TZ1','TMISSING')"));
        // Only the two columns the tidy-up reads matter here.
        auto addSet = [&](const QString& name, const QString& kind) {
            ExecSql(db, QStringLiteral("INSERT INTO OS_TABLE (NAME, BUSINESSTYPE) VALUES (?, ?)"), {name, kind});
        };
        addSet(QStringLiteral("TA1"), QStringLiteral("A"));
        addSet(QStringLiteral("TZ1"), QStringLiteral("Z")); // not an information-set kind
        addSet(QStringLiteral("TMISSING"), QStringLiteral("A")); // no such table
        // True once pg_stat_user_tables records that operation for the table. The names are in
        // lower case because unquoted identifiers fold.
        auto stat = [&](const QString& table, const QString& column) {
            return QueryValue(
                       db,
                       QStringLiteral("SELECT %1 IS NOT NULL FROM pg_stat_user_tables WHERE relname = ?").arg(column),
                       {table})
                .toBool();
        };
        // Passing false only analyzes. The result 1 matches TA1 alone: TZ1 has another kind and
        // TMISSING has no table.
        QCOMPARE(TidyDatabase(db, false), 1);
        QVERIFY(stat(QStringLiteral("ta1"), QStringLiteral("last_analyze")));
        QVERIFY(!stat(QStringLiteral("ta1"), QStringLiteral("last_vacuum")));
        QVERIFY(!stat(QStringLiteral("tz1"), QStringLiteral("last_analyze")));
        // Passing true also vacuums, again only TA1.
        QCOMPARE(TidyDatabase(db, true), 1);
        QVERIFY(stat(QStringLiteral("ta1"), QStringLiteral("last_vacuum")));
        QVERIFY(!stat(QStringLiteral("tz1"), QStringLiteral("last_vacuum")));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"

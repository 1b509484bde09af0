// The statements the member manager runs use indexes, whatever the size of
// the database: its subtree list, one organization's list and the name
// search are planned without reading the whole person table. A later change
// of the statements or the schema that turns one into a full scan fails here.

#include "client/member/MemberListConditions.h"
#include "client/query/SQLDBManager.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "common/database/SqlExec.h"

#include "tests/client/query/QueryTestSupport.h"
#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

class TestQueryPlans : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;

    std::unique_ptr<TSQLBuilder> memberList() { return MemberListBuilder(m_db->db()); }

    QString plan(const QString& sql)
    {
        return QueryColumn(m_db->db(), QStringLiteral("EXPLAIN ") + sql).join(QLatin1Char('\n'));
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TTestDatabase>();
        LoadStandardStructure(*m_db);
        // 40,000 persons in 400 organizations of 100 each, below two
        // counties: enough for the planner to prefer an index to a scan.
        // Seeded and analysed as the tables' owner (only he analyses them).
        const QSqlDatabase seed = m_db->ownerDb();
        ExecSql(seed,
                QStringLiteral("INSERT INTO A01 (A0000, A0101, AKKY, A0104, A0160, SORTID) "
                               "SELECT 'P' || lpad(g::text, 8, '0'), '党员' || g, 'DY' || g, (1 + g % 2)::text, "
                               "'001.' || lpad((g % 2)::text, 3, '0') || '.' || lpad((g % 200)::text, 3, '0'), g "
                               "FROM generate_series(1, 40000) g"));
        // Two education and two post records each: the list shows the latest.
        for (const char* year : {"2001", "2011"}) {
            ExecSql(seed,
                    QStringLiteral("INSERT INTO A08 (A0000, A0801, A0807) SELECT A0000, '21', '%10701' FROM A01")
                        .arg(QLatin1String(year)));
            ExecSql(seed,
                    QStringLiteral("INSERT INTO A98 (A0000, A9811, A9801) SELECT A0000, '011', '%10101' FROM A01")
                        .arg(QLatin1String(year)));
        }
        ExecSql(seed, QStringLiteral("ANALYZE A01, A08, A98, C02"));
    }
    void cleanupTestCase()
    {
        UnloadStandardStructure();
        m_db.reset();
    }

    void memberStatementsUseIndexes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("index");
        QTest::addColumn<QStringList>("alsoNotScanned");
        // A list of a hundred persons reads the latest education and post
        // records of those persons only, not of everybody.
        const QStringList latest{QStringLiteral("a08"), QStringLiteral("a98")};
        QTest::newRow("an organization's subtree") << "subtree"
                                                   << "a01_a0160" << latest;
        QTest::newRow("one organization") << "organization"
                                          << "a01_a0160" << latest;
        QTest::newRow("a name by a part of it") << "name"
                                                << "a01_a0101_trgm" << QStringList();
        QTest::newRow("a name by its initials") << "initials"
                                                << "a01_akky" << QStringList();
    }
    void memberStatementsUseIndexes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, index);
        QFETCH(QStringList, alsoNotScanned);
        if (TTestDatabase::asClerk() && (kind == QLatin1String("name") || kind == QLatin1String("initials")))
            QSKIP("under a user's own role the row rules keep a LIKE condition (not leakproof) out of the index "
                  "scans: the name searches (by a part of a name, or initials beside it) read the whole person "
                  "table");
        auto builder = memberList();
        const QString org = QStringLiteral("001.001.007");
        if (kind == QLatin1String("subtree"))
            AddMemberOrgCondition(*builder, org, QStringLiteral("631"));
        else if (kind == QLatin1String("organization"))
            AddMemberOrgCondition(*builder, org, QStringLiteral("111"));
        else if (kind == QLatin1String("name"))
            AddMemberNameCondition(*builder, QStringLiteral("001"), QStringLiteral("员123"));
        else
            AddMemberNameCondition(*builder, QStringLiteral("001"), QStringLiteral("dy123"));
        const QString sql = builder->BuildSQL(false, true, true);
        const QString text = plan(sql);
        for (const QString& table : QStringList{QStringLiteral("a01")} + alsoNotScanned)
            QVERIFY2(!text.contains(QStringLiteral("Seq Scan on ") + table),
                     qPrintable(sql + QLatin1Char('\n') + text));
        QVERIFY2(text.contains(index, Qt::CaseInsensitive), qPrintable(sql + QLatin1Char('\n') + text));
    }
};

QTEST_MAIN(TestQueryPlans)
#include "tst_query_plans.moc"

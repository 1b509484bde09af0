// The connections the programs open, against the test cluster.

#include "common/database/PgConnection.h"
#include "common/database/PgConnectionPool.h"
#include "common/database/QtConnection.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

#include <libpq-fe.h>

class TestConnections : public QObject {
    Q_OBJECT
private slots:
    // Quoted texts are written by doubling quotes only; that is sound only
    // while a backslash is a plain character. Every connection makes sure of
    // it, whatever the database is set to.
    void backslashIsAPlainCharacter_data()
    {
        QTest::addColumn<bool>("qt");
        QTest::newRow("Qt SQL connection") << true;
        QTest::newRow("libpq connection") << false;
    }
    void backslashIsAPlainCharacter()
    {
        QFETCH(bool, qt);
        TTestDatabase t;
        {
            TPgConnection admin(t.params());
            admin.execScript(QStringLiteral("ALTER DATABASE %1 SET standard_conforming_strings = off")
                                 .arg(admin.quotedIdentifier(t.params().database)));
        }
        // A text the way the programs quote it, ending with a backslash.
        const QString sql = QStringLiteral("SELECT current_setting('standard_conforming_strings') || ' ' || 'C:\\'");
        {
            // Without the programs' options the database's setting holds.
            QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("plain"));
            plain.setHostName(t.params().host);
            plain.setPort(t.params().port);
            plain.setDatabaseName(t.params().database);
            plain.setUserName(t.params().user);
            QVERIFY(plain.open());
            QCOMPARE(QueryValue(plain, QStringLiteral("SHOW standard_conforming_strings")).toString(),
                     QStringLiteral("off"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("plain"));

        QString value;
        if (qt) {
            value = QueryValue(OpenQtConnection(QStringLiteral("opened"), t.params()), sql).toString();
            CloseQtConnection(QStringLiteral("opened"));
        } else {
            TPgConnection conn(t.params());
            value = conn.queryValue(sql);
        }
        QCOMPARE(value, QStringLiteral("on C:\\"));
    }

    // Kept connections come back clean: an open transaction is rolled back,
    // a connection the server closed is never handed out, and only a few
    // are kept.
    void keptConnectionsComeBackClean()
    {
        TTestDatabase t;
        PgConnectionPool::Clear();
        auto conn = PgConnectionPool::Take(t.params());
        const QString pid = conn->queryValue(QStringLiteral("SELECT pg_backend_pid()"));
        conn->execScript(QStringLiteral("BEGIN; CREATE TABLE LEFT_OPEN (X INT); DECLARE C CURSOR FOR SELECT 1"));
        PgConnectionPool::Give(t.params(), std::move(conn));
        QCOMPARE(PgConnectionPool::IdleCount(), 1);

        conn = PgConnectionPool::Take(t.params());
        QCOMPARE(conn->queryValue(QStringLiteral("SELECT pg_backend_pid()")), pid); // the same server process
        QVERIFY(conn->queryValue(QStringLiteral("SELECT to_regclass('left_open')::text")).isNull());
        conn->execScript(QStringLiteral("DECLARE C CURSOR WITH HOLD FOR SELECT 1; CLOSE C")); // no cursor left over

        // Another login's connection is not shared.
        PgConnectionPool::Give(t.params(), std::move(conn));
        TPgParams other = t.params();
        other.password = QStringLiteral("another");
        auto separate = PgConnectionPool::Take(other);
        QVERIFY(separate->queryValue(QStringLiteral("SELECT pg_backend_pid()")) != pid);

        // The server ends the kept connection: the next one is new and works.
        TPgConnection admin(t.params());
        admin.queryValue(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
        QTRY_VERIFY(admin.queryValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid))
                    == QStringLiteral("0"));
        conn = PgConnectionPool::Take(t.params());
        QVERIFY(conn->queryValue(QStringLiteral("SELECT pg_backend_pid()")) != pid);

        // At most two are kept for one database and login.
        std::vector<std::unique_ptr<TPgConnection>> many;
        for (int i = 0; i < 4; ++i)
            many.push_back(PgConnectionPool::Take(t.params()));
        for (auto& c : many)
            PgConnectionPool::Give(t.params(), std::move(c));
        QCOMPARE(PgConnectionPool::IdleCount(), 2);
        PgConnectionPool::Clear();
        QCOMPARE(PgConnectionPool::IdleCount(), 0);
    }

    // Names pasted into statements are checked as a whole text: nothing
    // before or after the name, not even a line end.
    // One statement per call: a text that carries a second statement is
    // refused whole, and nothing of it runs. A connection opened read-only
    // changes nothing, even after a COMMIT.
    void oneStatementAndReadOnly()
    {
        TTestDatabase t;
        const QString role = QStringLiteral("intruder_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        const auto roles = [&] {
            TPgConnection admin(t.params());
            return admin.queryValue(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = $1"), {role});
        };
        {
            TPgConnection conn(t.params());
            QCOMPARE(QString::fromUtf8(PQgetvalue(conn.execOne(QStringLiteral("SELECT 41 + 1")).get(), 0, 0)),
                     QStringLiteral("42"));
            QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                     conn.execOne(QStringLiteral("SELECT 1; COMMIT; CREATE ROLE %1").arg(role)));
        }
        QCOMPARE(roles(), QStringLiteral("0"));

        TPgParams readOnly = t.params();
        readOnly.readOnly = true;
        TPgConnection conn(readOnly);
        QCOMPARE(conn.queryValue(QStringLiteral("SHOW default_transaction_read_only")), QStringLiteral("on"));
        try {
            conn.execScript(QStringLiteral("COMMIT; CREATE ROLE %1").arg(role));
            QFAIL("a read-only connection created a role");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.sqlState(), QStringLiteral("25006"));
        }
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, conn.execScript(QStringLiteral("CREATE TABLE written (x int)")));
        QCOMPARE(roles(), QStringLiteral("0"));
        QCOMPARE(QueryValue(t.db(), QStringLiteral("SELECT to_regclass('written') IS NULL")).toBool(), true);
    }

    void checkedIdentifiers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("checked"); // empty: refused
        QTest::newRow("table") << "a01"
                               << "A01";
        QTest::newRow("with underscore and digits") << "SYS_OPERATE2"
                                                    << "SYS_OPERATE2";
        QTest::newRow("30 characters") << QString(30, QLatin1Char('A')) << QString(30, QLatin1Char('A'));
        QTest::newRow("31 characters") << QString(31, QLatin1Char('A')) << "";
        QTest::newRow("trailing newline") << "A01\n"
                                          << "";
        QTest::newRow("leading newline") << "\nA01"
                                         << "";
        QTest::newRow("statement after a newline") << "A01\nDROP"
                                                   << "";
        QTest::newRow("trailing blank") << "A01 "
                                        << "";
        QTest::newRow("leading digit") << "1A"
                                       << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void checkedIdentifiers()
    {
        QFETCH(QString, name);
        QFETCH(QString, checked);
        QCOMPARE(IsValidIdentifier(name), !checked.isEmpty());
        if (checked.isEmpty())
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, CheckedIdentifier(name));
        else
            QCOMPARE(CheckedIdentifier(name), checked);
    }
};

QTEST_GUILESS_MAIN(TestConnections)
#include "tst_connections.moc"

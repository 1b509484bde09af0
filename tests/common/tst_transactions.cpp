// The transaction guard nests: the outermost scope of a connection owns the
// transaction, inner scopes join it as savepoints. An inner commit does not
// end the enclosing transaction, an exception leaving both scopes rolls back
// both, and an inner failure the outer scope handles undoes only the inner work.

#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QtTest>

#include <memory>

class TestTransactions : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TTestDatabase> m_database;
    QSqlDatabase db() const { return m_database->db(); }
    void add(const QString& value) { ExecSql(db(), QStringLiteral("INSERT INTO T (V) VALUES (?)"), {value}); }
    // The committed rows, as another session sees them.
    QStringList committed()
    {
        QSqlDatabase other = m_database->openAnother(QStringLiteral("observer"));
        QStringList values;
        QSqlQuery q = ExecSql(other, QStringLiteral("SELECT V FROM T ORDER BY V"));
        while (q.next())
            values << q.value(0).toString();
        return values;
    }

private slots:
    void init()
    {
        m_database = std::make_unique<TTestDatabase>();
        ExecSql(db(), QStringLiteral("CREATE TABLE T (V varchar(10) PRIMARY KEY)"));
    }
    void cleanup()
    {
        QCOMPARE(TTransaction::depth(db()), 0);
        m_database.reset();
    }

    void innerCommitDoesNotEndTheOuterTransaction()
    {
        {
            TTransaction outer(db());
            add(QStringLiteral("a"));
            {
                TTransaction inner(db());
                QVERIFY(inner.nested());
                add(QStringLiteral("b"));
                inner.commit();
            }
            QCOMPARE(TTransaction::depth(db()), 1);
            QCOMPARE(committed(), QStringList{}); // still one open transaction
            // The outer scope ends without commit: both rows go.
        }
        QCOMPARE(committed(), QStringList{});
    }

    void outerCommitKeepsWhatTheInnerScopeCommitted()
    {
        TTransaction outer(db());
        add(QStringLiteral("a"));
        {
            TTransaction inner(db());
            add(QStringLiteral("b"));
            inner.commit();
        }
        outer.commit();
        QCOMPARE(committed(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }

    void exceptionInTheInnerScopeRollsBackBoth()
    {
        try {
            TTransaction outer(db());
            add(QStringLiteral("a"));
            TTransaction inner(db());
            add(QStringLiteral("b"));
            throw EVarnelError(QStringLiteral("inner failure"));
        } catch (const EVarnelError&) { }
        QCOMPARE(committed(), QStringList{});
        // The connection is usable again.
        add(QStringLiteral("c"));
        QCOMPARE(committed(), QStringList{QStringLiteral("c")});
    }

    // A statement that fails inside the inner scope aborts only the inner
    // work: the outer scope goes on and commits its own.
    void handledInnerFailureUndoesOnlyTheInnerWork()
    {
        TTransaction outer(db());
        add(QStringLiteral("a"));
        try {
            TTransaction inner(db());
            add(QStringLiteral("b"));
            add(QStringLiteral("a")); // duplicate key
            inner.commit();
            QFAIL("the duplicate was accepted");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.sqlState(), QStringLiteral("23505"));
        }
        add(QStringLiteral("c"));
        outer.commit();
        QCOMPARE(committed(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    }
};

QTEST_MAIN(TestTransactions)
#include "tst_transactions.moc"

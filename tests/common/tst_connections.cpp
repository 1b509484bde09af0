// The connections the programs open, against the test cluster.

#include "common/database/PgConnection.h"
#include "common/database/QtConnection.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QSqlQuery>
#include <QtTest>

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

    // Names pasted into statements are checked as a whole text: nothing
    // before or after the name, not even a line end.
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

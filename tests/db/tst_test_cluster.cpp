// The throwaway cluster the tests run against lets no other local account
// in as its superuser: it trusts only callers of its socket, which lies in
// a folder of the account that runs the tests alone, and on the loopback
// port it asks every role for a password, which the superuser has not.

#include "common/database/PgConnection.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/TestDatabase.h"

#include <QFileInfo>
#include <QtTest>

class TestTestCluster : public QObject {
    Q_OBJECT

private slots:
    void socketFolderIsPrivate()
    {
        const TPgParams cluster = TTestDatabase::clusterParams();
        QVERIFY2(cluster.host.startsWith(QLatin1Char('/')), qPrintable(cluster.host));
        const QFileInfo folder(cluster.host);
        QVERIFY(folder.isDir());
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(folder.permissions() & others, QFileDevice::Permissions());
        // Through the socket the tests work as the superuser.
        TPgConnection admin(cluster);
        QCOMPARE(admin.queryValue(QStringLiteral("SELECT rolsuper::text FROM pg_roles WHERE rolname = current_user")),
                 QStringLiteral("true"));
    }

    void loopbackAsksForPasswords_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("none") << QString();
        QTest::newRow("a guess") << QStringLiteral("varnel");
    }
    void loopbackAsksForPasswords()
    {
        QFETCH(QString, password);
        TPgParams loopback = TTestDatabase::clusterParams();
        loopback.host = QStringLiteral("127.0.0.1");
        loopback.password = password;
        try {
            TPgConnection admin(loopback);
            QFAIL("the superuser got in on the loopback port");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.message().contains(QLatin1String("password")), qPrintable(e.message()));
        }
    }

    // The tests that run as a network clerk get a network installation made
    // by the server set-up and work as the system user's own login role:
    // neither the superuser nor the owner, a member of the clerks' group,
    // and bound by the grants (no table of his own).
    void asClerkLogsInAsTheSystemUsersOwnRole()
    {
        const QByteArray before = qgetenv("VARNEL_TEST_AS_CLERK");
        qputenv("VARNEL_TEST_AS_CLERK", "1");
        struct TRestore {
            QByteArray value;
            ~TRestore() { qputenv("VARNEL_TEST_AS_CLERK", value); }
        } restore{before};
        TTestDatabase db(QStringLiteral("clerk"));
        const QString role = QueryValue(db.db(), QStringLiteral("SELECT current_user")).toString();
        QCOMPARE(role, db.params().user);
        QVERIFY(role != db.ownerParams().user);
        QCOMPARE(QueryValue(db.db(),
                            QStringLiteral("SELECT (rolsuper OR rolbypassrls)::text FROM pg_roles WHERE rolname = "
                                           "current_user"))
                     .toString(),
                 QStringLiteral("false"));
        QCOMPARE(QueryValue(db.db(),
                            QStringLiteral("SELECT pg_get_userbyid(relowner) FROM pg_class WHERE relname = "
                                           "'a01'"))
                     .toString(),
                 db.ownerParams().user);
        QCOMPARE(QueryValue(db.db(),
                            QStringLiteral("SELECT o.issystem FROM sys_login_role r JOIN sys_operate o "
                                           "ON o.userid = r.userid WHERE r.rolename = current_user"))
                     .toInt(),
                 1);
        QVERIFY(QueryValue(db.db(),
                           QStringLiteral("SELECT pg_has_role(current_user, clerks, 'MEMBER') FROM "
                                          "sys_network"))
                    .toBool());
        try {
            ExecSql(db.db(), QStringLiteral("CREATE TABLE own_table (x integer)"));
            QFAIL("the clerk made a table");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.sqlState(), QStringLiteral("42501"));
        }
        // The function tree is the owner's: the owner's connection changes
        // it, the clerk's may not.
        QVERIFY(ExecSql(db.ownerDb(), QStringLiteral("UPDATE T_TOOLBAR SET SORT = SORT")).numRowsAffected() > 0);
        try {
            ExecSql(db.db(), QStringLiteral("UPDATE T_TOOLBAR SET SORT = SORT"));
            QFAIL("the clerk changed the toolbar");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.sqlState(), QStringLiteral("42501"));
        }
    }

    void withoutTheSettingTheTestsAreTheSuperuser()
    {
        TTestDatabase db(QStringLiteral("plain"));
        QCOMPARE(QueryValue(db.db(), QStringLiteral("SELECT rolsuper::text FROM pg_roles WHERE rolname = current_user"))
                     .toString(),
                 QString(TTestDatabase::asClerk() ? QStringLiteral("false") : QStringLiteral("true")));
    }
};

QTEST_GUILESS_MAIN(TestTestCluster)
#include "tst_test_cluster.moc"

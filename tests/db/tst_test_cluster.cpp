// The throwaway cluster the tests run against lets no other local account
// in as its superuser: it trusts only callers of its socket, which lies in
// a folder of the account that runs the tests alone, and on the loopback
// port it asks every role for a password, which the superuser has not.

#include "common/database/PgConnection.h"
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
};

QTEST_GUILESS_MAIN(TestTestCluster)
#include "tst_test_cluster.moc"

// The receiver of a superior network installation: its statistics.ini is a
// client's, written by the network set-up (password and kind scrambled), and
// it works on the server database as the clients' account, taking its port
// from that database.

#include "common/config/IniFile.h"
#include "common/config/NetworkSettings.h"
#include "common/database/PgConnection.h"

#include "tests/support/TestServerDatabase.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

class TestReceiverNetwork : public QObject {
    Q_OBJECT
private slots:
    void runsOnTheServerDatabase()
    {
        // Builds a test server database (name prefix "recv_"); its admin parameters seed and
        // inspect it, and its client settings become the receiver's statistics.ini.
        const TTestServerDatabase made(QStringLiteral("recv_"));
        quint16 port = 0;
        {
            // Listening on port 0 lets the system pick a free loopback port; the probe closes at
            // the end of the block so the receiver can bind that port later.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        TPgConnection server(made.adminParams());
        // The receiver takes its listening port from TRANSSET's CLIENTPORT, so only that column
        // carries the probed port; the other three are empty strings.
        server.queryValue(
            QStringLiteral("INSERT INTO TRANSSET (DATE, SERVIP, SERVPORT, CLIENTPORT) VALUES ('', '', '', $1)"),
            {QString::number(port)});

        QTemporaryDir home;
        const QString ini = home.filePath(QStringLiteral("statistics.ini"));
        // Settings of the kind the network set-up writes for a client of a network server, with
        // the clients' account rather than the admin one.
        const TNetworkSettings settings = made.clientSettings(TVersionType::vtNetWorkServer);
        WriteNetworkSettings(ini, settings);
        TIniFile(ini).writeString(QStringLiteral("Receiver"), QStringLiteral("ListenAddress"),
                                  QStringLiteral("127.0.0.1"));

        QProcess receiver;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VARNEL_HOME"), home.path());
        receiver.setProcessEnvironment(env);
        receiver.start(QStringLiteral(RECEIVER_PROGRAM), {QStringLiteral("--headless")});
        QVERIFY(receiver.waitForStarted());
        // The guard ends the receiver on every exit path, including a failed QVERIFY below, so no
        // receiver outlives the test.
        auto stop = qScopeGuard([&] {
            receiver.terminate();
            receiver.waitForFinished(10000);
        });
        QByteArray out;
        // Polls stdout in 200 ms steps for the started line, for at most 30 s, and stops early if
        // the receiver exits.
        QDeadlineTimer deadline(30000);
        while (!out.contains("服务已经开启") && !deadline.hasExpired() && receiver.state() == QProcess::Running) {
            receiver.waitForReadyRead(200);
            out += receiver.readAllStandardOutput();
        }
        QVERIFY2(out.contains("服务已经开启"), (out + receiver.readAllStandardError()).constData());

        // It listens on the port the server database names, connected as
        // the clients' account.
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(peer.waitForConnected(5000));
        // Distinct user names of the other sessions on the test database collapse to the owner
        // alone only if every receiver connection uses the clients' account; pg_backend_pid()
        // leaves out this query's own session.
        QCOMPARE(server.queryValue(QStringLiteral("SELECT string_agg(DISTINCT usename, ',') FROM pg_stat_activity "
                                                  "WHERE datname = $1 AND pid <> pg_backend_pid()"),
                                   {made.database()}),
                 made.owner());
        // No local cluster folder may appear in a network installation's home.
        QVERIFY(!QDir(home.path()).exists(QStringLiteral("pgsql")));
    }
};

QTEST_GUILESS_MAIN(TestReceiverNetwork)
#include "tst_receiver_network.moc"

// The first start's question, stand-alone or network, answered through the
// dialog's own controls: stand-alone writes the stand-alone settings; a
// network installation is tested against the server before anything is
// written, a failure is shown with the dialog kept as the user filled it,
// and a working server's settings are written scrambled.

#include "client/shell/ui/FmInstallKind.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/config/Scrambler.h"
#include "common/database/PgConnection.h"
#include "common/database/ServerSetup.h"

#include "tests/support/TestDatabase.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QUuid>
#include <QtTest>

namespace {
QStringList g_messages;
bool recordMessage(const QString& text, bool)
{
    g_messages << text;
    return true;
}
} // namespace

class TestInstallKind : public QObject {
    Q_OBJECT

    TPgParams m_cluster;
    TServerSetupRequest m_server;
    TServerSetupResult m_made;

    void fill(TfmInstallKind& dialog, int port, const QString& password)
    {
        QTest::mouseClick(dialog.rbNetwork, Qt::LeftButton, {}, QPoint(5, dialog.rbNetwork->height() / 2));
        QVERIFY(dialog.rbNetwork->isChecked());
        for (QLineEdit* e : {dialog.edtServer, dialog.edtPort, dialog.edtDatabase, dialog.edtUser, dialog.edtPassword})
            e->clear();
        QTest::keyClicks(dialog.edtServer, m_cluster.host);
        QTest::keyClicks(dialog.edtPort, QString::number(port));
        QTest::keyClicks(dialog.edtDatabase, m_server.Database);
        QTest::keyClicks(dialog.edtUser, m_made.Owner);
        QTest::keyClicks(dialog.edtPassword, password);
    }

private slots:
    void initTestCase()
    {
        SetMessageBoxHook(&recordMessage);
        m_cluster = TTestDatabase::clusterParams();
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
        m_server.Admin = m_cluster;
        m_server.Database = QStringLiteral("kind_") + tag;
        m_server.Owner = QStringLiteral("kind_") + tag;
        m_made = SetUpServerDatabase(m_server);
        QDir().mkpath(qEnvironmentVariable("VARNEL_HOME"));
    }
    void cleanupTestCase()
    {
        TPgConnection c(m_cluster);
        c.execScript(
            QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(c.quotedIdentifier(m_server.Database)));
        c.execScript(QStringLiteral("DROP ROLE IF EXISTS %1").arg(c.quotedIdentifier(m_made.Owner)));
    }
    void init()
    {
        g_messages.clear();
        QFile::remove(StatisticsIniPath());
    }

    void standAloneIsTheFirstChoice()
    {
        TfmInstallKind dialog;
        dialog.show();
        QVERIFY(dialog.rbSingle->isChecked());
        QVERIFY(!dialog.edtServer->isEnabled());
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(ReadDatabaseConfig(StatisticsIniPath()).versionType(), TVersionType::vtSingle);
        QVERIFY(g_messages.isEmpty());
    }

    void cancelWritesNothing()
    {
        TfmInstallKind dialog;
        dialog.show();
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!QFile::exists(StatisticsIniPath()));
    }

    void unreachableServerKeepsTheDialog()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int closedPort = probe.serverPort();
        probe.close();
        TfmInstallKind dialog;
        dialog.show();
        fill(dialog, closedPort, m_made.OwnerPassword);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        QCOMPARE(g_messages.size(), 1);
        QVERIFY2(g_messages.at(0).startsWith(QStringLiteral("数据库服务未启动或连接设置错误")),
                 qPrintable(g_messages.at(0)));
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.edtServer->isEnabled());
        QCOMPARE(dialog.edtPort->text(), QString::number(closedPort));
        QCOMPARE(dialog.edtPassword->text(), m_made.OwnerPassword);
        QVERIFY(!QFile::exists(StatisticsIniPath()));

        // Mended, the same dialog goes on.
        dialog.edtPort->setText(QString::number(m_cluster.port));
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(ReadDatabaseConfig(StatisticsIniPath()).portNumber(), m_cluster.port);
    }

    void networkSettingsAreWrittenScrambled()
    {
        TfmInstallKind dialog;
        dialog.show();
        fill(dialog, m_cluster.port, m_made.OwnerPassword);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join(QLatin1Char('\n'))));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const TDatabaseConfig config = ReadDatabaseConfig(StatisticsIniPath());
        QCOMPARE(config.versionType(), TVersionType::vtNetWorkClient);
        QCOMPARE(config.serverName, m_cluster.host);
        QCOMPARE(config.database, m_server.Database);
        QCOMPARE(config.logId, m_made.Owner);
        QCOMPARE(config.logPassword, m_made.OwnerPassword);
        const QString stored =
            TIniFile(StatisticsIniPath())
                .readString(QStringLiteral("ValidDataBase"), QStringLiteral("LogPassword"), QString());
        QCOMPARE(stored, ScrambleText(m_made.OwnerPassword));
        QVERIFY(stored != m_made.OwnerPassword);
    }

    void missingFieldsAreAskedFor_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("server") << "edtServer"
                                << "";
        QTest::newRow("port") << "edtPort"
                              << "port";
        QTest::newRow("database") << "edtDatabase"
                                  << "";
        QTest::newRow("account") << "edtUser"
                                 << " ";
    }
    void missingFieldsAreAskedFor()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        TfmInstallKind dialog;
        dialog.show();
        fill(dialog, m_cluster.port, m_made.OwnerPassword);
        auto* edit = dialog.findChild<QLineEdit*>(field);
        QVERIFY(edit);
        edit->setText(text);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        QCOMPARE(g_messages.size(), 1);
        QVERIFY(dialog.isVisible());
        QVERIFY(!QFile::exists(StatisticsIniPath()));
    }
};

QTEST_MAIN(TestInstallKind)
#include "tst_install_kind.moc"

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

#include "tests/support/TestServerDatabase.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QtTest>

namespace {
// Every message box text the dialog shows, in order; init clears it so each test counts from zero.
QStringList g_messages;
// Installed as the message box hook: it records the text and answers yes, ignoring the second
// argument.
bool recordMessage(const QString& text, bool)
{
    g_messages << text;
    return true;
}
} // namespace

// Drives TfmInstallKind through its real widgets against a server database made for this test
// case, and reads the outcome back from the statistics ini file.
class TestInstallKind : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestServerDatabase> m_server;

    // Clicks the network radio button five pixels in from its left edge at mid-height, then types
    // every field afresh. Clearing the fields first stops typed text from being added to whatever
    // is already there.
    void fill(TfmInstallKind& dialog, int port, const QString& password)
    {
        QTest::mouseClick(dialog.rbNetwork, Qt::LeftButton, {}, QPoint(5, dialog.rbNetwork->height() / 2));
        QVERIFY(dialog.rbNetwork->isChecked());
        for (QLineEdit* e : {dialog.edtServer, dialog.edtPort, dialog.edtDatabase, dialog.edtUser, dialog.edtPassword})
            e->clear();
        QTest::keyClicks(dialog.edtServer, m_server->cluster().host);
        QTest::keyClicks(dialog.edtPort, QString::number(port));
        QTest::keyClicks(dialog.edtDatabase, m_server->database());
        QTest::keyClicks(dialog.edtUser, m_server->owner());
        QTest::keyClicks(dialog.edtPassword, password);
    }

private slots:
    // The hook keeps boxes from blocking the tests. The server lives for the whole test case. The
    // folder named by VARNEL_HOME is created before any test writes there.
    void initTestCase()
    {
        SetMessageBoxHook(&recordMessage);
        m_server = std::make_unique<TTestServerDatabase>(QStringLiteral("kind_"));
        QDir().mkpath(qEnvironmentVariable("VARNEL_HOME"));
    }
    void cleanupTestCase() { m_server.reset(); }
    void init()
    {
        g_messages.clear();
        // Each test starts with no settings file, so a file found afterwards can only come from
        // that test.
        QFile::remove(StatisticsIniPath());
    }

    void standAloneIsTheFirstChoice()
    {
        TfmInstallKind dialog;
        dialog.show();
        // Stand-alone is preselected with the server fields disabled, and OK alone writes the
        // stand-alone type without any message.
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
        // Listening on a port the system picks and then closing it gives a local port that nothing
        // is listening on, so the connection test is refused quickly.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int closedPort = probe.serverPort();
        probe.close();
        TfmInstallKind dialog;
        dialog.show();
        fill(dialog, closedPort, m_server->ownerPassword());
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        QCOMPARE(g_messages.size(), 1);
        // Only the start of the message is compared, and QVERIFY2 prints the whole message if the
        // check fails.
        QVERIFY2(g_messages.at(0).startsWith(QStringLiteral("数据库服务未启动或连接设置错误")),
                 qPrintable(g_messages.at(0)));
        // After a refusal, every field keeps what was typed, including the password, and no file
        // is written.
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.edtServer->isEnabled());
        QCOMPARE(dialog.edtPort->text(), QString::number(closedPort));
        QCOMPARE(dialog.edtPassword->text(), m_server->ownerPassword());
        QVERIFY(!QFile::exists(StatisticsIniPath()));

        // Mended, the same dialog goes on.
        dialog.edtPort->setText(QString::number(m_server->cluster().port));
        // Correcting only the port and pressing OK again on the same dialog is accepted, and the
        // working port is written.
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(ReadDatabaseConfig(StatisticsIniPath()).portNumber(), m_server->cluster().port);
    }

    void networkSettingsAreWrittenScrambled()
    {
        TfmInstallKind dialog;
        dialog.show();
        fill(dialog, m_server->cluster().port, m_server->ownerPassword());
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join(QLatin1Char('\n'))));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const TDatabaseConfig config = ReadDatabaseConfig(StatisticsIniPath());
        QCOMPARE(config.versionType(), TVersionType::vtNetWorkClient);
        QCOMPARE(config.serverName, m_server->cluster().host);
        QCOMPARE(config.database, m_server->database());
        QCOMPARE(config.logId, m_server->owner());
        QCOMPARE(config.logPassword, m_server->ownerPassword());
        // The raw ini value must equal ScrambleText of the password and differ from the plain
        // text, while ReadDatabaseConfig hands the plain password back.
        const QString stored =
            TIniFile(StatisticsIniPath())
                .readString(QStringLiteral("ValidDataBase"), QStringLiteral("LogPassword"), QString());
        QCOMPARE(stored, ScrambleText(m_server->ownerPassword()));
        QVERIFY(stored != m_server->ownerPassword());
    }

    // Without a password the users log in as their own roles: the settings
    // hold none; a server that does not answer keeps the dialog.
    void emptyPasswordMeansOwnLogins()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int closedPort = probe.serverPort();
        probe.close();
        TfmInstallKind dialog;
        dialog.show();
        // An empty password is still tested against the server: the closed port gives one message
        // and writes nothing.
        fill(dialog, closedPort, QString());
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        QCOMPARE(g_messages.size(), 1);
        QVERIFY(dialog.isVisible());
        QVERIFY(!QFile::exists(StatisticsIniPath()));
        g_messages.clear();
        dialog.edtPort->clear();
        QTest::keyClicks(dialog.edtPort, QString::number(m_server->cluster().port));
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join(QLatin1Char('\n'))));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const TDatabaseConfig config = ReadDatabaseConfig(StatisticsIniPath());
        QCOMPARE(config.versionType(), TVersionType::vtNetWorkClient);
        QCOMPARE(config.logId, m_server->owner());
        QVERIFY(config.logPassword.isEmpty());
        // With no password stored, UserLogins is written as "1" next to the owner's login name.
        QCOMPARE(TIniFile(StatisticsIniPath())
                     .readString(QStringLiteral("ValidDataBase"), QStringLiteral("UserLogins"), QString()),
                 QStringLiteral("1"));
    }

    // Each row breaks one field after a valid fill: an empty server, a port that is not a number,
    // an empty database, and a user made of a single blank, which must also count as missing.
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
        fill(dialog, m_server->cluster().port, m_server->ownerPassword());
        // findChild finds the line edit by object name, so each row's field must match a widget
        // name in the dialog.
        auto* edit = dialog.findChild<QLineEdit*>(field);
        QVERIFY(edit);
        edit->setText(text);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        // The broken field gives exactly one message, the dialog stays open and no settings file
        // is written.
        QCOMPARE(g_messages.size(), 1);
        QVERIFY(dialog.isVisible());
        QVERIFY(!QFile::exists(StatisticsIniPath()));
    }
};

QTEST_MAIN(TestInstallKind)
#include "tst_install_kind.moc"

/*
 * Tests client start-up: reading the statistics ini into connection settings, connecting the data
 * module in network and stand-alone modes, and releasing login claims. It also covers the
 * server-address dialog, the count helper, private file modes, and the messages given when the
 * server is unreachable or stops. Tests point VARNEL_HOME at a temporary folder and write the
 * config through writeConfig or TIniFile before building TDMComPty, which reads that config when
 * constructed. The hook set in initTestCase routes message boxes into g_messages, which init
 * empties before each test. This lets tests assert that failures come back through return values
 * instead of boxes. Tests that move VARNEL_HOME or start a local server undo this in a scope
 * guard.
 */
#include "client/shell/DMComPty.h"
#include "client/shell/DailyBackup.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/Utilities.h"
#include "client/shell/ui/ErrorHandler.h"
#include "client/shell/ui/FmSetNetCondition.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/config/IniFile.h"
#include "common/config/ProgramDir.h"
#include "common/config/Scrambler.h"
#include "common/database/LocalServer.h"
#include "common/database/PgConnection.h"
#include "common/database/PgParams.h"
#include "common/database/QtConnection.h"
#include "common/database/SqlExec.h"
#include "common/system/PrivateFiles.h"

#include "tests/support/TestDatabase.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
// Texts passed to message boxes during the current test, in order.
QStringList g_messages;
// Records the text instead of showing a box and reports true to the caller; the second flag is
// ignored.
bool recordMessage(const QString& text, bool)
{
    g_messages << text;
    return true;
}

// Returns the permission bits of the path, with the file type masked off by 07777. If stat fails
// it returns mode_t(-1), so any comparison with an expected mode fails.
mode_t modeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    // The ini is removed first so no key from an earlier test survives. The password and the
    // version type are stored scrambled, in the form the program reads them.
    void writeConfig(const TPgParams& p, const QString& kind, const QString& provider = QStringLiteral("MSDASQL.1"))
    {
        QFile::remove(StatisticsIniPath());
        TIniFile ini(StatisticsIniPath());
        const QString s = QStringLiteral("ValidDataBase");
        ini.writeString(s, QStringLiteral("Provider"), provider);
        ini.writeString(s, QStringLiteral("ServerName"), p.host);
        ini.writeString(s, QStringLiteral("PORT"), QString::number(p.port));
        ini.writeString(s, QStringLiteral("Database"), p.database);
        ini.writeString(s, QStringLiteral("LogId"), p.user);
        ini.writeString(s, QStringLiteral("LogPassword"), ScrambleText(p.password));
        ini.writeString(s, QStringLiteral("VersionType"), ScrambleText(kind));
    }

private slots:
    void initTestCase()
    {
        // Every test runs under this temporary home, and tests that move VARNEL_HOME set it back
        // to this folder.
        qputenv("VARNEL_HOME", m_home.path().toUtf8());
        SetMessageBoxHook(&recordMessage);
    }
    void init() { g_messages.clear(); }

    void networkConnectsBoth()
    {
        TTestDatabase t(QStringLiteral("fixture"));
        writeConfig(t.params(), QStringLiteral("vtNetWorkClient"));
        TDMComPty dm;
        // If the connection did not open, QVERIFY2 shows the module's failure text.
        QVERIFY2(dm.connected(), qPrintable(dm.failure()));
        QVERIFY(g_messages.isEmpty());
        QVERIFY(dm.ADOTrans().isOpen());
        // SystemInfo reflects the version type that writeConfig stored scrambled.
        QCOMPARE(SystemInfo().VersionType, TVersionType::vtNetWorkClient);
        QVERIFY2(dm.connectionString().contains(QStringLiteral(";SERVER=%1;PORT= ").arg(t.params().host)),
                 qPrintable(dm.connectionString()));
        // Two separate server sessions.
        QVERIFY(QueryValue(dm.ADOConParty(), QStringLiteral("SELECT pg_backend_pid()"))
                != QueryValue(dm.ADOTrans(), QStringLiteral("SELECT pg_backend_pid()")));
    }

    void loginClaims()
    {
        TTestDatabase t;
        const QSqlDatabase db = t.db();
        // This is the current session's backend id, stored in the stale row so that row claims
        // this session.
        const QString mine = QueryValue(db, QStringLiteral("SELECT SYS_BACKEND_PID()")).toString();
        ExecSql(db, QStringLiteral("DELETE FROM SYS_OPERATE"));
        // Inserts three claims: one carrying this session's id, one with -1, and one whose user
        // name holds a quote.
        ExecSql(db,
                QStringLiteral(
                    "INSERT INTO SYS_OPERATE (USERID, USERLOG, SYS_PID, LOGINIP) VALUES (101, 'stale', ?, '1.1.1.1'), "
                    "(102, 'other', '-1', '2.2.2.2'), (103, 'o''brien', '77', '3.3.3.3')"),
                {mine});
        // Only the row holding this session's id loses its pid; the two checks below show the -1
        // row is untouched.
        ReleaseStaleClaim(db);
        auto pidOf = [&](const QString& user) {
            return QueryValue(db, QStringLiteral("SELECT SYS_PID FROM SYS_OPERATE WHERE USERLOG = ?"), {user})
                .toString();
        };
        QCOMPARE(pidOf(QStringLiteral("stale")), QString());
        QCOMPARE(pidOf(QStringLiteral("other")), QStringLiteral("-1"));
        // A name with a quote is a value, not part of the statement.
        ReleaseUserClaim(db, QStringLiteral("o'brien"));
        // The named user's claim is reset to 0, while the other row keeps -1.
        QCOMPARE(pidOf(QStringLiteral("o'brien")), QStringLiteral("0"));
        QCOMPARE(pidOf(QStringLiteral("other")), QStringLiteral("-1"));
    }

    void unreachableServerShowsTheMessage()
    {
        // Listening on port 0 takes a free port, which is then closed so that connecting to it is
        // refused.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const quint16 port = closed.serverPort();
        closed.close();
        TPgParams p;
        p.host = QStringLiteral("127.0.0.1");
        p.port = port;
        p.database = QStringLiteral("RLDB");
        p.user = QStringLiteral("sa");
        writeConfig(p, QStringLiteral("vtNetWorkClient"));
        TDMComPty dm;
        QVERIFY(!dm.connected());
        // A refused connection puts the service-not-started message on failureMessage and shows no
        // box.
        QCOMPARE(dm.failureMessage(), QStringLiteral("数据库服务未启动或连接设置错误"));
        QVERIFY(g_messages.isEmpty());
    }

    void sqlServerProviderIsRefusedClearly()
    {
        TPgParams p;
        p.host = QStringLiteral("127.0.0.1");
        p.port = 1;
        p.database = QStringLiteral("RLDB");
        // With a SQL Server provider name, the connect fails with a message naming SQL Server, and
        // no box is shown.
        writeConfig(p, QStringLiteral("vtNetWorkClient"), QStringLiteral("SQLOLEDB.1"));
        TDMComPty dm;
        QVERIFY(!dm.connected());
        QVERIFY(dm.failureMessage().contains(QStringLiteral("SQL Server")));
        QVERIFY(g_messages.isEmpty());
    }

    void addressDialogWritesServerName()
    {
        TPgParams p;
        p.host = QStringLiteral("old-host");
        p.port = 1;
        writeConfig(p, QStringLiteral("vtNetWorkClient"));
        TfmSetNetCondition dialog;
        // The timer fires inside ExecuteAddressDialog's loop, so the lambda drives the dialog
        // while it is open.
        QTimer::singleShot(0, &dialog, [&]() {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("客户端服务器IP地址设置"));
            QCOMPARE(dialog.edtIp->text(), QStringLiteral("old-host"));
            dialog.edtIp->clear();
            dialog.btnOk->click(); // refused: empty address, dialog stays
            // Clicking OK with an empty address shows exactly one box and leaves the dialog open.
            QCOMPARE(g_messages, QStringList{QStringLiteral("请先输入IP地址!")});
            QVERIFY(dialog.isVisible());
            dialog.edtIp->setText(QStringLiteral("10.9.8.7"));
            dialog.btnOk->click();
        });
        // OK returns true and writes the new address as ServerName in the ini.
        QVERIFY(dialog.ExecuteAddressDialog());
        QCOMPARE(ReadDatabaseConfig(StatisticsIniPath()).serverName, QStringLiteral("10.9.8.7"));

        // Cancel returns false.
        QTimer::singleShot(0, &dialog, [&]() { dialog.btnCancel->click(); });
        QVERIFY(!dialog.ExecuteAddressDialog());
        QTimer::singleShot(0, &dialog, [&]() { dialog.close(); });
        QVERIFY(dialog.ExecuteAddressDialog()); // closing by the frame retries
    }

    void addressDialogEditsShortcuts()
    {
        QTemporaryDir current, desktop;
        // The same Lead.url shortcut is written into both folders, with an old host and a port.
        for (const QString& folder : {current.path(), desktop.path()}) {
            TIniFile url(folder + QStringLiteral("/Lead.url"));
            url.writeString(QStringLiteral("InternetShortcut"), QStringLiteral("URL"),
                            QStringLiteral("http://1.2.3.4:98021/query"));
        }
        // Given a shortcut name, the dialog edits the host in shortcut files instead of the ini.
        // setShortcutFolders points it at the temporary folders.
        TfmSetNetCondition dialog(QStringLiteral("Lead"));
        dialog.setShortcutFolders(current.path(), desktop.path());
        QTimer::singleShot(0, &dialog, [&]() {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("领导查询服务器IP地址设置"));
            QCOMPARE(dialog.edtIp->text(), QStringLiteral("1.2.3.4"));
            dialog.edtIp->setText(QStringLiteral("5.6.7.8"));
            dialog.btnOk->click();
        });
        QVERIFY(dialog.ExecuteAddressDialog());
        // Both shortcut files get the new host, with the port and path kept.
        for (const QString& folder : {current.path(), desktop.path()}) {
            const TIniFile url(folder + QStringLiteral("/Lead.url"));
            QCOMPARE(url.readString(QStringLiteral("InternetShortcut"), QStringLiteral("URL"), {}),
                     QStringLiteral("http://5.6.7.8:98021/query"));
        }
    }

    void queryCountReadsTheCountColumn()
    {
        TTestDatabase t;
        ExecSql(t.db(), QStringLiteral("CREATE TABLE QC (X int)"));
        ExecSql(t.db(), QStringLiteral("INSERT INTO QC SELECT generate_series(1, 7)"));
        // The value comes from the column named COUNT, not from the first column. Of 1..7, five
        // values exceed 2, whereas column ONE would give 1.
        QCOMPARE(QueryCount(t.db(), QStringLiteral("SELECT 1 AS ONE, COUNT(*) AS COUNT FROM QC WHERE X > ?"), {2}), 5);
        // With no matching rows the result is still 0.
        QCOMPARE(QueryCount(t.db(), QStringLiteral("SELECT COUNT(*) AS COUNT FROM QC WHERE 1 = 0")), 0);
    }

    // With the modes every program sets at its start, a fresh installation
    // folder and the daily backup (a full dump) are their user's alone,
    // whatever mask the program was started with.
    void installationFolderAndBackupArePrivate()
    {
        // A permissive mask of 022 is set on purpose, and the guard restores both the mask and
        // VARNEL_HOME.
        const mode_t startMask = ::umask(022);
        auto restore = qScopeGuard([&]() {
            ::umask(startMask);
            qputenv("VARNEL_HOME", m_home.path().toUtf8());
        });
        // With these modes in force, new folders must be 0700 and new files 0600 despite the 022
        // mask.
        UsePrivateFileModes();
        QTemporaryDir parent;
        const QString home = parent.filePath(QStringLiteral("fresh"));
        qputenv("VARNEL_HOME", home.toUtf8());
        // Creates the missing home folder together with its ini.
        EnsureStatisticsIni();
        QCOMPARE(modeOf(home), mode_t(0700));
        QCOMPARE(modeOf(StatisticsIniPath()), mode_t(0600));

        TTestDatabase t;
        writeConfig(t.params(), QStringLiteral("vtNetWorkServer"));
        const QDate day(2026, 1, 2);
        // The backup is made for a fixed day so its file name is known in advance. The file must
        // be non-empty and private, as must its folder and the program's output folder.
        DailyBackup::Run(ReadDatabaseConfig(StatisticsIniPath()), DailyBackup::Folder(), day);
        const QString backup = DailyBackup::Folder() + QLatin1Char('/') + DailyBackup::FileName(day);
        QVERIFY(QFileInfo(backup).size() > 0);
        QCOMPARE(modeOf(backup), mode_t(0600));
        QCOMPARE(modeOf(DailyBackup::Folder()), mode_t(0700));
        QCOMPARE(modeOf(ProgramPath(QStringLiteral("信息输出"))), mode_t(0700));
    }

    // The first start of a stand-alone installation creates its database and
    // then works in it as a role that owns it but is no superuser.
    void freshStandAloneWorksAsNoSuperuser()
    {
        QTemporaryDir parent;
        // As root, the database's service account must pass through, as it
        // does through /var/lib.
        QFile::setPermissions(parent.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ExeGroup | QFileDevice::ExeOther);
        const QString home = parent.filePath(QStringLiteral("standalone"));
        qputenv("VARNEL_HOME", home.toUtf8());
        const QString bin = LocalServer::FindBinDir();
        // Cleanup closes both named connections before stopping the local server in its data
        // folder, then restores VARNEL_HOME.
        auto restore = qScopeGuard([&]() {
            CloseQtConnection(QLatin1String(TDMComPty::kTrans));
            CloseQtConnection(QLatin1String(TDMComPty::kConParty));
            LocalServer::Shutdown(bin, LocalServer::DataDir());
            qputenv("VARNEL_HOME", m_home.path().toUtf8());
        });
        // Picks a free local port for the new server by binding to port 0 and closing again.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QString port = QString::number(probe.serverPort());
        probe.close();
        // The home is created private before the ini is written into it. Only PORT and the
        // scrambled vtSingle version type are set.
        QVERIFY(MakePrivatePath(home));
        TIniFile ini(StatisticsIniPath());
        ini.writeString(QStringLiteral("ValidDataBase"), QStringLiteral("PORT"), port);
        ini.writeString(QStringLiteral("ValidDataBase"), QStringLiteral("VersionType"),
                        ScrambleText(QStringLiteral("vtSingle")));
        {
            TDMComPty dm;
            QVERIFY2(dm.connected(), qPrintable(dm.failure()));
            // The program works as sa, a role that is not a superuser but owns the current
            // database.
            QCOMPARE(QueryValue(dm.ADOConParty(), QStringLiteral("SELECT current_user")).toString(),
                     QStringLiteral("sa"));
            QCOMPARE(QueryValue(dm.ADOConParty(),
                                QStringLiteral("SELECT rolsuper::text FROM pg_roles WHERE rolname = current_user"))
                         .toString(),
                     QStringLiteral("false"));
            QCOMPARE(
                QueryValue(dm.ADOConParty(),
                           QStringLiteral(
                               "SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = current_database()"))
                    .toString(),
                QStringLiteral("sa"));
            // The transaction connection runs with standard_conforming_strings on.
            QCOMPARE(QueryValue(dm.ADOTrans(), QStringLiteral("SHOW standard_conforming_strings")).toString(),
                     QStringLiteral("on"));
        }
        // After the first start, the stored log password differs from the default one.
        QVERIFY(ReadDatabaseConfig(StatisticsIniPath()).logPassword != UnscrambleText(DefaultLogPasswordText()));
    }

    // The local server of a stand-alone installation stops while the program
    // runs: a database action then tells that the server stopped and how to
    // start it, and the command it gives starts it again.
    void stoppedLocalServerIsNamed()
    {
        QTemporaryDir parent;
        QFile::setPermissions(parent.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ExeGroup | QFileDevice::ExeOther);
        const QString home = parent.filePath(QStringLiteral("stopping"));
        qputenv("VARNEL_HOME", home.toUtf8());
        const QString bin = LocalServer::FindBinDir();
        QStringList shown;
        // Collects every presented error message; the guard restores the previous presenter.
        const TErrorPresenter previous = SetErrorPresenter([&](const QString& m) { shown << m; });
        auto restore = qScopeGuard([&]() {
            SetErrorPresenter(previous);
            CloseQtConnection(QLatin1String(TDMComPty::kTrans));
            CloseQtConnection(QLatin1String(TDMComPty::kConParty));
            LocalServer::Shutdown(bin, LocalServer::DataDir());
            qputenv("VARNEL_HOME", m_home.path().toUtf8());
        });
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QString port = QString::number(probe.serverPort());
        probe.close();
        QVERIFY(MakePrivatePath(home));
        TIniFile ini(StatisticsIniPath());
        ini.writeString(QStringLiteral("ValidDataBase"), QStringLiteral("PORT"), port);
        ini.writeString(QStringLiteral("ValidDataBase"), QStringLiteral("VersionType"),
                        ScrambleText(QStringLiteral("vtSingle")));
        TDMComPty dm;
        QVERIFY2(dm.connected(), qPrintable(dm.failure()));
        // Runs a statement that is expected to throw and passes the exception to ShowErrorAndLog,
        // as the error handling path would.
        const auto failingAction = [&](const QString& sql) {
            try {
                ExecSql(dm.ADOConParty(), sql);
            } catch (const std::exception& e) {
                ShowErrorAndLog(e);
                return;
            }
            QFAIL("the statement did not fail");
        };
        // While the server runs, a failing statement is a database error.
        failingAction(QStringLiteral("SELECT * FROM no_such_table"));
        QCOMPARE(shown, QStringList{QStringLiteral("数据库操作出现错误，无法完成此操作！")});

        shown.clear();
        // Stopping the server returns 0, and after that even a trivial statement fails.
        QCOMPARE(LocalServer::Shutdown(bin, LocalServer::DataDir()), 0);
        failingAction(QStringLiteral("SELECT 1"));
        QCOMPARE(shown.size(), 1);
        // The message starts with the stopped-server text and includes the restart instruction.
        QVERIFY2(shown[0].startsWith(QStringLiteral("本地数据库服务已停止")), qPrintable(shown[0]));
        QVERIFY2(shown[0].contains(QStringLiteral("重新启动")), qPrintable(shown[0]));
        // The command it names starts the server again.
        const qsizetype at = shown[0].indexOf(bin + QStringLiteral("/pg_ctl start"));
        QVERIFY2(at >= 0, qPrintable(shown[0]));
        // The command starts after the last newline before it, or at 0 when there is none, and
        // runs to the end of the message.
        const qsizetype lineStart = shown[0].lastIndexOf(QLatin1Char('\n'), at) + 1;
        const QString command = shown[0].mid(lineStart);
        QVERIFY2(!command.contains(QLatin1String("sudo")), qPrintable(command));
        QProcess sh;
        // Runs that command through the shell, allowing up to two minutes.
        sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        QVERIFY(sh.waitForFinished(120000));
        QVERIFY2(sh.exitCode() == 0, sh.readAllStandardError().constData());
        const TPgParams params = TPgParams::fromConfig(dm.config());
        int ping = 1;
        // Polls PgPing until it returns 0, at most 240 times with 250 ms between tries, about one
        // minute in all.
        for (int attempt = 0; attempt < 240 && ping != 0; ++attempt) {
            ping = PgPing(params);
            if (ping != 0)
                QTest::qWait(250);
        }
        QCOMPARE(ping, 0);
    }

    void missingConfigIsWrittenWithDefaults()
    {
        // With the ini removed, EnsureStatisticsIni writes a default one: stand-alone version
        // type, port 54321, and no read permission for others.
        QFile::remove(StatisticsIniPath());
        EnsureStatisticsIni();
        const TDatabaseConfig c = ReadDatabaseConfig(StatisticsIniPath());
        QCOMPARE(c.versionType(), TVersionType::vtSingle);
        QCOMPARE(c.port, QStringLiteral("54321"));
        QCOMPARE(QFile(StatisticsIniPath()).permissions() & QFileDevice::ReadOther, QFileDevice::Permissions());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"

// The queue transport's windows, offscreen, through their own buttons: the
// network data transfer list filled from the synchronisation service, its
// import request and busy prompt, and sending a package to the superior.

#include "QueueTestBroker.h"
#include "client/queue/OnceMQManager.h"
#include "client/queue/QueueMessages.h"
#include "client/queue/ui/QueueSettingsWindow.h"
#include "client/queue/ui/QueueWindows.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/IniFile.h"
#include "common/config/ProgramDir.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageKinds.h"
#include "common/package/PackageSettings.h"
#include "common/queue/QueueSettings.h"

#include "tests/support/ModalWindows.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Collects, in order, every text the message box hook receives. init clears it, so each test sees
// only its own prompts.
QStringList g_messages;
// This is the answer every question gets. init resets it to true; busyPromptStopsTheLoad sets it
// to false, so the "keep waiting?" prompt is answered No.
bool g_answer = true;
// Installed as the message box hook. It records the text and answers with g_answer, ignoring the
// second argument, so no real modal box ever blocks a test.
bool answer(const QString& text, bool)
{
    g_messages << text;
    return g_answer;
}

// Builds one "name=value" field, with the value converted by ToGbk, as the sync service's reply
// records carry it.
QByteArray pairText(const char* name, const QString& value) { return QByteArray(name) + '=' + ToGbk(value); }

// Builds one reply record: five '^'-separated fields closed by byte 0x80. OrgName is the code plus
// "支部", e.g. "001.002" gives "001.002支部". Concatenated records form a reply listing several
// organizations.
QByteArray replyRecord(const QString& code, const QString& package, const QString& status, const QString& desc)
{
    return pairText("OrgCode", code) + '^' + pairText("OrgName", code + QStringLiteral("支部")) + '^'
        + pairText("PackageName", package) + '^' + pairText("PackageStatus", status) + '^' + pairText("Desc", desc)
        + '\x80';
}

// The spy exists before the wait, so a LoadFinished emitted meanwhile is caught. It polls up to
// 600 rounds of 100 ms, about a minute, and returns false if the signal never came.
bool waitForLoad(TfrmReceiveDataInfoManager& window)
{
    QSignalSpy finished(&window, &TfrmReceiveDataInfoManager::LoadFinished);
    for (int round = 0; round < 600 && finished.isEmpty(); ++round)
        finished.wait(100);
    return !finished.isEmpty();
}

// Writes a one-table data file D01.xml into dir and packs it with the archive password read from
// the statistics ini. The name comes from the kind, e.g. "报表数据" gives "报表数据_001.001.rar".
QString makePackage(const QTemporaryDir& dir, const QString& kind)
{
    TPackageInfo info;
    info.OrgName = QStringLiteral("甲支部");
    info.OrgCode = QStringLiteral("001.001");
    info.DataType = kind;
    info.SendDate = QStringLiteral("20260101");
    info.TableList = {QStringLiteral("D01")};
    const QString data = dir.filePath(QStringLiteral("D01.xml"));
    QFile file(data);
    // An empty path tells the caller the package could not be made; dataSendPutsThePackageUpward
    // checks for it.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("<xml/>");
    file.close();
    const QString package = dir.filePath(kind + QStringLiteral("_001.001.rar"));
    TPackageHelper::MakePackage(package, info, {data}, ArchivePassword(StatisticsIniPath()));
    return package;
}

} // namespace

class TestQueueWindows : public QObject {
    Q_OBJECT

private slots:
    // Installed once for the whole run, so every prompt goes to answer.
    void initTestCase() { SetMessageBoxHook(&answer); }
    void init()
    {
        g_messages.clear();
        g_answer = true;
        // Every test starts disconnected and without server.ini, so a connection or saved superior
        // address cannot carry over from an earlier test.
        OnceMQManager::DisconnectQueueManager();
        QFile::remove(ProgramPath(QStringLiteral("server.ini")));
    }

    void networkTransferList()
    {
        REQUIRE_TEST_BROKER();
        const QString waiting = QStringLiteral("未入库");
        // The reply lists three organizations: two waiting ("未入库") with 20260101 packages, one of
        // them with the description "包有误", and one already imported from 20251201. Only the first
        // waits without a description, and the checks below expect only that row to be receivable.
        TTestSyncService service(
            replyRecord(QStringLiteral("001.001"), QStringLiteral("甲_001.001_信息上报_20260101"), waiting, {})
            + replyRecord(QStringLiteral("001.002"), QStringLiteral("乙_001.002_信息上报_20260101"), waiting,
                          QStringLiteral("包有误"))
            + replyRecord(QStringLiteral("001.003"), QStringLiteral("丙_001.003_信息上报_20251201"),
                          QStringLiteral("已入库"), {}));
        UseTestBroker(QStringLiteral("localhost"));
        TfrmReceiveDataInfoManager window({});
        window.show();
        QVERIFY(waitForLoad(window));
        QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join('\n')));
        QCOMPARE(window.grid->rowCount(), 3);
        // There are 3 organizations, and the 2 "recent" ones are the two with 20260101 packages.
        QCOMPARE(window.lblSummary->text(), QStringLiteral("共有 3 个党组织,其中最近上报的有 2 个。"));
        const auto choose = [&](int row) { return window.grid->item(row, 0); };
        // Row 0 is the receivable one: checked, checkable and red. Rows 1 and 2 are neither
        // checkable nor red.
        QCOMPARE(choose(0)->checkState(), Qt::Checked);
        QVERIFY(choose(0)->flags() & Qt::ItemIsUserCheckable);
        QCOMPARE(choose(0)->foreground().color(), QColor(Qt::red));
        for (int row : {1, 2}) {
            QCOMPARE(choose(row)->checkState(), Qt::Unchecked);
            QVERIFY(!(choose(row)->flags() & Qt::ItemIsUserCheckable));
            QVERIFY(choose(row)->foreground().color() != QColor(Qt::red));
        }
        // Column 9 shows the record's Desc.
        QCOMPARE(window.grid->item(1, 9)->text(), QStringLiteral("包有误"));

        // "选中所有可接收" checks the receivable rows; then "取消选中" unchecks them.
        window.btnCheckAll->click();
        QCOMPARE(window.btnCheckAll->text(), QStringLiteral("取消选中"));
        QCOMPARE(choose(0)->checkState(), Qt::Checked);
        window.btnCheckAll->click();
        QCOMPARE(window.btnCheckAll->text(), QStringLiteral("选中所有可接收"));
        QCOMPARE(choose(0)->checkState(), Qt::Unchecked);
        // With no row checked, import only prompts for a choice and does not close the window.
        window.btnImport->click();
        QCOMPARE(g_messages.value(0), QStringLiteral("请选择欲接收的单位!!!"));
        window.btnCheckAll->click();
        QCOMPARE(choose(0)->checkState(), Qt::Checked);
        QCOMPARE(choose(1)->checkState(), Qt::Unchecked);

        g_messages.clear();
        window.btnImport->click();
        // A successful import shows only the busy notice and then accepts the window.
        QCOMPARE(g_messages,
                 QStringList{QStringLiteral("此操作比较耗时，服务器正在处理您提交的数据，您可以休息片刻！")});
        QCOMPARE(window.result(), int(QDialog::Accepted));
        // A separate connection reads the Import queue. The body is "TF2DB" plus the GBK package
        // name of the only checked row plus 0x80; unchecked rows are left out.
        auto own = ConnectTestBroker();
        const auto request = AwaitMessage(*own, QueueName::Import);
        QVERIFY(request);
        QCOMPARE(request->body, QByteArray("TF2DB") + ToGbk(QStringLiteral("甲_001.001_信息上报_20260101")) + '\x80');
        QVERIFY(SystemInfo().MQStatus.isEmpty()); // closing disconnects
    }

    // No answer comes: the user is asked whether to wait, and "No" stops the
    // load with the busy text.
    void busyPromptStopsTheLoad()
    {
        REQUIRE_TEST_BROKER();
        // Both queues are declared, but no service answers. The request is queued and no reply
        // ever comes, which leads the window to its busy prompt.
        auto own = ConnectTestBroker();
        for (const QString& q : {QueueName::Request, QueueName::Reply})
            own->DeclareQueue(q);
        UseTestBroker(QStringLiteral("127.0.0.1"));
        g_answer = false;
        TfrmReceiveDataInfoManager window({});
        window.show();
        QVERIFY(waitForLoad(window));
        QCOMPARE(g_messages, QStringList{QStringLiteral("系统繁忙，是否继续等待？")});
        QCOMPARE(window.lblBusy->text(), QStringLiteral("系统忙，请稍候再试!"));
        // Answering No ends loading with an empty grid.
        QVERIFY(!window.Loading());
        QCOMPARE(window.grid->rowCount(), 0);
    }

    void dataSendWithoutService()
    {
        REQUIRE_TEST_BROKER();
        UseTestBroker(QStringLiteral("127.0.0.1"));
        // Port 1 is written to the queue settings so that no broker is reached there. The
        // TfrmDataSend constructor then finds the sync service unreachable.
        TQueueSettings s = ReadQueueSettings(StatisticsIniPath());
        s.Port = 1;
        WriteQueueSettings(StatisticsIniPath(), s);
        TfrmDataSend window;
        // The check runs in the constructor: it warns, disables send and shows the warning label.
        QCOMPARE(g_messages,
                 QStringList{QStringLiteral("数据同步服务尚未启动，无法进行数据发送！请检查数据同步服务是否启动！")});
        QVERIFY(!window.btnSend->isEnabled());
        QVERIFY(!window.lblWarning->isHidden());
    }

    void dataSendPutsThePackageUpward()
    {
        REQUIRE_TEST_BROKER();
        TTestSyncService service({}); // the superior's R_File on the same broker
        UseTestBroker(QStringLiteral("127.0.0.1"));
        QTemporaryDir dir;
        // One report package and one of another kind, so that ChoosePackage can be seen refusing
        // the second.
        const QString package = makePackage(dir, PackageKind::Report);
        const QString other = makePackage(dir, QStringLiteral("报表数据"));
        QVERIFY(!package.isEmpty() && !other.isEmpty());
        // The superior address is host:port of the test broker, which the service above also uses.
        const QString address = QStringLiteral("127.0.0.1:%1").arg(TestBrokerSettings().port);
        {
            TfrmDataSend window;
            QVERIFY(g_messages.isEmpty());
            QVERIFY(window.btnSend->isEnabled());
            window.btnSend->click();
            // takeFirst consumes each prompt, so the next comparison sees only the new one. The
            // address is checked before the package.
            QCOMPARE(g_messages.takeFirst(), QStringLiteral("请输入上级服务器IP地址!"));
            window.edtAddress->setText(address);
            window.btnSend->click();
            QCOMPARE(g_messages.takeFirst(), QStringLiteral("请选择要同步的数据文件!"));
            QVERIFY(!window.ChoosePackage(other));
            QCOMPARE(g_messages.takeFirst(), QStringLiteral("选择的不是信息上报包，请重新选择"));
            QVERIFY(window.ChoosePackage(package));
            window.btnSend->click();
            QCOMPARE(g_messages, QStringList{QStringLiteral("文件发送成功!")});
            // The block's end destroys the window before the test's own connection reads the
            // queue.
            window.reject();
        }
        auto own = ConnectTestBroker();
        const auto arrived = AwaitMessage(*own, QueueName::SuperiorFiles);
        QVERIFY(arrived);
        QFile file(package);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The message body is the package file's bytes, unchanged.
        QCOMPARE(arrived->body, file.readAll());
        // The superior's address is kept for the next time.
        QCOMPARE(TIniFile(ProgramPath(QStringLiteral("server.ini")))
                     .readString(QStringLiteral("SuperiorServer"), QStringLiteral("ServerName"), {}),
                 address);
    }

    // A client whose queue has no password yet gets it through the window
    // of the sending window's "消息队列设置": a wrong password is refused and
    // nothing saved; the right one is saved scrambled and sending works.
    void queueSettingsWindowSavesWhatLogsIn()
    {
        REQUIRE_TEST_BROKER();
        const TBrokerSettings b = TestBrokerSettings();
        // A fresh statistics ini with only the server name has no queue password, so the send
        // window starts with send disabled.
        QFile::remove(StatisticsIniPath());
        TIniFile(StatisticsIniPath())
            .writeString(QStringLiteral("ValidDataBase"), QStringLiteral("ServerName"), b.host);
        TfrmDataSend window;
        QVERIFY(!window.btnSend->isEnabled());
        g_messages.clear();
        // A sentinel: if the modal callback never ran, comparing this with an empty string fails.
        QString passwordAfterWrongOne = QStringLiteral("<not reached>");
        QStringList messagesAfterWrongOne;
        // OnModal registers the callback before the click below opens TfrmQueueSettings modally.
        // The order matters, or the modal window would block.
        OnModal<TfrmQueueSettings>([&](TfrmQueueSettings* w) {
            QVERIFY(w->edtPassword->text().isEmpty());
            for (auto [edit, text] : {std::pair{w->edtPort, QString::number(b.port)},
                                      std::pair{w->edtManagementPort, QString::number(b.managementPort)},
                                      std::pair{w->edtAccount, b.account}}) {
                // selectAll lets keyClicks replace the field's existing text instead of appending.
                edit->selectAll();
                QTest::keyClicks(edit, text);
            }
            // A wrong password: the right one with "x" appended.
            QTest::keyClicks(w->edtPassword, b.password + QStringLiteral("x"));
            QTest::mouseClick(w->btnOk, Qt::LeftButton);
            // Read right after the first OK, while the window is still open, to show the refused
            // login saved nothing.
            passwordAfterWrongOne = ReadQueueSettings(StatisticsIniPath()).Password;
            messagesAfterWrongOne = g_messages;
            w->edtPassword->selectAll();
            QTest::keyClicks(w->edtPassword, b.password);
            QTest::mouseClick(w->btnOk, Qt::LeftButton);
        });
        QTest::mouseClick(window.btnQueueSettings, Qt::LeftButton);
        QCOMPARE(passwordAfterWrongOne, QString());
        QCOMPARE(messagesAfterWrongOne.size(), 1);
        QVERIFY2(messagesAfterWrongOne.first().contains(QStringLiteral("消息队列设置未保存")),
                 qPrintable(messagesAfterWrongOne.first()));
        const TQueueSettings saved = ReadQueueSettings(StatisticsIniPath());
        QCOMPARE(saved.Password, b.password);
        QCOMPARE(saved.Account, b.account);
        QCOMPARE(saved.Port, b.port);
        QFile file(StatisticsIniPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The ini's raw bytes must not contain the password as plain UTF-8 text.
        QVERIFY(!file.readAll().contains(b.password.toUtf8()));
        QVERIFY(window.btnSend->isEnabled());
        QVERIFY(OnceMQManager::IsConnected());
    }
};

QTEST_MAIN(TestQueueWindows)
#include "tst_queue_windows.moc"

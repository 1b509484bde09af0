// An installation reports its organization to the superior through the
// windows, as its users work: export, send over TCP to the superior's
// receiver on loopback, and import from the superior's received-file list.

#include "client/exchange/ReceivedFiles.h"
#include "client/exchange/ui/ExchangeWindows.h"
#include "client/queue/OnceMQManager.h"
#include "client/queue/QueueMessages.h"
#include "client/rights/ui/FrmChoosePartyOrg.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/ProgramDir.h"
#include "common/database/QtConnection.h"
#include "common/database/SqlExec.h"
#include "common/delivery/PackageSignature.h"
#include "common/delivery/SigningKey.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageKinds.h"
#include "receiver/ReceiverServer.h"

#include "tests/client/queue/QueueTestBroker.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidgetItem>
#include <QtTest>

namespace {

// Holds every message-box text in the order shown. Tests read last() or clear it first and compare
// the whole list.
QStringList g_messages;
// Installed as the message-box hook. It records the text and answers every question with yes, so
// no box waits for a user; the second argument is ignored.
bool answer(const QString& text, bool)
{
    g_messages << text;
    return true;
}

// The superior's receiver, on a thread of its own with its own connection
// (the sending window blocks this thread while it waits for answers).
class TReceiverThread {
public:
    // Moves the context object to the new thread and runs the setup there through a blocking
    // queued call. The constructor returns only once the server listens and m_port is set, which
    // is also why capturing by reference is sound. Port 0 lets the system choose a free port, read
    // back with serverPort.
    TReceiverThread(const TPgParams& params, const QString& storeRoot)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                // A Qt SQL connection may be used only from the thread that created it, so the
                // receiver opens its own connection here.
                OpenQtConnection(QStringLiteral("receiverThread"), params);
                m_server = new TReceiverServer(storeRoot, QStringLiteral("receiverThread"));
                m_server->start(QHostAddress::LocalHost, 0);
                m_port = m_server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    // The server and its connection belong to the receiver thread. They are stopped, deleted and
    // closed there, blocking, before the thread is told to quit and joined.
    ~TReceiverThread()
    {
        QMetaObject::invokeMethod(
            &m_context,
            [&] {
                m_server->stop();
                delete m_server;
                CloseQtConnection(QStringLiteral("receiverThread"));
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_port; }

private:
    QThread m_thread;
    QObject m_context;
    // Created and deleted on the receiver thread only.
    TReceiverServer* m_server = nullptr;
    quint16 m_port = 0;
};

} // namespace

class TestExchangeWindows : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // m_home lives as long as the test object, so this directory stays valid for every test
        // function.
        qputenv("VARNEL_HOME", m_home.path().toLocal8Bit());
        SetMessageBoxHook(&answer);
        // A system user named admin; exportAsksForTheOrganizationItSends changes it and sets it
        // back.
        SystemInfo().CurrentUser.UserLog = QStringLiteral("admin");
        SystemInfo().CurrentUser.IsSystemUser = true;
    }

    void reportTravelsFromExportToImport()
    {
        TTestDatabase a(QStringLiteral("branch"));
        TTestDatabase b(QStringLiteral("superior"));
        // This one structure, loaded from the branch database, serves every window in the test.
        std::unique_ptr<TOpenStructure> structure = TStructureDBManager(a.db()).LoadStructure();
        for (const QSqlDatabase& db : {a.db(), b.db()})
            AddOrganization(db, QStringLiteral("001"), QString(), QStringLiteral("市委"));
        AddOrganization(a.db(), QStringLiteral("001.001"), QStringLiteral("001"), QStringLiteral("一党委"));
        // generate_series creates 1000 persons in 001.001, each with one A02 row. The counts after
        // the import check that all of them arrived.
        ExecSql(a.db(),
                QStringLiteral("INSERT INTO A01 (A0000, A0101, A0159, A0160) SELECT 'P' || g, '人员' || g, "
                               "'5', '001.001' FROM generate_series(1, 1000) g"));
        ExecSql(a.db(),
                QStringLiteral("INSERT INTO A02 (A0000, A0215) SELECT 'P' || g, '01' FROM "
                               "generate_series(1, 1000) g"));

        // The branch exports its organization, signed with its key.
        QTemporaryDir branchFolder;
        const QString branchKey = branchFolder.filePath(QStringLiteral("signing.key"));
        SignWithInstallationKey(branchKey);
        // The guard clears the installation signer when the function leaves, including an early
        // return from a failed check.
        const auto unsign = qScopeGuard([] { TPackageHelper::SetInstallationSigner({}); });
        SystemInfo().CurrentUser.OrgCode = QStringLiteral("001.001");
        TfmExportInfo exporter(a.db(), *structure, TExportMode::Report, QStringLiteral("001.001"),
                               QStringLiteral("一党委"));
        exporter.show();
        // The window proposes a file in the send-out folder before anything is written.
        const QString package = exporter.edPath->text();
        QVERIFY(package.startsWith(QDir(ProgramDir()).filePath(PackageFolder::SendOut)));
        exporter.btnOk->click();
        QVERIFY(exporter.Executed());
        QVERIFY2(g_messages.last().startsWith(QStringLiteral("执行成功")), qPrintable(g_messages.last()));

        // ... and sends it to the superior's receiver.
        const TReceiverThread receiver(b.params(), QDir(ProgramDir()).filePath(PackageFolder::InputRoot));
        TFrmClient sender(a.db());
        sender.show();
        QCOMPARE(sender.edAddress->text(), QStringLiteral("127.0.0.1"));
        sender.edPort->setText(QString::number(receiver.port()));
        // The first click has no file chosen and is refused.
        sender.btnSend->click();
        QCOMPARE(g_messages.last(), QStringLiteral("请先选择传输文件！"));
        sender.edInfoPath->setText(package);
        sender.btnSend->click();
        QCOMPARE(g_messages.last(), QStringLiteral("发送成功!"));
        // The port used is stored in the branch database.
        QCOMPARE(ReadSendTarget(a.db()).port, QString::number(receiver.port()));

        // The superior imports it from the received-file list (the receiver
        // enters a package once it has answered for it).
        QVERIFY(QTest::qWaitFor([&] { return !ReceivedList::Rows(b.db(), TReceivedFilter::All).isEmpty(); }, 30000));
        // From here the user acts as the superior (001).
        SystemInfo().CurrentUser.OrgCode = QStringLiteral("001");
        TDisplayDataReceiveInfoList list(b.db(), *structure);
        list.show();
        QCOMPARE(list.grid->rowCount(), 1);
        QCOMPARE(list.grid->item(0, 1)->text(), QStringLiteral("未入库"));
        // The receiver verified it and pinned the branch's key.
        QCOMPARE(list.grid->item(0, 2)->text(), TSigningKey::LoadOrCreate(branchKey).fingerprint());
        QCOMPARE(list.grid->item(0, 3)->text(), QStringLiteral("首次信任"));
        // Registers the handler for the import dialog that the receive button opens; it confirms
        // with OK.
        OnModal<TfrmImport>([](TfrmImport* w) { w->btnOk->click(); });
        list.btnReceive->click();
        QCOMPARE(g_messages.last(), QStringLiteral("接收成功！"));
        QCOMPARE(list.grid->item(0, 1)->text(), QStringLiteral("已入库"));
        QCOMPARE(QueryValue(b.db(), QStringLiteral("SELECT count(*) FROM A01 WHERE A0160 = '001.001'")).toInt(), 1000);
        QCOMPARE(QueryValue(b.db(), QStringLiteral("SELECT count(*) FROM A02")).toInt(), 1000);

        // A package already imported is refused on a second receive.
        list.btnReceive->click();
        QCOMPARE(g_messages.last(), QStringLiteral("数据已经接收,不可重复接收!"));

        // Clearing removes the row and the stored file.
        const QString stored = ReceivedFilePath(ReceivedList::Rows(b.db(), TReceivedFilter::All).value(0));
        QVERIFY(QFileInfo::exists(stored));
        list.btnClear->click();
        QCOMPARE(list.grid->rowCount(), 0);
        QVERIFY(!QFileInfo::exists(stored));
        list.btnReceive->click();
        QCOMPARE(g_messages.last(), QStringLiteral("当前列表为空,无法接收"));
    }

    // A whole organization's move and a return are of an organization the
    // user picks; a clerk may not move his own organization out and is
    // asked again.
    void exportAsksForTheOrganizationItSends()
    {
        TTestDatabase db;
        std::unique_ptr<TOpenStructure> structure = TStructureDBManager(db.db()).LoadStructure();
        AddOrganization(db.db(), QStringLiteral("001"), QString(), QStringLiteral("市委"));
        AddOrganization(db.db(), QStringLiteral("001.001"), QStringLiteral("001"), QStringLiteral("一党委"));
        TUser& user = SystemInfo().CurrentUser;
        const TUser before = user;
        user.IsSystemUser = false;
        user.OrgCode = QStringLiteral("001");
        user.OrgName = QStringLiteral("市委");
        // Selects the node by code and also calls ClickNode before pressing OK. A failing QVERIFY
        // here returns only from the lambda.
        const auto pick = [](TfrmChoosePartyOrg* chooser, const QString& code) {
            QTreeWidgetItem* node = chooser->TreeView->FindNodeById(code);
            QVERIFY(node);
            chooser->TreeView->setCurrentItem(node);
            chooser->ClickNode(node);
            chooser->btnOk->click();
        };
        QStringList titles;
        QString shownOrg;
        // Handlers nest in the order the dialogs appear. The first chooser picks the user's own
        // 001, which is refused with OwnOrgOut. The second picks 001.001, and the export window
        // that follows records its organization and file name and is cancelled.
        OnModal<TfrmChoosePartyOrg>([&](TfrmChoosePartyOrg* first) {
            titles << first->windowTitle();
            OnModal<TfrmChoosePartyOrg>([&](TfrmChoosePartyOrg* second) {
                titles << second->windowTitle();
                OnModal<TfmExportInfo>([&](TfmExportInfo* w) {
                    shownOrg = w->edOrg->text() + QLatin1Char('|') + QFileInfo(w->edPath->text()).fileName();
                    w->btnCancel->click();
                });
                pick(second, QStringLiteral("001.001"));
            });
            pick(first, QStringLiteral("001"));
        });
        g_messages.clear();
        // Cancelling the export window makes OpenInfoExport return false.
        QVERIFY(!OpenInfoExport(db.db(), *structure, TExportMode::WholeOrgTransfer, nullptr));
        QCOMPARE(g_messages, QStringList{InfoExchangeMessages::OwnOrgOut});
        QCOMPARE(titles, QStringList(2, QStringLiteral("整建制转出--选择转出党组织")));
        // The proposed file name starts with the organization's name, its code and the mode text.
        QVERIFY2(shownOrg.startsWith(QStringLiteral("一党委|一党委_001.001_整建制转出_")), qPrintable(shownOrg));

        // Giving up in the chooser writes nothing.
        titles.clear();
        OnModal<TfrmChoosePartyOrg>([&](TfrmChoosePartyOrg* chooser) {
            titles << chooser->windowTitle();
            chooser->btnCancel->click();
        });
        QVERIFY(!OpenInfoExport(db.db(), *structure, TExportMode::Return, nullptr));
        QCOMPARE(titles, QStringList{QStringLiteral("信息返还--选择返还党组织")});
        // The user set at the start of the test case is restored for later functions.
        user = before;
    }

    void receiverPortIsCheckedAndKept()
    {
        TTestDatabase db;
        TFrmServerSet window(db.db());
        window.show();
        // A fresh database shows the port 9898.
        QCOMPARE(window.edPort->text(), QStringLiteral("9898"));
        // 70000 is above 65535, the largest TCP port, so the window reports it and stays open.
        window.edPort->setText(QStringLiteral("70000"));
        window.btnOk->click();
        QVERIFY(g_messages.last().contains(QStringLiteral("端口号")));
        QVERIFY(window.isVisible());
        window.edPort->setText(QStringLiteral("9899"));
        window.btnOk->click();
        QVERIFY(!window.isVisible());
        // The accepted port is stored.
        QCOMPARE(ReadReceiverPort(db.db()), QStringLiteral("9899"));
    }

    void historyDeleteAsksTheSynchronisationService()
    {
        TTestDatabase db;
        for (const auto& [name, status] : {std::pair{"甲_001.001_信息上报_2026.12.01", "已入库"},
                                           std::pair{"甲_001.001_信息上报_2026.12.05", "已入库"},
                                           std::pair{"甲_001.001_信息上报_2026.12.09", "未入库"}})
            ExecSql(db.db(),
                    QStringLiteral("INSERT INTO SYS_DATARECEIVE_INFO (ORGCODE, FULLNAME, PACKAGESTATUS) VALUES "
                                   "('001.001', ?, ?)"),
                    {QString::fromUtf8(name), QString::fromUtf8(status)});
        // Another organization's package is never part of the request.
        ExecSql(db.db(),
                QStringLiteral("INSERT INTO SYS_DATARECEIVE_INFO (ORGCODE, FULLNAME, PACKAGESTATUS) VALUES "
                               "('001.002', '乙_001.002_信息上报_2026.12.01', '未入库')"));
        // The ids and names are kept to show below that the window itself never deletes rows.
        const QStringList stored =
            QueryColumn(db.db(), QStringLiteral("SELECT ID || '|' || FULLNAME FROM SYS_DATARECEIVE_INFO ORDER BY ID"));
        const QString ini = StatisticsIniPath();
        QFile::remove(ini); // a stand-alone installation without a queue

        TfrmReceiveDataHistoryInfoList window(db.db(), QStringLiteral("001.001"));
        window.show();
        QCOMPARE(window.grid->rowCount(), 3);
        // The newest imported package (12.05) can never be checked.
        QVERIFY(!(window.grid->item(1, 0)->flags() & Qt::ItemIsUserCheckable));
        window.btnDelete->click();
        QCOMPARE(g_messages.last(), QStringLiteral("请选择欲删除的数据包!!!"));
        window.btnCheckAll->click();
        QCOMPARE(window.btnCheckAll->text(), QStringLiteral("取消选中数据"));
        QCOMPARE(window.grid->item(0, 0)->checkState(), Qt::Checked);
        QCOMPARE(window.grid->item(2, 0)->checkState(), Qt::Checked);

        // Without a queue it says so and deletes nothing, here or in the list.
        g_messages.clear();
        window.btnDelete->click();
        QCOMPARE(g_messages, QStringList{ReceiveHistoryMessages::NoQueue});
        QCOMPARE(window.grid->rowCount(), 3);
        QVERIFY(!window.Changed());
        QCOMPARE(
            QueryColumn(db.db(), QStringLiteral("SELECT ID || '|' || FULLNAME FROM SYS_DATARECEIVE_INFO ORDER BY ID")),
            stored);

        // With the queue: one delete request for the two checked packages,
        // by id and file name; they leave the list, the newest stays.
        REQUIRE_TEST_BROKER();
        UseTestBroker(QStringLiteral("localhost"));
        auto own = ConnectTestBroker();
        own->DeclareQueue(QueueName::Delete);
        // Purging keeps a message left by an earlier run from being taken for this request.
        own->Purge(QueueName::Delete);
        g_messages.clear();
        window.btnDelete->click();
        QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join('\n')));
        const auto request = AwaitMessage(*own, QueueName::Delete);
        QVERIFY(request);
        // The body is DELTF followed by each checked package as id, `|`, name and `.rar`,
        // GBK-encoded and ended by byte 0x80. Only stored[0] and stored[2] appear, since the 12.05
        // row cannot be checked.
        QCOMPARE(request->body,
                 QByteArray("DELTF") + ToGbk(stored[0] + ".rar") + '\x80' + ToGbk(stored[2] + ".rar") + '\x80');
        // A second Get finds nothing: a single message was sent.
        QVERIFY(!own->Get(QueueName::Delete, 1 << 20)); // one request, not one per package
        QVERIFY(window.Changed());
        QCOMPARE(window.grid->rowCount(), 1);
        QCOMPARE(window.grid->item(0, 2)->text(), QStringLiteral("甲_001.001_信息上报_2026.12.05"));
        // The service deletes them; this window does not.
        QCOMPARE(
            QueryColumn(db.db(), QStringLiteral("SELECT ID || '|' || FULLNAME FROM SYS_DATARECEIVE_INFO ORDER BY ID")),
            stored);
        // Disconnects the shared queue manager and removes the ini again, so later functions start
        // without a queue.
        OnceMQManager::DisconnectQueueManager();
        QFile::remove(ini);
    }
};

QTEST_MAIN(TestExchangeWindows)
#include "tst_exchange_windows.moc"

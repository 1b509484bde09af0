// The transfer list driven through its window as the users of both sides
// work: approving a request, accepting and refusing at the receiver (the
// refused person back as before), removing records from the lists of the
// sending organization and of the system user, each side leaving the record
// to the other until both removed it.

#include "client/member_transfer/TransferList.h"
#include "client/member_transfer/ui/FrmReceivePartyMember.h"
#include "client/member_transfer/ui/FrmTransferInfoList.h"
#include "client/shell/SystemInfo.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/database/SqlExec.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

void actAs(const QString& org, bool system)
{
    SystemInfo().CurrentUser.OrgCode = org;
    SystemInfo().CurrentUser.OrgParentCode = org.contains(u'.') ? org.left(org.lastIndexOf(u'.')) : QString();
    SystemInfo().CurrentUser.IsSystemUser = system;
}

QStringList names(QTableWidget* table)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << table->item(r, 0)->text();
    return out;
}

void check(QTableWidget* table, const QString& name)
{
    const int row = names(table).indexOf(name);
    QVERIFY2(row >= 0, qPrintable(name));
    table->item(row, 0)->setCheckState(Qt::Checked);
}

void click(QWidget* w, const char* button) { w->findChild<QPushButton*>(QLatin1String(button))->click(); }

} // namespace

class TestTransferList : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;
    QSqlDatabase db() const { return m_fx->db(); }

    // A transfer of the person from the sender's organization to 001.002.
    void transfer(const QString& id, const QString& flag, const QString& sender = "001.001", const QString& type = "1",
                  const QString& receiver = "001.002")
    {
        ExecSql(db(),
                "INSERT INTO SYS_PARTYMEMBER_TRANSFER (PARTYMEMBERID, PARTYMEMBERNAME, COMEOUTORGNAME, "
                "COMEOUTORGCAPTION, RECEIVEORGNAME, RECEIVEORGCAPTION, PERSONSTATUS, OUTDATE, PARTYTYPE, FLAG, "
                "OLDOUTDATE, OLDOUTTYPE) VALUES (?, ?, ?, '一支部', ?, '乙一支部', '4', '20260301', ?, ?, "
                "'20200101', '213')",
                {id, QStringLiteral("人员") + id, sender, receiver, type, flag});
    }
    QString flag(const QString& id)
    {
        const QStringList f =
            QueryColumn(db(), "SELECT FLAG FROM SYS_PARTYMEMBER_TRANSFER WHERE PARTYMEMBERID = ?", {id});
        return f.isEmpty() ? QStringLiteral("deleted") : f.first();
    }
    // Category and C03 out date, type and new organization.
    QString person(const QString& id)
    {
        return QueryColumn(db(),
                           "SELECT A0159 || '|' || coalesce(C0317, '-') || '|' || coalesce(C0321, '-') || '|' || "
                           "coalesce(C0327, '-') FROM A01 JOIN C03 USING (A0000) WHERE A0000 = ?",
                           {id})
            .value(0);
    }

private slots:
    // 001 committee (the system user's) > 001.001 committee > 001.001.001
    // branch; 001.002 committee > 001.002.001 branch. The persons left
    // 001.001.001 for 001.002: their C03 carries the out date, type and
    // new organization; they were full members.
    void init()
    {
        m_fx = std::make_unique<TOrgWindowFixture>();
        SystemInfo().VersionType = TVersionType::vtNetWorkServer;
        AddOrganization(db(), "001", "", "市委", "611");
        AddOrganization(db(), "001.001", "001", "甲党委", "611");
        AddOrganization(db(), "001.001.001", "001.001", "一支部", "631");
        AddOrganization(db(), "001.002", "001", "乙党委", "611");
        AddOrganization(db(), "001.002.001", "001.002", "乙一支部", "631");
        for (const char* id : {"P1", "P2", "P3"}) {
            AddPerson(db(), id, "001.001.001", "4");
            ExecSql(db(),
                    "INSERT INTO C03 (A0000, C0301, C0317, C0321, C0327) VALUES (?, '001.001.001', '20260301', "
                    "'214', '乙一支部')",
                    {QString::fromLatin1(id)});
        }
        TOrgWindowFixture::Messages().clear();
    }
    void cleanup()
    {
        SystemInfo().VersionType = TVersionType::vtSingle;
        m_fx.reset();
    }

    void approveOut()
    {
        transfer("P1", "0", "001.001", "0"); // a branch's request: approved here
        transfer("P2", "0", "001.001", "1"); // sent by the committee itself: waits at the receiver
        transfer("P3", "0", "001.002", "0"); // another committee's request
        actAs("001.001", false);
        TfrmTransferInfoList list(db());
        QTableWidget* out = list.Table(TTransferTab::Out);
        QCOMPARE(names(out), QStringList{"人员P1"});
        QCOMPARE(flag("P2"), QStringLiteral("1"));
        QCOMPARE(out->item(0, 2)->text(), QStringLiteral("甲党委下一支部"));
        QCOMPARE(out->item(0, 3)->text(), QStringLiteral("乙党委下乙一支部"));

        click(&list, "btnApproveOut"); // nothing checked
        check(out, "人员P1");
        click(&list, "btnApproveOut");
        QCOMPARE(
            TOrgWindowFixture::Messages(),
            (QStringList{"请先选中要转出人员！", "是否同意将人员P1的组织关系，由甲党委下一支部转到乙党委下乙一支部"}));
        QCOMPARE(flag("P1"), QStringLiteral("1"));
        QCOMPARE(flag("P3"), QStringLiteral("0"));
        QVERIFY(names(out).isEmpty());
        QVERIFY(list.Changed());
        // Another organization's record is not this user's to approve.
        TTransferEntry other;
        other.PartyMemberId = "P3";
        QCOMPARE(ApproveTransfersOut(db(), SystemInfo().CurrentUser, {other}), 0);
        QCOMPARE(flag("P3"), QStringLiteral("0"));
    }

    // A request refused by the sending committee is gone, the person back.
    void refuseOut()
    {
        transfer("P1", "0", "001.001", "0");
        actAs("001.001", false);
        TfrmTransferInfoList list(db());
        click(&list, "btnRefuseOut"); // nothing checked
        check(list.Table(TTransferTab::Out), "人员P1");
        click(&list, "btnRefuseOut");
        QCOMPARE(TOrgWindowFixture::Messages(), (QStringList{"请先选中要拒绝人员", "确定拒绝以上选中人员？"}));
        QCOMPARE(flag("P1"), QStringLiteral("deleted"));
        QCOMPARE(person("P1"), QStringLiteral("4|20200101|213|-"));
        QVERIFY(!list.Changed());
    }

    // The receiver refuses: the person is back as he was; the sender then
    // removes the record from his refused list, the system user after him.
    void refuseInAndRemoveOnBothSides()
    {
        transfer("P1", "1");
        actAs("001.002", false);
        {
            TfrmTransferInfoList list(db());
            check(list.Table(TTransferTab::In), "人员P1");
            click(&list, "btnRefuseIn");
            QVERIFY(names(list.Table(TTransferTab::In)).isEmpty());
        }
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{"确定拒绝以上选中党员？"});
        QCOMPARE(flag("P1"), QStringLiteral("2"));
        QCOMPARE(person("P1"), QStringLiteral("4|20200101|213|-"));

        TOrgWindowFixture::Messages().clear();
        actAs("001.001", false);
        {
            TfrmTransferInfoList list(db());
            check(list.Table(TTransferTab::Refused), "人员P1");
            click(&list, "btnDeleteRefused");
            QVERIFY(names(list.Table(TTransferTab::Refused)).isEmpty());
        }
        QCOMPARE(TOrgWindowFixture::Messages(), (QStringList{"确定当前的操作吗？", "确定将以上选中人员放回原支部？"}));
        QCOMPARE(flag("P1"), QStringLiteral("7"));

        actAs("001", true);
        TfrmTransferInfoList list(db());
        QCOMPARE(names(list.Table(TTransferTab::Refused)), QStringList{"人员P1"});
        click(&list, "btnDeleteAllRefused");
        QCOMPARE(flag("P1"), QStringLiteral("deleted"));
    }

    // Accepting opens the network receive: cancelled, the record waits again
    // without a receive date; placed, the person is in the receiving branch
    // and the record is done.
    void acceptOpensTheNetworkReceive()
    {
        transfer("P1", "1");
        actAs("001.002", false);
        TfrmTransferInfoList list(db());
        check(list.Table(TTransferTab::In), "人员P1");
        OnModal<TfrmReceivePartyMember>([](TfrmReceivePartyMember* w) { w->reject(); });
        click(&list, "btnAcceptIn");
        QCOMPARE(TOrgWindowFixture::Messages(),
                 QStringList{"是否同意将人员P1的组织关系，由甲党委下一支部转往乙党委下乙一支部"});
        QCOMPARE(QueryColumn(db(), "SELECT FLAG || '|' || RECEIVEDATE FROM SYS_PARTYMEMBER_TRANSFER"),
                 QStringList{"1|"});
        QCOMPARE(names(list.Table(TTransferTab::In)), QStringList{"人员P1"});
        QVERIFY(!list.Changed());

        TOrgWindowFixture::Messages().clear();
        check(list.Table(TTransferTab::In), "人员P1");
        OnModal<TfrmReceivePartyMember>([](TfrmReceivePartyMember* w) {
            QCOMPARE(w->Accepted()->count(), 1);
            w->BranchTree()->setCurrentItem(w->BranchTree()->FindNodeById("001.002.001"));
            w->ChangeType()->setCurrentIndex(w->ChangeType()->findData(QStringLiteral("121")));
            QTest::mouseClick(w->Button("btnOk"), Qt::LeftButton);
            if (w->isVisible())
                w->reject(); // refused: the messages say why
        });
        click(&list, "btnAcceptIn");
        QCOMPARE(
            TOrgWindowFixture::Messages(),
            (QStringList{"是否同意将人员P1的组织关系，由甲党委下一支部转往乙党委下乙一支部", "人员信息已经成功接收!"}));
        QCOMPARE(QueryColumn(db(),
                             "SELECT A0160 || '|' || (SELECT FLAG FROM SYS_PARTYMEMBER_TRANSFER) FROM A01 "
                             "WHERE A0000 = 'P1'"),
                 QStringList{"001.002.001|4"});
        QVERIFY(names(list.Table(TTransferTab::In)).isEmpty());
        QVERIFY(list.Changed());
    }

    void listRemoval_data()
    {
        QTest::addColumn<bool>("system");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("personAfter");
        const QString back = "4|20200101|213|-", away = "4|20260301|214|乙一支部";
        QTest::newRow("sender, refused") << false << false << "001.001"
                                         << "2"
                                         << "7" << back;
        QTest::newRow("sender, refused and confirmed") << false << false << "001.001"
                                                       << "98"
                                                       << "7" << back;
        QTest::newRow("sender after the system user, refused") << false << false << "001.001"
                                                               << "6"
                                                               << "deleted" << back;
        QTest::newRow("sender, done") << false << true << "001.001"
                                      << "4"
                                      << "8" << away;
        QTest::newRow("sender after the system user, done") << false << true << "001.001"
                                                            << "9"
                                                            << "deleted" << away;
        QTest::newRow("system user, refused") << true << false << "001.001"
                                              << "2"
                                              << "6" << back;
        QTest::newRow("system user after the sender, refused") << true << false << "001.001"
                                                               << "7"
                                                               << "deleted" << back;
        QTest::newRow("system user, done") << true << true << "001.001"
                                           << "3"
                                           << "9" << away;
        QTest::newRow("system user after the sender, done") << true << true << "001.001"
                                                            << "8"
                                                            << "deleted" << away;
        QTest::newRow("system user's own transfer, done") << true << true << "001"
                                                          << "4"
                                                          << "deleted" << away;
    }
    void listRemoval()
    {
        QFETCH(bool, system);
        QFETCH(bool, done);
        QFETCH(QString, sender);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, personAfter);
        transfer("P1", before, sender);
        transfer("P2", before, sender); // not checked: stays
        actAs(system ? "001" : "001.001", system);
        TfrmTransferInfoList list(db());
        QTableWidget* table = list.Table(done ? TTransferTab::Done : TTransferTab::Refused);
        QCOMPARE(names(table), (QStringList{"人员P1", "人员P2"}));
        check(table, "人员P1");
        click(&list, done ? "btnDeleteDone" : "btnDeleteRefused");
        QCOMPARE(names(table), QStringList{"人员P2"});
        QCOMPARE(flag("P1"), after);
        QCOMPARE(flag("P2"), before);
        QCOMPARE(person("P1"), personAfter);
        QCOMPARE(person("P2"), QStringLiteral("4|20260301|214|乙一支部"));
    }

    void confirmKeepsTheRecordListed()
    {
        transfer("P1", "2");
        transfer("P2", "4");
        actAs("001.001", false);
        TfrmTransferInfoList list(db());
        check(list.Table(TTransferTab::Refused), "人员P1");
        click(&list, "btnConfirmRefused");
        check(list.Table(TTransferTab::Done), "人员P2");
        click(&list, "btnConfirmDone");
        QCOMPARE(flag("P1"), QStringLiteral("98"));
        QCOMPARE(flag("P2"), QStringLiteral("99"));
        QCOMPARE(names(list.Table(TTransferTab::Refused)), QStringList{"人员P1"});
        QCOMPARE(names(list.Table(TTransferTab::Done)), QStringList{"人员P2"});
    }

    void branchUsersMayNotOpenTheList()
    {
        actAs("001.001.001", false);
        QVERIFY(!TfrmTransferInfoList::Execute(db(), nullptr));
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{"没有权限使用此项功能！"});
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestTransferList t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_transfer_list.moc"

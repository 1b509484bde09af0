// The transfer wizards offscreen, used as a clerk uses them: a member sent
// away on a package and taken in again from it, an applicant the same, the
// refusals each page gives, and the right to the function checked.

#include "client/member_transfer/ui/FrmComeOut.h"
#include "client/member_transfer/ui/FrmReceivePartyMember.h"
#include "client/report/roster/PersonDocument.h"
#include "client/report/roster/ui/FmPersonDocument.h"
#include "client/shell/SystemInfo.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/database/SqlExec.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

// init builds a fresh window fixture for each test, with three organizations and two people in
// 001.001, then logs in. The temporary folder, by contrast, lives as long as the test object, so
// every test writes its packages into the same directory.
class TestTransferWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;
    QTemporaryDir m_folder;
    QSqlDatabase db() const { return m_fx->db(); }
    // A real mouse click, so the button's clicked signal fires just as it does for a clerk.
    static void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Selects the item whose data equals the code. With Qt, an absent code gives index -1, which
    // leaves no item current.
    static void chooseType(QComboBox* combo, const char* code)
    {
        combo->setCurrentIndex(combo->findData(QString::fromLatin1(code)));
    }

    // Sends the person of the branch out on a package as a clerk does; a
    // member's wizard then stays open for his letter and card: afterwards
    // acts on it (by default it is closed).
    void sendOut(bool applicants, const QString& name, std::function<void(TfrmComeOut*)> afterwards = {})
    {
        // The handler is registered before the wizard is opened, because the wizard runs modally.
        // The pages can only be driven from inside the handler.
        OnModal<TfrmComeOut>([this, name, applicants, afterwards](TfrmComeOut* w) {
            w->OrgTree()->setCurrentItem(w->OrgTree()->FindNodeById("001.001"));
            // 001.001 holds P1 (category 5) and P2 (category 2). Each wizard offers just one of
            // them, so the name shows which list the wizard built.
            QCOMPARE(w->Offered()->count(), 1);
            QCOMPARE(w->Offered()->item(0)->text(), name);
            w->Offered()->selectAll();
            click(w->Button("btnAdd"));
            click(w->Button("btnNext"));
            QCOMPARE(w->CurrentPage(), int(TfrmComeOut::pgInfo));
            chooseType(w->ChangeType(), "211");
            w->OutDate()->setText("20261201");
            w->NewOrg()->setText("乙党委");
            click(w->Button("btnNext"));
            QCOMPARE(w->CurrentPage(), int(TfrmComeOut::pgFolder));
            w->Folder()->setText(m_folder.path());
            click(w->Button("btnOk"));
            // The applicant wizard closes itself after OK, so its widgets must not be touched any
            // more.
            if (applicants)
                return; // closed by itself
            // After OK the member wizard stays open for the letter and card. It is cancelled only
            // if the callback left it open.
            QVERIFY(w->isVisible());
            if (afterwards)
                afterwards(w);
            if (w->isVisible())
                click(w->Button("btnCancel"));
        });
        // 23641 with applicants true opens the applicant sending; 23342 opens the member sending.
        // A true result shows the wizard finished with a package.
        QVERIFY(TfrmComeOut::OpenFromFunction(db(), applicants ? 23641 : 23342, applicants, nullptr));
    }
    QString packageOf(const QString& name) const
    {
        // The wizard names the package after the person, a fixed suffix and the out date typed
        // earlier, 20261201.
        return m_folder.filePath(name + QStringLiteral("_转出信息20261201.rar"));
    }
    // Receives the package into the branch as a clerk does.
    void receive(bool applicants, const QString& package, const QString& branch)
    {
        OnModal<TfrmReceivePartyMember>([package, branch](TfrmReceivePartyMember* w) {
            w->ChoosePackage(package);
            w->BranchTree()->setCurrentItem(w->BranchTree()->FindNodeById(branch));
            chooseType(w->ChangeType(), "121");
            w->Date()->setText("20261210");
            click(w->Button("btnOk"));
        });
        // 23642 and 23341 are the matching receive functions for applicants and members.
        QVERIFY(TfrmReceivePartyMember::OpenFromFunction(db(), applicants ? 23642 : 23341, applicants, nullptr));
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<TOrgWindowFixture>();
        AddOrganization(db(), "001", "", "甲党委", "611");
        AddOrganization(db(), "001.001", "001", "一支部", "631");
        AddOrganization(db(), "001.002", "001", "二支部", "631");
        // P1 is a member and P2 an applicant. Only P1 has a C03 row, and each has one A02 row,
        // which the later counts check against.
        AddPerson(db(), "P1", "001.001", "5");
        AddPerson(db(), "P2", "001.001", "2");
        ExecSql(db(), "INSERT INTO C03 (A0000, C0301) VALUES ('P1', '001.001')");
        ExecSql(db(), "INSERT INTO A02 (A0000, A0215) VALUES ('P1', '01'), ('P2', '02')");
        // Messages are cleared after login, so each compared list holds only what the test itself
        // causes.
        m_fx->Login();
        TOrgWindowFixture::Messages().clear();
    }
    void cleanup() { m_fx.reset(); }

    // Each page refuses what is missing, in order, and the wizard goes on
    // once it is given.
    void pagesRefuseWhatIsMissing()
    {
        // The clicks first try each step with nothing chosen, then with the wrong choice: all
        // added, then all removed, then the non-branch 001.002. Each refusal is recorded in order.
        OnModal<TfrmComeOut>([](TfrmComeOut* w) {
            click(w->Button("btnNext"));
            click(w->Button("btnAdd"));
            w->OrgTree()->setCurrentItem(w->OrgTree()->FindNodeById("001.001"));
            click(w->Button("btnAdd"));
            click(w->Button("btnAddAll"));
            click(w->Button("btnAddAll"));
            w->OrgTree()->setCurrentItem(w->OrgTree()->FindNodeById("001.002"));
            click(w->Button("btnRemoveAll"));
            click(w->Button("btnNext"));
            click(w->Button("btnNext"));
            // "22" is listed in the combo but is refused as an out type, as its message shows.
            chooseType(w->ChangeType(), "22");
            click(w->Button("btnNext"));
            chooseType(w->ChangeType(), "211");
            w->OutDate()->clear();
            click(w->Button("btnNext"));
            // A seven-digit date is refused for its length before the full date is accepted.
            w->OutDate()->setText("2026120");
            click(w->Button("btnNext"));
            w->OutDate()->setText("20261201");
            // With a valid date, Next is still refused because the new organization is empty, so
            // the wizard stays on pgInfo.
            click(w->Button("btnNext"));
            QCOMPARE(w->CurrentPage(), int(TfrmComeOut::pgInfo));
            click(w->Button("btnPrior"));
            QCOMPARE(w->CurrentPage(), int(TfrmComeOut::pgPersons));
            // Rejecting sends nothing. OpenFromFunction returns false, and P1 keeps category 5.
            w->reject();
        });
        QVERIFY(!TfrmComeOut::OpenFromFunction(db(), 23342, false, nullptr));
        QCOMPARE(TOrgWindowFixture::Messages(),
                 (QStringList{"请先选择人员！", "人员选择列表不能为空！", "请选择一个转出人员！",
                              "人员选择列表不能为空！", "转出人员所属党组织不正确！", "请选择转出人员变动类别！",
                              "'22_本市（地、州、盟）内跨县转出'不属于转出人员变动类别！", "请填写转离党支部日期！",
                              "转离党支部日期长度应为8位！", "请填写转往新单位党组织名称！"}));
        QCOMPARE(QueryColumn(db(), "SELECT A0159 FROM A01 WHERE A0000 = 'P1'"), QStringList{"5"});
    }

    // The member leaves on a package (his rows stay, he is category 6) and
    // comes back from it into another branch.
    void memberLeavesAndReturns()
    {
        // Yes to the letter: it opens for the transferred member.
        QStringList letterFor;
        OnModal<TFPT_intro>([&letterFor](TFPT_intro* w) {
            for (const TQueuedPerson& p : w->Document().Queue())
                letterFor << p.Key;
            // "1/1" marks the first of one queued person.
            letterFor << w->labPerson->text();
            w->close();
        });
        // Then the wizard's own "党员卡片" and "介绍信" print for him.
        QStringList printed;
        // Registers a handler for the window opened by the next click, recording its title, queue
        // and position.
        const auto printedBy = [&printed](QPushButton* button) {
            OnModal<TFPT_intro>([&printed](TFPT_intro* w) {
                printed << w->Document().Title();
                for (const TQueuedPerson& p : w->Document().Queue())
                    printed << p.Key;
                printed << w->labPerson->text();
                w->close();
            });
            click(button);
        };
        sendOut(false, "人员P1", [&printedBy](TfrmComeOut* w) {
            // Once the package exists, navigation and OK are hidden and Cancel becomes a close
            // button. Only printing is left.
            for (const char* gone : {"btnPrior", "btnNext", "btnOk"})
                QVERIFY2(!w->Button(gone)->isVisible(), gone);
            QCOMPARE(w->Button("btnCancel")->text(), QStringLiteral("关  闭"));
            QVERIFY(w->Button("btnLetter")->isVisible());
            QVERIFY(w->Button("btnCard")->isVisible());
            printedBy(w->Button("btnCard"));
            printedBy(w->Button("btnLetter"));
            click(w->Button("btnCancel"));
        });
        QCOMPARE(TOrgWindowFixture::Messages(),
                 (QStringList{"人员P1转往乙党委党委的文件已生成!", "是否打印组织关系介绍信"}));
        QCOMPARE(letterFor, (QStringList{"P1", "1/1"}));
        QCOMPARE(printed, (QStringList{"党员卡片", "P1", "1/1", "组织关系介绍信", "P1", "1/1"}));
        QVERIFY(QFileInfo::exists(packageOf("人员P1")));
        QCOMPARE(QueryColumn(db(),
                             "SELECT A0159 || '/' || C0317 || '/' || C0321 FROM A01 JOIN C03 USING (A0000) "
                             "WHERE A0000 = 'P1'"),
                 QStringList{"6/20261201/211"});

        TOrgWindowFixture::Messages().clear();
        // A file with a .rar name but junk content, which the receive wizard must refuse as
        // invalid.
        QFile garbage(m_folder.filePath("x.rar"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("nothing");
        garbage.close();
        // In order: OK with no package is refused, the junk package is refused, and the real one
        // loads with his name shown. Receiving into committee 001 (611) is refused; branch 001.002
        // is accepted.
        OnModal<TfrmReceivePartyMember>([this](TfrmReceivePartyMember* w) {
            click(w->Button("btnOk"));
            w->ChoosePackage(m_folder.filePath("x.rar"));
            w->ChoosePackage(packageOf("人员P1"));
            QVERIFY2(w->PersonLabel()->text().contains("人员P1"), qPrintable(w->PersonLabel()->text()));
            w->BranchTree()->setCurrentItem(w->BranchTree()->FindNodeById("001"));
            chooseType(w->ChangeType(), "121");
            click(w->Button("btnOk"));
            w->BranchTree()->setCurrentItem(w->BranchTree()->FindNodeById("001.002"));
            click(w->Button("btnOk"));
        });
        QVERIFY(TfrmReceivePartyMember::OpenFromFunction(db(), 23341, false, nullptr));
        QCOMPARE(TOrgWindowFixture::Messages(),
                 (QStringList{"请选择要转入的有效数据包！", "无效的数据包！",
                              "接收组织类型应为“党支部、联合支部、党小组、未建党组织”，请重新选择！",
                              "人员信息已经成功接收!"}));
        // He is back in category 5, with A0160 and C0301 now 001.002 and change type 121.
        QCOMPARE(QueryColumn(db(),
                             "SELECT A0159 || '/' || A0160 || '/' || C0301 || '/' || C0307 FROM A01 JOIN C03 "
                             "USING (A0000) WHERE A0000 = 'P1'"),
                 QStringList{"5/001.002/001.002/121"});
        // His A02 row stayed when he left, and receiving did not add a second copy.
        QCOMPARE(QueryColumn(db(), "SELECT count(*) FROM A02 WHERE A0000 = 'P1'"), QStringList{"1"});
    }

    // The applicant's rows leave the database with him and come back from
    // his package; a member package is not taken as an applicant's.
    void applicantLeavesAndReturns()
    {
        sendOut(true, "人员P2");
        // Unlike the member's, the applicant's sending asks nothing about printing a letter.
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{"人员P2转往乙党委党委的文件已生成!"});
        QCOMPARE(QueryColumn(db(), "SELECT count(*) FROM A02 WHERE A0000 = 'P2'"), QStringList{"0"});
        QCOMPARE(QueryColumn(db(), "SELECT count(*) FROM A01 WHERE A0000 = 'P2'"), QStringList{"0"});
        TOrgWindowFixture::Messages().clear();
        receive(true, packageOf("人员P2"), "001.002");
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{"人员信息已经成功接收!"});
        // Back as an applicant in 001.002, with his single A02 row restored from the package.
        QCOMPARE(QueryColumn(db(), "SELECT A0159 || '/' || A0160 FROM A01 WHERE A0000 = 'P2'"),
                 QStringList{"2/001.002"});
        QCOMPARE(QueryColumn(db(), "SELECT count(*) FROM A02 WHERE A0000 = 'P2'"), QStringList{"1"});
    }

    // On a network installation the member goes by transfer record: the
    // receiving organization and validity are asked, the new organization's
    // name follows the choice. Once accepted, the receive wizard (mode "1")
    // places him in a branch.
    void memberGoesOverTheNetwork()
    {
        // On a network client the wizard adds the page that chooses the way of transfer.
        SystemInfo().VersionType = TVersionType::vtNetWorkClient;
        OnModal<TfrmComeOut>([](TfrmComeOut* w) {
            w->OrgTree()->setCurrentItem(w->OrgTree()->FindNodeById("001.001"));
            w->Offered()->selectAll();
            click(w->Button("btnAdd"));
            click(w->Button("btnNext"));
            QCOMPARE(w->CurrentPage(), int(TfrmComeOut::pgWay));
            w->NetworkWay()->setChecked(true);
            click(w->Button("btnNext"));
            QCOMPARE(w->CurrentPage(), int(TfrmComeOut::pgReceiver));
            // Next with no receiver chosen is refused. Then 91 days is refused as out of range,
            // and 30 passes.
            click(w->Button("btnNext"));
            w->ReceiveTree()->setCurrentItem(w->ReceiveTree()->FindNodeById("001.002"));
            w->Days()->setText("91");
            click(w->Button("btnNext"));
            w->Days()->setText("30");
            click(w->Button("btnNext"));
            QCOMPARE(w->CurrentPage(), int(TfrmComeOut::pgInfo));
            // The new organization is filled from the chosen receiver and locked against editing.
            QCOMPARE(w->NewOrg()->text(), QStringLiteral("二支部"));
            QVERIFY(!w->NewOrg()->isEnabled());
            chooseType(w->ChangeType(), "211");
            click(w->Button("btnOk"));
        });
        // Answers no to the letter question, so no print window opens.
        TOrgWindowFixture::Answers() << false;
        QVERIFY(TfrmComeOut::OpenFromFunction(db(), 23342, false, nullptr));
        QCOMPARE(TOrgWindowFixture::Messages(),
                 (QStringList{"请先选择一个接收党组织！", "有效期只能大于0并且小于90天", "人员P1的组织关系已转出!",
                              "是否打印组织关系介绍信"}));
        // Sent for branch 001.002, the record names its committee 001 as receiver and the branch's
        // name as caption.
        QCOMPARE(QueryColumn(db(),
                             "SELECT RECEIVEORGNAME || '/' || RECEIVEORGCAPTION || '/' || FLAG "
                             "FROM SYS_PARTYMEMBER_TRANSFER"),
                 QStringList{"001/二支部/0"}); // sent for a branch: its committee approves first
        // Over the network the category stays 5 until the transfer is accepted.
        QCOMPARE(QueryColumn(db(), "SELECT A0159 FROM A01 WHERE A0000 = 'P1'"), QStringList{"5"});

        // Flag 3 makes the record show up among the accepted ones in the receive wizard.
        ExecSql(db(), "UPDATE SYS_PARTYMEMBER_TRANSFER SET FLAG = '3'");
        TOrgWindowFixture::Messages().clear();
        OnModal<TfrmReceivePartyMember>([](TfrmReceivePartyMember* w) {
            QCOMPARE(w->Accepted()->count(), 1);
            w->BranchTree()->setCurrentItem(w->BranchTree()->FindNodeById("001.002"));
            chooseType(w->ChangeType(), "121");
            click(w->Button("btnOk"));
        });
        // After receiving, the record's flag moves on to 4 and the member is placed in 001.002.
        QVERIFY(TfrmReceivePartyMember::Execute(db(), true, false, "1", nullptr));
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{"人员信息已经成功接收!"});
        QCOMPARE(QueryColumn(db(),
                             "SELECT A0160 || '/' || (SELECT FLAG FROM SYS_PARTYMEMBER_TRANSFER) FROM A01 "
                             "WHERE A0000 = 'P1'"),
                 QStringList{"001.002/4"});
    }

    // A clerk without the function's right is told so, and no wizard opens.
    void rightIsChecked_data()
    {
        QTest::addColumn<int>("function");
        // One row per function, covering sending and receiving for both members and applicants.
        for (int id : {23341, 23342, 23641, 23642})
            QTest::newRow(qPrintable(QString::number(id))) << id;
    }
    void rightIsChecked()
    {
        QFETCH(int, function);
        // A non-system user bound to 001.001, with no right to these functions given here.
        ExecSql(db(),
                "INSERT INTO SYS_OPERATE (USERID, USERNAME, USERLOG, ISSYSTEM, PARTYORGID) "
                "VALUES (7, '办事员', 'clerk', 0, '001.001')");
        m_fx->Login("clerk");
        // Ids above 23600 belong to applicants, and 23342 and 23641 are the sending functions, as
        // in the other tests.
        const bool applicants = function > 23600;
        const bool out = function == 23342 || function == 23641;
        const bool opened = out ? TfrmComeOut::OpenFromFunction(db(), function, applicants, nullptr)
                                : TfrmReceivePartyMember::OpenFromFunction(db(), function, applicants, nullptr);
        // No wizard opens, and the only message is the refusal.
        QVERIFY(!opened);
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{"您没有使用此功能的权限！"});
    }
};

// Widgets are shown, so the test needs a full application.
QTEST_MAIN(TestTransferWindows)
#include "tst_transfer_windows.moc"

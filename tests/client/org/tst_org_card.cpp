// The organization card driven through its own controls and buttons: a top
// organization and its children are created with their dependent rows, an
// organization is edited, its code changed with the subtree and persons
// following, and bad entries are refused with their message, changing nothing.

#include "client/org/ui/FmOrgRegCard.h"
#include "client/records/RecordSet.h"
#include "client/records/SheetGridModel.h"
#include "client/records/ui/FmSubSet.h"
#include "client/shell/SystemInfo.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "common/database/SqlExec.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// Controls are found by the object name DBEdit_D01_ followed by the item; a name with no matching
// control gives null.
QLineEdit* edit(TFmOrgRegCard& card, const char* item)
{
    return card.findChild<QLineEdit*>(QStringLiteral("DBEdit_D01_%1").arg(QLatin1String(item)));
}
TCustomDBLookUpCombox* box(TFmOrgRegCard& card, const char* item)
{
    return card.findChild<TCustomDBLookUpCombox*>(QStringLiteral("DBEdit_D01_%1").arg(QLatin1String(item)));
}
// Clicks the push button with that object name, so the card's own handler runs as on a user's
// click.
void click(TFmOrgRegCard& card, const char* button)
{
    QTest::mouseClick(card.findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
}
// Types into a control as the user does.
void type(QLineEdit* e, const QString& text)
{
    // Focus, select-all and Delete clear the old text through the control itself, so the control
    // sees the same events a user would make.
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    // Key_unknown carrying the character as text lets characters that have no Qt key code reach
    // the control.
    for (const QChar c : text) // key by key, Chinese characters too
        QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
// The items every organization needs, as a branch.
void fillBranch(TFmOrgRegCard& card, const QString& name)
{
    // Sets category 631, D0123 '1' and both dates as valid values, so a test that expects one
    // refusal gets only the message for the item it spoils.
    type(edit(card, "D0101"), name);
    QVERIFY(box(card, "D0121")->CommitCode(QStringLiteral("631")));
    QVERIFY(box(card, "D0123")->CommitCode(QStringLiteral("1")));
    type(edit(card, "D0171"), QStringLiteral("20230101"));
    type(edit(card, "D0177"), QStringLiteral("20260101"));
}
// Seeded organizations get the items the card requires.
void completeOrganizations(const QSqlDatabase& db)
{
    // Gives every seeded row the same values fillBranch enters, so a card opened on a seeded
    // organization saves without a missing-item refusal.
    ExecSql(db, QStringLiteral("UPDATE D01 SET D0123 = '1', D0171 = '20230101', D0177 = '20260101'"));
}
// Mode "0" is used for a new card whose key is the parent (empty for a top organization), and "1"
// for an existing one by its code. LoadCard runs after both setters.
std::unique_ptr<TFmOrgRegCard> openCard(const QString& mode, const QString& key)
{
    auto card = std::make_unique<TFmOrgRegCard>();
    card->SetCardMode(mode);
    card->SetCardKey(key);
    card->LoadCard();
    // Shown, so visibility checks and focus-driven editing behave as on screen.
    card->show();
    return card;
}

} // namespace

class TestOrgCard : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;
    QSqlDatabase db() const { return m_fx->db(); }
    // Counts every organization row; the refusal checks compare it with the rows seeded before the
    // card opened.
    int orgCount() const { return QueryValue(db(), QStringLiteral("SELECT count(*) FROM D01")).toInt(); }
    // The fixture's static list, cleared between phases of a test so that each check sees only its
    // own message boxes.
    QStringList& messages() { return TOrgWindowFixture::Messages(); }

private slots:
    // A new fixture for each test function and data row gives a fresh database, an empty message
    // list and answer queue, and admin logged in.
    void init() { m_fx = std::make_unique<TOrgWindowFixture>(); }
    void cleanup() { m_fx.reset(); }

    void createTopThenChildren()
    {
        auto card = openCard("0", "");
        // With no parent the insert button stays hidden.
        QVERIFY(!card->findChild<QPushButton*>("btnInsert")->isVisible());
        type(card->CodeEdit(), "001.001");
        fillBranch(*card, QStringLiteral("市委组织部机关支部"));
        click(*card, "btnSave");
        // Exactly one message box appears, the success text, with no question before it.
        QCOMPARE(messages(), QStringList{"保存成功！"});
        QCOMPARE(QueryColumn(db(), "SELECT D0101 FROM D01 WHERE D0107 = '001.001'"), QStringList{"市委组织部机关支部"});
        // Its dependent rows came with it, but no empty unit: units are the
        // user's own entries. It is its creator's organization now.
        QCOMPARE(QueryValue(db(), "SELECT count(*) FROM D30 WHERE D0107 = '001.001'").toInt(), 1);
        QCOMPARE(QueryValue(db(), "SELECT count(*) FROM D16 WHERE D0107 = '001.001'").toInt(), 0);
        QCOMPARE(card->UnitsGrid()->model()->rowCount(), 0);
        // The new organization is checked both on the user in memory and in admin's SYS_OPERATE
        // row.
        QCOMPARE(SystemInfo().CurrentUser.OrgCode, QStringLiteral("001.001"));
        QCOMPARE(QueryColumn(db(), "SELECT PARTYORGID FROM SYS_OPERATE WHERE USERLOG = 'admin'"),
                 QStringList{"001.001"});
        // After a save the card turns from new mode ("0") to edit mode ("1") on the saved key.
        QCOMPARE(card->Mode(), QStringLiteral("1"));
        card->close();
        // After closing, the card hands back four values: code, name, an empty third value for
        // this organization, and the category.
        QCOMPARE(card->CardResult(), (QStringList{"001.001", "市委组织部机关支部", "", "631"}));

        // A child: only its own section is typed, upper-cased by the field.
        messages().clear();
        // Reassigning destroys the first card; the key now names the parent 001.001.
        card = openCard("0", "001.001");
        QVERIFY(card->findChild<QPushButton*>("btnInsert")->isVisible());
        type(card->CodeEdit(), "00a");
        QCOMPARE(card->CodeEdit()->text(), QStringLiteral("00A"));
        fillBranch(*card, QStringLiteral("第一支部"));
        click(*card, "btnSave");
        QCOMPARE(messages(), QStringList{"保存成功！"});
        // The stored row takes the card's key 001.001 as its parent.
        QCOMPARE(QueryColumn(db(), "SELECT D0127 FROM D01 WHERE D0107 = '001.001.00A'"), QStringList{"001.001"});
        // "新  增" starts the next child below the same parent.
        click(*card, "btnInsert");
        // The insert button puts the card back in new mode ("0") under the same parent.
        QCOMPARE(card->Mode(), QStringLiteral("0"));
        type(card->CodeEdit(), "002");
        fillBranch(*card, QStringLiteral("第二支部"));
        click(*card, "btnSave");
        // Ordered by D0107, 002 sorts before 00A because '2' comes before 'A'.
        QCOMPARE(QueryColumn(db(), "SELECT D0107 FROM D01 WHERE D0127 = '001.001' ORDER BY D0107"),
                 (QStringList{"001.001.002", "001.001.00A"}));
    }

    // A new card closed unsaved asks once. Answering No leaves the handed-back code empty and adds
    // no row beyond the seeded parent.
    void closingUnsavedNewCardHandsBackNothing()
    {
        AddOrganization(db(), "001.001", "");
        auto card = openCard("0", "001.001");
        type(card->CodeEdit(), "003");
        TOrgWindowFixture::Answers() << false; // "是否保存修改？" No
        card->close();
        QCOMPARE(messages(), QStringList{"是否保存修改？"});
        QVERIFY(card->CardResult().value(0).isEmpty());
        QCOMPARE(orgCount(), 1);
    }

    // Each row spoils one entry while all the other required items are valid, so exactly that
    // entry's message is expected. The seeded 001.001 is what the taken-code row clashes with.
    void badEntryChangesNothing_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("postcode");
        QTest::addColumn<QString>("message");
        QTest::newRow("code of the wrong shape") << "01.001"
                                                 << "支部"
                                                 << ""
                                                 << "党组织编码必须按三位一节进行编码，中间用'.'分开。如'001.001.001'";
        // A top code needs at least two sections, so 001 alone is refused, while 002.001 in the
        // later rows is long enough.
        QTest::newRow("top code too short")
            << "001"
            << "支部"
            << ""
            << "代码位数不足，请重新输入！顶级党组织代码至少两节共七位（三位一节，中间用'.'分开），如“430.101”。";
        QTest::newRow("code taken") << "001.001"
                                    << "支部"
                                    << ""
                                    << "该代码已经使用，请重新输入！";
        // 002.001 is free, so the name and postcode rows reach their own checks.
        QTest::newRow("name empty") << "002.001"
                                    << ""
                                    << ""
                                    << "“党组织名称”不能为空！";
        QTest::newRow("postcode with a letter") << "002.001"
                                                << "支部"
                                                << "10008A"
                                                << "“邮政编码”不为空时,只能为数字！";
    }
    void badEntryChangesNothing()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, postcode);
        QFETCH(QString, message);
        AddOrganization(db(), "001.001", "");
        auto card = openCard("0", "");
        type(card->CodeEdit(), code);
        fillBranch(*card, name);
        // An empty postcode passes, so only the last row's letter is refused.
        type(edit(*card, "D0192"), postcode);
        click(*card, "btnSave");
        QCOMPARE(messages(), QStringList{message});
        // After the refusal, only the seeded row exists, and the card is still editing and still
        // in new mode.
        QCOMPARE(orgCount(), 1);
        QVERIFY(card->IsEditing());
        QCOMPARE(card->Mode(), QStringLiteral("0"));
    }

    void quotesInAName()
    {
        AddOrganization(db(), "001.001", "");
        auto card = openCard("0", "001.001");
        // Typed under the parent 001.001, so the stored code is 001.001.001.
        type(card->CodeEdit(), "001");
        fillBranch(*card, QStringLiteral("第\"一'支部<>"));
        // The characters a name may not hold are dropped as they are typed;
        // the single quote is stored as it stands.
        QCOMPARE(edit(*card, "D0101")->text(), QStringLiteral("第一'支部"));
        click(*card, "btnSave");
        // The name is read back exactly as typed, single quote included.
        QCOMPARE(QueryColumn(db(), "SELECT D0101 FROM D01 WHERE D0107 = '001.001.001'"), QStringList{"第一'支部"});
    }

    void editRegistrationItems()
    {
        AddOrganization(db(), "001.001", "");
        AddOrganization(db(), "001.001.001", "001.001", QStringLiteral("第一支部"));
        completeOrganizations(db());
        auto card = openCard("1", "001.001.001");
        // On an existing child the code field shows only its own section: 001 of 001.001.001.
        QCOMPARE(card->CodeEdit()->text(), QStringLiteral("001"));
        QCOMPARE(edit(*card, "D0101")->text(), QStringLiteral("第一支部"));
        // An existing card opens without editing.
        QVERIFY(!card->IsEditing());
        type(edit(*card, "D0101"), QStringLiteral("机关第一支部"));
        QVERIFY(box(*card, "D0123")->CommitCode(QStringLiteral("2")));
        type(edit(*card, "D0193"), QStringLiteral("(010)6201-1234"));
        click(*card, "btnSave");
        QCOMPARE(messages(), QStringList{"保存成功！"});
        QCOMPARE(QueryColumn(db(), "SELECT D0101 || '|' || D0123 || '|' || D0193 FROM D01 WHERE D0107 = '001.001.001'"),
                 QStringList{"机关第一支部|2|(010)6201-1234"});
        // CardChanged is 1 after a stored change.
        QCOMPARE(card->CardChanged(), 1);
        // A refused edit stays on the card and leaves the stored row alone.
        messages().clear();
        // Month 13 makes 20231301 an invalid date.
        type(edit(*card, "D0171"), QStringLiteral("20231301"));
        click(*card, "btnSave");
        QCOMPARE(messages(), QStringList{"“领导班子当选日期”格式不正确！"});
        // The stored date is still 20230101, the value completeOrganizations set.
        QCOMPARE(QueryColumn(db(), "SELECT D0171 FROM D01 WHERE D0107 = '001.001.001'"), QStringList{"20230101"});
        // "撤  消" brings back what is stored.
        click(*card, "btnCancel");
        // Cancel reloads the stored 20230101 over the typed 20231301 and leaves editing.
        QCOMPARE(edit(*card, "D0171")->text(), QStringLiteral("20230101"));
        QVERIFY(!card->IsEditing());
    }

    // On a network installation the log is kept: a card save and a code
    // change each leave their entry, with the old and new values.
    void cardChangesAreLogged()
    {
        AddOrganization(db(), "001.001", "");
        AddOrganization(db(), "001.001.001", "001.001", QStringLiteral("第一支部"));
        completeOrganizations(db());
        // The version type is global and is restored before any check, because a failing QCOMPARE
        // returns from the test at once.
        const TVersionType kept = SystemInfo().VersionType;
        SystemInfo().VersionType = TVersionType::vtNetWorkClient;
        auto card = openCard("1", "001.001.001");
        type(edit(*card, "D0101"), QStringLiteral("机关第一支部"));
        click(*card, "btnSave");
        // Typing 005 into the code field after the save and saving again is a code change. It asks
        // first, and with no answer queued the question is answered Yes.
        type(card->CodeEdit(), "005");
        click(*card, "btnSave");
        SystemInfo().VersionType = kept;
        QCOMPARE(messages(),
                 (QStringList{"保存成功！", "修改本级组织代码将更新下级组织代码及相关人员信息，确定修改吗？",
                              "代码修改成功！"}));
        // Each entry is read as action/table/target/old/new. The expected ones are checked with
        // contains, so other log entries do not affect the result.
        const QStringList entries = QueryColumn(db(),
                                                "SELECT LOGACTION || '/' || LOGTABLE || '/' || LOGTARGET || '/' || "
                                                "LOGOLDVALUE || '/' || LOGNEWVALUE FROM LOGINFO");
        for (const char* entry :
             {"修改记录/Card/机关第一支部(001.001.001)/[党组织名称:第一支部]/[党组织名称:机关第一支部]",
              "修改记录/D01/机关第一支部(001.001.001)/[党组织代码:001.001.001]/[党组织代码:001.001.005]"})
            QVERIFY2(entries.contains(QString::fromUtf8(entry)), entry);
    }

    // A stray keystroke in a code box changes no stored code: the box goes
    // back to its code, and Enter takes an entry only when it was picked.
    void strayTextInACodeBoxChangesNothing_data()
    {
        QTest::addColumn<bool>("enter"); // Enter in the box, else straight to "保  存"
        QTest::newRow("saved at once") << false;
        QTest::newRow("Enter, then saved") << true;
    }
    void strayTextInACodeBoxChangesNothing()
    {
        QFETCH(bool, enter);
        AddOrganization(db(), "001.001", "", QStringLiteral("市委"), "121");
        completeOrganizations(db());
        auto card = openCard("1", "001.001");
        // Waiting for the window to be exposed lets the combo box's popup and focus handling work
        // as on screen.
        QVERIFY(QTest::qWaitForWindowExposed(card.get()));
        TCustomDBLookUpCombox* category = box(*card, "D0121");
        QCOMPARE(category->currentText(), QStringLiteral("市委"));
        // Types X, which matches no entry, into the box's line edit.
        type(category->lineEdit(), QStringLiteral("X"));
        if (enter) {
            // If typing opened a completion popup, Enter goes to the popup; otherwise it goes to
            // the line edit.
            QWidget* list = QApplication::activePopupWidget();
            QTest::keyClick(list ? list : category->lineEdit(), Qt::Key_Return);
        }
        click(*card, "btnSave");
        // Only the first message is pinned. The save must not report success, and the box's code,
        // its text and the stored D0121 all keep 121.
        QCOMPARE(messages().value(0), QStringLiteral("没有与“X”相符的代码，请重新输入！"));
        QVERIFY(!messages().contains(QStringLiteral("保存成功！")));
        QCOMPARE(category->Code(), QStringLiteral("121"));
        QCOMPARE(category->currentText(), QStringLiteral("市委"));
        QCOMPARE(QueryColumn(db(), "SELECT D0121 FROM D01 WHERE D0107 = '001.001'"), QStringList{"121"});
        // A grouping entry is not taken even when named in full.
        messages().clear();
        // Typing a grouping entry's full name and pressing Enter is refused at once, and the box
        // stays on 121.
        type(category->lineEdit(), QStringLiteral("县级委员会"));
        QTest::keyClick(category->lineEdit(), Qt::Key_Return);
        QCOMPARE(messages(), QStringList{"“13:县级委员会”是分类代码，不能选择，请选择其下级代码！"});
        QCOMPARE(category->Code(), QStringLiteral("121"));
    }

    void changeCodeMovesTheSubtree()
    {
        AddOrganization(db(), "001.001", "");
        AddOrganization(db(), "001.001.002", "001.001", QStringLiteral("第二总支"), "621");
        AddOrganization(db(), "001.001.002.001", "001.001.002");
        AddPerson(db(), "p1", "001.001.002.001");
        completeOrganizations(db());
        auto card = openCard("1", "001.001.002");
        // A navigation set of two codes with index 1 puts the card on 001.001.002; LoadCard is
        // called again after setting it.
        card->SetNavigationSet({"001.001", "001.001.002"}, 1);
        card->LoadCard();
        type(card->CodeEdit(), "005");
        // Cancelled: nothing moves and the field shows the stored section again.
        TOrgWindowFixture::Answers() << false;
        click(*card, "btnSave");
        QCOMPARE(messages(), QStringList{"修改本级组织代码将更新下级组织代码及相关人员信息，确定修改吗？"});
        QCOMPARE(card->CodeEdit()->text(), QStringLiteral("002"));
        // The person in the grandchild keeps the old organization code.
        QCOMPARE(QueryColumn(db(), "SELECT A0160 FROM A01"), QStringList{"001.001.002.001"});

        messages().clear();
        // With no answer queued, the question is answered Yes and the move goes ahead.
        type(card->CodeEdit(), "005");
        click(*card, "btnSave");
        QCOMPARE(messages(),
                 (QStringList{"修改本级组织代码将更新下级组织代码及相关人员信息，确定修改吗？", "代码修改成功！"}));
        // Rows read as code<parent: the grandchild's code and its parent both take the new 005
        // section.
        QCOMPARE(QueryColumn(db(), "SELECT D0107 || '<' || D0127 FROM D01 WHERE D0107 LIKE '001.001.%' ORDER BY 1"),
                 (QStringList{"001.001.005.001<001.001.005", "001.001.005<001.001"}));
        QCOMPARE(QueryColumn(db(), "SELECT A0160 FROM A01"), QStringList{"001.001.005.001"});
        // The card's key follows the new code, and the value handed back after closing is the new
        // code.
        QCOMPARE(card->Key(), QStringLiteral("001.001.005"));
        QCOMPARE(card->CodeEdit()->text(), QStringLiteral("005"));
        card->close();
        QCOMPARE(card->CardResult().value(0), QStringLiteral("001.001.005"));
    }

    void navigationWalksTheList()
    {
        AddOrganization(db(), "001.001", "", QStringLiteral("甲"));
        AddOrganization(db(), "001.001.001", "001.001", QStringLiteral("乙"));
        completeOrganizations(db());
        auto card = openCard("1", "001.001");
        card->SetNavigationSet({"001.001", "001.001.001"}, 0);
        card->LoadCard();
        auto* prior = card->findChild<QPushButton*>("btnPrior");
        auto* next = card->findChild<QPushButton*>("btnNext");
        // At index 0 of two, only Next is enabled; after moving on, the two buttons swap.
        QVERIFY(!prior->isEnabled());
        QVERIFY(next->isEnabled());
        // An edit is offered for saving before the card moves on.
        type(edit(*card, "D0191"), QStringLiteral("北京"));
        // Moving on with an unsaved edit asks first. The empty queue answers Yes, so the card
        // saves and then loads the second organization.
        click(*card, "btnNext");
        QCOMPARE(messages(), (QStringList{"是否保存修改？", "保存成功！"}));
        QCOMPARE(edit(*card, "D0101")->text(), QStringLiteral("乙"));
        QVERIFY(prior->isEnabled());
        QVERIFY(!next->isEnabled());
        QCOMPARE(QueryColumn(db(), "SELECT D0191 FROM D01 WHERE D0107 = '001.001'"), QStringList{"北京"});
    }

    void unitsKeepTheirOrder()
    {
        AddOrganization(db(), "001.001", "");
        // All three units start with the same SORTID 5. The first move renumbers them 1 to 3 in
        // their shown order.
        for (const char* unit : {"甲厂", "乙厂", "丙厂"})
            ExecSql(db(), "INSERT INTO D16 (D0107, D1601A, SORTID) VALUES ('001.001', ?, 5)",
                    {QString::fromUtf8(unit)});
        auto card = openCard("1", "001.001");
        QTableView* grid = card->UnitsGrid();
        grid->selectRow(2);
        click(*card, "btnUnitDown"); // the last row going down: only renumbered
        const QString order = "SELECT D1601A || SORTID FROM D16 WHERE D0107 = '001.001' ORDER BY SORTID";
        QCOMPARE(QueryColumn(db(), order), (QStringList{"甲厂1", "乙厂2", "丙厂3"}));
        // Up on the selected third row swaps it with the second: 丙厂 takes 2 and 乙厂 takes 3.
        click(*card, "btnUnitUp");
        QCOMPARE(QueryColumn(db(), order), (QStringList{"甲厂1", "丙厂2", "乙厂3"}));
        grid->selectRow(0);
        // Yes to the delete question. The remaining rows are renumbered from 1.
        TOrgWindowFixture::Answers() << true;
        click(*card, "btnDeleteUnit");
        QCOMPARE(messages().last(), QStringLiteral("确定要删除 “甲厂” 的所有信息吗？"));
        QCOMPARE(QueryColumn(db(), order), (QStringList{"丙厂1", "乙厂2"}));
    }

    // Units are edited in the grid by typing; the changes wait for "保存单位"
    // (checked like the unit dialog, all rows together) or "撤销修改", and are
    // offered for saving before the card leaves the organization.
    void unitsAreEditedInTheGrid()
    {
        AddOrganization(db(), "001.001", "");
        ExecSql(db(),
                "INSERT INTO D16 (D0107, D1601A, D1631, D1634, D1691, D1692, SORTID) VALUES "
                "('001.001', '甲厂', '11', 'A', 10, 2, 1), ('001.001', '乙厂', '11', 'A', 8, 1, 2)");
        auto card = openCard("1", "001.001");
        QAbstractItemModel* units = card->UnitsGrid()->model();
        // Returns the cell in the row whose column carries the item name under Qt::UserRole + 1,
        // or an invalid index when no column matches.
        const auto cell = [units](int row, const char* item) {
            for (int c = 0; c < units->columnCount(); ++c)
                if (units->index(row, c).data(Qt::UserRole + 1).toString() == QLatin1String(item))
                    return units->index(row, c);
            return QModelIndex();
        };
        // Reads every unit as name:D1691:D1692 in SORTID order, straight from the database.
        const auto stored = [this] {
            return QueryColumn(db(), "SELECT D1601A || ':' || D1691 || ':' || D1692 FROM D16 ORDER BY SORTID");
        };
        const QStringList before{"甲厂:10:2", "乙厂:8:1"};
        auto* save = card->findChild<QPushButton*>("btnSaveUnits");
        auto* cancel = card->findChild<QPushButton*>("btnCancelUnits");
        // Save and cancel stay disabled until a cell holds an unsaved change.
        QVERIFY(!save->isEnabled() && !cancel->isEnabled());
        QVERIFY(units->setData(cell(0, "D1691"), "20"));
        QVERIFY(save->isEnabled() && cancel->isEnabled());
        click(*card, "btnCancelUnits");
        // Cancel puts back 10, the stored value.
        QCOMPARE(cell(0, "D1691").data().toString(), QStringLiteral("10"));
        QVERIFY(!save->isEnabled());

        // Refused: nothing written, the edits stay, the cell is current.
        const QList<std::tuple<const char*, const char*, QString>> refused{
            {"D1692", "30", "35岁以下在岗职工数应该小于等于在岗职工数!"},
            {"D1692", "x1", "“35岁以下在岗职工数”只能填写数字！"},
            {"D1601A", "乙厂", "该单位信息已经存在!"},
            {"D1601A", " ", "单位名称不能为空!"}};
        // Each value is entered alone in row 0, after earlier edits are cancelled and the messages
        // cleared. 30 exceeds row 0's D1691 of 10, x1 is not a number, 乙厂 is row 1's name, and a
        // single blank counts as an empty name.
        for (const auto& [item, value, message] : refused) {
            click(*card, "btnCancelUnits");
            messages().clear();
            QVERIFY(units->setData(cell(0, item), QString::fromUtf8(value)));
            click(*card, "btnSaveUnits");
            QCOMPARE(messages(), QStringList{message});
            QCOMPARE(stored(), before);
            QVERIFY(save->isEnabled());
            QCOMPARE(card->UnitsGrid()->currentIndex(), cell(0, item));
        }

        // Two rows saved together; a renamed unit's persons follow it.
        click(*card, "btnCancelUnits");
        // P1's A0162 is set to the unit's name, so renaming the unit must also rename it in A01.
        AddPerson(db(), "P1", "001.001");
        ExecSql(db(), "UPDATE A01 SET A0162 = '甲厂' WHERE A0000 = 'P1'");
        messages().clear();
        // Edits in two rows are saved by one click.
        QVERIFY(units->setData(cell(0, "D1601A"), "甲工厂"));
        QVERIFY(units->setData(cell(1, "D1691"), "9"));
        click(*card, "btnSaveUnits");
        QCOMPARE(messages(), QStringList{"保存成功！"});
        QCOMPARE(stored(), (QStringList{"甲工厂:10:2", "乙厂:9:1"}));
        QCOMPARE(QueryColumn(db(), "SELECT A0162 FROM A01 WHERE A0000 = 'P1'"), QStringList{"甲工厂"});
        // A unit save also sets CardChanged to 1.
        QCOMPARE(card->CardChanged(), 1);

        // Leaving with changes asks; No drops them.
        messages().clear();
        // An unsaved change to row 1 is pending when the card closes; answering No leaves 9
        // stored.
        QVERIFY(units->setData(cell(1, "D1691"), "7"));
        TOrgWindowFixture::Answers() << false;
        card->close();
        QCOMPARE(messages(), QStringList{"单位信息已经修改,是否保存？"});
        QCOMPARE(stored(), (QStringList{"甲工厂:10:2", "乙厂:9:1"}));
    }

    // "班子成员" and "奖惩信息" open the sub-set window of the organization's
    // leaders and rewards: rows are added after the others, and a reward
    // without its date is refused with the rule's message.
    void leadersAndRewardsOpenSubSetWindow()
    {
        AddOrganization(db(), "001", "", "党委", "611");
        // One leader is seeded with SORTID 4, so the inserted row getting 5 shows it is placed
        // after the highest.
        ExecSql(db(), "INSERT INTO D30 (D0107, D3004, D3007, SORTID) VALUES ('001', '甲', '01', 4)");
        auto card = openCard("1", "001");
        // Writes a value into the item's column of the sub-set grid's current row.
        const auto enter = [](TFmSubSet* w, const QString& item, const QString& value) {
            auto* model = qobject_cast<TSheetGridModel*>(w->Grid()->model());
            QVERIFY(model->setData(model->index(model->CurrentRow(), model->ColumnOf(item)), value));
        };
        bool shown = false;
        // The handler is set up before the click that opens the window, and the shown flag,
        // checked after the click, proves that it ran.
        OnModal<TFmSubSet>([&](TFmSubSet* w) {
            shown = true;
            QCOMPARE(w->windowTitle(), QStringLiteral("班子成员"));
            QCOMPARE(w->Set(), QStringLiteral("D30"));
            QCOMPARE(w->Key(), QStringLiteral("001"));
            // The seeded leader is the only row before the insert.
            QCOMPARE(w->Record()->RecordCount(), 1);
            QTest::mouseClick(w->btnInsert, Qt::LeftButton);
            enter(w, "D3004", "乙");
            enter(w, "D3007", "02");
            QTest::mouseClick(w->btnPost, Qt::LeftButton);
            QTest::mouseClick(w->btnClose, Qt::LeftButton);
        });
        click(*card, "btnLeaders");
        QVERIFY(shown);
        QCOMPARE(QueryColumn(db(), "SELECT D3004 || SORTID FROM D30 WHERE D0107 = '001' ORDER BY SORTID"),
                 (QStringList{"甲4", "乙5"}));

        messages().clear();
        shown = false;
        OnModal<TFmSubSet>([&](TFmSubSet* w) {
            shown = true;
            QCOMPARE(w->windowTitle(), QStringLiteral("奖惩信息"));
            QCOMPARE(w->Set(), QStringLiteral("D05"));
            QTest::mouseClick(w->btnInsert, Qt::LeftButton);
            enter(w, "D0501", "01");
            // Posting with only D0501 set gives the rule's message, and the record stays in insert
            // state so the date can still be added.
            QTest::mouseClick(w->btnPost, Qt::LeftButton);
            QCOMPARE(messages(), QStringList{QStringLiteral("必须同时填写\"奖惩名称\" 和 \"奖惩日期\" ！")});
            QCOMPARE(w->Record()->State(), TDataSetState::dsInsert);
            enter(w, "D0507", "20200101");
            QTest::mouseClick(w->btnPost, Qt::LeftButton);
            QCOMPARE(messages().last(), QStringLiteral("保存成功！"));
            QTest::mouseClick(w->btnClose, Qt::LeftButton);
        });
        click(*card, "btnRewards");
        QVERIFY(shown);
        // The name code and the date are joined as 01 followed by 20200101.
        QCOMPARE(QueryColumn(db(), "SELECT D0501 || D0507 FROM D05 WHERE D0107 = '001'"), QStringList{"0120200101"});
    }
    // Below a parent the card shows the parent's part beside the field for
    // the own section; a whole code is taken when it begins with that part,
    // anything else is refused with the expected form, and what is stored is
    // what the clerk typed.
    void childCodeEntry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::addColumn<QString>("message");
        // Both texts name the parent 430.101 that childCodeEntry seeds.
        const QString expected =
            QStringLiteral("党组织代码应为“430.101.xxx”的形式：上级代码“430.101”之后三位字母或数字，请重新输入！");
        const QString tooShort =
            QStringLiteral("代码位数不足，请重新输入！本级代码为三位字母或数字，如“001”，全码为“430.101.001”。");
        // Rows with an empty message are stored as shown; refused rows have an empty stored value.
        QTest::newRow("own section") << "001"
                                     << "430.101.001"
                                     << "";
        QTest::newRow("lower case") << "00b"
                                    << "430.101.00B"
                                    << "";
        QTest::newRow("whole code") << "430.101.001"
                                    << "430.101.001"
                                    << "";
        QTest::newRow("whole code, lower case") << "430.101.00c"
                                                << "430.101.00C"
                                                << "";
        // A whole code is taken only as 430.101. followed by a section of three characters.
        // Another parent, the parent alone, two sections below and a trailing dot get the
        // expected-form text, while too few characters get the too-short one.
        QTest::newRow("another parent's code") << "430.102.001"
                                               << "" << expected;
        QTest::newRow("the parent itself") << "430.101"
                                           << "" << expected;
        QTest::newRow("two sections below") << "430.101.001.001"
                                            << "" << expected;
        // Four characters are too many for a section, so they get the form message and not the
        // too-short one.
        QTest::newRow("four characters") << "0011"
                                         << "" << expected;
        QTest::newRow("two characters") << "01"
                                        << "" << tooShort;
        QTest::newRow("whole code, short section") << "430.101.01"
                                                   << "" << tooShort;
        QTest::newRow("a section and a dot") << "001."
                                             << "" << expected;
    }
    void childCodeEntry()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        AddOrganization(db(), "430.101", "");
        completeOrganizations(db());
        auto card = openCard("0", "430.101");
        QVERIFY(QTest::qWaitForWindowExposed(card.get()));
        QVERIFY(card->ParentCodePart()->isVisible());
        QVERIFY(card->ParentCodePart()->isReadOnly());
        QCOMPARE(card->ParentCodePart()->text(), QStringLiteral("430.101."));
        // Typed as key presses into the empty field; the check after it shows no character is
        // dropped or cut to a length.
        card->CodeEdit()->setFocus();
        QTest::keyClicks(card->CodeEdit(), typed);
        // Nothing typed is cut off or changed but for the case.
        QCOMPARE(card->CodeEdit()->text(), typed.toUpper());
        fillBranch(*card, QStringLiteral("第一支部"));
        click(*card, "btnSave");
        // A refused row ends here, with only the parent stored and the card still new.
        if (stored.isEmpty()) {
            QCOMPARE(messages(), QStringList{message});
            QCOMPARE(orgCount(), 1);
            QCOMPARE(card->Mode(), QStringLiteral("0"));
            return;
        }
        QCOMPARE(messages(), QStringList{"保存成功！"});
        QCOMPARE(QueryColumn(db(), "SELECT D0107 FROM D01 WHERE D0127 = '430.101'"), QStringList{stored});
        // The saved organization shows its own section after the parent's part.
        QCOMPARE(card->ParentCodePart()->text() + card->CodeEdit()->text(), stored);
    }

    // With no parent, the card hides the parent part and stores the whole two-section code as
    // typed.
    void topCodeShowsNoParentsPart()
    {
        auto card = openCard("0", "");
        QVERIFY(QTest::qWaitForWindowExposed(card.get()));
        QVERIFY(!card->ParentCodePart()->isVisible());
        card->CodeEdit()->setFocus();
        QTest::keyClicks(card->CodeEdit(), "430.101");
        fillBranch(*card, QStringLiteral("市委"));
        click(*card, "btnSave");
        QCOMPARE(messages(), QStringList{"保存成功！"});
        QCOMPARE(QueryColumn(db(), "SELECT D0107 FROM D01"), QStringList{"430.101"});
    }

    // After a new organization is saved the card offers "新  增" again, and
    // a new code typed into it adds the next organization (when the clerk
    // says so) instead of re-coding the one just saved.
    void newCodeAfterSavingANewOneAddsAnother_data()
    {
        QTest::addColumn<bool>("addAnother"); // the answer to the question
        QTest::newRow("adds another") << true;
        QTest::newRow("re-codes when asked to") << false;
    }
    void newCodeAfterSavingANewOneAddsAnother()
    {
        QFETCH(bool, addAnother);
        AddOrganization(db(), "430.101", "");
        completeOrganizations(db());
        auto card = openCard("0", "430.101");
        QVERIFY(QTest::qWaitForWindowExposed(card.get()));
        // The first save stores 430.101.001 and leaves the card on it, with the insert button
        // shown.
        type(card->CodeEdit(), "001");
        fillBranch(*card, QStringLiteral("第一支部"));
        click(*card, "btnSave");
        QCOMPARE(messages(), QStringList{"保存成功！"});
        QVERIFY(card->findChild<QPushButton*>("btnInsert")->isVisible());
        messages().clear();

        // Typing 002 into the code field of the organization just saved is what raises the
        // question.
        type(card->CodeEdit(), "002");
        type(edit(*card, "D0101"), QStringLiteral("第二支部"));
        // The first answer chooses between adding and re-coding. The second (true) answers the
        // re-code's own question on the No path.
        TOrgWindowFixture::Answers() << addAnother << true;
        click(*card, "btnSave");
        QCOMPARE(messages().size() >= 1, true);
        QCOMPARE(messages().first(),
                 QStringLiteral("“430.101.001”刚刚新增。是否以代码“430.101.002”再新增一个党组织？\n"
                                "选“否”将把“430.101.001”的代码改为“430.101.002”。"));
        const QStringList codes = QueryColumn(db(),
                                              "SELECT D0107 || ':' || D0101 FROM D01 WHERE D0127 = '430.101' "
                                              "ORDER BY D0107");
        // Yes keeps 001 and adds 002 with the typed name. No moves 001 to 002, and the new name
        // goes with it.
        if (addAnother) {
            QCOMPARE(codes, (QStringList{"430.101.001:第一支部", "430.101.002:第二支部"}));
            QCOMPARE(messages().last(), QStringLiteral("保存成功！"));
        } else {
            // The re-code asks its own question first.
            QVERIFY(
                messages().contains(QStringLiteral("修改本级组织代码将更新下级组织代码及相关人员信息，确定修改吗？")));
            QCOMPARE(codes, QStringList{"430.101.002:第二支部"});
        }
    }
};

QTEST_MAIN(TestOrgCard)
#include "tst_org_card.moc"

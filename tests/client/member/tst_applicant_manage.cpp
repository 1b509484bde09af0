// The applicant and former-member managers driven through their own
// actions, as a user works: an applicant is entered on the applicant card
// and moves through the stages of his application until the approval makes
// him a member (listed by the member manager, no longer by the applicant
// manager); a member who left becomes a former member and is listed by the
// former-member manager the member manager opens; each list's name search
// and export; bad entries are refused with their message, saving nothing;
// the user's right is checked on every path to a function.

#include "client/member/ApplicantCard.h"
#include "client/member/MemberFunctionRules.h"
#include "client/member/MemberFunctions.h"
#include "client/member/MemberListConditions.h"
#include "client/member/ui/FmAppPMManage.h"
#include "client/member/ui/FmApplyPMRegCard.h"
#include "client/member/ui/FmBatAdd.h"
#include "client/member/ui/FmHisPMManage.h"
#include "client/member/ui/FmInnerCheckOut.h"
#include "client/member/ui/FmPMManage.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/query/ui/InformationList.h"
#include "client/records/RecordSet.h"
#include "client/records/SavePipeline.h"
#include "client/records/ui/FmBatModify.h"
#include "client/records/ui/FmInforAggregateSheet.h"
#include "client/records/ui/FmSubSet.h"
#include "client/report/roster/ui/FmRoster.h"
#include "client/report/workbook/Workbook.h"
#include "client/report/workbook/view/Cell.h"
#include "client/rights/RightManager.h"
#include "client/shell/LauncherCommands.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/FmHelp.h"
#include "client/shell/ui/FrmFlashJacket.h"
#include "client/structure/DBField.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "common/database/SqlExec.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

namespace {

// Loads the list query that user "admin" has saved for the business, and makes A01 its main table.
// Every manager and search result here is built from this.
std::unique_ptr<TSQLBuilder> listBuilder(const QSqlDatabase& db, const QString& business)
{
    auto builder = TSQLDBManager(db).LoadListBuilder(QStringLiteral("admin"), business);
    builder->SetMainTable(QStringLiteral("A01"));
    return builder;
}

// Collects the A0000 key of each listed row from the raw model values, trimmed. It sorts them so
// that comparisons do not depend on the list's order.
QStringList listed(TfmPMManage& manager)
{
    QStringList keys;
    for (int row = 0; row < manager.ListCount(); ++row)
        keys << manager.List()->ListModel()->RawValue(row, QStringLiteral("A0000")).toString().trimmed();
    keys.sort();
    return keys;
}

// The keys are gathered unsorted here, because the index of the key is the row to select. A key
// that is not listed fails with the key as the message.
void selectRow(TfmPMManage& manager, const QString& key)
{
    QStringList keys;
    for (int row = 0; row < manager.ListCount(); ++row)
        keys << manager.List()->ListModel()->RawValue(row, QStringLiteral("A0000")).toString().trimmed();
    const int row = keys.indexOf(key);
    QVERIFY2(row >= 0, qPrintable(key));
    manager.List()->setCurrentIndex(manager.List()->model()->index(row, 0));
}

// Hidden columns have no visual area, so the click goes to the centre of the first visible column
// of the current row.
void doubleClickRow(TfmPMManage& manager)
{
    QTableView* list = manager.List();
    int column = 0;
    while (list->isColumnHidden(column))
        ++column;
    const QPoint centre = list->visualRect(list->model()->index(list->currentIndex().row(), column)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
}

// Finds the push button by its object name and fails with that name when the window has none.
void click(QWidget& window, const char* button)
{
    auto* b = window.findChild<QPushButton*>(QLatin1String(button));
    QVERIFY2(b, button);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Types into an edit as the user does, Chinese characters too.
void type(QWidget* control, const QString& text)
{
    // Any existing text is cleared first. Each character is then sent as a key event with the key
    // Qt::Key_unknown and the character as its text, so characters with no key code reach the edit
    // as typed text.
    auto* e = qobject_cast<QLineEdit*>(control);
    QVERIFY(e);
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QWidget* control(QWidget& card, const QString& item)
{
    // Controls are named "DBEdit_<set>_<item>", so each of the card's four sets is tried in turn
    // and the first match wins. The result is nullptr when no set has the item.
    for (const char* set : {"A01", "A08", "A98", "C01"})
        if (auto* w = card.findChild<QWidget*>(QStringLiteral("DBEdit_%1_%2").arg(QLatin1String(set), item)))
            return w;
    return nullptr;
}

void enter(QWidget& card, const QString& item, const QString& value)
{
    QWidget* w = control(card, item);
    QVERIFY2(w, qPrintable(item));
    // Code boxes take the code through CommitCode, which must accept it. Every other control must
    // be a line edit and is typed into.
    if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(w))
        QVERIFY2(box->CommitCode(value), qPrintable(item));
    else
        type(w, value);
}

// What a new applicant needs; changes replace entries.
void fillApplicant(QWidget& card, const QString& name, const QList<QPair<QString, QString>>& changes = {})
{
    // The birth date A0107A is not among these entries; applicantBecomesMember expects 19980307,
    // the date inside the identity number, to be saved. Entries are entered in list order, so any
    // item a change appends is entered last.
    QList<QPair<QString, QString>> entries{
        {"A0101", name},
        {"A0104", "2"},
        {"A0117", "01"},
        {"A0111", "110000"},
        {"A0184", "11010119980307122X"},
        {"A0134", "20200801"},
        {"A0801", "21"},
        {"A0837", "1"},
        {"A0804", "20160901"},
        {"A0807", "20200701"},
        {"A9811", "011"},
        {"A9801", "20200801"},
        {"C0101", "20210301"},
    };
    // A change whose item is already listed replaces that entry's value in place. Any other change
    // is appended, so the order of the defaults stays as it is.
    for (const auto& [item, value] : changes) {
        bool replaced = false;
        for (auto& e : entries)
            if (e.first == item) {
                e.second = value;
                replaced = true;
            }
        if (!replaced)
            entries.append({item, value});
    }
    for (const auto& [item, value] : entries)
        enter(card, item, value);
}

// Whatever a check inside a modal card finds, the card goes at the end.
struct TCloseAtEnd {
    QDialog* Dialog;
    // A failing check returns early from the OnModal handler. Rejecting the dialog here makes sure
    // the modal card still closes, so the click that opened it can return.
    ~TCloseAtEnd()
    {
        if (Dialog->isVisible())
            Dialog->done(QDialog::Rejected);
    }
};

// The managers with the file their "另存为" would ask for.
template <class M> class TExporting : public M {
public:
    QString File;

protected:
    // Replaces the save dialog of "另存为" with the file set in File. Filter 3 is csv, and the tests
    // read the file back under File plus ".csv".
    QString ChooseExportFile(int* filterIndex) override
    {
        *filterIndex = 3; // csv
        return File;
    }
};

} // namespace

class TestApplicantManage : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;
    QSqlDatabase db() const { return m_fx->db(); }
    QStringList& messages() { return TOrgWindowFixture::Messages(); }
    // The first column of the query's first row, as trimmed text.
    QString value(const QString& sql, const QVariantList& binds = {}) const
    {
        return QueryValue(db(), sql, binds).toString().trimmed();
    }

    // The manager type is a template parameter so that TExporting can be opened the same way. The
    // result is nullptr when the list cannot be prepared. Messages raised while opening are
    // cleared, so each test sees only the messages of its own actions.
    template <class M = TfmAppPMManage> std::unique_ptr<M> openApplicants(const QString& org)
    {
        auto manager = std::make_unique<M>();
        if (!manager->PrepareList(listBuilder(db(), QStringLiteral("ApplyPartyMember")),
                                  QStringLiteral("ApplyPartyMember")))
            return nullptr;
        manager->show();
        manager->SelectOrganization(org);
        messages().clear();
        return manager;
    }
    std::unique_ptr<TfmPMManage> openMembers(const QString& org)
    {
        auto manager = std::make_unique<TfmPMManage>();
        if (!manager->PrepareList(listBuilder(db(), QStringLiteral("PartyMember")), QStringLiteral("PartyMember")))
            return nullptr;
        manager->show();
        manager->SelectOrganization(org);
        messages().clear();
        return manager;
    }
    void trigger(TfmPMManage& manager, int id)
    {
        // The function id must have an action in the manager's menu, or the test fails with the
        // id.
        QAction* action = manager.FunctionAction(id);
        QVERIFY2(action, qPrintable(QString::number(id)));
        action->trigger();
    }
    // Types the entries on the sheet's page of the set and saves the page.
    TSaveResult saveOnSheet(TfmPMManage& manager, const QString& set, const QList<QPair<QString, QString>>& entries)
    {
        // The sheet is switched to the set's page, so the controls found by item are those of that
        // page.
        TfmInforAggregateSheet* sheet = manager.Sheet();
        sheet->SetCurrentTable(set);
        const int page = sheet->PageIndexOf(set);
        for (const auto& [item, text] : entries) {
            QWidget* w = sheet->FindItemControl(item, page);
            // A missing control is reported, and type() then fails on it.
            if (!w)
                qWarning("no control for %s", qPrintable(item));
            type(w, text);
        }
        // Returns whether the page was saved or refused, so callers can check both outcomes.
        return sheet->SavePage(page);
    }

private slots:
    void initTestCase()
    {
        // The former-members function opens its manager through the opener
        // the program installs at start.
        InstallMemberManager();
    }

    void init()
    {
        // Each test gets a new fixture and so a new database. The organization tree is a committee
        // 001 with two branches and one party group under 001.001.
        m_fx = std::make_unique<TOrgWindowFixture>();
        AddOrganization(db(), "001", "", "党委", "611");
        AddOrganization(db(), "001.001", "001", "一支部", "631");
        AddOrganization(db(), "001.001.001", "001.001", "一小组", "711");
        AddOrganization(db(), "001.002", "001", "二支部", "631");
        // The last argument becomes A0159. In these tests 1 to 3 are applicant stages (2 activist
        // and 3 development object, per the roster rows), 4 is what the approval sets, 5 a member
        // and 6 a former member.
        AddPerson(db(), "M1", "001.001", "5");
        AddPerson(db(), "A1", "001.001", "1");
        AddPerson(db(), "A2", "001.001.001", "2");
        AddPerson(db(), "A3", "001.002", "3");
        AddPerson(db(), "F1", "001.001", "6");
        // A2 gets a Chinese name and the initials WSQ, so that the name search and the export have
        // something to find.
        ExecSql(db(), "UPDATE A01 SET A0101 = '王申请', AKKY = 'WSQ' WHERE A0000 = 'A2'");
        m_fx->Login();
        messages().clear();
    }
    void cleanup() { m_fx.reset(); }

    void listsApplicantsOfTheSelectedOrganization_data()
    {
        QTest::addColumn<QString>("org");
        QTest::addColumn<QStringList>("keys");
        // A branch lists the applicants of its party group too. The committee, though, lists only
        // its own applicants and not those of its branches.
        QTest::newRow("branch with its party group") << "001.001" << QStringList{"A1", "A2"};
        QTest::newRow("party group") << "001.001.001" << QStringList{"A2"};
        QTest::newRow("committee: its own only") << "001" << QStringList{};
        QTest::newRow("other branch") << "001.002" << QStringList{"A3"};
    }
    void listsApplicantsOfTheSelectedOrganization()
    {
        QFETCH(QString, org);
        QFETCH(QStringList, keys);
        auto manager = openApplicants(org);
        QVERIFY(manager);
        QCOMPARE(manager->windowTitle(), QStringLiteral("申请入党人信息管理"));
        QCOMPARE(listed(*manager), keys);
        // Status field 5 is expected to show the count of listed applicants.
        QCOMPARE(manager->StatusText(5), QString::number(keys.size()));
        QCOMPARE(manager->findChild<QPushButton*>("btnInsert")->text(), QStringLiteral("新增申请人"));
    }

    // An applicant is entered, becomes an activist and a development object
    // on his card, and the branch meeting and the approval on the sheet's
    // application page make him a probationary member.
    void applicantBecomesMember()
    {
        auto manager = openApplicants("001.001");
        QVERIFY(manager);
        bool ran = false;
        // The handler is registered before the click, because the click opens the card modally and
        // does not return until the card is closed.
        OnModal<TFmApplyPMRegCard>([&](TFmApplyPMRegCard* card) {
            ran = true;
            TCloseAtEnd closing{card};
            QCOMPARE(card->windowTitle(), QStringLiteral("申请入党人信息登记表"));
            fillApplicant(*card, QStringLiteral("李四"));
            click(*card, "btnSave");
            QCOMPARE(messages(), QStringList{"保存成功！"});
            card->close();
        });
        click(*manager, "btnInsert");
        QVERIFY(ran);
        // A failed check inside the handler only leaves the handler, so the test stops here
        // instead of going on with no applicant.
        if (QTest::currentTestFailed())
            return;
        const QString key = value("SELECT A0000 FROM A01 WHERE A0101 = '李四'");
        // The new applicant's key is expected to be 36 characters long.
        QCOMPARE(key.size(), 36);
        // Applied; his place follows the organization's applicants (A1 and
        // the party group's A2 have none); the education dates are his.
        QCOMPARE(value("SELECT A0159 || '|' || A0160 || '|' || A0107A || '|' || AKKY || '|' || SORTID FROM A01 "
                       "WHERE A0000 = ?",
                       {key}),
                 QStringLiteral("1|001.001|19980307|LS|1"));
        // The application record takes the application date and the organization the card was
        // opened on.
        QCOMPARE(value("SELECT C0101 || '|' || C0104 FROM C01 WHERE A0000 = ?", {key}),
                 QStringLiteral("20210301|001.001"));
        QCOMPARE(value("SELECT A0804 || '|' || A0807 FROM A08 WHERE A0000 = ?", {key}),
                 QStringLiteral("20160901|20200701"));
        QVERIFY(listed(*manager).contains(key));

        // Activist, then development object, on his card.
        const QList<QList<QPair<QString, QString>>> stages{
            {{"C0177", "20210901"}, {"C0122", "张联系"}},
            {{"C0181", "20220901"}},
        };
        // Each stage reopens the saved applicant with btnModify on his selected row. After both
        // stages his A0159 is 3, a development object.
        for (const auto& stage : stages) {
            selectRow(*manager, key);
            messages().clear();
            ran = false;
            OnModal<TFmApplyPMRegCard>([&](TFmApplyPMRegCard* card) {
                ran = true;
                TCloseAtEnd closing{card};
                for (const auto& [item, text] : stage)
                    enter(*card, item, text);
                click(*card, "btnSave");
                QCOMPARE(messages(), QStringList{"保存成功！"});
                card->close();
            });
            click(*manager, "btnModify");
            QVERIFY(ran);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(value("SELECT A0159 FROM A01 WHERE A0000 = ?", {key}), QStringLiteral("3"));

        // The branch meeting without the approval, then the approval.
        selectRow(*manager, key);
        messages().clear();
        // The branch meeting date alone leaves him at 3; only the approval date moves him to 4.
        QCOMPARE(saveOnSheet(*manager, "C01", {{"C0184", "20230301"}}), TSaveResult::Saved);
        QCOMPARE(value("SELECT A0159 FROM A01 WHERE A0000 = ?", {key}), QStringLiteral("3"));
        selectRow(*manager, key);
        QCOMPARE(saveOnSheet(*manager, "C01", {{"C0187", "20230401"}}), TSaveResult::Saved);
        QCOMPARE(value("SELECT A0159 FROM A01 WHERE A0000 = ?", {key}), QStringLiteral("4"));
        // The approval also writes a C02 record, whose C0201A is the branch meeting date.
        QCOMPARE(value("SELECT C0201A || '|' || C0211 FROM C02 WHERE A0000 = ?", {key}),
                 QStringLiteral("20230301|111"));

        // He is a member now: the member manager lists him, the applicant
        // manager no longer does.
        manager->RefreshList();
        // He is gone from the applicant list, and A1 and A2 remain as before.
        QVERIFY(!listed(*manager).contains(key));
        QCOMPARE(listed(*manager), (QStringList{"A1", "A2"}));
        auto members = openMembers("001.001");
        QVERIFY(members);
        QVERIFY(listed(*members).contains(key));
    }

    // Bad entries on the card: the message, and nothing of the applicant
    // written.
    void cardRefusesBadEntries_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("fourteen at the application") << "C0101"
                                                     << "20130306" << QStringLiteral("申请入党时年龄不应小于15岁！");
        QTest::newRow("activist before the application")
            << "C0177"
            << "20210201" << QStringLiteral("申请入党人的\"列为入党积极分子日期\"必须晚于\"申请入党日期\"！");
        QTest::newRow("post before the start of work")
            << "A9801"
            << "20190801" << QStringLiteral("“参加工作日期”应早于“工作岗位开始日期”！");
        QTest::newRow("application date no date") << "C0101"
                                                  << "2021" << QStringLiteral("“申请入党日期”格式不正确！");
        QTest::newRow("identity number of 17 characters")
            << "A0184"
            << "11010119980307122" << QStringLiteral("“身份证号码”只能为15或18位！");
    }
    void cardRefusesBadEntries()
    {
        QFETCH(QString, item);
        QFETCH(QString, text);
        QFETCH(QString, message);
        auto manager = openApplicants("001.001");
        QVERIFY(manager);
        // The row counts of A01, C01 and A08 are joined, so one comparison shows whether any of
        // the three was written.
        const QString before = value("SELECT count(*) FROM A01") + "/" + value("SELECT count(*) FROM C01") + "/"
            + value("SELECT count(*) FROM A08");
        bool ran = false;
        OnModal<TFmApplyPMRegCard>([&](TFmApplyPMRegCard* card) {
            ran = true;
            TCloseAtEnd closing{card};
            // The bad entry is placed second-to-last, after the explicit birth date, so it
            // overrides whichever default has the same item.
            fillApplicant(*card, QStringLiteral("赵六"), {{"A0107A", "19980307"}, {item, text}, {"C0122", "张联系"}});
            click(*card, "btnSave");
            QCOMPARE(messages(), QStringList{message});
            QVERIFY(card->IsEditing()); // the entries stay
            QCOMPARE(qobject_cast<QLineEdit*>(control(*card, item))->text(), text);
            // The answer given to the question on closing the edited card, so that nothing is
            // saved.
            TOrgWindowFixture::Answers() = {false}; // do not save on closing
            card->close();
        });
        click(*manager, "btnInsert");
        QVERIFY(ran);
        QCOMPARE(value("SELECT count(*) FROM A01") + "/" + value("SELECT count(*) FROM C01") + "/"
                     + value("SELECT count(*) FROM A08"),
                 before);
    }

    // An application record on the sheet whose later stage lacks an earlier
    // one is refused with the dependency's message; the record rules of the
    // set still run beside it.
    void sheetRefusesMissingStages_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("branch meeting without development object")
            << "C0184"
            << "20230301" << QStringLiteral("填写\"支部大会通过日期\"时，必须要填写\"列为发展对象日期\"");
        QTest::newRow("approval without development object")
            << "C0187"
            << "20230401" << QStringLiteral("填写\"上级党组织批准日期\"时，必须要填写\"列为发展对象日期\"");
        QTest::newRow("activist date before the application: the set's rule")
            << "C0101"
            << "20230301" << QStringLiteral("申请入党人的\"列为入党积极分子日期\"必须晚于\"申请入党日期\"！");
    }
    void sheetRefusesMissingStages()
    {
        QFETCH(QString, item);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // A1 gets an application record that has both the application and activist dates. Each row
        // then adds one entry on the sheet.
        ExecSql(db(),
                "INSERT INTO C01 (A0000, C0101, C0104, C0177, C0122) VALUES ('A1', '20210301', '001.001', "
                "'20220101', '张联系')");
        auto manager = openApplicants("001.001");
        QVERIFY(manager);
        selectRow(*manager, "A1");
        QCOMPARE(saveOnSheet(*manager, "C01", {{item, text}}), TSaveResult::Refused);
        QCOMPARE(messages(), QStringList{message});
        // The record still has its two original dates and no later stage, and A1 stays an
        // applicant (1).
        QCOMPARE(value("SELECT C0101 || '|' || C0177 || '|' || coalesce(C0184, '') || coalesce(C0187, '') FROM C01 "
                       "WHERE A0000 = 'A1'"),
                 QStringLiteral("20210301|20220101|"));
        QCOMPARE(value("SELECT A0159 FROM A01 WHERE A0000 = 'A1'"), QStringLiteral("1"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("org");
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("message");
        // Under the committee no new applicant may be added. The committee lists nobody, so each
        // function that needs a listed applicant is refused with NoApplicants.
        QTest::newRow("new applicant under a committee")
            << "001" << ApplicantFunction::NewApplicant << MemberMessages::ChooseMemberUnit;
        QTest::newRow("delete with an empty list")
            << "001" << ApplicantFunction::DeleteApplicant << MemberMessages::NoApplicants;
        QTest::newRow("modify with an empty list")
            << "001" << ApplicantFunction::ModifyApplicant << MemberMessages::NoApplicants;
        QTest::newRow("batch add with an empty list")
            << "001" << ApplicantFunction::BatchAdd << MemberMessages::NoApplicants;
        QTest::newRow("batch modify with an empty list")
            << "001" << ApplicantFunction::BatchModify << MemberMessages::NoApplicants;
    }
    void refusals()
    {
        QFETCH(QString, org);
        QFETCH(int, function);
        QFETCH(QString, message);
        auto manager = openApplicants(org);
        QVERIFY(manager);
        trigger(*manager, function);
        QCOMPARE(messages(), QStringList{message});
    }

    // The rosters open on the kind's templates and print the listed
    // applicants, the list's conditions kept; the activist and development
    // object rosters only the listed persons of their category.
    void rostersPrintTheListedApplicants_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("templateTitle");
        QTest::addColumn<QString>("category"); // empty: every listed applicant
        QTest::newRow("activists") << ApplicantFunction::ActivistRoster << QStringLiteral("打印积极分子名册")
                                   << QStringLiteral("积极分子名册") << QStringLiteral("2");
        QTest::newRow("development objects")
            << ApplicantFunction::DevelopmentObjectRoster << QStringLiteral("打印发展对象名册")
            << QStringLiteral("发展对象名册") << QStringLiteral("3");
        QTest::newRow("applicants") << ApplicantFunction::ApplicantRoster << QStringLiteral("打印申请人名册")
                                    << QStringLiteral("申请人名册") << QString();
    }
    void rostersPrintTheListedApplicants()
    {
        QFETCH(int, function);
        QFETCH(QString, title);
        QFETCH(QString, templateTitle);
        QFETCH(QString, category);
        // A5 is a development object, so the development object roster has someone to print.
        AddPerson(db(), "A5", "001.001", "3"); // a development object among the listed
        auto manager = openApplicants("001.001");
        QVERIFY(manager);
        QVERIFY(manager->ListCount() > 2);
        // The expected count is the number of listed rows whose A0159 is the roster's category, or
        // every listed row when the category is empty.
        int expected = 0;
        for (const QString& key : listed(*manager))
            if (category.isEmpty() || value("SELECT A0159 FROM A01 WHERE A0000 = ?", {key}) == category)
                ++expected;
        QVERIFY(expected > 0);
        bool opened = false;
        int rows = -1;
        OnModal<TFmPt_main>([&](TFmPt_main* w) {
            opened = w->windowTitle() == title && w->lstTemplates->currentItem()
                && w->lstTemplates->currentItem()->text() == templateTitle;
            QSignalSpy done(w, &TFmPt_main::rosterFinished);
            QTest::mouseClick(w->btnPrint, Qt::LeftButton);
            // The roster is given two minutes to finish. If it does not, rows stays -1 and the
            // comparison fails. Persons are counted as the first sheet's rows minus 3.
            if (done.wait(120000))
                rows = w->Cell->Workbook().RowCount(0) - 3;
            w->done(QDialog::Rejected);
        });
        trigger(*manager, function);
        QVERIFY(opened);
        QCOMPARE(rows, expected);
        QCOMPARE(messages(), QStringList{});
    }

    // The help entry shows the applicants' page that ships with the program.
    void helpShowsTheApplicantsPage()
    {
        auto manager = openApplicants("001.001");
        QVERIFY(manager);
        QString shown;
        OnModal<TFmHelp>([&shown](TFmHelp* w) {
            shown = w->Browser->toPlainText();
            w->close();
        });
        trigger(*manager, ApplicantFunction::Help);
        // Only the page's opening words are compared. The failure shows the first 40 characters
        // that were shown.
        QVERIFY2(shown.startsWith(QStringLiteral("申请入党人员管理")), qPrintable(shown.left(40)));
        QCOMPARE(messages(), QStringList{});
    }

    // Batch add (work posts only) and batch modify serve the applicants of
    // the list.
    void batchWindowsServeTheListedApplicants()
    {
        auto manager = openApplicants("001.001");
        QVERIFY(manager);
        const int listed = manager->ListCount();
        QVERIFY(listed > 0);
        bool added = false, modified = false;
        OnModal<TFmBatAdd>([&](TFmBatAdd* w) {
            // The batch add window is expected to hold exactly the persons of the list.
            added = w->PersonCount() == listed && w->windowTitle() == QStringLiteral("批量增加");
            w->done(QDialog::Rejected);
        });
        trigger(*manager, ApplicantFunction::BatchAdd);
        OnModal<TFmBatModify>([&](TFmBatModify* w) {
            modified = true;
            w->done(QDialog::Rejected);
        });
        trigger(*manager, ApplicantFunction::BatchModify);
        QVERIFY(added);
        QVERIFY(modified);
        QCOMPARE(messages(), QStringList{});
    }

    void nameSearchAndExport()
    {
        auto manager = openApplicants<TExporting<TfmAppPMManage>>("001");
        QVERIFY(manager);
        // The spaces around the text are expected to be ignored. The text matches A2's initials
        // WSQ, and A2 is found even though the committee itself lists nobody.
        manager->findChild<QLineEdit*>("edtName")->setText(QStringLiteral(" wsq "));
        click(*manager, "btnName");
        QCOMPARE(listed(*manager), QStringList{"A2"});
        // The found applicant's organization is found in the tree.
        QVERIFY(manager->ListMenu());
        QAction* locate = nullptr;
        for (QAction* a : manager->ListMenu()->actions())
            if (a->text() == QStringLiteral("定位党组织"))
                locate = a;
        // "定位党组织" is found by its caption among the list menu's actions, and it must be visible
        // once a person is found.
        QVERIFY(locate && locate->isVisible());
        QTemporaryDir dir;
        manager->File = dir.filePath("applicants");
        manager->SaveAs();
        QFile file(dir.filePath("applicants.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QStringLiteral("王申请")));
        // The export holds the search result, not the whole tree: A2's name is in it and A1's is
        // not.
        QVERIFY(!text.contains(QStringLiteral("人员A1")));
        locate->trigger();
        // Locating moves the tree to A2's party group, and the list still shows A2.
        QCOMPARE(manager->SelectedCode(), QStringLiteral("001.001.001"));
        QCOMPARE(listed(*manager), QStringList{"A2"});
    }

    void applicantSearchResultOpensTheApplicantCard()
    {
        TfmAppPMSearchResult found;
        QVERIFY(found.PrepareList(listBuilder(db(), QStringLiteral("ApplyPartyMember")),
                                  QStringLiteral("ApplyPartyMember")));
        QCOMPARE(found.windowTitle(), QStringLiteral("申请人查询结果"));
        QCOMPARE(found.findChild<QPushButton*>("btnPMRegCard")->text(), QStringLiteral("修改人员"));
        // Every person of the builder, applicants or not: the caller's
        // conditions choose them.
        QCOMPARE(found.ListCount(), 5);
        bool ran = false;
        OnModal<TFmApplyPMRegCard>([&](TFmApplyPMRegCard* card) {
            ran = true;
            card->close();
        });
        click(found, "btnPMRegCard");
        QVERIFY(ran);
    }

    // The right is checked whichever path reaches the function: button,
    // menu and double click on the list.
    void rightIsCheckedOnEveryPath()
    {
        auto manager = openApplicants("001.001");
        QVERIFY(manager);
        selectRow(*manager, "A1");
        // The rights are taken away after the manager has opened, so each path must check the
        // right when it is used.
        ExecSql(db(), "UPDATE T_RIGHTS_FUN SET RIGHTS = 0 WHERE FUNID IN (?, ?)",
                {ApplicantFunction::ModifyApplicant, ApplicantFunction::NewApplicant});
        const QString refused = QStringLiteral("您没有使用此功能的权限！");
        click(*manager, "btnModify");
        trigger(*manager, ApplicantFunction::NewApplicant);
        doubleClickRow(*manager);
        // A refusal is expected for each of the three paths: the button, the menu action and the
        // double click.
        QCOMPARE(messages(), (QStringList{refused, refused, refused}));
        // The search result's card button asks for the same right.
        messages().clear();
        TfmAppPMSearchResult found;
        QVERIFY(found.PrepareList(listBuilder(db(), QStringLiteral("ApplyPartyMember")),
                                  QStringLiteral("ApplyPartyMember")));
        click(found, "btnPMRegCard");
        QCOMPARE(messages(), QStringList{refused});
    }

    // A member who left the party becomes a former member: the member
    // manager no longer lists him, the former-member manager it opens on
    // the branch does, and the member manager's list is as before.
    void memberMarkedFormerIsListedAsFormer()
    {
        // He died: the type of leaving is noted, the date is entered on the
        // sheet.
        ExecSql(db(),
                "INSERT INTO C02 (A0000, C0201A, C0211, C0217, C0231) VALUES ('M1', '20150701', '11', "
                "'20160701', '211')");
        // The C02 record already notes M1's type of leaving. Saving the date he left, C0221A, on
        // the sheet turns his A0159 into 6.
        auto members = openMembers("001.001");
        QVERIFY(members);
        QCOMPARE(listed(*members), QStringList{"M1"});
        selectRow(*members, "M1");
        QCOMPARE(saveOnSheet(*members, "C02", {{"C0221A", "20230501"}}), TSaveResult::Saved);
        QCOMPARE(value("SELECT A0159 FROM A01 WHERE A0000 = 'M1'"), QStringLiteral("6"));
        members->RefreshList();
        QCOMPARE(listed(*members), QStringList{});

        QStringList seen;
        OnModal<TfmHisPMManage>([&](TfmHisPMManage* former) {
            TCloseAtEnd closing{former};
            seen << former->windowTitle() << former->SelectedCode() << listed(*former).join(',')
                 << former->StatusText(3);
            former->close();
        });
        trigger(*members, MemberFunction::FormerMembers);
        // The former-member manager opens on the member manager's branch, lists F1 and M1, and
        // shows the organization as code--name in status field 3.
        QCOMPARE(seen, (QStringList{"历史党员信息管理", "001.001", "F1,M1", "001.001--一支部"}));
        QCOMPARE(members->SelectedCode(), QStringLiteral("001.001"));
        QCOMPARE(listed(*members), QStringList{});
        // No former member is listed under another branch either.
        members->SelectOrganization("001.002");
        QCOMPARE(members->ListCount(), 0);
    }

    // A new applicant's place follows the applicants of his organization
    // only: members and former members keep their own order.
    void placeAmongTheApplicants()
    {
        // The SORTID of 20 given to the member and the former member does not count, so the next
        // applicant place follows A1's 7.
        ExecSql(db(), "UPDATE A01 SET SORTID = 7 WHERE A0000 = 'A1'");
        ExecSql(db(), "UPDATE A01 SET SORTID = 20 WHERE A0000 IN ('M1', 'F1')");
        QCOMPARE(NextApplicantSortId(db(), "001.001"), 8);
        // The organization code is trimmed before use. An organization with no applicants starts
        // at 1.
        QCOMPARE(NextApplicantSortId(db(), " 001.001 "), 8);
        QCOMPARE(NextApplicantSortId(db(), "001"), 1);
    }

    // Education "9" needs no school start; the dates left empty are saved
    // as "<无>".
    void emptyDatesAreSavedAsNone()
    {
        auto manager = openApplicants("001.001");
        QVERIFY(manager);
        bool ran = false;
        OnModal<TFmApplyPMRegCard>([&](TFmApplyPMRegCard* card) {
            ran = true;
            TCloseAtEnd closing{card};
            // The empty dates replace the defaults. The education code 9 is expected to need no
            // school start date.
            fillApplicant(*card, QStringLiteral("吴九"),
                          {{"A0801", "9"}, {"A0837", ""}, {"A0804", ""}, {"A0807", ""}, {"A9801", ""}});
            click(*card, "btnSave");
            QCOMPARE(messages(), QStringList{"保存成功！"});
            card->close();
        });
        click(*manager, "btnInsert");
        QVERIFY(ran);
        const QString key = value("SELECT A0000 FROM A01 WHERE A0101 = '吴九'");
        QCOMPARE(value("SELECT A0801 || '|' || A0804 || '|' || A0807 FROM A08 WHERE A0000 = ?", {key}),
                 QStringLiteral("9|<无>|<无>"));
        // An empty post start date is saved as "<无>" too.
        QCOMPARE(value("SELECT A9811 || '|' || A9801 FROM A98 WHERE A0000 = ?", {key}), QStringLiteral("011|<无>"));
    }

    // The category conditions of a member list give way; every other
    // condition, and a bracket a category shares with another item, stays.
    void categoryConditionsGiveWay_data()
    {
        // Each row builds a different set of conditions, always followed by the sex condition
        // A0104=1, and lists the item:value of each condition expected to remain.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("kept"); // item:value of the conditions left
        QTest::newRow("member condition and a sex") << "members" << QStringList{"A0104:1"};
        QTest::newRow("a lone category") << "lone" << QStringList{"A0104:1"};
        QTest::newRow("category sharing a bracket") << "shared" << QStringList{"A0159:5", "A0101:张", "A0104:1"};
    }
    void categoryConditionsGiveWay()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, kept);
        std::unique_ptr<TSQLBuilder> made = listBuilder(db(), QStringLiteral("PartyMember"));
        TSQLBuilder& builder = *made;
        builder.ClearConditions();
        if (kind == QLatin1String("members"))
            AddMemberBaseCondition(builder);
        else if (kind == QLatin1String("lone"))
            builder.AddCondition(ItemCondition("A01", "A0159", coEqual, "5"));
        else {
            // Here the category condition opens a bracket that the name condition closes. Both are
            // expected to stay, so that the bracket is not broken.
            builder.AddCondition(ItemCondition("A01", "A0159", coEqual, "5", clOr, "("));
            builder.AddCondition(ItemCondition("A01", "A0101", coContain, "张", clAnd, {}, ")"));
        }
        builder.AddCondition(ItemCondition("A01", "A0104", coEqual, "1"));
        // Only category conditions that stand alone are removed, whether they come from
        // AddMemberBaseCondition or are added by hand.
        RemovePersonCategoryConditions(builder);
        QStringList left;
        for (int i = 0; i < builder.ConditionCount(); ++i)
            left << builder.GetCondition(i)->Item->FieldName + ":" + builder.GetCondition(i)->Value;
        QCOMPARE(left, kept);
    }

    // A clerk of a branch sees his branch's applicants only, whatever
    // organization is asked for.
    void clerkSeesHisSubtreeOnly()
    {
        // The clerk belongs to branch 001.002, and he asks for 001.001.
        TUser clerk;
        clerk.UserId = 20;
        clerk.UserLog = QStringLiteral("clerk");
        clerk.UserName = QStringLiteral("王小明");
        clerk.OrgCode = QStringLiteral("001.002");
        QVERIFY(TRightDBManager(db()).AddUser(clerk, QStringLiteral("Secret99")));
        m_fx->Login(QStringLiteral("clerk"));
        auto manager = openApplicants("001.001");
        QVERIFY(manager);
        // The manager moves to the clerk's own branch instead of the one asked for.
        QCOMPARE(manager->SelectedCode(), QStringLiteral("001.002"));
        QCOMPARE(listed(*manager), QStringList{"A3"});
        // The name search and the search result are kept to his branch too: only A3 matches.
        manager->SearchByName(QStringLiteral("人员"));
        QCOMPARE(listed(*manager), QStringList{"A3"});
        TfmAppPMSearchResult found;
        QVERIFY(found.PrepareList(listBuilder(db(), QStringLiteral("ApplyPartyMember")),
                                  QStringLiteral("ApplyPartyMember")));
        QCOMPARE(found.ListCount(), 1);
    }

    // The card's buttons open the applicant's own sets once he is saved;
    // "复制输入" starts the next applicant of the same organization.
    void cardButtonsAndCopyInput()
    {
        auto manager = openApplicants("001.001.001");
        QVERIFY(manager);
        QStringList seen;
        OnModal<TFmApplyPMRegCard>([&](TFmApplyPMRegCard* card) {
            TCloseAtEnd closing{card};
            // The appraisals button is expected only on the members' card.
            QVERIFY(!card->findChild<QPushButton*>("btnAppraisals")); // members only
            // Before the applicant is saved, the titles button refuses with a message that is
            // recorded in seen.
            click(*card, "btnTitles");
            seen << messages();
            messages().clear();
            fillApplicant(*card, QStringLiteral("孙七"));
            click(*card, "btnSave");
            messages().clear();
            OnModal<TFmSubSet>([&seen](TFmSubSet* sub) {
                seen << sub->windowTitle();
                sub->close();
            });
            click(*card, "btnPosts");
            // "复制输入" is expected to clear the name but keep the education code 21 and the post
            // start date, ready for the next applicant.
            click(*card, "btnCopy");
            seen << qobject_cast<QLineEdit*>(control(*card, "A0101"))->text()
                 << qobject_cast<TCustomDBLookUpCombox*>(control(*card, "A0801"))->Code()
                 << qobject_cast<QLineEdit*>(control(*card, "A9801"))->text();
            // The second applicant is given a different identity number from the first.
            fillApplicant(*card, QStringLiteral("周八"), {{"A0184", "11010119990101123X"}});
            click(*card, "btnSave");
            TOrgWindowFixture::Answers() = {false};
            card->close();
        });
        click(*manager, "btnInsert");
        QCOMPARE(seen, (QStringList{"请先填写并保存人员基本信息！", "职务信息", "", "21", "20200801"}));
        // Both applicants are saved under the party group, with places 1 and 2 in the order of
        // saving.
        QCOMPARE(QueryColumn(db(),
                             "SELECT A0101 || '|' || A0160 || '|' || SORTID FROM A01 WHERE A0101 IN ('孙七', "
                             "'周八') ORDER BY SORTID"),
                 (QStringList{"孙七|001.001.001|1", "周八|001.001.001|2"}));
    }

    // The main window's applicant command opens the applicant manager.
    void mainWindowOpensTheApplicantManager()
    {
        // Installs the opener of the main window's applicant command. After the test the opener is
        // reset to empty, so later tests do not use it.
        InstallApplicantManager();
        QString title;
        OnModal<TfmAppPMManage>([&title](TfmAppPMManage* manager) {
            title = manager->windowTitle();
            manager->close();
        });
        TfrmFlashJacket window;
        window.Start(TVersionType::vtSingle);
        window.handleCommand(QString::number(LauncherCommand::Applicants), QStringLiteral("show"));
        QCOMPARE(title, QStringLiteral("申请入党人信息管理"));
        TfrmFlashJacket::SetOpener(LauncherCommand::Applicants, {});
    }

    // The inner transfer of each manager moves its own kind of person.
    void innerTransferOfEachKind()
    {
        QStringList seen;
        // Each transfer window is classified by its captions: "转出人员" for applicants, "转出历史党员" for
        // former members, and members otherwise.
        const auto note = [&seen] {
            OnModal<TFmInnerCheckOut>([&seen](TFmInnerCheckOut* w) {
                QStringList captions;
                for (QLabel* l : w->findChildren<QLabel*>())
                    captions << l->text();
                seen << (captions.contains(QStringLiteral("转出人员"))           ? QStringLiteral("applicants")
                             : captions.contains(QStringLiteral("转出历史党员")) ? QStringLiteral("former")
                                                                                 : QStringLiteral("members"));
                w->close();
            });
        };
        auto applicants = openApplicants("001.001");
        QVERIFY(applicants);
        note();
        trigger(*applicants, ApplicantFunction::InnerTransfer);
        auto members = openMembers("001.001");
        QVERIFY(members);
        // The former-member manager opens modally from the member manager, so its transfer is
        // clicked inside its own handler.
        OnModal<TfmHisPMManage>([&](TfmHisPMManage* former) {
            TCloseAtEnd closing{former};
            note();
            click(*former, "btnInnerTransfer");
            former->close();
        });
        trigger(*members, MemberFunction::FormerMembers);
        QCOMPARE(seen, (QStringList{"applicants", "former"}));
    }

    // Former members found by a search: their list, its card button with
    // the former-member manager's right, and its export.
    void formerMemberSearchResult()
    {
        auto builder = listBuilder(db(), QStringLiteral("PartyMember"));
        // Only F1 is a former member in the fresh database, so the search finds one person.
        AddFormerMemberBaseCondition(*builder);
        TExporting<TfmHisPMSearchResult> found;
        QVERIFY(found.PrepareList(std::move(builder), QStringLiteral("PartyMember")));
        QCOMPARE(found.windowTitle(), QStringLiteral("历史党员查询结果"));
        QCOMPARE(found.ListCount(), 1);
        QTemporaryDir dir;
        found.File = dir.filePath("found");
        click(found, "btnSaveAS");
        QFile file(dir.filePath("found.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(file.readAll()).contains(QStringLiteral("人员F1")));
        // Taking away the right of the former-member function's ModifyMember is enough to refuse
        // the card button of the search result.
        ExecSql(db(), "UPDATE T_RIGHTS_FUN SET RIGHTS = 0 WHERE FUNID = ?", {FormerMemberFunction::ModifyMember});
        messages().clear();
        click(found, "btnPMRegCard");
        QCOMPARE(messages(), QStringList{QStringLiteral("您没有使用此功能的权限！")});
    }

    void formerMemberManager()
    {
        auto members = openMembers("001.001");
        QVERIFY(members);
        TExporting<TfmHisPMManage> former;
        // The caller's builder with its member condition: the former
        // members' condition takes its place, other conditions stay.
        auto builder = listBuilder(db(), QStringLiteral("PartyMember"));
        AddMemberBaseCondition(*builder);
        // The member condition of the caller's builder is replaced by the former members'
        // condition, so only F1 is listed on the branch.
        QVERIFY(former.PrepareHistory(std::move(builder), QStringLiteral("PartyMember"), "001.001"));
        QCOMPARE(listed(former), QStringList{"F1"});
        // Name search, then the tree again: the base conditions are intact.
        messages().clear();
        former.SearchByName(QStringLiteral("人员M"));
        // M1 matches the name "人员M" but is a member, so nothing is found.
        QCOMPARE(listed(former), QStringList{});
        former.SearchByName(QStringLiteral("人员F"));
        QCOMPARE(listed(former), QStringList{"F1"});
        former.SelectOrganization("001.001");
        // Going back to the tree keeps the former members' condition.
        QCOMPARE(listed(former), QStringList{"F1"});
        QTemporaryDir dir;
        former.File = dir.filePath("former");
        former.SaveAs();
        QFile file(dir.filePath("former.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(file.readAll()).contains(QStringLiteral("人员F1")));
        // A number its menu does not hold is not part of this edition.
        former.Dispatch(23499);
        // A number that is not in the manager's menu is refused with NotInThisEdition and opens
        // nothing.
        QCOMPARE(messages(), QStringList{MemberMessages::NotInThisEdition});
        messages().clear();
        // Modify opens the member card on the former member.
        bool ran = false;
        // With no row chosen by the test, the card is expected to open on F1, the only person
        // listed.
        OnModal<TFmPMRegCard>([&](TFmPMRegCard* card) {
            ran = true;
            QCOMPARE(card->PersonKey(), QStringLiteral("F1"));
            card->close();
        });
        click(former, "btnModify");
        QVERIFY(ran);
    }
};

int main(int argc, char** argv)
{
    // The windows need a QApplication, which exists before qExec runs the slots, each with init
    // and cleanup around it.
    QApplication app(argc, argv);
    TestApplicantManage t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_applicant_manage.moc"

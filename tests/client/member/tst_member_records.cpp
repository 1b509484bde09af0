// A member's own records opened from the member manager's functions, as a
// user works: each sub-set window adds a row (and refuses a bad one with the
// rule's message), the blank row waits to be filled before another is added,
// the last row deleted leaves the blank row; each small card is filled and
// refuses its bad entries; a photo is attached and replaced; and the right
// to each function is checked again when it runs.

#include "client/member/MemberFunctions.h"
#include "client/member/ui/FmPMManage.h"
#include "client/member/ui/FrmSmallCards.h"
#include "client/member/ui/MemberRecordWindows.h"
#include "client/member/ui/PhotoBox.h"
#include "client/person/PersonPhotos.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/records/BlankRows.h"
#include "client/records/RecordSet.h"
#include "client/records/SheetGridModel.h"
#include "client/records/ui/FmSubSet.h"
#include "client/shell/ui/ErrorHandler.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "common/database/SqlExec.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The one person every test works on; init adds this key under organization "001" and checks that
// the manager's list lands on it, so each window opened from a function is keyed by it.
const QString kPerson = QStringLiteral("8c1f2a3e-0000-4000-8000-000000000001");

// The builder is handed to PrepareList in init, which takes its ownership; setting A01 as the main
// table makes the list one row per person in that table, which is what emptyListRefuses empties.
std::unique_ptr<TSQLBuilder> listBuilder(const QSqlDatabase& db)
{
    auto builder = TSQLDBManager(db).LoadListBuilder(QStringLiteral("admin"), QStringLiteral("PartyMember"));
    builder->SetMainTable(QStringLiteral("A01"));
    return builder;
}

// "A0215=01;A0243=20200101" as item and value pairs.
QList<QPair<QString, QString>> pairs(const QString& text)
{
    // Splits on ';' and drops empty parts, so a trailing ';' adds nothing; each part splits at its
    // first '=', so "A0215=01;A0243=20200101" gives (A0215, 01) and (A0243, 20200101), and a part
    // with no '=' gives an empty value.
    QList<QPair<QString, QString>> out;
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts))
        out << qMakePair(part.section(u'=', 0, 0), part.section(u'=', 1));
    return out;
}

// Enters the values into the sub-set window's current row, cell by cell.
void enterRow(TFmSubSet* w, const QString& values)
{
    // Writes go through the grid's own model at its current row, the same path as a user edit, so
    // the window must already have a row selected (after Insert, or by setting the current index).
    auto* model = qobject_cast<TSheetGridModel*>(w->Grid()->model());
    for (const auto& [item, value] : pairs(values)) {
        // An item the grid has no column for fails here with the item in the message; a failing
        // check returns only from this helper, but QtTest still counts the test as failed.
        const int column = model->ColumnOf(item);
        QVERIFY2(column >= 0, qPrintable(item));
        QVERIFY(model->setData(model->index(model->CurrentRow(), column), value));
    }
}

// Answers the next modal window of type W; a check that fails inside still
// closes it, so the test goes on.
template <class W> void answer(std::function<void(W*)> work)
{
    // The handler is copied into the lambda because it runs later, when the modal window opens; W
    // must derive from QDialog for the close below.
    OnModal<W>([work](W* w) {
        work(w);
        if (w->isVisible())
            static_cast<QDialog*>(w)->done(QDialog::Rejected);
    });
}

// A solid fill means a pixel read anywhere gives back the colour, and the size is chosen per test
// so scaling can be checked.
QImage picture(const QColor& colour, int width = 30, int height = 40)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

// Each test gets a fresh fixture, organization, person and manager from init and loses them in
// cleanup, so no database rows or windows carry over from one test to the next.
class TestMemberRecords : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;
    // Built after the fixture and reset before it in cleanup, because it reads through the
    // fixture's database.
    std::unique_ptr<TfmPMManage> m_manager;
    // Used as VARNEL_HOME, so stored photos land in its "photos" folder, where
    // photoIsAttachedAndReplaced looks for them.
    QTemporaryDir m_home;
    QSqlDatabase db() const { return m_fx->db(); }
    QStringList& messages() { return TOrgWindowFixture::Messages(); }
    // The set name is pasted in with arg because a table name cannot be bound; only the fixed set
    // names from this file reach it.
    int rows(const QString& set)
    {
        return QueryValue(db(), QStringLiteral("SELECT count(*) FROM %1 WHERE A0000 = ?").arg(set), {kPerson}).toInt();
    }
    // Used only where the set holds a single row for the person, so the value read is that row's.
    QString stored(const QString& set, const QString& item)
    {
        return QueryValue(db(), QStringLiteral("SELECT %1 FROM %2 WHERE A0000 = ?").arg(item, set), {kPerson})
            .toString();
    }
    // A missing action fails with the function id in the message. The tests check "shown" only
    // after this returns, so they rely on the triggered function having opened, run and closed its
    // modal window by then.
    void trigger(int id)
    {
        QAction* action = m_manager->FunctionAction(id);
        QVERIFY2(action, qPrintable(QString::number(id)));
        action->trigger();
    }

private slots:
    // The environment variable is set once, before any manager or photo store is built in init.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("VARNEL_HOME", m_home.path().toLocal8Bit());
    }
    // Order matters: the organization must exist before the person added under it, and the person
    // before PrepareList, which must find that key. Messages are cleared last, so each test sees
    // only its own.
    void init()
    {
        m_fx = std::make_unique<TOrgWindowFixture>();
        AddOrganization(db(), "001", "", "一支部", "631");
        AddPerson(db(), kPerson, "001");
        m_manager = std::make_unique<TfmPMManage>();
        QVERIFY(m_manager->PrepareList(listBuilder(db()), QStringLiteral("PartyMember")));
        QCOMPARE(m_manager->Key(), kPerson);
        messages().clear();
    }
    void cleanup()
    {
        m_manager.reset();
        m_fx.reset();
    }

    // Each bad row leaves out one of two items that must be filled together, or the result that
    // goes with an end date, so the message is the rule's own and not a date-format one.
    void subSetAddsRowAndRefusesBadRow_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("good");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("message");
        QTest::newRow("posts") << MemberFunction::Posts << "A02"
                               << "职务信息"
                               << "A0215=01;A0243=20200101"
                               << "A0215=01"
                               << "必须同时填写\"职务名称\" 和 \"批准任职日期\"！";
        QTest::newRow("appraisals") << MemberFunction::Appraisals << "C06"
                                    << "民主评议"
                                    << "C0601=20230101;C0602=20230201;C0603=10"
                                    << "C0601=20230101;C0602=20230201"
                                    << "填了“评议结束日期”，必须填写“评议结果”！";
        QTest::newRow("rewards") << MemberFunction::Rewards << "A14"
                                 << "奖惩情况"
                                 << "A1404=01;A1414=1;A1407A=202001"
                                 << "A1407A=20200101"
                                 << "必须同时填写\"奖惩名称\"和\"奖惩批准日期\"！";
        QTest::newRow("titles") << MemberFunction::Titles << "A06"
                                << "技术职务"
                                << "A0601=1;A0604=20200101"
                                << "A0601=1"
                                << "必须同时填写\"专业技术资格\" 和 \"获得资格日期\"！";
    }
    // The good row must save with the success message and one stored row. Then the bad row must be
    // refused with the rule's message, still one stored row, and the record left in insert state
    // so the user can correct it.
    void subSetAddsRowAndRefusesBadRow()
    {
        QFETCH(int, function);
        QFETCH(QString, set);
        QFETCH(QString, title);
        QFETCH(QString, good);
        QFETCH(QString, bad);
        QFETCH(QString, message);
        bool shown = false;
        answer<TFmSubSet>([&](TFmSubSet* w) {
            shown = true;
            QCOMPARE(w->windowTitle(), title);
            QCOMPARE(w->Set(), set);
            QCOMPARE(w->Key(), kPerson);
            QVERIFY(w->btnInsert->isEnabled());
            QTest::mouseClick(w->btnInsert, Qt::LeftButton);
            enterRow(w, good);
            QTest::mouseClick(w->btnPost, Qt::LeftButton);
            QCOMPARE(messages(), QStringList{QStringLiteral("保存成功！")});
            QCOMPARE(rows(set), 1);

            // A bad row: the rule's message, nothing stored, the row in edit.
            messages().clear();
            QTest::mouseClick(w->btnInsert, Qt::LeftButton);
            enterRow(w, bad);
            QTest::mouseClick(w->btnPost, Qt::LeftButton);
            QCOMPARE(messages(), QStringList{message});
            QCOMPARE(rows(set), 1);
            QCOMPARE(w->Record()->State(), TDataSetState::dsInsert);
            // Cancel comes before Close; otherwise the pending insert would make Close ask to save
            // (see closingAsksToSaveUnsavedRow) with no answer queued.
            QTest::mouseClick(w->btnCancel, Qt::LeftButton);
            QTest::mouseClick(w->btnClose, Qt::LeftButton);
        });
        trigger(function);
        QVERIFY(shown);
        // For rewards the text "202001" is stored as entered in A1407A, and A1407 holds
        // "20200115", the 15th of that month, as checked below.
        if (set == QLatin1String("A14")) {
            // The completed date beside the date text.
            QCOMPARE(stored("A14", "A1407A"), QStringLiteral("202001"));
            QCOMPARE(stored("A14", "A1407"), QStringLiteral("20200115"));
        }
    }

    // A blank row for the person means the window opens with one record and Insert disabled;
    // filling and posting that row keeps one stored row and enables Insert again.
    void blankRowIsFilledBeforeAnotherIsAdded()
    {
        QVERIFY(InsertBlankRowIfEmpty(db(), "A14", kPerson));
        bool shown = false;
        answer<TFmSubSet>([&](TFmSubSet* w) {
            shown = true;
            QCOMPARE(w->Record()->RecordCount(), 1);
            QVERIFY(!w->btnInsert->isEnabled());
            // The blank row is filled in place and saved.
            w->Grid()->setCurrentIndex(w->Grid()->model()->index(0, 1));
            enterRow(w, "A1404=01;A1414=1;A1407A=20200101");
            QTest::mouseClick(w->btnPost, Qt::LeftButton);
            QVERIFY(w->btnInsert->isEnabled());
            QCOMPARE(rows("A14"), 1);
            QCOMPARE(stored("A14", "A1404"), QStringLiteral("01"));

            // Deleting the last row leaves the blank row again.
            messages().clear();
            // The queued true answers the delete confirmation with yes. Afterwards the table still
            // holds one row, but its A1404 is empty: the deleted row is replaced by a blank one,
            // and Insert is disabled again.
            TOrgWindowFixture::Answers() = {true};
            QTest::mouseClick(w->btnDelete, Qt::LeftButton);
            QCOMPARE(messages(), QStringList{QStringLiteral("确定要删除吗？")});
            QCOMPARE(rows("A14"), 1);
            QCOMPARE(stored("A14", "A1404"), QString());
            QCOMPARE(w->Record()->RecordCount(), 1);
            QVERIFY(!w->btnInsert->isEnabled());
            QTest::mouseClick(w->btnClose, Qt::LeftButton);
        });
        trigger(MemberFunction::Rewards);
        QVERIFY(shown);
    }

    // The owner connection adds a trigger that raises on every insert into A02, so writing the
    // blank row fails. The delete of the only row must then not stand either: one error is
    // reported and the stored row keeps A0215 = "01".
    void blankRowIsWrittenWithTheDelete()
    {
        ExecSql(db(), "INSERT INTO A02 (A0000, A0215, A0243) VALUES (?, '01', '20200101')", {kPerson});
        // The blank row cannot be written: the delete must not stand alone.
        ExecSql(m_fx->ownerDb(),
                "CREATE FUNCTION refuse_row() RETURNS trigger LANGUAGE plpgsql AS "
                "$$ BEGIN RAISE EXCEPTION 'no new rows'; END $$");
        ExecSql(m_fx->ownerDb(),
                "CREATE TRIGGER refuse_row BEFORE INSERT ON A02 FOR EACH ROW EXECUTE FUNCTION refuse_row()");
        QStringList errors;
        // The previous presenter is restored before the checks below, so a failing check cannot
        // leave the presenter writing into this test's local list.
        const TErrorPresenter previous = SetErrorPresenter([&errors](const QString& m) { errors << m; });
        answer<TFmSubSet>([&](TFmSubSet* w) {
            TOrgWindowFixture::Answers() = {true};
            QTest::mouseClick(w->btnDelete, Qt::LeftButton);
            QCOMPARE(w->Record()->RecordCount(), 1);
            QTest::mouseClick(w->btnClose, Qt::LeftButton);
        });
        trigger(MemberFunction::Posts);
        SetErrorPresenter(previous);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(rows("A02"), 1);
        QCOMPARE(stored("A02", "A0215"), QStringLiteral("01"));
    }

    // A false answer declines the confirmation, so the row is neither deleted nor replaced.
    void deleteCancelledKeepsRow()
    {
        ExecSql(db(), "INSERT INTO A02 (A0000, A0215, A0243) VALUES (?, '01', '20200101')", {kPerson});
        answer<TFmSubSet>([&](TFmSubSet* w) {
            TOrgWindowFixture::Answers() = {false};
            QTest::mouseClick(w->btnDelete, Qt::LeftButton);
            QCOMPARE(rows("A02"), 1);
            QTest::mouseClick(w->btnClose, Qt::LeftButton);
        });
        trigger(MemberFunction::Posts);
        QCOMPARE(stored("A02", "A0215"), QStringLiteral("01"));
    }

    // Close with an unsaved inserted row asks to save; the queued yes saves it, so A06 ends with
    // one row. The check uses contains, so other messages shown on the way do not matter.
    void closingAsksToSaveUnsavedRow()
    {
        answer<TFmSubSet>([&](TFmSubSet* w) {
            QTest::mouseClick(w->btnInsert, Qt::LeftButton);
            enterRow(w, "A0601=1;A0604=20200101");
            TOrgWindowFixture::Answers() = {true};
            QTest::mouseClick(w->btnClose, Qt::LeftButton);
        });
        trigger(MemberFunction::Titles);
        QVERIFY(messages().contains(QStringLiteral("是否保存修改？")));
        QCOMPARE(rows("A06"), 1);
    }

    // Columns: the function, its set, a refused entry, the message it gives, the field that must
    // take focus (empty where no single field is named), and a good entry whose every pair is read
    // back after saving.
    void smallCardIsFilled_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("good");
        // "20200230" names 30 February, so the date is refused, while "20200228" in the good entry
        // passes.
        QTest::newRow("flowing member, bad date") << MemberFunction::FlowingMember << "C09"
                                                  << "C0921=1;C0904=20200230"
                                                  << "'流出(入)日期'填写不正确!"
                                                  << "C0904"
                                                  << "C0921=1;C0904=20200228;C0903=某市";
        QTest::newRow("flowing member, rule") << MemberFunction::FlowingMember << "C09"
                                              << "C0903=某市"
                                              << "流动党员信息籍中填写了任何内容的,必须填写\"流动党员类型\"！"
                                              << ""
                                              << "C0903=某市;C0921=2";
        QTest::newRow("difficult member, first missing") << MemberFunction::DifficultMember << "C62"
                                                         << "C6210=1"
                                                         << "'建国前入党没有工作老党员'不能为空!"
                                                         << "C6206"
                                                         << "C6206=1;C6210=1";
        QTest::newRow("difficult member, second missing") << MemberFunction::DifficultMember << "C62"
                                                          << "C6206=1"
                                                          << "'是否享受优抚对象抚恤补助'不能为空!"
                                                          << "C6210"
                                                          << "C6206=1;C6210=2;C6215=无";
        // "2020" is too short to be a date; in the next rows month "13" is refused, and a return
        // date of "20191201" before leaving on "20200101" breaks the order rule.
        QTest::newRow("stay abroad, leaving date") << MemberFunction::StayAbroad << "C12"
                                                   << "C1237=2020"
                                                   << "'出国(境)日期'填写不正确!"
                                                   << "C1237"
                                                   << "C1237=20200101";
        QTest::newRow("stay abroad, return date") << MemberFunction::StayAbroad << "C12"
                                                  << "C1237=20200101;C1255=20201301"
                                                  << "'回国日期'填写不正确!"
                                                  << "C1255"
                                                  << "C1237=20200101;C1255=20200601";
        QTest::newRow("stay abroad, return before leaving") << MemberFunction::StayAbroad << "C12"
                                                            << "C1237=20200101;C1255=20191201"
                                                            << "\"回国日期\"必须晚于\"出国（境）日期\"！"
                                                            << ""
                                                            << "C1237=20200101;C1255=20200102";
    }
    void smallCardIsFilled()
    {
        QFETCH(int, function);
        QFETCH(QString, set);
        QFETCH(QString, bad);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QFETCH(QString, good);
        // Code boxes are set by code and line edits are typed into; a field of any other type is
        // skipped without a check.
        const auto fill = [](TFrmPersonSetCard* card, const QString& values) {
            for (const auto& [item, value] : pairs(values)) {
                QWidget* field = card->Field(item);
                QVERIFY2(field, qPrintable(item));
                if (auto* box = qobject_cast<TCustomDBLookUpCombox*>(field))
                    box->SetCode(value);
                else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
                    // Cleared first, so the good values replace the refused ones instead of being
                    // appended to them.
                    edit->clear();
                    edit->insert(value);
                    QCOMPARE(edit->text(), value); // the field takes it as typed
                }
            }
        };
        bool shown = false;
        answer<TFrmPersonSetCard>([&](TFrmPersonSetCard* card) {
            shown = true;
            QCOMPARE(card->Set(), set);
            fill(card, bad);
            QTest::mouseClick(card->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
            QCOMPARE(messages(), QStringList{message});
            // A refused save stores nothing, so the set still has no row for the person.
            QCOMPARE(rows(set), 0);
            if (!focus.isEmpty()) {
                // The field named by the message has the focus (a code box
                // through its edit).
                QWidget* now = card->focusWidget();
                QVERIFY(now);
                // When the named field is a code box, the focus may sit on its inner edit, whose
                // parent is the box.
                QVERIFY2(now == card->Field(focus) || now->parentWidget() == card->Field(focus),
                         qPrintable(now->objectName()));
            }
            messages().clear();
            fill(card, good);
            QTest::mouseClick(card->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
            QCOMPARE(messages(), QStringList{QStringLiteral("保存成功！")});
            QTest::mouseClick(card->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
        });
        trigger(function);
        QVERIFY(shown);
        // After Close the set holds exactly one row, and every good pair, including extras such as
        // C6215, reads back unchanged.
        QCOMPARE(rows(set), 1);
        for (const auto& [item, value] : pairs(good))
            QCOMPARE(stored(set, item), value);
    }

    // These card windows are built directly, without the manager, to check their labels and how
    // their date fields take keys.
    void smallCardLabelsAndDateEntry()
    {
        TfrmComeInPartyMember flowing;
        // Long labels over two lines; the listed labels at their own breaks.
        QVERIFY(flowing.FieldLabel("C0917")->text().contains(u'\n'));
        QCOMPARE(flowing.FieldLabel("C0921")->text(), QStringLiteral("流动类型"));
        auto* date = qobject_cast<QLineEdit*>(flowing.Field("C0904"));
        QVERIFY(date);
        date->setFocus();
        // Letters and '-' are dropped and the field keeps at most eight digits. The digits typed
        // are 2020 01 01 15 9, so the first eight, "20200101", remain; "123456789" below keeps
        // "12345678" the same way.
        QTest::keyClicks(date, "2020a01-0115x9");
        QCOMPARE(date->text(), QStringLiteral("20200101"));
        TfrmAbroadCondition abroad;
        auto* back = qobject_cast<QLineEdit*>(abroad.Field("C1255"));
        QTest::keyClicks(back, "123456789");
        QCOMPARE(back->text(), QStringLiteral("12345678"));
        TfrmDifficultPartyMember difficult;
        // This card's field is a code box, which is why fill and the focus check handle both field
        // kinds.
        QVERIFY(qobject_cast<TCustomDBLookUpCombox*>(difficult.Field("C6206")));
    }

    // The red 30×40 PNG is attached first. A text file named .png must be refused, and a blue
    // 2000×1000 JPEG then replaces the photo through the change button's dialog.
    void photoIsAttachedAndReplaced()
    {
        QTemporaryDir pictures;
        const QString first = pictures.filePath("first.png");
        const QString second = pictures.filePath("second.jpg");
        QVERIFY(picture(Qt::red).save(first));
        QVERIFY(picture(Qt::blue, 2000, 1000).save(second, "JPG"));
        const QString notAPicture = pictures.filePath("notes.png");
        {
            QFile f(notAPicture);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a picture");
        }
        bool shown = false;
        answer<TFrmPersonPhoto>([&](TFrmPersonPhoto* w) {
            shown = true;
            TPhotoBox* box = w->Box();
            QCOMPARE(box->lblPhoto->text(), QStringLiteral("无照片"));
            // Before anything is attached, the label shows the no-photo text.
            QVERIFY(box->Attach(first));
            QCOMPARE(box->Shown().pixelColor(0, 0), QColor(Qt::red));
            // A file that is no picture is refused; the photo stays.
            QVERIFY(!box->Attach(notAPicture));
            QCOMPARE(messages(), QStringList{PhotoMessages::NotAnImage});
            QCOMPARE(box->Shown().pixelColor(0, 0), QColor(Qt::red));
            // "更换照片" through its file dialog.
            answer<QFileDialog>([&](QFileDialog* d) {
                auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                name->setText(second);
                QMetaObject::invokeMethod(d, "accept"); // "Open"
            });
            QTest::mouseClick(box->btnChange, Qt::LeftButton);
            // 2000×1000 is scaled to 1024×512, keeping the 2:1 shape. The blue check allows a
            // small difference because JPEG is lossy.
            QCOMPARE(box->Shown().size(), QSize(1024, 512));
            QVERIFY(qAbs(box->Shown().pixelColor(10, 10).blue() - 255) < 8);
            QTest::mouseClick(w->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
        });
        trigger(MemberFunction::Photo);
        QVERIFY(shown);
        // One photo per person, under the installation folder.
        const QDir folder(m_home.filePath("photos"));
        // Only one file remains, named by the person key with .png even though the second photo
        // was a JPEG, so the new photo replaced the first rather than adding a file.
        QCOMPARE(folder.entryList(QDir::Files), QStringList{kPerson + ".png"});
        QCOMPARE(TPersonPhotos().Photo(kPerson).size(), QSize(1024, 512));
    }

    // One row per member record function, named by its id, so a failure names the function.
    void rightIsCheckedWhenFunctionRuns_data()
    {
        QTest::addColumn<int>("function");
        for (int id : {MemberFunction::Posts, MemberFunction::Appraisals, MemberFunction::Rewards,
                       MemberFunction::Titles, MemberFunction::FlowingMember, MemberFunction::DifficultMember,
                       MemberFunction::StayAbroad, MemberFunction::Photo})
            QTest::newRow(qPrintable(QString::number(id))) << id;
    }
    // The right is cleared in the table after init built the menu. The action and a direct
    // RunMemberRecordFunction call must each be refused with the no-right message, so the check
    // happens when the function runs, not only when the menu is built.
    void rightIsCheckedWhenFunctionRuns()
    {
        QFETCH(int, function);
        // The right is withdrawn after the menu was built.
        ExecSql(db(), "UPDATE T_RIGHTS_FUN SET RIGHTS = 0 WHERE FUNID = ?", {function});
        trigger(function);
        QCOMPARE(messages(), QStringList{QStringLiteral("您没有使用此功能的权限！")});
        messages().clear();
        RunMemberRecordFunction(m_manager.get(), function, kPerson);
        QCOMPARE(messages(), QStringList{QStringLiteral("您没有使用此功能的权限！")});
    }

    // Every person row is deleted and the list refreshed. Messages are cleared after the refresh,
    // so only the function's empty-list refusal is compared.
    void emptyListRefuses()
    {
        ExecSql(db(), "DELETE FROM A01");
        m_manager->RefreshList();
        messages().clear();
        trigger(MemberFunction::Posts);
        QCOMPARE(messages(), QStringList{QStringLiteral("列表中没有党员信息！")});
    }
};

// QTEST_MAIN supplies the application and main; the moc include is needed because the Q_OBJECT
// class lives in this .cpp file.
QTEST_MAIN(TestMemberRecords)
#include "tst_member_records.moc"

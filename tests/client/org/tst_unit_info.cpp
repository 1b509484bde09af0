// The unit dialog driven through its own controls: a unit entered with its
// refusals in order, a duplicate name refused, a rename that the members of
// the organization follow, the nature switching the economy items off; and
// the organization card opening it from "新增单位" and the units grid.

#include "client/org/UnitInfoChecks.h"
#include "client/org/ui/FactoryInfo.h"
#include "client/org/ui/FmOrgRegCard.h"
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
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// The text is cleared and then sent one key event per character, so the edit's validators run as
// they would for typing. That is how "1x0" ends up as "10".
void type(QLineEdit* e, const QString& text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

// The items every unit needs.
void fillRequired(TFactoryInfo& d, const QString& name)
{
    // These are the name and the three code items without which a save is refused, as
    // newUnitWithRefusalsInOrder shows one by one.
    type(d.NameEdit(), name);
    QVERIFY(d.CodeBox("D1624")->CommitCode("10"));
    QVERIFY(d.CodeBox("D1631")->CommitCode("31"));
    QVERIFY(d.CodeBox("D1634")->CommitCode("C"));
}

} // namespace

class TestUnitInfo : public QObject {
    Q_OBJECT
    std::unique_ptr<TOrgWindowFixture> m_fx;
    QSqlDatabase db() const { return m_fx->db(); }
    // The fixture collects the messages that the dialogs would show, so the tests can assert on
    // them.
    QStringList& messages() { return TOrgWindowFixture::Messages(); }
    // Lists an organization's units as "name:SORTID" in SORTID order, so the names and their
    // positions are checked together.
    QStringList units(const char* org) const
    {
        return QueryColumn(db(), "SELECT D1601A || ':' || SORTID FROM D16 WHERE D0107 = ? ORDER BY SORTID",
                           {QString::fromLatin1(org)});
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<TOrgWindowFixture>();
        // Both organizations get a unit named 甲厂. The same name in a different organization is no
        // duplicate, and a rename in one must leave the other alone.
        AddOrganization(db(), "001.001", "");
        AddOrganization(db(), "001.002", "");
        ExecSql(db(), "INSERT INTO D16 (D0107, D1601A, SORTID) VALUES ('001.001', '甲厂', 1), ('001.002', '甲厂', 1)");
    }
    void cleanup()
    {
        // Tests set the global version type to a network client, so it is put back here for the
        // next test.
        SystemInfo().VersionType = TVersionType::vtSingle;
        m_fx.reset();
    }

    void newUnitWithRefusalsInOrder()
    {
        SystemInfo().VersionType = TVersionType::vtNetWorkClient; // the log is kept
        TFactoryInfo d;
        QVERIFY(d.PrepareUnit(1, "001.001", "ignored"));
        d.show();
        // Each click of save stops at the first missing item: the name, then D1624, then D1634,
        // and then the count check. This produces the four messages in order.
        click(d.btnSave);
        QCOMPARE(d.focusWidget(), d.NameEdit());
        type(d.NameEdit(), "乙厂");
        QVERIFY(d.CodeBox("D1631")->CommitCode("31"));
        click(d.btnSave);
        QVERIFY(d.CodeBox("D1624")->CommitCode("10"));
        click(d.btnSave);
        QVERIFY(d.CodeBox("D1634")->CommitCode("C"));
        type(d.CountEdit("D1691"), "1x0"); // digits only
        QCOMPARE(d.CountEdit("D1691")->text(), QStringLiteral("10"));
        // 11 young against a staff of 10 is what YoungOverStaff refuses. The value 3 used below
        // passes.
        type(d.CountEdit("D1692"), "11");
        click(d.btnSave);
        using namespace UnitInfoMessages;
        QCOMPARE(messages(), (QStringList{NameBlank, RelationBlank, TradeBlank, YoungOverStaff}));
        QCOMPARE(units("001.001"), QStringList{"甲厂:1"});
        QVERIFY(!d.Saved());

        type(d.CountEdit("D1692"), "3");
        messages().clear();
        click(d.btnSave);
        QCOMPARE(messages(), QStringList{"保存成功!"});
        QVERIFY(d.Saved());
        // The new unit takes SORTID 2, after the existing 1.
        QCOMPARE(units("001.001"), (QStringList{"甲厂:1", "乙厂:2"}));
        // The stored values are joined as "10", "31", "C" and "10", then "/3", with the untouched
        // D1694 stored as NULL.
        QCOMPARE(QueryColumn(db(),
                             "SELECT D1624 || D1631 || D1634 || D1691 || '/' || D1692 || '/' || "
                             "COALESCE(D1694::text, 'null') FROM D16 WHERE D1601A = '乙厂'"),
                 QStringList{"1031C10/3/null"});
        // One log entry for the insert, kept because the version type is set to a network client
        // above.
        QCOMPARE(QueryColumn(db(), "SELECT LOGACTION || LOGTABLE FROM LOGINFO"), QStringList{"添加记录D16"});

        // Saving again edits the unit just added.
        type(d.CountEdit("D1694"), "4");
        messages().clear();
        click(d.btnSave);
        QCOMPARE(messages(), QStringList{"修改成功"});
        QCOMPARE(QueryValue(db(), "SELECT count(*) FROM D16 WHERE D0107 = '001.001'").toInt(), 2);
        QCOMPARE(QueryValue(db(), "SELECT D1694 FROM D16 WHERE D1601A = '乙厂'").toInt(), 4);

        // A second unit of the same name is refused.
        TFactoryInfo again;
        QVERIFY(again.PrepareUnit(1, "001.001", QString()));
        again.show();
        fillRequired(again, "甲厂");
        messages().clear();
        click(again.btnSave);
        QCOMPARE(messages(), QStringList{Exists});
        // The duplicate name within 001.001 is refused and nothing is saved.
        QVERIFY(!again.Saved());
        QCOMPARE(units("001.001"), (QStringList{"甲厂:1", "乙厂:2"}));
        // Cancel empties a new unit's entry.
        click(again.btnCancel);
        QVERIFY(again.NameEdit()->text().isEmpty());
        QVERIFY(again.CodeBox("D1631")->Code().isEmpty());
    }

    void renameCarriesTheMembers()
    {
        ExecSql(db(), "INSERT INTO D16 (D0107, D1601A, SORTID) VALUES ('001.001', '乙厂', 2)");
        AddPerson(db(), "P1", "001.001");
        AddPerson(db(), "P2", "001.002");
        // Every person is put in 甲厂, including P2 of 001.002, whose own unit has the same name.
        ExecSql(db(), "UPDATE A01 SET A0162 = '甲厂'");
        TFactoryInfo d;
        // Editing a name that has no unit fails to prepare and shows exactly one message.
        QVERIFY(!d.PrepareUnit(2, "001.001", "无此厂"));
        QCOMPARE(messages().size(), 1);
        messages().clear();
        QVERIFY(d.PrepareUnit(2, "001.001", "甲厂"));
        d.show();
        QCOMPARE(d.NameEdit()->text(), QStringLiteral("甲厂"));
        QVERIFY(d.CodeBox("D1631")->CommitCode("51"));
        QVERIFY(d.CodeBox("D1634")->CommitCode("C"));
        // Another unit's name is refused: names identify units.
        type(d.NameEdit(), "乙厂");
        click(d.btnSave);
        QCOMPARE(messages(), QStringList{UnitInfoMessages::Exists});
        type(d.NameEdit(), "丙厂");
        messages().clear();
        click(d.btnSave);
        QCOMPARE(messages(), QStringList{"修改成功"});
        QCOMPARE(units("001.001"), (QStringList{"丙厂:1", "乙厂:2"}));
        QCOMPARE(units("001.002"), QStringList{"甲厂:1"});
        // Only P1 of 001.001 follows the rename. P2 keeps 甲厂 because its unit belongs to the other
        // organization.
        QCOMPARE(QueryColumn(db(), "SELECT A0000 || A0162 FROM A01 ORDER BY A0000"), (QStringList{"P1丙厂", "P2甲厂"}));
        // Cancel shows the stored values again.
        type(d.NameEdit(), "丁厂");
        // Cancel while editing reloads the stored values, including the D1631 code saved above.
        click(d.btnCancel);
        QCOMPARE(d.NameEdit()->text(), QStringLiteral("丙厂"));
        QCOMPARE(d.CodeBox("D1631")->Code(), QStringLiteral("51"));
    }

    void natureSwitchesEconomyItems()
    {
        TFactoryInfo d;
        QVERIFY(d.PrepareUnit(1, "001.001", QString()));
        d.show();
        QVERIFY(d.CodeBox("D1631")->CommitCode("31"));
        // Under the nature 31, D1660 is enabled and takes a value.
        QVERIFY(d.CodeBox("D1660")->CommitCode("11"));
        QVERIFY(d.CodeBox("D1660")->isEnabled());
        // Switching the nature to 21 disables the three economy items and clears the value that
        // D1660 held.
        QVERIFY(d.CodeBox("D1631")->CommitCode("21"));
        for (const char* item : {"D1660", "D1664", "D1661"})
            QVERIFY2(!d.CodeBox(item)->isEnabled(), item);
        QVERIFY(d.CodeBox("D1660")->Code().isEmpty());
        // The nature 52 enables D1660 again.
        QVERIFY(d.CodeBox("D1631")->CommitCode("52"));
        QVERIFY(d.CodeBox("D1660")->isEnabled());
    }

    // The dialog marks the items a unit needs as the organization card marks
    // its own; the others stay plain.
    void requiredItemsAreMarkedAsOnTheCard()
    {
        TFmOrgRegCard card;
        card.SetCardMode("0");
        card.LoadCard();
        // The card's name edit is taken as the reference for how a required item is coloured, and
        // it must equal the configured required colour.
        const QColor required =
            card.findChild<QLineEdit*>("DBEdit_D01_D0101")->palette().color(QPalette::Active, QPalette::Base);
        QCOMPARE(required, SystemInfo().RequiredColor);
        TFactoryInfo d;
        QVERIFY(d.PrepareUnit(1, "001.001", QString()));
        const auto base = [](QWidget* w) { return w->palette().color(QPalette::Active, QPalette::Base); };
        QCOMPARE(base(d.NameEdit()), required);
        QCOMPARE(base(d.CodeBox("D1631")), required);
        QCOMPARE(base(d.CodeBox("D1634")), required);
        QCOMPARE(base(d.CodeBox("D1660")), SystemInfo().NormalColor);
    }

    // Enter in a code box takes the entry and moves on as Tab does; a text
    // that names nothing stays where it is.
    void enterMovesOnInTheDialog()
    {
        // Real focus is needed for Enter to move on, so the window is exposed and made active
        // first.
        TFactoryInfo d;
        QVERIFY(d.PrepareUnit(1, "001.001", QString()));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QApplication::setActiveWindow(&d);
        QLineEdit* nature = d.CodeBox("D1631")->lineEdit();
        nature->setFocus();
        QTRY_VERIFY(nature->hasFocus());
        nature->selectAll();
        QTest::keyClicks(nature, QStringLiteral("zz"));
        // A popup list from the typed text would take the Return key, so it is hidden first.
        if (QWidget* list = QApplication::activePopupWidget())
            list->hide();
        QTest::keyClick(nature, Qt::Key_Return);
        // "zz" names no code, so focus stays, nothing is taken, and one message is shown.
        QVERIFY(nature->hasFocus());
        QVERIFY(d.CodeBox("D1631")->Code().isEmpty());
        QCOMPARE(TOrgWindowFixture::Messages().size(), 1);
        nature->selectAll();
        QTest::keyClicks(nature, QStringLiteral("11"));
        if (QWidget* list = QApplication::activePopupWidget())
            list->hide();
        QTest::keyClick(nature, Qt::Key_Return);
        QCOMPARE(d.CodeBox("D1631")->Code(), QStringLiteral("11"));
        // Focus moves on after the key is handled, so QTRY waits for it.
        QTRY_VERIFY(!nature->hasFocus());
    }

    void cardOpensTheDialog()
    {
        TFmOrgRegCard card;
        // Mode "1" with the key loads the card of 001.001, whose single unit 甲厂 is already in the
        // grid.
        card.SetCardMode("1");
        card.SetCardKey("001.001");
        card.LoadCard();
        card.show();
        // The handler is registered before the click that opens the dialog.
        OnModal<TFactoryInfo>([](TFactoryInfo* d) {
            fillRequired(*d, "新厂");
            click(d->btnSave);
            d->close();
        });
        click(card.findChild<QPushButton*>("btnAddUnit"));
        QCOMPARE(card.CardChanged(), 1);
        QTableView* grid = card.UnitsGrid();
        // The grid shows the new unit next to the existing one, after the dialog closes.
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(units("001.001"), (QStringList{"甲厂:1", "新厂:2"}));

        // A double click edits the row's unit.
        QString shown;
        OnModal<TFactoryInfo>([&shown](TFactoryInfo* d) {
            shown = d->NameEdit()->text();
            d->close();
        });
        // Row 1 is the second unit, 新厂, by the SORTID order shown above.
        const QModelIndex cell = grid->model()->index(1, 1);
        grid->setCurrentIndex(cell);
        // The signal is emitted directly, so the test does not depend on where the row lies on
        // screen.
        emit grid->doubleClicked(cell);
        QCOMPARE(shown, QStringLiteral("新厂"));
    }
};

QTEST_MAIN(TestUnitInfo)
#include "tst_unit_info.moc"

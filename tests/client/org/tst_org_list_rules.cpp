// The rules of the record list that need no window: the blank row a
// multi-row set keeps for a record, the order of hand-ordered rows, and the
// labels of the information sheet.

#include "client/org/OrgUnitOrder.h"
#include "client/records/BlankRows.h"
#include "client/records/RecordConflict.h"
#include "client/records/SaveErrorTexts.h"
#include "client/records/SheetLabels.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

class TestOrgListRules : public QObject {
    Q_OBJECT

private slots:
    void blankRows_data()
    {
        QTest::addColumn<QString>("set");
        // The check concatenates the blank row's columns with '|'; the expected values show they
        // come back as empty text, with SORTID 1 for D30.
        QTest::addColumn<QString>("check"); // the blank row as read back
        QTest::addColumn<QString>("expected");
        QTest::newRow("leaders") << "D30"
                                 << "SELECT D3004 || '|' || SORTID FROM D30 WHERE D0107 = 'k'"
                                 << "|1";
        QTest::newRow("rewards") << "D05"
                                 << "SELECT D0501 || '|' || D0507 FROM D05 WHERE D0107 = 'k'"
                                 << "|";
        QTest::newRow("positions") << "A02"
                                   << "SELECT A0215 || '|' || A0243 FROM A02 WHERE A0000 = 'k'"
                                   << "|";
        QTest::newRow("training") << "A14"
                                  << "SELECT A1404 || A1407 || '|' || A1407A FROM A14 WHERE A0000 = 'k'"
                                  << "|";
    }
    void blankRows()
    {
        QFETCH(QString, set);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        TTestDatabase t;
        AddPerson(t.db(), QStringLiteral("k"), QStringLiteral("001")); // whose person sets get the row
        QVERIFY(KeepsBlankRow(set));
        // InsertBlankRowIfEmpty returns true when it inserted a row and false when the record
        // already had one.
        QVERIFY(InsertBlankRowIfEmpty(t.db(), set, "k"));
        QCOMPARE(QueryColumn(t.db(), check), QStringList{expected});
        // A record that has a row gets no second one.
        QVERIFY(!InsertBlankRowIfEmpty(t.db(), set, "k"));
        QCOMPARE(QueryColumn(t.db(), check).size(), 1);
    }

    void otherSetsGetNoBlankRow_data()
    {
        QTest::addColumn<QString>("set");
        QTest::newRow("application") << "C01";
        // D16 gets no blank row, and the count below shows nothing was inserted into either set.
        QTest::newRow("units") << "D16"; // the user's own entries
    }
    void otherSetsGetNoBlankRow()
    {
        QFETCH(QString, set);
        TTestDatabase t;
        QVERIFY(!KeepsBlankRow(set));
        QVERIFY(!InsertBlankRowIfEmpty(t.db(), set, "k"));
        QCOMPARE(QueryColumn(t.db(), QStringLiteral("SELECT count(*) FROM %1").arg(set)), QStringList{"0"});
    }

    void rowsOfOneOrganizationOnly()
    {
        TTestDatabase t;
        const QSqlDatabase db = t.db();
        // Both rows of 'a' share SORTID 7, and 'b' has its own row.
        ExecSql(db, "INSERT INTO D30 (D0107, D3004, SORTID) VALUES ('a', '甲', 7), ('a', '乙', 7), ('b', '丙', 1)");
        // Only the two rows of organization 'a' are returned.
        const QVector<qint64> rows = OrderedRows(db, "D30", "a");
        QCOMPARE(rows.size(), 2);
        // Another organization's row is not moved, and moves stop at the ends.
        const qint64 other = QueryValue(db, "SELECT ROW_ID FROM D30 WHERE D0107 = 'b'").toLongLong();
        // The row of 'b' is refused, and so is moving 'a''s first row with true, so true moves
        // toward the start.
        QVERIFY(!MoveRow(db, "D30", "a", other, true));
        QVERIFY(!MoveRow(db, "D30", "a", rows.first(), true));
        // The tied 7s now read 1 and 2 in insertion order, so the earlier calls renumber even
        // though no row moved.
        QCOMPARE(QueryColumn(db, "SELECT D3004 || SORTID FROM D30 WHERE D0107 = 'a' ORDER BY SORTID"),
                 (QStringList{"甲1", "乙2"}));
        // false moves the first row one place down, swapping sort numbers with its neighbour.
        QVERIFY(MoveRow(db, "D30", "a", rows.first(), false));
        QCOMPARE(QueryColumn(db, "SELECT D3004 || SORTID FROM D30 WHERE D0107 = 'a' ORDER BY SORTID"),
                 (QStringList{"乙1", "甲2"}));
        // Organization 'b' keeps its sort number through all the moves of 'a'.
        QCOMPARE(QueryColumn(db, "SELECT SORTID FROM D30 WHERE D0107 = 'b'"), QStringList{"1"});
        // Only the hand-ordered sets are ordered here.
        QVERIFY_THROWS_EXCEPTION(EVarnelError, OrderedRows(db, "A01", "a"));
    }

    void labels_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("business");
        QTest::addColumn<QString>("label");
        // Two characters get four spaces between them and three get one space each; four stay as
        // they are.
        QTest::newRow("two characters") << "A0104"
                                        << "性别"
                                        << "PartyMember"
                                        << "性    别";
        QTest::newRow("three characters") << "A0117"
                                          << "出生地"
                                          << "PartyMember"
                                          << "出 生 地";
        QTest::newRow("four characters") << "A0107"
                                         << "出生日期"
                                         << "PartyMember"
                                         << "出生日期";
        // Longer captions are split into two lines with the first taking the larger half: nine
        // characters become five and four.
        QTest::newRow("long") << "D0191"
                              << "党组织通讯地址信息"
                              << "PartyOrg"
                              << "党组织通讯\n地址信息";
        // The caption's own spaces and line breaks are dropped before splitting: seven characters
        // become four and three.
        QTest::newRow("own breaks") << "D0123"
                                    << "党组织 属地\n关系"
                                    << "PartyOrg"
                                    << "党组织属\n地关系";
        // A0162 ignores the caption and takes a fixed label that depends on the business.
        QTest::newRow("relation of a member") << "A0162"
                                              << "x"
                                              << "PartyMember"
                                              << "组织关系\n所在单位";
        QTest::newRow("relation of an applicant") << "A0162"
                                                  << "x"
                                                  << "ApplyPartyMember"
                                                  << "关系所在单位";
    }
    void labels()
    {
        QFETCH(QString, item);
        QFETCH(QString, caption);
        QFETCH(QString, business);
        QFETCH(QString, label);
        QCOMPARE(FormatSheetLabel(item, caption, business), label);
    }

    // The database's refusals in the words of record lists and cards; any
    // other failure is left to the application's handler.
    void saveErrorTexts_data()
    {
        // For "db:<sqlstate>" the text after the prefix is passed to EDatabaseError as its SQL
        // state.
        QTest::addColumn<QString>("kind"); // "conflict", "db:<sqlstate>", "other"
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("card");
        // The list and the card word the same state differently: for 23505 the list says
        // duplicate, while the card also names required items.
        QTest::newRow("duplicate") << "db:23505"
                                   << "输入重复！"
                                   << "必填项不能为空或输入重复！";
        QTest::newRow("required") << "db:23502"
                                  << "必填项不能为空或输入重复！"
                                  << "不能插入空值！";
        // A record changed by another user has a text for lists but an empty one for cards.
        QTest::newRow("changed meanwhile") << "conflict"
                                           << "其它用户已改变了这条记录的值，请先刷新，再修改！"
                                           << "";
        // An empty text means the failure is left to the application's handler: here another SQL
        // state, and below an error that is no database error.
        QTest::newRow("other database error") << "db:22012"
                                              << ""
                                              << "";
        QTest::newRow("not a database error") << "other"
                                              << ""
                                              << "";
    }
    void saveErrorTexts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, list);
        QFETCH(QString, card);
        // Both functions are checked against the same exception, so each row fixes both texts at
        // once.
        auto check = [&](const std::exception& e) {
            QCOMPARE(RecordListSaveErrorText(e), list);
            QCOMPARE(RegCardSaveErrorText(e), card);
        };
        if (kind == QLatin1String("conflict"))
            check(ERecordConflict(QStringLiteral("changed")));
        else if (kind.startsWith(QLatin1String("db:")))
            check(EDatabaseError(QStringLiteral("refused"), kind.mid(3)));
        else
            check(EVarnelError(QStringLiteral("other")));
    }
};

QTEST_GUILESS_MAIN(TestOrgListRules)
#include "tst_org_list_rules.moc"

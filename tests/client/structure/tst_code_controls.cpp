// The code box, the code picker and the code maintenance window, offscreen
// against a real database: finding codes by pinyin initials, refusing
// grouping codes for leaf-only items with the rule's message, and
// maintaining an installation's own codes through the window.

#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/CodeSetRules.h"
#include "client/structure/CodeTableEditor.h"
#include "client/structure/LookupSourceCache.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "client/structure/ui/FastTreeView.h"
#include "client/structure/ui/FmCodeName.h"
#include "client/structure/ui/FrmCodeOpen.h"
#include "client/structure/ui/FrmOpenCodeItem.h"
#include "common/database/SqlExec.h"

#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

namespace {
// Texts the hook received, in order; cleared in init.
QStringList g_messages;
// The hook's answer to questions such as delete confirmations, reset to true before each test.
bool g_answer = true;

bool answerBox(const QString& text, bool)
{
    g_messages << text;
    return g_answer;
}

// A leaf-only category box showing 121 (市委) in a shown window, and an
// edit after it to leave to.
TCustomDBLookUpCombox* shownCategoryBox(QWidget& host)
{
    // The box and the edit are children of host and go with it. The edit sits below the box so
    // focus can be moved there to leave the box.
    auto* box = new TCustomDBLookUpCombox(&host);
    auto* next = new QLineEdit(&host);
    next->setObjectName(QStringLiteral("next"));
    next->move(0, 40);
    box->SetChoiceRule({false, QStringLiteral("D0121"), QStringLiteral("组织类别")});
    box->SetCodeTable(QStringLiteral("KZ61"));
    box->SetCode(QStringLiteral("121"));
    host.show();
    return box;
}

// The refusal the rule gives for grouping code 6, expected from both the box and the picker.
const QString kGroupRefusal = QStringLiteral("“6:基层党组织”是分类代码，不能选择，请选择其下级代码！");

QString codesOf(const QSqlDatabase& db, const QString& table)
{
    // string_agg with ORDER BY (PostgreSQL) joins the codes sorted as text, e.g. "1,11,12". The
    // table name is put into the SQL unquoted.
    return QueryValue(db, QStringLiteral("SELECT string_agg(CODE, ',' ORDER BY CODE) FROM %1").arg(table)).toString();
}
} // namespace

class TestCodeControls : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        g_messages.clear();
        g_answer = true;
        SetMessageBoxHook(answerBox);
        // Any warning of Qt's fails the test (the offscreen platform's notes
        // on what it cannot do aside): a model index mapped through the wrong
        // model, a connection to a missing signal, ...
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!This plugin does not support).*")));
    }
    // Slots are declared here and defined below.
    void codeBoxFindsByInitials_data();
    void codeBoxFindsByInitials();
    void leafOnlyCodeBoxRefusesGroupingCode();
    void typedTextThatNamesNothingChangesNothing_data();
    void typedTextThatNamesNothingChangesNothing();
    void enterTakesTheHighlightedEntry();
    void pickerEnterChoosesNothingWhenNothingIsFound();
    void pickerFindsAndRefuses();
    void pickerShowsFilteredBranchAtTop();
    void maintenanceWindowAddsAndDeletes();
};

void TestCodeControls::codeBoxFindsByInitials_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    // The same box is reached three ways: by pinyin initials, by the code itself and by the full
    // text.
    QTest::newRow("initials") << "dzb"
                              << "631"
                              << "党支部";
    QTest::newRow("code") << "632"
                          << "632"
                          << "联合支部";
    QTest::newRow("text") << "党小组"
                          << "711"
                          << "党小组";
}

void TestCodeControls::codeBoxFindsByInitials()
{
    QFETCH(QString, typed);
    QFETCH(QString, code);
    QFETCH(QString, shown);
    TTestDatabase t;
    QWidget host;
    auto* box = new TCustomDBLookUpCombox(&host);
    box->SetCodeTable(QStringLiteral("KZ61"));
    box->SetCode(QStringLiteral("611"));
    QCOMPARE(box->currentText(), QStringLiteral("基层党委"));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QSignalSpy committed(box, &TCustomDBLookUpCombox::CodeCommitted);

    box->lineEdit()->setFocus();
    box->lineEdit()->selectAll();
    for (const QChar c : typed) // typed key by key, Chinese characters too
        QTest::sendKeyEvent(QTest::Click, box->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    QCOMPARE(box->lineEdit()->text(), typed);
    // Typing must have offered rows before Enter commits.
    QVERIFY(!box->OfferedRows(typed).isEmpty());
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QCOMPARE(box->Code(), code);
    QCOMPARE(box->currentText(), shown);
    // One commit with the new code, and no message box.
    QCOMPARE(committed.count(), 1);
    QCOMPARE(committed.first().first().toString(), code);
    QVERIFY(g_messages.isEmpty());
}

void TestCodeControls::leafOnlyCodeBoxRefusesGroupingCode()
{
    TTestDatabase t;
    TCustomDBLookUpCombox box;
    box.SetCodeTable(QStringLiteral("KZ61"));
    box.SetChoiceRule({false, QStringLiteral("D0121"), QStringLiteral("组织类别")});
    box.SetCode(QStringLiteral("631"));
    QSignalSpy committed(&box, &TCustomDBLookUpCombox::CodeCommitted);

    // Grouping codes are not offered while typing ...
    const auto source = box.Source();
    // Rows offered while typing must not have Kind "0", the value treated here as a grouping code.
    for (const int row : box.OfferedRows(QStringLiteral("6")))
        QVERIFY(source->Kind(row) != QLatin1String("0"));
    // ... and refused when named, with the rule's message; nothing changes.
    QVERIFY(!box.CommitText(QStringLiteral("6")));
    QCOMPARE(g_messages, QStringList{kGroupRefusal});
    QCOMPARE(box.Code(), QStringLiteral("631"));
    QCOMPARE(box.currentText(), QStringLiteral("党支部"));
    QCOMPARE(committed.count(), 0);

    QVERIFY(!box.CommitText(QStringLiteral("没有这个")));
    QCOMPARE(g_messages.last(), QStringLiteral("没有与“没有这个”相符的代码，请重新输入！"));
    // Initials commit a code; an empty text clears it. Only these two emit CodeCommitted, which
    // gives the count of 2 below.
    QVERIFY(box.CommitText(QStringLiteral("lhzb")));
    QCOMPARE(box.Code(), QStringLiteral("632"));
    QVERIFY(box.CommitText(QString())); // clearing is allowed
    QCOMPARE(box.Code(), QString());
    QCOMPARE(committed.count(), 2);

    // The code button goes to the owner when it takes it.
    int calls = 0;
    // When OnCodeButton is set, CodeButton calls it with the box. The handler here commits 711
    // itself.
    box.OnCodeButton = [&](TCustomDBLookUpCombox* b) {
        ++calls;
        b->CommitCode(QStringLiteral("711"));
    };
    box.CodeButton();
    QCOMPARE(calls, 1);
    QCOMPARE(box.Code(), QStringLiteral("711"));
}

void TestCodeControls::typedTextThatNamesNothingChangesNothing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("leaving"); // Tab instead of Enter
    QTest::newRow("a stray letter") << "X" << false;
    QTest::newRow("a stray letter, left with Tab") << "X" << true;
    QTest::newRow("part of initials") << "lh" << false;
    QTest::newRow("part of a code") << "63" << false;
    QTest::newRow("part of a text") << "支部" << true;
}

void TestCodeControls::typedTextThatNamesNothingChangesNothing()
{
    QFETCH(QString, typed);
    QFETCH(bool, leaving);
    TTestDatabase t;
    QWidget host;
    TCustomDBLookUpCombox* box = shownCategoryBox(host);
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QSignalSpy committed(box, &TCustomDBLookUpCombox::CodeCommitted);

    box->lineEdit()->setFocus();
    box->lineEdit()->selectAll();
    for (const QChar c : typed)
        QTest::sendKeyEvent(QTest::Click, box->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    // Keys go to the list typing opened, when it did; nothing is highlighted in it.
    QWidget* popup = QApplication::activePopupWidget();
    // Leaving with Tab closes the list first, if one opened, and moves focus to the next edit.
    // Otherwise Enter goes to the list when it is open, and to the edit when it is not. Each path
    // must leave 121 in place and give exactly one message naming the typed text.
    if (leaving) {
        if (popup)
            popup->hide();
        host.findChild<QLineEdit*>(QStringLiteral("next"))->setFocus(Qt::TabFocusReason);
    } else {
        QTest::keyClick(popup ? popup : box->lineEdit(), Qt::Key_Return);
    }
    QCOMPARE(box->Code(), QStringLiteral("121"));
    QCOMPARE(box->currentText(), QStringLiteral("市委"));
    QCOMPARE(committed.count(), 0);
    QCOMPARE(g_messages, QStringList{QStringLiteral("没有与“%1”相符的代码，请重新输入！").arg(typed)});
}

void TestCodeControls::enterTakesTheHighlightedEntry()
{
    TTestDatabase t;
    QWidget host;
    TCustomDBLookUpCombox* box = shownCategoryBox(host);
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QSignalSpy committed(box, &TCustomDBLookUpCombox::CodeCommitted);

    box->lineEdit()->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("dz"));
    // The list of what "dz" offers, each a code that may be chosen.
    QWidget* popup = QApplication::activePopupWidget();
    QVERIFY(popup);
    auto* list = qobject_cast<QAbstractItemView*>(popup);
    QVERIFY(list);
    // "dz" must offer at least two rows so the second Down has a row to land on.
    QVERIFY(list->model()->rowCount() >= 2);
    // Tall and wide enough to read its entries without scrolling sideways.
    QVERIFY(popup->height() >= 3 * list->sizeHintForRow(0));
    QCOMPARE(list->horizontalScrollBar()->isVisible(), false);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    const QModelIndex highlighted = list->currentIndex();
    QVERIFY(highlighted.isValid());
    const int codeColumn = box->Source()->ColumnIndex(QStringLiteral("CODE"));
    // The expected code is read from the CODE column of the highlighted row in the list's own
    // model.
    const QString expected = list->model()->index(highlighted.row(), codeColumn).data().toString();
    QVERIFY(!expected.isEmpty());
    QTest::keyClick(popup, Qt::Key_Return);
    // The list closes asynchronously after Return, so the test waits for it before checking the
    // code.
    QTRY_VERIFY(!popup->isVisible());
    QCOMPARE(box->Code(), expected);
    QCOMPARE(committed.count(), 1);
    QVERIFY(g_messages.isEmpty());
}

void TestCodeControls::pickerEnterChoosesNothingWhenNothingIsFound()
{
    TTestDatabase t;
    // The single-shot runs once the picker's modal loop is running; PickCode blocks until the
    // dialog closes. "zz" still finds something, "zzzz" finds nothing, and Enter then leaves the
    // dialog open. reject makes PickCode return nothing.
    QTimer::singleShot(0, [] {
        auto* open = qobject_cast<TFmCodeName*>(QApplication::activeModalWidget());
        QVERIFY(open);
        QTest::keyClicks(open->FindEdit(), QStringLiteral("zz"));
        QVERIFY(open->Tree()->currentItem()); // "zz" finds something ...
        QTest::keyClicks(open->FindEdit(), QStringLiteral("zz"));
        QVERIFY(!open->Tree()->currentItem()); // ... "zzzz" nothing
        QTest::keyClick(open->FindEdit(), Qt::Key_Return);
        QVERIFY(open->isVisible());
        open->reject();
    });
    const std::optional<QString> chosen = PickCode(QStringLiteral("121"), QStringLiteral("KZ61"), false, nullptr,
                                                   QStringLiteral("组织类别"), QStringLiteral("D0121"));
    QVERIFY(!chosen);
}

void TestCodeControls::pickerFindsAndRefuses()
{
    TTestDatabase t;
    TFmCodeName picker;
    picker.Load(GetLookupSource(QStringLiteral("KZ61")), {false, QStringLiteral("D0121"), QStringLiteral("组织类别")},
                QStringLiteral("611"), QStringLiteral("组织类别"));
    QCOMPARE(picker.windowTitle(), QStringLiteral("组织类别"));
    TFastTreeView* tree = picker.Tree();
    // Loaded with 611, the picker makes it current. Codes are nested under their grouping code
    // (631 under 6), and the first top-level node is expanded.
    QCOMPARE(TFastTreeView::NodeData(tree->currentItem())->Id, QStringLiteral("611"));
    QCOMPARE(TFastTreeView::NodeData(tree->FindNodeById(QStringLiteral("631"))->parent())->Id, QStringLiteral("6"));
    QCOMPARE(tree->FindNodeById(QStringLiteral("631"))->text(0), QStringLiteral("631:党支部"));
    QVERIFY(tree->topLevelItem(0)->isExpanded());

    QVERIFY(picker.FindTyped(QStringLiteral("DZB")));
    QCOMPARE(TFastTreeView::NodeData(tree->currentItem())->Id, QStringLiteral("631"));

    // Choosing a grouping code returns the refusal, keeps it in Refusal, and leaves the dialog
    // rejected with no code. Choosing a leaf returns an empty string and accepts it.
    QCOMPARE(picker.Choose(tree->FindNodeById(QStringLiteral("6"))), kGroupRefusal);
    QCOMPARE(picker.Refusal(), kGroupRefusal);
    QCOMPARE(picker.result(), int(QDialog::Rejected));
    QVERIFY(picker.ChosenCode().isEmpty());

    QCOMPARE(picker.Choose(tree->currentItem()), QString());
    QCOMPARE(picker.result(), int(QDialog::Accepted));
    QCOMPARE(picker.ChosenCode(), QStringLiteral("631"));

    // Opened modally: Enter in the find box chooses what it found.
    QTimer::singleShot(0, [] {
        auto* open = qobject_cast<TFmCodeName*>(QApplication::activeModalWidget());
        QVERIFY(open);
        QTest::keyClicks(open->FindEdit(), QStringLiteral("lhzb"));
        QTest::keyClick(open->FindEdit(), Qt::Key_Return);
    });
    const std::optional<QString> chosen = PickCode(QString(), QStringLiteral("KZ61"), false, nullptr,
                                                   QStringLiteral("组织类别"), QStringLiteral("D0121"));
    QCOMPARE(chosen.value_or(QStringLiteral("<none>")), QStringLiteral("632"));
}

void TestCodeControls::pickerShowsFilteredBranchAtTop()
{
    TTestDatabase t;
    // A filter that leaves out the parent of what it keeps.
    const TLookupFilter filter{QStringLiteral("CODE LIKE ?"), {QStringLiteral("63%")}};
    TFmCodeName picker;
    picker.Load(GetLookupSource(QStringLiteral("KZ61"), QString(), &filter), {}, QString(), QString());
    QCOMPARE(picker.Tree()->topLevelItemCount(), 2);
    QCOMPARE(picker.Tree()->PendingCount(), 0);
}

void TestCodeControls::maintenanceWindowAddsAndDeletes()
{
    TTestDatabase t;
    const QSqlDatabase db = t.db();
    TStructureDBManager manager(db);
    auto structure = manager.LoadStructure();
    TCodeSetEntry entry{QStringLiteral("KZ90"), QStringLiteral("测试分类"), QString()};
    // Sets up code set KZ90 with grouping code 1 and leaf 11. It then points D01.D0123 at KZ90 and
    // adds a D01 record that holds 11, so 11 is in use.
    AddCodeSet(manager, structure->FindBusiness(QStringLiteral("KZ")), entry);
    {
        TCodeTableEditor editor(db, QStringLiteral("KZ90"));
        // The editor lives only inside this block, so it is gone before the window loads KZ90.
        editor.AddCode(
            {QStringLiteral("1"), QStringLiteral("党员类别"), QString(), QString(), QStringLiteral("1"), false, true});
        editor.AddCode({QStringLiteral("11"), QStringLiteral("正式党员"), QString(), QStringLiteral("1"),
                        QStringLiteral("2"), true, true});
    }
    ExecSql(db,
            QStringLiteral("UPDATE OS_LOOKUP SET FROMTABLE='KZ90' WHERE SOURCETABLE='D01' AND SOURCEFIELD='D0123'"));
    ExecSql(db, QStringLiteral("INSERT INTO D01 (D0107,D0101,D0123) VALUES ('900','测试党支部','11')"));

    TfrmCodeOpen window(db, structure.get(), &manager);
    QCOMPARE(window.windowTitle(), QStringLiteral("代码维护"));
    // Only the installation's own tables are listed: KZ90 is the one.
    QCOMPARE(window.tvGroups->topLevelItemCount(), 1);
    QCOMPARE(window.tvGroups->topLevelItem(0)->childCount(), 1);
    // With no table selected, NewCode only shows a message.
    window.NewCode();
    QCOMPARE(g_messages.takeLast(), QStringLiteral("请选择要新增代码项的代码集！"));

    QVERIFY(window.SelectTable(QStringLiteral("KZ90")));
    QCOMPARE(window.grdCodes->rowCount(), 2);
    QCOMPARE(window.tvCodes->FindNodeById(QStringLiteral("11"))->text(0), QStringLiteral("11:正式党员"));

    // A new code under the selected one, through the code dialog.
    window.SelectCode(QStringLiteral("1"));
    // Armed before NewCode opens the dialog modally. The parent is preset to the selected code 1
    // and locked. The letter typed into the sort number is refused with the first message below.
    // Save stores code 12 under 1.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TfrmOpenCodeItem*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->cbxParent->currentData().toString(), QStringLiteral("1"));
        QVERIFY(!dialog->cbxParent->isEnabled());
        dialog->edtCode->setText(QStringLiteral("12"));
        dialog->edtName->setText(QStringLiteral("预备党员"));
        QTest::keyClicks(dialog->edtSortNo, QStringLiteral("3x")); // the letter is refused
        QCOMPARE(dialog->edtSortNo->text(), QStringLiteral("3"));
        dialog->Save();
    });
    window.NewCode();
    QCOMPARE(g_messages,
             (QStringList{QStringLiteral("代码项序号内容为数字，请输入数字！"),
                          QStringLiteral("新代码项:预备党员 保存成功！")}));
    QCOMPARE(codesOf(db, QStringLiteral("KZ90")), QStringLiteral("1,11,12"));
    QCOMPARE(window.SelectedCode(), QStringLiteral("12"));
    QCOMPARE(TFastTreeView::NodeData(window.tvCodes->FindNodeById(QStringLiteral("12"))->parent())->Id,
             QStringLiteral("1"));
    QCOMPARE(window.grdCodes->rowCount(), 3);

    // Deleting: a branch, a code held by a record, then a free leaf.
    g_messages.clear();
    // Code 1 has children and 11 is used by the D01 record. Each deletion is asked first (answered
    // yes), then refused, and no code goes.
    window.SelectCode(QStringLiteral("1"));
    window.DeleteCode();
    window.SelectCode(QStringLiteral("11"));
    window.DeleteCode();
    QCOMPARE(g_messages,
             (QStringList{QStringLiteral("确定要删除此代码项吗？"), QStringLiteral("只能删除叶结点！"),
                          QStringLiteral("确定要删除此代码项吗？"),
                          QStringLiteral("代码项：11 仍被“基本情况”的“党组织属地关系”(D01.D0123)使用，不能删除！")}));
    QCOMPARE(codesOf(db, QStringLiteral("KZ90")), QStringLiteral("1,11,12"));
    QVERIFY(window.tvCodes->FindNodeById(QStringLiteral("11")));

    g_messages.clear();
    window.pcCodes->setCurrentIndex(1); // the list page keeps the selection
    window.SelectCode(QStringLiteral("12"));
    // With the confirmation declined nothing is deleted. With it accepted, leaf 12 goes from the
    // table, the tree and the grid.
    g_answer = false;
    window.DeleteCode();
    QCOMPARE(codesOf(db, QStringLiteral("KZ90")), QStringLiteral("1,11,12"));
    g_answer = true;
    window.DeleteCode();
    QCOMPARE(g_messages.last(), QStringLiteral("删除成功"));
    QCOMPARE(codesOf(db, QStringLiteral("KZ90")), QStringLiteral("1,11"));
    QVERIFY(!window.tvCodes->FindNodeById(QStringLiteral("12")));
    QCOMPARE(window.grdCodes->rowCount(), 2);
}

QTEST_MAIN(TestCodeControls)
#include "tst_code_controls.moc"

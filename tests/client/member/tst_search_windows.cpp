// The general search and the check run as a user works them, offscreen,
// from the member manager's menu: a search with brackets over two sets run
// into the result list, saved as a fixed query, exported, imported into a
// second database and run there with the same result; a check run over a
// subtree that lists exactly the seeded faulty records.

#include "client/check/ui/FmInfoCheckError.h"
#include "client/member/ui/FmPMManage.h"
#include "client/member/ui/PersonSearchWindows.h"
#include "client/query/InformationListModel.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/query/ui/FmGeneralSearch.h"
#include "client/query/ui/FrmSQLtest.h"
#include "client/query/ui/InformationList.h"
#include "client/records/ui/FmInforAggregateSheet.h"
#include "client/rights/ui/FrmChoosePartyOrg.h"
#include "client/structure/ui/CustomDBLookUpCombox.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/database/SqlExec.h"

#include "tests/client/org/OrgWindowFixture.h"
#include "tests/support/ModalWindows.h"
#include "tests/support/RecordFixtures.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Loads the stored list builder for user admin and list PartyMember and points it at A01. The
// manager is prepared with it in openManager().
std::unique_ptr<TSQLBuilder> listBuilder(const QSqlDatabase& db)
{
    auto builder = TSQLDBManager(db).LoadListBuilder(QStringLiteral("admin"), QStringLiteral("PartyMember"));
    builder->SetMainTable(QStringLiteral("A01"));
    return builder;
}

// Seeds 001 with the children 001.001 and 001.0011, then six persons. P5 sits in 001.0011, whose
// code begins with the text 001.001.
void seed(const QSqlDatabase& db)
{
    AddOrganization(db, "001", "", "党委", "611");
    AddOrganization(db, "001.001", "001", "一支部", "631");
    AddOrganization(db, "001.0011", "001", "旁支部", "631");
    // key, organization, category, sex, joining date, identity number
    const QList<QStringList> persons{
        {"P1", "001.001", "5", "2", "20050101", "110101198005150011"}, // woman, joined late
        {"P2", "001.001", "5", "1", "20050101", "1101011980"}, // man; identity too short
        {"P3", "001.001", "5", "2", "19900101", "110101198005150011"}, // woman, joined early
        {"P4", "001.001", "7", "2", "20050101", "110101198005150011"}, // flowed in
        {"P5", "001.0011", "5", "2", "20050101", "1101011980"}, // outside 001.001
        {"P7", "001.001", "4", "1", "", "110101198005150011"}, // 王, no joining date
    };
    // order gives SORTID 1 to 6 in list order, so list rows come in a known sequence.
    int order = 0;
    for (const QStringList& p : persons) {
        AddPerson(db, p[0], p[1], p[2]);
        ExecSql(db,
                QStringLiteral("UPDATE A01 SET A0104 = ?, A0184 = ?, A0107A = '19800515', SORTID = ? WHERE A0000 = ?"),
                {p[3], p[5], ++order, p[0]});
        // One C02 row per person carries the joining date from p[4]. P7's is empty.
        ExecSql(db, QStringLiteral("INSERT INTO C02 (A0000, C0201A, C0217) VALUES (?, ?, '20060101')"), {p[0], p[4]});
    }
    // P7 is the only person whose A0101 holds 王, which the name condition of the saved search
    // relies on.
    ExecSql(db, QStringLiteral("UPDATE A01 SET A0101 = '王五' WHERE A0000 = 'P7'"));
}

// Reads A0000 of every listed row from the window's model, trimmed and sorted, so comparisons
// ignore display order.
QStringList listedKeys(TFmBasicInfoMain* window)
{
    QStringList keys;
    for (int row = 0; row < window->ListCount(); ++row)
        keys << window->List()->ListModel()->RawValue(row, QStringLiteral("A0000")).toString().trimmed();
    keys.sort();
    return keys;
}

// Answers the organization chooser with the code, then reads the result list
// that opens and closes it.
void answerChooserAndResult(const QString& code, QStringList* keys)
{
    // Both handlers are registered before the search button is clicked: first for the organization
    // chooser, then for the result list that follows it.
    OnModal<TfrmChoosePartyOrg>([code](TfrmChoosePartyOrg* chooser) {
        QTreeWidgetItem* node = chooser->TreeView->FindNodeById(code);
        QVERIFY(node);
        chooser->TreeView->setCurrentItem(node);
        // The node is both made current and clicked, and only then confirmed.
        chooser->ClickNode(node);
        chooser->btnOk->click();
    });
    OnModal<TfmPMSearchResult>([keys](TfmPMSearchResult* result) {
        *keys = listedKeys(result);
        result->close();
    });
}

// Chooses set and item, then the operator. The value goes into the code combo when the chosen item
// has one (dbComboxValue set), otherwise into the plain edit. A failed QVERIFY leaves only this
// helper, not the test.
void add(TFmGeneralSearch* w, const char* set, const char* item, const char* op, const QString& value)
{
    QVERIFY(w->ChooseItem(QString::fromLatin1(set), QString::fromLatin1(item)));
    QVERIFY(w->ChooseOperator(QString::fromLatin1(op)));
    if (w->dbComboxValue)
        w->SetCodeValue(value);
    else
        w->edtValue->setText(value);
    w->btnAdd->click();
}

} // namespace

class TestSearchWindows : public QObject {
    Q_OBJECT
private:
    // The manager is reset before the fixture it was prepared on.
    std::unique_ptr<TOrgWindowFixture> m_fx;
    std::unique_ptr<TfmPMManage> m_manager;
    // m_files outlives cleanup(), so a package exported in one half of a test is still there for
    // the second database.
    QTemporaryDir m_files;

    // Each call builds a new fixture database, seeds it, logs in and prepares the manager on 001.
    // Clearing the messages last means tests count only what their own steps said.
    void openManager()
    {
        m_fx = std::make_unique<TOrgWindowFixture>();
        seed(m_fx->db());
        m_fx->Login();
        m_manager = std::make_unique<TfmPMManage>();
        QVERIFY(m_manager->PrepareList(listBuilder(m_fx->db()), QStringLiteral("PartyMember")));
        m_manager->SelectOrganization("001");
        TOrgWindowFixture::Messages().clear();
    }
    // In this file 23337 is triggered after a TFmGeneralSearch handler is registered, and 23371
    // after a TFmInfoCheckError handler. A missing action fails with its id.
    void trigger(int id)
    {
        QAction* action = m_manager->FunctionAction(id);
        QVERIFY2(action, qPrintable(QString::number(id)));
        action->trigger();
    }

private slots:
    void cleanup()
    {
        m_manager.reset();
        m_fx.reset();
    }

    void searchSavedExportedAndRunElsewhere()
    {
        // The export proposes a file name, and ChooseSaveFile below puts it in m_files. The test
        // expects the name 女党员.rar.
        const QString package = m_files.filePath(QStringLiteral("女党员.rar"));
        openManager();
        QStringList found;
        QStringList lines;
        // The handler runs when trigger(23337) opens the window, so every step inside happens
        // while it is modal.
        OnModal<TFmGeneralSearch>([&](TFmGeneralSearch* w) {
            // (女 AND joined from 2000) OR named 王
            add(w, "A01", "A0104", "coEqual", QStringLiteral("2"));
            add(w, "C02", "C0201A", "coGreaterEqual", QStringLiteral("2000"));
            add(w, "A01", "A0101", "coContain", QStringLiteral("王"));
            // Brackets go on rows 0 and 1. btnOr is then clicked with row 1 current, giving (sex
            // AND date) OR name, as stated above.
            w->LBxCondition->setCurrentRow(0);
            w->btnLBracketAdd->click();
            w->LBxCondition->setCurrentRow(1);
            w->btnRBracketAdd->click();
            w->btnOr->click();
            // The row texts are kept so the imported condition can be compared line by line.
            for (int i = 0; i < w->LBxCondition->count(); ++i)
                lines << w->LBxCondition->item(i)->text();
            answerChooserAndResult(QStringLiteral("001.001"), &found);
            w->btnSearch->click();

            w->edtConditionName->setText(QStringLiteral("女党员"));
            w->btnSaveCondition->click();
            QCOMPARE(w->DBGridCondition->rowCount(), 1);
            // Replaces the save dialog: the window's proposed name is placed in m_files.
            w->ChooseSaveFile = [&](QWidget*, const QString&, const QString& proposed) {
                return m_files.filePath(proposed);
            };
            w->btnExport->click();
            w->btnClose->click();
        });
        trigger(23337);
        // P3 fails the date, P2 the sex, and P5 lies outside 001.001. P7 comes in through the name
        // alone.
        QCOMPARE(found, (QStringList{"P1", "P7"}));
        QCOMPARE(lines.first(), QStringLiteral("(性别 等于 女 .并且. "));
        // Only these two messages, in this order: save, then export.
        QCOMPARE(TOrgWindowFixture::Messages(), (QStringList{"查询条件保存成功!", "查询条件导出成功!"}));
        QVERIFY(QFile::exists(package));

        // A second installation imports the package and runs it.
        cleanup();
        openManager();
        QStringList there;
        OnModal<TFmGeneralSearch>([&](TFmGeneralSearch* w) {
            QCOMPARE(w->DBGridCondition->rowCount(), 0);
            w->ChooseOpenFile = [&](QWidget*, const QString&) { return package; };
            w->btnImport->click();
            QCOMPARE(w->DBGridCondition->rowCount(), 1);
            // Double-clicking the grid row loads the condition's name and rows into the editor.
            emit w->DBGridCondition->cellDoubleClicked(0, 0);
            QCOMPARE(w->edtConditionName->text(), QStringLiteral("女党员"));
            QStringList loaded;
            for (int i = 0; i < w->LBxCondition->count(); ++i)
                loaded << w->LBxCondition->item(i)->text();
            QCOMPARE(loaded, lines);
            answerChooserAndResult(QStringLiteral("001.001"), &there);
            w->btnSearch->click();
            w->btnClose->click();
        });
        trigger(23337);
        // The same keys come back, because seed() gave both databases the same rows.
        QCOMPARE(there, found);
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{"查询条件导入成功!"});
    }

    // Codes are hierarchical: "开头是" a grouping code, typed into the code
    // box, finds the persons whose code lies under it. "等于" still takes
    // only a code that may be chosen.
    void beginsWithAGroupingCode()
    {
        openManager();
        // 12 groups 121 and 122; 131 and 111 lie under other groups.
        const QList<QStringList> entries{{"P1", "121"}, {"P3", "122"}, {"P2", "131"}, {"P7", "111"}};
        for (const QStringList& e : entries)
            ExecSql(m_fx->db(), QStringLiteral("INSERT INTO C03 (A0000, C0301, C0307) VALUES (?, '001.001', ?)"),
                    {e[0], e[1]});
        QStringList found;
        QStringList lines;
        OnModal<TFmGeneralSearch>([&](TFmGeneralSearch* w) {
            QVERIFY(w->ChooseItem(QStringLiteral("C03"), QStringLiteral("C0307")));
            // The code is typed key by key into the combo's line edit rather than set with
            // SetCodeValue. selectAll makes the second typing replace the first.
            auto typeCode = [&](const char* op, const QString& code) {
                QVERIFY(w->ChooseOperator(QString::fromLatin1(op)));
                auto* box = qobject_cast<TCustomDBLookUpCombox*>(w->dbComboxValue);
                QVERIFY(box);
                box->setFocus();
                box->lineEdit()->selectAll();
                QTest::keyClicks(box->lineEdit(), code);
                QTest::mouseClick(w->btnAdd, Qt::LeftButton);
            };
            // 等于 with the grouping code 12 adds no row. 开头是 with the same text adds one.
            typeCode("coEqual", QStringLiteral("12"));
            QCOMPARE(w->LBxCondition->count(), 0);
            typeCode("coLeftContain", QStringLiteral("12"));
            QCOMPARE(w->LBxCondition->count(), 1);
            lines << w->LBxCondition->item(0)->text();
            answerChooserAndResult(QStringLiteral("001.001"), &found);
            QTest::mouseClick(w->btnSearch, Qt::LeftButton);
            w->btnClose->click();
        });
        trigger(23337);
        QCOMPARE(found, (QStringList{"P1", "P3"}));
        QVERIFY2(lines.value(0).contains(QStringLiteral("进入党支部类型 开头是 ")), qPrintable(lines.value(0)));
        // What was said is about the grouping code refused for "等于" only.
        const QStringList said = TOrgWindowFixture::Messages();
        QVERIFY(!said.isEmpty());
        for (const QString& m : said)
            QVERIFY2(m.contains(QStringLiteral("分类代码")) || m.contains(QStringLiteral("查询值")), qPrintable(m));
    }

    void refusedSearchKeepsTheConditions()
    {
        openManager();
        OnModal<TFmGeneralSearch>([&](TFmGeneralSearch* w) {
            add(w, "A01", "A0104", "coEqual", QStringLiteral("2"));
            // A value of the wrong kind adds nothing.
            add(w, "C02", "C0201A", "coGreaterEqual", QStringLiteral("二〇〇〇"));
            QCOMPARE(w->LBxCondition->count(), 1);
            // The empty test takes no value and is added without one.
            add(w, "C02", "C0201A", "coNull", QString());
            QVERIFY(!w->edtValue->isEnabled());
            QCOMPARE(w->LBxCondition->count(), 2);
            // A right bracket on row 1 with no left bracket leaves the brackets unbalanced.
            w->LBxCondition->setCurrentRow(1);
            w->btnRBracketAdd->click();
            const QString before = w->LBxCondition->item(1)->text();
            // No chooser handler is registered, so the search must be refused before any chooser
            // opens. The row text stays as it was.
            w->btnSearch->click(); // unbalanced: refused, nothing opens
            QCOMPARE(w->LBxCondition->item(1)->text(), before);
            w->btnClose->click();
        });
        trigger(23337);
        // Exactly two messages: the date refusal first, then the bracket refusal.
        QCOMPARE(TOrgWindowFixture::Messages().size(), 2);
        QVERIFY(TOrgWindowFixture::Messages().at(0).contains(QStringLiteral("日期")));
        QVERIFY(TOrgWindowFixture::Messages().at(1).contains(QStringLiteral("括号")));
    }

    void checkRunListsTheFaultyRecords()
    {
        openManager();
        // Set to a single true before the check window opens.
        TOrgWindowFixture::Answers() = {true};
        QMap<QString, QString> counts;
        QStringList listed;
        QString report;
        OnModal<TFmInfoCheckError>([&](TFmInfoCheckError* w) {
            // RuleButtons and CountLabels are read at the same index, so each button's name is
            // paired with its own count label.
            for (int i = 0; i < w->RuleButtons.size(); ++i)
                counts.insert(w->RuleButtons[i]->objectName(), w->CountLabels[i]->text());
            // The rule of short identity numbers: its records in their list.
            for (QRadioButton* b : w->RuleButtons)
                if (b->objectName() == QLatin1String("RB_PM002"))
                    b->setChecked(true);
            // The result handler is registered before btnModify, which opens the list for the
            // checked rule.
            OnModal<TfmPMCheckErrorResult>([&](TfmPMCheckErrorResult* result) {
                listed = listedKeys(result);
                QVERIFY(result->lblError->text().contains(QStringLiteral("15位")));
                // Only the rule's set is offered for correction.
                QTabWidget* pages = result->Sheet()->PgCtrlTable;
                QStringList shown;
                for (int i = 0; i < pages->count(); ++i)
                    if (pages->isTabVisible(i))
                        shown << pages->tabToolTip(i);
                QCOMPARE(shown, QStringList{"A01"});
                result->close();
            });
            w->btnModify->click();
            w->ChooseSaveFile = [&](QWidget*, const QString&) { return m_files.filePath(QStringLiteral("r.txt")); };
            w->btnExport->click();
            report = w->MemoReport->toPlainText();
            w->btnClose->click();
        });
        // The check runs over 001.001, so P5's short identity number in 001.0011 is not counted.
        m_manager->SelectOrganization("001.001");
        trigger(23371);
        // P5 is outside 001.001; P4 flowed in but is a member of the list.
        const QMap<QString, QString> expected{{"RB_PM001", "1"}, {"RB_PM002", "1"}};
        QCOMPARE(counts, expected);
        QCOMPARE(listed, QStringList{"P2"});
        QVERIFY(report.contains(QStringLiteral("一支部(001.001)")));
        QVERIFY(QFile::exists(m_files.filePath(QStringLiteral("r.txt"))));
    }

    void correctedRecordsLeaveTheExportedReport()
    {
        // The short identity number of P2 is corrected in the rule's result
        // list: the window shows the rule with no records, and the report it
        // saves then is what it shows.
        openManager();
        TOrgWindowFixture::Answers() = {true};
        QString countAfter;
        QString shortRule;
        QString missingDate;
        QString keyEdited;
        OnModal<TFmInfoCheckError>([&](TFmInfoCheckError* w) {
            // at finds RB_PM002. RB_PM001's tooltip is kept to check that rule is still in the
            // saved report.
            int at = -1;
            for (int i = 0; i < w->RuleButtons.size(); ++i) {
                if (w->RuleButtons[i]->objectName() == QLatin1String("RB_PM002"))
                    at = i;
                else if (w->RuleButtons[i]->objectName() == QLatin1String("RB_PM001"))
                    missingDate = w->RuleButtons[i]->toolTip();
            }
            QVERIFY(at >= 0);
            shortRule = w->RuleButtons[at]->toolTip();
            QVERIFY(w->MemoReport->toPlainText().contains(shortRule));
            // A real click, not setChecked, and the button must end up checked.
            w->RuleButtons[at]->click();
            QVERIFY(w->RuleButtons[at]->isChecked());
            OnModal<TfmPMCheckErrorResult>([&](TfmPMCheckErrorResult* result) {
                TfmInforAggregateSheet* sheet = result->Sheet();
                // With A01 current, the sheet's key shows which record is edited. It is checked to
                // be P2 afterwards.
                sheet->SetCurrentTable("A01");
                keyEdited = sheet->CurrentKey();
                auto* edit = qobject_cast<QLineEdit*>(sheet->FindItemControl("A0184", sheet->PageIndexOf("A01")));
                QVERIFY(edit);
                edit->setFocus();
                edit->selectAll();
                // The old value is selected and deleted, then a full 18-character number is typed
                // and posted.
                QTest::keyClick(edit, Qt::Key_Delete);
                QTest::keyClicks(edit, QStringLiteral("110101198005150011"));
                QTest::mouseClick(sheet->btnPost, Qt::LeftButton);
                result->close();
            });
            QTest::mouseClick(w->btnModify, Qt::LeftButton);
            // Read after the result list closes: the rule's count has dropped to 0.
            countAfter = w->CountLabels[at]->text();
            w->ChooseSaveFile = [&](QWidget*, const QString&) { return m_files.filePath(QStringLiteral("after.txt")); };
            QTest::mouseClick(w->btnExport, Qt::LeftButton);
            w->btnClose->click();
        });
        m_manager->SelectOrganization("001.001");
        trigger(23371);
        QCOMPARE(keyEdited, QStringLiteral("P2"));
        QCOMPARE(QueryColumn(m_fx->db(), "SELECT A0184 FROM A01 WHERE A0000 = 'P2'"),
                 QStringList{"110101198005150011"});
        QCOMPARE(countAfter, QStringLiteral("0"));
        QFile file(m_files.filePath(QStringLiteral("after.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString saved = QString::fromUtf8(file.readAll());
        // The saved report drops the corrected rule. The remaining rule is renumbered, so 第[1]条
        // appears and 第[2]条 does not.
        QVERIFY2(!saved.contains(shortRule.trimmed()), qPrintable(saved));
        // The rule still finding records stays, numbered first now.
        QVERIFY2(saved.contains(missingDate.trimmed()), qPrintable(saved));
        QVERIFY2(saved.contains(QStringLiteral("第[1]条")) && !saved.contains(QStringLiteral("第[2]条")),
                 qPrintable(saved));
    }

    void sqlTestShowsColumnsOnly()
    {
        openManager();
        // The window takes the fixture's database directly and is not opened from the manager's
        // menu.
        TFrmSQLtest window(m_fx->db());
        // A01 holds six seeded rows, yet the grid gets the two columns and no rows.
        QVERIFY(window.TestStatement(QStringLiteral("SELECT A0000, A0101 FROM A01")));
        QCOMPARE(window.GridResult->columnCount(), 2);
        QCOMPARE(window.GridResult->rowCount(), 0);
        // An unknown column makes TestStatement return false with exactly one message.
        QVERIFY(!window.TestStatement(QStringLiteral("SELECT NOSUCH FROM A01")));
        QCOMPARE(TOrgWindowFixture::Messages(), QStringList{"SQL语句有误，请检查！"});
    }
};

QTEST_MAIN(TestSearchWindows)
#include "tst_search_windows.moc"

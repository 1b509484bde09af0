/*
 * GUI tests for TCell, the sheet view over a TWorkbook. They send real mouse, key and context-menu
 * events and watch its signals with QSignalSpy. Before every slot, init builds a fresh 900 by 600
 * view on the sample workbook and installs two hooks. The message box hook records texts in
 * shownMessages. The menu hook records each pop-up menu's items in menuSeen and returns the action
 * captioned menuPick, so no modal loop waits for a person. cleanup destroys the view, so lambdas
 * connected to it in a slot die with that slot.
 */
#include "SampleWorkbook.h"
#include "client/report/workbook/SheetPages.h"
#include "client/report/workbook/view/Cell.h"
#include "client/shell/ui/MessageBoxes.h"

#include "tests/support/ModalWindows.h"

#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QSignalSpy>
#include <QTabBar>
#include <QtTest>

namespace {
// Cleared in init, so it holds only the texts shown during the current slot.
QStringList shownMessages;
// Always answers true; the second argument is ignored.
bool recordMessage(const QString& text, bool)
{
    shownMessages << text;
    return true;
}

// What the pop-up menu showed, and which caption the test picks.
struct MenuSeen {
    // The action text as shown, including any '&' mnemonic marker, as the rename caption below
    // shows.
    QString caption;
    bool checked;
    bool enabled;
};
// Cleared on every menu the hook sees, so it describes only the last menu.
QList<MenuSeen> menuSeen;
// A caption that matches no action makes the hook return nullptr, so nothing is chosen.
QString menuPick;
// Records every action in menu order and returns the last one whose text equals menuPick. It
// triggers nothing itself.
QAction* pickFromMenu(QMenu& menu)
{
    menuSeen.clear();
    QAction* picked = nullptr;
    for (QAction* a : menu.actions()) {
        menuSeen.append({a->text(), a->isChecked(), a->isEnabled()});
        if (a->text() == menuPick)
            picked = a;
    }
    return picked;
}

// Delivers the context-menu event straight to the viewport. pos is in viewport coordinates and the
// global point is mapped from it, so no real right click is needed.
void rightClick(TCell& cell, QPoint pos)
{
    QContextMenuEvent ev(QContextMenuEvent::Mouse, pos, cell.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(cell.viewport(), &ev);
}
} // namespace

class TestWorkbookView : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TCell> view;

private slots:
    // The workbook is replaced before SetCurrentSheet(0) so that the view shows the sample. The
    // window must be exposed before CellRect and clicks refer to laid-out cells.
    void init()
    {
        view = std::make_unique<TCell>();
        view->resize(900, 600);
        view->Workbook() = SampleWorkbook();
        view->SetCurrentSheet(0);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        SetMessageBoxHook(&recordMessage);
        TCell::SetMenuHook(&pickFromMenu);
        shownMessages.clear();
    }
    void cleanup() { view.reset(); }

    void clickSelectsAndShiftClickExtends()
    {
        QSignalSpy clicks(view.get(), &TCell::OnMouseLClick);
        QSignalSpy selections(view.get(), &TCell::OnSelChanged);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->CellRect(2, 3).center());
        QCOMPARE(view->CurrentColumn(), 2);
        QCOMPARE(view->CurrentRow(), 3);
        QCOMPARE(clicks.size(), 1);
        // OnMouseLClick carries the column first, then the row.
        QCOMPARE(clicks[0], (QList<QVariant>{2, 3}));
        // Shift extends from the current cell (2,3) to (1,2). The range comes back ordered as
        // {1,2,2,3}, whichever corner was clicked first.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, view->CellRect(1, 2).center());
        int c1, r1, c2, r2;
        view->SelectedRange(c1, r1, c2, r2);
        QCOMPARE((QList<int>{c1, r1, c2, r2}), (QList<int>{1, 2, 2, 3}));
        QVERIFY(view->IsCellInSelection(2, 2) && !view->IsCellInSelection(3, 3));
        QCOMPARE(selections.last(), (QList<QVariant>{1, 2, 2, 3}));
        // A click into a merge selects all of it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->CellRect(4, 5).center());
        QCOMPARE(view->Selection(), (TCellRange{3, 4, 5, 5}));
        // The screenshot goes to VARNEL_HOME when it is set, and otherwise to the temporary
        // directory.
        const QString keep = qEnvironmentVariable("VARNEL_HOME", QDir::tempPath());
        QDir().mkpath(keep);
        QVERIFY(view->grab().save(QDir(keep).filePath(QStringLiteral("workbook-view.png"))));
    }

    void keysMoveAndAreReported()
    {
        QSignalSpy keys(view.get(), &TCell::OnKeyDown);
        view->SetCurrentCell(1, 2);
        view->setFocus();
        QTest::keyClick(view.get(), Qt::Key_Right);
        QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
        QList<int> pressed;
        for (const auto& k : keys)
            pressed << k[0].toInt();
        // The Shift press itself also reaches OnKeyDown, so it is dropped before comparing.
        pressed.removeAll(int(Qt::Key_Shift));
        QCOMPARE(pressed, (QList<int>{Qt::Key_Right, Qt::Key_Down}));
        // From (1,2), Right moves to (2,2) and Shift+Down extends the selection to (2,3).
        QCOMPARE(view->Selection(), (TCellRange{2, 2, 2, 3}));
        view->SetCurrentCell(2, 3);
        QTest::keyClick(view.get(), Qt::Key_Right); // into the merge below the title? no: (3,3) is plain
        QTest::keyClick(view.get(), Qt::Key_Down); // into the merge (3,4)-(5,5)
        QTest::keyClick(view.get(), Qt::Key_Down); // out of it, below its last row
        // (3,3) steps into the merge over rows 4..5. The next Down leaves it at row 6, skipping
        // row 5, which lies inside the merge.
        QCOMPARE(view->CurrentRow(), 6);
    }

    void editFinishAsksForApproval_data()
    {
        QTest::addColumn<bool>("approve");
        QTest::addColumn<QString>("rewrite");
        QTest::addColumn<QString>("expected");
        // An empty rewrite means the handler leaves the typed text alone.
        QTest::newRow("approved") << true << QString() << QStringLiteral("新项目1");
        QTest::newRow("refused") << false << QString() << QStringLiteral("项目");
        QTest::newRow("changed by the owner") << true << QStringLiteral("新项目2") << QStringLiteral("新项目2");
    }
    void editFinishAsksForApproval()
    {
        QFETCH(bool, approve);
        QFETCH(QString, rewrite);
        QFETCH(QString, expected);
        int seenCol = 0, seenRow = 0;
        QString seenText;
        // text and ok are passed by reference. What the handler leaves in them decides whether the
        // cell is stored and with what.
        connect(view.get(), &TCell::OnEditFinish, this, [&](int col, int row, QString& text, bool& ok) {
            seenCol = col;
            seenRow = row;
            seenText = text;
            if (!rewrite.isEmpty())
                text = rewrite;
            ok = approve;
        });
        QSignalSpy dbl(view.get(), &TCell::OnMouseDblClick);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->CellRect(1, 2).center());
        QCOMPARE(dbl.size(), 1);
        QVERIFY(view->IsEditing());
        // The editor opens on the sample's text of (1,2).
        QCOMPARE(view->Editor()->text(), QStringLiteral("项目"));
        view->Editor()->setText(QStringLiteral("新项目1"));
        QTest::keyClick(view->Editor(), Qt::Key_Return);
        QVERIFY(!view->IsEditing());
        QCOMPARE((QList<int>{seenCol, seenRow}), (QList<int>{1, 2}));
        QCOMPARE(seenText, QStringLiteral("新项目1"));
        QCOMPARE(view->Workbook().CellText(1, 2, 0), expected);
    }

    void escapeCancelsAndReadOnlyRefusesEditing()
    {
        int finished = 0;
        connect(view.get(), &TCell::OnEditFinish, this, [&](int, int, QString&, bool&) { ++finished; });
        view->SetCurrentCell(2, 3);
        view->setFocus();
        QTest::keyClicks(view.get(), QStringLiteral("9")); // typing starts editing with the key
        QVERIFY(view->IsEditing());
        QCOMPARE(view->Editor()->text(), QStringLiteral("9"));
        // Escape ends editing without emitting OnEditFinish, and the sample's 1234 in (2,3) stays.
        QTest::keyClick(view->Editor(), Qt::Key_Escape);
        QCOMPARE(finished, 0);
        QCOMPARE(view->Workbook().CellNumber(2, 3, 0), 1234.0);

        view->StartEdit(QStringLiteral("99"), true);
        QTest::keyClick(view->Editor(), Qt::Key_Return);
        QVERIFY(view->Workbook().CellHasNumber(2, 3, 0)); // a number cell stays a number
        QCOMPARE(view->Workbook().CellNumber(2, 3, 0), 99.0);

        // Read-only mode refuses both the double click and StartEdit.
        view->SetWorkbookReadonly(true);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->CellRect(1, 2).center());
        QVERIFY(!view->IsEditing());
        QVERIFY(!view->StartEdit());
    }

    void menuShowsFlagsAndReturnsTheId()
    {
        QList<QList<int>> starts, commands;
        connect(view.get(), &TCell::OnMenuStart, this, [&](int col, int row, int section) {
            starts.append({col, row, section});
            // Items added while OnMenuStart runs make up the menu. "-" with id 0 is the separator,
            // counted among the three actions seen.
            view->AddMenuItem(7, QStringLiteral("显示为通栏"), TCell::MenuChecked);
            view->AddMenuItem(0, QStringLiteral("-"));
            view->AddMenuItem(8, QStringLiteral("项目分栏"), TCell::MenuGrayed);
        });
        connect(view.get(), &TCell::OnMenuCommand, this, [&](int col, int row, int id) {
            commands.append({col, row, id});
        });
        menuPick = QStringLiteral("显示为通栏");
        rightClick(*view, view->CellRect(2, 3).center());
        // A right click on a cell reports its column, its row and SectionCell.
        QCOMPARE(starts, (QList<QList<int>>{{2, 3, TCell::SectionCell}}));
        QCOMPARE(menuSeen.size(), 3);
        QVERIFY(menuSeen[0].checked && menuSeen[0].enabled);
        QVERIFY(!menuSeen[2].checked && !menuSeen[2].enabled);
        QCOMPARE(commands, (QList<QList<int>>{{2, 3, 7}}));
        menuPick = QStringLiteral("项目分栏"); // greyed: choosing it does nothing
        rightClick(*view, view->CellRect(2, 3).center());
        // The greyed item was picked but produced no OnMenuCommand.
        QCOMPARE(commands.size(), 1);
        const QRect col2 = view->CellRect(2, 2);
        // y 5 lies in the column header above the first row, so the section is the column header
        // and the row reported is 0.
        rightClick(*view, QPoint(col2.center().x(), 5));
        QCOMPARE(starts.last(), (QList<int>{2, 0, TCell::SectionColumnHeader}));
    }

    void sheetTabsFollowTheWorkbookAndRename()
    {
        QCOMPARE(view->SheetTabs()->count(), 2);
        QCOMPARE(view->SheetTabs()->tabText(1), QStringLiteral("指标解释"));
        view->Workbook().InsertSheet(2, 1);
        // The workbook was changed directly, so the tabs catch up later and the check must retry.
        QTRY_COMPARE(view->SheetTabs()->count(), 3);
        QSignalSpy changed(view.get(), &TCell::OnSheetChanged);
        view->SheetTabs()->setCurrentIndex(1);
        QCOMPARE(view->CurrentSheet(), 1);
        QCOMPARE(changed.size(), 1);
        // A blank name is refused, and the rejection message goes through the hook.
        QVERIFY(!view->RenameSheet(1, QStringLiteral("  ")));
        QCOMPARE(shownMessages, QStringList{QStringLiteral("页签不可以为空，请输入")});
        QVERIFY(view->RenameSheet(1, QStringLiteral("说明")));
        QCOMPARE(view->SheetTabs()->tabText(1), QStringLiteral("说明"));
        // The tab's menu offers renaming first, then the owner's items.
        connect(view.get(), &TCell::OnMenuStart, this, [&](int, int, int section) {
            if (section == TCell::SectionSheetLabel)
                view->AddMenuItem(3, QStringLiteral("插入表页"));
        });
        // Nothing is picked, so the rename item is seen but not run.
        menuPick.clear();
        const QPoint tab = view->SheetTabs()->tabRect(0).center();
        // Emitting the tab bar's signal stands in for a right click on tab 0, which also makes
        // sheet 0 current.
        emit view->SheetTabs()->customContextMenuRequested(tab);
        QCOMPARE(view->CurrentSheet(), 0);
        QCOMPARE(menuSeen.size(), 2);
        QCOMPARE(menuSeen[0].caption, QStringLiteral("重命名(&R)..."));
    }

    // The print preview of a three-column sub-table a little wider than the
    // page shows one page, the total column on it.
    void previewFitsAWideSubTableOnOnePage()
    {
        // A reference to the view's own workbook, so replacing it changes what the view prints.
        TWorkbook& b = view->Workbook();
        b = TWorkbook();
        b.SetColumnCount(0, 4);
        b.SetRowCount(0, 4);
        b.Sheet(0).page.orientation = TPageSetup::Portrait;
        const int room = int(PrintableSize(b.Sheet(0).page).width());
        // The widths add up to 3/5 + 2/5 + 2/5, which is 1.4 times the printable width.
        b.SetColumnWidth(1, 0, room * 3 / 5);
        b.SetColumnWidth(2, 0, room * 2 / 5);
        b.SetColumnWidth(3, 0, room * 2 / 5);
        b.SetCellText(1, 1, 0, QStringLiteral("项目"));
        b.SetCellText(2, 1, 0, QStringLiteral("人数"));
        b.SetCellText(3, 1, 0, QStringLiteral("合计"));
        b.SetCellText(3, 3, 0, QStringLiteral("12"));
        view->SetCurrentSheet(0);
        int pages = -1;
        // The callback runs when the preview dialog opens. It reads the page count, then rejects
        // the dialog so that PrintPreview returns.
        OnModal<QPrintPreviewDialog>([&pages](QPrintPreviewDialog* preview) {
            if (auto* shown = preview->findChild<QPrintPreviewWidget*>())
                pages = shown->pageCount();
            preview->reject();
        });
        view->PrintPreview(0);
        QCOMPARE(pages, 1);
    }

    void copyAndPasteBetweenViews()
    {
        TCell other;
        other.resize(600, 400);
        view->SetSelection({1, 1, 5, 5});
        // With AllowCopy off, CopySelection refuses and returns false.
        view->AllowCopy = false;
        QVERIFY(!view->CopySelection());
        view->AllowCopy = true;
        QVERIFY(view->CopySelection());
        other.SetCurrentCell(2, 2);
        QVERIFY(other.PasteAtCurrent());
        QCOMPARE(other.Workbook().CellText(2, 2, 0), QStringLiteral("组织统计表"));
        // Pasting at (2,2) moves the sample's title merge {1,1,5,1} by one column and one row.
        QCOMPARE(other.Workbook().MergedRange(3, 2, 0), (TCellRange{2, 2, 6, 2}));
        // After the paste, the selection covers the whole 5 by 5 block that was pasted.
        QCOMPARE(other.Selection(), (TCellRange{2, 2, 6, 6}));
        other.SetWorkbookReadonly(true);
        QVERIFY(!other.PasteAtCurrent());
        // A refused cut must leave the source cells untouched.
        view->AllowCut = false;
        QVERIFY(!view->CutSelection());
        QCOMPARE(view->Workbook().CellText(1, 1, 0), QStringLiteral("组织统计表"));
    }
};

QTEST_MAIN(TestWorkbookView)
#include "tst_workbook_view.moc"

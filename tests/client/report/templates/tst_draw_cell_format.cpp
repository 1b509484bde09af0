// The drawing editor's cell-format dialog, offscreen through the printed
// sheet's own pop-up menu: font, alignment, frame and decimals reach the
// chosen cells and no other, are kept by saving, and "取消" changes nothing.

#include "client/report/templates/ui/FrmDrawCell.h"
#include "client/report/workbook/view/Cell.h"
#include "client/report/workbook/view/CellFormatDialog.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/database/SqlExec.h"

#include "tests/support/ModalWindows.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {

// Drives the drawing editor's grid offscreen against a fresh test database that holds one template
// row, and reaches the format dialog only through the cell's pop-up menu. The menu hook stands in
// for showing the menu: it records every entry and returns the one whose text equals g_menuPick,
// so popUp sets the pick before it sends the event. Each dialog handler is registered with OnModal
// before the pop-up that opens the dialog. The test then checks the cells inside and around the
// selection, saves through the window's action, and opens a second window on the same database to
// read what was stored.
const QString kRptId = QStringLiteral("00010100");
// Filled by answer and cleared in init, so each test function starts with an empty list.
QStringList g_messages;
// Installed as the message-box hook: it records the text and returns true, so every question the
// window asks is answered as confirmed. The second argument is ignored.
bool answer(const QString& text, bool)
{
    g_messages << text;
    return true;
}

QString g_menuPick;
QStringList g_menuSeen;
// Rebuilds g_menuSeen from every action's text and returns the last action whose text equals
// g_menuPick, mnemonic included, or nullptr when no entry matches.
QAction* pickFromMenu(QMenu& menu)
{
    QAction* picked = nullptr;
    g_menuSeen.clear();
    for (QAction* a : menu.actions()) {
        g_menuSeen << a->text();
        if (a->text() == g_menuPick)
            picked = a;
    }
    return picked;
}

// Triggers the first QAction below the window whose text matches exactly, mnemonic included; if
// none matches, the test fails with the text as its message.
void trigger(QWidget* window, const QString& text)
{
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == text) {
            a->trigger();
            return;
        }
    QFAIL(qPrintable(text));
}

void clickCell(TCell* grid, int col, int row, Qt::KeyboardModifiers mods = {})
{
    // Clicks the middle of the cell's rectangle on the viewport. With Shift the click extends the
    // selection, as the range check after the second click shows.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, grid->CellRect(col, row).center());
}

// The pop-up menu on a cell, with the entry picked.
void popUp(TCell* grid, int col, int row, const QString& pick)
{
    // The hook reads the pick while the event is being handled, so it has to be set first.
    g_menuPick = pick;
    const QPoint at = grid->CellRect(col, row).center();
    // The viewport gets the local point and the hook the global one. sendEvent is synchronous, so
    // the picked entry's work, including a modal dialog handled by OnModal, has finished when this
    // returns.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);
}

} // namespace

class TstDrawCellFormat : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Each test function gets a new database. The template row gives TFDrawCell a report id it
        // can open.
        m_database = std::make_unique<TTestDatabase>();
        ExecSql(m_database->db(), "INSERT INTO RPTTEMPLATE (RPTID, VERSION, NAME, TYPE) VALUES (?, '1', '表', '0001')",
                {kRptId});
        SetMessageBoxHook(&answer);
        TCell::SetMenuHook(&pickFromMenu);
        g_messages.clear();
    }
    void cleanup()
    {
        // The hooks go back to nullptr so that later tests do not run this file's handlers.
        SetMessageBoxHook(nullptr);
        TCell::SetMenuHook(nullptr);
        m_database.reset();
    }

    void formatReachesTheChosenCellsAndIsSaved()
    {
        // Declared outside the block so the window reopened after the block can be compared with
        // the family the dialog picked.
        QString family;
        {
            TFDrawCell window(m_database->db(), kRptId);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Wider than the test screen, which the window is fitted into
            // when it opens: the grid beside the panels shows the cells.
            window.resize(1200, 700);
            QCoreApplication::processEvents();
            auto* grid = window.findChild<TCell*>();
            // Every workbook call below addresses sheet 1 through its last argument.
            grid->SetCurrentSheet(1);
            TWorkbook& book = grid->Workbook();
            // The arguments are column, row and sheet. (2,2) and (3,3) become the selection's
            // corners, (4,4) lies beyond it and (1,1) holds text before it.
            book.SetCellNumber(2, 2, 1, 1234.5);
            book.SetCellNumber(3, 3, 1, 7);
            book.SetCellNumber(4, 4, 1, 9);
            book.SetCellText(1, 1, 1, QStringLiteral("标题"));
            clickCell(grid, 2, 2);
            clickCell(grid, 3, 3, Qt::ShiftModifier);
            QCOMPARE(grid->Selection(), (TCellRange{2, 2, 3, 3}));

            // The handler takes the last family in the font list, so the checks compare against
            // whatever that family is instead of a fixed name.
            OnModal<TCellFormatDialog>([&family](TCellFormatDialog* d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("单元格格式"));
                QVERIFY(!d->chkBold->isChecked());
                family = d->cbFont->itemText(d->cbFont->count() - 1);
                d->cbFont->setCurrentText(family);
                d->cbSize->setCurrentText(QStringLiteral("16"));
                QTest::mouseClick(d->chkBold, Qt::LeftButton);
                d->cbHorizontal->setCurrentText(QStringLiteral("居中"));
                d->cbVertical->setCurrentText(QStringLiteral("顶端对齐"));
                QTest::mouseClick(d->chkOutline, Qt::LeftButton);
                d->cbLine->setCurrentText(QStringLiteral("粗线"));
                // Two decimals turn 1234.5 into "1234.50" and 7 into "7.00", as checked below,
                // while the stored number stays 1234.5.
                QTest::mouseClick(d->chkDecimals, Qt::LeftButton);
                d->spDecimals->setValue(2);
                QTest::mouseClick(d->btnOk, Qt::LeftButton);
            });
            popUp(grid, 2, 2, QStringLiteral("单元格格式(&D)..."));
            // The menu offered its other entries too, so the hook saw the cell's full menu and not
            // only the picked entry.
            QVERIFY(g_menuSeen.contains(QStringLiteral("组合单元格(&Z)")));
            QVERIFY(!family.isEmpty());
            // The trailing "*" marks unsaved changes; saving removes it, as the check after the
            // save shows.
            QCOMPARE(window.windowTitle(), QStringLiteral("子表编辑*"));

            // All four cells of the 2x2 range are checked, including (3,2) and (2,3), which were
            // never clicked.
            for (int row : {2, 3})
                for (int col : {2, 3}) {
                    QCOMPARE(book.FontName(book.CellFont(col, row, 1)), family);
                    QCOMPARE(book.CellFontSize(col, row, 1), 16.0);
                    QCOMPARE(book.CellFontStyle(col, row, 1), int(CellStyle::Bold));
                    QCOMPARE(book.CellAlign(col, row, 1), CellAlign::Center | CellAlign::Top);
                }
            QCOMPARE(book.CellText(2, 2, 1), QStringLiteral("1234.50"));
            QCOMPARE(book.CellText(3, 3, 1), QStringLiteral("7.00"));
            QCOMPARE(book.CellNumber(2, 2, 1), 1234.5);
            // The outline only: thick outside, nothing between the cells.
            QCOMPARE(book.CellBorder(2, 2, 1, SideLeft), int(BorderThick));
            QCOMPARE(book.CellBorder(2, 2, 1, SideTop), int(BorderThick));
            // The right side of (2,2) faces (3,2) inside the range, so an outline leaves it empty.
            QCOMPARE(book.CellBorder(2, 2, 1, SideRight), int(BorderNone));
            QCOMPARE(book.CellBorder(3, 3, 1, SideRight), int(BorderThick));
            QCOMPARE(book.CellBorder(3, 3, 1, SideBottom), int(BorderThick));
            QCOMPARE(book.CellBorder(3, 3, 1, SideLeft), int(BorderNone));
            // Outside the selection nothing changed, on either side of it.
            for (const auto& [col, row] : {std::pair{4, 4}, std::pair{1, 1}, std::pair{4, 2}}) {
                QCOMPARE(book.CellFontStyle(col, row, 1), 0);
                QCOMPARE(book.CellAlign(col, row, 1), 0);
                // Only inequality is checked, since this test does not fix the default size.
                QVERIFY(book.CellFontSize(col, row, 1) != 16.0);
                for (int side = SideLeft; side <= SideBottom; ++side)
                    QCOMPARE(book.CellBorder(col, row, 1, side), int(BorderNone));
            }
            QCOMPARE(book.CellText(4, 4, 1), QStringLiteral("9"));

            // "取消" leaves the cells as they are.
            OnModal<TCellFormatDialog>([](TCellFormatDialog* d) {
                QVERIFY(d->chkBold->isChecked()); // opens on the current cell's format
                // Bold is switched off and the dialog is cancelled, so the cell must still be bold
                // afterwards.
                QTest::mouseClick(d->chkBold, Qt::LeftButton);
                QTest::mouseClick(d->btnCancel, Qt::LeftButton);
            });
            popUp(grid, 2, 2, QStringLiteral("单元格格式(&D)..."));
            QCOMPARE(book.CellFontStyle(2, 2, 1), int(CellStyle::Bold));
            // The save runs through the window's own action, looked up by its text.
            trigger(&window, QStringLiteral("保存模板"));
            QCOMPARE(window.windowTitle(), QStringLiteral("子表编辑"));
        }
        // Opened again from the database: the format was saved with the sheet.
        TFDrawCell again(m_database->db(), kRptId);
        // std::as_const selects the const Workbook() accessor, so the reopened sheet is only read,
        // and the window is never shown.
        const TWorkbook& book = std::as_const(*again.findChild<TCell*>()).Workbook();
        QCOMPARE(book.FontName(book.CellFont(3, 3, 1)), family);
        QCOMPARE(book.CellFontStyle(3, 3, 1), int(CellStyle::Bold));
        QCOMPARE(book.CellAlign(2, 2, 1), CellAlign::Center | CellAlign::Top);
        QCOMPARE(book.CellText(2, 2, 1), QStringLiteral("1234.50"));
        QCOMPARE(book.CellBorder(3, 3, 1, SideBottom), int(BorderThick));
    }

private:
    std::unique_ptr<TTestDatabase> m_database;
};

QTEST_MAIN(TstDrawCellFormat)
#include "tst_draw_cell_format.moc"

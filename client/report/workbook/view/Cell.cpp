/*
 * A spreadsheet view over one TWorkbook: a scroll area whose scroll bar values are the first shown
 * data column and row minus one, with a tab bar of sheet labels in a strip below the viewport.
 * Column 0 and row 0 of each sheet are the headers, so data cells run from 1 to count minus one.
 * The view keeps an anchor, a current cell and a selection grown to whole merges, and emits
 * OnSelChanged only when the selection really changes. Drawing goes to PaintSheetArea; typing
 * opens a QLineEdit over the cell, and FinishEdit writes its text back. Copies go to one clip
 * shared by all views.
 */
#include "client/report/workbook/view/Cell.h"

#include "client/report/workbook/CellMeasure.h"
#include "client/report/workbook/SheetRenderer.h"
#include "client/report/workbook/view/CellPrinting.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/errors/VarnelError.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTabBar>

namespace {
// Pixel height of the strip reserved by the bottom viewport margin; resizeEvent puts the tab bar
// in it.
constexpr int TabBarHeight = 26;

// One clipboard for every view of the program, so a range copied in one
// workbook can be pasted into another.
std::optional<TCellClip>& sharedClip()
{
    // Built on first use and kept for the program's life; it stays empty until the first copy, so
    // PasteAtCurrent does nothing before then.
    static std::optional<TCellClip> clip;
    return clip;
}

// Shared by all views; when set, showMenu hands the built menu to it instead of running exec, and
// treats its returned action as the one chosen.
TCell::TMenuHook menuHook = nullptr;
} // namespace

void TCell::SetMenuHook(TMenuHook hook) { menuHook = hook; }

TCell::TCell(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // The bottom margin stops the viewport from covering the tab bar.
    setViewportMargins(0, 0, 0, TabBarHeight);
    viewport()->setMouseTracking(false);
    m_tabs = new QTabBar(this);
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setExpanding(false);
    m_tabs->setContextMenuPolicy(Qt::CustomContextMenu);
    // The check against CurrentSheet keeps a tab change that only mirrors the book from calling
    // SetCurrentSheet again, which would commit the edit and reset the cursor.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < m_book.SheetCount() && index != m_book.CurrentSheet())
            SetCurrentSheet(index);
    });
    // The clicked tab becomes current first, so the rename entry acts on that sheet; a click
    // between tabs gives index -1 and shows nothing.
    connect(m_tabs, &QTabBar::customContextMenuRequested, this, [this](QPoint pos) {
        const int index = m_tabs->tabAt(pos);
        if (index < 0)
            return;
        if (index != m_book.CurrentSheet())
            SetCurrentSheet(index);
        showMenu(m_tabs->mapToGlobal(pos), 0, 0, SectionSheetLabel);
    });
    // Builds tabs and scroll ranges for the book as it starts.
    refreshNow();
}

// The caller may change the book through the returned reference, so a refresh is queued; many
// calls in one pass give one refresh.
TWorkbook& TCell::Workbook()
{
    refreshLater();
    return m_book;
}

void TCell::Reset()
{
    // The edit is dropped rather than written, since the cell it belongs to may not exist after
    // the book is replaced.
    FinishEdit(false);
    m_book.Reset();
    SetCurrentSheet(0);
}

void TCell::LoadFromBuffer(const QByteArray& bytes)
{
    FinishEdit(false);
    m_book.LoadFromBuffer(bytes);
    SetCurrentSheet(m_book.CurrentSheet());
}

void TCell::SetCurrentSheet(int sheet)
{
    // Commits into the sheet the edit began on, before the book switches.
    FinishEdit(true);
    m_book.SetCurrentSheet(sheet);
    // The cursor returns to A1; if A1 lies in a merge, coverMerges widens the selection to the
    // whole merge.
    m_curCol = m_curRow = m_anchorCol = m_anchorRow = 1;
    m_selection = coverMerges({1, 1, 1, 1});
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    refreshNow();
    emit OnSheetChanged(sheet);
    emitSelectionIfChanged();
}

void TCell::refreshLater()
{
    // m_refreshPending folds repeated requests into one queued call until refreshNow clears it.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(
        this, [this] { refreshNow(); }, Qt::QueuedConnection);
}

void TCell::refreshNow()
{
    m_refreshPending = false;
    syncTabs();
    const TSheet& s = sheet();
    // At least 1 even for an empty sheet. Example: columnCount 11 gives lastCol 10, scroll range
    // 0..9, and scroll value 4 shows column 5 first.
    const int lastCol = std::max(1, s.columnCount() - 1), lastRow = std::max(1, s.rowCount() - 1);
    // After the sheet shrank, the cursor is pulled inside and the selection falls back to the
    // single current cell.
    if (m_curCol > lastCol || m_curRow > lastRow || !m_selection.isValid() || m_selection.col2 > lastCol
        || m_selection.row2 > lastRow) {
        m_curCol = std::min(m_curCol, lastCol);
        m_curRow = std::min(m_curRow, lastRow);
        m_anchorCol = m_curCol;
        m_anchorRow = m_curRow;
        m_selection = {m_curCol, m_curRow, m_curCol, m_curRow};
    }
    horizontalScrollBar()->setRange(0, lastCol - 1);
    verticalScrollBar()->setRange(0, lastRow - 1);
    const TCellRange area = visibleArea();
    // One page step scrolls by the number of columns or rows now shown.
    horizontalScrollBar()->setPageStep(std::max(1, area.columns()));
    verticalScrollBar()->setPageStep(std::max(1, area.rows()));
    viewport()->update();
}

void TCell::syncTabs()
{
    // Without blocking, setCurrentIndex and removeTab would fire currentChanged and switch sheets
    // in the middle of the rebuild.
    const QSignalBlocker block(m_tabs);
    while (m_tabs->count() > m_book.SheetCount())
        m_tabs->removeTab(m_tabs->count() - 1);
    while (m_tabs->count() < m_book.SheetCount())
        m_tabs->addTab(QString());
    for (int i = 0; i < m_book.SheetCount(); ++i)
        if (m_tabs->tabText(i) != m_book.SheetLabel(i))
            m_tabs->setTabText(i, m_book.SheetLabel(i));
    m_tabs->setCurrentIndex(m_book.CurrentSheet());
}

TCellRange TCell::visibleArea() const
{
    const TSheet& s = sheet();
    // No data cells gives an invalid range, which paintEvent, hitTest and CellRect treat as
    // nothing shown.
    if (s.columnCount() < 2 || s.rowCount() < 2)
        return {};
    TCellRange a;
    a.col1 = std::clamp(horizontalScrollBar()->value() + 1, 1, s.columnCount() - 1);
    a.row1 = std::clamp(verticalScrollBar()->value() + 1, 1, s.rowCount() - 1);
    a.col2 = a.col1;
    // Columns are added while the right edge is still inside the viewport, so the last one may be
    // cut off. Example: header 30, widths 64, viewport 200: 94, then 158, then 222 stops, giving
    // columns 1..3.
    for (int x = s.columnWidth(0) + s.columnWidth(a.col1); a.col2 + 1 < s.columnCount() && x < viewport()->width();)
        x += s.columnWidth(++a.col2);
    a.row2 = a.row1;
    for (int y = s.rowHeight(0) + s.rowHeight(a.row1); a.row2 + 1 < s.rowCount() && y < viewport()->height();)
        y += s.rowHeight(++a.row2);
    return a;
}

TCell::Hit TCell::hitTest(QPoint pos) const
{
    const TSheet& s = sheet();
    const TCellRange a = visibleArea();
    Hit h;
    // A point over no shown column or row leaves that coordinate at Hit's default.
    if (pos.x() >= 0 && pos.x() < s.columnWidth(0))
        h.col = 0;
    else if (a.isValid())
        for (int c = a.col1, x = s.columnWidth(0); c <= a.col2; x += s.columnWidth(c), ++c)
            if (pos.x() >= x && pos.x() < x + s.columnWidth(c)) {
                h.col = c;
                break;
            }
    if (pos.y() >= 0 && pos.y() < s.rowHeight(0))
        h.row = 0;
    else if (a.isValid())
        for (int r = a.row1, y = s.rowHeight(0); r <= a.row2; y += s.rowHeight(r), ++r)
            if (pos.y() >= y && pos.y() < y + s.rowHeight(r)) {
                h.row = r;
                break;
            }
    return h;
}

// Returns the rectangle of the whole merge holding the cell, in viewport pixels, or an empty one
// when the merge is off screen.
QRect TCell::CellRect(int col, int row) const
{
    const TSheet& s = sheet();
    const TCellRange a = visibleArea();
    if (!a.isValid() || !s.isCell(col, row))
        return {};
    const TCellRange m = s.mergedRange(col, row);
    if (!m.intersects(a))
        return {};
    // Columns left of the first shown one are subtracted, so a merge that starts off screen gets a
    // left edge before the header's end. Example: first shown column 3, header 30, width 64:
    // xOf(2) is -34.
    auto xOf = [&](int c) {
        int x = s.columnWidth(0);
        for (int i = a.col1; i < c; ++i)
            x += s.columnWidth(i);
        for (int i = c; i < a.col1; ++i)
            x -= s.columnWidth(i);
        return x;
    };
    auto yOf = [&](int r) {
        int y = s.rowHeight(0);
        for (int i = a.row1; i < r; ++i)
            y += s.rowHeight(i);
        for (int i = r; i < a.row1; ++i)
            y -= s.rowHeight(i);
        return y;
    };
    // Right and bottom are one pixel before the next column and row, as QRect corners are
    // inclusive.
    return QRect(QPoint(xOf(m.col1), yOf(m.row1)), QPoint(xOf(m.col2 + 1) - 1, yOf(m.row2 + 1) - 1));
}

TCellRange TCell::coverMerges(TCellRange r) const
{
    // Repeats until nothing grows, as widening for one merge may make the range touch another.
    // Example: (2,2)-(2,2) with merges (2,2)-(3,3) and (3,3)-(5,3) ends as (2,2)-(5,3).
    for (bool grew = true; grew;) {
        grew = false;
        for (const TCellRange& m : sheet().merges())
            if (m.intersects(r)) {
                const TCellRange u = TCellRange::normalized(std::min(r.col1, m.col1), std::min(r.row1, m.row1),
                                                            std::max(r.col2, m.col2), std::max(r.row2, m.row2));
                if (!(u == r)) {
                    r = u;
                    grew = true;
                }
            }
    }
    return r;
}

void TCell::select(int col, int row, bool extend)
{
    const TSheet& s = sheet();
    // Out-of-range targets, such as moving left from column 1, are clamped to the data cells.
    col = std::clamp(col, 1, std::max(1, s.columnCount() - 1));
    row = std::clamp(row, 1, std::max(1, s.rowCount() - 1));
    if (!extend) {
        m_anchorCol = col;
        m_anchorRow = row;
    }
    m_curCol = col;
    m_curRow = row;
    // The current cell stays where it was put, while the selection runs from the anchor to it in
    // either direction.
    m_selection = coverMerges(TCellRange::normalized(m_anchorCol, m_anchorRow, col, row));
    viewport()->update();
    emitSelectionIfChanged();
}

void TCell::emitSelectionIfChanged()
{
    // Keeps listeners from hearing the same range twice.
    if (m_selection == m_lastReported)
        return;
    m_lastReported = m_selection;
    emit OnSelChanged(m_selection.col1, m_selection.row1, m_selection.col2, m_selection.row2);
}

void TCell::SetCurrentCell(int col, int row)
{
    FinishEdit(true);
    select(col, row, false);
    ensureVisible(col, row);
}

void TCell::SelectedRange(int& col1, int& row1, int& col2, int& row2) const
{
    col1 = m_selection.col1;
    row1 = m_selection.row1;
    col2 = m_selection.col2;
    row2 = m_selection.row2;
}

void TCell::SetSelection(const TCellRange& range)
{
    const TSheet& s = sheet();
    // Both corners must be real cells of the current sheet, otherwise EConvertError names the
    // sheet.
    if (!range.isValid() || !s.isCell(range.col1, range.row1) || !s.isCell(range.col2, range.row2))
        throw EConvertError(QStringLiteral("选择的区域不在表页“%1”的范围内").arg(s.label));
    m_anchorCol = range.col1;
    m_anchorRow = range.row1;
    // The current cell becomes the range's first corner; the final selection may be larger once
    // merges are covered.
    m_curCol = range.col1;
    m_curRow = range.row1;
    m_selection = coverMerges(range);
    viewport()->update();
    emitSelectionIfChanged();
}

// Scrolls only as far as needed: back so the target is first, or forward to the smallest start
// from which the target still fits whole beside the header.
void TCell::ensureVisible(int col, int row)
{
    const TSheet& s = sheet();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    if (col < h->value() + 1)
        h->setValue(col - 1);
    else {
        // Example: viewport 200, header 30, widths 64, col 10: room 106, then 42 after taking
        // column 9, and column 8 no longer fits, so the first shown column becomes at least 9.
        int first = col, room = viewport()->width() - s.columnWidth(0) - s.columnWidth(col);
        while (first > 1 && room - s.columnWidth(first - 1) >= 0)
            room -= s.columnWidth(--first);
        if (h->value() + 1 < first)
            h->setValue(first - 1);
    }
    if (row < v->value() + 1)
        v->setValue(row - 1);
    else {
        int first = row, room = viewport()->height() - s.rowHeight(0) - s.rowHeight(row);
        while (first > 1 && room - s.rowHeight(first - 1) >= 0)
            room -= s.rowHeight(--first);
        if (v->value() + 1 < first)
            v->setValue(first - 1);
    }
}

void TCell::moveCurrent(int dCol, int dRow, bool extend)
{
    // Moving out of a merge goes to the cell beyond its edge.
    const TCellRange m = sheet().mergedRange(m_curCol, m_curRow);
    // Example: current cell (2,2) in merge (2,2)-(4,3); Right gives column 5, Down gives row 4.
    const int col = dCol > 0 ? m.col2 + dCol : dCol < 0 ? m.col1 + dCol : m_curCol;
    const int row = dRow > 0 ? m.row2 + dRow : dRow < 0 ? m.row1 + dRow : m_curRow;
    select(col, row, extend);
    // Uses the clamped cursor, not the computed target.
    ensureVisible(m_curCol, m_curRow);
}

void TCell::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::white);
    const TCellRange area = visibleArea();
    if (!area.isValid())
        return;
    TRenderOptions o;
    o.headers = true;
    // Ratio between workbook units per inch and the screen's dots per inch, so cell fonts scale to
    // the display.
    o.fontScale = WorkbookUnitsPerInch / viewport()->logicalDpiY();
    o.selection = m_selection;
    o.currentCol = m_curCol;
    o.currentRow = m_curRow;
    PaintSheetArea(p, m_book, m_book.CurrentSheet(), area, o);
}

void TCell::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    const QRect vg = viewport()->geometry();
    // Places the tab bar right under the viewport, inside the reserved margin; refreshNow then
    // recounts the shown area for the new size.
    m_tabs->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), TabBarHeight);
    refreshNow();
}

// Painting is computed from the scroll values, so the pixel deltas are unused; an open editor is
// committed because it would no longer sit over its cell.
void TCell::scrollContentsBy(int, int)
{
    if (m_editor)
        FinishEdit(true);
    viewport()->update();
}

void TCell::mousePressEvent(QMouseEvent* e)
{
    if (m_editor)
        FinishEdit(true);
    setFocus();
    if (e->button() != Qt::LeftButton)
        return;
    const Hit h = hitTest(e->position().toPoint());
    const TSheet& s = sheet();
    const bool extend = e->modifiers() & Qt::ShiftModifier;
    // Only a press on a data cell starts a drag; the corner header does nothing.
    if (h.col > 0 && h.row > 0) {
        select(h.col, h.row, extend);
        m_dragging = true;
    } else if (h.col == 0 && h.row > 0) { // a whole row
        if (!extend) {
            m_anchorCol = 1;
            m_anchorRow = h.row;
        }
        select(s.columnCount() - 1, h.row, true);
        // Set after select, so the current cell is the row's first cell though select placed it at
        // the last column.
        m_curCol = 1;
    } else if (h.row == 0 && h.col > 0) { // a whole column
        if (!extend) {
            m_anchorCol = h.col;
            m_anchorRow = 1;
        }
        select(h.col, s.rowCount() - 1, true);
        m_curRow = 1;
    }
}

void TCell::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_dragging)
        return;
    const Hit h = hitTest(e->position().toPoint());
    if (h.col > 0 && h.row > 0 && (h.col != m_curCol || h.row != m_curRow))
        select(h.col, h.row, true);
}

void TCell::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        // Reports the cell the drag ended on, only for drags begun on a data cell.
        emit OnMouseLClick(m_curCol, m_curRow);
    }
}

void TCell::mouseDoubleClickEvent(QMouseEvent* e)
{
    const Hit h = hitTest(e->position().toPoint());
    if (e->button() != Qt::LeftButton || h.col <= 0 || h.row <= 0)
        return;
    // A click inside a one-cell selection keeps it; anything else collapses to the clicked cell.
    if (!IsCellInSelection(h.col, h.row) || !m_selection.isSingleCell())
        select(h.col, h.row, false);
    emit OnMouseDblClick(h.col, h.row);
    if (!m_editor && !m_book.ReadOnly)
        StartEdit();
}

void TCell::keyPressEvent(QKeyEvent* e)
{
    // Listeners hear every key before the view acts on it.
    emit OnKeyDown(e->key(), e->modifiers());
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    if (e->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    if (e->matches(QKeySequence::Cut)) {
        CutSelection();
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        PasteAtCurrent();
        return;
    }
    switch (e->key()) {
    case Qt::Key_Left: moveCurrent(-1, 0, shift); return;
    case Qt::Key_Right: moveCurrent(1, 0, shift); return;
    case Qt::Key_Up: moveCurrent(0, -1, shift); return;
    case Qt::Key_Down: moveCurrent(0, 1, shift); return;
    case Qt::Key_Return:
    // Enter moves down and Shift+Enter up, always collapsing the selection.
    case Qt::Key_Enter: moveCurrent(0, shift ? -1 : 1, false); return;
    case Qt::Key_Tab: moveCurrent(1, 0, false); return;
    case Qt::Key_F2: StartEdit(); return;
    case Qt::Key_Delete:
        if (!m_book.ReadOnly) {
            // Clears the text of every cell in the selection, one at a time.
            for (int r = m_selection.row1; r <= m_selection.row2; ++r)
                for (int c = m_selection.col1; c <= m_selection.col2; ++c)
                    m_book.SetCellText(c, r, m_book.CurrentSheet(), QString());
            viewport()->update();
        }
        return;
    default: break;
    }
    const QString text = e->text();
    // A printable key without Ctrl or Alt opens the editor with that character as its whole text.
    if (!text.isEmpty() && text.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        StartEdit(text, true);
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

// Fails when read-only, already editing, or when the cell still has no rectangle after scrolling.
// A merge is edited through its top-left cell, and the sheet is recorded so the text goes back
// there.
bool TCell::StartEdit(const QString& initialText, bool replace)
{
    if (m_book.ReadOnly || m_editor)
        return false;
    const TCellRange m = sheet().mergedRange(m_curCol, m_curRow);
    ensureVisible(m.col1, m.row1);
    const QRect r = CellRect(m.col1, m.row1);
    if (r.isEmpty())
        return false;
    m_editCol = m.col1;
    m_editRow = m.row1;
    m_editSheet = m_book.CurrentSheet();
    m_editor = new QLineEdit(viewport());
    m_editor->setFrame(false);
    m_editor->setFont(
        MakeCellFont(m_book, sheet().cell(m.col1, m.row1), WorkbookUnitsPerInch / viewport()->logicalDpiY()));
    m_editor->setText(replace ? initialText : m_book.CellText(m.col1, m.row1, m_editSheet));
    m_editor->setGeometry(r.adjusted(1, 1, 0, 0));
    m_editor->installEventFilter(this);
    connect(m_editor, &QLineEdit::returnPressed, this, [this] {
        FinishEdit(true);
        moveCurrent(0, 1, false);
    });
    m_editor->show();
    m_editor->setFocus();
    return true;
}

void TCell::FinishEdit(bool accept)
{
    if (!m_editor)
        return;
    QLineEdit* editor = m_editor;
    m_editor = nullptr; // first, so focus changes below do not finish twice
    editor->removeEventFilter(this);
    QString text = editor->text();
    editor->hide();
    // deleteLater rather than delete, since this runs from inside the editor's own signals and
    // event filter.
    editor->deleteLater();
    setFocus();
    // Nothing is written on cancel, or when the sheet or cell went away while editing.
    if (!accept || m_editSheet >= m_book.SheetCount() || !m_book.Sheet(m_editSheet).isCell(m_editCol, m_editRow))
        return;
    bool approve = true;
    // A listener may set approve to false to reject the text.
    emit OnEditFinish(m_editCol, m_editRow, text, approve);
    if (!approve)
        return;
    bool isNumber = false;
    // Example: "  12.5 " into a number cell stores 12.5; into a text cell it is stored untrimmed
    // as typed.
    const double value = text.trimmed().toDouble(&isNumber);
    if (isNumber && m_book.CellHasNumber(m_editCol, m_editRow, m_editSheet))
        m_book.SetCellNumber(m_editCol, m_editRow, m_editSheet, value); // a number cell stays a number
    else
        m_book.SetCellText(m_editCol, m_editRow, m_editSheet, text);
    viewport()->update();
}

bool TCell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            FinishEdit(false);
            // Escape is eaten so it reaches nothing else.
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
            FinishEdit(true);
            moveCurrent(1, 0, false);
            return true;
        }
        if (event->type() == QEvent::FocusOut) {
            FinishEdit(true);
            // Returns false so the focus-out still reaches the editor after its text is committed.
            return false;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool TCell::CopySelection()
{
    if (!AllowCopy)
        return false;
    // The full clip goes to the shared store for pasting between views; the system clipboard gets
    // only text.
    sharedClip() = CopyRange(m_book, m_book.CurrentSheet(), m_selection);
    QStringList lines;
    for (int r = m_selection.row1; r <= m_selection.row2; ++r) {
        QStringList cells;
        for (int c = m_selection.col1; c <= m_selection.col2; ++c)
            cells << m_book.CellText(c, r, m_book.CurrentSheet());
        // Example: a 2 by 2 block becomes "a\tb\nc\td", tabs between cells and newlines between
        // rows.
        lines << cells.join(QLatin1Char('\t'));
    }
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->setText(lines.join(QLatin1Char('\n')));
    return true;
}

bool TCell::CutSelection()
{
    if (!AllowCut || m_book.ReadOnly || !CopySelection())
        return false;
    TSheet& s = m_book.Sheet(m_book.CurrentSheet());
    // Merges in the range are removed before clearing; then the selection collapses to the current
    // cell.
    s.unmerge(m_selection);
    for (int r = m_selection.row1; r <= m_selection.row2; ++r)
        for (int c = m_selection.col1; c <= m_selection.col2; ++c)
            s.clearCell(c, r);
    select(m_curCol, m_curRow, false);
    viewport()->update();
    return true;
}

bool TCell::PasteAtCurrent()
{
    if (m_book.ReadOnly || !sharedClip())
        return false;
    const TCellClip& clip = *sharedClip();
    // Pastes from the shared clip only, never the system clipboard text, at the selection's
    // top-left.
    PasteAt(m_book, m_book.CurrentSheet(), m_selection.col1, m_selection.row1, clip);
    refreshNow();
    // The pasted block becomes the selection; SetSelection raises EConvertError if it reaches past
    // the sheet.
    SetSelection(
        {m_selection.col1, m_selection.row1, m_selection.col1 + clip.columns - 1, m_selection.row1 + clip.rows - 1});
    return true;
}

// Meant for OnMenuStart listeners; a caption of "-" becomes a separator.
void TCell::AddMenuItem(int id, const QString& caption, int flags) { m_menuItems.append({id, caption, flags}); }

void TCell::contextMenuEvent(QContextMenuEvent* e)
{
    if (m_editor)
        FinishEdit(true);
    const Hit h = hitTest(e->pos());
    int section;
    if (h.col > 0 && h.row > 0) {
        section = SectionCell;
        // A right-click inside the selection keeps it, so menu commands act on the whole range.
        if (!IsCellInSelection(h.col, h.row))
            select(h.col, h.row, false);
    } else if (h.row == 0 && h.col > 0)
        section = SectionColumnHeader;
    else if (h.col == 0 && h.row > 0)
        section = SectionRowHeader;
    else
        return;
    showMenu(e->globalPos(), h.col, h.row, section);
}

void TCell::showMenu(QPoint globalPos, int col, int row, int section)
{
    // The list is rebuilt for each menu; listeners fill it through AddMenuItem while OnMenuStart
    // is handled.
    m_menuItems.clear();
    if (section == SectionSheetLabel && !m_book.ReadOnly)
        m_menuItems.append({RenameSheetMenuId, QStringLiteral("重命名(&R)..."), 0});
    emit OnMenuStart(col, row, section);
    if (m_menuItems.isEmpty())
        return;
    QMenu menu(this);
    for (const MenuItem& item : m_menuItems) {
        if (item.caption == QLatin1String("-")) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(item.caption);
        a->setData(item.id);
        a->setCheckable(item.flags & MenuChecked);
        a->setChecked(item.flags & MenuChecked);
        a->setEnabled(!(item.flags & MenuGrayed));
    }
    // A chosen but greyed action is ignored.
    QAction* chosen = menuHook ? menuHook(menu) : menu.exec(globalPos);
    if (!chosen || !chosen->isEnabled())
        return;
    const int id = chosen->data().toInt();
    // Rename is handled here; every other id goes to OnMenuCommand, with column and row 0 for tab
    // menus.
    if (section == SectionSheetLabel && id == RenameSheetMenuId) {
        const int current = m_book.CurrentSheet();
        bool ok = false;
        const QString label = QInputDialog::getText(this, QStringLiteral("设置页签"), QStringLiteral("设置当前页签"),
                                                    QLineEdit::Normal, m_book.SheetLabel(current), &ok);
        if (ok)
            RenameSheet(current, label);
        return;
    }
    emit OnMenuCommand(col, row, id);
}

bool TCell::RenameSheet(int sheet, const QString& label)
{
    // A label of spaces is rejected as empty; other labels are passed on as typed.
    if (label.trimmed().isEmpty()) {
        ShowInfo(this, QStringLiteral("页签不可以为空，请输入"));
        return false;
    }
    m_book.SetSheetLabel(sheet, label);
    syncTabs();
    return true;
}

bool TCell::PageSetupDialog()
{
    const bool changed = ShowPageSetupDialog(this, m_book, m_book.CurrentSheet());
    // Repaints, since the dialog may change what the sheet shows; returns the dialog's result.
    viewport()->update();
    return changed;
}

void TCell::PrintPreview(int sheet) { ShowPrintPreview(this, m_book, sheet); }

bool TCell::Print(int sheet, bool askPrinter) { return PrintSheet(this, m_book, sheet, askPrinter); }

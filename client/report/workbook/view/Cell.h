#pragma once
// The workbook view the report windows embed: a cell grid with headers,
// sheet tabs, selection, in-place editing, a pop-up menu the owner fills per
// section, copying and pasting, and the print dialogs. The workbook itself
// is reached through Workbook(); changes made there show on the next paint.

#include "client/report/workbook/CellClip.h"
#include "client/report/workbook/Workbook.h"

#include <QAbstractScrollArea>

#include <optional>

class QAction;
class QLineEdit;
class QMenu;
class QTabBar;

class TCell : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum MenuFlag : int { MenuChecked = 1, MenuGrayed = 2 };
    // Where the pop-up menu was asked for.
    enum MenuSection : int { SectionCell = 0, SectionColumnHeader = 1, SectionRowHeader = 2, SectionSheetLabel = 3 };
    static constexpr int RenameSheetMenuId = -1; // the tab menu's own item

    explicit TCell(QWidget* parent = nullptr);

    TWorkbook& Workbook(); // the view refreshes after the caller's changes
    const TWorkbook& Workbook() const { return m_book; }
    void Reset();
    void LoadFromBuffer(const QByteArray& bytes);
    QByteArray SaveToBuffer() const { return m_book.SaveToBuffer(); }
    int CurrentSheet() const { return m_book.CurrentSheet(); }
    void SetCurrentSheet(int sheet);

    // Selection
    int CurrentColumn() const { return m_curCol; }
    int CurrentRow() const { return m_curRow; }
    void SetCurrentCell(int col, int row);
    void SelectedRange(int& col1, int& row1, int& col2, int& row2) const;
    TCellRange Selection() const { return m_selection; }
    void SetSelection(const TCellRange& range);
    bool IsCellInSelection(int col, int row) const { return m_selection.contains(col, row); }

    // Copying inside and between views (AllowCopy / AllowCut switch it off).
    bool AllowCopy = true;
    bool AllowCut = true;
    bool CopySelection();
    bool CutSelection();
    bool PasteAtCurrent();

    // Read-only shows results: no editing, cutting, pasting or clearing.
    bool WorkbookReadonly() const { return m_book.ReadOnly; }
    void SetWorkbookReadonly(bool readOnly) { m_book.ReadOnly = readOnly; }

    // Editing
    bool StartEdit(const QString& initialText = {}, bool replace = false);
    void FinishEdit(bool accept);
    bool IsEditing() const { return m_editor != nullptr; }
    QLineEdit* Editor() const { return m_editor; }

    // The pop-up menu: owners add items while handling OnMenuStart.
    void AddMenuItem(int id, const QString& caption, int flags = 0); // caption "-" is a separator
    // Renames a sheet as the tab menu does; an empty label is refused with a message.
    bool RenameSheet(int sheet, const QString& label);

    // Printing
    bool PageSetupDialog();
    void PrintPreview(int sheet);
    bool Print(int sheet, bool askPrinter = true);

    // Where a cell (or its merge) is drawn in the viewport; empty when not shown.
    QRect CellRect(int col, int row) const;
    QTabBar* SheetTabs() const { return m_tabs; }

    // Tests choose from the pop-up menu instead of a person: the hook gets the
    // menu as it would show and returns the chosen action (or nullptr).
    using TMenuHook = QAction* (*)(QMenu& menu);
    static void SetMenuHook(TMenuHook hook);

signals:
    void OnMouseLClick(int col, int row);
    void OnMouseDblClick(int col, int row);
    // The text may be changed; approve false keeps the cell as it was.
    void OnEditFinish(int col, int row, QString& text, bool& approve);
    void OnSelChanged(int col1, int row1, int col2, int row2);
    void OnMenuStart(int col, int row, int section);
    void OnMenuCommand(int col, int row, int id);
    void OnKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void OnSheetChanged(int sheet);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int, int) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Hit {
        int col = -1, row = -1;
    }; // 0 = a header, -1 = beyond the sheet
    const TSheet& sheet() const { return m_book.Sheet(m_book.CurrentSheet()); }
    Hit hitTest(QPoint viewportPos) const;
    TCellRange visibleArea() const;
    TCellRange coverMerges(TCellRange r) const;
    void select(int col, int row, bool extend);
    void emitSelectionIfChanged();
    void refreshLater();
    void refreshNow();
    void ensureVisible(int col, int row);
    void moveCurrent(int dCol, int dRow, bool extend);
    void showMenu(QPoint globalPos, int col, int row, int section);
    void syncTabs();

    TWorkbook m_book;
    int m_curCol = 1, m_curRow = 1;
    int m_anchorCol = 1, m_anchorRow = 1;
    TCellRange m_selection{1, 1, 1, 1};
    TCellRange m_lastReported{1, 1, 1, 1};
    bool m_dragging = false;
    bool m_refreshPending = false;
    QLineEdit* m_editor = nullptr;
    int m_editCol = 0, m_editRow = 0, m_editSheet = 0;
    QTabBar* m_tabs = nullptr;
    struct MenuItem {
        int id;
        QString caption;
        int flags;
    };
    QList<MenuItem> m_menuItems;
    std::optional<TCellClip> m_clip;
};

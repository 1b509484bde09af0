#pragma once
// The drawing editor of a sub-table ("子表编辑"): row and column item trees
// (a roster has column items only), table conditions, the table drawn on the
// grid after every change, saving, printing and export, and the formula
// window over the drawn cells.

#include "client/report/templates/SubTableSave.h"
#include "client/report/templates/ui/FmCheckFomula.h"

#include <QMainWindow>
#include <QPointer>
#include <QSqlDatabase>

class QAction;
class QListWidget;
class TCell;
class TDrawItemTree;
class TMeasureTree;

class TFDrawCell : public QMainWindow {
    Q_OBJECT
public:
    // A sub-table whose number ends "00" is a statistical table, any other a roster.
    TFDrawCell(QSqlDatabase db, const QString& rptId, QWidget* parent = nullptr);

    const TSubTableDesign& Design() const { return m_design; }
    bool IsModified() const { return m_modified; }
    bool IsStatistical() const { return m_statistical; }
    // Writes the workbook as xlsx or, for a ".html" path, as HTML; shows the result.
    bool ExportTo(const QString& path);
    TFCheckFomula* FormulaWindow() const { return m_formulas; }

    // Grid pop-up menu commands.
    enum MenuId : int {
        MenuNoPeriod = 101,
        MenuPeriodEnd = 102,
        MenuPeriodBeginEnd = 103,
        MenuNoVisible = 201,
        MenuNewLine = 202,
        MenuMerge = 301,
        MenuUnmerge = 302,
        MenuCellFormat = 303
    };

private:
    void buildMenus();
    void addCondition();
    void dropCondition(const QString& measureId);
    void deleteCondition();
    void fillConditions();
    void toggleNoVisible();
    void toggleNewLine();
    void editParameters();
    void togglePanel(QWidget* panel);
    void exportWithDialog();
    bool save();
    void openFormulas();
    void changed();
    void redraw();
    void updateActions();
    void cellClicked();
    void keyInGrid(int key, Qt::KeyboardModifiers modifiers);
    void selectionChanged(int col, int row);
    void editFinished(int col, int row, QString& text, bool& approve);
    void menuStart(int col, int row, int section);
    void menuCommand(int col, int row, int id);
    void closeEvent(QCloseEvent* event) override;

    QSqlDatabase m_db;
    TSubTableDesign m_design;
    bool m_statistical = true;
    bool m_modified = false;
    TCell* m_grid;
    TDrawItemTree* m_tree;
    TMeasureTree* m_measures;
    QListWidget* m_conditions;
    QAction *m_add, *m_addUnder, *m_rename, *m_delete, *m_deleteUnder, *m_up, *m_down;
    QAction *m_noVisible, *m_newLine, *m_noVisible2, *m_newLine2;
    QPointer<TFCheckFomula> m_formulas;
};

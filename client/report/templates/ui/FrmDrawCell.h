#pragma once
// The drawing editor of a statistical sub-table ("子表编辑"): row and column
// item trees, the table drawn on the grid after every change, saving, and the
// formula window over the drawn cells.

#include "client/report/templates/RptFormulas.h"
#include "client/report/templates/SubTableSave.h"

#include <QDialog>
#include <QMainWindow>
#include <QSqlDatabase>

class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TCell;

// "定义公式": the rules of one sub-table, checked and stored one at a time.
class TFCheckFomula : public QDialog {
    Q_OBJECT
public:
    TFCheckFomula(QSqlDatabase db, const QString& rptId, QWidget* parent = nullptr);

private:
    void loadRules();
    void addRule();
    void deleteRule();
    void saveRule();
    void showRule();

    QSqlDatabase m_db;
    QString m_rptId;
    QList<TCheckRuleRow> m_rules; // a new rule has CHECKID 0
    QListWidget* m_list;
    QComboBox* m_type;
    QLineEdit* m_formula;
};

class TFDrawCell : public QMainWindow {
    Q_OBJECT
public:
    TFDrawCell(QSqlDatabase db, const QString& rptId, QWidget* parent = nullptr);

    const TSubTableDesign& Design() const { return m_design; }
    bool IsModified() const { return m_modified; }

private:
    void addItem();
    void addMeasure();
    void addCondition();
    void deleteCondition();
    void fillConditions();
    void deleteItem();
    void moveItem(int step);
    void toggleNoVisible();
    void toggleNewLine();
    void renamed(QTreeWidgetItem* node, int column);
    bool save();
    void openFormulas();
    void changed();
    void redraw();
    void rebuildTree();
    void updateActions();
    // The list holding the selected item and its index there; the top list for a top node (index -1).
    QList<TDrawItem>* selectedList(int& index, int& level);
    void closeEvent(QCloseEvent* event) override;

    QSqlDatabase m_db;
    TSubTableDesign m_design;
    bool m_modified = false;
    bool m_rebuilding = false;
    TCell* m_grid;
    QTreeWidget* m_tree;
    QTreeWidget* m_measures;
    QListWidget* m_conditions;
    std::vector<TMeasureRow> m_measureRows;
    QAction *m_add, *m_delete, *m_up, *m_down, *m_noVisible, *m_newLine;
    TFCheckFomula* m_formulas = nullptr;
};

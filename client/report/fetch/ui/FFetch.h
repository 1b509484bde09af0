#pragma once
// "设计分析表模板": the analysis templates on the left, the chosen template's
// item tree in the middle (its top node is the template), the table drawn
// from the items on the right, which prints and exports; the formula window "添加公式" composes an item's formula from
// cells of the statistical sub-tables, which "选择单元格" picks on the
// sub-table itself.

#include "client/report/fetch/FetchStore.h"

#include <QDialog>
#include <QSqlDatabase>

class QAction;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QMenuBar;
class QMimeData;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QLabel;
class TCell;

#include <QTreeWidget>

// The item tree: an item dragged onto another item, or onto the top node,
// asks to move there. Drags carry the item's CONID in a mime type of their
// own; the tree never moves nodes itself, it is read again after the move.
class TFetchItemTree : public QTreeWidget {
    Q_OBJECT
public:
    static const QString MimeType;
    explicit TFetchItemTree(QWidget* parent = nullptr);

signals:
    // target is the CONID of the item dropped on, empty for the top node.
    void itemDropped(const QString& conId, const QString& target);

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class TFCellShowToSelect : public QDialog {
    Q_OBJECT
public:
    TFCellShowToSelect(QSqlDatabase db, const QString& rptId, QWidget* parent = nullptr);
    // The address picked with "确  定"; empty before.
    const QString& Address() const { return m_address; }
    TCell* Grid() const { return m_grid; }

private:
    void confirm();

    QList<TRptBlock> m_blocks;
    TCell* m_grid;
    QLabel* m_name;
    QPushButton* m_ok;
    QString m_address;
};

class TFFetchCond : public QDialog {
    Q_OBJECT
public:
    TFFetchCond(QSqlDatabase db, const QString& conId, const QString& orgCode, QWidget* parent = nullptr);

    const QList<TFetchElement>& Elements() const { return m_elements; }
    QComboBox* cbReport() const { return m_report; }
    QComboBox* cbCell() const { return m_cell; }
    QComboBox* cbPeriod() const { return m_period; }
    QTreeWidget* lvElements() const { return m_list; }
    QLabel* lblFormula() const { return m_formula; }

protected:
    void reject() override;

private:
    QPushButton* button(const QString& name, const QString& text);
    void fillCells();
    void addElement();
    void pickCell();
    void setOperator(const QString& op);
    void removeCurrent(bool all);
    void moveCurrent(int direction);
    void show(int current);
    bool save();

    TFetchStore m_store;
    QSqlDatabase m_db;
    QString m_conId;
    QList<TFetchPeriod> m_periods;
    QList<TFetchElement> m_elements;
    bool m_changed = false;
    QComboBox* m_report;
    QComboBox* m_cell;
    QComboBox* m_period;
    QTreeWidget* m_list;
    QLabel* m_formula;
};

class TFFetch : public QDialog {
    Q_OBJECT
public:
    TFFetch(QSqlDatabase db, const QString& orgCode, QWidget* parent = nullptr);

    QAction* MenuAction(const QString& text) const;
    // Writes the drawn table as a workbook, or as a web page when the path
    // ends ".html"; shows the outcome.
    bool ExportTo(const QString& path);
    TCell* Grid() const { return m_grid; }
    QListWidget* lstTemplates() const { return m_templates; }
    QTreeWidget* tvItems() const { return m_items; }

private:
    QString currentTemplate() const;
    // The selected item's CONID; empty for the top node or none.
    QString currentItem() const;
    void loadTemplates(const QString& select = {});
    void loadItems();
    // Runs a change, shows a refusal, reloads the tree keeping the item.
    template <class Change> void change(Change work, const QString& keep);
    QString askName(const QString& title, const QString& text);
    void addTemplate();
    // A name typed in the list renames the template (a taken name is refused).
    void templateNameEdited(QListWidgetItem* item);
    void renameTemplate();
    void deleteTemplate();
    void addItem();
    void renameItem();
    void deleteItem();
    void toggleSpanning();
    void editFormula();
    // A double click on an item's header cell edits that item's formula.
    void headerDoubleClicked(int col, int row);
    void exportWithDialog();
    void moveItemUnder(const QString& conId, const QString& parentId);

    TFetchStore m_store;
    QSqlDatabase m_db;
    QString m_orgCode;
    QMenuBar* m_menu;
    QListWidget* m_templates;
    TFetchItemTree* m_items;
    TCell* m_grid;
};

#pragma once
// The code maintenance window ("代码维护"): the code groups with the code
// tables the installation defined itself on the left; the codes of the
// selected table as a tree and as a list on the right; commands for new and
// changed code tables and for new, changed and deleted codes.

#include <QDialog>
#include <QSqlDatabase>

#include <memory>

class QAction;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class IStructureManager;
class TBusiness;
class TCodeTableEditor;
class TDBTable;
class TFastTreeView;
class TOpenStructure;

class TfrmCodeOpen : public QDialog {
    Q_OBJECT
public:
    TfrmCodeOpen(QSqlDatabase db, TOpenStructure* structure, IStructureManager* manager, QWidget* parent = nullptr);
    ~TfrmCodeOpen() override;

    // Selects a code table in the left tree (loading its codes); false when
    // it is not listed.
    bool SelectTable(const QString& name);
    TDBTable* SelectedTable() const;
    TBusiness* SelectedGroup() const;
    void SelectCode(const QString& code);
    QString SelectedCode() const { return m_selectedCode; }

    void NewCodeSet();
    void ChangeCodeSet();
    void NewCode();
    void ChangeCode();
    void DeleteCode();

    QTreeWidget* tvGroups;
    QTabWidget* pcCodes;
    TFastTreeView* tvCodes;
    QTableWidget* grdCodes;
    QAction* actNewSet;
    QAction* actChangeSet;
    QAction* actNewCode;
    QAction* actChangeCode;
    QAction* actDeleteCode;
    QAction* actExit;

private:
    void fillGroups();
    QTreeWidgetItem* addTableNode(QTreeWidgetItem* group, TDBTable* table);
    void onGroupSelected();
    void loadCodes();

    QSqlDatabase m_db;
    TOpenStructure* m_structure;
    IStructureManager* m_manager;
    std::unique_ptr<TCodeTableEditor> m_editor;
    QString m_selectedCode;
    bool m_loading = false;
};

#pragma once
// "信息集维护": the installation's own information sets and items, created
// and changed through the structure manager; an item marked used brings its
// set into the business ("引用"). The set and item dialogs check the entries
// before anything is stored.

#include "client/shell/ui/FmBasicForm.h"

#include <QSqlDatabase>

class IStructureManager;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TCustomStructure;
class TDBField;
class TDBTable;
class TOpenStructure;
class TBusiness;

class TfrmOpenStructureTable : public TFmBasicForm {
    Q_OBJECT
public:
    // A new set of the business when table is null, otherwise the set to change.
    TfrmOpenStructureTable(const QSqlDatabase& db, IStructureManager* manager, TBusiness* business, TDBTable* table,
                           QWidget* parent = nullptr);
    QLineEdit* edtCode;
    QLineEdit* edtCaption;
    QLineEdit* edtOrder;
    QLineEdit* edtRemarks;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    TDBTable* Result() const { return m_table; }

private:
    void save();
    QSqlDatabase m_db;
    IStructureManager* m_manager;
    TBusiness* m_business;
    TDBTable* m_table;
};

class TfrmOpenStructureField : public TFmBasicForm {
    Q_OBJECT
public:
    // A new item of the set when field is null, otherwise the item to change.
    TfrmOpenStructureField(const QSqlDatabase& db, IStructureManager* manager, TOpenStructure* model, TDBTable* table,
                           TDBField* field, QWidget* parent = nullptr);
    QLineEdit* edtCode;
    QLineEdit* edtCaption;
    QComboBox* cbType;
    QLineEdit* edtSize;
    QLineEdit* edtOrder;
    QComboBox* cbCodeTable;
    QCheckBox* chkUsed;
    QCheckBox* chkNullable;
    QCheckBox* chkKey;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    TDBField* Result() const { return m_field; }

private:
    void typeChosen();
    void save();
    QSqlDatabase m_db;
    IStructureManager* m_manager;
    TDBTable* m_table;
    TDBField* m_field;
};

class TfrmOpenStructure : public TFmBasicForm {
    Q_OBJECT
public:
    TfrmOpenStructure(const QSqlDatabase& db, TOpenStructure* model, TCustomStructure* custom,
                      IStructureManager* manager, QWidget* parent = nullptr);
    QTreeWidget* TreeView;
    QTableWidget* GridFields;
    QPushButton* btnNewTable;
    QPushButton* btnEditTable;
    QPushButton* btnNewField;
    QPushButton* btnEditField;
    QPushButton* btnClose;

    // The node of a business ("PartyMember", ...) or of a set (its name).
    QTreeWidgetItem* FindNode(const QString& id) const;

private:
    void buildTree();
    void showItems();
    TDBTable* selectedSet() const;
    QTreeWidgetItem* businessNode() const;
    void newTable();
    void editTable();
    void newField();
    void editField();
    void itemChanged(TDBField* field);

    QSqlDatabase m_db;
    TOpenStructure* m_model;
    TCustomStructure* m_custom;
    IStructureManager* m_manager;
};

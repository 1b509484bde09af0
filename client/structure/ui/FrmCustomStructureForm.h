#pragma once
// "信息集引用维护": which of the installation's own sets and items each
// business shows. The item chooser moves items between "未引用信息项" and
// "已引用信息项" and stores the business's choice.

#include "client/shell/ui/FmBasicForm.h"

#include <QSqlDatabase>

class IStructureManager;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCustomBusiness;
class TCustomStructure;
class TOpenStructure;

class TfrmCustomStructureTable : public TFmBasicForm {
    Q_OBJECT
public:
    // set: the set chosen in the caller's tree, or empty to choose one here.
    TfrmCustomStructureTable(TOpenStructure* model, TCustomBusiness* business, IStructureManager* manager,
                             const QString& set, const QString& title, QWidget* parent = nullptr);
    QTreeWidget* TreeView;
    QListWidget* lstUnchosen; // "未引用信息项"
    QListWidget* lstChosen; // "已引用信息项"
    QPushButton* btnAdd; // ">"
    QPushButton* btnAddAll; // ">>"
    QPushButton* btnRemove; // "<"
    QPushButton* btnRemoveAll; // "<<"
    QPushButton* btnUp;
    QPushButton* btnDown;
    QPushButton* btnSave;
    QPushButton* btnClose;
    // The set whose items are listed.
    QString CurrentSet() const { return m_set; }
    void ChooseSet(const QString& set);

private:
    void move(QListWidget* from, QListWidget* to, bool all);
    void shift(int step);
    void save();

    TOpenStructure* m_model;
    TCustomBusiness* m_business;
    IStructureManager* m_manager;
    QString m_set;
};

class TfrmCustomStructureForm : public TFmBasicForm {
    Q_OBJECT
public:
    TfrmCustomStructureForm(TOpenStructure* model, TCustomStructure* custom, IStructureManager* manager,
                            QWidget* parent = nullptr);
    QTreeWidget* TreeView;
    QListWidget* lstItems;
    QPushButton* btnAddTable; // "引用信息集"
    QPushButton* btnDeleteTable; // "删除信息集"
    QPushButton* btnAddField; // "引用信息项"
    QPushButton* btnBusiness; // "业务设置"
    QPushButton* btnClose;
    QTreeWidgetItem* FindNode(const QString& id) const;

private:
    void buildTree();
    void showItems();
    void choose(bool forSet);
    void deleteTable();
    void orderSets();

    TOpenStructure* m_model;
    TCustomStructure* m_custom;
    IStructureManager* m_manager;
};

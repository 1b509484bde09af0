#pragma once
// The code-set dialog: a new code table of the installation in a code
// group, or the name and description of an existing one.

#include <QDialog>
#include <QSqlDatabase>

class QLineEdit;
class IStructureManager;
class TBusiness;
class TDBTable;

class TfrmOpenCodeGather : public QDialog {
    Q_OBJECT
public:
    // A new set in the group.
    TfrmOpenCodeGather(QSqlDatabase db, IStructureManager* manager, TBusiness* group, QWidget* parent = nullptr);
    // Changing the set.
    TfrmOpenCodeGather(QSqlDatabase db, IStructureManager* manager, TDBTable* table, QWidget* parent = nullptr);

    // Checks and stores; true when stored (the dialog then accepts).
    bool Save();
    TDBTable* Table() const { return m_table; }

    QLineEdit* edtNumber;
    QLineEdit* edtName;
    QLineEdit* edtDescription;

private:
    void build();

    QSqlDatabase m_db;
    IStructureManager* m_manager;
    TBusiness* m_group = nullptr;
    TDBTable* m_table = nullptr;
};

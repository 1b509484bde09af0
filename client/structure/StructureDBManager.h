#pragma once
// The structure manager over one database connection.

#include "client/structure/StructureManager.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

class TStructureDBManager : public IStructureManager {
public:
    explicit TStructureDBManager(QSqlDatabase db) : m_db(std::move(db)) { }

    std::unique_ptr<TOpenStructure> LoadStructure() override;
    std::unique_ptr<TCustomStructure> LoadCustomStructure(TOpenStructure* structure) override;
    TDBTable* AddTable(TBusiness* business, std::unique_ptr<TDBTable> table) override;
    TDBTable* UpdateTable(TDBTable* table) override;
    TDBField* AddFieldWithColumn(TDBTable* table, std::unique_ptr<TDBField> field) override;
    TDBField* AddField(TDBTable* table, std::unique_ptr<TDBField> field, bool createColumn) override;
    TDBField* UpdateField(TDBField* field) override;
    void DeleteField(TDBField* field) override;
    void DeleteCode(const QString& codeTable, const QString& code) override;
    void DeleteCustomTable(TCustomDBTable* table) override;
    void DeleteCustomField(TCustomDBField* field) override;
    void SaveCustomTable(TCustomDBTable* table, bool rewriteRow) override;
    TDBTable* AddCodeTable(TBusiness* business, std::unique_ptr<TDBTable> table) override;
    void UpdateCodeTable(TDBTable* table) override;
    void DeleteTable(TDBTable* table) override;
    void ReorderCustomTables(const QList<TCustomDBTable*>& tables) override;

    // Inserts the OS_CUSTOM_FIELD row of one custom item.
    void AddCustomFieldRow(TCustomDBField* field);

    // Statements run so far (for the loading figures).
    int StatementCount() const { return m_statements; }
    void ResetStatementCount() { m_statements = 0; }

private:
    QSqlQuery exec(const QString& sql, const QVariantList& binds = {});
    // The row rules and the groups' rights of a network installation over
    // the sets as they are now.
    void followInstallationRights();
    void insertFieldRow(const QString& table, const TDBField& field);
    void rewriteLookupRow(const QString& table, const TDBField& field);
    void insertCustomFieldRow(const TCustomDBField& field);
    QString columnDataType(const QString& table, const QString& column);
    // Changes the column to newType when every stored value survives the
    // change unchanged; otherwise refuses, naming the item and the count.
    void alterColumnKeepingValues(const TDBField& field, const QString& table, const QString& column,
                                  const QString& newType);

    QSqlDatabase m_db;
    int m_statements = 0;
};

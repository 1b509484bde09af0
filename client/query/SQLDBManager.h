/*
 * Declares TSQLDBManager, the ISQLManager over a QSqlDatabase. It holds the connection handle and
 * a TUtilDBManager created on demand, and keeps a structure pointer it does not own.
 */
#pragma once
// The SQL manager over a database connection. Every value is a bound
// parameter.

#include "client/query/SQLManager.h"

#include <QSqlDatabase>

class TCustomStructure;
class TEnumMapping;
class TUtilDBManager;

class TSQLDBManager : public ISQLManager {
public:
    // Without a structure, CurrentCustomStructure is used.
    explicit TSQLDBManager(QSqlDatabase db = {}, TCustomStructure* structure = nullptr);
    ~TSQLDBManager() override;
    // Replaces the connection and drops the util manager that was built over the old one.
    void SetConnection(QSqlDatabase db);

    QString NewRelationId() override;
    std::unique_ptr<TSQLBuilder> LoadListBuilder(const QString& user, const QString& business) override;
    TConditionList LoadConditions(const QString& ownerId, const QString& modelFlag) override;
    void SaveListColumns(const QString& user, const QString& business, const TSQLBuilder& builder) override;
    int SaveBuilder(const TSQLBuilder& builder, const QString& relationId, const QString& type) override;
    void UpdateBuilderNotes(int id, const QString& relation, const QString& remarks) override;
    void DeleteBuilder(int id) override;
    void SaveCondition(const TSQLCondition& condition, const QString& ownerId, const QString& modelFlag) override;
    void DeleteConditions(const QString& ownerId, const QString& modelFlag) override;
    void AddSQLFieldRow(int id, int orderNum, const QString& function, const QString& table,
                        const QString& field) override;
    void UpdateSQLFieldRow(int id, int orderNum, const QString& function, const QString& table,
                           const QString& field) override;
    void DeleteSQLFieldRow(int id) override;
    void InsertMeasure(TSQLBuilder& builder, const TMeasureNode& node) override;
    void UpdateMeasure(TSQLBuilder& builder, const TMeasureNode& node) override;

    // DeleteConditions and SaveCondition for each, in one transaction.
    void ReplaceConditions(const QString& ownerId, const QString& modelFlag, const TConditionList& conditions);

private:
    // Falls back to CurrentCustomStructure when m_structure is null.
    TCustomStructure* structure() const;
    // Creates m_util on the first call and returns the address of the mapping from its
    // LoadEnumMapping.
    const TEnumMapping* operatorTexts();
    // The condition, description, SQL and table texts of a measure.
    struct TMeasureTexts;
    TMeasureTexts measureTexts(TSQLBuilder& builder);

    QSqlDatabase m_db;
    // Not owned; null means the global structure is used.
    TCustomStructure* m_structure = nullptr;
    // Null until operatorTexts needs it, and reset by SetConnection.
    std::unique_ptr<TUtilDBManager> m_util;
};

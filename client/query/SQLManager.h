#pragma once
// The SQL manager: the one place that reads and writes stored queries, their
// conditions, the list columns of each business and measures. Stateless over
// one connection; database failures are exceptions that reach the caller.

#include "client/query/SQLBuilder.h"

#include <QString>

#include <memory>
#include <vector>

using TConditionList = std::vector<std::shared_ptr<TSQLCondition>>;

// What InsertMeasure and UpdateMeasure store of a measure's tree node.
struct TMeasureNode {
    QString Id; // MEASUREID
    QString Text; // MEASURENAME
    QString ParentId; // the measure set above
    QString Remarks;
};

class ISQLManager {
public:
    virtual ~ISQLManager() = default;

    // The greatest numeric RELATIONID plus one, "1" for none.
    virtual QString NewRelationId() = 0;
    // A builder named after the business with its stored list columns in
    // order. The user is not used: one set of columns serves all users.
    virtual std::unique_ptr<TSQLBuilder> LoadListBuilder(const QString& user, const QString& business) = 0;
    // The owner's conditions of that module in ORDERNUM order; they belong to
    // the caller.
    virtual TConditionList LoadConditions(const QString& ownerId, const QString& modelFlag) = 0;
    // Replaces the business's list columns by the builder's, in one
    // transaction; the fixed rows A0000, SORTID and A0160 stay as they are.
    virtual void SaveListColumns(const QString& user, const QString& business, const TSQLBuilder& builder) = 0;
    // Returns the new row's ID.
    virtual int SaveBuilder(const TSQLBuilder& builder, const QString& relationId, const QString& type) = 0;
    virtual void UpdateBuilderNotes(int id, const QString& relation, const QString& remarks) = 0;
    virtual void DeleteBuilder(int id) = 0;
    virtual void SaveCondition(const TSQLCondition& condition, const QString& ownerId, const QString& modelFlag) = 0;
    // Removes only the rows of that owner and module.
    virtual void DeleteConditions(const QString& ownerId, const QString& modelFlag) = 0;
    virtual void AddSQLFieldRow(int id, int orderNum, const QString& function, const QString& table,
                                const QString& field) = 0;
    virtual void UpdateSQLFieldRow(int id, int orderNum, const QString& function, const QString& table,
                                   const QString& field) = 0;
    virtual void DeleteSQLFieldRow(int id) = 0;
    // Writes the measure's row from the builder: CONDITION is the WHERE text
    // of the caller's last generation, SQLTEXT a new one (views, none as
    // empty), FROMTABLE the sets it needs.
    virtual void InsertMeasure(TSQLBuilder& builder, const TMeasureNode& node) = 0;
    virtual void UpdateMeasure(TSQLBuilder& builder, const TMeasureNode& node) = 0;
};

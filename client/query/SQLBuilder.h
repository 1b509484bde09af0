#pragma once
// Builds the SELECT statement of a list, search or statistic from the
// structure model: the caller names a main set, adds output columns,
// conditions and sorts, and BuildSQL lays the joins between the sets along
// the link graph, optionally shows code texts instead of codes and reads the
// multi-record sets through their latest-record views.
//
// Fields, conditions and sorts are shared objects: a clone holds the same
// ones, and they live as long as anyone holds them.

#include "client/query/SQLCondition.h"
#include "client/query/SQLField.h"
#include "client/query/SQLSort.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TCustomStructure;
class TOpenStructure;
class TEnumMapping;

class TSQLBuilder {
public:
    // The structure's model is used; without one, CurrentStructure.
    explicit TSQLBuilder(TCustomStructure* structure, const QString& name = {});

    void SetMainTable(const QString& name) { m_mainTable = name.toUpper(); }
    void SetCaption(const QString& caption) { m_caption = caption; }
    void SetDistinct(bool distinct) { m_distinct = distinct; }

    // Appends a new column for the item, Index = the current count.
    std::shared_ptr<TSQLField> AddField(TDBField* item);
    // The same after looking set and item up; nothing when either is missing.
    std::shared_ptr<TSQLField> AddFieldByName(const QString& tableName, const QString& fieldName);
    void AddSQLField(std::shared_ptr<TSQLField> field);
    void DeleteField(int i);
    TSQLField* GetField(int i) const { return m_fields.at(size_t(i)).get(); }
    std::shared_ptr<TSQLField> SharedField(int i) const { return m_fields.at(size_t(i)); }
    int FieldCount() const { return int(m_fields.size()); }
    // The first column of that item name, or -1.
    int IndexOfField(const QString& fieldName) const;

    void AddCondition(std::shared_ptr<TSQLCondition> condition);
    void InsertCondition(int i, std::shared_ptr<TSQLCondition> condition);
    void DeleteCondition(int i);
    void MoveCondition(int from, int to);
    TSQLCondition* GetCondition(int i) const { return m_conditions.at(size_t(i)).get(); }
    std::shared_ptr<TSQLCondition> SharedCondition(int i) const { return m_conditions.at(size_t(i)); }
    int ConditionCount() const { return int(m_conditions.size()); }
    void ClearConditions() { m_conditions.clear(); }

    void AddSort(std::shared_ptr<TSQLSort> sort);
    void DeleteSort(int i);
    TSQLSort* GetSort(int i) const { return m_sorts.at(size_t(i)).get(); }
    int SortCount() const { return int(m_sorts.size()); }

    // A new builder holding the same fields, conditions and sorts, main set,
    // name, caption and distinct flag.
    std::unique_ptr<TSQLBuilder> Clone() const;

    // Generates the statement (decodeLookups: code texts instead of codes;
    // useViews: latest-record views; noneAsEmpty: the empty test also matches
    // "<无>"). Sets UsedTables and the three text parts of this builder.
    // With DISTINCT, a sort column missing from the select list is added to it
    // (as SORTKEYn after the fields), which PostgreSQL requires.
    QString BuildSQL(bool decodeLookups, bool useViews, bool noneAsEmpty);

    QString ConditionsDisplayText(const TEnumMapping* texts = nullptr) const;
    // "SELECT " + SET.ITEM of each stored (not computed) column, by ",".
    QString SimpleSelect() const;
    // The main set, then each used set, by ",".
    QString TablesText() const;

    TOpenStructure* Model() const { return m_model; }

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    const QString& Caption() const { return m_caption; }
    TCustomStructure* Structure() const { return m_structure; }
    const QString& MainTable() const { return m_mainTable; }
    bool Distinct() const { return m_distinct; }
    // The parts of the last statement built, and the sets it used.
    const QStringList& UsedTables() const { return m_usedTables; }
    const QString& SelectText() const { return m_selectText; }
    const QString& FromText() const { return m_fromText; }
    const QString& WhereText() const { return m_whereText; }

private:
    void useSetsOf(const TSQLField* field);
    QString fromClause();

    QStringList m_usedTables;
    QString m_caption;
    TCustomStructure* m_structure = nullptr;
    QString m_mainTable;
    QString m_name;
    QString m_whereText;
    QString m_fromText;
    QString m_selectText;
    bool m_distinct = false;
    TOpenStructure* m_model = nullptr;
    std::vector<std::shared_ptr<TSQLField>> m_fields;
    std::vector<std::shared_ptr<TSQLCondition>> m_conditions;
    std::vector<std::shared_ptr<TSQLSort>> m_sorts;
};

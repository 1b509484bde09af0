#pragma once
// Measures ("指标"): named, stored conditions on the information sets, in a
// tree of measure sets below the top node "统计指标". Fixed measures
// (ISSTATISTIC "1") ship with the database and are only read. A measure's
// condition rows are SQL-builder conditions kept by the SQL manager under
// the measure's id and module "MEASURE".
//
// Refusals raise ERptRefused with the text to show; database failures reach
// the caller. Every change runs in one transaction.

#include "client/query/SQLManager.h"
#include "client/report/templates/RptTemplates.h"

#include <QSqlDatabase>
#include <QString>

#include <vector>

class TCustomStructure;
class TSQLBuilder;

inline constexpr char MeasureRootId[] = "0";
inline constexpr char MeasureModelFlag[] = "MEASURE";

// A condition the database does not accept: message() is the text to show,
// detail() the server's reason.
class EMeasureCondition : public ERptRefused {
public:
    EMeasureCondition(QString message, QString detail)
        : ERptRefused(std::move(message)), m_detail(std::move(detail)) { }
    const QString& detail() const { return m_detail; }
    QString className() const override { return QStringLiteral("EMeasureCondition"); }

private:
    QString m_detail;
};

struct TMeasureRow {
    QString Id;
    QString Name;
    QString ParentId;
    QString Remarks;
    bool IsCategory = false;
    bool IsStatistic = false;
    int SortId = 0;
    QString Condition;
    QString Description;
    QString FromTable;
    QString MainTable;
};

struct TFunctionGroup {
    QString Name, Code, Parent;
};

struct TFunctionEntry {
    QString Name, Group, Code, Prototype;
    int ParameterCount = 0;
};

class TMeasureStore {
public:
    explicit TMeasureStore(QSqlDatabase db, TCustomStructure* structure = nullptr)
        : m_db(std::move(db)), m_structure(structure)
    { }

    // The top node and the sets and measures of one kind (fixed or the
    // user's), by SORTID.
    std::vector<TMeasureRow> LoadTree(bool fixed) const;
    TMeasureRow Load(const QString& id) const;

    // Returns the new set's id.
    QString AddSet(const QString& parentId, const QString& name, const QString& remarks);
    void RenameSet(const QString& id, const QString& name, const QString& remarks);
    void DeleteSet(const QString& id);
    // Refused for a set that has sets below it.
    void CheckCanHoldMeasures(const QString& setId) const;

    // The measure's condition rows, in order.
    TConditionList LoadConditions(const QString& measureId) const;
    // Stores the measure's row and its condition rows, after the condition
    // passed ValidateCondition. An empty id makes a new measure; returns the id.
    QString SaveMeasure(TSQLBuilder& builder, const QString& id, const QString& parentId, const QString& name,
                        const QString& remarks);
    void DeleteMeasure(const QString& id);

    // Checks the builder's condition with the database: the statement is
    // prepared and run under "1=2" inside a read-only transaction that is
    // rolled back, as one statement only. Raises ERptRefused without
    // conditions and EMeasureCondition when the database refuses it.
    void ValidateCondition(const TSQLBuilder& builder) const;

    std::vector<TFunctionGroup> LoadFunctionGroups() const;
    std::vector<TFunctionEntry> LoadFunctions() const;

private:
    TMeasureRow requireRow(const QString& id) const;

    QSqlDatabase m_db;
    TCustomStructure* m_structure = nullptr;
};

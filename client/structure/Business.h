#pragma once
// A business type (one row of OS_BUSINESS): the sets of persons ("A", "C"),
// of organizations ("D"), or a group of code tables. Owns its sets.

#include "client/structure/DBTable.h"
#include "client/structure/NameList.h"

#include <QString>

#include <memory>
#include <vector>

class TOpenStructure;

class TBusiness {
public:
    TBusiness() = default;
    TBusiness(const TBusiness&) = delete;
    TBusiness& operator=(const TBusiness&) = delete;

    // Appends the set under its name and adds it to the model's set index.
    TDBTable* AddTable(std::unique_ptr<TDBTable> table);
    TDBTable* FindTable(const QString& name) const { return m_tables.find(name); }
    int TableCount() const { return m_tables.count(); }
    TDBTable* GetTable(int i) const { return m_tables.at(i); }
    // Takes the set out of the business; the caller keeps it alive.
    std::unique_ptr<TDBTable> TakeTable(TDBTable* table);

    QString BusinessType;
    QString Caption;
    int OrderNum = 0;
    QString Remarks;
    TOpenStructure* Structure = nullptr;
    bool IsCodeGroup = false;

private:
    TNameList<TDBTable> m_tables;
    std::vector<std::unique_ptr<TDBTable>> m_owned;
};

#pragma once
// The custom structure: per business ("PartyOrg", "PartyMember",
// "ApplyPartyMember") the sets its record windows show and, per set, the
// items, each in display order. Every custom set holds the business's key
// item first. The objects are shared: windows may keep a set or item while
// the structure changes.

#include "client/structure/NameList.h"

#include <QString>

#include <memory>
#include <vector>

class TOpenStructure;
class TDBTable;
class TDBField;
class TCustomBusiness;
class TCustomDBTable;

// The key item of a business's custom sets: A0000 for the person
// businesses, D0107 for every other.
QString CustomBusinessKeyField(const QString& businessName);

class TCustomDBField {
public:
    void SetField(TDBField* field) { Field = field; }
    void SetTable(TCustomDBTable* table) { Table = table; }
    void SetOrder(int order) { OrderNum = order; }
    // OrderNum, or the item's own order when not set.
    int Order() const;
    QString Name() const;

    int OrderNum = -1;
    TDBField* Field = nullptr;
    TCustomDBTable* Table = nullptr;
};

class TCustomDBTable {
public:
    void SetTable(TDBTable* table) { Table = table; }
    void SetBusiness(TCustomBusiness* business) { Business = business; }
    void SetOrder(int order) { OrderNum = order; }
    // OrderNum, or the set's own order when not set.
    int Order() const;
    QString Name() const;

    void AddField(std::shared_ptr<TCustomDBField> field);
    // Inserts before the item with the smallest raw order that is still >=
    // the new item's (the first such on a tie); appends when there is none.
    void InsertFieldOrdered(std::shared_ptr<TCustomDBField> field);
    TCustomDBField* FindField(const QString& name) const { return m_fields.find(name); }
    void RemoveField(const QString& name);
    int FieldCount() const { return m_fields.count(); }
    TCustomDBField* GetField(int i) const { return m_fields.at(i); }

    int OrderNum = -1;
    TDBTable* Table = nullptr;
    TCustomBusiness* Business = nullptr;

private:
    TNameList<TCustomDBField> m_fields;
    std::vector<std::shared_ptr<TCustomDBField>> m_owned;
};

class TCustomBusiness {
public:
    void SetName(const QString& name) { Name = name; }
    void SetCaption(const QString& caption) { Caption = caption; }
    int OrderOr(int defaultOrder) const { return OrderNum == -1 ? defaultOrder : OrderNum; }

    void AddTable(std::shared_ptr<TCustomDBTable> table);
    TCustomDBTable* FindTable(const QString& name) const { return m_tables.find(name); }
    void RemoveTable(const QString& name);
    int TableCount() const { return m_tables.count(); }
    TCustomDBTable* GetTable(int i) const { return m_tables.at(i); }
    std::shared_ptr<TCustomDBTable> SharedTable(int i) const;

    int OrderNum = -1;
    QString Name;
    QString Caption;

private:
    TNameList<TCustomDBTable> m_tables;
    std::vector<std::shared_ptr<TCustomDBTable>> m_owned;
};

class TCustomStructure {
public:
    explicit TCustomStructure(TOpenStructure* structure) : Structure(structure) { }

    void AddBusiness(std::shared_ptr<TCustomBusiness> business);
    TCustomBusiness* FindBusiness(const QString& name) const { return m_businesses.find(name); }
    int BusinessCount() const { return m_businesses.count(); }
    TCustomBusiness* GetBusiness(int i) const { return m_businesses.at(i); }

    TOpenStructure* Structure = nullptr;

private:
    TNameList<TCustomBusiness> m_businesses;
    std::vector<std::shared_ptr<TCustomBusiness>> m_owned;
};

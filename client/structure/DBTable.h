#pragma once
// An information set or code table (one row of OS_TABLE). Owns its items,
// kept in load order.

#include "client/structure/DBField.h"
#include "client/structure/NameList.h"
#include "client/structure/StructureTypes.h"

#include <QString>

#include <memory>
#include <vector>

class TBusiness;

class TDBTable {
public:
    TDBTable() = default;
    TDBTable(const TDBTable&) = delete;
    TDBTable& operator=(const TDBTable&) = delete;

    // Appends the item under its FieldName; when the set already belongs to
    // a business of a model, the item joins the model's item index.
    TDBField* AddField(std::unique_ptr<TDBField> field);
    TDBField* FindField(const QString& name) const { return m_fields.find(name); }
    int FieldCount() const { return m_fields.count(); }
    TDBField* GetField(int i) const { return m_fields.at(i); }
    // Takes the item out of the set; the caller keeps it alive.
    std::unique_ptr<TDBField> TakeField(TDBField* field);

    QString Name;
    QString Caption;
    TOwnerType OwnerType = otHQB;
    int OrderNum = 0;
    bool IsMainTable = false;
    bool NotUsedByAdmin = false;
    QString Remarks;
    TBusiness* Business = nullptr;
    bool IsSingleRecord = false;

private:
    TNameList<TDBField> m_fields;
    std::vector<std::unique_ptr<TDBField>> m_owned;
};

#pragma once
// An information item (one row of OS_FIELD): a column of its set's table,
// or, as TComputeDBField, an SQL expression computed instead of stored.

#include "client/structure/LookupInfo.h"
#include "client/structure/StructureTypes.h"

#include <QString>

#include <memory>

class TDBTable;

class TDBField {
public:
    TDBField() = default;
    virtual ~TDBField() = default;
    TDBField(const TDBField&) = delete;
    TDBField& operator=(const TDBField&) = delete;

    // The item as it appears in a select list: "SET.ITEM" for a stored item.
    virtual QString GetSQLName(bool withAlias) const;
    virtual bool IsComputed() const { return false; }

    TOwnerType OwnerType = otHQB;
    TDBFieldType FieldType = dbftString;
    bool NotUsedByAdmin = false;
    bool IsNullable = true;
    bool IsKey = false;
    bool IsSystemManaged = false;
    int OrderNum = 0;
    bool IsStatRequired = false;
    std::unique_ptr<TLookupInfo> Lookup; // none when the item is not coded
    QString Caption;
    QString FieldName;
    int FieldSize = 0;
    QString Remarks;
    TDBTable* Table = nullptr;
};

class TComputeDBField : public TDBField {
public:
    QString GetSQLName(bool withAlias) const override;
    bool IsComputed() const override { return true; }

    QString ComputeSQL;
};

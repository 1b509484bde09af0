#pragma once
// One output column of a query, or the subject of a condition or sort: an
// item as "SET.ITEM" (a computed item as its expression), an aggregate over
// an item, or an expression given by the caller.

#include "client/query/SQLTypes.h"

#include <QList>
#include <QString>

class TDBField;

class TSQLField {
public:
    TSQLField() = default;
    explicit TSQLField(TDBField* item) { SetItem(item); }
    virtual ~TSQLField() = default;

    // The item's SQL name; with alias a computed item gets " as " + its name.
    virtual QString GetSQLText(bool withAlias) const;

    // Sets the item and makes it the only entry of Items.
    void SetItem(TDBField* item);
    // Caption, or the item's caption when empty.
    QString DisplayCaption() const;

    QString Caption;
    QList<TDBField*> Items; // the items the column reads
    TDBField* Item = nullptr;
    int Index = 0; // position in the builder's field list when added
};

class TAggregateSQLField : public TSQLField {
public:
    using TSQLField::TSQLField;
    // "count(" / "sum(" / "avg(" / "max(" / "min(" [+ "distinct "] + item + ")".
    QString GetSQLText(bool withAlias) const override;

    TAggregateType AggregateType = atCount;
    bool Distinct = false;
};

class TComputeSQLField : public TSQLField {
public:
    using TSQLField::TSQLField;
    // The expression as it stands. It comes from the metadata or the stored
    // query tables, never from what a user types as a value.
    QString GetSQLText(bool withAlias) const override;

    QString Expression;
};

#pragma once
// A record being changed, as the operation log compares it: its state, its
// items in order and the values as read.

#include "client/check/RecordValues.h"

#include <QStringList>

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// A record being changed: its state, its items in order and the values as
// read (what the operation log compares).
class IEditedRecord : public IRecordValues {
public:
    virtual TDataSetState State() const = 0;
    virtual QStringList FieldNames() const = 0;
    virtual QVariant OldValue(const QString& name) const = 0;
};

#pragma once
// The generic checks of the items of one row, applied before any rule:
// required items filled, date items holding date texts, integer items not
// negative. The first failing item ends the check.

#include "client/check/Clock.h"

#include <QList>
#include <QString>

class IRecordValues;
class TDBField;

struct TItemCheckFailure {
    QString Item; // empty when every item passed
    QString Message;
    bool Failed() const { return !Message.isEmpty(); }
};

// items in display order; system-managed items are passed over.
TItemCheckFailure CheckSheetItems(const QList<const TDBField*>& items, const IRecordValues& row,
                                  const TClock& clock = SystemClock());

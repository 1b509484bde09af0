#pragma once
// The checks the small cards of a member make before their save-time rules:
// the flowing-member card (C09), the member-in-difficulty card (C62) and the
// stay-abroad card (C12). Each gives the first refusal with the item to
// focus, or none.

#include "client/check/Clock.h"

#include <QString>

class IRecordValues;

struct TSmallCardRefusal {
    QString Item; // the item to focus
    QString Message;
    bool ok() const { return Message.isEmpty(); }
};

// C09: the flowing date C0904 must be a date text.
TSmallCardRefusal CheckFlowingMemberCard(const IRecordValues& record, const TClock& clock = SystemClock());
// C62: once C6206 or C6210 is chosen, both must be.
TSmallCardRefusal CheckDifficultMemberCard(const IRecordValues& record);
// C12: the dates of leaving (C1237) and return (C1255) must be date texts.
TSmallCardRefusal CheckStayAbroadCard(const IRecordValues& record, const TClock& clock = SystemClock());

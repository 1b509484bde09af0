#pragma once
// What the save-time rules need besides the record: the connection for the
// two rules that look into the database, and the clock.

#include "client/check/Clock.h"

#include <QSqlDatabase>

struct TRuleContext {
    QSqlDatabase Db;
    const TClock* Clock = &SystemClock();
    const TClock& clock() const { return Clock ? *Clock : SystemClock(); }
};

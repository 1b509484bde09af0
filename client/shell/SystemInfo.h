#pragma once
#include "client/shell/User.h"
#include "common/config/DatabaseConfig.h"

#include <QColor>

// The process-wide session: who is logged in, what kind of installation this
// is, and the numbers read from statistics.ini.
class TSystemInfo {
public:
    TSystemInfo();

    TUser CurrentUser;
    TVersionType VersionType = TVersionType::vtSingle;
    QColor DisabledColor; // read-only entry controls
    QColor NormalColor; // editable entry controls
    QColor RequiredColor; // entry controls that must be filled
    int FetchCount = 5000; // rows per page of bulk table copies
    int InitRecordCount = 0;
    int ChangeDegree = 0;
    QString MQStatus; // "200" while a message-queue connection is open
    int MQHandle = 0;

    bool isSingle() const { return VersionType == TVersionType::vtSingle; }
    // Takes the kind and the three numbers of a freshly read configuration.
    void applyConfig(const TDatabaseConfig& config);
};

// The one session object; created on first use.
TSystemInfo& SystemInfo();

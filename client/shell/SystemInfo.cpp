/*
 * Holds the one session object, created on first call, with its fixed entry colors.
 */
#include "client/shell/SystemInfo.h"

TSystemInfo::TSystemInfo()
    : DisabledColor(0xE3, 0xE3, 0xE3), NormalColor(Qt::white), RequiredColor(0xA6, 0xCA, 0xF0) { }

void TSystemInfo::applyConfig(const TDatabaseConfig& config)
{
    // Only these four fields change; the user, colors and message-queue state stay as they were.
    VersionType = config.versionType();
    FetchCount = config.fetchCount;
    InitRecordCount = config.initRecordCount;
    ChangeDegree = config.changeDegree;
}

TSystemInfo& SystemInfo()
{
    static TSystemInfo info;
    return info;
}

/*
 * Hands out one process-wide entry, created on first use.
 */
#include "client/shell/log/PendingLogEntry.h"

TPendingLogEntry& PendingLogEntry()
{
    static TPendingLogEntry entry;
    return entry;
}

/*
 * Runs the cross-set updates for a saved record. It reads the person's snapshot, asks the planner
 * for the statements, and executes them in order, raising at the first failing one.
 */
#include "client/check/SyncAfterSave.h"

#include "client/check/RecordValues.h"
#include "common/database/DatabaseErrorMapping.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

namespace {

bool anyGroup(const QString& setNames)
{
    // These are the planner's group codes. A save of other sets returns before the snapshot is
    // read.
    for (const char* g : {"C01", "C02", "C03", "C06", "A06", "A14", "C09"})
        if (setNames.contains(QLatin1String(g), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

void ExecuteSyncPlan(const QSqlDatabase& db, const TSyncPlan& plan)
{
    for (const TSyncStatement& statement : plan) {
        try {
            ExecSql(db, statement.Sql, statement.Binds);
        } catch (const EDatabaseError& e) {
            ThrowMappedDatabaseError(e);
        }
    }
}

void SyncAfterSave(const QSqlDatabase& db, const IRecordValues& saved, const QString& setNames, const QString& mode)
{
    const QString key = saved.Text(QStringLiteral("A0000"));
    if (key.isEmpty() || !anyGroup(setNames))
        return;
    ExecuteSyncPlan(db, PlanSyncAfterSave(saved, setNames, mode, ReadPersonSnapshot(db, key)));
}

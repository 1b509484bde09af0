#pragma once
// Runs the cross-set updates after a person's record was saved, on the
// saving connection and inside the caller's transaction: a failing statement
// raises, and the caller's rollback undoes the save and the updates together.

#include "client/check/SyncPlan.h"

#include <QSqlDatabase>

// Executes the statements in order. Database errors are mapped by SQLSTATE.
void ExecuteSyncPlan(const QSqlDatabase& db, const TSyncPlan& plan);
// Reads the person of the saved record (A0000), plans and executes; nothing
// for a record without a person key or sets without updates.
void SyncAfterSave(const QSqlDatabase& db, const IRecordValues& saved, const QString& setNames, const QString& mode);

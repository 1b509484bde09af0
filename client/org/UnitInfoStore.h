#pragma once
// Reading and storing one unit (D16 row) of an organization for the unit
// dialog. A save runs in one transaction with its operation log note and
// entry; database errors are thrown (EDatabaseError) and leave nothing
// changed.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The items the dialog enters, in the order they are stored.
const QStringList& UnitInfoItems();

struct TStoredUnit {
    qint64 RowId = 0; // 0: no such unit
    QVariantMap Values; // the items of UnitInfoItems(), upper-case names
};

// The unit of that name of the organization (the first one by ROW_ID).
TStoredUnit LoadUnit(const QSqlDatabase& db, const QString& orgCode, const QString& unitName);

// Adds a unit after the organization's others (SORTID = number of units + 1);
// values are texts, empty ones stored as NULL. Returns the refusal message
// (a unit of that name exists) or "" when saved; rowId receives the new row.
QString InsertUnit(const QSqlDatabase& db, const QString& orgCode, const QVariantMap& values, qint64* rowId = nullptr);

// Stores the edited unit; when its name changed, the organization's persons
// of the old unit (A0162) follow it. A new name that another unit of the
// organization already has is refused with its message.
QString UpdateUnit(const QSqlDatabase& db, const QString& orgCode, const TStoredUnit& old, const QVariantMap& values);

#pragma once
// Units changed in the organization card's grid: checked like the unit
// dialog's entries and stored together, as one action.

#include "client/org/UnitInfoStore.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

struct TUnitRowEdit {
    int Row = -1; // the grid row, for the message's focus
    TStoredUnit Old; // as read
    QVariantMap Values; // every item of UnitInfoItems(), as edited
};

struct TUnitEditRefusal {
    int Row = -1;
    QString Item;
    QString Message;
    bool Refused() const { return !Message.isEmpty(); }
};

// The first refusal in row order: the unit dialog's checks, then staff
// counts that are not whole numbers.
TUnitEditRefusal CheckUnitEdits(const QList<TUnitRowEdit>& rows);

// Checks, then stores every changed unit in one transaction (each change with
// its log entry). A refusal (also a name another unit of the organization
// has) leaves everything as it was. Database errors are thrown.
TUnitEditRefusal SaveUnitEdits(const QSqlDatabase& db, const QString& orgCode, const QList<TUnitRowEdit>& rows);

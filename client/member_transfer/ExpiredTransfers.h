#pragma once
// Transfers whose validity has run out before the receiver accepted them:
// the sending side is reminded and may take the persons back.

#include <QList>
#include <QSqlDatabase>
#include <QString>

struct TExpiredTransfer {
    QString PersonKey; // PARTYMEMBERID
    QString PersonName;
    QString PersonStatus; // the category before the transfer
    QString OldOutDate;
    QString OldOutType;
};

// The pending transfers (flag "0" or "1") sent from the organization or its
// subtree whose last valid day (USABLEDATE "YYYY-MM-DD") lies before today
// ("YYYY-MM-DD"), by person name.
QList<TExpiredTransfer> FindExpiredTransfers(const QSqlDatabase& db, const QString& orgCode, const QString& today);

// Takes the persons back in one transaction: each gets his category and his
// C03 out date and type from before the transfer again (the new
// organization's name is cleared), and his transfer row is deleted; a row
// that is no longer pending is left alone. Returns how many came back.
int ReturnExpiredTransfers(const QSqlDatabase& db, const QList<TExpiredTransfer>& transfers);

#pragma once
// The pending transfers of an organization that its users are reminded of
// when they open the member manager.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The distinct flags of the transfers waiting on the organization: requests
// it sent out (flags 0, 2, 3, 4, 6, 9) and requests addressed to it (1), in
// flag order.
QStringList PendingTransferFlags(const QSqlDatabase& db, const QString& orgCode);

// The category (D0121) of an organization; empty when it does not exist.
QString OrgCategoryOf(const QSqlDatabase& db, const QString& orgCode);

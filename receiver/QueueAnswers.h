#pragma once
// What the receiver answers on the queues of the client's network transfer
// list: the list of the packages received here, one record per
// organization with its newest information report, and the import of
// chosen packages, run here by the import the client's own received list
// uses (the row is marked "已入库" in the import's transaction, so a package
// is never imported twice).

#include "client/queue/QueueMessages.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

struct TServiceImportSettings {
    QString password; // the archive password of the installation
    qint64 initRecordCount = 0; // the tidy-up rule
    qint64 changeDegree = 0;
    QString logUser; // who the operation log names
};

namespace QueueAnswers {

// The name the operation log gives imports the receiver runs.
inline const QString kLogUser = QStringLiteral("数据接收服务");

// The received list as the transfer list shows it: per organization
// (ordered by code) its newest information report, with the state of its
// row, the organization's newest imported date and, for a package that
// cannot be imported here, why not (Desc). Throws EVarnelError.
QList<TReceiveDataInfo> ReceivedListRecords(const QSqlDatabase& db);

// Imports the received package of that full name (PackageName of a record)
// into the database. Refusals (not in the list, imported already, missing,
// older than the imported one, not for this installation) throw
// EVarnelError with the reason and change nothing. Returns the line to log.
QString ImportReceived(const QSqlDatabase& db, const QString& packageName, const TServiceImportSettings& settings);

} // namespace QueueAnswers

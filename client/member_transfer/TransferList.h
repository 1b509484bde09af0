#pragma once
// The transfer list of a network installation: the transfer records a
// handling organization has to approve, to receive, that were refused, and
// that were done, and what its user does with them. Every change is keyed by
// the person and by the organization the user acts for, moves a record only
// from the states the action applies to, and runs as one transaction.
//
// Removing a record from a list leaves it for the other side (the system
// user or the sending organization) until that side removes it too:
// a refused record removed by the sending organization becomes "7", by the
// system user "6"; a done one "8" and "9"; the second removal deletes it.

#include "client/member_transfer/DataManager.h"
#include "client/shell/User.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

enum class TTransferTab { Out, In, Refused, Done };

namespace TransferListMessages {
inline const QString NoRight = QStringLiteral("没有权限使用此项功能！");
} // namespace TransferListMessages

// One row of a list: the record and the organizations as shown
// (handling organization's name + "下" + the stored caption).
struct TTransferRow {
    TTransferEntry Entry;
    QString FromText, ToText;
};

// Whether the user's organization handles transfers (branch-level ones do not).
bool TransferListAllowed(const QSqlDatabase& db, const TUser& user);

// Opening the out or the in tab first lets the requests of the user's own
// organization that need no approval ("0" with type "1") wait at the
// receiver ("1"); then lists the tab's records as the user sees them: the
// system user those of his organization's subtree, others those of his own
// organization.
QList<TTransferRow> ListTransfers(const QSqlDatabase& db, const TUser& user, TTransferTab tab);

// "同意转出": the requests ("0") go to the receiver ("1"). Returns how many.
int ApproveTransfersOut(const QSqlDatabase& db, const TUser& user, const QList<TTransferEntry>& rows);
// "同意接收": the waiting records ("1") are accepted ("3") on the day
// ("YYYYMMDD"). Returns how many.
int AcceptTransfersIn(const QSqlDatabase& db, const TUser& user, const QList<TTransferEntry>& rows, const QString& day);
// A receive that was not completed: the accepted records wait again ("1")
// without a receive date.
void UndoTransferAcceptance(const QSqlDatabase& db, const TUser& user, const QList<TTransferEntry>& rows);
// "拒绝接收": the waiting records are refused ("2") and each person is back
// as before the transfer (category, C03 out date and type, no new
// organization name).
int RefuseTransfersIn(const QSqlDatabase& db, const TUser& user, const QList<TTransferEntry>& rows);
// "确  定" of the refused ("98") or the done list ("99").
int ConfirmTransfers(const QSqlDatabase& db, const TUser& user, TTransferTab tab, const QList<TTransferEntry>& rows);
// Removes the rows from the user's list: "拒绝转出" of the out list and
// "删  除" of the refused list (the person is put back as before the
// transfer), "删  除" of the done list (the person stays where he went).
void RemoveTransfersFromList(const QSqlDatabase& db, const TUser& user, TTransferTab tab,
                             const QList<TTransferEntry>& rows);

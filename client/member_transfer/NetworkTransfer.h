#pragma once
// Transfers inside one network installation: the person stays in the
// database and a transfer record carries him from the sending organization
// to the receiving one, which accepts him and places him in a branch (or
// refuses him, and he is back as he was).

#include "client/member_transfer/DataManager.h"
#include "client/member_transfer/PersonPackage.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace NetworkTransferMessages {
inline const QString DaysEmpty = QStringLiteral("请输入有效期天数");
inline const QString DaysRange = QStringLiteral("有效期只能大于0并且小于90天");
inline const QString NoReceiver = QStringLiteral("请先选择一个接收党组织！");
inline const QString OutsideTree = QStringLiteral("接收党组织不在您管理的范围内！");
} // namespace NetworkTransferMessages

// What the sending user chose for a network transfer.
struct TNetworkOutChoice {
    QString changeType; // C0321
    QString outDate; // yyyymmdd
    QString receiveOrgCode; // the organization chosen in the tree
    QString receiveOrgName;
    QString validDays; // 1 to 90
};

// The validity as typed: digits, from 1 to 90. Throws EVarnelError.
int CheckValidityDays(const QString& days);

// Sends each person (from the last to the first) in one transaction: his
// old out date and type kept, the transfer record written, his organization
// relation marked as leaving (his category stays until he is accepted).
// A person already on the way, or not a member, stops the run; persons
// handled before stay sent. Returns the number sent.
int TransferOutByNetwork(const QSqlDatabase& db, QList<TTransferEntry>& entries, const TNetworkOutChoice& choice,
                         const QString& userOrgCode);

// An accepted record waiting to be placed in a branch.
struct TAcceptedTransfer {
    QString PartyMemberId;
    QString PartyMemberName;
    QString ComeOutOrgCaption;
    QString ReceiveOrgCaption;
    QString PersonStatus;
    QString OutDate;
    QString Flag;
};

// The records accepted by organizations of the user's subtree (FLAG "3",
// and "5" kept for records written elsewhere), by name.
QList<TAcceptedTransfer> AcceptedTransfers(const QSqlDatabase& db, const QString& userOrgCode);

// Places the accepted persons of the keys in the branch (which must lie in
// the user's subtree), one transaction each: FLAG "3" becomes "4", a FLAG
// "5" record is removed. Keys no longer accepted are passed over. Returns
// the number placed.
int PlaceAcceptedTransfers(const QSqlDatabase& db, const QString& userOrgCode, const QStringList& personKeys,
                           const TPlacement& placement);

// Refuses accepted persons: each is back as before the transfer (out date
// and type restored, new organization cleared, category restored) and his
// record removed, one transaction each. Returns the number refused.
int RefuseAcceptedTransfers(const QSqlDatabase& db, const QString& userOrgCode, const QStringList& personKeys);

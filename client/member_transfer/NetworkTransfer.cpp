/*
 * Moves persons between organizations of one database through SYS_PARTYMEMBER_TRANSFER records.
 * TransferOutByNetwork writes a record per person, AcceptedTransfers lists records with FLAG '3'
 * or '5' in the user's subtree, and PlaceAcceptedTransfers or RefuseAcceptedTransfers settle them
 * by key. Each person gets his own transaction with his row locked FOR UPDATE. The subtree test
 * exists both as SQL in kSubtree and as inSubtree in C++, and the two must agree: with root '12',
 * the codes '12' and '12.3' match but '123' does not.
 */
#include "client/member_transfer/NetworkTransfer.h"

#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

namespace {

// The record of the person, accepted by an organization of the subtree.
// The subtree of a code is the code and what begins with it and "."; no
// root (a system user without an organization) reaches every organization.
const QString kSubtree =
    QStringLiteral("(? = '' OR RECEIVEORGNAME = ? OR left(RECEIVEORGNAME, length(?) + 1) = ? || '.')");
// The four subtree placeholders come after PARTYMEMBERID's, so callers bind the key first and then
// subtreeBinds, as QVariantList{key} + subtreeBinds(root) does.
const QString kAcceptedWhere = QStringLiteral("PARTYMEMBERID = ? AND FLAG IN ('3', '5') AND ") + kSubtree;

// One bind per kSubtree placeholder, in its order; with root '12', length(?) gives 2, so the first
// 3 characters of RECEIVEORGNAME must equal '12.'.
QVariantList subtreeBinds(const QString& root) { return {root, root, root, root}; }

bool inSubtree(const QString& code, const QString& root)
{
    return root.isEmpty() || code == root || code.startsWith(root + u'.');
}

} // namespace

// The digit loop rejects what toInt would still accept, such as '+7' or '-3'; leading zeros pass,
// so '090' gives 90. A number too large for int fails toInt and also throws DaysRange.
int CheckValidityDays(const QString& days)
{
    const QString text = days.trimmed();
    if (text.isEmpty())
        throw EVarnelError(NetworkTransferMessages::DaysEmpty);
    bool ok = false;
    const int value = text.toInt(&ok);
    for (const QChar c : text)
        ok = ok && c >= u'0' && c <= u'9';
    if (!ok || value < 1 || value > 90)
        throw EVarnelError(NetworkTransferMessages::DaysRange);
    return value;
}

int TransferOutByNetwork(const QSqlDatabase& db, QList<TTransferEntry>& entries, const TNetworkOutChoice& choice,
                         const QString& userOrgCode)
{
    if (choice.receiveOrgCode.trimmed().isEmpty())
        throw EVarnelError(NetworkTransferMessages::NoReceiver);
    const int days = CheckValidityDays(choice.validDays);
    TDataManager manager(db);
    int sent = 0;
    // Persons go from the last entry to the first. An entry already sent, a person missing from
    // A01, a category other than '4' or '5', or an existing transfer record throws and stops the
    // loop, while earlier persons stay committed.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        TTransferEntry& entry = entries[i];
        const QString id = entry.PartyMemberId.trimmed();
        const QString already = entry.PartyMemberName.trimmed() + QStringLiteral("的组织关系已经转出！");
        if (!entry.Pending)
            throw EVarnelError(already);
        // Work goes on a copy so that entry changes only after commit; a person who throws keeps
        // his entry and Pending flag as they were.
        TTransferEntry sending = entry;
        TTransaction transaction(db);
        QSqlQuery person = ExecSql(db, QStringLiteral("SELECT trim(A0159) FROM A01 WHERE A0000 = ? FOR UPDATE"), {id});
        if (!person.next())
            throw EVarnelError(QStringLiteral("人员“%1”不存在！").arg(id));
        sending.PersonStatus = person.value(0).toString();
        if (sending.PersonStatus != QLatin1String("4") && sending.PersonStatus != QLatin1String("5"))
            throw EVarnelError(entry.PartyMemberName.trimmed() + TransferMessages::AlreadyOut);
        if (QueryHasRows(db, QStringLiteral("SELECT 1 FROM SYS_PARTYMEMBER_TRANSFER WHERE PARTYMEMBERID = ?"), {id}))
            throw EVarnelError(already);
        // The current C03 out date and type travel in the copy given to AddTransfer; when C03 has
        // no row they stay as the entry had them.
        QSqlQuery old = ExecSql(db, QStringLiteral("SELECT C0317, C0321 FROM C03 WHERE A0000 = ?"), {id});
        if (old.next()) {
            sending.OldOutDate = old.value(0).toString();
            sending.OldOutType = old.value(1).toString();
        }
        sending.ReceiveOrgCode = choice.receiveOrgCode.trimmed();
        sending.ReceiveOrgName = choice.receiveOrgName;
        sending.OutDate = choice.outDate;
        sending.UsableDate =
            QueryValue(db, QStringLiteral("SELECT to_char(current_date + ?::integer, 'YYYY-MM-DD')"), {days})
                .toString();
        // A system user without an organization sends for the person's own.
        manager.AddTransfer(sending, userOrgCode.trimmed().isEmpty() ? entry.OrgCode : userOrgCode);
        manager.UpdateLeavingPerson(sending, choice.changeType, choice.receiveOrgName, false, {});
        transaction.commit();
        entry = sending;
        entry.Pending = false;
        ++sent;
    }
    return sent;
}

QList<TAcceptedTransfer> AcceptedTransfers(const QSqlDatabase& db, const QString& userOrgCode)
{
    // Only the trimmed userOrgCode is bound; rows come sorted by PARTYMEMBERNAME, then
    // PARTYMEMBERID, and are read as strings in selection order.
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT PARTYMEMBERID, PARTYMEMBERNAME, COMEOUTORGCAPTION, RECEIVEORGCAPTION, "
                                         "PERSONSTATUS, OUTDATE, FLAG FROM SYS_PARTYMEMBER_TRANSFER "
                                         "WHERE FLAG IN ('3', '5') AND %1 ORDER BY PARTYMEMBERNAME, PARTYMEMBERID")
                              .arg(kSubtree),
                          subtreeBinds(userOrgCode.trimmed()));
    QList<TAcceptedTransfer> list;
    while (q.next())
        list << TAcceptedTransfer{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                  q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                                  q.value(6).toString()};
    return list;
}

int PlaceAcceptedTransfers(const QSqlDatabase& db, const QString& userOrgCode, const QStringList& personKeys,
                           const TPlacement& placement)
{
    CheckPlacement(db, placement);
    const QString root = userOrgCode.trimmed();
    // The branch must lie in the user's subtree before any key is handled; the records themselves
    // are filtered by kSubtree in the query below.
    if (!inSubtree(placement.branch.trimmed(), root))
        throw EVarnelError(NetworkTransferMessages::OutsideTree);
    int placed = 0;
    for (const QString& key : personKeys) {
        TTransaction transaction(db);
        QSqlQuery record = ExecSql(
            db, QStringLiteral("SELECT FLAG FROM SYS_PARTYMEMBER_TRANSFER WHERE %1 FOR UPDATE").arg(kAcceptedWhere),
            QVariantList{key} + subtreeBinds(root));
        // A key whose record is gone, no longer accepted or outside the subtree is skipped without
        // counting, and its transaction is never committed.
        if (!record.next())
            continue;
        PlacePerson(db, key, placement);
        // FLAG '3' records stay with FLAG '4'; any other matching record, which can only be FLAG
        // '5' here, is deleted.
        if (record.value(0).toString() == QLatin1String("3"))
            ExecSql(db, QStringLiteral("UPDATE SYS_PARTYMEMBER_TRANSFER SET FLAG = '4' WHERE PARTYMEMBERID = ?"),
                    {key});
        else
            ExecSql(db, QStringLiteral("DELETE FROM SYS_PARTYMEMBER_TRANSFER WHERE PARTYMEMBERID = ?"), {key});
        transaction.commit();
        ++placed;
    }
    return placed;
}

int RefuseAcceptedTransfers(const QSqlDatabase& db, const QString& userOrgCode, const QStringList& personKeys)
{
    const QString root = userOrgCode.trimmed();
    int refused = 0;
    for (const QString& key : personKeys) {
        TTransaction transaction(db);
        QSqlQuery record =
            ExecSql(db,
                    QStringLiteral(
                        "SELECT OLDOUTDATE, OLDOUTTYPE, PERSONSTATUS FROM SYS_PARTYMEMBER_TRANSFER WHERE %1 FOR UPDATE")
                        .arg(kAcceptedWhere),
                    QVariantList{key} + subtreeBinds(root));
        if (!record.next())
            continue;
        ExecSql(db, QStringLiteral("UPDATE C03 SET C0317 = ?, C0321 = ?, C0327 = NULL WHERE A0000 = ?"),
                {record.value(0), record.value(1), key});
        // A blank stored status leaves A0159 as it is; C03 is restored in every case, with C0327
        // cleared.
        if (!record.value(2).toString().trimmed().isEmpty())
            ExecSql(db, QStringLiteral("UPDATE A01 SET A0159 = ? WHERE A0000 = ?"), {record.value(2), key});
        ExecSql(db, QStringLiteral("DELETE FROM SYS_PARTYMEMBER_TRANSFER WHERE PARTYMEMBERID = ?"), {key});
        transaction.commit();
        ++refused;
    }
    return refused;
}

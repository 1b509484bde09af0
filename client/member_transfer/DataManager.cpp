/*
 * Writes and updates the rows of transfers and of persons leaving. ResolveTransferOrg climbs the
 * D01 parent chain to a handling organization. AddTransfer calls it for both the sending and the
 * receiving code while writing a transfer row, after deciding from the user's organization whether
 * the row starts approved. UpdateLeavingPerson changes the leaving person's own rows in one
 * transaction, and SetTransferFlag later finds the transfer row again by person and sending code.
 */
#include "client/member_transfer/DataManager.h"

#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QSet>

bool IsBranchLevelCategory(const QString& orgCategory)
{
    // Matched after trimming, so a category padded with spaces still counts as branch-level.
    static const QStringList kBranchLevel{"413", "423", "631", "632", "711", "799"};
    return kBranchLevel.contains(orgCategory.trimmed());
}

QString TDataManager::ResolveTransferOrg(const QString& code) const
{
    QString current = code.trimmed();
    QSet<QString> seen;
    // Each pass reads the current code's parent (D0127) and category (D0121). Example: a
    // branch-level A under a handling B returns B on the second pass. If A's parent is B and B's
    // parent is A, both branch-level, the third pass finds A in seen and throws OrgCircle naming
    // the starting code.
    for (;;) {
        if (seen.contains(current))
            throw EVarnelError(TransferMessages::OrgCircle.arg(code.trimmed()));
        seen.insert(current);
        QSqlQuery q =
            ExecSql(m_db, QStringLiteral("SELECT trim(D0127), trim(D0121) FROM D01 WHERE D0107 = ?"), {current});
        if (!q.next())
            throw EVarnelError(TransferMessages::OrgMissing.arg(current));
        if (!IsBranchLevelCategory(q.value(1).toString()))
            return current;
        const QString parent = q.value(0).toString();
        if (parent.isEmpty())
            throw EVarnelError(TransferMessages::OrgMissing.arg(parent));
        current = parent;
    }
}

void TDataManager::AddTransfer(TTransferEntry& entry, const QString& userOrgCode) const
{
    // The columns come back as category then parent, the reverse of ResolveTransferOrg's query, so
    // the value indexes differ between the two.
    QSqlQuery q = ExecSql(m_db, QStringLiteral("SELECT trim(D0121), trim(D0127) FROM D01 WHERE D0107 = ?"),
                          {userOrgCode.trimmed()});
    if (!q.next())
        throw EVarnelError(TransferMessages::OrgMissing.arg(userOrgCode.trimmed()));
    const bool handling = !IsBranchLevelCategory(q.value(0).toString());
    entry.PartyType = handling ? QStringLiteral("1") : QStringLiteral("0");
    entry.Flag = entry.PartyType;
    // A branch-level user sends on behalf of its parent, and the insert below still resolves this
    // code upwards. If resolving throws, entry already holds the new PartyType, Flag and OrgCode,
    // but no row has been written.
    entry.OrgCode = handling ? userOrgCode.trimmed() : q.value(1).toString();
    ExecSql(m_db,
            QStringLiteral("INSERT INTO SYS_PARTYMEMBER_TRANSFER (PARTYMEMBERID, PARTYMEMBERNAME, COMEOUTORGNAME, "
                           "COMEOUTORGCAPTION, RECEIVEORGNAME, RECEIVEORGCAPTION, FILENAME, USABLEDATE, PERSONSTATUS, "
                           "OUTDATE, PARTYTYPE, FLAG, OLDOUTDATE, OLDOUTTYPE) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {entry.PartyMemberId, entry.PartyMemberName, ResolveTransferOrg(entry.OrgCode), entry.OrgName,
             ResolveTransferOrg(entry.ReceiveOrgCode), entry.ReceiveOrgName, entry.FileName, entry.UsableDate,
             entry.PersonStatus, entry.OutDate, entry.PartyType, entry.Flag, entry.OldOutDate, entry.OldOutType});
}

void TDataManager::UpdateLeavingPerson(const TTransferEntry& entry, const QString& changeType,
                                       const QString& newOrgName, bool medium, const QStringList& personSets) const
{
    const QString category = entry.PersonStatus.trimmed();
    const QString id = entry.PartyMemberId.trimmed();
    TTransaction transaction(m_db);
    if (category == QLatin1String("4") || category == QLatin1String("5")) {
        // C03 holds one row per person: keyed by the person. C0323 names
        // the organization he leaves, his own.
        ExecSql(m_db,
                QStringLiteral("UPDATE C03 SET C0317 = ?, C0323 = (SELECT A0160 FROM A01 WHERE A0000 = ?), "
                               "C0321 = ?, C0327 = ? WHERE A0000 = ?"),
                {entry.OutDate, id, changeType, newOrgName, id});
        // Only a medium transfer sets the category here; otherwise A01 keeps the person's
        // category.
        if (medium)
            ExecSql(m_db, QStringLiteral("UPDATE A01 SET A0159 = '6' WHERE A0000 = ?"), {id});
    } else if (category == QLatin1String("1") || category == QLatin1String("2") || category == QLatin1String("3")) {
        // Set names cannot be bound as parameters, so each one goes through CheckedIdentifier
        // before it is placed in the statement. Without medium, nothing is written for categories
        // 1 to 3.
        if (medium)
            for (const QString& set : personSets)
                ExecSql(m_db, QStringLiteral("DELETE FROM %1 WHERE A0000 = ?").arg(CheckedIdentifier(set)), {id});
    } else {
        throw EVarnelError(entry.PartyMemberName.trimmed() + TransferMessages::AlreadyOut);
    }
    transaction.commit();
}

void TDataManager::SetTransferFlag(const TTransferEntry& entry, const QString& flag) const
{
    // Matches the trimmed OrgCode against the stored COMEOUTORGNAME, so OrgCode must hold exactly
    // the code written there. When no row matches, no flag changes.
    ExecSql(
        m_db,
        QStringLiteral("UPDATE SYS_PARTYMEMBER_TRANSFER SET FLAG = ? WHERE PARTYMEMBERID = ? AND COMEOUTORGNAME = ?"),
        {flag, entry.PartyMemberId.trimmed(), entry.OrgCode.trimmed()});
}

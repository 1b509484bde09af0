#include "client/member_transfer/TransferList.h"

#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

namespace {

QString t(const QVariant& v) { return v.toString().trimmed(); }

// The records of the user's side: the system user's organization and its
// subtree, another user's own organization.
struct TScope {
    QString sql;
    QVariantList binds;
};

TScope scope(const TUser& user, const QString& column)
{
    const QString org = user.OrgCode.trimmed();
    if (user.IsSystemUser)
        return {QStringLiteral("(? = '' OR %1 = ? OR %1 LIKE ? || '.%')").arg(column), {org, org, org}};
    return {QStringLiteral("%1 = ?").arg(column), {org}};
}

const QString kOut = QStringLiteral("COMEOUTORGNAME");
const QString kIn = QStringLiteral("RECEIVEORGNAME");

// Moves one record of the user's side from one of the flags to another;
// whether it moved.
bool moveFlag(const QSqlDatabase& db, const TUser& user, const QString& column, const QString& id,
              const QStringList& from, const QString& to, const QString& extraSet = {},
              const QVariantList& extraBinds = {})
{
    const TScope s = scope(user, column);
    QVariantList binds{to};
    binds += extraBinds;
    binds << id;
    binds += s.binds;
    QStringList marks;
    for (const QString& f : from) {
        marks << QStringLiteral("?");
        binds << f;
    }
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("UPDATE SYS_PARTYMEMBER_TRANSFER SET FLAG = ?%1 WHERE PARTYMEMBERID = ? "
                                         "AND %2 AND FLAG IN (%3)")
                              .arg(extraSet, s.sql, marks.join(QStringLiteral(", "))),
                          binds);
    return q.numRowsAffected() == 1;
}

// The person as he was before the transfer: his category, his C03 out date
// and type, no new organization's name.
void putPersonBack(const QSqlDatabase& db, const QString& id, const QString& status, const QString& oldDate,
                   const QString& oldType)
{
    ExecSql(db,
            QStringLiteral("UPDATE C03 SET C0317 = NULLIF(?, ''), C0321 = NULLIF(?, ''), C0327 = NULL WHERE A0000 = ?"),
            {oldDate, oldType, id});
    if (!status.isEmpty())
        ExecSql(db, QStringLiteral("UPDATE A01 SET A0159 = ? WHERE A0000 = ?"), {status, id});
}

QString displayName(const QSqlDatabase& db, const QString& code, const QString& caption)
{
    QString handling = code;
    try {
        handling = TDataManager(db).ResolveTransferOrg(code);
    } catch (const EVarnelError&) {
        return code + QStringLiteral("下") + caption; // the organization is gone: its code stands
    }
    return QueryValue(db, QStringLiteral("SELECT trim(D0101) FROM D01 WHERE D0107 = ?"), {handling}).toString()
        + QStringLiteral("下") + caption;
}

} // namespace

bool TransferListAllowed(const QSqlDatabase& db, const TUser& user)
{
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT trim(D0121) FROM D01 WHERE D0107 = ?"), {user.OrgCode.trimmed()});
    if (!q.next())
        return user.IsSystemUser && user.OrgCode.trimmed().isEmpty();
    return !IsBranchLevelCategory(q.value(0).toString());
}

QList<TTransferRow> ListTransfers(const QSqlDatabase& db, const TUser& user, TTransferTab tab)
{
    const QString org = user.OrgCode.trimmed();
    if (tab == TTransferTab::Out || tab == TTransferTab::In) {
        TTransaction transaction(db);
        ExecSql(db,
                QStringLiteral("UPDATE SYS_PARTYMEMBER_TRANSFER SET FLAG = '1' WHERE %1 = ? AND PARTYTYPE = '1' "
                               "AND FLAG = '0'")
                    .arg(tab == TTransferTab::Out ? kOut : kIn),
                {org});
        transaction.commit();
    }
    QStringList flags;
    switch (tab) {
    case TTransferTab::Out: flags = {"0"}; break;
    case TTransferTab::In: flags = {"1"}; break;
    case TTransferTab::Refused:
        flags = user.IsSystemUser ? QStringList{"2", "7", "98"} : QStringList{"2", "6", "98"};
        break;
    case TTransferTab::Done:
        flags = user.IsSystemUser ? QStringList{"3", "4", "8", "99"} : QStringList{"3", "4", "9", "99"};
        break;
    }
    const TScope s = scope(user, tab == TTransferTab::In ? kIn : kOut);
    QVariantList binds = s.binds;
    binds << flags.join(u',');
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT PARTYMEMBERID, PARTYMEMBERNAME, PERSONSTATUS, COMEOUTORGNAME, "
                                         "COMEOUTORGCAPTION, RECEIVEORGNAME, RECEIVEORGCAPTION, OUTDATE, RECEIVEDATE, "
                                         "OLDOUTDATE, OLDOUTTYPE, FLAG, PARTYTYPE FROM SYS_PARTYMEMBER_TRANSFER "
                                         "WHERE %1 AND FLAG = ANY (string_to_array(?, ',')) "
                                         "ORDER BY PARTYMEMBERNAME, PARTYMEMBERID")
                              .arg(s.sql),
                          binds);
    QList<TTransferRow> rows;
    while (q.next()) {
        TTransferRow row;
        TTransferEntry& e = row.Entry;
        e.PartyMemberId = t(q.value(0));
        e.PartyMemberName = t(q.value(1));
        e.PersonStatus = t(q.value(2));
        e.OrgCode = t(q.value(3));
        e.OrgName = t(q.value(4));
        e.ReceiveOrgCode = t(q.value(5));
        e.ReceiveOrgName = t(q.value(6));
        e.OutDate = t(q.value(7));
        e.ReceiveDate = t(q.value(8));
        e.OldOutDate = t(q.value(9));
        e.OldOutType = t(q.value(10));
        e.Flag = t(q.value(11));
        e.PartyType = t(q.value(12));
        rows.append(row);
    }
    // The names are read once the records are: one statement at a time.
    for (TTransferRow& row : rows) {
        row.FromText = displayName(db, row.Entry.OrgCode, row.Entry.OrgName);
        row.ToText = displayName(db, row.Entry.ReceiveOrgCode, row.Entry.ReceiveOrgName);
    }
    return rows;
}

int ApproveTransfersOut(const QSqlDatabase& db, const TUser& user, const QList<TTransferEntry>& rows)
{
    int moved = 0;
    TTransaction transaction(db);
    for (const TTransferEntry& e : rows)
        moved += moveFlag(db, user, kOut, e.PartyMemberId, {"0"}, "1");
    transaction.commit();
    return moved;
}

int AcceptTransfersIn(const QSqlDatabase& db, const TUser& user, const QList<TTransferEntry>& rows, const QString& day)
{
    int moved = 0;
    TTransaction transaction(db);
    for (const TTransferEntry& e : rows)
        moved += moveFlag(db, user, kIn, e.PartyMemberId, {"1"}, "3", QStringLiteral(", RECEIVEDATE = ?"), {day});
    transaction.commit();
    return moved;
}

void UndoTransferAcceptance(const QSqlDatabase& db, const TUser& user, const QList<TTransferEntry>& rows)
{
    TTransaction transaction(db);
    for (const TTransferEntry& e : rows)
        moveFlag(db, user, kIn, e.PartyMemberId, {"3"}, "1", QStringLiteral(", RECEIVEDATE = ''"));
    transaction.commit();
}

int RefuseTransfersIn(const QSqlDatabase& db, const TUser& user, const QList<TTransferEntry>& rows)
{
    int moved = 0;
    TTransaction transaction(db);
    for (const TTransferEntry& e : rows) {
        if (!moveFlag(db, user, kIn, e.PartyMemberId, {"1"}, "2"))
            continue;
        QSqlQuery r =
            ExecSql(db,
                    QStringLiteral("SELECT PERSONSTATUS, OLDOUTDATE, OLDOUTTYPE FROM SYS_PARTYMEMBER_TRANSFER "
                                   "WHERE PARTYMEMBERID = ?"),
                    {e.PartyMemberId});
        if (r.next())
            putPersonBack(db, e.PartyMemberId, t(r.value(0)), t(r.value(1)), t(r.value(2)));
        ++moved;
    }
    transaction.commit();
    return moved;
}

int ConfirmTransfers(const QSqlDatabase& db, const TUser& user, TTransferTab tab, const QList<TTransferEntry>& rows)
{
    int moved = 0;
    TTransaction transaction(db);
    for (const TTransferEntry& e : rows)
        moved += tab == TTransferTab::Refused ? moveFlag(db, user, kOut, e.PartyMemberId, {"2"}, "98")
                                              : moveFlag(db, user, kOut, e.PartyMemberId, {"3", "4"}, "99");
    transaction.commit();
    return moved;
}

void RemoveTransfersFromList(const QSqlDatabase& db, const TUser& user, TTransferTab tab,
                             const QList<TTransferEntry>& rows)
{
    if (tab == TTransferTab::In)
        return;
    // The out and refused lists hold transfers that did not happen: the
    // person is put back. A done transfer leaves him where he went.
    const bool first = tab != TTransferTab::Done;
    const QStringList listed = tab == TTransferTab::Out ? QStringList{"0"}
        : tab == TTransferTab::Refused
        ? (user.IsSystemUser ? QStringList{"2", "7", "98"} : QStringList{"2", "6", "98"})
        : (user.IsSystemUser ? QStringList{"3", "4", "8", "99"} : QStringList{"3", "4", "9", "99"});
    const QString org = user.OrgCode.trimmed();
    const TScope s = scope(user, kOut);
    TTransaction transaction(db);
    for (const TTransferEntry& e : rows) {
        QVariantList binds{e.PartyMemberId};
        binds += s.binds;
        QSqlQuery r = ExecSql(db,
                              QStringLiteral("SELECT trim(FLAG), trim(COMEOUTORGNAME), PERSONSTATUS, OLDOUTDATE, "
                                             "OLDOUTTYPE FROM SYS_PARTYMEMBER_TRANSFER WHERE PARTYMEMBERID = ? AND %1 "
                                             "FOR UPDATE")
                                  .arg(s.sql),
                              binds);
        if (!r.next())
            continue;
        const QString flag = r.value(0).toString();
        const QString sender = r.value(1).toString();
        if (!listed.contains(flag))
            continue; // moved on meanwhile: not this list's any more
        if (first)
            putPersonBack(db, e.PartyMemberId, t(r.value(2)), t(r.value(3)), t(r.value(4)));
        bool remove;
        if (user.IsSystemUser)
            // The record is gone once the sending side removed it too, when
            // his own organization is the sender, or for a request never
            // approved.
            remove =
                flag == QLatin1String("7") || flag == QLatin1String("8") || flag == QLatin1String("0") || sender == org;
        else
            // A request never approved has no other side.
            remove = flag == QLatin1String("6") || flag == QLatin1String("9") || flag == QLatin1String("0");
        if (remove)
            ExecSql(db,
                    QStringLiteral("DELETE FROM SYS_PARTYMEMBER_TRANSFER WHERE PARTYMEMBERID = ? AND %1").arg(s.sql),
                    binds);
        else
            ExecSql(db,
                    QStringLiteral("UPDATE SYS_PARTYMEMBER_TRANSFER SET FLAG = ? WHERE PARTYMEMBERID = ? AND %1")
                        .arg(s.sql),
                    QVariantList{user.IsSystemUser ? (first ? "6" : "9") : (first ? "7" : "8")} + binds);
    }
    transaction.commit();
}

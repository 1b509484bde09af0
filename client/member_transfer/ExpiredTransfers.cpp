/*
 * Finds pending transfers whose last valid day has passed, and undoes them. FindExpiredTransfers
 * returns each row together with the category and C03 values saved at transfer time.
 * ReturnExpiredTransfers writes those values back and deletes the row, all in one transaction.
 */
#include "client/member_transfer/ExpiredTransfers.h"

#include "common/database/SqlExec.h"

QList<TExpiredTransfer> FindExpiredTransfers(const QSqlDatabase& db, const QString& orgCode, const QString& today)
{
    const QString code = orgCode.trimmed();
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT PARTYMEMBERID, PARTYMEMBERNAME, PERSONSTATUS, OLDOUTDATE, OLDOUTTYPE "
                                         "FROM SYS_PARTYMEMBER_TRANSFER "
                                         "WHERE FLAG IN ('0', '1') AND USABLEDATE <> '' AND USABLEDATE < ? "
                                         "AND (COMEOUTORGNAME = ? OR COMEOUTORGNAME LIKE ? || '.%') "
                                         "ORDER BY PARTYMEMBERNAME, PARTYMEMBERID"),
                          {today, code, code});
    QList<TExpiredTransfer> found;
    while (q.next())
        found.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toString().trimmed(),
                      q.value(3).toString().trimmed(), q.value(4).toString().trimmed()});
    return found;
}

int ReturnExpiredTransfers(const QSqlDatabase& db, const QList<TExpiredTransfer>& transfers)
{
    int returned = 0;
    TTransaction transaction(db);
    for (const TExpiredTransfer& t : transfers) {
        // Only a transfer still pending is undone: one accepted meanwhile stays.
        QSqlQuery gone = ExecSql(
            db, QStringLiteral("DELETE FROM SYS_PARTYMEMBER_TRANSFER WHERE PARTYMEMBERID = ? AND FLAG IN ('0', '1')"),
            {t.PersonKey});
        // Zero rows means the transfer was accepted or returned in the meantime, so that person's
        // category and C03 are not touched.
        if (gone.numRowsAffected() != 1)
            continue;
        // Saved values that are empty go back as NULL rather than as empty text.
        ExecSql(db,
                QStringLiteral("UPDATE C03 SET C0317 = NULLIF(?, ''), C0321 = NULLIF(?, ''), C0327 = NULL "
                               "WHERE A0000 = ?"),
                {t.OldOutDate, t.OldOutType, t.PersonKey});
        ExecSql(db, QStringLiteral("UPDATE A01 SET A0159 = ? WHERE A0000 = ?"), {t.PersonStatus, t.PersonKey});
        ++returned;
    }
    transaction.commit();
    return returned;
}

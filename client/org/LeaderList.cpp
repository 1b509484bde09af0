/*
 * Reads the party posts an organization's members hold in it as leader candidates, and copies the
 * chosen ones into its D30 team. LeaderCandidates lists the rows. AddLeaders inserts the chosen
 * ones in one transaction and sorts names into added or already present. LeadersAddedMessages
 * turns that split into the texts shown to the user.
 */
#include "client/org/LeaderList.h"

#include "client/records/SubSetRows.h"
#include "common/database/SqlExec.h"

QList<TLeaderCandidate> LeaderCandidates(const QSqlDatabase& db, const QString& orgCode)
{
    // Selects posts held in the organization (A0203) with a code starting "H0", no A0265 value,
    // and person status A0159 '4' or '5'. The left joins keep posts whose code texts are missing.
    QSqlQuery q = ExecSql(
        db,
        QStringLiteral("SELECT A02.A0000, A01.A0101, A02.A0215, A02.A0243, KZ27.CODE_ABR2, ZB09.CODE_ABR2 "
                       "FROM A01 INNER JOIN A02 ON A01.A0000 = A02.A0000 "
                       "LEFT JOIN KZ27 ON A02.A0215 = KZ27.CODE LEFT JOIN ZB09 ON A02.A0221 = ZB09.CODE "
                       "WHERE A02.A0203 = ? AND A02.A0215 LIKE 'H0%' AND (A02.A0265 IS NULL OR trim(A02.A0265) = '') "
                       "AND A01.A0159 IN ('4', '5') ORDER BY A01.A0101, A02.ROW_ID"),
        {orgCode});
    QList<TLeaderCandidate> candidates;
    while (q.next())
        candidates.append({q.value(0).toString(), q.value(1).toString().trimmed(), q.value(2).toString(),
                           q.value(3).toString(), q.value(4).toString(), q.value(5).toString()});
    return candidates;
}

TLeadersAdded AddLeaders(const QSqlDatabase& db, const QString& orgCode, const QList<TLeaderCandidate>& chosen)
{
    TLeadersAdded result;
    // commit() runs only after every chosen row has been handled.
    TTransaction transaction(db);
    for (const TLeaderCandidate& c : chosen) {
        // Duplicates are matched by name, not person key. A name chosen twice is added once and
        // then reported as existing, because the first insert is already visible inside the
        // transaction.
        if (QueryValue(db, QStringLiteral("SELECT count(*) FROM D30 WHERE D0107 = ? AND D3004 = ?"), {orgCode, c.Name})
                .toInt()
            > 0) {
            result.Existing << c.Name;
            continue;
        }
        // The post row as stored: its way of appointment, level and dates.
        QSqlQuery post = ExecSql(db,
                                 QStringLiteral("SELECT A0217, A0221, A0243, A0265 FROM A02 "
                                                "WHERE A0000 = ? AND A0215 = ? AND coalesce(A0243, '') = ? "
                                                "ORDER BY ROW_ID LIMIT 1"),
                                 {c.PersonKey, c.Post, c.PostDate});
        const bool found = post.next();
        // Each insert is visible to the next call, so leaders added together get consecutive sort
        // ids within the organization.
        const int sortId = NextSortId(db, QStringLiteral("D30"), QStringLiteral("D0107"), orgCode);
        ExecSql(db,
                QStringLiteral("INSERT INTO D30 (D0107, D3001, D3004, D3011, D3014, D3017, D3021, D3007, SORTID) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {orgCode, c.PersonKey, c.Name, found ? post.value(0) : QVariant(), found ? post.value(1) : QVariant(),
                 found ? post.value(2) : QVariant(), found ? post.value(3) : QVariant(), c.Post, sortId});
        result.Added << c.Name;
    }
    transaction.commit();
    return result;
}

QStringList LeadersAddedMessages(const TLeadersAdded& result)
{
    // Gives the first name followed by " 等" when there are several, or by a space otherwise:
    // ["A","B"] gives "A 等". It is called only on non-empty lists.
    const auto named = [](const QStringList& names) {
        return names.first() + (names.size() > 1 ? QStringLiteral(" 等") : QStringLiteral(" "));
    };
    QStringList messages;
    if (!result.Added.isEmpty())
        messages << named(result.Added) + QStringLiteral("信息添加成功!");
    if (!result.Existing.isEmpty())
        messages << named(result.Existing) + QStringLiteral("信息已经存在,请勿重复添加!");
    return messages;
}

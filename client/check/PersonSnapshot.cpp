/*
 * Reads the stored values of one person from A01, C01, C02, C03 and A14, keyed by A0000, with one
 * query per set, into a TPersonSnapshot.
 */
#include "client/check/PersonSnapshot.h"

#include "common/database/SqlExec.h"

namespace {

// Null values become empty texts.
QString text(const QSqlQuery& q, int i) { return q.value(i).isNull() ? QString() : q.value(i).toString(); }

} // namespace

TPersonSnapshot ReadPersonSnapshot(const QSqlDatabase& db, const QString& personKey)
{
    TPersonSnapshot s;
    s.Key = personKey;
    const QVariantList key{personKey};
    QSqlQuery q = ExecSql(db, QStringLiteral("SELECT A0159, A0160 FROM A01 WHERE A0000 = ?"), key);
    // Only the first row is read. The Has flag records whether any row exists, and the values stay
    // empty when there is none.
    if ((s.HasA01 = q.next())) {
        s.A0159 = text(q, 0);
        s.A0160 = text(q, 1);
    }
    q = ExecSql(db, QStringLiteral("SELECT C0101 FROM C01 WHERE A0000 = ?"), key);
    if ((s.HasC01 = q.next()))
        s.C0101 = text(q, 0);
    q = ExecSql(db, QStringLiteral("SELECT C0201A, C0217, C0221A, C0247 FROM C02 WHERE A0000 = ?"), key);
    if ((s.HasC02 = q.next())) {
        s.C0201A = text(q, 0);
        s.C0217 = text(q, 1);
        s.C0221A = text(q, 2);
        s.C0247 = text(q, 3);
    }
    q = ExecSql(db, QStringLiteral("SELECT C0301, C0304, C0317 FROM C03 WHERE A0000 = ?"), key);
    if ((s.HasC03 = q.next())) {
        s.C0301 = text(q, 0);
        s.C0304 = text(q, 1);
        s.C0317 = text(q, 2);
    }
    q = ExecSql(db, QStringLiteral("SELECT A1404, A1407A FROM A14 WHERE A0000 = ?"), key);
    // Every A14 row is kept, in the order the database returns them, since the query has no ORDER
    // BY.
    while (q.next())
        s.Punishments.append({text(q, 0), text(q, 1)});
    return s;
}

/*
 * Finds records that the organization tree can no longer reach, repairs them, and empties all
 * records. FindIntegrityProblems only reads: it gathers broken organizations, then everything
 * below them, then the persons belonging to any of them or to no organization, and counts the
 * orphaned, missing and empty rows. Describe turns those findings into lines for the user to
 * confirm. RepairIntegrity then deletes exactly the listed keys from every table of the matching
 * kinds and fixes the counted problems. Repair and initialisation each run their statements
 * between making a TLoggedAction and its commit, with the log entry noted just before the commit.
 */
#include "client/admin/DatabaseHousekeeping.h"

#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "common/database/SqlExec.h"

#include <QSet>
#include <QSqlQuery>

namespace {

// The information sets of the kinds that exist as tables, checked names.
QStringList setTables(const QSqlDatabase& db, const QString& kinds)
{
    // Joining OS_TABLE to SYS_CLASS keeps only registered sets that exist as ordinary tables
    // (RELKIND 'r'). kinds is bound as one parameter and split by string_to_array, so "A,C"
    // matches a trimmed BUSINESSTYPE of A or C. Each name goes through CheckedIdentifier because
    // callers splice it into statements with arg().
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT NAME FROM OS_TABLE, SYS_CATALOG.SYS_CLASS "
                                         "WHERE trim(BUSINESSTYPE) = ANY (string_to_array(?, ',')) "
                                         "AND NAME = RELNAME AND RELKIND = 'r' ORDER BY BUSINESSTYPE, NAME"),
                          {kinds});
    QStringList tables;
    while (q.next())
        tables << CheckedIdentifier(q.value(0).toString());
    return tables;
}

// seen is shared across calls. A key already collected by an earlier query is skipped, so each key
// appears once, at the place where it was first found.
void collectPairs(const QSqlDatabase& db, const QString& sql, const QVariantList& binds,
                  QList<QPair<QString, QString>>& into, QSet<QString>& seen)
{
    QSqlQuery q = ExecSql(db, sql, binds);
    while (q.next()) {
        const QString key = q.value(0).toString();
        if (!seen.contains(key)) {
            seen.insert(key);
            into.append({key, q.value(1).toString()});
        }
    }
}

} // namespace

QStringList TIntegrityFindings::Describe() const
{
    QStringList lines;
    // A person's line shows the key instead when the name is empty.
    for (const auto& [code, name] : Organizations)
        lines << QStringLiteral("删除党组织：%1（%2）").arg(name, code);
    for (const auto& [key, name] : Persons)
        lines << QStringLiteral("删除人员：%1").arg(name.isEmpty() ? key : name);
    if (OrphanRows > 0)
        lines << QStringLiteral("删除没有所属人员的子表记录 %1 条").arg(OrphanRows);
    if (MissingCompanions > 0)
        lines << QStringLiteral("补充流动党员信息记录 %1 条").arg(MissingCompanions);
    if (EmptyUnitRows > 0)
        lines << QStringLiteral("删除空白的单位信息 %1 条").arg(EmptyUnitRows);
    return lines;
}

TIntegrityFindings FindIntegrityProblems(const QSqlDatabase& db)
{
    TIntegrityFindings found;
    // orgs is shared by every organization query below. A code passes when its superior exists,
    // the code without its last four characters equals the superior's code, and its length plus
    // one is a multiple of four. Under superior "001", "001.002" passes (prefix "001", and 7 + 1 =
    // 8 divides by four), while "001002" is broken (its prefix is "00").
    QSet<QString> orgs;
    // Broken organizations (the top one, without superior, is exempt), then
    // those with an empty code; each with the organizations below it.
    collectPairs(
        db,
        QStringLiteral("SELECT b.D0107, b.D0101 FROM D01 b LEFT JOIN D01 a ON b.D0127 = a.D0107 "
                       "WHERE b.D0127 <> '' AND b.D0107 <> '' AND (a.D0107 IS NULL "
                       "OR substr(b.D0107, 1, length(b.D0107) - 4) <> b.D0127 OR (length(b.D0107) + 1) % 4 <> 0) "
                       "ORDER BY b.D0107"),
        {}, found.Organizations, orgs);
    // Only rows that have a superior are picked up here, so the top organization stays exempt even
    // with an empty code.
    collectPairs(db, QStringLiteral("SELECT D0107, D0101 FROM D01 WHERE D0107 = '' AND D0127 <> ''"), {},
                 found.Organizations, orgs);
    const auto broken = found.Organizations;
    for (const auto& org : broken)
        if (!org.first.isEmpty())
            collectPairs(db, QStringLiteral("SELECT D0107, D0101 FROM D01 WHERE D0107 LIKE ? ORDER BY D0107"),
                         {QString(org.first)
                              .replace(QLatin1Char('_'), QStringLiteral("\\_"))
                              .replace(QLatin1Char('%'), QStringLiteral("\\%"))
                          + QStringLiteral(".%")},
                         found.Organizations, orgs);

    QSet<QString> persons;
    // This loop runs over the grown list, so it also takes the members of every descendant found
    // above.
    for (const auto& org : std::as_const(found.Organizations))
        collectPairs(db, QStringLiteral("SELECT A0000, A0101 FROM A01 WHERE A0160 = ? ORDER BY A0000"), {org.first},
                     found.Persons, persons);
    // Persons whose A0160 names no organization at all.
    collectPairs(db,
                 QStringLiteral("SELECT A01.A0000, A01.A0101 FROM A01 LEFT JOIN D01 ON D01.D0107 = A01.A0160 "
                                "WHERE D01.D0107 IS NULL ORDER BY A01.A0000"),
                 {}, found.Persons, persons);
    // Persons with a null category or one outside '1' to '7'. Persons already listed are not
    // repeated.
    collectPairs(db,
                 QStringLiteral("SELECT A0000, A0101 FROM A01 WHERE A0159 IS NULL "
                                "OR A0159 NOT IN ('1', '2', '3', '4', '5', '6', '7') ORDER BY A0000"),
                 {}, found.Persons, persons);

    // Only rows whose A0000 is missing from A01 are counted, summed over every A and C table
    // except A01. Rows of the persons listed above still have their A01 row, so they are not
    // counted here; the repair deletes them with their person.
    for (const QString& t : setTables(db, QStringLiteral("A,C")))
        if (t != QLatin1String("A01"))
            found.OrphanRows += QueryValue(db,
                                           QStringLiteral("SELECT count(*) FROM %1 t WHERE NOT EXISTS "
                                                          "(SELECT 1 FROM A01 WHERE A01.A0000 = t.A0000)")
                                               .arg(t))
                                    .toInt();
    found.MissingCompanions = QueryValue(db,
                                         QStringLiteral("SELECT count(*) FROM A01 WHERE NOT EXISTS "
                                                        "(SELECT 1 FROM C09 WHERE C09.A0000 = A01.A0000)"))
                                  .toInt();
    // coalesce makes NULL and '' count alike, so a row counts only when all four items are null or
    // empty.
    found.EmptyUnitRows = QueryValue(db,
                                     QStringLiteral("SELECT count(*) FROM D16 WHERE coalesce(D1601A, '') = '' AND "
                                                    "coalesce(D1624, '') = '' AND coalesce(D1631, '') = '' AND "
                                                    "coalesce(D1634, '') = ''"))
                              .toInt();
    return found;
}

void RepairIntegrity(const QSqlDatabase& db, const TIntegrityFindings& findings)
{
    TLoggedAction action(db);
    // The table lists are read once, before anything is deleted. Person keys are removed from
    // every A and C table, A01 included; organization codes from every D table.
    const QStringList personTables = setTables(db, QStringLiteral("A,C"));
    const QStringList orgTables = setTables(db, QStringLiteral("D"));
    for (const auto& person : findings.Persons)
        for (const QString& t : personTables)
            ExecSql(db, QStringLiteral("DELETE FROM %1 WHERE A0000 = ?").arg(t), {person.first});
    for (const auto& org : findings.Organizations)
        for (const QString& t : orgTables)
            ExecSql(db, QStringLiteral("DELETE FROM %1 WHERE D0107 = ?").arg(t), {org.first});
    // This recomputes the orphans instead of using the count from the check, so it also removes
    // rows that became orphaned since the check ran.
    for (const QString& t : personTables)
        if (t != QLatin1String("A01"))
            ExecSql(db,
                    QStringLiteral("DELETE FROM %1 t WHERE NOT EXISTS (SELECT 1 FROM A01 WHERE A01.A0000 = "
                                   "t.A0000)")
                        .arg(t));
    // This runs after the persons are deleted, so no C09 row is added for someone being removed.
    // The new rows get an empty C0921, and the next statement turns any NULL C0921 into '' too.
    ExecSql(db,
            QStringLiteral("INSERT INTO C09 (A0000, C0921) SELECT A0000, '' FROM A01 WHERE NOT EXISTS "
                           "(SELECT 1 FROM C09 WHERE C09.A0000 = A01.A0000)"));
    ExecSql(db, QStringLiteral("UPDATE C09 SET C0921 = '' WHERE C0921 IS NULL"));
    ExecSql(db,
            QStringLiteral("DELETE FROM D16 WHERE coalesce(D1601A, '') = '' AND coalesce(D1624, '') = '' AND "
                           "coalesce(D1631, '') = '' AND coalesce(D1634, '') = ''"));
    // Each organization's SORTIDs are shifted down by (lowest - 1), so the lowest becomes 1 and
    // the spacing is kept: 3, 5, 6 become 1, 3, 4.
    ExecSql(db,
            QStringLiteral("UPDATE D16 d SET SORTID = d.SORTID - (m.ID - 1) FROM "
                           "(SELECT D0107, min(SORTID) AS ID FROM D16 GROUP BY D0107) m "
                           "WHERE m.D0107 = d.D0107 AND m.ID <> 1"));
    // The counts in the log come from the findings, not from the rows actually deleted.
    action.note(AdministrationEntry(QStringLiteral("信息整理"),
                                    QStringLiteral("删除党组织 %1 个、人员 %2 名")
                                        .arg(findings.Organizations.size())
                                        .arg(findings.Persons.size())));
    action.commit();
}

void InitialiseRecords(const QSqlDatabase& db)
{
    TLoggedAction action(db);
    // All of the deleting is done by the stored procedure. Its call and the log entry are
    // committed together.
    ExecSql(db, QStringLiteral("CALL PRO_CLEARINFO()"));
    action.note(
        AdministrationEntry(QStringLiteral("初始化"), QStringLiteral("删除全部党组织、党员和申请入党人员信息")));
    action.commit();
}

QPair<QString, QString> TopOrganization(const QSqlDatabase& db)
{
    // When several organizations have no superior, the one with the smallest code is returned. An
    // empty pair comes back when there are none.
    QSqlQuery q = ExecSql(
        db, QStringLiteral("SELECT D0107, D0101 FROM D01 WHERE D0127 IS NULL OR D0127 = '' ORDER BY D0107 LIMIT 1"));
    if (!q.next())
        return {};
    return {q.value(0).toString(), q.value(1).toString()};
}

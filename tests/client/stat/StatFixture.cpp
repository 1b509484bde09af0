/*
 * Builds statistics test data: a small organization tree and 70 people, each with rows in A01 and
 * the linked record tables. Values cycle on the person index, so a test can work out the expected
 * counts. DirectPersonCount counts people matching a caller-given SQL condition over the same
 * tables, joined directly, giving an independent figure.
 */
#include "tests/client/stat/StatFixture.h"

#include "common/database/SqlExec.h"

#include "tests/support/RecordFixtures.h"

void SeedStatisticsData(const QSqlDatabase& db, int year)
{
    // Codes are dotted paths under 001. The code 001.0011 begins with the text 001.001 yet sits
    // directly under 001, so matching descendants by plain text prefix would wrongly place it
    // under the first branch.
    AddOrganization(db, QStringLiteral("001"), {}, QStringLiteral("党委"), QStringLiteral("611"));
    AddOrganization(db, QStringLiteral("001.001"), QStringLiteral("001"), QStringLiteral("第一支部"));
    AddOrganization(db, QStringLiteral("001.001.001"), QStringLiteral("001.001"), QStringLiteral("第一小组"),
                    QStringLiteral("711"));
    AddOrganization(db, QStringLiteral("001.002"), QStringLiteral("001"), QStringLiteral("第二支部"));
    AddOrganization(db, QStringLiteral("001.0011"), QStringLiteral("001"), QStringLiteral("第十一支部"));
    const QStringList orgs{QStringLiteral("001"), QStringLiteral("001.001"), QStringLiteral("001.001.001"),
                           QStringLiteral("001.002"), QStringLiteral("001.0011")};
    // The index i % 8 chooses the category, so 5 comes up twice as often as each other value.
    const QStringList categories{QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("1"),
                                 QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("6"), QStringLiteral("7")};
    const QStringList education{QStringLiteral("11"), QStringLiteral("21"), QStringLiteral("41"), QStringLiteral("6"),
                                QStringLiteral("8")};
    const QStringList posts{QStringLiteral("011"), QStringLiteral("021"), QStringLiteral("031"), QStringLiteral("12"),
                            QStringLiteral("21"),  QStringLiteral("31"),  QStringLiteral("52")};
    const QString y = QString::number(year);
    // Keys run from P000 to P069, zero-padded to three digits; for example, i = 5 gives P005.
    for (int i = 0; i < 70; ++i) {
        const QString key = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
        // Every seventh person (i = 0, 7, …, 63, ten people) has no birth date. Others get year
        // 1945 + (i*7) % 60; for example, i = 3 gives 19660615.
        const QString birth = i % 7 == 0 ? QString() : QString::number(1945 + (i * 7) % 60) + QStringLiteral("0615");
        // Other A01 values also cycle: i % 3 == 0 gives 2, i % 4 == 0 gives 03, the organization
        // is i % 5, and the unit alternates. The last value is (i % 5) * 10.5, for example 31.5
        // when i = 3.
        ExecSql(
            db,
            QStringLiteral("INSERT INTO A01 (A0000, A0101, A0104, A0107A, A0107, A0117, A0159, A0160, A0162, A0193) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {key, QStringLiteral("人员") + key, i % 3 == 0 ? QStringLiteral("2") : QStringLiteral("1"),
             TextValue(birth), TextValue(birth), i % 4 == 0 ? QStringLiteral("03") : QStringLiteral("01"),
             categories.at(i % 8), orgs.at(i % 5), i % 2 ? QStringLiteral("单位乙") : QStringLiteral("单位甲"),
             (i % 5) * 10.5});
        // Seven people (i = 0, 11, …, 66) get no C02 row. Of the rest, those with i % 6 == 0
        // joined in the given year, and the others in 1970 + i % 50.
        if (i % 11 != 0) {
            const QString joined =
                i % 6 == 0 ? y + QStringLiteral("0301") : QString::number(1970 + i % 50) + QStringLiteral("0701");
            ExecSql(db, QStringLiteral("INSERT INTO C02 (A0000, C0201A, C0201) VALUES (?, ?, ?)"),
                    {key, joined, joined});
        }
        // Two people in three get an extra A08 row, so A08 holds one or two rows per person.
        if (i % 3 != 2)
            ExecSql(db, QStringLiteral("INSERT INTO A08 (A0000, A0801, A0807) VALUES (?, '7', '19900701')"), {key});
        ExecSql(db, QStringLiteral("INSERT INTO A08 (A0000, A0801, A0807) VALUES (?, ?, ?)"),
                {key, education.at(i % 5), QString::number(2000 + i % 20) + QStringLiteral("0701")});
        ExecSql(db, QStringLiteral("INSERT INTO A98 (A0000, A9811, A9801) VALUES (?, ?, '20100101')"),
                {key, posts.at(i % 7)});
        // C01 uses the given year when i % 3 == 0.
        ExecSql(
            db, QStringLiteral("INSERT INTO C01 (A0000, C0101) VALUES (?, ?)"),
            {key, i % 3 == 0 ? y + QStringLiteral("0105") : QString::number(1995 + i % 30) + QStringLiteral("0101")});
        // Half the people (i % 4 of 0 or 1) get an A14 row, with the code chosen by i % 4.
        if (i % 4 < 2)
            ExecSql(db, QStringLiteral("INSERT INTO A14 (A0000, A1404, A1407A) VALUES (?, ?, '20200101')"),
                    {key, i % 4 == 0 ? QStringLiteral("1171") : QStringLiteral("4311")});
        // Each person has one C03 row, and odd i get a date in the given year.
        ExecSql(db, QStringLiteral("INSERT INTO C03 (A0000, C0301, C0304, C0307) VALUES (?, ?, ?, ?)"),
                {key, orgs.at(i % 5), i % 2 ? y + QStringLiteral("0201") : QStringLiteral("20100101"),
                 i % 2 ? QStringLiteral("001") : QStringLiteral("121")});
    }
}

// The condition is SQL text appended after WHERE and may use the aliases a, d, c2, c1, e, w, r and
// b. COUNT(*) counts joined rows, so a person matching several rows of one joined table counts
// more than once.
double DirectPersonCount(const QSqlDatabase& db, const QString& condition)
{
    return QueryValue(db,
                      QStringLiteral("SELECT COUNT(*) FROM A01 a LEFT JOIN D01 d ON d.D0107 = a.A0160 "
                                     "LEFT JOIN C02 c2 ON c2.A0000 = a.A0000 LEFT JOIN C01 c1 ON c1.A0000 = a.A0000 "
                                     "LEFT JOIN VWA08 e ON e.A0000 = a.A0000 LEFT JOIN VWA98 w ON w.A0000 = a.A0000 "
                                     "LEFT JOIN VWA14 r ON r.A0000 = a.A0000 LEFT JOIN C03 b ON b.A0000 = a.A0000 "
                                     "WHERE ")
                          + condition)
        .toDouble();
}

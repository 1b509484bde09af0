/*
 * Fills a fixed spreadsheet template with counts of members for the chosen organizations.
 * DynamicCounts lists every counted cell with a SELECT COUNT statement. Each statement leaves its
 * organization restriction as "{ORG}" and carries its own bound values. DynamicStatSheet loads the
 * empty template from the program's resources. FillDynamicStat builds the organization predicate
 * and its binds once, puts the predicate into every statement, and writes each count as a number
 * into the sheet. Binds must follow placeholder order: "{ORG}" comes before every appended
 * condition, so the organization values are always bound first and each statement's own values
 * follow.
 */
#include "client/stat/DynamicStat.h"

#include "client/org/OrgScope.h"
#include "client/report/workbook/Workbook.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QFile>
#include <QLocale>
#include <QVariantList>

namespace {

// Each base statement ends in "WHERE {ORG}", so every appended fragment starts with " AND ". The
// same restriction on D01.D0107 reaches a different linking column in each base: A01.A0160 for
// persons, C03.C0301 for branch records and C02.C0257 for joinings.
const QString Persons =
    QStringLiteral("SELECT COUNT(A01.A0000) FROM A01 LEFT JOIN D01 ON A01.A0160 = D01.D0107 WHERE {ORG}");
const QString Branches = QStringLiteral("SELECT COUNT(C03.A0000) FROM C03 JOIN D01 ON C03.C0301 = D01.D0107 "
                                        "JOIN A01 ON C03.A0000 = A01.A0000 WHERE {ORG}");
// The extra inner join to C02 lets a C03 count test C02 columns as well. Records without a C02 row
// therefore drop out of these counts.
const QString BranchesWithJoining = QStringLiteral(
    "SELECT COUNT(C03.A0000) FROM C03 JOIN D01 ON C03.C0301 = D01.D0107 JOIN A01 ON C03.A0000 = A01.A0000 "
    "JOIN C02 ON C02.A0000 = C03.A0000 WHERE {ORG}");
const QString Joinings = QStringLiteral("SELECT COUNT(C02.A0000) FROM C02 JOIN D01 ON C02.C0257 = D01.D0107 "
                                        "JOIN A01 ON C02.A0000 = A01.A0000 WHERE {ORG}");
const QString Members456 = QStringLiteral(" AND A01.A0159 IN ('4', '5', '6')");
// Received from outside the chosen organizations: the organization the
// person came from is none of D01 (NOT EXISTS: a missing one counts too).
const QString FromOutside =
    QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM D01 FROMORG WHERE FROMORG.D0107 = C03.C0323)");

// Builds a comma-separated list of n question marks. For example, n = 3 gives "?, ?, ?" and n = 0
// gives an empty string. The only caller passes a non-empty list.
QString placeholders(int n)
{
    QStringList marks;
    for (int i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

} // namespace

// The number of "?" in each Statement must equal the size of its Values, in text order. The year
// start y is compared with ">=" against a date column of the record.
std::vector<TDynamicCount> DynamicCounts(const QString& y)
{
    std::vector<TDynamicCount> out;
    const auto add = [&out](int col, int row, QString sql, QStringList values) {
        out.push_back({col, row, std::move(sql), std::move(values)});
    };
    add(4, 3, Persons + Members456, {});
    add(4, 4, Persons + QStringLiteral(" AND A01.A0159 IN ('4', '5')"), {});
    add(4, 5, Branches + QStringLiteral(" AND A01.A0159 = '6' AND C03.C0321 = '004' AND C03.C0317 >= ?"), {y});
    add(4, 6,
        Branches + Members456
            + QStringLiteral(
                " AND C03.C0304 >= ? AND (C03.C0307 BETWEEN '111' AND '172' OR C03.C0307 IN ('001', '002'))"),
        {y});
    add(4, 7, Joinings + Members456 + QStringLiteral(" AND C02.C0201 >= ?"), {y});
    // Eight codes, each with its own row: index i fills row 8 + i, so rows 8 to 15. The grouped
    // codes of rows 16 and 17 follow without a gap.
    const QStringList received{QStringLiteral("002"), QStringLiteral("121"), QStringLiteral("123"),
                               QStringLiteral("131"), QStringLiteral("132"), QStringLiteral("141"),
                               QStringLiteral("142"), QStringLiteral("151")};
    // FromOutside is appended after the "?" of C03.C0304, so it adds no placeholder. The per-row
    // "C0307 = ?" comes last, which is why each row binds {y, code} in that order.
    const QString receivedFrom = Branches + Members456 + QStringLiteral(" AND C03.C0304 >= ?") + FromOutside;
    for (int i = 0; i < received.size(); ++i)
        add(4, 8 + i, receivedFrom + QStringLiteral(" AND C03.C0307 = ?"), {y, received.at(i)});
    add(4, 16, receivedFrom + QStringLiteral(" AND C03.C0307 IN ('152', '161')"), {y});
    add(4, 17, receivedFrom + QStringLiteral(" AND C03.C0307 IN ('162', '171', '172')"), {y});

    // Every count in column 9 shares this prefix, so each of them binds y first.
    const QString left = QStringLiteral(" AND A01.A0159 = '6' AND C03.C0317 >= ?");
    add(9, 3,
        Branches + left
            + QStringLiteral(" AND (C03.C0321 BETWEEN '211' AND '272' OR C03.C0321 IN ('003', '004', '005'))"),
        {y});
    add(9, 4, Branches + left + QStringLiteral(" AND C03.C0321 = '003'"), {y});
    add(9, 5, BranchesWithJoining + left + QStringLiteral(" AND C03.C0321 = '003' AND C02.C0231 IN ('221', '222')"),
        {y});
    add(9, 6,
        BranchesWithJoining + left + QStringLiteral(" AND C03.C0321 = '003' AND C02.C0231 IN ('241', '242', '251')"),
        {y});
    const QStringList gone{QStringLiteral("005"), QStringLiteral("221"), QStringLiteral("223"), QStringLiteral("231"),
                           QStringLiteral("232"), QStringLiteral("241"), QStringLiteral("242"), QStringLiteral("251")};
    // Here i = 0 fills row 7 and i = 7 fills row 14. Rows 15 and 16 then group further codes, and
    // row 17 counts persons with no year value.
    for (int i = 0; i < gone.size(); ++i)
        add(9, 7 + i, Branches + left + QStringLiteral(" AND C03.C0321 = ?"), {y, gone.at(i)});
    add(9, 15, Branches + left + QStringLiteral(" AND C03.C0321 IN ('261', '252')"), {y});
    add(9, 16, Branches + left + QStringLiteral(" AND C03.C0321 IN ('271', '262', '272')"), {y});
    add(9, 17, Persons + QStringLiteral(" AND A01.A0159 = '7'"), {});
    return out;
}

// Throws EFOpenError when the resource cannot be opened. The loaded book is left writable so that
// FillDynamicStat can set its cells.
TWorkbook DynamicStatSheet()
{
    QFile file(QStringLiteral(":/stat/DynamicStat.cll"));
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("动态统计表（DynamicStat.cll）不存在！"));
    TWorkbook book;
    book.LoadFromBuffer(file.readAll());
    book.ReadOnly = false;
    return book;
}

TWorkbook FillDynamicStat(const QSqlDatabase& db, const QStringList& withSubordinates, const QStringList& alone,
                          const QDate& today)
{
    // Fails before the template is loaded or any query runs.
    if (withSubordinates.isEmpty() && alone.isEmpty())
        throw EVarnelError(QStringLiteral("没有选择统计的党组织！"));
    QStringList pieces;
    QVariantList orgValues;
    // Each subtree condition adds its SQL text and its binds in the same step. The values
    // therefore stay in the order of the placeholders in the joined pieces.
    for (const QString& code : withSubordinates) {
        const TSqlCondition c = OrgSubtreeCondition(QStringLiteral("D01.D0107"), code.trimmed());
        pieces << c.sql;
        orgValues += c.binds;
    }
    if (!alone.isEmpty()) {
        // All organizations chosen alone share one IN list. For example, two codes give "D01.D0107
        // IN (?, ?)" and add two binds.
        pieces << QStringLiteral("D01.D0107 IN (") + placeholders(int(alone.size())) + QLatin1Char(')');
        for (const QString& code : alone)
            orgValues << code.trimmed();
    }
    // The surrounding brackets are needed because AND binds tighter than OR. Without them, the "
    // AND ..." conditions of each statement would restrict only the last organization piece.
    const QString org = QStringLiteral("(") + pieces.join(QStringLiteral(" OR ")) + QLatin1Char(')');

    TWorkbook book = DynamicStatSheet();
    book.SetCellText(9, 2, 0, QLocale().toString(today, QLocale::ShortFormat));
    // A day in year YYYY gives "YYYY0101", which every count compares with ">=".
    const QString yearStart = today.toString(QStringLiteral("yyyy")) + QStringLiteral("0101");
    for (const TDynamicCount& count : DynamicCounts(yearStart)) {
        QString sql = count.Statement;
        sql.replace(QStringLiteral("{ORG}"), org);
        // The organization values are copied for each count, so the values of one count never
        // build up into the next.
        QVariantList binds = orgValues;
        for (const QString& v : count.Values)
            binds << v;
        book.SetCellNumber(count.Column, count.Row, 0, QueryValue(db, sql, binds).toDouble());
    }
    book.ReadOnly = true;
    return book;
}

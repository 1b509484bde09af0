// Statistics tables on real data: the grouped statement against direct
// counts and against one builder statement per cell, the stored tables with
// their replacements, saving and deleting, random and dynamic statistics.

#include "client/query/SQLBuilder.h"
#include "client/report/workbook/Workbook.h"
#include "client/shell/SystemInfo.h"
#include "client/stat/DynamicStat.h"
#include "client/stat/StatCount.h"
#include "client/stat/StatTable.h"
#include "client/stat/StoredStats.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include "tests/client/query/QueryTestSupport.h"
#include "tests/client/stat/StatFixture.h"
#include "tests/support/RecordFixtures.h"
#include "tests/support/TestDatabase.h"

#include <QtTest>

namespace {

// Builds one cell condition from plain texts. The item code is used both as the field and as its
// display name. The row flag marks a row condition rather than a column.
TCellCondition cell(const QString& set, const QString& item, const QString& sign, const QString& value,
                    const QString& title, bool row = false)
{
    TCellCondition c;
    c.ItemTable = set;
    c.ItemField = item;
    c.ItemName = item;
    c.Sign = sign;
    c.Value = value;
    c.Title = title;
    c.IsRow = row;
    return c;
}

// Two rows and three columns on four different sets.
TStatTable designedTable()
{
    TStatTable t;
    t.Kind = StatKind::Member;
    t.Name = QStringLiteral("性别与学历");
    // Rows split the persons on A0104 = '1' and '2'. With one organization in scope they become
    // the table's rows; with several, each organization becomes a row instead.
    t.Rows = {cell(QStringLiteral("A01"), QStringLiteral("A0104"), QStringLiteral("="), QStringLiteral("1"),
                   QStringLiteral("男"), true),
              cell(QStringLiteral("A01"), QStringLiteral("A0104"), QStringLiteral("="), QStringLiteral("2"),
                   QStringLiteral("女"), true)};
    // One column per kind of sign: a prefix match on A08, a range on C02 whose two ends are joined
    // by '&', and a comma-separated list on A98. This puts three sets besides A01 into the
    // statement.
    t.Columns = {cell(QStringLiteral("A08"), QStringLiteral("A0801"), QStringLiteral("like"), QStringLiteral("2"),
                      QStringLiteral("大学")),
                 cell(QStringLiteral("C02"), QStringLiteral("C0201"), QStringLiteral("--"),
                      QStringLiteral("19800101&19991231"), QStringLiteral("80至99年入党")),
                 cell(QStringLiteral("A98"), QStringLiteral("A9811"), QStringLiteral("in"), QStringLiteral("011,021"),
                      QStringLiteral("公务员和管理"))};
    return t;
}

// Hand-written conditions that should select the same persons as the designed rows, written with
// the view aliases DirectPersonCount joins. Entry i belongs to Rows[i].
const QStringList designedRowSql{QStringLiteral("a.A0104 = '1'"), QStringLiteral("a.A0104 = '2'")};
// Hand-written conditions for Columns[j], in the same order. The range "19800101&19991231" becomes
// >= the first end AND <= the second, so both end dates count.
const QStringList designedColumnSql{QStringLiteral("e.A0801 LIKE '2%'"),
                                    QStringLiteral("c2.C0201 >= '19800101' AND c2.C0201 <= '19991231'"),
                                    QStringLiteral("w.A9811 IN ('011', '021')")};
// Added to every direct count in place of the member kind filter that the counter is given.
const QString members = QStringLiteral("a.A0159 IN ('5', '4')");
// Matches the organization itself or any code that starts with the code plus a dot. For "001.001"
// this takes in "001.001.001" but not "001.0011", whose code only shares the first seven
// characters.
QString subtree(const QString& code) { return QStringLiteral("(d.D0107 = '%1' OR d.D0107 LIKE '%1.%')").arg(code); }

// The statement the builder writes for one cell, its placeholders replaced.
QString perCellStatement(const TStatTable& table, const TConditionList& filter, const TConditionList& org,
                         const TCellCondition* row, const TCellCondition& column, QStringList& builtTexts)
{
    // The select list carries A0193 and A0107A so the outer dues sum and age average can read them
    // from the subquery aliased T.
    TSQLBuilder b(nullptr);
    b.SetMainTable(QStringLiteral("A01"));
    b.AddFieldByName(QStringLiteral("A01"), QStringLiteral("A0000"));
    b.AddFieldByName(QStringLiteral("A01"), QStringLiteral("A0193"));
    b.AddFieldByName(QStringLiteral("A01"), QStringLiteral("A0107A"));
    b.AddFieldByName(QStringLiteral("C02"), QStringLiteral("C0201"));
    b.AddFieldByName(QStringLiteral("C01"), QStringLiteral("C0101"));
    // Copies each condition so the caller's list keeps its own brackets. It wraps the whole list
    // in one pair of parentheses and forces the last link to AND, so the next group joins with
    // AND. For example, [D0107 = X OR, D0107 left-contains X.] becomes "(... OR ...) AND". An
    // empty list adds nothing.
    const auto addBracketed = [&b](const TConditionList& list) {
        for (size_t i = 0; i < list.size(); ++i) {
            auto c = std::make_shared<TSQLCondition>(*list[i]);
            if (i == 0)
                c->LBracket.prepend(QLatin1Char('('));
            if (i + 1 == list.size()) {
                c->RBracket.append(QLatin1Char(')'));
                c->ConditionLink = clAnd;
            }
            b.AddCondition(c);
        }
    };
    // Groups are added in a fixed order: kind filter, organization, optional row, then column.
    // Each group is bracketed, so an OR inside one group cannot leak into the others.
    addBracketed(filter);
    addBracketed(org);
    if (row)
        addBracketed(CellSQLConditions(*row, CurrentStructure.get()));
    addBracketed(CellSQLConditions(column, CurrentStructure.get()));
    QString sql = b.BuildSQL(false, true, false);
    // The text is recorded before the replacements, so the caller can check that every replacement
    // pattern occurs in what the builder itself writes.
    builtTexts << sql;
    // The stored table's replacements are applied to this statement in turn. The caller asserts
    // that none of the checked placeholders is left in the grouped statement.
    for (const TStatRewrite& r : StatRewritesOf(table.Id))
        sql.replace(r.Pattern, r.Replacement);
    // The table's measure picks the outer aggregate. COALESCE turns an empty cell into 0 for the
    // sum and the average, matching what COUNT(*) gives for no rows.
    switch (StatMeasureOf(table.Id)) {
    case TStatMeasure::DuesSum:
        return QStringLiteral("SELECT COALESCE(SUM(T.A0193), 0) FROM (") + sql + QStringLiteral(") T");
    case TStatMeasure::AverageAge:
        // The age expression is written against A01; its prefix is rewritten to T because the
        // outer query only sees the subquery alias. The result is rounded to two places.
        return QStringLiteral("SELECT COALESCE(ROUND(AVG(")
            + QString(StatAgeExpression()).replace(QStringLiteral("A01."), QStringLiteral("T."))
            + QStringLiteral("), 2), 0) FROM (") + sql + QStringLiteral(") T");
    case TStatMeasure::Count: break;
    }
    // Reached for the Count measure, after the switch breaks.
    return QStringLiteral("SELECT COUNT(*) FROM (") + sql + QStringLiteral(") T");
}

// By default the organization is at level 0 and includes its subordinates.
TStatOrg org(const QString& code, const QString& name, int level = 0, bool withSubordinates = true)
{
    return TStatOrg{code, name, level, withSubordinates};
}

// The text after " WHERE " of the builder's statement over A01 with the
// conditions (views used), or TRUE.
QString whereOfConditions(const TConditionList& conditions)
{
    // Renders conditions the way the builder would. Only the WHERE text is kept, so callers can
    // combine it with joins taken from another statement.
    TSQLBuilder b(nullptr);
    b.SetMainTable(QStringLiteral("A01"));
    b.AddFieldByName(QStringLiteral("A01"), QStringLiteral("A0000"));
    for (const auto& c : conditions)
        b.AddCondition(c);
    const QString sql = b.BuildSQL(false, true, false);
    const qsizetype at = sql.indexOf(QStringLiteral(" WHERE "));
    // The offset 7 skips " WHERE ". An empty condition list gives no WHERE, and TRUE keeps "AND
    // (...)" valid when the text is spliced in.
    return at < 0 ? QStringLiteral("TRUE") : sql.mid(at + 7);
}

// A person table counted the way the grouped statement was first written:
// every record paired with a VALUES row per table row (the row's condition
// as its flag), the pairs kept where the flag holds, each column's
// condition an aggregate filter of its own.
std::vector<std::vector<double>> countedByPairing(const QSqlDatabase& db, const TStatTable& table,
                                                  const TStatScope& scope, const TConditionList& filter)
{
    // Used as an independent expected value: every condition is rendered on its own, while one
    // builder collects them all so that its FROM part carries every join they need.
    TOpenStructure* model = CurrentStructure.get();
    // Collects every condition only so that its FROM part has all needed joins. The conditions
    // themselves reach the statement as separate texts.
    TSQLBuilder all(nullptr);
    all.SetMainTable(QStringLiteral("A01"));
    all.AddFieldByName(QStringLiteral("A01"), QStringLiteral("A0000"));
    QStringList scopes;
    QStringList rows;
    QStringList values;
    // Without subordinates, a single bracketed equality. With subordinates, equality OR
    // left-contains code plus '.', bracketed as one group.
    const auto orgList = [model](const TStatOrg& o) {
        TDBField* item = model->FindField(QStringLiteral("D01"), QStringLiteral("D0107"));
        if (!o.WithSubordinates)
            return TConditionList{
                MakeItemCondition(item, coEqual, o.Code, clAnd, QStringLiteral("("), QStringLiteral(")"))};
        return TConditionList{
            MakeItemCondition(item, coEqual, o.Code, clOr, QStringLiteral("(")),
            MakeItemCondition(item, coLeftContain, o.Code + QLatin1Char('.'), clAnd, {}, QStringLiteral(")"))};
    };
    // Adds the list to the joins builder and returns the list's own WHERE text.
    const auto use = [&all](const TConditionList& list) {
        for (const auto& c : list)
            all.AddCondition(c);
        return whereOfConditions(list);
    };
    for (const TStatOrg& o : scope.Orgs)
        scopes << use(orgList(o));
    // With one organization, the table's rows are the pairing rows. Otherwise each scope
    // organization is a row, in scope order.
    if (scope.OneOrg) {
        for (const TCellCondition& c : table.Rows)
            rows << use(CellSQLConditions(c, model));
    } else {
        rows = scopes;
    }
    // Each column becomes its own FILTER aggregate, so a record may count in several columns of
    // the same row.
    for (int j = 0; j < int(table.Columns.size()); ++j)
        values << QStringLiteral("COUNT(A01.A0000) FILTER (WHERE %1)")
                      .arg(use(CellSQLConditions(table.Columns[size_t(j)], model)));
    const QString filterText = use(filter);
    const QString built = all.BuildSQL(false, true, false);
    // The joins are the text between " FROM " (6 characters skipped) and " WHERE " of the
    // collected statement.
    const qsizetype from = built.indexOf(QStringLiteral(" FROM ")) + 6;
    const QString joins = built.mid(from, built.indexOf(QStringLiteral(" WHERE ")) - from);
    QStringList pairs;
    // Row indexes start at 0 and match the order of rows, which the result loop uses as the cell
    // index.
    for (int i = 0; i < rows.size(); ++i)
        pairs << QStringLiteral("(%1, %2)").arg(i).arg(rows.at(i));
    // Every A01 record is crossed with every VALUES row and kept where that row's flag holds. A
    // record that satisfies two overlapping rows therefore counts in both. For example, a birth
    // date of 19791231 counts in both the 1970s row and the 1980s row.
    QSqlQuery q = ExecSql(db,
                          QStringLiteral("SELECT STATROW.I, %1 FROM %2 CROSS JOIN LATERAL (VALUES %3) AS "
                                         "STATROW(I, MET) WHERE STATROW.MET AND (%4) AND (%5) GROUP BY STATROW.I")
                              .arg(values.join(QStringLiteral(", ")), joins, pairs.join(QStringLiteral(", ")),
                                   filterText, scopes.join(QStringLiteral(" OR "))));
    // Cells start at 0. A row that no record satisfies produces no group and stays 0.
    std::vector<std::vector<double>> cells(size_t(rows.size()), std::vector<double>(table.Columns.size(), 0.0));
    while (q.next())
        for (size_t j = 0; j < table.Columns.size(); ++j)
            cells[size_t(q.value(0).toInt())][j] = q.value(int(j) + 1).toDouble();
    return cells;
}

} // namespace

// All slots share one database seeded once in initTestCase, so one slot's writes are seen by the
// slots after it. groupedCountMatchesPairing writes inside a rolled-back transaction, and
// organizationsCountOnce deletes its units at its end.
class TestStatTables : public QObject {
    Q_OBJECT
    std::unique_ptr<TTestDatabase> m_database;
    // The current year is handed to the seeding and to the "this year" conditions, so the expected
    // values stay consistent whatever year the tests run in.
    int m_year = QDate::currentDate().year();

    QSqlDatabase db() const { return m_database->db(); }

private slots:
    void initTestCase()
    {
        m_database = std::make_unique<TTestDatabase>();
        LoadStandardStructure(*m_database);
        // The log-on user is reset and made a system user, so organization scopes are not narrowed
        // to the user's own part of the tree. badScopesAreRefused shows that narrowing for a
        // non-system user.
        SystemInfo().CurrentUser = TUser{};
        SystemInfo().CurrentUser.UserLog = QStringLiteral("admin");
        SystemInfo().CurrentUser.IsSystemUser = true;
        // Seeding comes after the structure is loaded and before any slot runs.
        SeedStatisticsData(db(), m_year);
    }
    void cleanupTestCase()
    {
        // The structure is unloaded before the database it was loaded from is dropped.
        UnloadStandardStructure();
        m_database.reset();
    }

    void designedTableMatchesDirectCounts_data()
    {
        QTest::addColumn<bool>("oneOrg");
        // With one organization, rows come from the table. With several, rows come from the
        // organizations.
        QTest::newRow("one organization with its subtree") << true;
        QTest::newRow("several organizations") << false;
    }
    void designedTableMatchesDirectCounts()
    {
        QFETCH(bool, oneOrg);
        const TStatTable table = designedTable();
        TStatScope scope;
        scope.OneOrg = oneOrg;
        // The second and third organizations are listed at level 1. The third is counted without
        // subordinates, so only its own code matches.
        if (oneOrg)
            scope.Orgs = {org(QStringLiteral("001.001"), QStringLiteral("第一支部"))};
        else
            scope.Orgs = {org(QStringLiteral("001"), QStringLiteral("党委")),
                          org(QStringLiteral("001.001"), QStringLiteral("第一支部"), 1),
                          org(QStringLiteral("001.002"), QStringLiteral("第二支部"), 1, false)};
        const TStatResult result =
            TStatCounter(db()).Count(table, scope, KindFilter(StatKind::Member, CurrentStructure.get()));
        QCOMPARE(result.ColumnTitles,
                 (QStringList{QStringLiteral("大学"), QStringLiteral("80至99年入党"), QStringLiteral("公务员和管理")}));
        // One organization gives the table's two rows. Several give one row per organization, here
        // three.
        QCOMPARE(result.Cells.size(), size_t(oneOrg ? 2 : 3));
        double total = 0;
        for (size_t i = 0; i < result.Cells.size(); ++i) {
            // The designed table always has three columns.
            for (int j = 0; j < 3; ++j) {
                QString where;
                // Row i is either subtree 001.001 with designed row i, or organization i. The
                // third organization has no subordinates, so its condition is an exact code match.
                if (oneOrg)
                    where = subtree(QStringLiteral("001.001")) + QStringLiteral(" AND ") + designedRowSql.at(int(i));
                else
                    where = i == 2 ? QStringLiteral("d.D0107 = '001.002'") : subtree(scope.Orgs[i].Code);
                where += QStringLiteral(" AND ") + members + QStringLiteral(" AND (") + designedColumnSql.at(j)
                    + QLatin1Char(')');
                const double expected = DirectPersonCount(db(), where);
                QCOMPARE(result.Cells[i][size_t(j)].toDouble(), expected);
                total += expected;
            }
        }
        // Guards against every cell being 0 on both sides, which would pass without testing
        // anything.
        QVERIFY(total > 0); // the fixture reaches the cells
        // The code that merely begins with 001.001 is not in its subtree.
        if (!oneOrg)
            QVERIFY(result.RowTitles.at(1).startsWith(QStringLiteral("  ")));
    }

    // Every stored table counts what one builder statement per cell counts
    // (placeholders replaced in the builder's own text), and the
    // replacements find what the builder writes.
    void storedTablesMatchPerCellStatements_data()
    {
        // One data row per stored table the managers ship.
        QTest::addColumn<int>("id");
        for (int id : StoredTableIds())
            QTest::newRow(qPrintable(QStringLiteral("table %1").arg(id))) << id;
    }
    void storedTablesMatchPerCellStatements()
    {
        QFETCH(int, id);
        const TStatTable table = TStatStore(db()).LoadTable(id);
        // An empty table would compare no cells.
        QVERIFY(!table.Columns.empty());
        // The stored filter may depend on today's date.
        const TConditionList filter = StoredTableFilter(id, CurrentStructure.get(), QDate::currentDate());
        TStatScope scope;
        scope.OneOrg = false;
        scope.Orgs = {org(QStringLiteral("001"), QStringLiteral("党委")),
                      org(QStringLiteral("001.001"), QStringLiteral("第一支部"), 1)};
        // The same counter produces both the statement checked for placeholders and the counts.
        TStatCounter counter(db());
        const QString grouped = counter.CountStatement(table, scope, filter);
        // Each listed literal must not survive into the grouped statement. On failure, the
        // statement is printed.
        for (const QString& placeholder :
             {QStringLiteral("'TEST'"), QStringLiteral("'100'"), QStringLiteral("'200'"), QStringLiteral("''YYYY''")})
            QVERIFY2(!grouped.contains(placeholder), qPrintable(grouped));
        const TStatResult result = counter.Count(table, scope, filter);
        QStringList built;
        // With two organizations and no one-organization scope, row i of the result is
        // organization i.
        for (size_t i = 0; i < scope.Orgs.size(); ++i) {
            TSQLBuilder orgBuilder(nullptr);
            // No brackets here; perCellStatement wraps the whole list itself.
            const TConditionList orgList{
                MakeItemCondition(CurrentStructure->FindField(QStringLiteral("D01"), QStringLiteral("D0107")), coEqual,
                                  scope.Orgs[i].Code, clOr),
                MakeItemCondition(CurrentStructure->FindField(QStringLiteral("D01"), QStringLiteral("D0107")),
                                  coLeftContain, scope.Orgs[i].Code + QLatin1Char('.'))};
            for (size_t j = 0; j < table.Columns.size(); ++j) {
                const QVariant cellValue = result.Cells[i][j];
                // A share column holds text and has no statement of its own to compare with.
                if (cellValue.typeId() == QMetaType::QString)
                    continue; // a percentage column
                const QString sql = perCellStatement(table, filter, orgList, nullptr, table.Columns[j], built);
                QCOMPARE(cellValue.toDouble(), QueryValue(db(), sql).toDouble());
            }
        }
        // A replacement whose pattern occurs in none of the builder's texts fails here instead of
        // silently doing nothing.
        for (const TStatRewrite& r : StatRewritesOf(id)) {
            bool found = false;
            for (const QString& s : built)
                found = found || s.contains(r.Pattern);
            QVERIFY2(found, qPrintable(r.Pattern));
        }
    }

    // Table 37's shares are texts of the two counts; 38 averages only over
    // persons whose birth date is known; 39 sums the dues.
    void measuresAndShares()
    {
        TStatScope scope;
        scope.OneOrg = false;
        scope.Orgs = {org(QStringLiteral("001"), QStringLiteral("党委"))};
        TStatCounter counter(db());
        const QDate today = QDate::currentDate();
        const TStatResult t37 =
            counter.Count(TStatStore(db()).LoadTable(37), scope, StoredTableFilter(37, CurrentStructure.get(), today));
        // Row 0 is organization 001, the only organization in scope.
        const auto& r = t37.Cells.at(0);
        const QString y = QString::number(m_year);
        // "Joined this year" compares the date text with the bare year. With year 2024, '20240315'
        // >= '2024' holds and '20231231' does not. Age is the year minus the first four digits of
        // the birth text, and only texts that start with four digits are used.
        const QString young =
            QStringLiteral(
                "c2.C0201 >= '%1' AND a.A0107A ~ '^[0-9]{4}' AND %2 - CAST(SUBSTR(a.A0107A, 1, 4) AS INT) <= 35")
                .arg(y, y);
        const QString base = subtree(QStringLiteral("001")) + QStringLiteral(" AND ") + members;
        QCOMPARE(r.at(1).toDouble(), DirectPersonCount(db(), base + QStringLiteral(" AND ") + young));
        QCOMPARE(r.at(3).toDouble(), DirectPersonCount(db(), base + QStringLiteral(" AND c2.C0201 >= '%1'").arg(y)));
        // Guards that the fixture has persons who joined this year, so the shares are not all
        // empty.
        QVERIFY(r.at(3).toDouble() > 0);
        // Percentage with two decimals, empty when the base is 0. For 3 of 8: 3/8*10000 = 3750,
        // rounded and divided by 100 gives 37.5, written "37.50%".
        const auto share = [](double a, double b) {
            return b == 0 ? QString() : QString::number(std::round(a / b * 10000) / 100, 'f', 2) + QLatin1Char('%');
        };
        // Column 2 is column 1 over column 0, and column 5 is column 4 over column 3.
        QCOMPARE(r.at(2).toString(), share(r.at(1).toDouble(), r.at(0).toDouble()));
        QCOMPARE(r.at(5).toString(), share(r.at(4).toDouble(), r.at(3).toDouble()));

        // This table is counted with a one-organization scope over the same organization.
        const TStatResult t38 = counter.Count(TStatStore(db()).LoadTable(38), TStatScope{true, scope.Orgs},
                                              StoredTableFilter(38, CurrentStructure.get(), today));
        // The expected average takes only members whose birth text is not empty, ages by year
        // difference, rounded to two places.
        const double average =
            QueryValue(db(),
                       QStringLiteral("SELECT ROUND(AVG(%1 - CAST(SUBSTR(A0107A, 1, 4) AS INT)), 2) FROM A01 "
                                      "WHERE A0159 = '5' AND A0107A <> ''")
                           .arg(m_year))
                .toDouble();
        QCOMPARE(t38.Cells.at(0).at(0).toDouble(), average);
        // Persons without a birth date do not pull the average down.
        QVERIFY(
            QueryValue(db(), QStringLiteral("SELECT COUNT(*) FROM A01 WHERE A0159 = '5' AND COALESCE(A0107A, '') = ''"))
                .toInt()
            > 0);

        // The dues sum is compared with the plain SUM over all members of status '5'.
        const TStatResult t39 =
            counter.Count(TStatStore(db()).LoadTable(39), scope, StoredTableFilter(39, CurrentStructure.get(), today));
        QCOMPARE(t39.Cells.at(0).at(0).toDouble(),
                 QueryValue(db(), QStringLiteral("SELECT SUM(A0193) FROM A01 WHERE A0159 = '5'")).toDouble());
    }

    // The grouped statement counts what pairing every record with every
    // table row counted: rows that overlap on a shared range end, persons
    // on both ends of a range and just outside it, two persons alike in
    // everything, a person without a birth date, one organization inside
    // another as rows.
    void groupedCountMatchesPairing_data()
    {
        QTest::addColumn<bool>("oneOrg");
        QTest::newRow("birth-date rows") << true;
        QTest::newRow("organization rows") << false;
    }
    void groupedCountMatchesPairing()
    {
        QFETCH(bool, oneOrg);
        // The rows inserted below disappear when the transaction object goes out of scope.
        TTransaction transaction(db()); // rolled back: the fixture of the other tests stays
        int n = 0;
        // Births at both ends of each range and just outside them. 19791231 appears twice, for two
        // persons alike in everything. The empty text is a person without a birth date.
        for (const QString& birth :
             {QStringLiteral("19700101"), QStringLiteral("19791231"), QStringLiteral("19791231"),
              QStringLiteral("19891231"), QStringLiteral("19900101"), QStringLiteral("19691231"), QString()}) {
            const QString key = QStringLiteral("PAIR%1").arg(++n);
            // Every person is male, a status '5' member, and belongs to 001.001.001, which lies in
            // the subtree of 001.001 and of 001.
            ExecSql(db(),
                    QStringLiteral("INSERT INTO A01 (A0000, A0101, A0104, A0107A, A0107, A0117, A0159, A0160) "
                                   "VALUES (?, '同名', '1', ?, ?, '01', '5', '001.001.001')"),
                    {key, TextValue(birth), TextValue(birth)});
            // A joining date of 19991231 sits on the upper end of the column range
            // 19800101–19991231.
            ExecSql(db(), QStringLiteral("INSERT INTO C02 (A0000, C0201A, C0201) VALUES (?, ?, ?)"),
                    {key, QStringLiteral("19991231"), QStringLiteral("19991231")});
            // Education '21' satisfies the column's prefix match on '2'.
            ExecSql(db(), QStringLiteral("INSERT INTO A08 (A0000, A0801, A0807) VALUES (?, '21', '19950701')"), {key});
        }
        TStatTable table;
        table.Kind = StatKind::Member;
        table.Name = QStringLiteral("出生年代");
        // The 1970s and 1980s ranges share the end 19791231. The third row is the outside of
        // 1970–1989.
        table.Rows = {cell(QStringLiteral("A01"), QStringLiteral("A0107"), QStringLiteral("--"),
                           QStringLiteral("19700101&19791231"), QStringLiteral("七十年代"), true),
                      cell(QStringLiteral("A01"), QStringLiteral("A0107"), QStringLiteral("--"),
                           QStringLiteral("19791231&19891231"), QStringLiteral("八十年代"), true),
                      cell(QStringLiteral("A01"), QStringLiteral("A0107"), QStringLiteral("><"),
                           QStringLiteral("19700101&19891231"), QStringLiteral("其他"), true)};
        // Three columns on three different sets, so the pairing's joins cover A01, C02 and A08.
        table.Columns = {cell(QStringLiteral("A01"), QStringLiteral("A0104"), QStringLiteral("="), QStringLiteral("1"),
                              QStringLiteral("男")),
                         cell(QStringLiteral("C02"), QStringLiteral("C0201"), QStringLiteral("--"),
                              QStringLiteral("19800101&19991231"), QStringLiteral("80至99年入党")),
                         cell(QStringLiteral("A08"), QStringLiteral("A0801"), QStringLiteral("like"),
                              QStringLiteral("2"), QStringLiteral("大学"))};
        TStatScope scope;
        scope.OneOrg = oneOrg;
        if (oneOrg)
            scope.Orgs = {org(QStringLiteral("001.001"), QStringLiteral("第一支部"))};
        else
            scope.Orgs = {org(QStringLiteral("001"), QStringLiteral("党委")),
                          org(QStringLiteral("001.001"), QStringLiteral("第一支部"), 1),
                          org(QStringLiteral("001.001.001"), QStringLiteral("第一小组"), 2, false)};
        const TConditionList filter = KindFilter(StatKind::Member, CurrentStructure.get());
        const TStatResult result = TStatCounter(db()).Count(table, scope, filter);
        // The independent pairing count is the expected value for every cell.
        const auto expected = countedByPairing(db(), table, scope, filter);
        QCOMPARE(result.Cells.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            for (size_t j = 0; j < expected[i].size(); ++j)
                QCOMPARE(result.Cells[i][j].toDouble(), expected[i][j]);
        if (oneOrg) {
            // The two alike born on the shared end stand in both rows.
            QVERIFY(result.Cells[0][0].toDouble() >= 3);
            QVERIFY(result.Cells[1][0].toDouble() >= 3);
            QVERIFY(result.Cells[2][0].toDouble() >= 2);
        }
    }

    // An organization with two units meeting the condition counts once.
    void organizationsCountOnce()
    {
        // Two units with D1624 '10' belong to 001.001 and one to 001.002. The unit under 001.0011
        // has '20', so it does not match the first column.
        ExecSql(db(),
                QStringLiteral("INSERT INTO D16 (D0107, D1601A, D1624) VALUES ('001.001', '一厂', '10'), "
                               "('001.001', '二厂', '10'), ('001.002', '三厂', '10'), ('001.0011', '四厂', '20')"));
        TStatTable t;
        // An organization table counts organizations rather than persons.
        t.Kind = StatKind::Org;
        t.Name = QStringLiteral("单位隶属");
        t.Columns = {cell(QStringLiteral("D16"), QStringLiteral("D1624"), QStringLiteral("="), QStringLiteral("10"),
                          QStringLiteral("隶属10")),
                     cell(QStringLiteral("D01"), QStringLiteral("D0121"), QStringLiteral("="), QStringLiteral("631"),
                          QStringLiteral("支部"))};
        // Empty filter: only the scope and the columns restrict the count.
        const TStatResult r =
            TStatCounter(db()).Count(t, TStatScope{false, {org(QStringLiteral("001"), QStringLiteral("党委"))}}, {});
        // 001.001 is counted once even though two of its units match.
        QCOMPARE(r.Cells.at(0).at(0).toDouble(), 2.0); // 001.001 and 001.002
        // Compared with a count over all of D01.
        QCOMPARE(r.Cells.at(0).at(1).toDouble(),
                 QueryValue(db(), QStringLiteral("SELECT COUNT(*) FROM D01 WHERE D0121 = '631'")).toDouble());
        // A person table may not reach the units through the organization.
        TStatTable persons = designedTable();
        // A person table given a column on the unit set must be refused with an EVarnelError.
        persons.Columns.push_back(t.Columns[0]);
        QVERIFY_THROWS_EXCEPTION(
            EVarnelError, TStatCounter(db()).Count(persons, TStatScope{true, {org(QStringLiteral("001"), {})}}, {}));
        // Removes every unit row, so later slots count no units.
        ExecSql(db(), QStringLiteral("DELETE FROM D16"));
    }

    void saveLoadAndDelete()
    {
        TStatStore store(db());
        // Saving a new table is expected to take the highest existing ID plus one.
        const int before = QueryValue(db(), QStringLiteral("SELECT MAX(ID) FROM STATRECORD")).toInt();
        TStatTable table = designedTable();
        // The second argument is the one-organization flag that the save checks rows against.
        const int id = store.SaveTable(table, true, CurrentStructure.get());
        QCOMPARE(id, before + 1);
        TStatTable loaded = store.LoadTable(id);
        QCOMPARE(loaded.Name, table.Name);
        QCOMPARE(loaded.Rows.size(), size_t(2));
        QCOMPARE(loaded.Columns.size(), size_t(3));
        QCOMPARE(loaded.Columns[1].Value, QStringLiteral("19800101&19991231"));
        QCOMPARE(loaded.Columns[2].Title, QStringLiteral("公务员和管理"));
        // The list entry reports the stored row and column counts.
        const auto listed = store.ListTables(StatKind::Member);
        QVERIFY(std::any_of(listed.begin(), listed.end(),
                            [id](const TStatTableEntry& e) { return e.Id == id && e.Rows == 2 && e.Columns == 3; }));
        // The stored tables of the managers are not in the users' list.
        for (const TStatTableEntry& e : listed)
            QVERIFY(!StoredTableIds().contains(e.Id));

        // Saving a loaded table again keeps its ID. The stored column count (STATCOL) follows the
        // removed column, going down to 2.
        loaded.Name = QStringLiteral("改名");
        loaded.Columns.pop_back();
        QCOMPARE(store.SaveTable(loaded, true, CurrentStructure.get()), id);
        QCOMPARE(store.LoadTable(id).Columns.size(), size_t(2));
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT STATCOL FROM STATRECORD WHERE ID = ?"), {id}).toInt(), 2);

        // Deleting removes both the table record and its condition rows.
        store.DeleteTable(id);
        QVERIFY(!QueryHasRows(db(), QStringLiteral("SELECT 1 FROM STATRECORD WHERE ID = ?"), {id}));
        QVERIFY(!QueryHasRows(db(), QStringLiteral("SELECT 1 FROM STATCONDITION WHERE STATRECORD_ID = ?"), {id}));
    }

    void refusedTablesStoreNothing_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("oneOrg");
        QTest::addColumn<QString>("message");
        // Each row gives a change to the designed table, the one-organization flag used when
        // saving, and a part of the expected error message.
        QTest::newRow("no title") << 0 << true << QStringLiteral("没有输入标题，不能保存！");
        QTest::newRow("one organization without rows")
            << 1 << true << QStringLiteral("至少需要选择一个行条件，不能保存！");
        QTest::newRow("no condition") << 2 << false << QStringLiteral("没有选择条件，不能保存！");
        QTest::newRow("no column") << 3 << false << QStringLiteral("至少需要选择一个列条件，不能保存！");
        // D05 is not a set of member statistics.
        QTest::newRow("condition of another kind") << 4 << true << QStringLiteral("不属于此种统计的信息集");
        // A range given one date instead of two ends.
        QTest::newRow("range with one end") << 5 << true << QStringLiteral("范围条件需要两个值");
        // An item code unknown to the structure.
        QTest::newRow("unknown item") << 6 << true << QStringLiteral("不存在");
    }
    void refusedTablesStoreNothing()
    {
        QFETCH(int, change);
        QFETCH(bool, oneOrg);
        QFETCH(QString, message);
        TStatTable t = designedTable();
        // Each change leaves the rest of the designed table valid, so only that change can cause
        // the refusal.
        switch (change) {
        case 0: t.Name = QStringLiteral("  "); break;
        case 1: t.Rows.clear(); break;
        case 2:
            t.Rows.clear();
            t.Columns.clear();
            break;
        case 3: t.Columns.clear(); break;
        case 4:
            t.Columns.push_back(
                cell(QStringLiteral("D05"), QStringLiteral("D0501"), QStringLiteral("="), QStringLiteral("1"), {}));
            break;
        case 5: t.Columns[1].Value = QStringLiteral("19800101"); break;
        case 6: t.Rows[0].ItemField = QStringLiteral("A0999"); break;
        }
        // The records of both tables are summed, so a refused save that wrote only its conditions
        // is caught too.
        const auto count = [this] {
            return QueryValue(db(),
                              QStringLiteral(
                                  "SELECT (SELECT COUNT(*) FROM STATRECORD) + (SELECT COUNT(*) FROM STATCONDITION)"))
                .toInt();
        };
        const int before = count();
        try {
            TStatStore(db()).SaveTable(t, oneOrg, CurrentStructure.get());
            // Reached only if the save did not throw.
            QFAIL("saved");
        } catch (const EVarnelError& e) {
            // Only a part of the message is required to appear.
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QCOMPARE(count(), before);
    }

    // A statement failing half way through the save leaves nothing behind.
    void failedSaveRollsBack()
    {
        TStatTable t = designedTable();
        // The save is expected to fail with a database error partway through, after the table
        // record may already have been written.
        t.Columns[0].Title = QString(300, QLatin1Char('x')); // longer than USERDIFNAME
        const int before = QueryValue(db(), QStringLiteral("SELECT COUNT(*) FROM STATRECORD")).toInt();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TStatStore(db()).SaveTable(t, true, CurrentStructure.get()));
        // The number of table records is unchanged, so what was written before the failure was
        // undone.
        QCOMPARE(QueryValue(db(), QStringLiteral("SELECT COUNT(*) FROM STATRECORD")).toInt(), before);
    }

    void badScopesAreRefused()
    {
        TStatCounter counter(db());
        const TStatTable t = designedTable();
        // An empty organization list is refused.
        QVERIFY_THROWS_EXCEPTION(EVarnelError, counter.Count(t, TStatScope{true, {}}, {}));
        // A code containing '%' is refused.
        QVERIFY_THROWS_EXCEPTION(
            EVarnelError, counter.Count(t, TStatScope{true, {org(QStringLiteral("001%"), QStringLiteral("x"))}}, {}));
        TStatTable noColumns = t;
        noColumns.Columns.clear();
        // A table with no columns is refused.
        QVERIFY_THROWS_EXCEPTION(
            EVarnelError,
            counter.Count(noColumns, TStatScope{true, {org(QStringLiteral("001"), QStringLiteral("x"))}}, {}));
        // A clerk counts only inside his own part of the tree.
        const TUser admin = SystemInfo().CurrentUser;
        // A clerk at 001.002 under 001 asks for the sibling 001.001 and is refused.
        SystemInfo().CurrentUser.IsSystemUser = false;
        SystemInfo().CurrentUser.OrgCode = QStringLiteral("001.002");
        SystemInfo().CurrentUser.OrgParentCode = QStringLiteral("001");
        QVERIFY_THROWS_EXCEPTION(
            EVarnelError,
            counter.Count(t, TStatScope{true, {org(QStringLiteral("001.001"), QStringLiteral("x"))}}, {}));
        SystemInfo().CurrentUser = admin;
    }

    void randomStatistics()
    {
        TStatCounter counter(db());
        // The ticked conditions are male and an education code outside the range 2 to 6.
        const std::vector<TCellCondition> ticked{
            cell(QStringLiteral("A01"), QStringLiteral("A0104"), QStringLiteral("="), QStringLiteral("1"), {}),
            cell(QStringLiteral("A08"), QStringLiteral("A0801"), QStringLiteral("><"), QStringLiteral("2&6"), {})};
        const TConditionList filter = KindFilter(StatKind::Member, CurrentStructure.get());
        // The outside of "2&6" is written as strictly below 2 or strictly above 6, so the ends
        // themselves are not outside.
        const QString where = members + QStringLiteral(" AND a.A0104 = '1' AND (e.A0801 < '2' OR e.A0801 > '6')");
        QCOMPARE(counter.CountRecords(StatKind::Member, ticked, filter), DirectPersonCount(db(), where));
        // Grouping by the unit field gives exactly two units in the fixture.
        const auto byUnit = counter.CountGrouped(StatKind::Member, QStringLiteral("A01.A0162"), ticked, filter);
        QCOMPARE(byUnit.size(), size_t(2));
        for (const auto& [unit, n] : byUnit)
            QCOMPARE(n, DirectPersonCount(db(), where + QStringLiteral(" AND a.A0162 = '%1'").arg(unit)));
        // Groups are ordered by code point: 乙 (U+4E59) comes before 甲 (U+7532).
        QCOMPARE(QStringList({byUnit[0].first, byUnit[1].first}),
                 (QStringList{QStringLiteral("单位乙"), QStringLiteral("单位甲")})); // by code point
        // Grouping by branch name. Each group is checked against a direct count.
        const auto byBranch = counter.CountGrouped(StatKind::Member, QStringLiteral("D01.D0101"), ticked, filter);
        double sum = 0;
        for (const auto& [name, n] : byBranch) {
            QCOMPARE(n, DirectPersonCount(db(), where + QStringLiteral(" AND d.D0101 = '%1'").arg(name)));
            sum += n;
        }
        // The groups add up to the total, so each counted person falls in exactly one branch.
        QCOMPARE(sum, counter.CountRecords(StatKind::Member, ticked, filter));
    }

    // Each dynamic count against its statement written out; a received
    // person whose former organization is unknown (C0323 NULL) counts as
    // coming from outside.
    void dynamicStatistics()
    {
        // The first day of the current year, the lower bound of every "this year" date.
        const QString y = QString::number(m_year) + QStringLiteral("0101");
        // P016's former organization is set to NULL.
        ExecSql(db(), QStringLiteral("UPDATE C03 SET C0307 = '002', C0323 = NULL WHERE A0000 = 'P016'"));
        // P002 comes this year from '999', which is expected not to be an organization code in
        // D01.
        ExecSql(db(), QStringLiteral("UPDATE C03 SET C0304 = ?, C0307 = '002', C0323 = '999' WHERE A0000 = 'P002'"),
                {QString::number(m_year) + QStringLiteral("0401")});
        // P008 comes this year from 001.002, an organization that exists.
        ExecSql(db(), QStringLiteral("UPDATE C03 SET C0304 = ?, C0323 = '001.002' WHERE A0000 = 'P008'"),
                {QString::number(m_year) + QStringLiteral("0401")});
        ExecSql(db(), QStringLiteral("UPDATE C03 SET C0304 = ? WHERE A0000 = 'P016'"),
                {QString::number(m_year) + QStringLiteral("0401")});
        // P006 and P014 leave this year with C0321 '003'.
        ExecSql(db(), QStringLiteral("UPDATE C03 SET C0317 = ?, C0321 = '003' WHERE A0000 IN ('P006', 'P014')"),
                {QString::number(m_year) + QStringLiteral("0501")});
        // Only P006 gets C0231 '221'; the check at 661 expects exactly one.
        ExecSql(db(), QStringLiteral("UPDATE C02 SET C0231 = '221' WHERE A0000 = 'P006'"));
        // The first list is counted with subtrees and the second by exact code, as the expected
        // conditions at 636 and 662 show.
        const TWorkbook book =
            FillDynamicStat(db(), {QStringLiteral("001.001")}, {QStringLiteral("001.002")}, QDate::currentDate());
        // The filled book is read-only.
        QVERIFY(book.ReadOnly);
        QVERIFY(!book.CellText(9, 2, 0).isEmpty());
        // The shipped sheet: labelled rows, every counted cell empty until
        // the count fills it.
        const TWorkbook blank = DynamicStatSheet();
        QCOMPARE(blank.CellText(2, 4, 0), QStringLiteral("现有党员"));
        QCOMPARE(blank.CellText(7, 17, 0), QStringLiteral("流入党员"));
        // The date argument here only lists the cells. Each of the 30 counted cells must be empty
        // in the blank sheet and hold a number after filling.
        const auto counts = DynamicCounts(QStringLiteral("20000101"));
        QCOMPARE(counts.size(), size_t(30));
        for (const TDynamicCount& c : counts) {
            QVERIFY(blank.CellText(c.Column, c.Row, 0).isEmpty());
            QVERIFY(book.CellHasNumber(c.Column, c.Row, 0));
        }
        const QString orgs = QStringLiteral("(b.C0301 = '001.001' OR b.C0301 LIKE '001.001.%' OR b.C0301 = '001.002')");
        // Counts branch records joined to their person, with C02 joined optionally. It counts
        // records, not distinct persons.
        const auto branchCount = [&](const QString& condition) {
            return QueryValue(db(),
                              QStringLiteral("SELECT COUNT(*) FROM C03 b JOIN A01 a ON a.A0000 = b.A0000 "
                                             "LEFT JOIN C02 c2 ON c2.A0000 = b.A0000 WHERE ")
                                  + orgs + QStringLiteral(" AND ") + condition)
                .toDouble();
        };
        // Status 4, 5 or 6 and a C0304 date in this year.
        const QString movedIn = QStringLiteral("a.A0159 IN ('4','5','6') AND b.C0304 >= '%1'").arg(y);
        // The explicit IS NULL matters: NOT IN over a NULL value yields NULL, so P016 would
        // otherwise drop out.
        QCOMPARE(book.CellNumber(4, 8, 0),
                 branchCount(movedIn
                             + QStringLiteral(" AND b.C0307 = '002' AND (b.C0323 IS NULL OR b.C0323 NOT IN "
                                              "(SELECT D0107 FROM D01))")));
        QVERIFY(book.CellNumber(4, 8, 0) >= 2); // P016 (unknown origin) and P002
        QCOMPARE(book.CellNumber(4, 9, 0),
                 branchCount(movedIn
                             + QStringLiteral(" AND b.C0307 = '121' AND (b.C0323 IS NULL OR b.C0323 NOT IN "
                                              "(SELECT D0107 FROM D01))")));
        // Codes from '111' to '172' compared as text, or '001' or '002'.
        QCOMPARE(book.CellNumber(4, 6, 0),
                 branchCount(movedIn
                             + QStringLiteral(" AND (b.C0307 BETWEEN '111' AND '172' OR b.C0307 IN ('001','002'))")));
        // Status '6' and a C0317 date in this year.
        const QString gone = QStringLiteral("a.A0159 = '6' AND b.C0317 >= '%1'").arg(y);
        QCOMPARE(book.CellNumber(9, 4, 0), branchCount(gone + QStringLiteral(" AND b.C0321 = '003'")));
        QCOMPARE(book.CellNumber(9, 5, 0),
                 branchCount(gone + QStringLiteral(" AND b.C0321 = '003' AND c2.C0231 IN ('221','222')")));
        QCOMPARE(book.CellNumber(9, 5, 0), 1.0);
        const QString personOrgs =
            QStringLiteral("(d.D0107 = '001.001' OR d.D0107 LIKE '001.001.%' OR d.D0107 = '001.002')");
        // Current members are counted by person, through the organization views.
        QCOMPARE(book.CellNumber(4, 4, 0),
                 DirectPersonCount(db(), personOrgs + QStringLiteral(" AND a.A0159 IN ('4','5')")));
        QCOMPARE(book.CellNumber(9, 17, 0), DirectPersonCount(db(), personOrgs + QStringLiteral(" AND a.A0159 = '7'")));
        // Filling with no organizations at all is refused.
        QVERIFY_THROWS_EXCEPTION(EVarnelError, FillDynamicStat(db(), {}, {}, QDate::currentDate()));
    }

    // Ranges and the outside of ranges take in both their ends, whatever the
    // item: a date text, an amount, a date of another set and a code. Four
    // persons of their own organization sit just below, on, on and just
    // above the ends of each.
    void rangeEndsCount()
    {
        // A separate organization, so only the four persons below fall in its scope.
        AddOrganization(db(), QStringLiteral("009"), QString(), QStringLiteral("边界党委"), QStringLiteral("611"));
        // Each person has birth date, dues, joining date and education code. The four sit just
        // below, on the lower end, on the upper end and just above each range.
        const char* const persons[][4] = {{"19791231", "9.99", "19791231", "1"},
                                          {"19800101", "10", "19800101", "2"},
                                          {"19891231", "20", "19891231", "6"},
                                          {"19900101", "20.01", "19900101", "7"}};
        int n = 0;
        for (const auto& p : persons) {
            const QString key = QStringLiteral("E%1").arg(++n);
            ExecSql(db(),
                    QStringLiteral("INSERT INTO A01 (A0000, A0101, A0104, A0107A, A0107, A0159, A0160, A0193) "
                                   "VALUES (?, ?, '1', ?, ?, '5', '009', ?)"),
                    {key, key, QString::fromLatin1(p[0]), QString::fromLatin1(p[0]), QString::fromLatin1(p[1])});
            ExecSql(db(), QStringLiteral("INSERT INTO C02 (A0000, C0201A, C0201) VALUES (?, ?, ?)"),
                    {key, QString::fromLatin1(p[2]), QString::fromLatin1(p[2])});
            ExecSql(db(), QStringLiteral("INSERT INTO A08 (A0000, A0801) VALUES (?, ?)"),
                    {key, QString::fromLatin1(p[3])});
        }
        TStatTable table;
        table.Kind = StatKind::Member;
        table.Name = QStringLiteral("范围两端");
        // Four ranges: a date text on A01, an amount, a date on C02 and a code on A08.
        const QList<QStringList> ranges{{"A01", "A0107", "19800101&19891231"},
                                        {"A01", "A0193", "10&20"},
                                        {"C02", "C0201", "19800101&19891231"},
                                        {"A08", "A0801", "2&6"}};
        // Each range gives an inside row and an outside row, in that order.
        for (const QStringList& r : ranges) {
            table.Rows.push_back(cell(r[0], r[1], QStringLiteral("--"), r[2], r[1] + QStringLiteral("之内"), true));
            table.Rows.push_back(cell(r[0], r[1], QStringLiteral("><"), r[2], r[1] + QStringLiteral("之外"), true));
        }
        // All four persons are male, so the single column counts each row's persons.
        table.Columns = {
            cell(QStringLiteral("A01"), QStringLiteral("A0104"), QStringLiteral("="), QStringLiteral("1"), "男")};
        const TStatResult result =
            TStatCounter(db()).Count(table, TStatScope{true, {org(QStringLiteral("009"), QStringLiteral("边界党委"))}},
                                     KindFilter(StatKind::Member, CurrentStructure.get()));
        QCOMPARE(result.Cells.size(), table.Rows.size());
        QStringList counts;
        for (size_t i = 0; i < result.Cells.size(); ++i)
            counts << table.Rows[i].Title + QLatin1Char('=') + QString::number(result.Cells[i][0].toDouble());
        // Both ends fall inside and the two neighbours fall outside, giving 2 and 2 for every
        // item.
        QCOMPARE(counts,
                 (QStringList{"A0107之内=2", "A0107之外=2", "A0193之内=2", "A0193之外=2", "C0201之内=2", "C0201之外=2",
                              "A0801之内=2", "A0801之外=2"}));
    }
};

// Runs the private slots in declaration order under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestStatTables)
#include "tst_stat_tables.moc"

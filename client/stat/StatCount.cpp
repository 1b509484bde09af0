/*
 * Builds and runs the SQL behind combined statistics tables and simple counts. The query builder
 * renders each condition list. Its WHERE text is cut out as a predicate (fragment), and its FROM
 * text, with the joins every list needs, is cut out separately (fromText). CountStatement puts
 * these into one grouped statement: each record yields the indexes of the rows it meets, these are
 * unnested and grouped, and each column is an aggregate filtered by its condition. Count runs that
 * statement and turns it into a TStatResult, and StatResultWorkbook lays the result out as a grid.
 * The scope is checked before anything is built: it must be non-empty, hold one organization when
 * OneOrg is set, and lie within the current user's rights. Stored tables 37, 38 and 43 get fixed
 * SQL in place of their placeholder conditions.
 */
#include "client/stat/StatCount.h"

#include "client/org/OrgScope.h"
#include "client/query/SQLBuilder.h"
#include "client/report/workbook/Workbook.h"
#include "client/shell/SystemInfo.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "common/database/SqlExec.h"
#include "common/errors/VarnelError.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <array>
#include <cmath>

namespace {

// "TRUE" stands for an empty condition list, so it can be joined into AND or OR lists like any
// other predicate.
const QString Everything = QStringLiteral("TRUE");

// The part of a built statement after its " WHERE " (the builder writes no
// literal before it), or TRUE without conditions.
QString whereOf(const QString& sql)
{
    // The 7 skips the length of " WHERE ".
    const qsizetype at = sql.indexOf(QStringLiteral(" WHERE "));
    return at < 0 ? Everything : sql.mid(at + 7).trimmed();
}

// Returns the text between the first " FROM " and " WHERE ", or up to the end when there is no
// WHERE (a length of -1 takes the rest). The 6 is the length of " FROM ".
QString fromOf(const QString& sql)
{
    const qsizetype from = sql.indexOf(QStringLiteral(" FROM "));
    const qsizetype where = sql.indexOf(QStringLiteral(" WHERE "));
    return sql.mid(from + 6, where < 0 ? -1 : where - from - 6).trimmed();
}

// "(item = code OR item LIKE 'code.%')", or the item equal to the code alone.
TConditionList orgConditions(TOpenStructure* model, const QString& kind, const TStatOrg& org)
{
    // Only letters, digits and dots are accepted, so the code goes into the builder's equality and
    // prefix conditions only in this shape. Anything else throws before any statement is built.
    static const QRegularExpression codeShape(QStringLiteral("\\A[0-9A-Za-z.]+\\z"));
    const QString code = org.Code.trimmed();
    if (!codeShape.match(code).hasMatch())
        throw EVarnelError(QStringLiteral("党组织代码“%1”不正确！").arg(org.Code));
    Q_UNUSED(kind);
    TDBField* item = model ? model->FindField(QStringLiteral("D01"), QStringLiteral("D0107")) : nullptr;
    if (!item)
        throw EVarnelError(QStringLiteral("信息项“D01.D0107”不存在！"));
    // With subordinates, a code matches itself or anything beginning with itself plus a dot. For
    // example, "12" matches "12" and "12.3" but not "123". The OR inside the brackets keeps the
    // two parts together when the list is ANDed with others.
    if (!org.WithSubordinates)
        return {MakeItemCondition(item, coEqual, code, clAnd, QStringLiteral("("), QStringLiteral(")"))};
    return {MakeItemCondition(item, coEqual, code, clOr, QStringLiteral("(")),
            MakeItemCondition(item, coLeftContain, code + QLatin1Char('.'), clAnd, {}, QStringLiteral(")"))};
}

// Every organization must be in the current user's TOrgScope, compared by trimmed code. The error
// names the organization, or its code when the name is empty.
void checkScope(const TStatScope& scope)
{
    if (scope.Orgs.empty())
        throw EVarnelError(QStringLiteral("没有选择统计的党组织！"));
    if (scope.OneOrg && scope.Orgs.size() != 1)
        throw EVarnelError(QStringLiteral("一个党组织组合统计只能选择一个党组织！"));
    const TOrgScope rights(SystemInfo().CurrentUser);
    for (const TStatOrg& org : scope.Orgs)
        if (!rights.contains(org.Code.trimmed()))
            throw EVarnelError(
                QStringLiteral("您没有统计党组织“%1”的权限！").arg(org.Name.isEmpty() ? org.Code : org.Name));
}

// What the measure aggregates of each record: the dues, the age, or for
// organizations the counted key; persons are counted by their rows (their
// key is never empty, and each joins one row of every set): none.
QString measuredValue(TStatMeasure measure, const QString& kind)
{
    // An empty result means no M column is selected. This is the person count, where COUNT(*)
    // counts rows.
    switch (measure) {
    case TStatMeasure::DuesSum: return QStringLiteral("A01.A0193");
    case TStatMeasure::AverageAge: return StatAgeExpression();
    case TStatMeasure::Count: break;
    }
    return kind == StatKind::Org ? StatMainTable(kind) + QLatin1Char('.') + StatKeyField(kind) : QString();
}

// The aggregate of the measured value M of the records whose column flag is
// set.
QString measureText(TStatMeasure measure, const QString& kind, const QString& flag)
{
    const QString filter = QStringLiteral(" FILTER (WHERE STATREC.") + flag + QLatin1Char(')');
    switch (measure) {
    case TStatMeasure::DuesSum: return QStringLiteral("SUM(STATREC.M)") + filter;
    // AVG skips the NULL ages of birth dates without a leading year. The average is rounded to 2
    // decimals.
    case TStatMeasure::AverageAge: return QStringLiteral("ROUND(AVG(STATREC.M)") + filter + QStringLiteral(", 2)");
    case TStatMeasure::Count: break;
    }
    // An organization may join several rows of a multi-record set (units,
    // leaders) and counts once; a person joins one row of each set.
    return (kind == StatKind::Org ? QStringLiteral("COUNT(DISTINCT STATREC.M)") : QStringLiteral("COUNT(*)")) + filter;
}

// The counted key: persons join only single-record sets and latest-record
// views, one row each; an organization may join several rows of a
// multi-record set (units, leaders) and counts once.
QString countedKey(const QString& kind)
{
    // For example, Org gives "DISTINCT D01.D0107", and the person kinds give "A01.A0000".
    const QString key = StatMainTable(kind) + QLatin1Char('.') + StatKeyField(kind);
    return kind == StatKind::Org ? QStringLiteral("DISTINCT ") + key : key;
}

// Each pattern replaces every occurrence of itself, in list order.
QString rewritten(QString text, const std::vector<TStatRewrite>& rewrites)
{
    for (const TStatRewrite& r : rewrites)
        text.replace(r.Pattern, r.Replacement);
    return text;
}

// For example, part 1 and whole 8 give 0.125 × 10000 = 1250, rounded and divided by 100 to 12.5,
// which is written as "12.50%". A whole of 0, or one that is not a number, gives an empty text.
QString percentText(const QVariant& part, const QVariant& whole)
{
    const double d = whole.toDouble();
    if (d == 0)
        return {};
    return QString::number(std::round(part.toDouble() / d * 10000.0) / 100.0, 'f', 2) + QLatin1Char('%');
}

} // namespace

TStatMeasure StatMeasureOf(int tableId)
{
    if (tableId == 39)
        return TStatMeasure::DuesSum;
    if (tableId == 38)
        return TStatMeasure::AverageAge;
    return TStatMeasure::Count;
}

// Age is the current year minus the first four characters of A01.A0107A, ignoring month and day.
// The CASE has no ELSE, so text not starting with four digits gives NULL. "~" is a PostgreSQL
// regular-expression match.
QString StatAgeExpression()
{
    return QStringLiteral("(CASE WHEN A01.A0107A ~ '^[0-9]{4}' THEN EXTRACT(YEAR FROM CURRENT_DATE) - "
                          "CAST(SUBSTR(A01.A0107A, 1, 4) AS INT) END)");
}

std::vector<TStatRewrite> StatRewritesOf(int tableId)
{
    // The builder writes a text condition as "SET.ITEM  =  'value'" and a
    // quote inside a value doubled.
    const TStatRewrite thisYear{
        QStringLiteral("'TO_CHAR(CURRENT_DATE,''YYYY'')'"), QStringLiteral("TO_CHAR(CURRENT_DATE,'YYYY')"), {}};
    // Stands for "dated in the current year and aged 35 or less". The date text is compared with
    // the four-digit year as text.
    const auto youngSince = [](const QString& dateItem) {
        return QStringLiteral("(") + dateItem + QStringLiteral(" >= TO_CHAR(CURRENT_DATE,'YYYY') AND ")
            + StatAgeExpression() + QStringLiteral(" <= 35)");
    };
    // Each rewrite that names an ExtraSet makes CountStatement join that set, because its
    // replacement reads that set's columns.
    switch (tableId) {
    case 37:
        return {
            thisYear,
            {QStringLiteral("A01.A0101  =  'TEST'"), youngSince(QStringLiteral("C02.C0201")), QStringLiteral("C02")}};
    case 43:
        return {
            {QStringLiteral("A01.A0101  =  'TEST'"), youngSince(QStringLiteral("C01.C0101")), QStringLiteral("C01")}};
    case 38:
        // The placeholder condition on A01.A0101 is replaced by TRUE, so that row or column takes
        // every record in scope.
        return {{QStringLiteral("A01.A0101  =  '100'"), Everything, {}},
                {QStringLiteral("C02.C0201A  =  '200'"), QStringLiteral("C02.C0201A >= TO_CHAR(CURRENT_DATE,'YYYY')"),
                 QStringLiteral("C02")}};
    default: return {};
    }
}

TStatCounter::TStatCounter(QSqlDatabase db, TCustomStructure* structure) : m_db(std::move(db)), m_structure(structure)
{ }

TOpenStructure* TStatCounter::model() const
{
    // Uses the structure's own model when there is one, otherwise CurrentStructure. Throws when
    // neither is loaded.
    TOpenStructure* m = m_structure && m_structure->Structure ? m_structure->Structure : CurrentStructure.get();
    if (!m)
        throw EVarnelError(QStringLiteral("信息结构没有载入，不能统计！"));
    return m;
}

// An empty list gives TRUE without invoking the builder. Otherwise the builder writes a SELECT of
// the key with the conditions, and only the WHERE part is kept.
QString TStatCounter::fragment(const QString& kind, const TConditionList& conditions) const
{
    if (conditions.empty())
        return Everything;
    TSQLBuilder b(m_structure);
    b.SetMainTable(StatMainTable(kind));
    b.AddFieldByName(StatMainTable(kind), StatKeyField(kind));
    for (const auto& c : conditions)
        b.AddCondition(c);
    return whereOf(b.BuildSQL(false, true, false));
}

// Every group's conditions are added so the builder writes the join for each set they touch. Only
// the FROM text is kept, and the predicates are supplied separately by the callers.
QString TStatCounter::fromText(const QString& kind, const std::vector<TConditionList>& groups,
                               const QStringList& extraSets, const QStringList& extraItems) const
{
    TSQLBuilder b(m_structure);
    const QString main = StatMainTable(kind);
    b.SetMainTable(main);
    b.AddFieldByName(main, StatKeyField(kind));
    for (const QString& item : extraItems)
        b.AddFieldByName(item.section(QLatin1Char('.'), 0, 0), item.section(QLatin1Char('.'), 1));
    for (const QString& set : extraSets) {
        // Any item of the set brings its join.
        if (TDBTable* t = model()->FindTable(set); t && t->FieldCount() > 0)
            b.AddField(t->GetField(0));
    }
    for (const TConditionList& g : groups)
        for (const auto& c : g)
            b.AddCondition(c);
    return fromOf(b.BuildSQL(false, true, false));
}

QString TStatCounter::CountStatement(const TStatTable& table, const TStatScope& scope,
                                     const TConditionList& filter) const
{
    TOpenStructure* m = model();
    const QString kind = table.Kind;
    if (table.Columns.empty())
        throw EVarnelError(QStringLiteral("统计表“%1”没有列条件，不能统计！").arg(table.Name));
    if (scope.OneOrg && table.Rows.empty())
        throw EVarnelError(QStringLiteral("统计表“%1”没有行条件，不能统计！").arg(table.Name));
    checkScope(scope);

    // The groups start with the filter. Each organization, row and column list is appended in
    // turn, so fromText later joins every set any of them uses.
    const std::vector<TStatRewrite> rewrites = StatRewritesOf(table.Id);
    std::vector<TConditionList> groups{filter};
    QStringList rowPredicates, columnPredicates, scopePredicates;
    for (const TStatOrg& org : scope.Orgs) {
        groups.push_back(orgConditions(m, kind, org));
        scopePredicates << fragment(kind, groups.back());
    }
    // With one organization, the table's row conditions are the rows, and the stored-table
    // rewrites apply to them. Otherwise each scope organization is a row, and its predicate is
    // used unchanged.
    if (scope.OneOrg) {
        for (const TCellCondition& c : table.Rows) {
            CheckCellCondition(c, kind, m);
            groups.push_back(CellSQLConditions(c, m));
            rowPredicates << rewritten(fragment(kind, groups.back()), rewrites);
        }
    } else {
        rowPredicates = scopePredicates;
    }
    for (const TCellCondition& c : table.Columns) {
        CheckCellCondition(c, kind, m);
        groups.push_back(CellSQLConditions(c, m));
        columnPredicates << rewritten(fragment(kind, groups.back()), rewrites);
    }
    QStringList extraSets;
    for (const TStatRewrite& r : rewrites)
        if (!r.ExtraSet.isEmpty())
            extraSets << r.ExtraSet;
    QStringList extraItems;
    // The age and dues items are added so the M expression finds A01.A0107A and A01.A0193 in the
    // FROM text.
    if (StatMeasureOf(table.Id) != TStatMeasure::Count)
        extraItems << QStringLiteral("A01.A0107A") << QStringLiteral("A01.A0193");

    // Each record's conditions are tested once: the rows it meets as an
    // array of their indexes (those it misses taken out), each column's
    // condition as a flag. The array is then unnested, so a record stands
    // once in each row it meets (in several where rows overlap, as
    // organizations with their subordinates do) and in none it misses.
    const TStatMeasure measure = StatMeasureOf(table.Id);
    QStringList met;
    for (int i = 0; i < rowPredicates.size(); ++i)
        met << QStringLiteral("CASE WHEN %1 THEN %2 END").arg(rowPredicates.at(i)).arg(i);
    QStringList flags;
    QStringList values;
    for (int j = 0; j < columnPredicates.size(); ++j) {
        // Flag Cj and value Vj follow the order of table.Columns, so result column j + 1 is table
        // column j.
        const QString flag = QStringLiteral("C") + QString::number(j);
        flags << QStringLiteral("(") + columnPredicates.at(j) + QStringLiteral(") AS ") + flag;
        values << measureText(measure, kind, flag) + QStringLiteral(" AS V") + QString::number(j);
    }
    const QString measured = measuredValue(measure, kind);
    // A record that meets no row counts nowhere: with rows of their own
    // (the scope's organizations are the rows otherwise) it is left out by
    // their disjunction before the joins, as the scope's records are.
    const QString anyRow =
        scope.OneOrg ? QStringLiteral(") AND (") + rowPredicates.join(QStringLiteral(" OR ")) : QString();
    // GROUP BY returns only the rows some record meets. Count leaves every other row at zero.
    return QStringLiteral("SELECT STATROW.I, ") + values.join(QStringLiteral(", ")) + QStringLiteral(" FROM (SELECT ")
        + (measured.isEmpty() ? QString() : measured + QStringLiteral(" AS M, "))
        + QStringLiteral("array_remove(ARRAY[") + met.join(QStringLiteral(", ")) + QStringLiteral("], NULL) AS MET, ")
        + flags.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + fromText(kind, groups, extraSets, extraItems)
        + QStringLiteral(" WHERE (") + fragment(kind, filter) + QStringLiteral(") AND (")
        + scopePredicates.join(QStringLiteral(" OR ")) + anyRow
        + QStringLiteral(")) AS STATREC CROSS JOIN LATERAL unnest(STATREC.MET) AS STATROW(I) GROUP BY STATROW.I");
}

TStatResult TStatCounter::Count(const TStatTable& table, const TStatScope& scope, const TConditionList& filter) const
{
    const QString sql = CountStatement(table, scope, filter);
    TStatResult result;
    result.Title = table.Name;
    if (scope.OneOrg) {
        for (const TCellCondition& c : table.Rows)
            result.RowTitles << c.Title;
    } else {
        for (const TStatOrg& org : scope.Orgs)
            result.RowTitles << QString(org.Level * 2, QLatin1Char(' ')) + org.Name;
    }
    for (const TCellCondition& c : table.Columns)
        result.ColumnTitles << c.Title;
    const int columns = int(table.Columns.size());
    // Every cell is set to 0.0 first, so rows and columns no record reaches read as zero.
    result.Cells.assign(size_t(result.RowTitles.size()), std::vector<QVariant>(size_t(columns), QVariant(0.0)));
    {
        // One pass over every record with many conditions: compiling its
        // expressions costs the server more than it saves.
        TTransaction transaction(m_db);
        // SET LOCAL lasts only until the transaction ends, which is why the statement runs inside
        // its own transaction.
        ExecSql(m_db, QStringLiteral("SET LOCAL jit = off"));
        QSqlQuery q = ExecSql(m_db, sql);
        while (q.next()) {
            // STATROW.I indexes RowTitles, because both follow the same order of table rows or
            // scope organizations. NULL aggregates are stored as 0.
            const int row = q.value(0).toInt();
            for (int j = 0; j < columns; ++j)
                result.Cells[size_t(row)][size_t(j)] = q.value(j + 1).isNull() ? 0.0 : q.value(j + 1).toDouble();
        }
        transaction.commit();
    }
    // Percentage columns of the stored tables: grid column 4 = 3 / 2 and
    // 7 = 6 / 5 (data columns from 2).
    std::vector<std::array<int, 3>> ratios;
    // Each entry is {target, part, whole} in data columns. For example, {2, 1, 0} sets column 2 to
    // the text column 1 / column 0. Targets past the last column are skipped.
    if (table.Id == 37)
        ratios = {{2, 1, 0}, {5, 4, 3}};
    else if (table.Id == 43)
        ratios = {{2, 1, 0}};
    for (auto& row : result.Cells)
        for (const auto& [target, part, whole] : ratios)
            if (target < columns)
                row[size_t(target)] = percentText(row[size_t(part)], row[size_t(whole)]);
    return result;
}

// The filter's predicate and each condition's predicate are joined by AND. Organizations are
// counted by distinct key, persons by their key.
double TStatCounter::CountRecords(const QString& kind, const std::vector<TCellCondition>& conditions,
                                  const TConditionList& filter) const
{
    TOpenStructure* m = model();
    std::vector<TConditionList> groups{filter};
    QStringList predicates{fragment(kind, filter)};
    for (const TCellCondition& c : conditions) {
        CheckCellCondition(c, kind, m);
        groups.push_back(CellSQLConditions(c, m));
        predicates << fragment(kind, groups.back());
    }
    const QString key = countedKey(kind);
    const QString sql = QStringLiteral("SELECT COUNT(") + key + QStringLiteral(") FROM ")
        + fromText(kind, groups, {}, {}) + QStringLiteral(" WHERE (") + predicates.join(QStringLiteral(") AND ("))
        + QLatin1Char(')');
    return QueryValue(m_db, sql).toDouble();
}

// Builds the conditions without running a query. For example, groups [a, b] and [c] become "(a b)
// AND (c)", with each group's inner links kept. Empty groups add nothing.
std::unique_ptr<TSQLBuilder> TStatCounter::RecordsBuilder(const QString& kind,
                                                          const std::vector<TCellCondition>& conditions,
                                                          const TConditionList& filter) const
{
    TOpenStructure* m = model();
    std::vector<TConditionList> groups{filter};
    for (const TCellCondition& c : conditions) {
        CheckCellCondition(c, kind, m);
        groups.push_back(CellSQLConditions(c, m));
    }
    auto builder = std::make_unique<TSQLBuilder>(m_structure);
    const QString main = StatMainTable(kind);
    builder->SetMainTable(main);
    builder->AddFieldByName(main, StatKeyField(kind));
    // Each group in its own bracket, the groups joined by AND; the
    // conditions are copied, as other builders share them.
    for (const TConditionList& group : groups) {
        if (group.empty())
            continue;
        for (size_t i = 0; i < group.size(); ++i) {
            auto copy = std::make_shared<TSQLCondition>(*group[i]);
            if (i == 0)
                copy->LBracket.prepend(QLatin1Char('('));
            if (i + 1 == group.size()) {
                copy->RBracket.append(QLatin1Char(')'));
                // The last condition of each group gets an AND link, so it joins the next group
                // with AND whatever link it had.
                copy->ConditionLink = clAnd;
            }
            builder->AddCondition(std::move(copy));
        }
    }
    return builder;
}

std::vector<std::pair<QString, double>> TStatCounter::CountGrouped(const QString& kind, const QString& groupItem,
                                                                   const std::vector<TCellCondition>& conditions,
                                                                   const TConditionList& filter) const
{
    TOpenStructure* m = model();
    const QString set = groupItem.section(QLatin1Char('.'), 0, 0);
    const QString item = groupItem.section(QLatin1Char('.'), 1);
    // The group item must exist in the model. CheckedIdentifier then vets each part before it is
    // written into the statement.
    if (!m->FindField(set, item))
        throw EVarnelError(QStringLiteral("信息项“%1”不存在！").arg(groupItem));
    std::vector<TConditionList> groups{filter};
    QStringList predicates{fragment(kind, filter)};
    for (const TCellCondition& c : conditions) {
        CheckCellCondition(c, kind, m);
        groups.push_back(CellSQLConditions(c, m));
        predicates << fragment(kind, groups.back());
    }
    const QString column = CheckedIdentifier(set) + QLatin1Char('.') + CheckedIdentifier(item);
    const QString key = countedKey(kind);
    // Passing groupItem as an extra item brings its set's join into the FROM text. Groups are
    // ordered by the item's value, and a NULL value comes back as an empty name.
    const QString sql = QStringLiteral("SELECT ") + column + QStringLiteral(", COUNT(") + key
        + QStringLiteral(") FROM ") + fromText(kind, groups, {}, {groupItem}) + QStringLiteral(" WHERE (")
        + predicates.join(QStringLiteral(") AND (")) + QStringLiteral(") GROUP BY ") + column
        + QStringLiteral(" ORDER BY ") + column;
    std::vector<std::pair<QString, double>> out;
    QSqlQuery q = ExecSql(m_db, sql);
    while (q.next())
        out.emplace_back(q.value(0).toString(), q.value(1).toDouble());
    return out;
}

// The grid has two more rows and columns than the data: row 1 and column 1 hold the titles, and
// the data starts at row and column 2. Titles are tagged C1… and R1…, counting from 1.
TWorkbook StatResultWorkbook(const TStatResult& result, const TStatScope& scope)
{
    Q_UNUSED(scope);
    TWorkbook book;
    const int rows = int(result.RowTitles.size());
    const int columns = int(result.ColumnTitles.size());
    book.SetSheetLabel(0, result.Title.trimmed().isEmpty() ? QStringLiteral("统计结果") : result.Title.trimmed());
    book.SetColumnCount(0, columns + 2);
    book.SetRowCount(0, rows + 2);
    book.SetColumnWidth(1, 0, 200);
    for (int j = 0; j < columns; ++j) {
        book.SetCellText(j + 2, 1, 0, result.ColumnTitles.at(j));
        book.SetCellTag(j + 2, 1, 0, QStringLiteral("C%1").arg(j + 1));
        book.SetCellAlign(j + 2, 1, 0, CellAlign::Center | CellAlign::Middle);
        book.SetColumnWidth(j + 2, 0, 110);
    }
    for (int i = 0; i < rows; ++i) {
        book.SetCellText(1, i + 2, 0, result.RowTitles.at(i));
        book.SetCellTag(1, i + 2, 0, QStringLiteral("R%1").arg(i + 1));
        for (int j = 0; j < columns; ++j) {
            const QVariant& v = result.Cells[size_t(i)][size_t(j)];
            // Percentage cells are QString and are written as text; every other cell is written as
            // a number.
            if (v.typeId() == QMetaType::QString)
                book.SetCellText(j + 2, i + 2, 0, v.toString());
            else
                book.SetCellNumber(j + 2, i + 2, 0, v.toDouble());
            book.SetCellAlign(j + 2, i + 2, 0, CellAlign::Center | CellAlign::Middle);
        }
    }
    // The thin border covers the titles and data together, from (1, 1) to (columns + 1, rows + 1).
    // An empty grid gets no border.
    if (rows > 0 && columns > 0)
        book.DrawRangeBorders(TCellRange{1, 1, columns + 1, rows + 1}, 0, BorderThin);
    book.ReadOnly = true;
    return book;
}

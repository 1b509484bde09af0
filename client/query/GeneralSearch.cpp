/*
 * Turns the conditions a user picks into a tested query builder, and keeps named fixed queries in
 * SQL_BUILDER and SQL_CONDITION. AddCondition checks each value with CheckSearchValue before it
 * joins m_conditions, and the index methods edit links, brackets and order in place. buildTested
 * copies the list, wraps it in one pair of brackets, adds it to a clone of the template builder
 * and test-runs the SQL with TestStatementSyntax; runs, saves and imports all go through it. A
 * save or import stores the builder without its conditions, then each condition under one relation
 * id, inside a TLoggedAction committed at the end.
 */
#include "client/query/GeneralSearch.h"

#include "client/check/DateTexts.h"
#include "client/query/SQLBuilder.h"
#include "client/query/SQLDBManager.h"
#include "client/query/SubtreeRestriction.h"
#include "client/records/LoggedAction.h"
#include "client/records/OperationLog.h"
#include "client/shell/ErrorLog.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/EnumMapping.h"
#include "client/structure/LookupInfo.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/UtilDBManager.h"
#include "common/database/SqlExec.h"
#include "common/package/PackageArchive.h"
#include "common/package/PackageInfo.h"
#include "common/package/PackageKinds.h"
#include "common/package/PackageSettings.h"
#include "common/package/Rowset.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

namespace {

// The MODELFLAG of every condition this code loads, saves, deletes or imports; imported rows with
// another flag are refused.
const QString kSearchFlag = QStringLiteral("SEARCH");
// The names of the three files in a fixed-query package; import looks them up without regard to
// letter case.
const QString kBuilderFile = QStringLiteral("sql_builder.xml");
const QString kConditionFile = QStringLiteral("sql_condition.xml");
const QString kInfoFile = QStringLiteral("info.xml");

QString itemCaption(const TDBField& item) { return item.Caption.isEmpty() ? item.FieldName : item.Caption; }

// The three containment operators. For them the value is a fragment, so it is checked more loosely
// below.
bool isPrefixTest(TConditionOperator op) { return op == coLeftContain || op == coRightContain || op == coContain; }

// Accepts yyyy, yyyyMM or yyyyMMdd, with a year from 1800, a month from 1 to 12 and, for eight
// digits, a real date. "2020" and "202002" pass; "202013", "17991231" and "20230230" fail.
bool validDatePrefix(const QString& value)
{
    static const QRegularExpression shape(QStringLiteral("\\A[0-9]{4}([0-9]{2}([0-9]{2})?)?\\z"));
    if (!shape.match(value).hasMatch())
        return false;
    const int year = value.left(4).toInt();
    if (year < 1800)
        return false;
    if (value.size() >= 6) {
        const int month = value.mid(4, 2).toInt();
        if (month < 1 || month > 12)
            return false;
    }
    if (value.size() == 8)
        return QDate(year, value.mid(4, 2).toInt(), value.mid(6, 2).toInt()).isValid();
    return true;
}

QStringList valueEntries(TConditionOperator op, const QString& value)
{
    // Only the list operators split the value into entries; any other value is a single entry.
    if (op == coIn || op == coNotIn)
        return TSQLCondition::InListEntries(value);
    return {value};
}

QString bracketsOnly(const QString& text, const QString& what)
{
    static const QRegularExpression brackets(QStringLiteral("\\A[()\\s]*\\z"));
    if (!brackets.match(text).hasMatch())
        throw ESearchError(QStringLiteral("查询条件信息包中的%1“%2”不正确！").arg(what, text));
    // Whitespace is dropped, so " ( ( " becomes "((". Any other character refuses the package.
    return text.simplified().remove(QLatin1Char(' '));
}

QString cellText(const TRowset& rowset, const QVector<QVariant>& row, const QString& column)
{
    const int i = rowset.columnIndex(column);
    // A column the rowset lacks, or a row too short to reach it, gives an empty string.
    return i < 0 ? QString() : row.value(i).toString();
}

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Whether the statement holds a ";" outside its literals, quoted names and
// comments, that is, more than one statement (a trailing ";" aside).
// Dollar quoting is refused as well: composed statements never use it.
bool holdsSeveralStatements(QString sql)
{
    // Trailing blanks and semicolons are cut first, so "SELECT 1;" counts as one statement while
    // "SELECT 1; SELECT 2" does not.
    while (!sql.isEmpty() && (sql.back().isSpace() || sql.back() == QLatin1Char(';')))
        sql.chop(1);
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char(';') || c == QLatin1Char('$'))
            return true;
        if (c == QLatin1Char('\'')) {
            // E'...' strings take backslash escapes.
            const bool escapes = i > 0 && (sql.at(i - 1) == QLatin1Char('E') || sql.at(i - 1) == QLatin1Char('e'))
                && !(i > 1 && isWordChar(sql.at(i - 2)));
            for (++i; i < n; ++i) {
                if (escapes && sql.at(i) == QLatin1Char('\\')) {
                    ++i;
                } else if (sql.at(i) == QLatin1Char('\'')) {
                    // A doubled quote is a quote inside the literal, not its end.
                    if (i + 1 < n && sql.at(i + 1) == QLatin1Char('\''))
                        ++i;
                    else
                        break;
                }
            }
        } else if (c == QLatin1Char('"')) {
            // A quoted name runs to the next double quote, so a ";" or "$" inside it is ignored.
            for (++i; i < n && sql.at(i) != QLatin1Char('"'); ++i) { }
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            // A line comment runs to the next newline.
            for (; i < n && sql.at(i) != QLatin1Char('\n'); ++i) { }
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            // Block comments nest.
            int depth = 1;
            for (i += 2; i < n && depth > 0; ++i) {
                if (sql.at(i) == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*'))
                    ++depth, ++i;
                else if (sql.at(i) == QLatin1Char('*') && i + 1 < n && sql.at(i + 1) == QLatin1Char('/'))
                    --depth, ++i;
            }
            --i;
        }
    }
    return false;
}

} // namespace

TValueKind ValueKindOf(const TDBField& item)
{
    // A coded item counts as a code whatever its field type, so a coded number is checked against
    // its table, not as a number.
    if (item.Lookup)
        return TValueKind::Code;
    switch (item.FieldType) {
    case dbftInt:
    case dbftDouble: return TValueKind::Number;
    case dbftDate: return TValueKind::DateText;
    default: return TValueKind::Text;
    }
}

bool IsEmptinessTest(TConditionOperator op) { return op == coNull || op == coNotNull; }

QList<TOperatorChoice> SearchOperators(const TEnumMapping* texts)
{
    QStringList names = texts ? texts->Names(QStringLiteral("operator")) : QStringList();
    // Without names from the mapping, every operator from coEqual to coNotIn is offered, in enum
    // order.
    if (names.isEmpty())
        for (int op = coEqual; op <= coNotIn; ++op)
            names << OperatorName(TConditionOperator(op));
    QList<TOperatorChoice> choices;
    for (const QString& name : names) {
        const TConditionOperator op = OperatorFromName(name);
        // The list operators, and names that are not operators, are never offered.
        if (op == coUnknown || op == coIn || op == coNotIn)
            continue;
        // The last flag is false only for the emptiness tests, which AddCondition stores without a
        // value.
        choices.push_back({OperatorName(op), TSQLCondition::OperatorDisplayText(op, texts), op, !IsEmptinessTest(op)});
    }
    return choices;
}

void CheckSearchValue(const QSqlDatabase& db, const TDBField& item, TConditionOperator op, const QString& value)
{
    if (op == coUnknown)
        throw EConvertError(QStringLiteral("“%1”的操作符不正确！").arg(itemCaption(item)));
    // Emptiness tests need no value, so nothing further is checked.
    if (IsEmptinessTest(op))
        return;
    const QStringList entries = valueEntries(op, value);
    // A list whose one entry is blank counts as no value.
    if (entries.isEmpty() || (entries.size() == 1 && entries.first().trimmed().isEmpty()))
        throw EConvertError(QStringLiteral("请先定义“%1”的查询值!").arg(itemCaption(item)));
    const TValueKind kind = ValueKindOf(item);
    for (const QString& raw : entries) {
        const QString v = raw.trimmed();
        switch (kind) {
        case TValueKind::Number: {
            // Accepts "12", "-3.", ".5" and "+0.25"; refuses "1e3", "1,000" and a lone ".".
            static const QRegularExpression number(QStringLiteral("\\A[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)\\z"));
            if (isPrefixTest(op))
                throw EConvertError(QStringLiteral("“%1”是数值型信息项，不能按包含方式查询！").arg(itemCaption(item)));
            if (!number.match(v).hasMatch())
                throw EConvertError(
                    QStringLiteral("“%1”是数值型信息项，查询值“%2”不是数字！").arg(itemCaption(item), v));
            break;
        }
        case TValueKind::DateText:
            if (isPrefixTest(op)) {
                static const QRegularExpression digits(QStringLiteral("\\A[0-9]{1,8}\\z"));
                if (!digits.match(v).hasMatch())
                    throw EConvertError(QStringLiteral("“%1”是日期，查询值“%2”只能是数字！").arg(itemCaption(item), v));
            } else if (v != NoDate() && !validDatePrefix(v)) {
                throw EConvertError(
                    QStringLiteral("“%1”是日期，查询值“%2”必须是年(yyyy)、年月(yyyyMM)或年月日(yyyyMMdd)！")
                        .arg(itemCaption(item), v));
            }
            break;
        case TValueKind::Code:
            if (isPrefixTest(op)) {
                static const QRegularExpression code(QStringLiteral("\\A[0-9A-Za-z.]+\\z"));
                if (!code.match(v).hasMatch())
                    throw EConvertError(QStringLiteral("“%1”的查询值“%2”不是代码！").arg(itemCaption(item), v));
            } else if (db.isValid()
                       && !QueryHasRows(db,
                                        QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                                            .arg(CheckedIdentifier(item.Lookup->FromTable),
                                                 CheckedIdentifier(item.Lookup->FromField)),
                                        {v})) {
                throw EConvertError(QStringLiteral("“%1”的查询值“%2”不是代码表中的代码！").arg(itemCaption(item), v));
            }
            break;
        // Free text is never refused.
        case TValueKind::Text: break;
        }
    }
}

QString BracketProblem(const TConditionList& conditions)
{
    // Brackets are counted across all conditions in list order, with each condition's opening
    // brackets before its closing ones. A "(" on the first condition and a ")" on the third end at
    // zero. A ")" on the first condition is reported as condition 1, and two unclosed "(" are
    // reported as 2.
    int depth = 0;
    for (size_t i = 0; i < conditions.size(); ++i) {
        const TSQLCondition& c = *conditions[i];
        for (const QString& text : {c.LBracket, c.RBracket}) {
            for (const QChar ch : text) {
                if (ch == QLatin1Char('('))
                    ++depth;
                else if (ch == QLatin1Char(')') && --depth < 0)
                    return QStringLiteral("第%1个条件的右括号“)”没有对应的左括号，请检查查询条件！").arg(i + 1);
            }
        }
    }
    if (depth > 0)
        return QStringLiteral("查询条件中有%1个左括号“(”没有对应的右括号，请检查查询条件！").arg(depth);
    return {};
}

QStringList TestStatementSyntax(const QSqlDatabase& db, const QString& sql)
{
    // One statement only, in a rolled-back, read-only scope: whatever it is,
    // it changes nothing.
    if (holdsSeveralStatements(sql))
        throw EDatabaseError(QStringLiteral("只能检查一条查询语句。"), QStringLiteral("42601"));
    // The read-only setting runs first in the scope, before the tested statement, as the server
    // requires for SET TRANSACTION.
    TTransaction scope(db);
    ExecSql(db, QStringLiteral("SET TRANSACTION READ ONLY"));
    QString body = sql.trimmed();
    // Semicolons cannot stand inside the subquery the statement is wrapped in, so they are cut
    // off.
    while (body.endsWith(QLatin1Char(';')))
        body = body.chopped(1).trimmed();
    QSqlQuery q =
        ExecSql(db, QStringLiteral("SELECT * FROM (") + body + QStringLiteral("\n) AS SYNTAX_TEST WHERE 1 = 0"));
    QStringList columns;
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    return columns;
}

TGeneralSearch::TGeneralSearch(QSqlDatabase db, const QString& kind, bool historyMode, const TSQLBuilder& source)
    : m_db(std::move(db)),
      m_kind(kind),
      m_historyMode(historyMode),
      m_template(source.Clone()),
      m_manager(std::make_unique<TSQLDBManager>(m_db, source.Structure()))
{
    m_util = std::make_unique<TUtilDBManager>(m_db);
    try {
        m_texts = &m_util->LoadEnumMapping();
    } catch (const EVarnelError&) {
        m_texts = nullptr; // the standard operator texts
    }
}

TGeneralSearch::~TGeneralSearch() = default;

// In history mode, queries are filed under HisPartyMember instead of the kind, for listing, saving
// and deleting, and as the default type of imports.
QString TGeneralSearch::QueryType() const { return m_historyMode ? QStringLiteral("HisPartyMember") : m_kind; }

TCustomBusiness* TGeneralSearch::Business() const
{
    // The template's structure comes first, with the current custom structure as the fallback;
    // null is returned when neither has the kind.
    TCustomStructure* structure = m_template->Structure() ? m_template->Structure() : CurrentCustomStructure.get();
    return structure ? structure->FindBusiness(m_kind) : nullptr;
}

QList<TDBField*> TGeneralSearch::SearchItems(const QString& set) const
{
    QList<TDBField*> items;
    TCustomBusiness* business = Business();
    TCustomDBTable* table = business ? business->FindTable(set) : nullptr;
    if (!table)
        return items;
    for (int i = 0; i < table->FieldCount(); ++i) {
        TDBField* f = table->GetField(i)->Field;
        if (!f)
            continue;
        const QString name = f->FieldName.toUpper();
        // These three items are never offered, in any letter case.
        if (name == QLatin1String("A0000") || name == QLatin1String("D0107") || name == QLatin1String("A1407"))
            continue;
        items << f;
    }
    return items;
}

TDBField* TGeneralSearch::findItem(const QString& set, const QString& item) const
{
    TOpenStructure* model = m_template->Model() ? m_template->Model() : CurrentStructure.get();
    // Both names are trimmed and checked as identifiers in upper case; a bad name gives null, just
    // as an unknown item does.
    if (!model || !IsValidIdentifier(set.trimmed().toUpper()) || !IsValidIdentifier(item.trimmed().toUpper()))
        return nullptr;
    return model->FindField(set.trimmed(), item.trimmed());
}

QString TGeneralSearch::DisplayText(int i) const { return m_conditions.at(size_t(i))->GetDisplayText(m_texts); }

QStringList TGeneralSearch::DisplayLines() const
{
    QStringList lines;
    for (int i = 0; i < ConditionCount(); ++i)
        lines << DisplayText(i);
    return lines;
}

int TGeneralSearch::AddCondition(const QString& set, const QString& item, const QString& operatorName,
                                 const QString& value, const QString& valueText)
{
    TDBField* field = findItem(set, item);
    if (!field)
        throw ESearchError(QStringLiteral("信息项“%1.%2”不存在！").arg(set, item));
    const TConditionOperator op = OperatorFromName(operatorName);
    // Emptiness tests drop any value; every other operator needs a value that is not blank.
    const QString v = IsEmptinessTest(op) ? QString() : value.trimmed();
    if (!IsEmptinessTest(op) && v.isEmpty())
        throw ESearchError(QStringLiteral("请先定义查询值!"));
    CheckSearchValue(m_db, *field, op, v);
    auto c = std::make_shared<TSQLCondition>(field);
    c->Operator = op;
    c->ConditionLink = clAnd;
    c->Value = v;
    // The shown text falls back to the value: value "01" with no text shows "01".
    c->ValueText = IsEmptinessTest(op) ? QString() : (valueText.trimmed().isEmpty() ? v : valueText.trimmed());
    int next = 0;
    // The new OrderNum is one more than the highest present, so with 1, 4 and 2 it is 5. The
    // returned index is the new last position.
    for (const auto& existing : m_conditions)
        next = qMax(next, existing->OrderNum);
    c->OrderNum = next + 1;
    m_conditions.push_back(std::move(c));
    return ConditionCount() - 1;
}

void TGeneralSearch::SetLink(int i, TConditionLink link)
{
    // Out-of-range indices are ignored here and in the bracket methods below, without an error.
    if (i >= 0 && i < ConditionCount())
        m_conditions[size_t(i)]->ConditionLink = link;
}

void TGeneralSearch::AddOpening(int i)
{
    if (i >= 0 && i < ConditionCount())
        m_conditions[size_t(i)]->LBracket += QLatin1Char('(');
}

void TGeneralSearch::AddClosing(int i)
{
    if (i >= 0 && i < ConditionCount())
        m_conditions[size_t(i)]->RBracket += QLatin1Char(')');
}

void TGeneralSearch::RemoveOpening(int i)
{
    // Removes one bracket; an empty string stays as it is.
    if (i >= 0 && i < ConditionCount())
        m_conditions[size_t(i)]->LBracket.chop(1);
}

void TGeneralSearch::RemoveClosing(int i)
{
    if (i >= 0 && i < ConditionCount())
        m_conditions[size_t(i)]->RBracket.chop(1);
}

bool TGeneralSearch::Move(int i, int delta)
{
    const int j = i + delta;
    // Only a step of one to a neighbour inside the list is done; anything else returns false and
    // changes nothing.
    if (i < 0 || i >= ConditionCount() || j < 0 || j >= ConditionCount() || (delta != 1 && delta != -1))
        return false;
    std::swap(m_conditions[size_t(i)], m_conditions[size_t(j)]);
    return true;
}

void TGeneralSearch::Remove(int i)
{
    if (i >= 0 && i < ConditionCount())
        m_conditions.erase(m_conditions.begin() + i);
}

void TGeneralSearch::Clear() { m_conditions.clear(); }

TConditionList TGeneralSearch::enclosedCopies(const TConditionList& conditions) const
{
    TConditionList copies;
    for (size_t i = 0; i < conditions.size(); ++i) {
        // Working on copies leaves the user's list untouched. OrderNum is renumbered from the list
        // position, since Move swaps entries without renumbering them.
        auto copy = std::make_shared<TSQLCondition>(*conditions[i]);
        copy->OrderNum = int(i) + 1;
        copies.push_back(std::move(copy));
    }
    if (!copies.empty()) {
        // One pair of brackets around the whole list keeps its OR links inside: A OR B followed by
        // an added condition C reads (A OR B) AND C.
        copies.front()->LBracket.prepend(QLatin1Char('('));
        copies.back()->RBracket.append(QLatin1Char(')'));
        // What follows the user's conditions is always joined by AND.
        copies.back()->ConditionLink = clAnd;
    }
    return copies;
}

std::unique_ptr<TSQLBuilder> TGeneralSearch::buildTested(const TConditionList& conditions, bool forRun,
                                                         bool includeInflow, const QString& failure) const
{
    if (conditions.empty())
        throw ESearchError(QStringLiteral("请先定义查询条件!"));
    // Brackets are checked before any SQL is built, so an unbalanced list never reaches the
    // server.
    if (const QString problem = BracketProblem(conditions); !problem.isEmpty())
        throw ESearchError(problem);
    auto work = m_template->Clone();
    for (auto& c : enclosedCopies(conditions)) {
        // Only a run sets ReverseCodeOrder; saved and imported builders leave it off.
        c->ReverseCodeOrder = forRun;
        work->AddCondition(std::move(c));
    }
    if (forRun) {
        // PartyMember runs without inflow leave out rows whose A0159 is "7". The condition is
        // skipped when that item is not in the structure.
        if (m_kind == QLatin1String("PartyMember") && !includeInflow) {
            if (TDBField* category = findItem(QStringLiteral("A01"), QStringLiteral("A0159")))
                work->AddCondition(MakeItemCondition(category, coNotEqual, QStringLiteral("7"), clAnd,
                                                     QStringLiteral("("), QStringLiteral(")")));
        }
        // Only runs are made distinct.
        work->SetDistinct(true);
    }
    const QString sql = work->BuildSQL(false, true, true);
    try {
        TestStatementSyntax(m_db, sql);
    } catch (const EDatabaseError& e) {
        // The log gets the database message and the full SQL; the user sees only the failure text.
        WriteErrorLog(failure + QLatin1Char('\n') + e.message() + QLatin1Char('\n') + sql);
        throw ESearchError(failure);
    }
    return work;
}

std::unique_ptr<TSQLBuilder> TGeneralSearch::BuildRun(bool includeInflow) const
{
    return buildTested(m_conditions, true, includeInflow, QStringLiteral("查询条件定义有误，请检查查询条件！"));
}

void TGeneralSearch::RestrictRun(TSQLBuilder& run, const QString& orgCode) const
{
    // Organization searches are limited on D01.D0107; every other kind is limited on A01.A0160.
    if (m_kind == QLatin1String("PartyOrg"))
        RestrictToOrgSubtree(run, QStringLiteral("D01"), QStringLiteral("D0107"), orgCode, false);
    else
        RestrictToOrgSubtree(run, QStringLiteral("A01"), QStringLiteral("A0160"), orgCode, false);
}

QList<TFixedQuery> TGeneralSearch::FixedQueries() const
{
    QList<TFixedQuery> list;
    QSqlQuery q = ExecSql(m_db,
                          QStringLiteral("SELECT ID, RELATIONID, CAPTION, ISSYSTEM FROM SQL_BUILDER WHERE TYPE = ? "
                                         "ORDER BY ID"),
                          {QueryType()});
    while (q.next())
        list.push_back({q.value(0).toInt(), q.value(1).toString().trimmed(), q.value(2).toString(),
                        q.value(3).toString().trimmed() == QLatin1String("1")});
    return list;
}

void TGeneralSearch::LoadFixedQuery(const TFixedQuery& query)
{
    m_conditions = m_manager->LoadConditions(query.RelationId, kSearchFlag);
    // Only a user query's relation id is kept, so saving a loaded system query always makes a new
    // query.
    m_loadedRelationId = query.IsSystem ? QString() : query.RelationId;
}

TLogEntry TGeneralSearch::entry(const QString& action, const QString& target) const
{
    return StoredQueryEntry(m_kind, action, target);
}

QString TGeneralSearch::SaveFixedQuery(const QString& name)
{
    if (m_conditions.empty())
        throw ESearchError(QStringLiteral("请先定义查询条件"));
    const QString caption = name.trimmed();
    if (caption.isEmpty())
        throw ESearchError(QStringLiteral("请先输入查询条件名称"));
    // The conditions are tested as built and then taken out of the builder: the builder is stored
    // bare and each condition is stored on its own.
    auto work = buildTested(m_conditions, false, false, QStringLiteral("语法错误，请检查查询条件！"));
    work->ClearConditions();

    TLoggedAction action(m_db);
    // Names are unique within one type; a loaded query may keep its own.
    QSqlQuery same = ExecSql(m_db, QStringLiteral("SELECT RELATIONID FROM SQL_BUILDER WHERE TYPE = ? AND CAPTION = ?"),
                             {QueryType(), caption});
    // Any other query of this type with the same caption refuses the save; only the loaded query
    // may keep its own name. The loaded id is cleared on refusal.
    while (same.next()) {
        if (m_loadedRelationId.isEmpty() || same.value(0).toString().trimmed() != m_loadedRelationId) {
            m_loadedRelationId.clear();
            throw ESearchError(QStringLiteral("已经存在重名的查询条件，请重新命名！"));
        }
    }
    QString relationId = m_loadedRelationId;
    // Replacing needs the loaded query's rows to still exist and not be system rows; otherwise a
    // fresh UUID makes a new query.
    const bool replacing = !relationId.isEmpty()
        && QueryHasRows(m_db,
                        QStringLiteral("SELECT 1 FROM SQL_BUILDER WHERE RELATIONID = ? AND TYPE = ? "
                                       "AND COALESCE(ISSYSTEM, '') <> '1'"),
                        {relationId, QueryType()});
    if (replacing) {
        // The old builder rows and conditions are removed before the new ones are written under
        // the same relation id.
        ExecSql(m_db, QStringLiteral("DELETE FROM SQL_BUILDER WHERE RELATIONID = ? AND TYPE = ?"),
                {relationId, QueryType()});
        m_manager->DeleteConditions(relationId, kSearchFlag);
    } else {
        relationId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    work->SetCaption(caption);
    m_manager->SaveBuilder(*work, relationId, QueryType());
    // Stored in the order shown, without the enclosing brackets of a run.
    for (size_t i = 0; i < m_conditions.size(); ++i) {
        TSQLCondition copy(*m_conditions[i]);
        copy.OrderNum = int(i) + 1;
        copy.ReverseCodeOrder = false;
        m_manager->SaveCondition(copy, relationId, kSearchFlag);
    }
    // The log note names the action as either a change or a new save.
    action.note(entry(replacing ? QStringLiteral("修改固定查询") : QStringLiteral("保存固定查询"), caption));
    action.commit();
    // With the id cleared, a second save under the same name meets the name check and is refused.
    m_loadedRelationId.clear();
    return relationId;
}

void TGeneralSearch::DeleteFixedQuery(const TFixedQuery& query)
{
    // System queries are refused here, and again by the DELETE's own ISSYSTEM guard.
    if (query.IsSystem)
        throw ESearchError(QStringLiteral("系统定义的查询条件不能删除!"));
    TLoggedAction action(m_db);
    const QSqlQuery deleted = ExecSql(
        m_db, QStringLiteral("DELETE FROM SQL_BUILDER WHERE ID = ? AND TYPE = ? AND COALESCE(ISSYSTEM, '') <> '1'"),
        {query.Id, QueryType()});
    // No deleted row means no non-system row with this id and type is left.
    if (deleted.numRowsAffected() < 1)
        throw ESearchError(QStringLiteral("查询条件“%1”已不存在！").arg(query.Caption));
    // Conditions are removed only when no builder row still uses the relation id.
    if (!QueryHasRows(m_db, QStringLiteral("SELECT 1 FROM SQL_BUILDER WHERE RELATIONID = ?"), {query.RelationId}))
        m_manager->DeleteConditions(query.RelationId, kSearchFlag);
    action.note(entry(QStringLiteral("删除固定查询"), query.Caption));
    action.commit();
    // Once the id is forgotten, a later save counts as new.
    if (m_loadedRelationId == query.RelationId)
        m_loadedRelationId.clear();
}

void TGeneralSearch::ExportFixedQuery(const TFixedQuery& query, const QString& packagePath) const
{
    if (query.Caption.trimmed().isEmpty())
        throw ESearchError(QStringLiteral("请先选择要导出的查询条件！"));
    // The scratch folder and its files are removed when it goes out of scope.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw EFOpenError(QStringLiteral("无法建立临时文件夹！"));

    const auto writeRows = [&](const QString& file, const QString& sql, const QVariantList& binds,
                               const QList<TRowsetType>& types) {
        QSqlQuery q = ExecSql(m_db, sql, binds);
        TRowset rowset;
        const QSqlRecord record = q.record();
        for (int i = 0; i < record.count(); ++i) {
            TRowsetColumn column;
            // Column names are upper-cased. Types follow the column position, with String where
            // none is given.
            column.name = record.fieldName(i).toUpper();
            column.type = types.value(i, TRowsetType::String);
            rowset.columns << column;
        }
        while (q.next()) {
            QVector<QVariant> row;
            for (int i = 0; i < record.count(); ++i)
                row << (q.value(i).isNull() ? QVariant() : QVariant(q.value(i)));
            rowset.rows << row;
        }
        WriteRowsetFile(QDir(scratch.path()).filePath(file), rowset);
    };
    writeRows(kBuilderFile, QStringLiteral("SELECT CAPTION, RELATIONID, TYPE, ISSYSTEM FROM SQL_BUILDER WHERE ID = ?"),
              {query.Id}, {});
    writeRows(kConditionFile,
              QStringLiteral("SELECT BUILDERID, ORDERNUM, FIELDNAME, TABLENAME, LBRACKET, OPERATOR, RBRACKET, "
                             "CONDITIONLINK, VALUE, TEXT, REMARKS, MODELFLAG, VALUETYPE, COMPUTEFIELD "
                             "FROM SQL_CONDITION WHERE BUILDERID = ? AND MODELFLAG = ? ORDER BY ORDERNUM"),
              {query.RelationId, kSearchFlag}, {TRowsetType::String, TRowsetType::Int32});

    TPackageInfo info;
    info.DataType = PackageKind::FixCondition;
    info.relationid = query.RelationId;
    info.PartyMemberType = m_kind;
    info.SaveToFile(QDir(scratch.path()).filePath(kInfoFile));
    // The whole folder, info file included, becomes the password-protected package.
    PackFolder(packagePath, scratch.path(), ArchivePassword(), false);
}

QString TGeneralSearch::ImportFixedQuery(const QString& packagePath)
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw EFOpenError(QStringLiteral("无法建立临时文件夹！"));
    TUnpackLimits limits;
    // The limits passed to UnpackArchive: at most three entries, 16 MiB per entry, 32 MiB in all,
    // and only the three expected names.
    limits.maxEntries = 3;
    limits.maxEntrySize = qint64(16) << 20;
    limits.maxTotalSize = qint64(32) << 20;
    limits.expectedNames = {kInfoFile, kBuilderFile, kConditionFile};
    UnpackArchive({packagePath}, scratch.path(), ArchivePassword(), limits);

    const QDir dir(scratch.path());
    const auto fileOf = [&dir](const QString& name) {
        // The archive's own spelling of the name.
        for (const QString& entry : dir.entryList(QDir::Files))
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return dir.filePath(entry);
        return QString();
    };
    const QString notFixed = QStringLiteral("不是固定查询条件信息包，请重选！");
    if (fileOf(kInfoFile).isEmpty())
        throw ESearchError(notFixed);
    TPackageInfo info;
    info.LoadFromFile(fileOf(kInfoFile));
    // The info file is read before the other two are looked for. A wrong data type or a missing
    // file gives the same refusal.
    if (info.DataType.trimmed() != PackageKind::FixCondition || fileOf(kBuilderFile).isEmpty()
        || fileOf(kConditionFile).isEmpty())
        throw ESearchError(notFixed);
    // A package made for another kind is refused with its own message.
    if (info.PartyMemberType.trimmed() != m_kind)
        throw ESearchError(QStringLiteral("不是对应模块的查询条件信息包，请重选！"));

    const auto refuse = [](const QString& why) {
        return ESearchError(QStringLiteral("查询条件信息包的内容不正确：%1").arg(why));
    };
    const TRowset builders = ReadRowsetFile(fileOf(kBuilderFile));
    // Exactly one builder row is allowed.
    if (builders.rows.size() != 1)
        throw refuse(QStringLiteral("应有一条查询条件，包中有%1条。").arg(builders.rows.size()));
    const QString caption = cellText(builders, builders.rows.first(), QStringLiteral("CAPTION")).trimmed();
    QString type = cellText(builders, builders.rows.first(), QStringLiteral("TYPE")).trimmed();
    if (caption.isEmpty() || caption.size() > 100)
        throw refuse(QStringLiteral("查询条件名称为空或过长。"));
    // An empty type takes this search's own query type.
    if (type.isEmpty())
        type = QueryType();
    // A PartyMember search also accepts HisPartyMember packages; no other mix is allowed.
    const bool typeFits =
        type == m_kind || (m_kind == QLatin1String("PartyMember") && type == QLatin1String("HisPartyMember"));
    if (!typeFits)
        throw refuse(QStringLiteral("查询条件类别“%1”不属于本模块。").arg(type));

    // Only the structure's items, the known operators and links and plain
    // values are taken from the file; the stored texts are made here.
    const TRowset rows = ReadRowsetFile(fileOf(kConditionFile));
    QList<QPair<int, std::shared_ptr<TSQLCondition>>> numbered;
    for (const auto& row : rows.rows) {
        const QString set = cellText(rows, row, QStringLiteral("TABLENAME")).trimmed();
        const QString item = cellText(rows, row, QStringLiteral("FIELDNAME")).trimmed();
        const QString flag = cellText(rows, row, QStringLiteral("MODELFLAG")).trimmed();
        // An empty MODELFLAG counts as a search condition.
        if (!flag.isEmpty() && flag != kSearchFlag)
            throw refuse(QStringLiteral("含有不属于组合查询的条件。"));
        if (!cellText(rows, row, QStringLiteral("COMPUTEFIELD")).trimmed().isEmpty())
            throw refuse(QStringLiteral("条件“%1.%2”含有计算列，不能导入。").arg(set, item));
        const QString valueType = cellText(rows, row, QStringLiteral("VALUETYPE")).trimmed();
        if (!valueType.isEmpty() && ValueTypeFromName(valueType) != cvNormal)
            throw refuse(QStringLiteral("条件“%1.%2”的查询值是函数表达式，不能导入。").arg(set, item));
        TDBField* field = findItem(set, item);
        if (!field)
            throw refuse(QStringLiteral("信息项“%1.%2”不在信息结构中。").arg(set, item));
        const TConditionOperator op = OperatorFromName(cellText(rows, row, QStringLiteral("OPERATOR")).trimmed());
        if (op == coUnknown)
            throw refuse(QStringLiteral("条件“%1.%2”的操作符不正确。").arg(set, item));
        const QString linkName = cellText(rows, row, QStringLiteral("CONDITIONLINK")).trimmed();
        // An empty link becomes clNone; a named link that does not parse refuses the package.
        const TConditionLink link = linkName.isEmpty() ? clNone : ConditionLinkFromName(linkName);
        if (!linkName.isEmpty() && link == clNone)
            throw refuse(QStringLiteral("条件“%1.%2”的连接方式不正确。").arg(set, item));
        auto c = std::make_shared<TSQLCondition>(field);
        c->Operator = op;
        c->ConditionLink = link;
        c->LBracket = bracketsOnly(cellText(rows, row, QStringLiteral("LBRACKET")), QStringLiteral("括号"));
        c->RBracket = bracketsOnly(cellText(rows, row, QStringLiteral("RBRACKET")), QStringLiteral("括号"));
        // Value and text are dropped for emptiness tests, as AddCondition does.
        c->Value = IsEmptinessTest(op) ? QString() : cellText(rows, row, QStringLiteral("VALUE"));
        c->ValueText = IsEmptinessTest(op) ? QString() : cellText(rows, row, QStringLiteral("TEXT"));
        try {
            CheckSearchValue(m_db, *field, op, c->Value);
        } catch (const EConvertError& e) {
            // A value error refuses the whole package, with that error's message.
            throw refuse(e.message());
        }
        numbered.push_back({cellText(rows, row, QStringLiteral("ORDERNUM")).toInt(), std::move(c)});
    }
    // The stable sort on ORDERNUM keeps file order among equal numbers. A number that does not
    // parse counts as 0 and sorts first.
    std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    TConditionList conditions;
    for (auto& n : numbered)
        conditions.push_back(std::move(n.second));
    if (conditions.empty())
        throw refuse(QStringLiteral("没有查询条件。"));
    // Imported conditions pass the same bracket and syntax test as a save.
    auto work = buildTested(conditions, false, false, QStringLiteral("查询条件信息包中的条件有语法错误，不能导入！"));
    work->ClearConditions();
    work->SetCaption(caption);

    TLoggedAction action(m_db);
    const QString relationId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The builder is stored under the package's type with a fresh relation id, so an import never
    // replaces an existing query.
    m_manager->SaveBuilder(*work, relationId, type);
    for (size_t i = 0; i < conditions.size(); ++i) {
        // Numbering starts again at 1, in sorted order.
        conditions[i]->OrderNum = int(i) + 1;
        m_manager->SaveCondition(*conditions[i], relationId, kSearchFlag);
    }
    action.note(entry(QStringLiteral("导入固定查询"), caption));
    action.commit();
    return caption;
}

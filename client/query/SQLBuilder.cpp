/*
 * Puts a list's SELECT statement together from the builder's columns, conditions and sorts, all
 * held in vectors of shared pointers that the editing methods index directly. BuildSQL first
 * clears the recorded parts, then walks code texts, conditions, columns and sorts in that order;
 * each records the sets it touches through useSetsOf. Only after all of them does fromClause join
 * those sets to the main set. Literals stay as numbered tokens until the very end, so view mapping
 * only ever sees tokens.
 */
#include "client/query/SQLBuilder.h"

#include "client/query/ViewMapping.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "common/database/SqlExec.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Literals are replaced by numbered tokens while the statement is put
// together and mapped, and put back in one pass at the end, so no value can
// be changed by the view mapping or mistaken for a token.
class TLiteralTokens {
public:
    // The token's number is the literal's position: the first call gives "[[[[#0]]]]", the second
    // "[[[[#1]]]]".
    QString protect(const QString& literal)
    {
        m_values << literal;
        return QStringLiteral("[[[[#%1]]]]").arg(m_values.size() - 1);
    }
    QString restore(const QString& text) const
    {
        // Copies the text between matches and puts each stored literal in place of its token, so
        // "A=[[[[#0]]]]" with {"'x'"} gives "A='x'". An unknown number yields an empty string
        // through QStringList::value, and restored text is not scanned again.
        static const QRegularExpression token(QStringLiteral("\\[\\[\\[\\[#([0-9]+)\\]\\]\\]\\]"));
        QString out;
        qsizetype last = 0;
        auto it = token.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            out += QStringView(text).mid(last, m.capturedStart() - last);
            out += m_values.value(m.captured(1).toInt());
            last = m.capturedEnd();
        }
        out += QStringView(text).mid(last);
        return out;
    }

private:
    QStringList m_values;
};

} // namespace

TSQLBuilder::TSQLBuilder(TCustomStructure* structure, const QString& name) : m_structure(structure), m_name(name)
{
    // A null structure, or one without a model of its own, falls back to CurrentStructure.
    m_model = structure && structure->Structure ? structure->Structure : CurrentStructure.get();
}

std::shared_ptr<TSQLField> TSQLBuilder::AddField(TDBField* item)
{
    auto field = std::make_shared<TSQLField>(item);
    // Index is taken before the push, so the first column gets 0 and the third gets 2.
    field->Index = FieldCount();
    m_fields.push_back(field);
    return field;
}

std::shared_ptr<TSQLField> TSQLBuilder::AddFieldByName(const QString& tableName, const QString& fieldName)
{
    // Both names are trimmed; a missing model, set or item yields a null pointer instead of a
    // column.
    if (!m_model || !m_model->FindTable(tableName.trimmed()))
        return {};
    TDBField* item = m_model->FindField(tableName.trimmed(), fieldName.trimmed());
    return item ? AddField(item) : nullptr;
}

void TSQLBuilder::AddSQLField(std::shared_ptr<TSQLField> field) { m_fields.push_back(std::move(field)); }

void TSQLBuilder::DeleteField(int i) { m_fields.erase(m_fields.begin() + i); }

int TSQLBuilder::IndexOfField(const QString& fieldName) const
{
    // Only the item name is compared, case-insensitively, whatever its set. Columns without an
    // Item, such as those from AddSQLField, never match.
    for (int i = 0; i < FieldCount(); ++i)
        if (m_fields[size_t(i)]->Item
            && m_fields[size_t(i)]->Item->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TSQLBuilder::AddCondition(std::shared_ptr<TSQLCondition> condition)
{
    m_conditions.push_back(std::move(condition));
}

void TSQLBuilder::InsertCondition(int i, std::shared_ptr<TSQLCondition> condition)
{
    m_conditions.insert(m_conditions.begin() + i, std::move(condition));
}

void TSQLBuilder::DeleteCondition(int i) { m_conditions.erase(m_conditions.begin() + i); }

void TSQLBuilder::MoveCondition(int from, int to)
{
    // `to` counts positions after the removal: with A,B,C, MoveCondition(0,2) gives B,C,A.
    auto c = m_conditions.at(size_t(from));
    m_conditions.erase(m_conditions.begin() + from);
    m_conditions.insert(m_conditions.begin() + to, std::move(c));
}

void TSQLBuilder::AddSort(std::shared_ptr<TSQLSort> sort) { m_sorts.push_back(std::move(sort)); }

void TSQLBuilder::DeleteSort(int i) { m_sorts.erase(m_sorts.begin() + i); }

std::unique_ptr<TSQLBuilder> TSQLBuilder::Clone() const
{
    // The used sets and the three text parts are not copied; the copy's next BuildSQL fills them.
    auto copy = std::make_unique<TSQLBuilder>(m_structure, m_name);
    copy->m_model = m_model;
    copy->m_fields = m_fields;
    copy->m_conditions = m_conditions;
    copy->m_sorts = m_sorts;
    copy->m_mainTable = m_mainTable;
    copy->m_caption = m_caption;
    copy->m_distinct = m_distinct;
    return copy;
}

void TSQLBuilder::useSetsOf(const TSQLField* field)
{
    if (!field)
        return;
    // A column may draw on several sets. Each set is stored upper-cased, once, in order of first
    // use, and the main set is left out.
    for (const TDBField* item : field->Items) {
        if (!item || !item->Table)
            continue;
        const QString set = item->Table->Name.toUpper();
        if (set != m_mainTable.toUpper() && !m_usedTables.contains(set))
            m_usedTables << set;
    }
}

QString TSQLBuilder::fromClause()
{
    const QString main = CheckedIdentifier(m_mainTable);
    QString from = main;
    QSet<QString> joined;
    // A set linked directly to the main set is joined by that link. Otherwise the graph path from
    // it to the main set is walked, joining each set not yet joined from the one before. For main
    // A and used set B reached as A to C to B, C is joined from A, then B from C. A set with no
    // path adds no join.
    for (const QString& set : m_usedTables) {
        if (const TTableLink* link = m_model->FindLink(main, set, true)) {
            if (!joined.contains(set))
                from += link->JoinText();
            joined.insert(set);
            continue;
        }
        TQueueEntry* entry = m_model->Graph().FindPath(set, main);
        QString previous = main;
        // The entry of the main set; its parents lead back to `set`.
        for (TQueueEntry* e = entry ? entry->Parent : nullptr; e && e->Node; e = e->Parent) {
            const QString next = e->Node->Name.toUpper();
            if (next == main || joined.contains(next)) {
                previous = next;
                continue;
            }
            joined.insert(next);
            if (const TTableLink* link = m_model->FindLink(previous, next, true))
                from += link->JoinText();
            previous = next;
        }
    }
    return from;
}

QString TSQLBuilder::BuildSQL(bool decodeLookups, bool useViews, bool noneAsEmpty)
{
    m_usedTables.clear();
    m_whereText.clear();
    m_fromText.clear();
    m_selectText.clear();
    TLiteralTokens literals;
    const auto protect = [&literals](const QString& literal) { return literals.protect(literal); };

    // Code texts: one aliased code table per coded column.
    QStringList overrides(FieldCount());
    QString lookupJoins;
    if (decodeLookups) {
        for (int i = 0; i < FieldCount(); ++i) {
            const TSQLField* field = GetField(i);
            const TDBField* item = field->Item;
            if (!item || !item->Lookup || item->Lookup->FromTable.isEmpty())
                continue;
            useSetsOf(field);
            // The alias carries the column's position so two coded columns never share one: column
            // 2 yields "djs2.<display> AS djs2djs".
            const QString alias = QStringLiteral("djs%1").arg(i);
            overrides[i] = alias + QLatin1Char('.') + CheckedIdentifier(item->Lookup->DisplayField)
                + QStringLiteral(" AS ") + alias + QStringLiteral("djs");
            // The qualified GetSQLText call uses TSQLField's own text of the code column as the
            // join key.
            lookupJoins += QStringLiteral(" left outer join ") + CheckedIdentifier(item->Lookup->FromTable)
                + QLatin1Char(' ') + alias + QStringLiteral(" on ") + field->TSQLField::GetSQLText(false)
                + QLatin1Char('=') + alias + QLatin1Char('.') + CheckedIdentifier(item->Lookup->FromField);
        }
    }

    QString where;
    for (const auto& condition : m_conditions) {
        condition->NoneAsEmpty = noneAsEmpty;
        useSetsOf(condition->SQLField.get());
        where += condition->GetSQL(protect);
    }
    // Nothing follows the last condition, so its link word is cut from the end of the joined text
    // when it is there.
    if (!m_conditions.empty()) {
        where = where.trimmed();
        const QString link = TSQLCondition::LinkText(m_conditions.back()->ConditionLink).trimmed();
        if (!link.isEmpty() && where.endsWith(link))
            where.chop(link.size());
        where = where.trimmed();
    }

    QStringList select;
    QSet<QString> selected;
    for (int i = 0; i < FieldCount(); ++i) {
        const TSQLField* field = GetField(i);
        // Coded columns stay out of `selected`, so a DISTINCT sort on such a column's code still
        // adds a SORTKEY column.
        if (!overrides[i].isEmpty()) {
            select << overrides[i];
        } else {
            select << field->GetSQLText(true);
            selected.insert(field->GetSQLText(false).toUpper());
        }
        useSetsOf(field);
    }

    QStringList order;
    int sortKeys = 0;
    for (const auto& sort : m_sorts) {
        useSetsOf(sort->SQLField.get());
        order << sort->GetSQL();
        // PostgreSQL sorts a DISTINCT result only by selected expressions.
        const QString expression = sort->SQLField ? sort->SQLField->GetSQLText(false) : QString();
        // Expressions are compared upper-cased. Sorting on A.X while only A.Y is shown appends
        // "A.X AS SORTKEY0", and a second sort on A.X adds nothing more.
        if (m_distinct && !expression.isEmpty() && !selected.contains(expression.toUpper())) {
            select << expression + QStringLiteral(" AS SORTKEY%1").arg(sortKeys++);
            selected.insert(expression.toUpper());
        }
    }
    const QString orderText = order.join(QLatin1Char(',')).trimmed();

    m_fromText = fromClause();
    m_selectText = select.join(QLatin1Char(','));
    QString sql = (m_distinct ? QStringLiteral("SELECT DISTINCT ") : QStringLiteral("SELECT ")) + m_selectText
        + QStringLiteral(" FROM ") + m_fromText + lookupJoins;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    if (!orderText.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderText;
    if (useViews)
        sql = MapToViews(sql.trimmed());
    // WhereText comes from the unmapped conditions, so it names the base sets even when views are
    // used.
    m_whereText = literals.restore(where);
    return literals.restore(sql);
}

QString TSQLBuilder::ConditionsDisplayText(const TEnumMapping* texts) const
{
    QString text;
    for (const auto& condition : m_conditions)
        text += condition->GetDisplayText(texts);
    return text;
}

QString TSQLBuilder::SimpleSelect() const
{
    QStringList names;
    // Set names are joined as stored, without CheckedIdentifier. With no stored columns the result
    // is just "SELECT ".
    for (const auto& field : m_fields)
        if (field->Item && !field->Item->IsComputed() && field->Item->Table)
            names << field->Item->Table->Name + QLatin1Char('.') + field->Item->FieldName;
    return QStringLiteral("SELECT ") + names.join(QLatin1Char(','));
}

// The used sets are those of the last BuildSQL; before any build this lists the main set alone.
QString TSQLBuilder::TablesText() const { return (QStringList{m_mainTable} + m_usedTables).join(QLatin1Char(',')); }

/*
 * Turns one query condition into a WHERE fragment and into readable text. GetSQL checks the
 * operator, the bracket texts and the column first. It then picks a branch by value type and
 * operator: expression values, NULL tests, IN lists, number comparisons, or quoted text compared
 * with LIKE or starts_with. Every text literal goes through the caller's protect function, and
 * LastValue keeps the quoted text of the last call for callers to read afterwards. InListEntries
 * parses list values, and GetDisplayText builds the wording from the caption, the operator texts
 * and ValueText.
 */
#include "client/query/SQLCondition.h"

#include "client/query/SQLField.h"
#include "client/structure/DBField.h"
#include "client/structure/EnumMapping.h"
#include "common/errors/VarnelError.h"

#include <QRegularExpression>

namespace {

// Only int and double items count as numbers; a null item counts as text, so its values are
// quoted.
bool isNumberItem(const TDBField* item)
{
    return item && (item->FieldType == dbftInt || item->FieldType == dbftDouble);
}

bool isNumber(const QString& text)
{
    // \A and \z anchor the whole text. "12", "-3.5", "7." and ".5" match, while "1e3", "1,000", ""
    // and " 1" do not.
    static const QRegularExpression number(QStringLiteral("\\A[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)\\z"));
    return number.match(text).hasMatch();
}

// Used in error messages. It returns the column's display caption when it has one, else the item's
// field name, else empty.
QString itemCaption(const TSQLCondition& c)
{
    if (c.SQLField && !c.SQLField->DisplayCaption().isEmpty())
        return c.SQLField->DisplayCaption();
    return c.Item ? c.Item->FieldName : QString();
}

QString checkedNumber(const TSQLCondition& c, const QString& value)
{
    // Trimming first lets " 42 " be placed as 42, while the message still quotes the untrimmed
    // value.
    const QString v = value.trimmed();
    if (!isNumber(v))
        throw EConvertError(QStringLiteral("“%1”是数值型信息项，查询值“%2”不是数字！").arg(itemCaption(c), value));
    return v;
}

// Bracket texts are pasted around the condition: they may hold nothing but
// brackets and spaces.
const QString& checkedBrackets(const QString& text)
{
    // "((", " ) " and "" pass; "(a" fails because any character other than a bracket or a blank is
    // refused.
    static const QRegularExpression brackets(QStringLiteral("\\A[()\\s]*\\z"));
    if (!brackets.match(text).hasMatch())
        throw EConvertError(QStringLiteral("条件的括号“%1”不正确！").arg(text));
    return text;
}

// Works on a copy and doubles each single quote, so it's becomes it''s.
QString doubledQuotes(QString text) { return text.replace(QLatin1Char('\''), QStringLiteral("''")); }

const QStringList& standardOperatorTexts()
{
    // OperatorDisplayText indexes these 13 texts by operator ordinal, so their order must follow
    // the TConditionOperator values.
    static const QStringList texts{QStringLiteral("等于"),     QStringLiteral("不等于"), QStringLiteral("大于"),
                                   QStringLiteral("大于等于"), QStringLiteral("小于"),   QStringLiteral("小于等于"),
                                   QStringLiteral("开头是"),   QStringLiteral("结尾是"), QStringLiteral("包含"),
                                   QStringLiteral("为空"),     QStringLiteral("不为空"), QStringLiteral("在其中"),
                                   QStringLiteral("不在其中")};
    return texts;
}

} // namespace

std::shared_ptr<TSQLCondition> MakeItemCondition(TDBField* item, TConditionOperator op, const QString& value,
                                                 TConditionLink link, const QString& lb, const QString& rb)
{
    // Uses the TDBField constructor, so the condition gets a fresh plain column built by SetItem.
    auto c = std::make_shared<TSQLCondition>(item);
    c->Operator = op;
    c->Value = value;
    c->ConditionLink = link;
    c->LBracket = lb;
    c->RBracket = rb;
    return c;
}

void TSQLCondition::SetItem(TDBField* item)
{
    Item = item;
    // Replaces any earlier column, a computed one included. A null item leaves a column without an
    // item, and that column's SQL text is empty.
    SQLField = std::make_shared<TSQLField>(item);
}

void TSQLCondition::SetSQLField(std::shared_ptr<TSQLField> field)
{
    SQLField = std::move(field);
    // Keeps Item in step with the column, so the number checks and ReverseCodeOrder see the same
    // item; a null field clears Item.
    Item = SQLField ? SQLField->Item : nullptr;
}

QString TSQLCondition::OperatorText() const
{
    // Reversal applies only to lookup items; for example, coGreater on a lookup item with
    // ReverseCodeOrder yields " < ". Equality, LIKE and list operators are unaffected.
    const bool reversed = ReverseCodeOrder && Item && Item->Lookup;
    switch (Operator) {
    case coEqual: return QStringLiteral(" = ");
    case coNotEqual: return QStringLiteral(" <> ");
    case coGreater: return reversed ? QStringLiteral(" < ") : QStringLiteral(" > ");
    case coGreaterEqual: return reversed ? QStringLiteral(" <= ") : QStringLiteral(" >= ");
    case coLesser: return reversed ? QStringLiteral(" > ") : QStringLiteral(" < ");
    case coLesserEqual: return reversed ? QStringLiteral(" >= ") : QStringLiteral(" <= ");
    case coLeftContain:
    case coRightContain:
    case coContain: return QStringLiteral(" LIKE ");
    case coNull: return QStringLiteral(" IS NULL ");
    case coNotNull: return QStringLiteral(" IS NOT NULL ");
    case coIn: return QStringLiteral(" In ");
    case coNotIn: return QStringLiteral(" not in ");
    // Any value outside the listed operators throws, and this stops GetSQL before any text is
    // built.
    default: throw EConvertError(QStringLiteral("条件的操作符不正确（%1）！").arg(int(Operator)));
    }
}

QString TSQLCondition::LinkText(TConditionLink link)
{
    switch (link) {
    case clAnd: return QStringLiteral(" AND ");
    case clOr: return QStringLiteral(" OR ");
    default: return {};
    }
}

QString TSQLCondition::OperatorDisplayText(TConditionOperator op, const TEnumMapping* texts)
{
    const QString name = OperatorName(op);
    if (texts) {
        // The names and texts of the "operator" group are parallel lists: the operator's position
        // among the names picks its text, and value(i) gives empty if the texts list is shorter.
        const int i = texts->Names(QStringLiteral("operator")).indexOf(name);
        if (i >= 0)
            return texts->Texts(QStringLiteral("operator")).value(i);
    }
    // This fallback goes by ordinal, so an operator beyond the 13 standard texts gets an empty
    // text.
    return op < standardOperatorTexts().size() ? standardOperatorTexts().at(op) : QString();
}

QStringList TSQLCondition::InListEntries(const QString& value)
{
    QString text = value.trimmed();
    // Strips one pair of outer brackets, so "('4','5')" becomes "'4','5'".
    if (text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')))
        text = text.mid(1, text.size() - 2).trimmed();
    // Callers write the inner part of a quoted list ("1','2"), counting on the
    // quotes that enclose every value to complete it: such a text is read
    // with those quotes around it.
    if (text.contains(QLatin1Char('\'')) && !text.startsWith(QLatin1Char('\'')))
        text = QLatin1Char('\'') + text + QLatin1Char('\'');
    const auto refuse = [&value]() {
        return EConvertError(QStringLiteral("查询值列表“%1”中的单引号不配对！").arg(value));
    };
    // Entries separated by ",": a quoted one ("'" doubled inside) with
    // nothing but blanks after its closing quote, or a bare one without
    // any quote.
    QStringList entries;
    int i = 0;
    const int n = int(text.size());
    const auto skipBlanks = [&]() {
        while (i < n && text.at(i).isSpace())
            ++i;
    };
    while (true) {
        skipBlanks();
        QString entry;
        // In a quoted entry a doubled quote adds one quote and parsing continues, while a single
        // quote ends the entry, so "'it''s'" gives it's.
        if (i < n && text.at(i) == QLatin1Char('\'')) {
            bool closed = false;
            for (++i; i < n; ++i) {
                if (text.at(i) != QLatin1Char('\'')) {
                    entry += text.at(i);
                } else if (i + 1 < n && text.at(i + 1) == QLatin1Char('\'')) {
                    entry += QLatin1Char('\'');
                    ++i;
                } else {
                    closed = true;
                    ++i;
                    break;
                }
            }
            if (!closed)
                throw refuse();
            skipBlanks();
            // Only blanks may come between the closing quote and the next comma or the end, so
            // "'1'x" is refused.
            if (i < n && text.at(i) != QLatin1Char(','))
                throw refuse();
        } else {
            // A bare entry runs to the next comma and is then trimmed. "1, 2" gives 1 and 2,
            // "1,,2" keeps an empty middle entry, and "a," ends with an empty entry.
            while (i < n && text.at(i) != QLatin1Char(',')) {
                if (text.at(i) == QLatin1Char('\''))
                    throw refuse();
                entry += text.at(i++);
            }
            entry = entry.trimmed();
        }
        entries << entry;
        if (i >= n)
            break;
        ++i; // the ","
    }
    // Only a lone empty bare entry ("" or "()") means no list. "''" contains a quote, so it
    // returns one empty entry.
    if (entries.size() == 1 && entries.first().isEmpty() && !text.contains(QLatin1Char('\'')))
        return {};
    return entries;
}

QString TSQLCondition::GetSQL() const
{
    // The default protect wraps each literal in the markers, so ab becomes [[[[ab]]]].
    return GetSQL([](const QString& literal) { return QStringLiteral("[[[[") + literal + QStringLiteral("]]]]"); });
}

QString TSQLCondition::GetSQL(const std::function<QString(const QString&)>& protect) const
{
    // The operator and brackets are validated before the field, so a bad operator or bracket text
    // throws even when the field is missing.
    const QString op = OperatorText();
    const QString link = LinkText(ConditionLink);
    const QString lb = checkedBrackets(LBracket);
    const QString rb = checkedBrackets(RBracket);
    const QString f = SQLField ? SQLField->GetSQLText(false) : QString();
    const bool number = isNumberItem(Item);
    // Cleared on every call, so the branches that place no quoted text (NULL tests, IN lists,
    // number items) leave it empty instead of holding an earlier value.
    LastValue.clear();
    if (f.isEmpty())
        throw EVarnelError(QStringLiteral("查询条件的信息项不存在（%1）！").arg(GetDisplayText()));

    if (ValueType == cvFunction) {
        // With an Item, the expression goes through protect and is recorded in LastValue. Without
        // one (a computed column over no item), Value is placed as it stands.
        if (Item) {
            LastValue = Value;
            return QStringLiteral(" (") + lb + f + QLatin1Char(' ') + op + protect(Value) + rb + QStringLiteral(" ) ")
                + link;
        }
        return QStringLiteral(" (") + lb + f + QLatin1Char(' ') + op + Value + rb + QStringLiteral(" ) ") + link;
    }

    if (Operator == coNull || Operator == coNotNull) {
        QString v;
        if (Operator == coNull) {
            // Number items treat 0 as empty. Text items treat blank text as empty, and with
            // NoneAsEmpty also the text '<无>'.
            if (number)
                v = QStringLiteral(" OR ") + f + QStringLiteral(" = 0 ");
            else if (NoneAsEmpty)
                v = QStringLiteral(" OR TRIM(") + f + QStringLiteral(") = '' OR TRIM(") + f
                    + QStringLiteral(") = '<无>'  ");
            else
                v = QStringLiteral(" OR TRIM(") + f + QStringLiteral(") = '' ");
        } else {
            // For text items, coNotNull excludes both blank text and '<无>' whatever NoneAsEmpty
            // says. Number items must be > 0, so negative values are excluded too.
            v = number ? QStringLiteral(" AND ") + f + QStringLiteral(" >0 ")
                       : QStringLiteral(" AND TRIM(") + f + QStringLiteral(") <> '' AND TRIM(") + f
                    + QStringLiteral(") <> '<无>'  ");
        }
        // rb comes before the closing " ) ", so the added OR/AND terms sit inside the generated
        // parentheses. For a text item, coNull reads roughly (f IS NULL OR TRIM(f) = '').
        return QStringLiteral(" (") + lb + f + QLatin1Char(' ') + op + v + rb + QStringLiteral(" ) ") + link;
    }

    if (Operator == coIn || Operator == coNotIn) {
        // Value "4','5" gives f In ('[[[[4]]]]','[[[[5]]]]') on a text item with the default
        // protect. On a number item each entry is checked and written bare, giving In (4,5).
        const QStringList entries = InListEntries(Value);
        // An empty list would give "In ()", so it is refused with an error naming the item.
        if (entries.isEmpty())
            throw EConvertError(QStringLiteral("“%1”的查询值列表为空！").arg(itemCaption(*this)));
        QStringList literals;
        for (const QString& e : entries)
            literals << (number ? checkedNumber(*this, e)
                                : QStringLiteral("'") + protect(doubledQuotes(e)) + QStringLiteral("'"));
        return QStringLiteral(" ") + lb + f + QLatin1Char(' ') + op + QLatin1Char('(') + literals.join(QLatin1Char(','))
            + QStringLiteral(") ") + rb + QLatin1Char(' ') + link + QLatin1Char(' ');
    }

    QString v = Value;
    // Only the wildcard operators change v. For Value "ab", coLeftContain gives "ab%",
    // coRightContain gives "%ab" and coContain gives "%ab%".
    if (Operator == coLeftContain)
        v = Value + QLatin1Char('%');
    else if (Operator == coRightContain)
        v = QLatin1Char('%') + Value;
    else if (Operator == coContain)
        v = QLatin1Char('%') + Value + QLatin1Char('%');

    if (number) {
        // Number items refuse wildcard operators. Other operators place v, which equals Value
        // here, as a checked number without quotes.
        if (Operator == coLeftContain || Operator == coRightContain || Operator == coContain)
            throw EConvertError(QStringLiteral("“%1”是数值型信息项，不能按包含方式查询！").arg(itemCaption(*this)));
        return QStringLiteral(" (") + lb + f + QLatin1Char(' ') + op + checkedNumber(*this, v) + rb
            + QStringLiteral(" ) ") + link;
    }

    // A prefix without wildcards is asked with starts_with: unlike LIKE it is
    // leakproof, so under row rules (a user's own login) the plain index
    // still serves it, as it serves LIKE elsewhere.
    if (Operator == coLeftContain && !Value.isEmpty() && !Value.contains(QLatin1Char('%'))
        && !Value.contains(QLatin1Char('_')) && !Value.contains(QLatin1Char('\\'))) {
        // Reached only for a non-empty value with no %, _ or backslash, since LIKE reads those as
        // wildcards or escapes. "ab" gives starts_with(f, '[[[[ab]]]]'), while "a_b" falls through
        // to LIKE 'a_b%'.
        LastValue = doubledQuotes(Value);
        return QStringLiteral(" ") + lb + QStringLiteral("starts_with(") + f + QStringLiteral(", '")
            + protect(LastValue) + QStringLiteral("') ") + rb + QLatin1Char(' ') + link + QLatin1Char(' ');
    }
    // Holds the text placed between the quotes: quotes doubled, and any % added above included.
    LastValue = doubledQuotes(v);
    if (!v.isEmpty())
        return QStringLiteral(" ") + lb + f + QLatin1Char(' ') + op + QStringLiteral(" '") + protect(LastValue)
            + QStringLiteral("' ") + rb + QLatin1Char(' ') + link + QLatin1Char(' ');
    // An empty value is written as '' without calling protect, so coEqual with an empty Value
    // reads f = ''.
    return QStringLiteral(" ") + lb + f + QLatin1Char(' ') + op + QStringLiteral(" '") + QStringLiteral("' ") + rb
        + QLatin1Char(' ') + link + QLatin1Char(' ');
}

QString TSQLCondition::GetDisplayText(const TEnumMapping* texts) const
{
    QString words;
    if (ConditionLink == clAnd)
        words = QStringLiteral(" .并且. ");
    else if (ConditionLink == clOr)
        words = QStringLiteral(" .或者. ");
    // A set ValueText is shown instead of the raw Value. The brackets appear as stored, and the
    // link words follow the condition.
    return LBracket + (SQLField ? SQLField->DisplayCaption() : QString()) + QLatin1Char(' ')
        + OperatorDisplayText(Operator, texts) + QLatin1Char(' ') + (ValueText.isEmpty() ? Value : ValueText) + RBracket
        + words;
}

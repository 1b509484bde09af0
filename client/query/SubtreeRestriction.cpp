/*
 * Narrows a builder's query to part of the organization tree or to one item value. Each public
 * function first finds the item in the builder's model or the current structure. It then wraps the
 * existing conditions in one bracket ending in AND and appends its own bracketed conditions, so
 * the result reads "(old) AND (new)". Codes must be letters, digits and dots; any other code
 * becomes a pair of conditions that no row can meet.
 */
#include "client/query/SubtreeRestriction.h"

#include "client/query/SQLBuilder.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "common/errors/VarnelError.h"

#include <QRegularExpression>

#include <vector>

void AddOrgSubtreeCondition(TSQLBuilder& builder, TDBField* item, const QString& code, TConditionLink link,
                            const QString& lb)
{
    // The first condition opens the bracket after lb and links to the second with OR. For example,
    // code "001" gives "(item = '001' OR item LIKE '001.%')" followed by link.
    builder.AddCondition(MakeItemCondition(item, coEqual, code, clOr, lb + QLatin1Char('(')));
    builder.AddCondition(
        MakeItemCondition(item, coLeftContain, code + QLatin1Char('.'), link, {}, QStringLiteral(")")));
}

namespace {

TDBField* findItem(const TSQLBuilder& builder, const QString& set, const QString& item)
{
    // The builder's own model is used first, then the current structure; with neither, the item
    // counts as missing and the error is thrown.
    TOpenStructure* model = builder.Model() ? builder.Model() : CurrentStructure.get();
    TDBField* field = model ? model->FindField(set, item) : nullptr;
    if (!field)
        throw EVarnelError(QStringLiteral("信息项“%1.%2”不存在！").arg(set, item));
    return field;
}

// Puts the builder's own conditions in one bracket ending in AND, so that
// what is added next restricts all of them. They are copied, never changed,
// as clones share them.
void bracketOwnConditions(TSQLBuilder& builder)
{
    std::vector<std::shared_ptr<TSQLCondition>> own;
    for (int i = 0; i < builder.ConditionCount(); ++i)
        own.push_back(std::make_shared<TSQLCondition>(*builder.GetCondition(i)));
    // An empty builder gets no bracket, so the restriction stands alone.
    if (!own.empty()) {
        own.front()->LBracket.prepend(QLatin1Char('('));
        own.back()->RBracket.append(QLatin1Char(')'));
        // Overwriting the last link with AND is what joins the bracketed group to the restriction
        // added after it.
        own.back()->ConditionLink = clAnd;
    }
    builder.ClearConditions();
    for (auto& c : own)
        builder.AddCondition(std::move(c));
}

// Codes are letters, digits and dots; anything else (a LIKE wildcard)
// would widen the pattern.
bool isCode(const QString& code)
{
    static const QRegularExpression codeShape(QStringLiteral("\\A[0-9A-Za-z.]+\\z"));
    return codeShape.match(code).hasMatch();
}

// Empty and not empty at once: no row.
void addNothing(TSQLBuilder& builder, TDBField* field)
{
    builder.AddCondition(MakeItemCondition(field, coNull, {}, clAnd, QStringLiteral("(")));
    builder.AddCondition(MakeItemCondition(field, coNotNull, {}, clAnd, {}, QStringLiteral(")")));
}

} // namespace

void RestrictToOrgSubtree(TSQLBuilder& builder, const QString& set, const QString& item, const QString& code,
                          bool reachesAll)
{
    const QString root = code.trimmed();
    // Only an empty code with reachesAll returns early. An empty code without it reaches isCode,
    // is rejected, and gets the no-row pair.
    if (root.isEmpty() && reachesAll)
        return;
    // The item is looked up before anything is bracketed, so an unknown item throws with the
    // builder unchanged.
    TDBField* field = findItem(builder, set, item);
    bracketOwnConditions(builder);
    if (!isCode(root)) {
        addNothing(builder, field);
        return;
    }
    AddOrgSubtreeCondition(builder, field, root);
}

void RestrictToOrgSubtrees(TSQLBuilder& builder, const QString& set, const QString& item, const QStringList& codes)
{
    TDBField* field = findItem(builder, set, item);
    bracketOwnConditions(builder);
    QStringList roots;
    for (const QString& code : codes)
        if (isCode(code.trimmed()))
            roots << code.trimmed();
    // One rejected code rejects the whole list rather than being dropped. For example, {"001",
    // "00%"} gives one root for two codes, so no row passes.
    if (roots.isEmpty() || roots.size() != codes.size()) {
        addNothing(builder, field);
        return;
    }
    for (int i = 0; i < roots.size(); ++i) {
        const bool first = i == 0;
        const bool last = i == roots.size() - 1;
        // "((a) OR (b) ... )": each subtree bracketed, the whole once more.
        AddOrgSubtreeCondition(builder, field, roots.at(i), last ? clAnd : clOr,
                               first ? QStringLiteral("(") : QString());
        // With roots a and b, the first subtree gets an extra "(" and the last an extra ")" and
        // the AND link: "((a...) OR (b...)) AND".
        if (last)
            builder.GetCondition(builder.ConditionCount() - 1)->RBracket.append(QLatin1Char(')'));
    }
}

void RestrictToItemValue(TSQLBuilder& builder, const QString& set, const QString& item, const QString& value)
{
    TDBField* field = findItem(builder, set, item);
    bracketOwnConditions(builder);
    // Unlike the code functions, any value is accepted here, an empty one included.
    builder.AddCondition(MakeItemCondition(field, coEqual, value, clAnd, QStringLiteral("("), QStringLiteral(")")));
}

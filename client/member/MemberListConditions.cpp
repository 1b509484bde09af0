/*
 * Builds the SQL conditions of the member lists into a TSQLBuilder, all on items of the person
 * table A01. Every condition goes through personItem, which looks the field up in CurrentStructure
 * and throws EVarnelError when no structure is loaded or the item is missing, so any function here
 * can throw. Groups are built by giving the first condition "(" and an OR link and the last ")"
 * and an AND link, the link joining a condition to the one after it.
 * RemovePersonCategoryConditions deletes balanced runs of A0159 conditions, which is how
 * RosterOfOrganizations swaps a list's categories for its own.
 */
#include "client/member/MemberListConditions.h"

#include "client/query/SQLBuilder.h"
#include "client/query/SubtreeRestriction.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/DBField.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "common/errors/VarnelError.h"

namespace {

// Throws rather than returning null, so every caller can dereference the result.
TDBField* personItem(const QString& item)
{
    TDBField* field = CurrentStructure ? CurrentStructure->FindField(QStringLiteral("A01"), item) : nullptr;
    if (!field)
        throw EVarnelError(QStringLiteral("信息项“A01.%1”不存在！").arg(item));
    return field;
}

// Defaults to an AND link with no brackets, which is a standalone condition.
std::shared_ptr<TSQLCondition> condition(const QString& item, TConditionOperator op, const QString& value,
                                         TConditionLink link = clAnd, const QString& lb = {}, const QString& rb = {})
{
    return MakeItemCondition(personItem(item), op, value, link, lb, rb);
}

// "(A0160 = code OR A0160 LIKE 'code.%')".
void addSubtree(TSQLBuilder& builder, const QString& code, const QString& lb, TConditionLink link)
{
    AddOrgSubtreeCondition(builder, personItem(QStringLiteral("A0160")), code, link, lb);
}

} // namespace

bool IsInflowMember(const QString& personCategory) { return personCategory.trimmed() == QLatin1String("7"); }

std::unique_ptr<TSQLBuilder> RosterOfOrganizations(const TSQLBuilder& builder, const QStringList& categories,
                                                   const QStringList& orgCodes)
{
    // Works on a clone, so the caller's builder keeps its own conditions.
    std::unique_ptr<TSQLBuilder> roster = builder.Clone();
    // Drops the list's own category groups so the chosen categories replace them instead of being
    // intersected with them.
    RemovePersonCategoryConditions(*roster);
    RestrictToOrgSubtrees(*roster, QStringLiteral("A01"), QStringLiteral("A0160"), orgCodes);
    // "(A0159 = c1 OR A0159 = c2 ...)" after the subtree's closing AND.
    for (int i = 0; i < categories.size(); ++i) {
        // For {"4","5"} this yields "(A0159=4 OR" then "A0159=5) AND". A single category is both
        // first and last: "(A0159=c) AND". An empty list adds nothing, so after the removal above
        // no category is required.
        const bool first = i == 0;
        const bool last = i == categories.size() - 1;
        roster->AddCondition(condition(QStringLiteral("A0159"), coEqual, categories.at(i), last ? clAnd : clOr,
                                       first ? QStringLiteral("(") : QString(),
                                       last ? QStringLiteral(")") : QString()));
    }
    return roster;
}

void AddMemberBaseCondition(TSQLBuilder& builder)
{
    // Only the last condition carries the AND link, so a condition added afterwards is joined to
    // the whole group and not just to "7".
    builder.AddCondition(condition(QStringLiteral("A0159"), coEqual, QStringLiteral("5"), clOr, QStringLiteral("(")));
    builder.AddCondition(condition(QStringLiteral("A0159"), coEqual, QStringLiteral("4"), clOr));
    builder.AddCondition(
        condition(QStringLiteral("A0159"), coEqual, QStringLiteral("7"), clAnd, {}, QStringLiteral(")")));
}

void AddApplicantBaseCondition(TSQLBuilder& builder)
{
    builder.AddCondition(condition(QStringLiteral("A0159"), coEqual, QStringLiteral("1"), clOr, QStringLiteral("(")));
    builder.AddCondition(condition(QStringLiteral("A0159"), coEqual, QStringLiteral("2"), clOr));
    builder.AddCondition(
        condition(QStringLiteral("A0159"), coEqual, QStringLiteral("3"), clAnd, {}, QStringLiteral(")")));
}

void AddFormerMemberBaseCondition(TSQLBuilder& builder)
{
    builder.AddCondition(condition(QStringLiteral("A0159"), coEqual, QStringLiteral("6"), clAnd, QStringLiteral("("),
                                   QStringLiteral(")")));
}

void RemovePersonCategoryConditions(TSQLBuilder& builder)
{
    // Matches A0159 of A01 case-insensitively; a condition without an item or without a table
    // never counts.
    const auto isCategory = [&builder](int i) {
        const TDBField* item = builder.GetCondition(i)->Item;
        return item && item->Table && item->FieldName.compare(QLatin1String("A0159"), Qt::CaseInsensitive) == 0
            && item->Table->Name.compare(QLatin1String("A01"), Qt::CaseInsensitive) == 0;
    };
    // Net bracket depth of a bracket string, e.g. "((" is 2 and ")" is -1.
    const auto depth = [](const QString& brackets) { return int(brackets.count(u'(')) - int(brackets.count(u')')); };
    int i = 0;
    while (i < builder.ConditionCount()) {
        // The run of category conditions from here to where its brackets close.
        int level = 0, end = i;
        bool removable = false;
        // Walks the consecutive category conditions from i, adding each one's left and then right
        // brackets. For "(A0159=5 OR", "A0159=4 OR", "A0159=7)" the levels are 1, 1, 0, so all
        // three are removable. A lone unbracketed condition reaches 0 at once. "A0159=6)" closing
        // an outer bracket drops below 0 and is kept.
        for (int j = i; j < builder.ConditionCount() && isCategory(j); ++j) {
            const TSQLCondition* c = builder.GetCondition(j);
            level += depth(c->LBracket);
            if (level < 0)
                break; // closes a bracket opened before the run
            level += depth(c->RBracket);
            if (level == 0) {
                end = j;
                removable = true;
                break;
            }
            if (level < 0)
                break;
        }
        // The run starting here does not balance: retry from the next condition, which may start a
        // run that does.
        if (!removable) {
            ++i;
            continue;
        }
        // Deletes back to front so the indexes still to delete do not shift. i stays put because
        // the following condition now sits at i.
        for (int j = end; j >= i; --j)
            builder.DeleteCondition(j);
    }
}

bool ListsSubordinateMembers(const QString& orgCategory)
{
    const QString c = orgCategory.trimmed();
    // Codes are compared after trimming, so padded database values still match.
    return c == QLatin1String("631") || c == QLatin1String("632") || c == QLatin1String("799");
}

bool HoldsMembers(const QString& orgCategory)
{
    return ListsSubordinateMembers(orgCategory) || orgCategory.trimmed() == QLatin1String("711");
}

void AddMemberOrgCondition(TSQLBuilder& builder, const QString& orgCode, const QString& orgCategory)
{
    const QString code = orgCode.trimmed();
    // Subordinate-listing categories take the whole subtree. Any other category matches the exact
    // code, bracketed on its own.
    if (ListsSubordinateMembers(orgCategory))
        addSubtree(builder, code, {}, clAnd);
    else
        builder.AddCondition(
            condition(QStringLiteral("A0160"), coEqual, code, clAnd, QStringLiteral("("), QStringLiteral(")")));
}

void AddMemberNameCondition(TSQLBuilder& builder, const QString& orgCode, const QString& text)
{
    const QString name = text.trimmed();
    // Produces "subtree AND (A0101 contains name OR AKKY = NAME)". The initials are upper-cased
    // and the name is matched as typed.
    addSubtree(builder, orgCode.trimmed(), {}, clAnd);
    builder.AddCondition(condition(QStringLiteral("A0101"), coContain, name, clOr, QStringLiteral("(")));
    builder.AddCondition(condition(QStringLiteral("AKKY"), coEqual, name.toUpper(), clAnd, {}, QStringLiteral(")")));
}

#include "client/member/MemberListConditions.h"

#include "client/query/SQLBuilder.h"
#include "client/query/SubtreeRestriction.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/OpenStructure.h"
#include "common/errors/VarnelError.h"

namespace {

TDBField* personItem(const QString& item)
{
    TDBField* field = CurrentStructure ? CurrentStructure->FindField(QStringLiteral("A01"), item) : nullptr;
    if (!field)
        throw EVarnelError(QStringLiteral("信息项“A01.%1”不存在！").arg(item));
    return field;
}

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

void AddMemberBaseCondition(TSQLBuilder& builder)
{
    builder.AddCondition(condition(QStringLiteral("A0159"), coEqual, QStringLiteral("5"), clOr, QStringLiteral("(")));
    builder.AddCondition(condition(QStringLiteral("A0159"), coEqual, QStringLiteral("4"), clOr));
    builder.AddCondition(
        condition(QStringLiteral("A0159"), coEqual, QStringLiteral("7"), clAnd, {}, QStringLiteral(")")));
}

bool ListsSubordinateMembers(const QString& orgCategory)
{
    const QString c = orgCategory.trimmed();
    return c == QLatin1String("631") || c == QLatin1String("632") || c == QLatin1String("799");
}

bool HoldsMembers(const QString& orgCategory)
{
    return ListsSubordinateMembers(orgCategory) || orgCategory.trimmed() == QLatin1String("711");
}

void AddMemberOrgCondition(TSQLBuilder& builder, const QString& orgCode, const QString& orgCategory)
{
    const QString code = orgCode.trimmed();
    if (ListsSubordinateMembers(orgCategory))
        addSubtree(builder, code, {}, clAnd);
    else
        builder.AddCondition(
            condition(QStringLiteral("A0160"), coEqual, code, clAnd, QStringLiteral("("), QStringLiteral(")")));
}

void AddMemberNameCondition(TSQLBuilder& builder, const QString& orgCode, const QString& text)
{
    const QString name = text.trimmed();
    addSubtree(builder, orgCode.trimmed(), {}, clAnd);
    builder.AddCondition(condition(QStringLiteral("A0101"), coContain, name, clOr, QStringLiteral("(")));
    builder.AddCondition(condition(QStringLiteral("AKKY"), coEqual, name.toUpper(), clAnd, {}, QStringLiteral(")")));
}

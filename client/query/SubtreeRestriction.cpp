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
    builder.AddCondition(MakeItemCondition(item, coEqual, code, clOr, lb + QLatin1Char('(')));
    builder.AddCondition(
        MakeItemCondition(item, coLeftContain, code + QLatin1Char('.'), link, {}, QStringLiteral(")")));
}

void RestrictToOrgSubtree(TSQLBuilder& builder, const QString& set, const QString& item, const QString& code,
                          bool reachesAll)
{
    const QString root = code.trimmed();
    if (root.isEmpty() && reachesAll)
        return;
    TOpenStructure* model = builder.Model() ? builder.Model() : CurrentStructure.get();
    TDBField* field = model ? model->FindField(set, item) : nullptr;
    if (!field)
        throw EVarnelError(QStringLiteral("信息项“%1.%2”不存在！").arg(set, item));

    std::vector<std::shared_ptr<TSQLCondition>> own;
    for (int i = 0; i < builder.ConditionCount(); ++i)
        own.push_back(std::make_shared<TSQLCondition>(*builder.GetCondition(i)));
    if (!own.empty()) {
        own.front()->LBracket.prepend(QLatin1Char('('));
        own.back()->RBracket.append(QLatin1Char(')'));
        own.back()->ConditionLink = clAnd;
    }
    builder.ClearConditions();
    for (auto& c : own)
        builder.AddCondition(std::move(c));
    // Codes are letters, digits and dots; anything else (a LIKE wildcard)
    // would widen the pattern, so such a root reaches nothing.
    static const QRegularExpression codeShape(QStringLiteral("\\A[0-9A-Za-z.]+\\z"));
    if (!codeShape.match(root).hasMatch()) {
        // Empty and not empty at once: no row.
        builder.AddCondition(MakeItemCondition(field, coNull, {}, clAnd, QStringLiteral("(")));
        builder.AddCondition(MakeItemCondition(field, coNotNull, {}, clAnd, {}, QStringLiteral(")")));
        return;
    }
    AddOrgSubtreeCondition(builder, field, root);
}

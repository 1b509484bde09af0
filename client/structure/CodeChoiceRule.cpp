/*
 * Decides whether a chosen code is refused and builds the message. CodeChoiceRuleFor derives the
 * rule from the lookup table's name.
 */
#include "client/structure/CodeChoiceRule.h"

#include <QStringList>

QString CodeChoiceRefusal(const TCodeChoiceRule& rule, const QString& code, const QString& text, const QString& kind)
{
    if (rule.AllowAnyCode)
        return {};
    const QString shown = text.isEmpty() ? code : code + QLatin1Char(':') + text;
    // For C0301 only the listed kinds are checked, and the grouping-code rule below does not
    // apply.
    if (rule.ItemName.compare(QLatin1String("C0301"), Qt::CaseInsensitive) == 0) {
        static const QStringList holdingPersons{QStringLiteral("631"), QStringLiteral("632"), QStringLiteral("711"),
                                                QStringLiteral("799")};
        if (!holdingPersons.contains(kind.trimmed()))
            return QStringLiteral("“%1”不是党支部、联合支部、党小组或未建党组织，不能选择！").arg(shown);
        return {};
    }
    // For example, code "01" with text "x" and kind "0" is refused as "01:x".
    if (kind.trimmed() == QLatin1String("0"))
        return QStringLiteral("“%1”是分类代码，不能选择，请选择其下级代码！").arg(shown);
    return {};
}

TCodeChoiceRule CodeChoiceRuleFor(const QString& table, const QString& itemName, const QString& itemCaption)
{
    // Tables whose names start with D, in either case, allow any code.
    return {table.trimmed().startsWith(QLatin1Char('D'), Qt::CaseInsensitive), itemName, itemCaption};
}

/*
 * Converts the query enumerations to and from the names stored in the query tables. Each name list
 * is indexed by enumerator value, so its order must follow the enum declarations exactly.
 */
#include "client/query/SQLTypes.h"

#include <QStringList>

namespace {

const QStringList& operatorNames()
{
    // A name's position is its enumerator's value: inserting or reordering a name changes how
    // every stored condition reads back.
    static const QStringList names{
        QStringLiteral("coEqual"),        QStringLiteral("coNotEqual"),     QStringLiteral("coGreater"),
        QStringLiteral("coGreaterEqual"), QStringLiteral("coLesser"),       QStringLiteral("coLesserEqual"),
        QStringLiteral("coLeftContain"),  QStringLiteral("coRightContain"), QStringLiteral("coContain"),
        QStringLiteral("coNull"),         QStringLiteral("coNotNull"),      QStringLiteral("coIn"),
        QStringLiteral("coNotIn")};
    return names;
}
const QStringList& linkNames()
{
    static const QStringList names{QStringLiteral("clAnd"), QStringLiteral("clOr")};
    return names;
}
const QStringList& valueTypeNames()
{
    static const QStringList names{QStringLiteral("cvNormal"), QStringLiteral("cvFunction")};
    return names;
}

QString nameOf(const QStringList& names, int value)
{
    // Out-of-range values, including the 255 "unknown" ones, give an empty name.
    return value >= 0 && value < names.size() ? names.at(value) : QString();
}

int valueOf(const QStringList& names, const QString& name)
{
    // Stored names are trimmed first, so "coEqual " still reads as 0. An unmatched name gives 255,
    // which is coUnknown, clNone or cvUnknown.
    const int i = names.indexOf(name.trimmed());
    return i < 0 ? 255 : i;
}

} // namespace

QString OperatorName(TConditionOperator op) { return nameOf(operatorNames(), op); }
TConditionOperator OperatorFromName(const QString& name) { return TConditionOperator(valueOf(operatorNames(), name)); }
QString ConditionLinkName(TConditionLink link) { return nameOf(linkNames(), link); }
TConditionLink ConditionLinkFromName(const QString& name) { return TConditionLink(valueOf(linkNames(), name)); }
QString ValueTypeName(TConditionValueType type) { return nameOf(valueTypeNames(), type); }
TConditionValueType ValueTypeFromName(const QString& name)
{
    return TConditionValueType(valueOf(valueTypeNames(), name));
}

#pragma once
// The enumerations of queries and their stored names. The query tables hold
// the enumerator names ("coEqual", "clAnd", "cvNormal"); a name that matches
// none reads as the "unknown" value 255.

#include <QString>

#include <cstdint>

enum TConditionOperator : std::uint8_t {
    coEqual = 0,
    coNotEqual,
    coGreater,
    coGreaterEqual,
    coLesser,
    coLesserEqual,
    coLeftContain,
    coRightContain,
    coContain,
    coNull,
    coNotNull,
    coIn,
    coNotIn,
    coUnknown = 255
};

// The link to the next condition; any other value means no link.
enum TConditionLink : std::uint8_t { clAnd = 0, clOr = 1, clNone = 255 };

enum TAggregateType : std::uint8_t { atCount = 0, atSum, atAverage, atMax, atMin };

// A plain value, or an SQL expression used as it stands. Only the measure
// editor writes expressions: a condition is cvNormal unless its creator sets
// cvFunction explicitly.
enum TConditionValueType : std::uint8_t { cvNormal = 0, cvFunction = 1, cvUnknown = 255 };

QString OperatorName(TConditionOperator op);
TConditionOperator OperatorFromName(const QString& name);
QString ConditionLinkName(TConditionLink link);
TConditionLink ConditionLinkFromName(const QString& name);
QString ValueTypeName(TConditionValueType type);
TConditionValueType ValueTypeFromName(const QString& name);

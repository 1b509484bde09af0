#pragma once
// The save-time rules of one record: the record rules (required items, items
// filled together, order of dates, character sets) and the cross-item rules
// (codes that rule each other out, limits against the current year, the
// probation period, and two rules that look into the database). Each gives
// the message of the first failing rule, or the empty text.
//
// A group of rules applies when the set name (one set, or several joined
// by commas) contains the group's set code. An item read as a whole number
// that holds other text raises EConvertError.

#include "client/check/RuleContext.h"

#include <QString>

class IRecordValues;

QString CheckRecordRules(const IRecordValues& record, const QString& setName, const TRuleContext& context);
QString CheckCrossItemRules(const IRecordValues& record, const QString& setName, const TRuleContext& context);

// The probation rule of a joining record: the full membership (C0217) lies
// one to two years (365 to 730 days) after joining (C0201A), except for
// joining dates in the three periods when no probation applied.
enum class TProbation { NotApplied, InFreePeriod, Holds, Fails };
TProbation CheckProbation(const IRecordValues& record);

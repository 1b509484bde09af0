#pragma once
// The generic check of one item's value, applied wherever a value is
// entered (record sheets, cards, grids) before any rule: a required item
// filled, a date item holding a date text, an integer item not negative.

#include "client/check/Clock.h"

#include <QString>

class TDBField;

// The refusal message for the value, or "" when it passes.
QString GenericItemRefusal(const TDBField& item, const QString& text, const TClock& clock = SystemClock());

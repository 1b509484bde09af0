#pragma once
// The number of rows of a list, counted on its keys alone: the list's
// conditions over the main set and only the sets they need, with no sorting,
// no code texts and no columns of other sets. A left join of a set that
// holds at most one row per key (a single-record set, or a latest-record
// view) neither adds nor removes rows, so leaving it out keeps the number.
// Any other join (a multi-record set read directly, an inner or right join)
// and DISTINCT lists keep their full statement, counted as it stands.

#include <QString>

class TSQLBuilder;

// "SELECT COUNT(*) FROM (...) AS counted" for the builder's list, as the
// list's own statement would be built with the same flags.
QString ListCountStatement(const TSQLBuilder& builder, bool useViews, bool noneAsEmpty);

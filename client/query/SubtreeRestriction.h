#pragma once
// Keeping a list inside a part of the organization tree, whatever
// conditions its builder already holds.

#include "client/query/SQLTypes.h"

#include <QString>
#include <QStringList>

class TDBField;
class TSQLBuilder;

// Adds "(item = code OR item LIKE 'code.%')", the item in the subtree of
// code: lb stands before the opening bracket, link follows the closing one.
// (A bare prefix would take in organizations whose code merely begins with
// the same characters, "001.0011" for "001.001".)
void AddOrgSubtreeCondition(TSQLBuilder& builder, TDBField* item, const QString& code, TConditionLink link = clAnd,
                            const QString& lb = {});

// Adds "and set.item lies in the subtree of code" (the item equals the code
// or begins with the code and ".") to the builder. The builder's own
// conditions are bracketed first, so none of their "OR"s reaches past the
// restriction; they are copied, never changed, as clones share them. An
// empty code adds nothing when reachesAll, and otherwise lets no row
// through, as does a code holding anything but letters, digits and dots.
// Throws EVarnelError when the model has no such item.
void RestrictToOrgSubtree(TSQLBuilder& builder, const QString& set, const QString& item, const QString& code,
                          bool reachesAll);

// Adds "and set.item lies in the subtree of one of the codes" (each subtree
// as above, joined by OR); no codes let no row through.
void RestrictToOrgSubtrees(TSQLBuilder& builder, const QString& set, const QString& item, const QStringList& codes);

// Adds "and set.item = value", the builder's own conditions bracketed first.
void RestrictToItemValue(TSQLBuilder& builder, const QString& set, const QString& item, const QString& value);

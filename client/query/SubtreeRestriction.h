#pragma once
// Keeping a list inside a part of the organization tree, whatever
// conditions its builder already holds.

#include <QString>

class TSQLBuilder;

// Adds "and set.item lies in the subtree of code" (the item equals the code
// or begins with the code and ".") to the builder. The builder's own
// conditions are bracketed first, so none of their "OR"s reaches past the
// restriction; they are copied, never changed, as clones share them. An
// empty code adds nothing when reachesAll, and otherwise lets no row
// through, as does a code holding anything but letters, digits and dots.
// Throws EVarnelError when the model has no such item.
void RestrictToOrgSubtree(TSQLBuilder& builder, const QString& set, const QString& item, const QString& code,
                          bool reachesAll);

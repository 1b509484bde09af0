#pragma once
// What the organization chooser offers and returns, without its window: the
// organizations of the user's own part of the tree, and which checked nodes a
// multiple choice takes.

#include "client/shell/User.h"
#include "client/structure/NodeDataItem.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <vector>

// The organizations the user may pick, in code order: Id = D0107, ParentId =
// D0127 (empty for a top organization), Text = D0101. The user's own
// organization and every one below it; all for a system user without an
// organization; none for any other user without one.
std::vector<std::unique_ptr<TNodeDataItem>> LoadChooserOrgs(const QSqlDatabase& db, const TUser& user);

// One node of the chooser's tree, in depth-first order.
struct TOrgTreeEntry {
    QString Code;
    int Depth = 0; // 0 for a node at the top of the tree
    bool Checked = false;
};

// The positions (in the list) of the nodes a multiple choice takes, in tree
// order. Topmost: a checked node is taken and nothing below it; below an
// unchecked node the search goes on. Otherwise every checked node.
QList<int> ChosenOrgEntries(const QList<TOrgTreeEntry>& tree, bool topmost);

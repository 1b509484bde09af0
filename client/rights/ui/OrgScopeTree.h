#pragma once
// Fills an organization tree with the organizations of the user's scope
// (the user's organization and every one below it), the category (D0121)
// kept as each node's extra text. The first top node is expanded.

#include <QSqlDatabase>

class TFastTreeView;
class TUser;

void FillOrgScopeTree(TFastTreeView& tree, const QSqlDatabase& db, const TUser& user);
// The same with every organization of the database (a transfer's receiver
// may be anywhere).
void FillAllOrgsTree(TFastTreeView& tree, const QSqlDatabase& db);

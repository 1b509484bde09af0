/*
 * Loads organizations from D01 matching an SQL condition into a TFastTreeView as
 * parent/id/text/extra items, then builds the tree. The scope variant limits rows by the user's
 * TOrgScope on D0107 and roots the tree at the user's parent code; the all-organizations variant
 * uses no filter and an empty root parent.
 */
#include "client/rights/ui/OrgScopeTree.h"

#include "client/org/OrgScope.h"
#include "client/structure/ui/FastTreeView.h"
#include "common/database/SqlExec.h"

namespace {

void fillTree(TFastTreeView& tree, const QSqlDatabase& db, const QString& rootParent, const TSqlCondition& scope)
{
    tree.clear();
    tree.SetRootParentId(rootParent);
    QSqlQuery q =
        ExecSql(db,
                QStringLiteral("SELECT coalesce(trim(D0127), ''), trim(D0107), D0101, D0121 FROM D01 WHERE %1 "
                               "ORDER BY D0107")
                    .arg(scope.sql),
                scope.binds);
    while (q.next()) {
        auto item = std::make_unique<TNodeDataItem>();
        // A null D0127 becomes an empty parent id through coalesce.
        item->ParentId = q.value(0).toString();
        item->Id = q.value(1).toString();
        item->Text = q.value(2).toString().trimmed();
        item->ExtraText = q.value(3).toString().trimmed();
        tree.AddItem(std::move(item));
    }
    // The blocker lasts to the end of the function, so building and expanding emit no signals.
    const QSignalBlocker block(&tree);
    tree.BuildTree();
    if (QTreeWidgetItem* first = tree.topLevelItem(0))
        first->setExpanded(true);
}

} // namespace

void FillOrgScopeTree(TFastTreeView& tree, const QSqlDatabase& db, const TUser& user)
{
    fillTree(tree, db, user.OrgParentCode.trimmed(), TOrgScope(user).condition(QStringLiteral("D0107")));
}

void FillAllOrgsTree(TFastTreeView& tree, const QSqlDatabase& db)
{
    fillTree(tree, db, QString(), TSqlCondition{QStringLiteral("TRUE"), {}});
}

/*
 * Loads the organizations in the user's scope as flat tree items, and picks the checked entries
 * out of a chooser's depth-first list.
 */
#include "client/rights/OrgChoice.h"

#include "client/org/OrgScope.h"
#include "common/database/SqlExec.h"

std::vector<std::unique_ptr<TNodeDataItem>> LoadChooserOrgs(const QSqlDatabase& db, const TUser& user)
{
    // The scope's SQL text is spliced into WHERE and its values bound.
    const TSqlCondition scope = TOrgScope(user).condition(QStringLiteral("D0107"));
    QSqlQuery q =
        ExecSql(db,
                QStringLiteral("SELECT trim(D0107), coalesce(trim(D0127), ''), D0101 FROM D01 WHERE %1 ORDER BY D0107")
                    .arg(scope.sql),
                scope.binds);
    std::vector<std::unique_ptr<TNodeDataItem>> items;
    while (q.next()) {
        auto item = std::make_unique<TNodeDataItem>();
        item->Id = q.value(0).toString();
        item->ParentId = q.value(1).toString();
        item->Text = q.value(2).toString().trimmed();
        items.push_back(std::move(item));
    }
    return items;
}

QList<int> ChosenOrgEntries(const QList<TOrgTreeEntry>& tree, bool topmost)
{
    QList<int> chosen;
    // Depth of the last node taken whose subtree is skipped; -1 for none.
    int skipBelow = -1;
    for (int i = 0; i < tree.size(); ++i) {
        const TOrgTreeEntry& e = tree.at(i);
        // The first entry at depth skipBelow or less ends the skip. E.g. depths 0, 1, 0, 1, all
        // checked but the third: topmost gives 0 and 3, otherwise 0, 1 and 3.
        if (skipBelow >= 0) {
            if (e.Depth > skipBelow)
                continue;
            skipBelow = -1;
        }
        if (!e.Checked)
            continue;
        chosen << i;
        if (topmost)
            skipBelow = e.Depth;
    }
    return chosen;
}

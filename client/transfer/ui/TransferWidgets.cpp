/*
 * Fills the transfer windows' pickers from the database and reads back what the user chose: a
 * combo box of change types from ZB60 within a code range, a tree of every organisation from D01,
 * and today's date as text. The fill functions clear the control first; the combo is left with
 * nothing selected, so ChosenChangeType gives an empty string until the user picks an item.
 */
#include "client/transfer/ui/TransferWidgets.h"

#include "client/structure/ui/FastTreeView.h"
#include "common/database/SqlExec.h"

#include <QComboBox>
#include <QDate>

void FillChangeTypes(QComboBox& combo, const QSqlDatabase& db, const QString& from, const QString& to)
{
    combo.clear();
    combo.setEditable(false);
    combo.setMaxVisibleItems(20);
    // Both bounds are inclusive and compared on CODE; each item shows code and trimmed name joined
    // by "_" and keeps the trimmed code as its data, so code 31 named "Move" shows "31_Move" and
    // yields "31".
    QSqlQuery q = ExecSql(
        db, QStringLiteral("SELECT trim(CODE), CODE_NAME FROM ZB60 WHERE CODE >= ? AND CODE <= ? ORDER BY CODE"),
        {from, to});
    while (q.next())
        combo.addItem(q.value(0).toString() + u'_' + q.value(1).toString().trimmed(), q.value(0).toString());
    // Index -1 means no change type is chosen, so the user has to pick one deliberately.
    combo.setCurrentIndex(-1);
}

QString ChosenChangeType(const QComboBox& combo)
{
    // With no selection this gives an empty string rather than the data of any item.
    return combo.currentIndex() < 0 ? QString() : combo.currentData().toString();
}

void FillAllOrgsTree(TFastTreeView& tree, const QSqlDatabase& db)
{
    tree.clear();
    tree.SetRootParentId(QString());
    // A null D0127 becomes an empty parent id, the same as the root parent id set just above.
    QSqlQuery q = ExecSql(
        db, QStringLiteral("SELECT coalesce(trim(D0127), ''), trim(D0107), D0101, D0121 FROM D01 ORDER BY D0107"));
    while (q.next()) {
        auto item = std::make_unique<TNodeDataItem>();
        item->ParentId = q.value(0).toString();
        item->Id = q.value(1).toString();
        item->Text = q.value(2).toString().trimmed();
        item->ExtraText = q.value(3).toString().trimmed();
        tree.AddItem(std::move(item));
    }
    // The tree's signals stay blocked until the function returns, so handlers do not run while
    // nodes are built and the first one is expanded.
    const QSignalBlocker block(&tree);
    tree.BuildTree();
    if (QTreeWidgetItem* first = tree.topLevelItem(0))
        first->setExpanded(true);
}

QString ChosenOrgCode(const TFastTreeView& tree)
{
    return tree.CurrentNodeData() ? tree.CurrentNodeData()->Id : QString();
}

// The local date as eight digits, year, month, day.
QString TodayText() { return QDate::currentDate().toString(QStringLiteral("yyyyMMdd")); }

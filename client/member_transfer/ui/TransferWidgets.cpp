/*
 * Helpers shared by the transfer windows: filling a change-type combo from a ZB60 code range,
 * reading back the chosen code or organization node, and today's date as text.
 */
#include "client/member_transfer/ui/TransferWidgets.h"

#include "client/structure/ui/FastTreeView.h"
#include "common/database/SqlExec.h"

#include <QComboBox>
#include <QDate>

void FillChangeTypes(QComboBox& combo, const QSqlDatabase& db, const QString& from, const QString& to)
{
    combo.clear();
    combo.setEditable(false);
    combo.setMaxVisibleItems(20);
    QSqlQuery q = ExecSql(
        db, QStringLiteral("SELECT trim(CODE), CODE_NAME FROM ZB60 WHERE CODE >= ? AND CODE <= ? ORDER BY CODE"),
        {from, to});
    while (q.next())
        combo.addItem(q.value(0).toString() + u'_' + q.value(1).toString().trimmed(), q.value(0).toString());
    // With index -1 no entry is chosen, so ChosenChangeType returns empty until the user picks
    // one; the range is inclusive and compared on the code text.
    combo.setCurrentIndex(-1);
}

QString ChosenChangeType(const QComboBox& combo)
{
    return combo.currentIndex() < 0 ? QString() : combo.currentData().toString();
}

QString ChosenOrgCode(const TFastTreeView& tree)
{
    return tree.CurrentNodeData() ? tree.CurrentNodeData()->Id : QString();
}

// Uses the yyyyMMdd form, the same one the member-change date field is filled with.
QString TodayText() { return QDate::currentDate().toString(QStringLiteral("yyyyMMdd")); }

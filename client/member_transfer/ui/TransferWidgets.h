#pragma once
// Small pieces the transfer windows share: the change-type combo of a code
// range, today as eight digits, the chosen node of an organization tree.

#include <QSqlDatabase>
#include <QString>

class QComboBox;
class TFastTreeView;

// Fills the combo with the ZB60 codes from..to, shown as code + "_" + name,
// not editable. The code is each entry's data.
void FillChangeTypes(QComboBox& combo, const QSqlDatabase& db, const QString& from, const QString& to);
// The chosen entry's code; empty when none.
QString ChosenChangeType(const QComboBox& combo);
// The code of the current node; empty when none.
QString ChosenOrgCode(const TFastTreeView& tree);
QString TodayText();

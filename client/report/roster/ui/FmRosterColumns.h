#pragma once
// Choosing a roster template's columns ("打印党员名册--选择信息项" and the
// like): the sets of the kind's businesses with their items, a check mark
// on each column. Columns kept stay in their order; new ones follow in the
// order of the tree.
#include "client/report/roster/Roster.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TOpenStructure;

class TFmRosterColumns : public QDialog {
    Q_OBJECT
public:
    TFmRosterColumns(TOpenStructure* model, const QString& kind, QList<TRosterColumn> current,
                     QWidget* parent = nullptr);

    // The node of an item ("A01.A0101"), null when the tree lacks it.
    QTreeWidgetItem* ItemNode(const QString& table, const QString& field) const;
    QList<TRosterColumn> Columns() const;

    QTreeWidget* tvItems = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    QList<TRosterColumn> m_current;
};

#pragma once
// "定义公式": the formulas and checks of one sub-table, checked and stored one
// at a time. While it is open, cells picked in the drawing editor's grid go
// into the formula text as references.

#include "client/report/templates/RptFormulas.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QLineEdit;
class QListWidget;

class TFCheckFomula : public QDialog {
    Q_OBJECT
public:
    TFCheckFomula(QSqlDatabase db, const QString& rptId, QWidget* parent = nullptr);

    // Replaces the selected part of the formula text with the references of
    // the selected computed cells (in the chosen picking mode); the inserted
    // part stays selected.
    void PickCells(const TSheet& sheet, const TCellRange& selection);
    // A key typed in the grid goes to the formula text.
    void TypeKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);

private:
    void loadRules();
    void addRule();
    void deleteRule();
    void saveRule();
    void showRule();

    QSqlDatabase m_db;
    QString m_rptId;
    QList<TCheckRuleRow> m_rules; // a new rule has CHECKID 0
    QListWidget* m_list;
    QComboBox* m_type;
    QComboBox* m_pickMode;
    QLineEdit* m_formula;
};

#pragma once
// "统计报表设计": the title and a grid whose first row holds the column
// conditions and first column the row conditions (light green). A double
// click on one opens the condition dialog; a typed text changes only the
// header's title. Saving stores the table with its conditions at once.

#include "client/shell/ui/FmBasicForm.h"
#include "client/stat/StatTable.h"

#include <QSqlDatabase>

#include <functional>
#include <map>

class QLineEdit;
class QPushButton;
class QTableWidget;

class TFrmStatReportDesign : public TFmBasicForm {
    Q_OBJECT
public:
    // A new table of the kind (id 0), or the stored table to change.
    TFrmStatReportDesign(QSqlDatabase db, const QString& kind, bool oneOrg, int id = 0, QWidget* parent = nullptr);

    // The table as the grid shows it now.
    TStatTable Table() const;
    int SavedId() const { return m_id; }

    void AddRow();
    void AddColumn();
    bool DeleteRow();
    bool DeleteColumn();
    // Opens the condition dialog for the header cell (grid row 0 or column
    // 0) and puts the chosen condition there.
    void EditCondition(int row, int column);
    bool Save();

    QLineEdit* edtTitle = nullptr; // "标题:"
    QTableWidget* Grid = nullptr;
    QPushButton* btnAddRow = nullptr;
    QPushButton* btnDeleteRow = nullptr;
    QPushButton* btnAddColumn = nullptr;
    QPushButton* btnDeleteColumn = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void setHeader(int row, int column, const TCellCondition* condition);
    void paintHeaders();

    QSqlDatabase m_db;
    QString m_kind;
    bool m_oneOrg = true;
    int m_id = 0;
    // Conditions by their header cell ((row, 0) or (0, column)).
    std::map<std::pair<int, int>, TCellCondition> m_conditions;
};

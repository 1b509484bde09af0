#pragma once
// "组合统计": the kind's tables ("编号", "表名", "列项数", "行项数") with
// "统  计" (also a double click), "新建表", "修改表", "删除表", "关  闭".

#include "client/shell/ui/FmBasicForm.h"
#include "client/stat/StatCount.h"

#include <QSqlDatabase>

class QPushButton;
class QTableWidget;

class TFrmStatReportList : public TFmBasicForm {
    Q_OBJECT
public:
    TFrmStatReportList(QSqlDatabase db, const QString& kind, const QString& caption, TConditionList filter, bool oneOrg,
                       QWidget* parent = nullptr);

    void Refresh();
    // The ID of the selected table, 0 without one.
    int SelectedId() const;
    void SelectId(int id);
    void RunSelected();
    void NewTable();
    void ModifyTable();
    void DeleteTable();

    QTableWidget* Grid = nullptr;
    QPushButton* btnRun = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnModify = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnClose = nullptr;

private:
    QSqlDatabase m_db;
    QString m_kind;
    TConditionList m_filter;
    bool m_oneOrg = true;
};

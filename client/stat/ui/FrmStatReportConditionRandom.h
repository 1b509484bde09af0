#pragma once
// "随机统计": conditions with a check box each; "统  计" counts the records
// meeting the ticked ones within the caller's filter, "按单位统计" and
// "按支部统计" count them by unit or branch into a printable list.

#include "client/shell/ui/FmBasicForm.h"
#include "client/stat/StatCount.h"

#include <QSqlDatabase>

class QListWidget;
class QPushButton;

class TFrmStatReportConditionRandom : public TFmBasicForm {
    Q_OBJECT
public:
    TFrmStatReportConditionRandom(QSqlDatabase db, const QString& kind, TConditionList filter,
                                  QWidget* parent = nullptr);

    void AddCondition(const TCellCondition& condition, bool ticked = true);
    std::vector<TCellCondition> TickedConditions() const;
    // The count, shown as "统计完成,人数为：n"; nothing on failure.
    std::optional<double> Count();
    // By unit (A01.A0162) or branch (D01.D0101): the list window.
    void CountGrouped(bool byBranch);
    // "名册打印": the roster of the records counted, in the roster window.
    void PrintRoster();

    QListWidget* lstConditions = nullptr;
    QPushButton* btnAdd = nullptr; // "增加条件"
    QPushButton* btnRun = nullptr; // "统  计"
    QPushButton* btnByUnit = nullptr; // "按单位统计"
    QPushButton* btnByBranch = nullptr; // "按支部统计"
    QPushButton* btnRoster = nullptr; // "名册打印"
    QPushButton* btnClose = nullptr;

private:
    QSqlDatabase m_db;
    QString m_kind;
    TConditionList m_filter;
    std::vector<TCellCondition> m_conditions;
};

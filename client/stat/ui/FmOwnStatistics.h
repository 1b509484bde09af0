#pragma once
// "统计分析" of the launcher where no outside statistics program is
// installed: the system's own statistics, each button running the same
// statistics function the managers' menus run (combined statistics of
// members, applicants and organizations, dynamic and random statistics).

#include "client/shell/ui/FmBasicForm.h"

#include <QSqlDatabase>

class QPushButton;

class TFmOwnStatistics : public TFmBasicForm {
    Q_OBJECT
public:
    explicit TFmOwnStatistics(QSqlDatabase db, QWidget* parent = nullptr);

    // The button of a statistics function, or nullptr.
    QPushButton* FunctionButton(int functionId) const;

private:
    QSqlDatabase m_db;
};

// Makes the system's own statistics the launcher's statistics command where
// no outside statistics program is installed.
void InstallOwnStatistics();

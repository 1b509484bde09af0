#pragma once
// "SQL验证": shows a statement and the columns it gives, after testing it
// under a condition that holds for no row, so the statement never runs over
// the data.

#include "client/shell/ui/FmBasicForm.h"

#include <QSqlDatabase>

class QPlainTextEdit;
class QTableWidget;

class TFrmSQLtest : public TFmBasicForm {
    Q_OBJECT
public:
    TFrmSQLtest(QSqlDatabase db, QWidget* parent = nullptr);

    // Tests the statement and fills the window; false (after saying so and
    // logging the database's message) when the statement is wrong.
    bool TestStatement(const QString& sql);
    // TestStatement, then shows the window modally when the test passed.
    static bool ShowStatement(QSqlDatabase db, const QString& sql, QWidget* owner);

    QPlainTextEdit* MemoSQL;
    QTableWidget* GridResult;

private:
    QSqlDatabase m_db;
};

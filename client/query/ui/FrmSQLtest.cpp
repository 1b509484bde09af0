/*
 * Builds the statement-testing window and fills it. TestStatement puts the text in the read-only
 * memo and asks TestStatementSyntax for the statement's column names, which become the headers of
 * an empty grid. ShowStatement runs that test on a window of its own and opens it only when the
 * test passed.
 */
#include "client/query/ui/FrmSQLtest.h"

#include "client/query/GeneralSearch.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/errors/VarnelError.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QVBoxLayout>

TFrmSQLtest::TFrmSQLtest(QSqlDatabase db, QWidget* parent) : TFmBasicForm(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("TFrmSQLtest"));
    setWindowTitle(QStringLiteral("SQL验证"));
    auto* root = new QVBoxLayout(this);
    auto* panel = new QGroupBox(QStringLiteral("SQL表达式"), this);
    auto* panelLayout = new QVBoxLayout(panel);
    MemoSQL = new QPlainTextEdit(panel);
    MemoSQL->setObjectName(QStringLiteral("MemoSQL"));
    MemoSQL->setReadOnly(true);
    panelLayout->addWidget(MemoSQL);
    root->addWidget(panel);
    GridResult = new QTableWidget(0, 0, this);
    GridResult->setObjectName(QStringLiteral("GridResult"));
    GridResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    root->addWidget(GridResult);
    resize(640, 420);
}

bool TFrmSQLtest::TestStatement(const QString& sql)
{
    MemoSQL->setPlainText(sql);
    // The old headers go first, so a failing statement never leaves those of an earlier one
    // showing.
    GridResult->setColumnCount(0);
    QStringList columns;
    try {
        columns = TestStatementSyntax(m_db, sql);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("SQL语句有误，请检查！"), e);
        return false;
    }
    // Headers only, no rows: the grid gets exactly as many columns as names came back.
    GridResult->setColumnCount(int(columns.size()));
    GridResult->setHorizontalHeaderLabels(columns);
    return true;
}

bool TFrmSQLtest::ShowStatement(QSqlDatabase db, const QString& sql, QWidget* owner)
{
    // A window on the stack: it lives for the modal run alone and is gone when ShowStatement
    // returns.
    TFrmSQLtest window(std::move(db), owner);
    if (!window.TestStatement(sql))
        return false;
    window.exec();
    return true;
}

/*
 * Shows a dialog that lists log entries for a date span and an operator, exports what it shows,
 * and clears the log. The constructor builds the widgets, wires the buttons and runs Query once,
 * so the grid is filled on opening. Query replaces the whole grid with the table QueryLog returns.
 * ExportToFile reads the grid back rather than the database, so an export holds the last query's
 * rows. Clear asks first, clears through ClearLog with the dialog's user, then queries again.
 */
#include "client/records/ui/FmLogView.h"

#include "client/records/LogView.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/shell/ui/WindowPlace.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfmLogView::TfmLogView(QSqlDatabase db, TUser user, QWidget* parent)
    : QDialog(parent), m_db(std::move(db)), m_user(std::move(user))
{
    setWindowTitle(QStringLiteral("查看系统日志"));
    auto* top = new QHBoxLayout;
    dtpBegin = new QDateEdit(QDate::currentDate(), this);
    dtpEnd = new QDateEdit(QDate::currentDate(), this);
    dtpBegin->setCalendarPopup(true);
    dtpEnd->setCalendarPopup(true);
    cbbUser = new QComboBox(this);
    // The first entry carries kAllLogUsers as its data and every other entry carries a login from
    // LogUserChoices; Query passes currentData, not the shown name.
    cbbUser->addItem(QStringLiteral("全部"), QString::fromLatin1(kAllLogUsers));
    for (const auto& [name, login] : LogUserChoices(m_db))
        cbbUser->addItem(name, login);
    btnQuery = new QPushButton(QStringLiteral("查  询"), this);
    top->addWidget(new QLabel(QStringLiteral("开始日期"), this));
    top->addWidget(dtpBegin);
    top->addWidget(new QLabel(QStringLiteral("结束日期"), this));
    top->addWidget(dtpEnd);
    top->addWidget(new QLabel(QStringLiteral("操作员"), this));
    top->addWidget(cbbUser);
    top->addWidget(btnQuery);
    top->addStretch();

    grdLog = new QTableWidget(this);
    grdLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdLog->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto* bottom = new QHBoxLayout;
    btnExport = new QPushButton(QStringLiteral("导出日志"), this);
    btnClear = new QPushButton(QStringLiteral("清空日志"), this);
    btnClose = new QPushButton(QStringLiteral("关  闭"), this);
    // Only the system user gets an enabled clear button.
    btnClear->setEnabled(m_user.IsSystemUser);
    bottom->addStretch();
    bottom->addWidget(btnExport);
    bottom->addWidget(btnClear);
    bottom->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grdLog, 1);
    layout->addLayout(bottom);
    resize(900, 560);
    new TWindowPlace(this, TWindowPlacement::Centred);

    connect(btnQuery, &QPushButton::clicked, this, &TfmLogView::Query);
    connect(btnClear, &QPushButton::clicked, this, &TfmLogView::Clear);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(btnExport, &QPushButton::clicked, this, [this] {
        QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出日志"), QString(),
                                                    QStringLiteral("Excel 工作簿 (*.xlsx)"));
        // A cancelled file dialog gives an empty path, and then nothing is exported.
        if (path.isEmpty())
            return;
        // The suffix is added only when missing, compared without case: "log" becomes "log.xlsx",
        // while "LOG.XLSX" is kept as it is.
        if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
            path += QStringLiteral(".xlsx");
        ExportToFile(path);
    });
    Query();
}

void TfmLogView::Query()
{
    const TLogTable table = QueryLog(m_db, dtpBegin->date(), dtpEnd->date(), cbbUser->currentData().toString());
    // clear() removes the items and header labels but keeps the row and column counts, so both
    // counts are set again next.
    grdLog->clear();
    grdLog->setColumnCount(int(table.Columns.size()));
    grdLog->setHorizontalHeaderLabels(table.Columns);
    grdLog->setRowCount(int(table.Rows.size()));
    // A row shorter than the column count leaves its last cells without items.
    for (int r = 0; r < table.Rows.size(); ++r)
        for (int c = 0; c < table.Rows.at(r).size(); ++c)
            grdLog->setItem(r, c, new QTableWidgetItem(table.Rows.at(r).at(c)));
}

void TfmLogView::ExportToFile(const QString& path)
{
    TLogTable table;
    for (int c = 0; c < grdLog->columnCount(); ++c)
        table.Columns << grdLog->horizontalHeaderItem(c)->text();
    for (int r = 0; r < grdLog->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grdLog->columnCount(); ++c)
            row << (grdLog->item(r, c) ? grdLog->item(r, c)->text() : QString());
        table.Rows << row;
    }
    ExportLog(table, path);
}

void TfmLogView::Clear()
{
    if (!AskConfirm(this, QStringLiteral("确定要清空日志信息吗？")))
        return;
    ClearLog(m_db, m_user);
    // Queries again with the same filters, so the grid shows the log as it stands after clearing.
    Query();
}

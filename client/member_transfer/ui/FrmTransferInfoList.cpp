/*
 * Lists the transfer records of the user's organization on four tabs: persons asked to go out,
 * persons asked to come in, persons the other side refused, and completed transfers. LoadTab
 * rebuilds a tab's table from ListTransfers and caches the rows in m_rows, whose order matches the
 * table's rows. Each button handler takes the checked rows, maps them to entries through that
 * cache, calls a transfer function and reloads the tab. Accepting incoming persons first marks
 * them accepted, then opens the network receive wizard to place them, and undoes the acceptance if
 * nothing was placed. m_changed records whether any person moved, and Execute returns it.
 */
#include "client/member_transfer/ui/FrmTransferInfoList.h"

#include "client/member_transfer/ui/FrmReceivePartyMember.h"
#include "client/rights/FunctionMenu.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/errors/VarnelError.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kChooseOut = QStringLiteral("请先选中要转出人员！");
const QString kChooseIn = QStringLiteral("请先选中要转入党员！");
const QString kChooseRefuseIn = QStringLiteral("请先选中要拒绝党员！");
const QString kChooseRefuse = QStringLiteral("请先选中要拒绝人员");
const QString kSure = QStringLiteral("确定当前的操作吗？");

// Turns the tab's enum value into an index into m_tables and m_rows. Both are filled in the order
// the tabs are built (Out, In, Refused, Done), and the code relies on that order matching the
// enum's values.
int index(TTransferTab tab) { return static_cast<int>(tab); }

} // namespace

// Opens the receive wizard in network mode, mode "1", for members only; it returns true when the
// accepted persons were placed.
bool OpenNetworkReceive(QSqlDatabase db, QWidget* owner)
{
    return TfrmReceivePartyMember::Execute(std::move(db), true, false, QStringLiteral("1"), owner);
}

TfrmTransferInfoList::TfrmTransferInfoList(QSqlDatabase db, QWidget* parent) : TFmBasicForm(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("TfrmTransferInfoList"));
    setWindowTitle(QStringLiteral("转接信息列表"));
    resize(820, 520);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pcTransfer"));
    // Four row lists exist before any tab loads, so m_rows[index(tab)] is always in range.
    m_rows.resize(4);
    m_tabs->addTab(
        buildTab(TTransferTab::Out, QStringLiteral("要求转出的党员"),
                 {{"btnApproveOut", QStringLiteral("同意转出")}, {"btnRefuseOut", QStringLiteral("拒绝转出")}}),
        QStringLiteral("要求转出的党员"));
    m_tabs->addTab(buildTab(TTransferTab::In, QStringLiteral("要求转入的党员"),
                            {{"btnAcceptIn", QStringLiteral("同意接收")}, {"btnRefuseIn", QStringLiteral("拒绝接收")}}),
                   QStringLiteral("要求转入的党员"));
    m_tabs->addTab(buildTab(TTransferTab::Refused, QStringLiteral("被对方拒绝接收的党员"),
                            {{"btnDeleteRefused", QStringLiteral("删  除")},
                             {"btnDeleteAllRefused", QStringLiteral("全部删除")},
                             {"btnConfirmRefused", QStringLiteral("确  定")}}),
                   QStringLiteral("被对方拒绝接收的党员"));
    m_tabs->addTab(buildTab(TTransferTab::Done, QStringLiteral("已成功转出的党员"),
                            {{"btnDeleteDone", QStringLiteral("删  除")},
                             {"btnDeleteAllDone", QStringLiteral("全部删除")},
                             {"btnConfirmDone", QStringLiteral("确  定")}}),
                   QStringLiteral("已成功转出的党员"));
    auto* close = new QPushButton(QStringLiteral("关  闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(bottom);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    // Buttons are found by the object names buildTab gave them, so these connections can only come
    // after all four tabs are built.
    const auto button = [this](const char* name) { return findChild<QPushButton*>(QLatin1String(name)); };
    connect(button("btnApproveOut"), &QPushButton::clicked, this, &TfrmTransferInfoList::approveOut);
    connect(button("btnRefuseOut"), &QPushButton::clicked, this, &TfrmTransferInfoList::refuseOut);
    connect(button("btnAcceptIn"), &QPushButton::clicked, this, &TfrmTransferInfoList::acceptIn);
    connect(button("btnRefuseIn"), &QPushButton::clicked, this, &TfrmTransferInfoList::refuseIn);
    connect(button("btnDeleteRefused"), &QPushButton::clicked, this,
            [this] { removeRows(TTransferTab::Refused, false); });
    connect(button("btnDeleteAllRefused"), &QPushButton::clicked, this,
            [this] { removeRows(TTransferTab::Refused, true); });
    connect(button("btnConfirmRefused"), &QPushButton::clicked, this, [this] { confirmRows(TTransferTab::Refused); });
    connect(button("btnDeleteDone"), &QPushButton::clicked, this, [this] { removeRows(TTransferTab::Done, false); });
    connect(button("btnDeleteAllDone"), &QPushButton::clicked, this, [this] { removeRows(TTransferTab::Done, true); });
    connect(button("btnConfirmDone"), &QPushButton::clicked, this, [this] { confirmRows(TTransferTab::Done); });

    // Every tab is loaded once at start, and switching tabs reloads the one shown, turning the tab
    // index back into a TTransferTab.
    for (TTransferTab tab : {TTransferTab::Out, TTransferTab::In, TTransferTab::Refused, TTransferTab::Done})
        LoadTab(tab);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int i) { LoadTab(static_cast<TTransferTab>(i)); });
}

bool TfrmTransferInfoList::Execute(QSqlDatabase db, QWidget* owner)
{
    // Without the right to the list, the user is told and no window opens; false means nothing
    // changed.
    if (!TransferListAllowed(db, SystemInfo().CurrentUser)) {
        ShowInfo(owner, TransferListMessages::NoRight);
        return false;
    }
    TfrmTransferInfoList window(std::move(db), owner);
    window.exec();
    return window.m_changed;
}

QWidget* TfrmTransferInfoList::buildTab(TTransferTab tab, const QString& caption,
                                        const QList<QPair<QString, QString>>& buttons)
{
    auto* page = new QWidget(this);
    page->setObjectName(caption);
    auto* table = new QTableWidget(page);
    // The table is named "lst" plus index(tab), e.g. index 3 gives lst3.
    table->setObjectName(QStringLiteral("lst%1").arg(index(tab)));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    // The Done tab shows both the out date and the in date in five columns; the other tabs have
    // four columns with a single transfer date.
    const QStringList columns = tab == TTransferTab::Done
        ? QStringList{QStringLiteral("姓  名"), QStringLiteral("转出时间"), QStringLiteral("转出党组织"),
                      QStringLiteral("转入时间"), QStringLiteral("转入党组织")}
        : QStringList{QStringLiteral("姓  名"), QStringLiteral("转移时间"), QStringLiteral("转出党组织"),
                      QStringLiteral("转入党组织")};
    table->setColumnCount(columns.size());
    table->setHorizontalHeaderLabels(columns);
    table->horizontalHeader()->setStretchLastSection(true);
    // A click anywhere on a row toggles its check mark.
    connect(table, &QTableWidget::cellClicked, this, [table](int row, int column) {
        // Column 0 holds the check box, which toggles on its own; toggling it here as well would
        // undo the click.
        if (column == 0)
            return; // the box itself toggles
        QTableWidgetItem* box = table->item(row, 0);
        box->setCheckState(box->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    m_tables.append(table);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    for (const auto& [name, text] : buttons) {
        auto* b = new QPushButton(text, page);
        b->setObjectName(name);
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(table, 1);
    layout->addLayout(bar);
    return page;
}

// QList::value gives nullptr for an index beyond the tables built so far.
QTableWidget* TfrmTransferInfoList::Table(TTransferTab tab) const { return m_tables.value(index(tab)); }

void TfrmTransferInfoList::LoadTab(TTransferTab tab)
{
    QList<TTransferRow> rows;
    // If listing fails, the error is shown and both the table and m_rows keep their previous rows.
    if (!run([&] { rows = ListTransfers(m_db, SystemInfo().CurrentUser, tab); }))
        return;
    // Row r of the rebuilt table corresponds to entry r of m_rows, and every handler relies on
    // this to map checked rows back to entries.
    m_rows[index(tab)] = rows;
    QTableWidget* table = Table(tab);
    // Setting zero rows first drops every old item before the new count is set.
    table->setRowCount(0);
    table->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const TTransferRow& row = rows[r];
        auto* name = new QTableWidgetItem(row.Entry.PartyMemberName);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        name->setCheckState(Qt::Unchecked);
        // The person id is stored on the name cell, which is the only checkable cell.
        name->setData(Qt::UserRole, row.Entry.PartyMemberId);
        table->setItem(r, 0, name);
        const QStringList cells = tab == TTransferTab::Done
            ? QStringList{row.Entry.OutDate, row.FromText, row.Entry.ReceiveDate, row.ToText}
            : QStringList{row.Entry.OutDate, row.FromText, row.ToText};
        for (int c = 0; c < cells.size(); ++c)
            table->setItem(r, c + 1, new QTableWidgetItem(cells[c]));
    }
}

QList<int> TfrmTransferInfoList::takenRows(TTransferTab tab, bool all) const
{
    QList<int> rows;
    const QTableWidget* table = Table(tab);
    // When all is set, every row is taken whether checked or not; indices come out in ascending
    // order.
    for (int r = 0; r < table->rowCount(); ++r)
        if (all || table->item(r, 0)->checkState() == Qt::Checked)
            rows.append(r);
    return rows;
}

QList<TTransferEntry> TfrmTransferInfoList::entries(TTransferTab tab, const QList<int>& rows) const
{
    QList<TTransferEntry> out;
    // Row indices are positions in the cached list, so they are valid only until the tab is
    // reloaded.
    for (int r : rows)
        out.append(m_rows[index(tab)][r].Entry);
    return out;
}

bool TfrmTransferInfoList::run(const std::function<void()>& work)
{
    // Only EVarnelError is caught and shown; the return tells the caller whether to go on.
    try {
        work();
    } catch (const EVarnelError& e) {
        ShowFailure(this, e.message(), e);
        return false;
    }
    return true;
}

void TfrmTransferInfoList::approveOut()
{
    const QList<int> rows = takenRows(TTransferTab::Out, false);
    if (rows.isEmpty()) {
        ShowInfo(this, kChooseOut);
        return;
    }
    // Each answer is an action of its own.
    for (int i = rows.size() - 1; i >= 0; --i) {
        // Rows are visited from last to first. A person the user declines is skipped, while a
        // failed approval stops the loop and leaves the remaining persons unasked.
        const TTransferRow& row = m_rows[index(TTransferTab::Out)][rows[i]];
        if (!AskConfirm(this,
                        QStringLiteral("是否同意将") + row.Entry.PartyMemberName + QStringLiteral("的组织关系，由")
                            + row.FromText + QStringLiteral("转到") + row.ToText))
            continue;
        int moved = 0;
        if (!run([&] { moved = ApproveTransfersOut(m_db, SystemInfo().CurrentUser, {row.Entry}); }))
            break;
        // Once any approval has moved a person, m_changed stays true.
        m_changed = m_changed || moved > 0;
    }
    // The tab is reloaded only after the loop, so the taken row indices stay valid while it runs.
    LoadTab(TTransferTab::Out);
}

void TfrmTransferInfoList::refuseOut()
{
    const QList<int> rows = takenRows(TTransferTab::Out, false);
    if (rows.isEmpty()) {
        ShowInfo(this, kChooseRefuse);
        return;
    }
    // One confirmation covers all checked rows; refusing an outgoing request removes those entries
    // from the Out list.
    if (!AskConfirm(this, QStringLiteral("确定拒绝以上选中人员？")))
        return;
    run([&] {
        RemoveTransfersFromList(m_db, SystemInfo().CurrentUser, TTransferTab::Out, entries(TTransferTab::Out, rows));
    });
    // The tab reloads even when the removal failed.
    LoadTab(TTransferTab::Out);
}

void TfrmTransferInfoList::acceptIn()
{
    const QList<int> rows = takenRows(TTransferTab::In, false);
    if (rows.isEmpty()) {
        ShowInfo(this, kChooseIn);
        return;
    }
    QList<TTransferEntry> accepted;
    // Each person is asked separately, last row first, and only those agreed to are accepted
    // together in a single call.
    for (int i = rows.size() - 1; i >= 0; --i) {
        const TTransferRow& row = m_rows[index(TTransferTab::In)][rows[i]];
        if (AskConfirm(this,
                       QStringLiteral("是否同意将") + row.Entry.PartyMemberName + QStringLiteral("的组织关系，由")
                           + row.FromText + QStringLiteral("转往") + row.ToText))
            accepted.append(row.Entry);
    }
    // When nobody was agreed to, the method returns without touching the database or reloading.
    if (accepted.isEmpty())
        return;
    // The acceptance date is today written as eight digits: year, month and day.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    int moved = 0;
    // A failed acceptance, or one that moved nobody, only reloads the tab; the wizard opens only
    // when persons were actually accepted.
    if (!run([&] { moved = AcceptTransfersIn(m_db, SystemInfo().CurrentUser, accepted, today); }) || moved == 0) {
        LoadTab(TTransferTab::In);
        return;
    }
    // The wizard places the accepted persons, and the list counts as changed only if it reports
    // them placed.
    if (OpenNetworkReceive(m_db, this))
        m_changed = true;
    else
        // Not placed: the records wait at this organization again.
        run([&] { UndoTransferAcceptance(m_db, SystemInfo().CurrentUser, accepted); });
    LoadTab(TTransferTab::In);
}

void TfrmTransferInfoList::refuseIn()
{
    const QList<int> rows = takenRows(TTransferTab::In, false);
    if (rows.isEmpty()) {
        ShowInfo(this, kChooseRefuseIn);
        return;
    }
    if (!AskConfirm(this, QStringLiteral("确定拒绝以上选中党员？")))
        return;
    // Refusal is one call covering all checked rows after a single confirmation, and the tab
    // reloads whatever the outcome.
    run([&] { RefuseTransfersIn(m_db, SystemInfo().CurrentUser, entries(TTransferTab::In, rows)); });
    LoadTab(TTransferTab::In);
}

void TfrmTransferInfoList::removeRows(TTransferTab tab, bool all)
{
    const QList<int> rows = takenRows(tab, all);
    // When all is set, an empty table returns silently; otherwise the user is asked to choose
    // rows.
    if (rows.isEmpty()) {
        if (!all)
            ShowInfo(this, kChooseOut);
        return;
    }
    const bool system = SystemInfo().CurrentUser.IsSystemUser;
    // The Refused tab asks twice. First comes a general confirmation, then a question whose
    // wording depends on the user: a non-system user is asked about putting the persons back into
    // their original branch, and everyone else about deleting them.
    if (tab == TTransferTab::Refused && !AskConfirm(this, kSure))
        return;
    const QString question = !system && tab == TTransferTab::Refused ? QStringLiteral("确定将以上选中人员放回原支部？")
                                                                     : QStringLiteral("确定将以上选中人员删除？");
    if (!AskConfirm(this, question))
        return;
    // Both tabs remove through the same call, which is told which tab the entries come from.
    run([&] { RemoveTransfersFromList(m_db, SystemInfo().CurrentUser, tab, entries(tab, rows)); });
    LoadTab(tab);
}

void TfrmTransferInfoList::confirmRows(TTransferTab tab)
{
    const QList<int> rows = takenRows(tab, false);
    if (rows.isEmpty()) {
        ShowInfo(this, kChooseOut);
        return;
    }
    // Only checked rows are confirmed, and the tab is reloaded afterwards, even when the call
    // failed.
    run([&] { ConfirmTransfers(m_db, SystemInfo().CurrentUser, tab, entries(tab, rows)); });
    LoadTab(tab);
}

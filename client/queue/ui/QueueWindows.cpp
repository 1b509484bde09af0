/*
 * Two dialogs that talk to the synchronisation service through OnceMQManager. TfrmDataSend checks
 * the connection and the MQStatus when it is built. It takes a report package chosen under the
 * program folder and sends it with SendPackageUp to the address typed in. On close it writes that
 * address back to server.ini. TfrmReceiveDataInfoManager starts a TReceivedListRequest on its
 * first show, and m_timer then polls it every kPollInterval milliseconds until the reply fills the
 * grid. The user checks receivable rows and sends their package names back with SendImportRequest.
 * Closing it stops the timer and disconnects the queue manager.
 */
#include "client/queue/ui/QueueWindows.h"

#include "client/exchange/ui/ExchangeWindows.h"
#include "client/queue/OnceMQManager.h"
#include "client/queue/ui/QueueSettingsWindow.h"
#include "client/shell/ErrorLog.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/config/IniFile.h"
#include "common/config/ProgramDir.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageKinds.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// server.ini under the program folder keeps the superior server's address in
// SuperiorServer/ServerName; the constructor of TfrmDataSend reads it and its done() writes it.
const QString kServerIni = QStringLiteral("server.ini");
const QString kSuperiorSection = QStringLiteral("SuperiorServer");

// Sets the WindowText role of the label's own palette to red, so only that label's text changes
// colour.
void setRed(QLabel* label)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(p);
}

// Column indices of the receive grid. The order must match the header labels in the constructor
// and the texts list in fill(). ColumnCount (10) sizes the table and bounds fill()'s loop.
enum Column {
    ColChoose,
    ColOrgCode,
    ColOrgName,
    ColUpdateDate,
    ColPackageName,
    ColReportDate,
    ColPackageOrgName,
    ColPackageOrgCode,
    ColReportCount,
    ColDesc,
    ColumnCount
};

} // namespace

// ---------------------------------------------------------------- TfrmDataSend

TfrmDataSend::TfrmDataSend(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("数据发送"));
    edtAddress = new QLineEdit(this);
    edtFile = new QLineEdit(this);
    edtFile->setReadOnly(true);
    lblWarning = new QLabel(this);
    lblWarning->setWordWrap(true);
    setRed(lblWarning);
    // Hidden until the MQStatus check below finds the service down.
    lblWarning->hide();
    progress = new QProgressBar(this);
    progress->setRange(0, 100);
    progress->setValue(0);
    lblProgress = new QLabel(this);
    btnBrowse = new QPushButton(QStringLiteral("浏  览"), this);
    btnClear = new QPushButton(QStringLiteral("清  除"), this);
    btnSend = new QPushButton(QStringLiteral("开始发送"), this);
    btnQueueSettings = new QPushButton(QStringLiteral("消息队列设置"), this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("上级服务器地址:"), this), 0, 0);
    grid->addWidget(edtAddress, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("上报信息:"), this), 1, 0);
    grid->addWidget(edtFile, 1, 1);
    grid->addWidget(btnBrowse, 1, 2);
    grid->addWidget(btnClear, 1, 3);
    grid->addWidget(lblProgress, 2, 0, 1, 4);
    grid->addWidget(progress, 3, 0, 1, 4);
    grid->addWidget(lblWarning, 4, 0, 1, 4);
    grid->addWidget(btnQueueSettings, 5, 0);
    grid->addWidget(btnSend, 5, 3);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmDataSend::browse);
    connect(btnClear, &QPushButton::clicked, this, [this] {
        m_path.clear();
        edtFile->clear();
    });
    connect(btnSend, &QPushButton::clicked, this, &TfrmDataSend::send);
    // Send is enabled again only when the settings are accepted and a new connection succeeds; a
    // cancel or a failed connection leaves the warning and the disabled button as they were.
    connect(btnQueueSettings, &QPushButton::clicked, this, [this] {
        TfrmQueueSettings window(this);
        if (window.exec() == QDialog::Accepted && OnceMQManager::ConnectQueueManager()) {
            lblWarning->hide();
            btnSend->setEnabled(true);
        }
    });

    // A failed connection only informs the user and logs the error; the dialog still opens, and
    // send() checks the connection again.
    if (!OnceMQManager::ConnectQueueManager()) {
        ShowInfo(this, QStringLiteral("数据同步服务尚未启动，无法进行数据发送！请检查数据同步服务是否启动！"));
        WriteErrorLog(OnceMQManager::LastError());
    }
    edtAddress->setText(
        TIniFile(ProgramPath(kServerIni)).readString(kSuperiorSection, QStringLiteral("ServerName"), {}));
    // Any MQStatus other than exactly "200" disables sending; the queue settings button is then
    // the only way in this dialog to enable it again.
    if (SystemInfo().MQStatus != QLatin1String("200")) {
        lblWarning->setText(
            QStringLiteral("备注：系统检测到当前连接服务器的数据同步服务尚未启动，无法进行数据发送！请检查"
                           "数据同步服务是否启动！"));
        lblWarning->show();
        btnSend->setEnabled(false);
    }
}

TfrmDataSend::~TfrmDataSend() = default;

// A rejected package leaves m_path and the file field unchanged, so an earlier valid choice stays
// selected; on success the field shows only the file name while m_path keeps the absolute path.
bool TfrmDataSend::ChoosePackage(const QString& path)
{
    TPackageInfo info;
    if (!TPackageHelper::ReadPackageInfo(path, info)) {
        ShowInfo(this, QStringLiteral("选择的数据包无效，请重新选择"));
        return false;
    }
    if (info.DataType != PackageKind::Report) {
        ShowInfo(this, QStringLiteral("选择的不是信息上报包，请重新选择"));
        return false;
    }
    m_path = QFileInfo(path).absoluteFilePath();
    edtFile->setText(QFileInfo(path).fileName());
    return true;
}

void TfrmDataSend::browse()
{
    const QString folder = ProgramPath(QStringLiteral("信息输出/发送信息"));
    // Created first so that the file dialog can open in it even on first use; a cancelled dialog
    // returns an empty path and nothing changes.
    QDir().mkpath(folder);
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("选择数据包"), folder, QStringLiteral("rar文件 (*.rar)"));
    if (!path.isEmpty())
        ChoosePackage(path);
}

void TfrmDataSend::send()
{
    // The checks run in this order (connection, address, package), and each failure returns before
    // the progress bar moves.
    if (!OnceMQManager::ConnectQueueManager()) {
        ShowInfo(this, QStringLiteral("数据同步服务尚未启动，无法进行数据同步!"));
        WriteErrorLog(OnceMQManager::LastError());
        return;
    }
    if (edtAddress->text().trimmed().isEmpty()) {
        ShowInfo(this, QStringLiteral("请输入上级服务器IP地址!"));
        return;
    }
    if (m_path.isEmpty()) {
        ShowInfo(this, QStringLiteral("请选择要同步的数据文件!"));
        return;
    }
    lblProgress->setText(QStringLiteral("正在发送文件: ") + edtFile->text() + QStringLiteral("..."));
    progress->setValue(10);
    // The bar moves in fixed steps around the one SendPackageUp call; on failure it goes back to 0
    // and no success message is shown.
    try {
        progress->setValue(60);
        SendPackageUp(edtAddress->text(), m_path);
        progress->setValue(90);
    } catch (const EVarnelError& e) {
        progress->setValue(0);
        ShowFailure(this, QStringLiteral("文件发送失败!"), e);
        return;
    }
    progress->setValue(100);
    ShowInfo(this, QStringLiteral("文件发送成功!"));
}

// Runs on every close, accepted or not; a blank address keeps the stored one, and a failed write
// is reported but does not stop the dialog from closing.
void TfrmDataSend::done(int result)
{
    const QString address = edtAddress->text().trimmed();
    if (!address.isEmpty()) {
        try {
            TIniFile(ProgramPath(kServerIni)).writeString(kSuperiorSection, QStringLiteral("ServerName"), address);
        } catch (const EVarnelError& e) {
            ShowFailure(this, QStringLiteral("上级服务器地址未能保存。"), e);
        }
    }
    QDialog::done(result);
}

// ------------------------------------------------------ TfrmReceiveDataInfoManager

TfrmReceiveDataInfoManager::TfrmReceiveDataInfoManager(QSqlDatabase db, QWidget* parent)
    : QDialog(parent), m_db(std::move(db)), m_timer(new QTimer(this))
{
    setWindowTitle(QStringLiteral("数据网络传输"));
    grid = new QTableWidget(0, ColumnCount, this);
    grid->setHorizontalHeaderLabels({QStringLiteral("选择"), QStringLiteral("党组织代码"), QStringLiteral("党组织名称"),
                                     QStringLiteral("最近入库时间"), QStringLiteral("最新数据包文件名称"),
                                     QStringLiteral("最新上报时间"), QStringLiteral("数据包党组织名称"),
                                     QStringLiteral("数据包党组织代码"), QStringLiteral("上报人数"),
                                     QStringLiteral("备注")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    lblSummary = new QLabel(this);
    lblBusy = new QLabel(this);
    setRed(lblBusy);
    btnCheckAll = new QPushButton(QStringLiteral("选中所有可接收"), this);
    btnImport = new QPushButton(QStringLiteral("入  库(&I)"), this);
    btnReload = new QPushButton(QStringLiteral("重新加载(&R)"), this);
    btnClose = new QPushButton(QStringLiteral("关  闭(&Q)"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblSummary, 1);
    buttons->addWidget(btnCheckAll);
    buttons->addWidget(btnImport);
    buttons->addWidget(btnReload);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addWidget(lblBusy);
    layout->addLayout(buttons);

    // The timer is only prepared here; Reload() starts it after a request has started.
    m_timer->setInterval(kPollInterval);
    connect(m_timer, &QTimer::timeout, this, &TfrmReceiveDataInfoManager::poll);
    connect(btnCheckAll, &QPushButton::clicked, this, &TfrmReceiveDataInfoManager::checkAll);
    connect(btnImport, &QPushButton::clicked, this, &TfrmReceiveDataInfoManager::import);
    connect(btnReload, &QPushButton::clicked, this, &TfrmReceiveDataInfoManager::Reload);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click in any column opens the history of that row's organization.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { history(row); });
    setWindowState(windowState() | Qt::WindowMaximized);
}

TfrmReceiveDataInfoManager::~TfrmReceiveDataInfoManager() = default;

void TfrmReceiveDataInfoManager::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show loads; the zero-delay single shot runs Reload() after the window is on
    // screen, and later shows keep the rows they already have.
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        QTimer::singleShot(0, this, &TfrmReceiveDataInfoManager::Reload);
    }
}

// True exactly while the poll timer runs; it is stopped while the busy question is open, so
// Loading() is false then.
bool TfrmReceiveDataInfoManager::Loading() const { return m_timer->isActive(); }

void TfrmReceiveDataInfoManager::Reload()
{
    // Stopping first means an earlier request is no longer polled; the new m_request below
    // replaces it.
    m_timer->stop();
    lblBusy->clear();
    if (!OnceMQManager::ConnectQueueManager()) {
        WriteErrorLog(OnceMQManager::LastError());
        ShowInfo(this, QStringLiteral("数据同步连接失败！"));
        // A failed connection ends the load without touching the grid, so rows from an earlier
        // load stay.
        emit LoadFinished();
        return;
    }
    lblSummary->setText(QStringLiteral("数据加载中，请稍候..."));
    m_request = std::make_unique<TReceivedListRequest>();
    try {
        m_request->Start();
    } catch (const EVarnelError& e) {
        stopLoading({});
        ShowFailure(this, QStringLiteral("数据同步连接失败！"), e);
        return;
    }
    m_timer->start();
}

void TfrmReceiveDataInfoManager::poll()
{
    // PromptBefore decides from the number of polls so far whether to ask the user. The timer is
    // stopped during the modal question so no tick can call poll() again meanwhile. A refusal ends
    // the load with the busy text, and a yes resumes polling.
    if (TReceivedListRequest::PromptBefore(m_request->PollCount())) {
        m_timer->stop();
        if (!AskConfirm(this, QStringLiteral("系统繁忙，是否继续等待？"))) {
            stopLoading(QStringLiteral("系统忙，请稍候再试!"));
            return;
        }
        m_timer->start();
    }
    try {
        auto records = m_request->Poll();
        // No reply yet: the tick ends and the timer keeps running.
        if (!records)
            return;
        m_records = std::move(*records);
    } catch (const EVarnelError& e) {
        stopLoading({});
        ShowFailure(this, QStringLiteral("数据同步服务的回复无法读取。"), e);
        return;
    }
    // The reply came: stopping before fill() makes sure no later tick polls the finished request.
    m_timer->stop();
    fill();
    emit LoadFinished();
}

// Ends a load without rows: the grid stays as it was, the summary is cleared and busyText
// (possibly empty) replaces the red busy line.
void TfrmReceiveDataInfoManager::stopLoading(const QString& busyText)
{
    m_timer->stop();
    lblSummary->clear();
    lblBusy->setText(busyText);
    emit LoadFinished();
}

void TfrmReceiveDataInfoManager::fill()
{
    // Going to 0 first drops every old item, so each row below gets fresh items.
    grid->setRowCount(0);
    grid->setRowCount(int(m_records.size()));
    int recent = 0;
    for (int r = 0; r < m_records.size(); ++r) {
        const TReceiveDataInfo& rec = m_records[r];
        const bool receivable = rec.IsReceivable();
        // Counted whether or not the row is receivable: a row counts when it has a package name
        // and its status is "未入库".
        if (!rec.PackageName.isEmpty() && rec.PackageStatus == QStringLiteral("未入库"))
            ++recent;
        const QStringList texts{{},
                                rec.OrgCode,
                                rec.OrgName,
                                rec.UpdateDate,
                                rec.PackageName,
                                rec.ReportDate,
                                rec.PackageOrgName,
                                rec.PackageOrgCode,
                                rec.ReportCount,
                                rec.PackageName.isEmpty() ? QString() : rec.Desc};
        // Receivable rows are drawn red and the others grey.
        const QColor colour = receivable ? QColor(Qt::red) : QColor(192, 192, 192);
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setForeground(colour);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            // Receivable rows start checked; the others show an unchecked box without the
            // checkable flag, so the user cannot tick them.
            if (c == ColChoose) {
                // Only a receivable row can be checked.
                if (receivable)
                    flags |= Qt::ItemIsUserCheckable;
                item->setCheckState(receivable ? Qt::Checked : Qt::Unchecked);
            }
            item->setFlags(flags);
            grid->setItem(r, c, item);
        }
    }
    lblSummary->setText(QStringLiteral("共有 %1 个党组织,其中最近上报的有 %2 个。").arg(m_records.size()).arg(recent));
    // checkAll() reads this label to pick its direction, so each fill resets it to select-all.
    btnCheckAll->setText(QStringLiteral("选中所有可接收"));
}

void TfrmReceiveDataInfoManager::checkAll()
{
    // The button's text holds the toggle. While it reads "选中所有可接收" a click checks every receivable
    // row and the label becomes "取消选中". The next click unchecks them. Rows that are not receivable
    // are never touched.
    const bool check = btnCheckAll->text() == QStringLiteral("选中所有可接收");
    for (int r = 0; r < m_records.size() && r < grid->rowCount(); ++r)
        if (m_records[r].IsReceivable())
            grid->item(r, ColChoose)->setCheckState(check ? Qt::Checked : Qt::Unchecked);
    btnCheckAll->setText(check ? QStringLiteral("取消选中") : QStringLiteral("选中所有可接收"));
}

void TfrmReceiveDataInfoManager::import()
{
    if (!OnceMQManager::ConnectQueueManager()) {
        WriteErrorLog(OnceMQManager::LastError());
        ShowInfo(this, QStringLiteral("网络数据传输服务尚未启动，无法进行数据同步!"));
        return;
    }
    QStringList names;
    bool anyChecked = false;
    // A checked receivable row counts as a choice even without a package name, but it adds no
    // name. The request can therefore carry fewer names than rows chosen.
    for (int r = 0; r < m_records.size() && r < grid->rowCount(); ++r) {
        if (grid->item(r, ColChoose)->checkState() != Qt::Checked || !m_records[r].IsReceivable())
            continue;
        anyChecked = true;
        if (!m_records[r].PackageName.isEmpty())
            names << m_records[r].PackageName;
    }
    if (!anyChecked) {
        ShowInfo(this, QStringLiteral("请选择欲接收的单位!!!"));
        return;
    }
    try {
        SendImportRequest(names);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("网络数据传输服务尚未启动，无法进行数据同步!"), e);
        return;
    }
    ShowInfo(this, QStringLiteral("此操作比较耗时，服务器正在处理您提交的数据，您可以休息片刻！"));
    // Accepting goes through done(), which stops polling and disconnects the queue manager.
    accept();
}

void TfrmReceiveDataInfoManager::history(int row)
{
    // Ignores rows outside m_records and an invalid database; after the history window closes, the
    // list reloads only if that window reports a change.
    if (row < 0 || row >= m_records.size() || !m_db.isValid())
        return;
    TfrmReceiveDataHistoryInfoList window(m_db, m_records[row].OrgCode, this);
    window.exec();
    if (window.Changed())
        Reload();
}

void TfrmReceiveDataInfoManager::done(int result)
{
    // Every close path comes here: the close button's reject, accept after import, and the
    // window's own close.
    m_timer->stop();
    OnceMQManager::DisconnectQueueManager();
    QDialog::done(result);
}

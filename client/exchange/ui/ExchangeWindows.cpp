/*
 * Dialogs for exchanging information packages. They export an organization's information (report,
 * backup, return or whole-organization transfer), import such packages, send report packages to a
 * server, set the local receiving port, and browse network-received files with each organization's
 * history. Each dialog gathers and checks input, then passes a request to a free function that
 * works on the dialog's database handle; thrown errors are shown in message boxes. The
 * received-file list opens TfrmImport or the history window for its current row and reloads
 * afterwards. OpenInfoExport and OpenInfoImport create and run the export and import dialogs and
 * return whether the work succeeded.
 */
#include "client/exchange/ui/ExchangeWindows.h"

#include "client/queue/OnceMQManager.h"
#include "client/queue/QueueRequests.h"
#include "client/rights/ui/FrmChoosePartyOrg.h"
#include "client/shell/ErrorLog.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/config/DatabaseConfig.h"
#include "common/config/ProgramDir.h"
#include "common/delivery/LinkPasswords.h"
#include "common/delivery/TransferError.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageHelper.h"
#include "common/package/PackageKinds.h"
#include "common/package/PackageSettings.h"
#include "common/queue/QueueSettings.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Joins the relative folder to the program directory and creates it along with any missing
// parents, so file dialogs and default paths can open in it.
QString folderUnderProgramDir(const QString& relative)
{
    const QString folder = QDir(ProgramDir()).filePath(relative);
    QDir().mkpath(folder);
    return folder;
}

QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

QLineEdit* edit(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

} // namespace

// ---------------------------------------------------------------- export

TfmExportInfo::TfmExportInfo(QSqlDatabase db, TOpenStructure& structure, TExportMode mode, const QString& orgCode,
                             const QString& orgName, QWidget* parent)
    : QDialog(parent), m_db(std::move(db)), m_structure(structure), m_orgCode(orgCode.trimmed()), m_orgName(orgName)
{
    // m_orgCode is stored trimmed, so a code made only of blanks counts as empty in every check
    // below.
    setObjectName(QStringLiteral("TfmExportInfo"));
    QString caption;
    QString label;
    // The mode picks the kind. Return and WholeOrgTransfer map directly; any other mode becomes
    // Backup on a network-client installation and Report otherwise. The kind then sets the
    // caption, the field label and the folder.
    if (mode == TExportMode::Return) {
        m_kind = TExportKind::Return;
        caption = QStringLiteral("信息返还--保存返还党组织信息");
        label = QStringLiteral("返还单位");
    } else if (mode == TExportMode::WholeOrgTransfer) {
        m_kind = TExportKind::WholeOrgTransfer;
        caption = QStringLiteral("整建制转出--保存转出党组织信息");
        label = QStringLiteral("转出党组织");
    } else if (SystemInfo().VersionType == TVersionType::vtNetWorkClient) {
        m_kind = TExportKind::Backup;
        caption = QStringLiteral("信息备份");
        label = QStringLiteral("文件名称");
    } else {
        m_kind = TExportKind::Report;
        caption = QStringLiteral("信息上报--保存上报党组织信息");
        label = QStringLiteral("上报单位");
    }
    setWindowTitle(caption);
    // Whole-organization transfers go to their own WholeOrgOut folder; every other kind shares
    // SendOut.
    m_folder = folderUnderProgramDir(m_kind == TExportKind::WholeOrgTransfer ? PackageFolder::WholeOrgOut
                                                                             : PackageFolder::SendOut);
    edOrg = edit(QStringLiteral("edOrg"), this);
    edOrg->setReadOnly(true);
    edOrg->setText(m_orgName);
    edPath = edit(QStringLiteral("edPath"), this);
    btnBrowse = button(QStringLiteral("浏  览"), QStringLiteral("btnBrowse"), this);
    btnOk = button(QStringLiteral("确  定"), QStringLiteral("btnOk"), this);
    btnCancel = button(QStringLiteral("取  消"), QStringLiteral("btnCancel"), this);
    // A default path is offered only when an organization code is known. It is built from the
    // organization name and code, the kind's name and today's date, plus kPackageExtension; with
    // no code the path starts empty.
    if (!m_orgCode.isEmpty())
        edPath->setText(QDir(m_folder).filePath(
            ExportPackageName(m_orgName, m_orgCode, ExportKindName(m_kind), QDate::currentDate()) + kPackageExtension));

    auto* form = new QFormLayout;
    form->addRow(label, edOrg);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(edPath);
    pathRow->addWidget(btnBrowse);
    form->addRow(QStringLiteral("保存路径"), pathRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(btnBrowse, &QPushButton::clicked, this, &TfmExportInfo::browse);
    connect(btnOk, &QPushButton::clicked, this, &TfmExportInfo::runExport);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Without an organization there is nothing to export, so the file dialog is not opened at all.
void TfmExportInfo::browse()
{
    if (m_orgCode.isEmpty()) {
        ShowInfo(this, InfoExchangeMessages::NoOrg);
        return;
    }
    const QString chosen =
        QFileDialog::getSaveFileName(this, windowTitle(), edPath->text(), QStringLiteral("rar (*.rar);;all (*.*)"));
    if (!chosen.isEmpty())
        edPath->setText(chosen);
}

// The missing-organization message depends on the kind: report and backup show NoUserOrg, while
// return and transfer show NoOrg.
void TfmExportInfo::runExport()
{
    if (m_orgCode.isEmpty()) {
        ShowInfo(this,
                 m_kind == TExportKind::Report || m_kind == TExportKind::Backup ? InfoExchangeMessages::NoUserOrg
                                                                                : InfoExchangeMessages::NoOrg);
        return;
    }
    const QString path = edPath->text().trimmed();
    if (path.isEmpty()) {
        ShowInfo(this, InfoExchangeMessages::NoPath);
        return;
    }
    const TUser& user = SystemInfo().CurrentUser;
    // A non-system user may not transfer out their own organization, and both codes are compared
    // trimmed. OpenInfoExport applies the same rule while choosing; this check covers a code
    // passed in directly.
    if (m_kind == TExportKind::WholeOrgTransfer && !user.IsSystemUser && user.OrgCode.trimmed() == m_orgCode) {
        ShowInfo(this, InfoExchangeMessages::OwnOrgOut);
        return;
    }
    TExportRequest request;
    request.kind = m_kind;
    request.orgCode = m_orgCode;
    request.orgName = m_orgName;
    request.packagePath = path;
    // The password agreed for this organization's link, else the written one.
    request.password = LinkPasswords::ForOrganization(m_db, m_orgCode);
    try {
        // Only the whole-organization transfer goes through TransferOrganizationOut; every other
        // kind is a plain ExportInformation.
        if (m_kind == TExportKind::WholeOrgTransfer)
            TransferOrganizationOut(m_db, m_structure, request);
        else
            ExportInformation(m_db, m_structure, request);
    } catch (const EVarnelError& e) {
        ShowFailure(this, InfoExchangeMessages::ExportFailed + QLatin1Char('\n') + e.message(), e);
        return;
    }
    // This is set only after the export succeeded, and Executed() reports it once exec() returns.
    m_executed = true;
    ShowInfo(this,
             QStringLiteral("执行成功，文件包已保存在【%1】文件夹下")
                 .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
    accept();
}

// ---------------------------------------------------------------- import

TfrmImport::TfrmImport(QSqlDatabase db, TOpenStructure& structure, TImportMode mode, const QString& targetCode,
                       const QString& packagePath, QWidget* parent)
    : QDialog(parent), m_db(std::move(db)), m_structure(structure), m_mode(mode), m_targetCode(targetCode)
{
    // The mode picks the title and the date column. InfoClassReceive keeps the creation-time
    // label, InfoResume shows backup time, and any other mode shows report time.
    setObjectName(QStringLiteral("TfrmImport"));
    QString dateColumn = QStringLiteral("创建时间");
    switch (m_mode) {
    case TImportMode::InfoClassReceive: setWindowTitle(QStringLiteral("整建制转入--接收党组织信息")); break;
    case TImportMode::InfoResume:
        setWindowTitle(QStringLiteral("信息恢复"));
        dateColumn = QStringLiteral("备份时间");
        break;
    default: setWindowTitle(QStringLiteral("信息接收")); dateColumn = QStringLiteral("上报时间");
    }
    // InfoResume browses BackupIn; every other mode browses Received.
    m_folder =
        folderUnderProgramDir(m_mode == TImportMode::InfoResume ? PackageFolder::BackupIn : PackageFolder::Received);
    edPath = edit(QStringLiteral("edPath"), this);
    // The path is read-only, so a package can enter only through ChoosePackage. ChoosePackage
    // checks the package and is the only place that enables btnOk.
    edPath->setReadOnly(true);
    btnBrowse = button(QStringLiteral("浏  览"), QStringLiteral("btnBrowse"), this);
    btnOk = button(QStringLiteral("确  定"), QStringLiteral("btnOk"), this);
    btnOk->setEnabled(false);
    btnCancel = button(QStringLiteral("取  消"), QStringLiteral("btnCancel"), this);
    lvInfo = new QTreeWidget(this);
    lvInfo->setObjectName(QStringLiteral("lvInfo"));
    lvInfo->setRootIsDecorated(false);
    lvInfo->setHeaderLabels({QStringLiteral("党组织名称"), QStringLiteral("党组织代码"), QStringLiteral("文件"),
                             dateColumn, QStringLiteral("人数")});
    // The five columns match the five header labels, and each is set 108 pixels wide.
    for (int c = 0; c < 5; ++c)
        lvInfo->setColumnWidth(c, 108);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("文件路径"), this));
    pathRow->addWidget(edPath);
    pathRow->addWidget(btnBrowse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addWidget(lvInfo);
    layout->addLayout(buttons);
    // Cancelling the file dialog shows a prompt and keeps whatever package was already loaded.
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, windowTitle(), m_folder, QStringLiteral("rar (*.rar)"));
        if (path.isEmpty()) {
            ShowInfo(this, QStringLiteral("请先选择文件路径"));
            return;
        }
        ChoosePackage(path);
    });
    connect(btnOk, &QPushButton::clicked, this, &TfrmImport::runImport);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A path given by the caller, for example from the received-file list, is loaded at once so
    // the user only has to confirm.
    if (!packagePath.isEmpty())
        ChoosePackage(packagePath);
}

// The list, path and btnOk are reset before reading. A package that fails to read therefore leaves
// its path shown but OK disabled, so runImport cannot run on it.
void TfrmImport::ChoosePackage(const QString& path)
{
    lvInfo->clear();
    edPath->setText(path);
    btnOk->setEnabled(false);
    try {
        // The description is read for m_mode. Any EVarnelError it throws is shown as information
        // and leaves OK disabled.
        const TPackageInfo info = ReadImportPackageInfo(path, m_mode);
        auto* row =
            new QTreeWidgetItem(lvInfo, {info.OrgName, info.OrgCode, info.DataType, info.SendDate, info.ItemCount});
        for (int c = 0; c < 5; ++c)
            row->setTextAlignment(c, Qt::AlignCenter);
        btnOk->setEnabled(true);
    } catch (const EVarnelError& e) {
        ShowInfo(this, e.message());
    }
}

void TfrmImport::runImport()
{
    TImportRequest request;
    request.mode = m_mode;
    request.packagePath = edPath->text();
    // The password agreed for the package's organization, else the written
    // one (a package whose description cannot be read is refused below).
    try {
        request.password = LinkPasswords::ForPackage(m_db, request.packagePath);
    } catch (const EVarnelError&) {
        request.password = ArchivePassword();
    }
    request.targetCode = m_targetCode;
    request.receivedId = m_receivedId;
    TUser& user = SystemInfo().CurrentUser;
    request.userOrgCode = user.OrgCode;
    request.initRecordCount = SystemInfo().InitRecordCount;
    request.changeDegree = SystemInfo().ChangeDegree;
    const QString failed =
        m_mode == TImportMode::InfoResume ? InfoExchangeMessages::ResumeFailed : InfoExchangeMessages::ReceiveFailed;
    TImportResult result;
    // Each EOlderPackage asks whether to accept the older package; a yes retries with acceptOlder
    // set, and a no leaves the dialog open. The EOlderPackage handler is listed first, so it is
    // matched before the general EVarnelError handler.
    for (;;) {
        try {
            result = ImportInformation(m_db, m_structure, request);
            break;
        } catch (const EOlderPackage& e) {
            if (!AskConfirm(this, e.message() + QStringLiteral("\n是否继续接收？")))
                return;
            request.acceptOlder = true;
        } catch (const EVarnelError& e) {
            ShowFailure(this, failed + QLatin1Char('\n') + e.message(), e);
            return;
        }
    }
    // Succeeded() reports this once exec() returns.
    m_succeeded = true;
    // Importing a Return package makes its organization the current user's and clears the user's
    // parent code.
    if (result.info.DataType == PackageKind::Return) {
        user.OrgCode = result.info.OrgCode;
        user.OrgName = result.info.OrgName;
        user.OrgParentCode.clear();
    }
    ShowInfo(this, m_mode == TImportMode::InfoResume ? InfoExchangeMessages::Resumed : InfoExchangeMessages::Received);
    accept();
}

// ---------------------------------------------------------------- sending

TFrmClient::TFrmClient(QSqlDatabase db, QWidget* parent) : QDialog(parent), m_db(std::move(db))
{
    // The server address and port come from ReadSendTarget. If reading fails, the values of a
    // default-constructed TSendTarget are shown instead.
    setObjectName(QStringLiteral("TFrmClient"));
    setWindowTitle(QStringLiteral("数据发送"));
    edAddress = edit(QStringLiteral("edAddress"), this);
    edPort = edit(QStringLiteral("edPort"), this);
    edInfoPath = edit(QStringLiteral("edInfoPath"), this);
    edReportPath = edit(QStringLiteral("edReportPath"), this);
    btnBrowseInfo = button(QStringLiteral("浏  览"), QStringLiteral("btnBrowseInfo"), this);
    btnDeleteInfo = button(QStringLiteral("删  除"), QStringLiteral("btnDeleteInfo"), this);
    btnBrowseReport = button(QStringLiteral("浏  览"), QStringLiteral("btnBrowseReport"), this);
    btnDeleteReport = button(QStringLiteral("删  除"), QStringLiteral("btnDeleteReport"), this);
    btnSend = button(QStringLiteral("开始传输"), QStringLiteral("btnSend"), this);
    try {
        const TSendTarget target = ReadSendTarget(m_db);
        edAddress->setText(target.address);
        edPort->setText(target.port);
    } catch (const EVarnelError&) {
        edAddress->setText(TSendTarget().address);
        edPort->setText(TSendTarget().port);
    }

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("服务器地址:"), edAddress);
    form->addRow(QStringLiteral("端口:"), edPort);
    auto* infoRow = new QHBoxLayout;
    infoRow->addWidget(edInfoPath);
    infoRow->addWidget(btnBrowseInfo);
    infoRow->addWidget(btnDeleteInfo);
    form->addRow(QStringLiteral("上报信息:"), infoRow);
    auto* reportRow = new QHBoxLayout;
    reportRow->addWidget(edReportPath);
    reportRow->addWidget(btnBrowseReport);
    reportRow->addWidget(btnDeleteReport);
    form->addRow(QStringLiteral("上报报表:"), reportRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(btnSend, 0, Qt::AlignRight);

    // Shared by both browse buttons. It opens in the given folder under the program directory,
    // runs the info or report check on the picked file, and fills the target edit only if the file
    // passes.
    const auto choose = [this](QLineEdit* target, const QString& folder, bool info) {
        const QString path = QFileDialog::getOpenFileName(this, windowTitle(), folderUnderProgramDir(folder),
                                                          QStringLiteral("rar文件 (*.rar)"));
        if (path.isEmpty())
            return;
        const QString refusal = info ? infoRefusal(path) : reportRefusal(path);
        if (!refusal.isEmpty()) {
            ShowInfo(this, refusal);
            return;
        }
        target->setText(path);
    };
    connect(btnBrowseInfo, &QPushButton::clicked, this,
            [=, this] { choose(edInfoPath, PackageFolder::SendOut, true); });
    connect(btnBrowseReport, &QPushButton::clicked, this,
            [=, this] { choose(edReportPath, PackageFolder::ReportOut, false); });
    // Clearing an edit removes that package from the next send.
    connect(btnDeleteInfo, &QPushButton::clicked, edInfoPath, &QLineEdit::clear);
    connect(btnDeleteReport, &QPushButton::clicked, edReportPath, &QLineEdit::clear);
    connect(btnSend, &QPushButton::clicked, this, &TFrmClient::send);
}

// Returns a refusal text unless the package description can be read and its DataType is Report; an
// empty string means the file is accepted.
QString TFrmClient::infoRefusal(const QString& path)
{
    TPackageInfo info;
    if (!TPackageHelper::ReadPackageInfo(path, info))
        return QStringLiteral("选择的数据包无效，请重新选择");
    if (info.DataType != PackageKind::Report)
        return QStringLiteral("选择的不是信息上报包，请重新选择");
    return {};
}

// A report package is refused only when its description can be read and names another kind. A
// package whose description cannot be read is accepted here.
QString TFrmClient::reportRefusal(const QString& path)
{
    TPackageInfo info;
    if (TPackageHelper::ReadPackageInfo(path, info) && info.DataType != PackageKind::ReportData)
        return QStringLiteral("选择的不是报表上报包，请重新选择!");
    return {};
}

void TFrmClient::send()
{
    const QString infoPath = edInfoPath->text().trimmed();
    const QString reportPath = edReportPath->text().trimmed();
    // Either path may be empty, but at least one is needed.
    if (infoPath.isEmpty() && reportPath.isEmpty()) {
        ShowInfo(this, QStringLiteral("请先选择传输文件！"));
        return;
    }
    // A file typed in passes the same checks as a chosen one.
    const QString refusal = !infoPath.isEmpty() ? infoRefusal(infoPath) : QString();
    // The report file is checked only when the info file passed, so at most one refusal is shown
    // and the info one comes first.
    const QString reportProblem = refusal.isEmpty() && !reportPath.isEmpty() ? reportRefusal(reportPath) : QString();
    if (!refusal.isEmpty() || !reportProblem.isEmpty()) {
        ShowInfo(this, refusal.isEmpty() ? reportProblem : refusal);
        return;
    }
    const TSendTarget target{edAddress->text().trimmed(), edPort->text().trimmed()};
    try {
        // The EDatabaseError handler is listed before the general EVarnelError one, so a database
        // failure while storing is passed over, while any other EVarnelError stops the send.
        SaveSendTarget(m_db, target);
    } catch (const EDatabaseError&) {
        // The settings are a convenience; the transfer goes on with the edits.
    } catch (const EVarnelError& e) {
        ShowInfo(this, e.message());
        return;
    }
    QStringList outcome;
    try {
        // toUInt gives 0 for empty or non-numeric text, and the cast to quint16 keeps the low 16
        // bits; for example, "70000" becomes 4464.
        outcome = SendPackages(target.address, quint16(target.port.toUInt()), infoPath, reportPath);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("网络连接失败!"), e);
        return;
    }
    // Empty lines in the outcome are dropped and each remaining line counts as a failure message.
    // With none left, success is shown.
    QStringList failures;
    for (const QString& line : std::as_const(outcome))
        if (!line.isEmpty())
            failures << line;
    ShowInfo(this,
             failures.isEmpty() ? QStringLiteral("发送成功!")
                                : QStringLiteral("发送失败!\n") + failures.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------- port

TFrmServerSet::TFrmServerSet(QSqlDatabase db, QWidget* parent) : QDialog(parent), m_db(std::move(db))
{
    // Shows the stored receiver port, or 9898 when it cannot be read.
    setObjectName(QStringLiteral("TFrmServerSet"));
    setWindowTitle(QStringLiteral("数据接收端口设置"));
    edPort = edit(QStringLiteral("edPort"), this);
    btnOk = button(QStringLiteral("确  定"), QStringLiteral("btnOk"), this);
    try {
        edPort->setText(ReadReceiverPort(m_db));
    } catch (const EVarnelError&) {
        edPort->setText(QStringLiteral("9898"));
    }
    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("端口:"), edPort);
    layout->addRow(btnOk);
    connect(edPort, &QLineEdit::returnPressed, btnOk, [this] { btnOk->setFocus(); });
    connect(btnOk, &QPushButton::clicked, this, &TFrmServerSet::save);
}

// The port text is stored exactly as typed. On error the dialog stays open.
void TFrmServerSet::save()
{
    try {
        SaveReceiverPort(m_db, edPort->text());
    } catch (const EVarnelError& e) {
        ShowFailure(this, e.message(), e);
        return;
    }
    accept();
}

// ---------------------------------------------------------------- received files

TDisplayDataReceiveInfoList::TDisplayDataReceiveInfoList(QSqlDatabase db, TOpenStructure& structure, QWidget* parent)
    : QDialog(parent), m_db(std::move(db)), m_structure(structure)
{
    setObjectName(QStringLiteral("TDisplayDataReceiveInfoList"));
    setWindowTitle(QStringLiteral("网络接收文件列表"));
    rbAll = new QRadioButton(QStringLiteral("显示全部"), this);
    rbNotImported = new QRadioButton(QStringLiteral("显示未接收"), this);
    rbImported = new QRadioButton(QStringLiteral("显示已接收"), this);
    rbAll->setChecked(true);
    grid = new QTableWidget(0, 4, this);
    grid->setObjectName(QStringLiteral("grid"));
    // The signer as the receiver judged it: the key's fingerprint and
    // whether it was pinned before, pinned by this package or absent.
    grid->setHorizontalHeaderLabels({QStringLiteral("文件名称"), QStringLiteral("文件状态"),
                                     QStringLiteral("签名密钥指纹"), QStringLiteral("签名状态")});
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are read-only and selected whole, one at a time, because receive, clear and history
    // each act on the current row.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    btnReceive = button(QStringLiteral("接  收"), QStringLiteral("btnReceive"), this);
    btnClear = button(QStringLiteral("清  除"), QStringLiteral("btnClear"), this);
    btnHistory = button(QStringLiteral("接收历史"), QStringLiteral("btnHistory"), this);
    btnClose = button(QStringLiteral("关  闭"), QStringLiteral("btnClose"), this);

    auto* filters = new QHBoxLayout;
    filters->addWidget(rbAll);
    filters->addWidget(rbNotImported);
    filters->addWidget(rbImported);
    filters->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btnReceive, btnClear, btnHistory, btnClose})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(grid);
    layout->addLayout(buttons);
    // The three radio buttons share a parent, so checking one unchecks another and toggled fires
    // for both; the on test makes sure Reload runs once.
    for (QRadioButton* rb : {rbAll, rbNotImported, rbImported})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                Reload();
        });
    connect(btnReceive, &QPushButton::clicked, this, &TDisplayDataReceiveInfoList::receive);
    connect(btnClear, &QPushButton::clicked, this, &TDisplayDataReceiveInfoList::clear);
    connect(btnHistory, &QPushButton::clicked, this, &TDisplayDataReceiveInfoList::history);
    // A double-click opens the history just as btnHistory does; the row and column arguments are
    // dropped.
    connect(grid, &QTableWidget::cellDoubleClicked, this, &TDisplayDataReceiveInfoList::history);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // The first load uses the All filter checked above.
    Reload();
}

// Reads the rows for the checked filter into m_rows and rebuilds the grid from them, so grid row r
// always shows m_rows[r]. If reading fails, the old rows and grid are kept.
void TDisplayDataReceiveInfoList::Reload()
{
    const TReceivedFilter filter = rbNotImported->isChecked() ? TReceivedFilter::NotImported
        : rbImported->isChecked()                             ? TReceivedFilter::Imported
                                                              : TReceivedFilter::All;
    try {
        m_rows = ReceivedList::Rows(m_db, filter);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("读取接收文件列表失败。"), e);
        return;
    }
    grid->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        grid->setItem(r, 0, new QTableWidgetItem(m_rows[r].fullName));
        grid->setItem(r, 1, new QTableWidgetItem(m_rows[r].status));
        grid->setItem(r, 2, new QTableWidgetItem(m_rows[r].signer));
        grid->setItem(r, 3, new QTableWidgetItem(m_rows[r].signState));
    }
    // Row 0 is selected after each non-empty reload, so an action works without clicking a row
    // first.
    if (!m_rows.isEmpty())
        grid->selectRow(0);
}

// Maps the grid's current row to m_rows and returns null when no row is current (-1) or the index
// is out of range. The pointer stays valid only until m_rows is next reassigned.
const TReceivedFile* TDisplayDataReceiveInfoList::current() const
{
    const int r = grid->currentRow();
    return r >= 0 && r < m_rows.size() ? &m_rows[r] : nullptr;
}

void TDisplayDataReceiveInfoList::receive()
{
    const TReceivedFile* row = current();
    if (!row) {
        ShowInfo(this, ReceivedFileMessages::EmptyList);
        return;
    }
    const QString refusal = ReceivedFileRefusal(*row);
    if (!refusal.isEmpty()) {
        ShowInfo(this, refusal);
        return;
    }
    // A copy is taken so the values handed to the import do not depend on m_rows, which Reload
    // replaces.
    const TReceivedFile chosen = *row;
    // The import opens in InfoReceive mode with no target code and the row's file preloaded, and
    // it is told the row's id through SetReceivedRow.
    TfrmImport import(m_db, m_structure, TImportMode::InfoReceive, QString(), ReceivedFilePath(chosen), this);
    import.SetReceivedRow(chosen.id);
    import.exec();
    // The list reloads whatever the import's outcome, so any status change shows up.
    Reload();
}

// Asks before clearing. The list is reloaded even after a failure so that it matches the database.
void TDisplayDataReceiveInfoList::clear()
{
    const TReceivedFile* row = current();
    if (!row) {
        ShowInfo(this, QStringLiteral("当前列表为空,无法清除"));
        return;
    }
    if (!AskConfirm(this, QStringLiteral("确定要清除【%1】及其文件吗？").arg(row->fullName)))
        return;
    try {
        ClearReceivedFile(m_db, *row);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("清除失败！"), e);
    }
    Reload();
}

// Opens the history for the current row's organization and reloads only if the history window
// reports a change.
void TDisplayDataReceiveInfoList::history()
{
    const TReceivedFile* row = current();
    if (!row)
        return;
    TfrmReceiveDataHistoryInfoList window(m_db, row->orgCode, this);
    window.exec();
    if (window.Changed())
        Reload();
}

// ---------------------------------------------------------------- history

TfrmReceiveDataHistoryInfoList::TfrmReceiveDataHistoryInfoList(QSqlDatabase db, const QString& orgCode, QWidget* parent)
    : QDialog(parent), m_db(std::move(db)), m_orgCode(orgCode)
{
    // Shows every received package of one organization, with a check column used to pick packages
    // for deletion.
    setObjectName(QStringLiteral("TfrmReceiveDataHistoryInfoList"));
    setWindowTitle(QStringLiteral("数据网络传输"));
    auto* title = new QLabel(QStringLiteral("【%1】数据接收历史情况列表").arg(orgCode), this);
    grid = new QTableWidget(0, 5, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalHeaderLabels({QStringLiteral("选择"), QStringLiteral("党组织代码"),
                                     QStringLiteral("数据包文件名称"), QStringLiteral("上报时间"),
                                     QStringLiteral("入库状态")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    btnCheckAll = button(QStringLiteral("选中可删除数据"), QStringLiteral("btnCheckAll"), this);
    btnDelete = button(QStringLiteral("删  除(&D)"), QStringLiteral("btnDelete"), this);
    auto* note = new QLabel(QStringLiteral("备注：最新已入库的记录不能删除"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(note);
    buttons->addStretch();
    buttons->addWidget(btnCheckAll);
    buttons->addWidget(btnDelete);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(grid);
    layout->addLayout(buttons);
    connect(btnCheckAll, &QPushButton::clicked, this, &TfrmReceiveDataHistoryInfoList::checkAll);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmReceiveDataHistoryInfoList::deleteChecked);
    reload();
}

void TfrmReceiveDataHistoryInfoList::reload()
{
    try {
        m_rows = ReceivedList::History(m_db, m_orgCode);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("读取接收历史失败。"), e);
        return;
    }
    // NewestImportedId picks out, from the loaded rows, the one row whose check cell gets no
    // ItemIsUserCheckable, so neither a click nor checkAll can tick it.
    const qint64 newest = ReceivedList::NewestImportedId(m_rows);
    grid->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const TReceivedFile& row = m_rows[r];
        auto* check = new QTableWidgetItem;
        if (row.id == newest)
            check->setFlags(Qt::ItemIsEnabled); // never checkable
        else {
            check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            check->setCheckState(Qt::Unchecked);
        }
        grid->setItem(r, 0, check);
        grid->setItem(r, 1, new QTableWidgetItem(row.orgCode));
        grid->setItem(r, 2, new QTableWidgetItem(row.fullName));
        grid->setItem(r, 3, new QTableWidgetItem(row.sendDate));
        grid->setItem(r, 4, new QTableWidgetItem(row.status));
    }
    // The toggle button's text is its state, so it is reset to the select label after every
    // reload.
    btnCheckAll->setText(QStringLiteral("选中可删除数据"));
}

// Toggles by the button's own text. When the text is the select label, every checkable row is
// checked and the label flips; otherwise every checkable row is unchecked. Rows without
// ItemIsUserCheckable are skipped either way.
void TfrmReceiveDataHistoryInfoList::checkAll()
{
    const bool check = btnCheckAll->text() == QStringLiteral("选中可删除数据");
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0)->flags() & Qt::ItemIsUserCheckable)
            grid->item(r, 0)->setCheckState(check ? Qt::Checked : Qt::Unchecked);
    btnCheckAll->setText(check ? QStringLiteral("取消选中数据") : QStringLiteral("选中可删除数据"));
}

void TfrmReceiveDataHistoryInfoList::deleteChecked()
{
    QList<TReceivedFile> chosen;
    // The newest imported row is excluded again here, independent of its check cell.
    const qint64 newest = ReceivedList::NewestImportedId(m_rows);
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0)->checkState() == Qt::Checked && m_rows[r].id != newest)
            chosen << m_rows[r];
    if (chosen.isEmpty()) {
        ShowInfo(this, QStringLiteral("请选择欲删除的数据包!!!"));
        return;
    }
    // The packages are the synchronisation service's: it deletes them when
    // asked through its queue. Without a queue nothing is deleted here.
    if (!QueueWanted(StatisticsIniPath())) {
        ShowInfo(this, ReceiveHistoryMessages::NoQueue);
        return;
    }
    // A failed connection is logged with the queue manager's last error before the user sees
    // ServiceDown.
    if (!OnceMQManager::ConnectQueueManager()) {
        WriteErrorLog(OnceMQManager::LastError());
        ShowInfo(this, ReceiveHistoryMessages::ServiceDown);
        return;
    }
    QList<TDeleteItem> items;
    for (const TReceivedFile& row : std::as_const(chosen))
        items << TDeleteItem{QString::number(row.id), row.fullName};
    try {
        SendDeleteRequest(items);
    } catch (const EVarnelError& e) {
        ShowFailure(this, ReceiveHistoryMessages::ServiceDown, e);
        return;
    }
    // The rows leave the list; the caller reloads from the service.
    for (int r = grid->rowCount() - 1; r >= 0; --r) {
        if (grid->item(r, 0)->checkState() == Qt::Checked && m_rows[r].id != newest) {
            grid->removeRow(r);
            m_rows.removeAt(r);
        }
    }
    // Changed() reports this so the received-file list reloads after the window closes.
    m_changed = true;
}

bool OpenInfoExport(QSqlDatabase db, TOpenStructure& structure, TExportMode mode, QWidget* owner,
                    const QString& orgCode, const QString& orgName)
{
    const TUser& user = SystemInfo().CurrentUser;
    // With no orgCode passed, the user's own organization is used. A passed code is used together
    // with the passed name.
    QString code = orgCode.isEmpty() ? user.OrgCode : orgCode;
    QString name = orgCode.isEmpty() ? user.OrgName : orgName;
    // A return and a whole organization's move are of an organization the
    // user picks, asked again until it may go or the user gives up.
    if (orgCode.isEmpty() && (mode == TExportMode::Return || mode == TExportMode::WholeOrgTransfer)) {
        for (;;) {
            TfrmChoosePartyOrg chooser(db, owner);
            chooser.setWindowTitle(mode == TExportMode::Return ? QStringLiteral("信息返还--选择返还党组织")
                                                               : QStringLiteral("整建制转出--选择转出党组织"));
            // Cancelling the chooser or choosing nothing returns false before any export dialog
            // opens.
            if (!chooser.ChooseOrg(false, false) || !chooser.ChosenOrg)
                return false;
            code = chooser.ChosenOrg->Id.trimmed();
            name = chooser.ChosenOrg->Text;
            // Both codes are compared trimmed; for example, a non-system user whose OrgCode is "
            // 1234" and who picks "1234" is told so and sees the chooser again.
            if (mode == TExportMode::WholeOrgTransfer && !user.IsSystemUser && code == user.OrgCode.trimmed()) {
                ShowInfo(owner, InfoExchangeMessages::OwnOrgOut);
                continue;
            }
            break;
        }
    }
    // db was taken by value and is moved into the dialog. The result is true only if the export
    // ran to success.
    TfmExportInfo window(std::move(db), structure, mode, code, name, owner);
    window.exec();
    return window.Executed();
}

bool OpenInfoImport(QSqlDatabase db, TOpenStructure& structure, TImportMode mode, const QString& targetCode,
                    QWidget* owner)
{
    // An empty package path means the user picks the package inside the dialog. The result is
    // Succeeded() after the modal run.
    TfrmImport window(std::move(db), structure, mode, targetCode, {}, owner);
    window.exec();
    return window.Succeeded();
}

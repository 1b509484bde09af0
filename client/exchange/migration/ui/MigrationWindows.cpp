/*
 * Three modal dialogs handle migration: one imports an older edition's database into the current
 * one, one packs chosen information sets into a distribution package, and one unpacks such a
 * package and reloads the live structure. Each dialog reads its edits, checks them and fills a
 * request for a free function (ImportOlderEdition, SendSetDistribution, ReceiveSetDistribution),
 * which does the work on the database handle the dialog was built with. Errors arrive as
 * exceptions and are shown in message boxes. A dialog closes with accept() when its work succeeds.
 * SystemInfo().CurrentUser supplies defaults, and after an import it is written back.
 */
#include "client/exchange/migration/ui/MigrationWindows.h"

#include "client/exchange/migration/OlderEditionImport.h"
#include "client/exchange/migration/SetDistribution.h"
#include "client/rights/RightManager.h"
#include "client/shell/SystemInfo.h"
#include "client/shell/ui/MessageBoxes.h"
#include "client/structure/Business.h"
#include "client/structure/CurrentStructure.h"
#include "client/structure/CustomStructure.h"
#include "client/structure/DBTable.h"
#include "client/structure/OpenStructure.h"
#include "client/structure/StructureDBManager.h"
#include "common/config/ProgramDir.h"
#include "common/database/QtConnection.h"
#include "common/package/PackageKinds.h"
#include "common/package/PackageSettings.h"
#include "common/widgets/FmProgressBar.h"

#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The stretch is added first, so it takes all spare width and the two buttons sit at the right
// edge.
QHBoxLayout* buttonRow(QPushButton* ok, QPushButton* cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// Setting an object name lets the widget be found by name with findChild; the text defaults to
// empty.
QLineEdit* edit(QWidget* parent, const char* name, const QString& text = {})
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

// Host, port and user are prefilled from PgParamsOf(m_db), the dialog's own connection, while
// database and password start empty and must be typed.
Tfrm2005Import::Tfrm2005Import(QSqlDatabase db, QWidget* parent) : QDialog(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("Tfrm2005Import"));
    setWindowTitle(QStringLiteral("接收《Varnel》信息"));
    const TPgParams here = PgParamsOf(m_db);
    edtHost = edit(this, "edtHost", here.host);
    edtPort = edit(this, "edtPort", QString::number(here.port));
    edtDatabase = edit(this, "edtDatabase");
    edtUser = edit(this, "edtUser", here.user);
    edtPassword = edit(this, "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    // The target organization code defaults to the logged-in user's own code.
    edtCode = edit(this, "edtCode", SystemInfo().CurrentUser.OrgCode);
    lblLog = new QLabel(this);
    lblLog->setObjectName(QStringLiteral("lblLog"));
    // The log label stays hidden until run() starts an import, and it is hidden again once the
    // import ends.
    lblLog->hide();
    btnOk = button(this, "btnOk", QStringLiteral("确  定"));
    btnCancel = button(this, "btnCancel", QStringLiteral("取  消"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("《Varnel》位置："), edtHost);
    form->addRow(QStringLiteral("端口："), edtPort);
    form->addRow(QStringLiteral("数据库："), edtDatabase);
    form->addRow(QStringLiteral("用户："), edtUser);
    form->addRow(QStringLiteral("密码："), edtPassword);
    form->addRow(QStringLiteral("党组织全代码："), edtCode);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("请选择《Varnel》安装位置，录入党组织全代码："), this));
    layout->addLayout(form);
    layout->addWidget(lblLog);
    layout->addLayout(buttonRow(btnOk, btnCancel));
    connect(btnOk, &QPushButton::clicked, this, &Tfrm2005Import::run);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The request is built from the trimmed edits. The password is the one field that is not trimmed.
void Tfrm2005Import::run()
{
    TUser& user = SystemInfo().CurrentUser;
    TOlderImportRequest request;
    request.source.host = edtHost->text().trimmed();
    // toInt yields 0 for empty or non-numeric port text.
    request.source.port = edtPort->text().trimmed().toInt();
    request.source.database = edtDatabase->text().trimmed();
    request.source.user = edtUser->text().trimmed();
    request.source.password = edtPassword->text();
    request.targetCode = edtCode->text().trimmed();
    request.systemUser = user.IsSystemUser;
    request.userLog = user.UserLog;
    // A FetchCount that is not positive falls back to 1000; for example, FetchCount 0 gives
    // fetchCount 1000.
    request.fetchCount = SystemInfo().FetchCount > 0 ? SystemInfo().FetchCount : 1000;
    // The refusal check runs before the confirmation, so a bad organization code puts focus back
    // on its edit without asking anything. An empty string means the import may go on.
    const QString refusal = OlderImportRefusal(m_db, request.targetCode, request.systemUser);
    if (!refusal.isEmpty()) {
        ShowInfo(this, refusal);
        edtCode->setFocus();
        return;
    }
    // If the user declines, the dialog stays open and nothing is changed.
    if (!AskConfirm(this, QStringLiteral("请确认已经进行‘初始化’操作。\r\n你确定要导入数据吗？"), false))
        return;
    // Both buttons stay disabled for the whole import. The progress callback keeps the event loop
    // running, so without this a second run or a reject could start in the middle of the import.
    btnOk->setEnabled(false);
    btnCancel->setEnabled(false);
    lblLog->show();
    TFmProgressBar progress(this);
    progress.showAndProcess();
    try {
        // The maximum is clamped to at least 1 so the progress range stays valid; for example,
        // maximum 0 becomes the range 0..1. processPendingEvents keeps the window repainting while
        // the import runs on this thread.
        const TOlderImportResult result = ImportOlderEdition(m_db, request, [&](const TOlderImportProgress& p) {
            progress.setRange(0, int(qMax<qint64>(p.maximum, 1)));
            progress.setProgress(int(p.position));
            progress.setInfo(p.text);
            lblLog->setText(p.text);
            TFmProgressBar::processPendingEvents();
        });
        progress.hide();
        // For a non-system user, the imported organization becomes the user's own. The parent code
        // is the target code minus its last four characters; for example, a 12-character code
        // keeps its first 8.
        if (!request.systemUser) {
            user.OrgCode = request.targetCode;
            user.OrgParentCode = request.targetCode.left(request.targetCode.size() - 4);
        }
        if (!result.orgName.isEmpty())
            user.OrgName = result.orgName;
        // After the elapsed time, the summary lists each table that had errors or a failure text,
        // with its count and the file that holds the rejected rows. Each general failure follows
        // on its own line.
        QString text = OlderImportMessages::Done + ElapsedText(result.seconds);
        for (const TOlderTableOutcome& t : result.tables)
            if (t.errors > 0 || !t.failure.isEmpty())
                text += QStringLiteral("\n[%1] %2条未导入，见 %3").arg(t.caption).arg(t.errors).arg(t.errorFile);
        for (const QString& f : result.failures)
            text += QLatin1Char('\n') + f;
        ShowInfo(this, text);
        // This is reached only when ImportOlderEdition returned normally.
        accept();
    } catch (const EOlderImportRefused& e) {
        progress.hide();
        ShowInfo(this, e.message());
    } catch (const EVarnelError& e) {
        progress.hide();
        ShowFailure(this, QStringLiteral("数据转换失败！"), e);
    }
    // This also runs after accept() and after either caught error, which restores the buttons and
    // hides the log for another attempt.
    btnOk->setEnabled(true);
    btnCancel->setEnabled(true);
    lblLog->hide();
}

// Fills a two-level tree: one checkable node for each distributable business, with one checkable
// leaf under it for each of its sets. A leaf shows the table caption when FindTable knows the set,
// and the raw set name otherwise.
TfrmSendArchitect::TfrmSendArchitect(QSqlDatabase db, TOpenStructure& structure, QWidget* parent)
    : QDialog(parent), m_db(std::move(db)), m_structure(structure)
{
    setObjectName(QStringLiteral("TfrmSendArchitect"));
    setWindowTitle(QStringLiteral("信息集下发"));
    const TUser& user = SystemInfo().CurrentUser;
    tvSets = new QTreeWidget(this);
    tvSets->setObjectName(QStringLiteral("tvSets"));
    tvSets->setHeaderHidden(true);
    for (const TDistributableBusiness& b : DistributableSets(structure)) {
        auto* node = new QTreeWidgetItem(tvSets, {b.business->Caption});
        // The business nodes have check boxes too, but send() reads only the states of the leaves.
        node->setCheckState(0, Qt::Unchecked);
        for (const QString& set : b.sets) {
            const TDBTable* table = structure.FindTable(set);
            auto* leaf = new QTreeWidgetItem(node, {table ? table->Caption : set});
            // The set name is kept in Qt::UserRole because the visible text may be a caption;
            // send() reads it back from there.
            leaf->setData(0, Qt::UserRole, set);
            leaf->setCheckState(0, Qt::Unchecked);
        }
        node->setExpanded(true);
    }
    // The default path is the SendOut folder joined with a name built from the user's organization
    // name, code and today's date, plus kPackageExtension.
    const QString name = StructurePackageName(user.OrgName, user.OrgCode, QDate::currentDate());
    edtPath = edit(this, "edtPath", QDir(ProgramPath(PackageFolder::SendOut)).filePath(name + kPackageExtension));
    btnBrowse = button(this, "btnBrowse", QStringLiteral("浏  览"));
    btnOk = button(this, "btnOk", QStringLiteral("确  定"));
    btnCancel = button(this, "btnCancel", QStringLiteral("取  消"));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(edtPath);
    pathRow->addWidget(btnBrowse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tvSets);
    layout->addLayout(pathRow);
    layout->addLayout(buttonRow(btnOk, btnCancel));
    // The save dialog starts at the current path. Cancelling returns an empty name, which leaves
    // the edit unchanged.
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this, windowTitle(), edtPath->text(),
                                                          QStringLiteral("rar (*.rar);;all (*.*)"));
        if (!file.isEmpty())
            edtPath->setText(file);
    });
    connect(btnOk, &QPushButton::clicked, this, &TfrmSendArchitect::send);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Collects the UserRole set names of the checked leaves in tree order. If no set is chosen or the
// path is empty, it stops before anything is written.
void TfrmSendArchitect::send()
{
    TDistributionRequest request;
    for (int b = 0; b < tvSets->topLevelItemCount(); ++b) {
        const QTreeWidgetItem* node = tvSets->topLevelItem(b);
        for (int s = 0; s < node->childCount(); ++s)
            if (node->child(s)->checkState(0) == Qt::Checked)
                request.sets << node->child(s)->data(0, Qt::UserRole).toString();
    }
    if (request.sets.isEmpty()) {
        ShowInfo(this, DistributionMessages::NothingChosen);
        return;
    }
    request.packagePath = edtPath->text().trimmed();
    if (request.packagePath.isEmpty()) {
        ShowInfo(this, DistributionMessages::NoPath);
        return;
    }
    const TUser& user = SystemInfo().CurrentUser;
    request.orgName = user.OrgName;
    request.orgCode = user.OrgCode;
    // The package is tagged with the current user's organization and protected with
    // ArchivePassword().
    request.password = ArchivePassword();
    try {
        SendSetDistribution(m_db, m_structure, request);
    } catch (const EVarnelError& e) {
        ShowFailure(this, DistributionMessages::SendFailed, e);
        return;
    }
    // The success message names the folder that holds the package, not the file itself.
    ShowInfo(this, DistributionMessages::Sent.arg(QFileInfo(request.packagePath).absolutePath()));
    accept();
}

// Unlike the send dialog, the path starts empty and browsing always opens in the InputRoot package
// folder.
TfrmReceiveArchitect::TfrmReceiveArchitect(QSqlDatabase db, QWidget* parent) : QDialog(parent), m_db(std::move(db))
{
    setObjectName(QStringLiteral("TfrmReceiveArchitect"));
    setWindowTitle(QStringLiteral("信息集接收"));
    edtPath = edit(this, "edtPath");
    btnBrowse = button(this, "btnBrowse", QStringLiteral("浏  览"));
    btnOk = button(this, "btnOk", QStringLiteral("确  定"));
    btnCancel = button(this, "btnCancel", QStringLiteral("取  消"));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("信息集下发包："), this));
    pathRow->addWidget(edtPath);
    pathRow->addWidget(btnBrowse);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addLayout(buttonRow(btnOk, btnCancel));
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, windowTitle(), ProgramPath(PackageFolder::InputRoot),
                                                          QStringLiteral("rar (*.rar);;all (*.*)"));
        if (!file.isEmpty())
            edtPath->setText(file);
    });
    connect(btnOk, &QPushButton::clicked, this, &TfrmReceiveArchitect::receive);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Unpacks the package into the database for the user's organization, then rebuilds the global
// structures so the new sets can be used without a restart.
void TfrmReceiveArchitect::receive()
{
    const QString path = edtPath->text().trimmed();
    if (path.isEmpty()) {
        ShowInfo(this, QStringLiteral("请先选择信息集下发包！"));
        return;
    }
    const TUser& user = SystemInfo().CurrentUser;
    try {
        ReceiveSetDistribution(m_db, path, ArchivePassword(), user.OrgCode);
    } catch (const EPackageError& e) {
        ShowInfo(this, e.message());
        return;
    } catch (const EVarnelError& e) {
        ShowFailure(this, DistributionMessages::ReceiveFailed, e);
        return;
    }
    // The received sets take effect at once: the structure is read anew.
    try {
        // Both loads finish before either global is replaced, so a failure in either one leaves
        // CurrentStructure and CurrentCustomStructure as they were.
        std::unique_ptr<TOpenStructure> structure = TStructureDBManager(m_db).LoadStructure();
        std::unique_ptr<TCustomStructure> custom =
            TRightDBManager(m_db).LoadCustomStructure(QString::number(user.UserId), structure.get());
        // The custom structure is replaced first, so the old one is destroyed while the old
        // structure it was loaded against still exists. The new custom structure was built on
        // structure.get(), which stays alive as the new CurrentStructure.
        CurrentCustomStructure = std::move(custom);
        CurrentStructure = std::move(structure);
    } catch (const EVarnelError& e) {
        // The received data is already stored and only the reload failed, so the dialog still
        // closes as accepted after asking for a restart.
        ShowFailure(this, QStringLiteral("接收成功，但信息结构未能重新载入，请您重新启动本系统！"), e);
        accept();
        return;
    }
    ShowInfo(this, DistributionMessages::Received);
    accept();
}

/*
 * Dialog for receiving a report template package. Run chooses the file, reads the package and
 * checks its signature, fills the list and then runs the dialog modally. The OK button calls
 * receive, which hands the package's steps to ReceivePackage and closes the dialog with the
 * outcome. m_package is set only in Run and used by receive, so receive needs Run to have read a
 * package first.
 */
#include "tallyport/ui/FrmRptTallyport.h"

#include "client/report/packages/RptTemplatePackage.h"
#include "client/report/packages/ui/PackageFileDialog.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageError.h"
#include "common/package/PackageSettings.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFrmRptTallyport::TFrmRptTallyport(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      m_db(std::move(db)),
      m_signer(new QLabel(this)),
      m_list(new QTreeWidget(this)),
      m_ok(new QPushButton(QStringLiteral("确  定"), this)),
      m_cancel(new QPushButton(QStringLiteral("取  消"), this))
{
    setObjectName(QStringLiteral("FrmRptTallyport"));
    setWindowTitle(QStringLiteral("接收报表模板"));
    m_signer->setObjectName(QStringLiteral("lblSigner"));
    m_signer->setWordWrap(true);
    m_list->setObjectName(QStringLiteral("lvReports"));
    m_list->setHeaderLabels({QStringLiteral("报表编号"), QStringLiteral("报表名称")});
    m_list->setRootIsDecorated(false);
    // Disabled so the check marks cannot be changed: every listed report is received.
    m_list->setEnabled(false);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_signer);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(420, 360);
    // OK does not accept directly; the dialog closes from receive, once the outcome is known.
    connect(m_ok, &QPushButton::clicked, this, &TFrmRptTallyport::receive);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmRptTallyport::~TFrmRptTallyport() = default;

int TFrmRptTallyport::Run()
{
    const QString path =
        ChoosePackageFile(this, false, QStringLiteral("接收报表模板"), QStringLiteral("WinRARFiles (*.rar)"));
    // An empty path (the file dialog was cancelled) returns Rejected without ever showing this
    // dialog.
    if (path.isEmpty())
        return Rejected;
    try {
        // The package stays in m_package so that receive and the trust check work on the same
        // object.
        m_package = std::make_unique<TRptTemplatePackage>(TRptTemplatePackage::Read(path, ArchivePassword()));
        const PackageTrust::TVerdict trust = m_package->Trust(m_db);
        // A refused verdict stops here with its reason, before the signer text or any report is
        // shown.
        if (trust.refused)
            throw EPackageError(trust.reason);
        m_signer->setText(PackageTrust::TrustText(trust));
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("报表模板接收失败!\n") + e.message(), e);
        return Rejected;
    }
    // One row per report (class id, name), checked in column 0.
    for (const auto& [classId, name] : m_package->Reports()) {
        auto* item = new QTreeWidgetItem(m_list, {classId, name});
        item->setCheckState(0, Qt::Checked);
    }
    return exec();
}

void TFrmRptTallyport::receive()
{
    // ReceivePackage gets a check for whether any of the package's sub-tables already exist, the
    // step that receives the package, and the success and failure texts. True accepts and false
    // rejects, so the dialog closes after a single attempt either way.
    if (ReceivePackage(
            this, [this] { return !m_package->ExistingSubTables(m_db).isEmpty(); },
            [this] { m_package->Receive(m_db); }, QStringLiteral("报表模板接收成功!请退出软件重新登录！"),
            QStringLiteral("报表模板接收失败!")))
        accept();
    else
        reject();
}

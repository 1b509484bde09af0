/*
 * Drives the analysis-template package dialog in two modes that share one check list and one OK
 * button. In export mode the constructor fills the list with the stored analysis templates,
 * unchecked and editable, and OK writes the checked class ids to a package file through
 * IssuePackage. In receive mode Run must be used instead of exec: it picks and reads the package,
 * checks its trust verdict, shows the signer text, and lists the package's templates checked and
 * fixed before the dialog shows. OK then hands the read package to ReceivePackage, and the button
 * is enabled only while some row is checked.
 */
#include "client/report/packages/ui/FFetchOut.h"

#include "client/report/packages/AnalysisPackage.h"
#include "client/report/packages/ui/PackageFileDialog.h"
#include "client/report/templates/RptTemplates.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageError.h"
#include "common/package/PackageSettings.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFFetchOut::TFFetchOut(QSqlDatabase db, TMode mode, QWidget* parent)
    : QDialog(parent),
      m_db(std::move(db)),
      m_mode(mode),
      m_signer(new QLabel(this)),
      m_list(new QListWidget(this)),
      m_ok(new QPushButton(mode == TMode::Export ? QStringLiteral("下  发") : QStringLiteral("接  收"), this)),
      m_cancel(new QPushButton(QStringLiteral("取  消"), this))
{
    setObjectName(QStringLiteral("FFetchOut"));
    setWindowTitle(mode == TMode::Export ? QStringLiteral("下发分析表模板") : QStringLiteral("接收分析表模板"));
    m_signer->setObjectName(QStringLiteral("lblSigner"));
    m_signer->setWordWrap(true);
    m_signer->setVisible(mode == TMode::Receive);
    m_list->setObjectName(QStringLiteral("lstTemplates"));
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
    resize(360, 420);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The lambda reads m_mode at click time; in receive mode it uses m_package, which only Run
    // sets.
    connect(m_ok, &QPushButton::clicked, this, [this] { m_mode == TMode::Export ? exportChecked() : receive(); });
    // itemChanged also fires when a check state changes, so every check or uncheck re-evaluates
    // the OK button.
    connect(m_list, &QListWidget::itemChanged, this, &TFFetchOut::updateOk);
    // Receive rows cannot be filled here, because they come from the package that Run reads after
    // a file is chosen.
    if (mode == TMode::Export)
        fillExportList();
    // With the list still empty this leaves OK disabled; Run calls it again once the receive rows
    // are in.
    updateOk();
}

TFFetchOut::~TFFetchOut() = default;

void TFFetchOut::fillExportList()
{
    for (const auto& [classId, name] : TRptTemplateStore(m_db).ListAnalysisTemplates())
        AddCheckRow(m_list, name, classId, false, true);
}

// In receive mode every row is added checked and fixed, so OK is enabled exactly when the package
// lists at least one template.
void TFFetchOut::updateOk() { m_ok->setEnabled(!CheckedKeys(m_list).isEmpty()); }

// Returns Rejected without showing the dialog when the file choice is cancelled, or when reading
// or the trust check fails.
int TFFetchOut::Run()
{
    if (m_mode == TMode::Receive) {
        const QString path =
            ChoosePackageFile(this, false, QStringLiteral("接收分析表模板"), QStringLiteral("压缩文件(rar) (*.rar)"));
        if (path.isEmpty())
            return Rejected;
        try {
            m_package = std::make_unique<TAnalysisPackage>(TAnalysisPackage::Read(path, ArchivePassword()));
            // The trust verdict is taken before any row is listed, so a refused package is thrown
            // as an EPackageError with the verdict's reason and never reaches the list.
            const PackageTrust::TVerdict trust = m_package->Trust(m_db);
            if (trust.refused)
                throw EPackageError(trust.reason);
            m_signer->setText(PackageTrust::TrustText(trust));
        } catch (const EVarnelError& e) {
            ShowFailure(
                this, QStringLiteral("数据解压失败，请确认你所选择的数据包是否是分析表模板导出包!\n") + e.message(), e);
            return Rejected;
        }
        // Signals are blocked so that adding rows does not run updateOk once per row; the single
        // call after unblocking sets the button.
        m_list->blockSignals(true);
        for (const auto& [classId, name] : m_package->Templates())
            AddCheckRow(m_list, name, classId, true, false); // fixed: every template is received
        m_list->blockSignals(false);
        updateOk();
    }
    return exec();
}

void TFFetchOut::exportChecked()
{
    // The keys are read when OK is pressed, before the file dialog opens. The lambda may capture
    // them by reference because IssuePackage calls write directly before it returns.
    const QStringList classIds = CheckedKeys(m_list);
    if (IssuePackage(
            this, QStringLiteral("信息输出/分析表模板"), QStringLiteral("模板保存"),
            AnalysisPackageName(QDate::currentDate()),
            [&](const QString& path) { WriteAnalysisPackage(m_db, classIds, path, ArchivePassword()); },
            QStringLiteral("分析表模板下发文件成功！")))
        accept();
}

// Every outcome closes the dialog. It accepts on success and rejects when an overwrite is declined
// or the receive fails, in which case ReceivePackage has already shown the failure.
void TFFetchOut::receive()
{
    if (ReceivePackage(
            this, [this] { return !m_package->ExistingTemplates(m_db).isEmpty(); },
            [this] { m_package->Receive(m_db); }, QStringLiteral("分析表模板导入成功!"),
            QStringLiteral("分析表模板导入失败!")))
        accept();
    else
        reject();
}

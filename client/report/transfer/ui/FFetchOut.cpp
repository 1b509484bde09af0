/*
 * Dialog that either exports checked analysis templates to an archive or receives every template
 * from a chosen archive, depending on its mode. In export mode the constructor fills a checkable
 * list from the template store. In receive mode, Run must be used instead of exec: it picks the
 * file, reads the package into m_package and lists its templates before showing the dialog. The OK
 * button dispatches to exportChecked or receive by mode, and updateOk enables it only while at
 * least one item is checked.
 */
#include "client/report/transfer/ui/FFetchOut.h"

#include "client/report/templates/RptTemplates.h"
#include "client/report/transfer/AnalysisPackage.h"
#include "client/report/transfer/ui/PackageFileDialog.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/config/ProgramDir.h"
#include "common/errors/VarnelError.h"
#include "common/package/PackageSettings.h"
#include "common/system/PrivateFiles.h"

#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFFetchOut::TFFetchOut(QSqlDatabase db, TMode mode, QWidget* parent)
    : QDialog(parent),
      m_db(std::move(db)),
      m_mode(mode),
      m_list(new QListWidget(this)),
      m_ok(new QPushButton(mode == TMode::Export ? QStringLiteral("下  发") : QStringLiteral("接  收"), this)),
      m_cancel(new QPushButton(QStringLiteral("取  消"), this))
{
    setObjectName(QStringLiteral("FFetchOut"));
    setWindowTitle(mode == TMode::Export ? QStringLiteral("下发分析表模板") : QStringLiteral("接收分析表模板"));
    m_list->setObjectName(QStringLiteral("lstTemplates"));
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(360, 420);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // receive dereferences m_package, which only Run sets, so a receive-mode dialog shown without
    // Run would have none.
    connect(m_ok, &QPushButton::clicked, this, [this] { m_mode == TMode::Export ? exportChecked() : receive(); });
    connect(m_list, &QListWidget::itemChanged, this, &TFFetchOut::updateOk);
    if (mode == TMode::Export)
        fillExportList();
    updateOk();
}

TFFetchOut::~TFFetchOut() = default;

void TFFetchOut::fillExportList()
{
    // Each item shows the template name and keeps its class id in Qt::UserRole for exportChecked.
    for (const auto& [classId, name] : TRptTemplateStore(m_db).ListAnalysisTemplates()) {
        auto* item = new QListWidgetItem(name, m_list);
        item->setData(Qt::UserRole, classId);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
}

void TFFetchOut::updateOk()
{
    bool any = false;
    for (int i = 0; i < m_list->count(); ++i)
        any = any || m_list->item(i)->checkState() == Qt::Checked;
    m_ok->setEnabled(any);
}

int TFFetchOut::Run()
{
    // Export mode has its list already filled by the constructor, so it goes straight to exec.
    if (m_mode == TMode::Receive) {
        const QString path =
            ChoosePackageFile(this, false, QStringLiteral("接收分析表模板"), QStringLiteral("压缩文件(rar) (*.rar)"));
        if (path.isEmpty())
            return Rejected;
        try {
            m_package = std::make_unique<TAnalysisPackage>(TAnalysisPackage::Read(path, ArchivePassword()));
        } catch (const EVarnelError& e) {
            ShowFailure(
                this, QStringLiteral("数据解压失败，请确认你所选择的数据包是否是分析表模板导出包!\n") + e.message(), e);
            return Rejected;
        }
        // Signals are blocked while items are added so that itemChanged does not call updateOk
        // once per item; updateOk runs once afterwards instead.
        m_list->blockSignals(true);
        for (const auto& [classId, name] : m_package->Templates()) {
            auto* item = new QListWidgetItem(name, m_list);
            item->setData(Qt::UserRole, classId);
            // Without ItemIsEnabled the user cannot uncheck an item.
            item->setFlags(Qt::ItemIsUserCheckable); // fixed: every template is received
            item->setCheckState(Qt::Checked);
        }
        m_list->blockSignals(false);
        updateOk();
    }
    return exec();
}

void TFFetchOut::exportChecked()
{
    QStringList classIds;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            classIds << m_list->item(i)->data(Qt::UserRole).toString();
    // The default folder is created before the save dialog opens so that it can offer the
    // suggested file name there.
    const QString folder = ProgramPath(QStringLiteral("信息输出/分析表模板"));
    MakePrivatePath(folder);
    const QString path =
        ChoosePackageFile(this, true, QStringLiteral("模板保存"), QStringLiteral("加密压缩文件(rar) (*.rar)"),
                          QDir(folder).filePath(AnalysisPackageName(QDate::currentDate())));
    // An empty path means the user cancelled, and the dialog stays open.
    if (path.isEmpty())
        return;
    try {
        WriteAnalysisPackage(m_db, classIds, path, ArchivePassword());
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("生成文件失败！请确认数据库连接情况！\n") + e.message(), e);
        // On failure the dialog stays open, so the user can change the selection and try again.
        return;
    }
    ShowInfo(this, QStringLiteral("分析表模板下发文件成功！"));
    accept();
}

void TFFetchOut::receive()
{
    try {
        // Overwriting needs confirmation only when some template ids already exist; declining
        // closes the dialog without changing the database.
        if (!m_package->ExistingTemplates(m_db).isEmpty()
            && !AskConfirm(this, QStringLiteral("数据库中已经存在相同的模板，是否覆盖接收？")))
            return reject();
        m_package->Receive(m_db);
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("分析表模板导入失败!\n") + e.message(), e);
        // Unlike export, a failed receive closes the dialog, because the package was read once in
        // Run.
        return reject();
    }
    ShowInfo(this, QStringLiteral("分析表模板导入成功!"));
    accept();
}

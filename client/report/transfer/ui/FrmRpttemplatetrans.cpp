/*
 * Dialog for issuing report templates: it lists every report from ListIssuableReports as a
 * checkable item showing the class id and name. OK is enabled only while at least one item is
 * checked, and it writes the checked class ids to an archive through WriteRptTemplatePackage. The
 * dialog closes only after the archive has been written.
 */
#include "client/report/transfer/ui/FrmRpttemplatetrans.h"

#include "client/report/transfer/RptTemplatePackage.h"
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

TFrmRpttemplatetrans::TFrmRpttemplatetrans(QSqlDatabase db, QWidget* parent)
    : QDialog(parent),
      m_db(std::move(db)),
      m_list(new QListWidget(this)),
      m_ok(new QPushButton(QStringLiteral("下  发"), this)),
      m_cancel(new QPushButton(QStringLiteral("取  消"), this))
{
    setObjectName(QStringLiteral("FrmRpttemplatetrans"));
    setWindowTitle(QStringLiteral("下发报表模板"));
    m_list->setObjectName(QStringLiteral("lstReports"));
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
    for (const auto& [classId, name] : ListIssuableReports(m_db)) {
        // The visible text joins the id and name, but issue reads the class id from Qt::UserRole,
        // so changing the label does not affect what is exported.
        auto* item = new QListWidgetItem(classId + QStringLiteral("  ") + name, m_list);
        item->setData(Qt::UserRole, classId);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    // Connected after the items are filled, so filling the list does not trigger updateOk; the
    // explicit call below sets the initial disabled state.
    connect(m_list, &QListWidget::itemChanged, this, &TFrmRpttemplatetrans::updateOk);
    connect(m_ok, &QPushButton::clicked, this, &TFrmRpttemplatetrans::issue);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    updateOk();
}

void TFrmRpttemplatetrans::updateOk()
{
    bool any = false;
    for (int i = 0; i < m_list->count(); ++i)
        any = any || m_list->item(i)->checkState() == Qt::Checked;
    m_ok->setEnabled(any);
}

void TFrmRpttemplatetrans::issue()
{
    QStringList classIds;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            classIds << m_list->item(i)->data(Qt::UserRole).toString();
    // The default output folder is created first so that the save dialog can suggest a dated file
    // name inside it.
    const QString folder = ProgramPath(QStringLiteral("信息输出/下发报表模板"));
    MakePrivatePath(folder);
    const QString path =
        ChoosePackageFile(this, true, QStringLiteral("下发报表模板"), QStringLiteral("加密压缩文件(rar) (*.rar)"),
                          QDir(folder).filePath(RptTemplatePackageName(QDate::currentDate())));
    // An empty path means the save dialog was cancelled; the selection is kept.
    if (path.isEmpty())
        return;
    try {
        WriteRptTemplatePackage(m_db, classIds, path, ArchivePassword());
    } catch (const EVarnelError& e) {
        ShowFailure(this, QStringLiteral("生成文件失败！请确认数据库连接情况！\n") + e.message(), e);
        // A failed write keeps the dialog open with its checks, so the user can retry.
        return;
    }
    ShowInfo(this, QStringLiteral("报表模板文件下发成功！"));
    accept();
}

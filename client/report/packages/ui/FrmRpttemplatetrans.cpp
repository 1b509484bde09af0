/*
 * Lists every issuable report template as an editable, unchecked row that shows the class id and
 * the name but keeps only the class id as its key. The checked ids are written into a rar package
 * file at a proposed dated name. The OK button follows whether any row is checked, and the dialog
 * accepts only once a package has been written.
 */
#include "client/report/packages/ui/FrmRpttemplatetrans.h"

#include "client/report/packages/RptTemplatePackage.h"
#include "client/report/packages/ui/PackageFileDialog.h"
#include "common/package/PackageSettings.h"

#include <QDate>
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
    // Rows are added before itemChanged is connected, so filling does not call updateOk once per
    // row; the call at the end sets the initial state.
    for (const auto& [classId, name] : ListIssuableReports(m_db))
        AddCheckRow(m_list, classId + QStringLiteral("  ") + name, classId, false, true);
    connect(m_list, &QListWidget::itemChanged, this, &TFrmRpttemplatetrans::updateOk);
    connect(m_ok, &QPushButton::clicked, this, &TFrmRpttemplatetrans::issue);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    updateOk();
}

void TFrmRpttemplatetrans::updateOk() { m_ok->setEnabled(!CheckedKeys(m_list).isEmpty()); }

void TFrmRpttemplatetrans::issue()
{
    const QStringList classIds = CheckedKeys(m_list);
    // A false return, from a cancelled file choice or a failed write that has already been
    // reported, leaves the dialog open for another try.
    if (IssuePackage(
            this, QStringLiteral("信息输出/下发报表模板"), QStringLiteral("下发报表模板"),
            RptTemplatePackageName(QDate::currentDate()),
            [&](const QString& path) { WriteRptTemplatePackage(m_db, classIds, path, ArchivePassword()); },
            QStringLiteral("报表模板文件下发成功！")))
        accept();
}

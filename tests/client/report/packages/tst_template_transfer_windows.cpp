// The issuing dialogs offscreen, through their own buttons: nothing can be
// issued before a report or template is checked; the package written holds
// exactly the checked ones.

#include "TemplateFixtures.h"
#include "client/report/packages/AnalysisPackage.h"
#include "client/report/packages/RptTemplatePackage.h"
#include "client/report/packages/ui/FFetchOut.h"
#include "client/report/packages/ui/FrmRpttemplatetrans.h"
#include "client/report/templates/ui/FrmRptDesign.h"
#include "client/shell/ui/MessageBoxes.h"
#include "common/package/PackageSettings.h"

#include "tests/support/ModalWindows.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList g_messages;
bool answer(const QString& text, bool)
{
    g_messages << text;
    return true;
}

// Checks the list's rows whose data is in keys.
void check(QListWidget* list, const QStringList& keys)
{
    for (int i = 0; i < list->count(); ++i)
        if (keys.contains(list->item(i)->data(Qt::UserRole).toString()))
            list->item(i)->setCheckState(Qt::Checked);
}

QString g_proposed;

void saveAs(const QString& path)
{
    g_proposed.clear();
    OnModal<QFileDialog>([path](QFileDialog* d) {
        g_proposed = d->selectedFiles().value(0);
        // The whole path typed as a person would: accepting needs no folder
        // listing, which a loaded machine may not have finished.
        if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        else
            d->selectFile(path);
        QMetaObject::invokeMethod(d, &QDialog::accept, Qt::QueuedConnection);
    });
}

} // namespace

class TestTemplateTransferWindows : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        g_messages.clear();
        SetMessageBoxHook(answer);
    }
    void issuesCheckedReports();
    void issuesCheckedAnalysisTemplates();
};

void TestTemplateTransferWindows::issuesCheckedReports()
{
    TTestDatabase db;
    SeedReport(db.db(), "3100", "a");
    SeedReport(db.db(), "3200", "b");
    SeedReport(db.db(), "3300", "c");
    TFrmRptDesign design(nullptr, db.db());
    QTemporaryDir out; // a new file each run: no question about replacing one
    const QString path = out.filePath("out.rar");
    OnModal<TFrmRpttemplatetrans>([path](TFrmRpttemplatetrans* w) {
        QCOMPARE(w->lstReports()->count(), 3);
        QVERIFY(!w->btnOk()->isEnabled());
        check(w->lstReports(), {"3100", "3300"});
        QVERIFY(w->btnOk()->isEnabled());
        saveAs(path);
        w->btnOk()->click();
    });
    design.MenuAction(QStringLiteral("下发报表模板"))->trigger();
    QCOMPARE(g_messages, QStringList{QStringLiteral("报表模板文件下发成功！")});
    QVERIFY2(
        g_proposed.endsWith(QStringLiteral("信息输出/下发报表模板/") + RptTemplatePackageName(QDate::currentDate())),
        qPrintable(g_proposed));
    const TRptTemplatePackage package = TRptTemplatePackage::Read(path, ArchivePassword());
    QCOMPARE(package.ClassIds(), (QStringList{"3100", "3300"}));
}

void TestTemplateTransferWindows::issuesCheckedAnalysisTemplates()
{
    TTestDatabase db;
    SeedAnalysisTemplate(db.db(), "G1", "a");
    SeedAnalysisTemplate(db.db(), "G2", "b");
    TFrmRptDesign design(nullptr, db.db());
    QTemporaryDir out;
    const QString path = out.filePath("analysis.rar");
    OnModal<TFFetchOut>([path](TFFetchOut* w) {
        QCOMPARE(w->lstTemplates()->count(), 2);
        QVERIFY(!w->btnOk()->isEnabled());
        check(w->lstTemplates(), {"G2"});
        saveAs(path);
        w->btnOk()->click();
    });
    design.MenuAction(QStringLiteral("下发分析表模板"))->trigger();
    QCOMPARE(g_messages, QStringList{QStringLiteral("分析表模板下发文件成功！")});
    QVERIFY2(g_proposed.endsWith(QStringLiteral("信息输出/分析表模板/") + AnalysisPackageName(QDate::currentDate())),
             qPrintable(g_proposed));
    QCOMPARE(TAnalysisPackage::Read(path, ArchivePassword()).ClassIds(), QStringList{"G2"});
}

QTEST_MAIN(TestTemplateTransferWindows)
#include "tst_template_transfer_windows.moc"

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
#include "common/database/SqlExec.h"
#include "common/delivery/PackageSignature.h"
#include "common/delivery/PackageTrust.h"
#include "common/delivery/SigningKey.h"
#include "common/package/PackageSettings.h"

#include "tests/support/ModalWindows.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every message box text shown during a test, in order; init clears it.
QStringList g_messages;
// Hooked in place of message boxes: records the text and answers yes to any question, so no dialog
// blocks.
bool answer(const QString& text, bool)
{
    g_messages << text;
    return true;
}

// Checks the list's rows whose data is in keys.
void check(QListWidget* list, const QStringList& keys)
{
    // Matches rows by the key in their UserRole data, not by shown text; rows whose key is not
    // listed keep their state.
    for (int i = 0; i < list->count(); ++i)
        if (keys.contains(list->item(i)->data(Qt::UserRole).toString()))
            list->item(i)->setCheckState(Qt::Checked);
}

// The path the file dialog proposed on opening, before saveAs typed its own.
QString g_proposed;

// Arms a handler for the next modal file dialog, so it must be called before the action that opens
// it.
void saveAs(const QString& path)
{
    g_proposed.clear();
    OnModal<QFileDialog>([path](QFileDialog* d) {
        // Read before the typed text can change the selection.
        g_proposed = d->selectedFiles().value(0);
        // The whole path typed as a person would: accepting needs no folder
        // listing, which a loaded machine may not have finished.
        if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        else
            d->selectFile(path);
        // Queued, so accept runs from the dialog's own event loop after this handler returns.
        QMetaObject::invokeMethod(d, &QDialog::accept, Qt::QueuedConnection);
    });
}

} // namespace

class TestTemplateTransferWindows : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test, so messages from one test never count in the next.
    void init()
    {
        g_messages.clear();
        SetMessageBoxHook(answer);
    }
    void issuesCheckedReports();
    void issuesCheckedAnalysisTemplates();
    void receivingShowsWhoSigned();
};

void TestTemplateTransferWindows::issuesCheckedReports()
{
    TTestDatabase db;
    SeedReport(db.db(), "3100", "a");
    SeedReport(db.db(), "3200", "b");
    SeedReport(db.db(), "3300", "c");
    // The design window only hosts the menu action that opens the issuing window.
    TFrmRptDesign design(nullptr, db.db());
    QTemporaryDir out; // a new file each run: no question about replacing one
    const QString path = out.filePath("out.rar");
    // Runs inside the modal issuing window once it opens: OK stays disabled until a report is
    // checked.
    OnModal<TFrmRpttemplatetrans>([path](TFrmRpttemplatetrans* w) {
        QCOMPARE(w->lstReports()->count(), 3);
        QVERIFY(!w->btnOk()->isEnabled());
        check(w->lstReports(), {"3100", "3300"});
        QVERIFY(w->btnOk()->isEnabled());
        saveAs(path);
        w->btnOk()->click();
    });
    // Opens the issuing window modally; the handler above runs inside it.
    design.MenuAction(QStringLiteral("下发报表模板"))->trigger();
    QCOMPARE(g_messages, QStringList{QStringLiteral("报表模板文件下发成功！")});
    // The proposed path ends in the default folder and today's package name.
    QVERIFY2(
        g_proposed.endsWith(QStringLiteral("信息输出/下发报表模板/") + RptTemplatePackageName(QDate::currentDate())),
        qPrintable(g_proposed));
    const TRptTemplatePackage package = TRptTemplatePackage::Read(path, ArchivePassword());
    // Only the two checked reports are in the package.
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
        // One of the two templates is checked; only it must be written.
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

// "接收分析表模板": the package chosen in the file dialog, the window shows
// above its list who signed it and how this installation knows the key;
// "接  收" receives. An unsigned package where signatures are demanded is
// refused before the list is shown.
void TestTemplateTransferWindows::receivingShowsWhoSigned()
{
    TTestDatabase sender(QStringLiteral("sender"));
    TTestDatabase receiver(QStringLiteral("receiver"));
    SeedAnalysisTemplate(sender.db(), "G1", "新");
    QTemporaryDir out;
    const QString key = out.filePath("sender.key");
    // The key file is created on first load; its fingerprint is what the receiver pins.
    const QString fingerprint = TSigningKey::LoadOrCreate(key).fingerprint();
    const QString path = out.filePath("signed.rar");
    // The package written next is signed with this key; clearing the signer afterwards makes the
    // second package unsigned.
    SignWithInstallationKey(key);
    WriteAnalysisPackage(sender.db(), {"G1"}, path, ArchivePassword());
    TPackageHelper::SetInstallationSigner({});
    const QString unsignedPath = out.filePath("unsigned.rar");
    WriteAnalysisPackage(sender.db(), {"G1"}, unsignedPath, ArchivePassword());
    // The receiver pins the fingerprint to organization 001, which the label then reports.
    PackageTrust::Pin(receiver.db(), "001", fingerprint);

    QString shown;
    OnModal<TFFetchOut>([&shown](TFFetchOut* w) {
        shown = w->lblSigner()->text();
        QCOMPARE(w->lstTemplates()->count(), 1);
        w->btnOk()->click();
    });
    // The receive window asks for the package first, so the file dialog handler is armed before
    // Run.
    saveAs(path);
    {
        // Scoped so the first window is gone before the second receive begins.
        TFFetchOut window(receiver.db(), TFFetchOut::TMode::Receive);
        window.Run();
    }
    QCOMPARE(shown, QStringLiteral("签名密钥指纹：%1（已确认，党组织 001 的密钥）").arg(fingerprint));
    QCOMPARE(g_messages, QStringList{QStringLiteral("分析表模板导入成功!")});
    QCOMPARE(AnalysisRows(receiver.db(), {"G1"}), AnalysisRows(sender.db(), {"G1"}));

    g_messages.clear();
    // Children first: elements, then items, then templates, clearing G1 for the second attempt.
    ExecSql(receiver.db(), "DELETE FROM RPTALLFETCHCONDELE");
    ExecSql(receiver.db(), "DELETE FROM RPTALLFETCHCOND");
    ExecSql(receiver.db(), "DELETE FROM RPTALLFETCH");
    PackageTrust::SetSignaturesRequired(receiver.db(), true);
    saveAs(unsignedPath);
    TFFetchOut window(receiver.db(), TFFetchOut::TMode::Receive);
    // The unsigned package is refused with a single message before the list window appears, and
    // nothing is received.
    QCOMPARE(window.Run(), int(QDialog::Rejected));
    QCOMPARE(g_messages.size(), 1);
    QVERIFY2(g_messages[0].contains(QStringLiteral("数据包未签名，本安装只接收签名的数据包")),
             qPrintable(g_messages[0]));
    QCOMPARE(AnalysisRows(receiver.db(), {"G1"}), QStringList());
}

QTEST_MAIN(TestTemplateTransferWindows)
#include "tst_template_transfer_windows.moc"
